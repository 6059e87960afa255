/*
 * Runs a mock service on a private bus, steers it by D-Bus calls and learns what it did from two
 * files in a temporary folder. Start hands the mock its unit folder and output file as JSON and
 * redirects the environment variable only once the service is up; Stop, which the destructor calls
 * too, puts the variable back. TakeCalls and TakeStarts read the same log, each with its own mark,
 * so neither uses up lines the other still needs.
 */
#include "tests/fakes/UserManagerMock.h"

#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString ManagerService = QStringLiteral("org.freedesktop.systemd1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString MockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

} // namespace

TUserManagerMock::~TUserManagerMock()
{
    Stop();
}

bool TUserManagerMock::Start(const QString& UnitDir, QString& Error)
{
    // The template lies beside this file; Qt's test library names the folder of the tests' sources.
    const QString templateFile = QStringLiteral(QT_TESTCASE_SOURCEDIR "/fakes/UserManagerMock.py");
    if (!FDir.isValid()) {
        Error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!FBus.Start(Error))
        return false;
    const QJsonObject parameters{{QStringLiteral("unit_dir"), UnitDir},
                                 {QStringLiteral("output"), FDir.filePath(QStringLiteral("services.out"))}};
    if (!FBus.StartMock({QStringLiteral("--template"), templateFile, QStringLiteral("-p"),
                         QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact)),
                         QStringLiteral("-l"), FDir.filePath(QStringLiteral("calls.log"))},
                        ManagerService, Error)) {
        // The bus already runs here and has to be ended. FStarted is still false, so Stop leaves
        // the environment alone.
        Stop();
        return false;
    }
    // qgetenv gives an empty value both for an unset and for an empty variable, so whether it was
    // set is kept separately for Stop.
    FHadPreviousAddress = qEnvironmentVariableIsSet("QV_SYSTEMD_BUS_ADDRESS");
    FPreviousAddress = qgetenv("QV_SYSTEMD_BUS_ADDRESS");
    qputenv("QV_SYSTEMD_BUS_ADDRESS", FBus.Address().toUtf8());
    FStarted = true;
    return true;
}

void TUserManagerMock::Stop()
{
    // The flag keeps a second Stop, or one after a failed start, from overwriting the variable
    // with a value that was not saved for it.
    if (FStarted) {
        if (FHadPreviousAddress)
            qputenv("QV_SYSTEMD_BUS_ADDRESS", FPreviousAddress);
        else
            qunsetenv("QV_SYSTEMD_BUS_ADDRESS");
        FStarted = false;
    }
    FBus.Stop();
}

QStringList TUserManagerMock::TakeLog(qint64& Mark) const
{
    QFile log(FDir.filePath(QStringLiteral("calls.log")));
    QStringList lines;
    // Mark stays as it is when the log cannot be read yet, so a later look misses nothing.
    if (!log.open(QIODevice::ReadOnly) || !log.seek(Mark))
        return lines;
    const QByteArray all = log.readAll();
    // Only whole lines: the mock may be writing the next one.
    const qsizetype end = all.lastIndexOf('\n') + 1;
    // With "1.0 A\n1.1 B" the last line break is at 5, so end is 6 and the next look begins at
    // "1.1 B". Without a line break end is 0 and Mark does not move.
    Mark += end;
    for (const QByteArray& line : all.left(end).split('\n')) {
        // Cuts off the time stamp. The empty piece that split gives after the last line break has
        // no blank and drops out here.
        const qsizetype blank = line.indexOf(' ');
        if (blank > 0)
            lines << QString::fromUtf8(line.mid(blank + 1));
    }
    return lines;
}

QString TUserManagerMock::TakeCalls()
{
    QStringList calls;
    for (const QString& line : TakeLog(FCallMark)) {
        const QString name = line.section(u' ', 0, 0);
        // A method that raised adds a line "Method raised: ..." that is no call of its own.
        if (name != QStringLiteral("Get") && name != QStringLiteral("GetAll") && name != QStringLiteral("emit") &&
            name != QStringLiteral("start") && name != QStringLiteral("exit") &&
            line.section(u' ', 1, 1) != QStringLiteral("raised:"))
            calls << name;
    }
    return calls.join(u' ');
}

QStringList TUserManagerMock::TakeStarts()
{
    // "start a.service by hand" becomes "a.service by hand": the prefix with its blank is 6
    // characters long.
    QStringList starts;
    for (const QString& line : TakeLog(FStartMark))
        if (line.startsWith(QStringLiteral("start ")))
            starts << line.mid(6);
    return starts;
}

QVariantList TUserManagerMock::Call(const QString& Interface, const QString& Method, const QVariantList& Args,
                                    QString* Error)
{
    QDBusMessage msg = QDBusMessage::createMethodCall(ManagerService, ManagerPath, Interface, Method);
    msg.setArguments(Args);
    // Blocks until the reply or a timeout, which also comes back as an error message. An empty
    // result can be a failure or a method that returns nothing, so callers tell them apart by
    // Error, which is written only on failure and must start out empty.
    const QDBusMessage reply = FBus.Connection().call(msg);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (Error)
            *Error = reply.errorMessage();
        return {};
    }
    return reply.arguments();
}

bool TUserManagerMock::LogOn()
{
    QString error;
    Call(MockInterface, QStringLiteral("LogOn"), {}, &error);
    return error.isEmpty();
}

bool TUserManagerMock::SetEnvironment(const QStringList& Assignments)
{
    QString error;
    // The braces make the whole list a single argument, an array of strings, rather than one
    // argument for each assignment.
    Call(QStringLiteral("org.freedesktop.systemd1.Manager"), QStringLiteral("SetEnvironment"), {Assignments}, &error);
    return error.isEmpty();
}

bool TUserManagerMock::Refuse(const QString& Method, const QString& ErrorName)
{
    QString error;
    Call(MockInterface, QStringLiteral("Refuse"), {Method, ErrorName}, &error);
    return error.isEmpty();
}

bool TUserManagerMock::WaitForServices(int TimeoutMs)
{
    const QDeadlineTimer deadline(TimeoutMs);
    for (;;) {
        QString error;
        const QVariantList reply = Call(MockInterface, QStringLiteral("RunningServices"), {}, &error);
        // A failed call also gives an empty list, so without the error check it would pass for
        // "nothing runs".
        if (error.isEmpty() && reply.value(0).toStringList().isEmpty())
            return true;
        // Tested after asking, so even a timeout of 0 gets one real answer.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}

QString TUserManagerMock::ServiceOutput() const
{
    // Reads the file from its beginning each time, so unlike the Take methods it repeats earlier
    // output.
    QFile out(FDir.filePath(QStringLiteral("services.out")));
    return out.open(QIODevice::ReadOnly) ? QString::fromUtf8(out.readAll()) : QString();
}

void StartUserManagerForTest(TUserManagerMock& Mock, const QString& UnitDir)
{
    // Looks for the tools first, so that a machine without them skips the test instead of failing
    // it in Start.
    const QString missing = TPrivateBus::MissingTools();
    if (!missing.isEmpty())
        GTEST_SKIP() << "the mock user manager needs " << missing.toStdString();
    QString error;
    ASSERT_TRUE(Mock.Start(UnitDir, error)) << error.toStdString();
}
