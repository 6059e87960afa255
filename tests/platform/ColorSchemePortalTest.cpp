#include "platform/ColorSchemePortal.h"

#include "tests/fakes/ScopedEnv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

void Stop(QProcess& Process)
{
    if (Process.state() == QProcess::NotRunning)
        return;
    Process.terminate();
    if (!Process.waitForFinished(3000)) {
        Process.kill();
        Process.waitForFinished(3000);
    }
}

// A private session bus with python3-dbusmock posing as the desktop portal; its Settings.Read runs the
// Python code that a test gives.
class ColorSchemePortalTest : public ::testing::Test
{
protected:
    QProcess Bus;
    QProcess Mock;
    QString Address;

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        Bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        const QDeadlineTimer deadline(15000);
        QByteArray address;
        while (!address.contains('\n') && !deadline.hasExpired() && Bus.state() != QProcess::NotRunning) {
            Bus.waitForReadyRead(100);
            address += Bus.readAllStandardOutput();
        }
        Address = QString::fromUtf8(address.trimmed());
        ASSERT_FALSE(Address.isEmpty()) << Bus.readAllStandardError().constData();
    }

    void TearDown() override
    {
        Stop(Mock);
        Stop(Bus);
    }

    // Starts the mock portal whose Read runs Code ("ret = ...").
    void StartPortal(const QString& Code)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), Address);
        Mock.setProcessEnvironment(env);
        Mock.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"), PortalService,
                    PortalPath, QStringLiteral("org.freedesktop.portal.Settings")});
        QDBusConnection conn = QDBusConnection::connectToBus(Address, QStringLiteral("portal-test ") + Address);
        const QDeadlineTimer deadline(15000);
        while (!conn.interface()->isServiceRegistered(PortalService).value()) {
            ASSERT_FALSE(deadline.hasExpired() || Mock.state() == QProcess::NotRunning)
                << "python3-dbusmock did not start: " << Mock.readAllStandardError().constData();
            QThread::msleep(50);
        }
        QDBusMessage add = QDBusMessage::createMethodCall(
            PortalService, PortalPath, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"));
        add << QStringLiteral("org.freedesktop.portal.Settings") << QStringLiteral("Read") << QStringLiteral("ss")
            << QStringLiteral("v") << Code;
        const QDBusMessage reply = conn.call(add);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }
};

TEST_F(ColorSchemePortalTest, ReadsTheSchemeFromTheVariantInAVariant)
{
    TScopedEnvVar bus("QV_PORTAL_BUS_ADDRESS", Address);
    StartPortal(QStringLiteral("ret = dbus.UInt32(1 if args == ['org.freedesktop.appearance', 'color-scheme'] "
                               "else 7, variant_level=1)"));
    EXPECT_EQ(ColorSchemePortal::ColorScheme(), ColorSchemePortal::PreferDark);
}

TEST_F(ColorSchemePortalTest, NoPortalAndErrorsGiveNoAnswer)
{
    TScopedEnvVar bus("QV_PORTAL_BUS_ADDRESS", Address);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ColorSchemePortal::ColorScheme(), ColorSchemePortal::NoAnswer);
    EXPECT_LT(timer.elapsed(), 3000);

    // Portals that do not know the setting answer with an error.
    StartPortal(QStringLiteral("raise dbus.exceptions.DBusException('no such key', "
                               "name='org.freedesktop.portal.Error.NotFound')"));
    EXPECT_EQ(ColorSchemePortal::ColorScheme(), ColorSchemePortal::NoAnswer);

    TScopedEnvVar noBus("QV_PORTAL_BUS_ADDRESS", QStringLiteral("unix:path=/nonexistent/qv-portal-bus"));
    EXPECT_EQ(ColorSchemePortal::ColorScheme(), ColorSchemePortal::NoAnswer);
}

} // namespace
