/*
 * Checks power requests, the shutdown watch, the idle query and the battery query without touching
 * the machine. The PowerTest cases talk to a mock of logind: a test sets up its answers, makes the
 * request, and then compares the recorded calls or the returned error code and text. The supply
 * test reads a folder tree in place of the kernel's, and the PowerNoLogind tests use a bus address
 * that leads nowhere. Calls pile up in the mock until ClearCalls(), so a test that compares them
 * exactly has to clear them between requests.
 */
#include "platform/Power.h"
#include "platform/WinErrors.h"
#include "tests/fakes/LogindMock.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class PowerTest : public ::testing::Test
{
protected:
    void SetUp() override { StartLogindForTest(Logind); }

    // The calls to logind's methods, without the property reads of the session object, joined by "|".
    std::string ManagerCalls() const
    {
        QStringList calls;
        for (const QString& call : Logind.Calls())
            if (!call.startsWith(QLatin1String("Get ")) && !call.startsWith(QLatin1String("GetAll ")))
                calls << call;
        return calls.join(QLatin1Char('|')).toStdString();
    }

    TLogindMock Logind;
    // The session id of the login that runs the tests must not leak into them.
    TScopedEnvVar SessionId{"XDG_SESSION_ID", std::nullopt};
};

// The False in each call is logind's "interactive" argument: the request must not make the system
// ask the user for a password.
TEST_F(PowerTest, ComputerActionsCallLogindWithoutInteraction)
{
    struct Case
    {
        TPowerAction Action;
        const char* Call;
    };
    const Case cases[] = {{TPowerAction::PowerOff, "PowerOff False"},
                          {TPowerAction::Reboot, "Reboot False"},
                          {TPowerAction::Suspend, "Suspend False"},
                          {TPowerAction::Hibernate, "Hibernate False"},
                          {TPowerAction::HybridSleep, "HybridSleep False"}};
    for (const Case& c : cases) {
        Logind.ClearCalls();
        const TPowerResult r = RequestPowerAction(c.Action);
        EXPECT_EQ(r.Error, 0) << c.Call << ": " << r.Text.toStdString();
        EXPECT_TRUE(r.Text.isEmpty()) << c.Call;
        EXPECT_EQ(ManagerCalls(), c.Call);
    }
}

TEST_F(PowerTest, SessionActionsUseTheSessionOfThisProcess)
{
    ASSERT_FALSE(Logind.AddSession(QStringLiteral("c7"), 1000, QStringLiteral("tester")).isEmpty());
    // The method takes a process id ("u") and returns an object path ("o"). The lock call below
    // has to carry "c7", the id of the session, and not this path.
    ASSERT_TRUE(Logind.AddMethod(QStringLiteral("GetSessionByPID"), QStringLiteral("u"), QStringLiteral("o"),
                                 QStringLiteral("ret = '/org/freedesktop/login1/session/c7'")));
    // An inherited session id of another login must not win over logind's answer for this process.
    qputenv("XDG_SESSION_ID", "99");
    // Ends with the separator that ManagerCalls() puts between two calls.
    const std::string byPid = "GetSessionByPID " + std::to_string(getpid()) + "|";

    Logind.ClearCalls();
    EXPECT_EQ(RequestPowerAction(TPowerAction::LockSession).Error, 0);
    EXPECT_EQ(ManagerCalls(), byPid + "LockSession \"c7\"");

    Logind.ClearCalls();
    EXPECT_EQ(RequestPowerAction(TPowerAction::TerminateSession).Error, 0);
    // The process id is looked up again for the second request; the answer to the first one is not
    // kept.
    EXPECT_EQ(ManagerCalls(), byPid + "TerminateSession \"c7\"");
}

TEST_F(PowerTest, ProcessOutsideASessionFallsBackToXdgSessionId)
{
    // Lets the lookup fail with the error logind gives for a process outside any session, the case
    // in which the environment variable may be used.
    ASSERT_TRUE(Logind.AddMethod(
        QStringLiteral("GetSessionByPID"), QStringLiteral("u"), QStringLiteral("o"),
        QStringLiteral("raise dbus.exceptions.DBusException('PID does not belong to any known session', "
                       "name='org.freedesktop.login1.NoSessionForPID')")));

    qputenv("XDG_SESSION_ID", "5");
    EXPECT_EQ(RequestPowerAction(TPowerAction::LockSession).Error, 0);
    EXPECT_EQ(ManagerCalls(), "GetSessionByPID " + std::to_string(getpid()) + "|LockSession \"5\"");

    // Without either the request fails with logind's own text and nothing is locked.
    qunsetenv("XDG_SESSION_ID");
    Logind.ClearCalls();
    const TPowerResult r = RequestPowerAction(TPowerAction::LockSession);
    // The text comes from the failed lookup, the last thing logind said before the request was
    // given up.
    EXPECT_EQ(r.Error, WinError::NotFound);
    EXPECT_EQ(r.Text, QStringLiteral("PID does not belong to any known session"));
    EXPECT_EQ(ManagerCalls().find("LockSession"), std::string::npos) << ManagerCalls();
}

TEST_F(PowerTest, RefusalGivesErrorCodeAndSystemText)
{
    struct Case
    {
        const char* DBusError;
        int Code;
    };
    // Two different D-Bus errors share PrivilegeNotHeld, and a name without a mapping of its own
    // ends as GenFailure, so an unknown refusal is still reported as a failure.
    const Case cases[] = {{"org.freedesktop.DBus.Error.AccessDenied", WinError::PrivilegeNotHeld},
                          {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", WinError::PrivilegeNotHeld},
                          {"org.freedesktop.login1.OperationInProgress", WinError::ShutdownInProgress},
                          {"org.example.Unexpected", WinError::GenFailure}};
    for (const Case& c : cases) {
        // Adding the method again replaces the answer of the round before.
        ASSERT_TRUE(Logind.AddMethod(QStringLiteral("PowerOff"), QStringLiteral("b"), QString(),
                                     QStringLiteral("raise dbus.exceptions.DBusException('Refused here', name='%1')")
                                         .arg(QLatin1String(c.DBusError))));
        const TPowerResult r = RequestPowerAction(TPowerAction::PowerOff);
        EXPECT_EQ(r.Error, c.Code) << c.DBusError;
        EXPECT_EQ(r.Text, QStringLiteral("Refused here")) << c.DBusError;
    }
}

TEST_F(PowerTest, ShutdownWatchHoldsDelayInhibitorUntilItsOwnerHasSaved)
{
    TShutdownWatch watch(QStringLiteral("QvTest"), QStringLiteral("Saving settings"));
    ASSERT_TRUE(watch.Active());
    // A "delay" inhibitor holds a shutdown back for a limited time, unlike "block", which would
    // forbid it.
    EXPECT_EQ(Logind.Inhibitors().join(u'|').toStdString(), "shutdown QvTest delay");

    // The inhibitor must still be held while the owner saves, and be gone once it has.
    QStringList heldWhileSaving;
    int saves = 0;
    QObject::connect(&watch, &TShutdownWatch::ShutdownPending, [&] {
        ++saves;
        // Asks the mock from inside the signal handler, the one moment that shows whether the
        // inhibitor is still held while the owner is saving.
        heldWhileSaving = Logind.Inhibitors();
    });
    ASSERT_TRUE(Logind.EmitSignal(QStringLiteral("PrepareForShutdown"), QStringLiteral("b"), {true}));
    // The wait runs the event loop, without which the D-Bus signal would not be delivered. The 30
    // seconds are an upper limit; the wait ends as soon as the condition holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saves == 1; }, 30000));
    EXPECT_EQ(heldWhileSaving.size(), 1);
    EXPECT_FALSE(watch.Active());
    // The watch has let go by now, but the mock learns of it in its own process, so its list may
    // lag behind.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Logind.Inhibitors().isEmpty(); }, 30000));

    // A cancelled shutdown: the watch holds a new inhibitor for the next one.
    ASSERT_TRUE(Logind.EmitSignal(QStringLiteral("PrepareForShutdown"), QStringLiteral("b"), {false}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.Active(); }, 30000));
    // PrepareForShutdown with false must not ask the owner to save a second time.
    EXPECT_EQ(saves, 1);
}

TEST_F(PowerTest, IdleSinceFollowsLogindsHint)
{
    QDateTime since;
    // The return value tells whether logind answered; whether the session is idle shows in the
    // validity of the time.
    EXPECT_TRUE(SystemIdleSince(since));
    EXPECT_FALSE(since.isValid()) << "a session in use";
    const QDateTime idle = QDateTime::currentDateTime().addSecs(-600);
    // Logind counts in microseconds and Qt in milliseconds, hence the factor 1000. The cast gives
    // the variant the unsigned 64-bit type of the property.
    ASSERT_TRUE(Logind.SetManagerProperty(QStringLiteral("IdleSinceHint"),
                                          QVariant::fromValue(static_cast<quint64>(idle.toMSecsSinceEpoch()) * 1000)));
    ASSERT_TRUE(Logind.SetManagerProperty(QStringLiteral("IdleHint"), true));
    EXPECT_TRUE(SystemIdleSince(since));
    EXPECT_EQ(since.toMSecsSinceEpoch(), idle.toMSecsSinceEpoch());
}

// Supplies laid out as the kernel lists them: a folder each with its "type", "scope" and "online" files.
TEST(PowerSupplyTest, BatteriesOnlyWhenNoExternalSupplyIsOnline)
{
    struct Supply
    {
        const char* Name;
        const char* Type;
        // A null Scope or Online means that the supply has no such file, which differs from a file
        // that says "0".
        const char* Scope;
        const char* Online;
    };
    struct Case
    {
        const char* What;
        std::vector<Supply> Supplies;
        // True takes an external supply that is offline and none that is online, so a battery
        // alone is not enough. A supply with the scope "Device" does not count: the mouse's "1"
        // leaves the offline mains to decide.
        bool OnBattery;
    };
    const Case cases[] = {
        {"a desktop without supplies", {}, false},
        {"a battery alone", {{"BAT0", "Battery", nullptr, nullptr}}, false},
        {"mains online", {{"AC", "Mains", nullptr, "1"}, {"BAT0", "Battery", nullptr, nullptr}}, false},
        {"mains offline", {{"AC", "Mains", nullptr, "0"}, {"BAT0", "Battery", nullptr, nullptr}}, true},
        {"a USB charger beside an offline mains",
         {{"AC", "Mains", nullptr, "0"}, {"ucsi", "USB", nullptr, "1"}},
         false},
        {"a device's own supply", {{"AC", "Mains", nullptr, "0"}, {"mouse", "USB", "Device", "1"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir dir;
        for (const Supply& s : c.Supplies) {
            const QString folder = dir.filePath(QString::fromLatin1(s.Name));
            WriteBytes(folder + QStringLiteral("/type"), QByteArray(s.Type) + '\n');
            if (s.Scope)
                WriteBytes(folder + QStringLiteral("/scope"), QByteArray(s.Scope) + '\n');
            if (s.Online)
                WriteBytes(folder + QStringLiteral("/online"), QByteArray(s.Online) + '\n');
        }
        // Set anew in each round, since each case has its own folder.
        TScopedEnvVar root("QV_POWER_SUPPLY_DIR", dir.path());
        EXPECT_EQ(OnBatteryPower(), c.OnBattery);
    }
}

TEST(PowerNoLogind, ShutdownWatchWithoutLogindIsInactive)
{
    TScopedEnvVar bus("QV_LOGIND_BUS_ADDRESS", QStringLiteral("unix:path=/nonexistent/qv-test-bus"));
    TShutdownWatch watch(QStringLiteral("QvTest"), QStringLiteral("Saving settings"));
    EXPECT_FALSE(watch.Active());
}

TEST(PowerNoLogind, UnreachableBusIsReportedNotSuccess)
{
    TScopedEnvVar bus("QV_LOGIND_BUS_ADDRESS", QStringLiteral("unix:path=/nonexistent/qv-test-bus"));
    const TPowerResult r = RequestPowerAction(TPowerAction::Suspend);
    EXPECT_EQ(r.Error, WinError::ServiceNotActive);
    EXPECT_FALSE(r.Text.isEmpty());
    // Starts with a valid time, so the check below shows that a failed query resets it and leaves
    // no stale value behind.
    QDateTime since = QDateTime::currentDateTime();
    EXPECT_FALSE(SystemIdleSince(since));
    EXPECT_FALSE(since.isValid());
}

} // namespace
