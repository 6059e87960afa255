#include "tests/fakes/LogindMock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace {

const char* const Python = "/usr/bin/python3";
const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString MockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

void StopProcess(QProcess& Process)
{
    if (Process.state() == QProcess::NotRunning)
        return;
    Process.terminate();
    if (!Process.waitForFinished(3000)) {
        Process.kill();
        Process.waitForFinished(3000);
    }
}

} // namespace

TLogindMock::~TLogindMock()
{
    Stop();
}

QString TLogindMock::MissingTools()
{
    QStringList missing;
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        missing << QStringLiteral("dbus-daemon (package dbus-daemon)");
    QProcess probe;
    probe.start(QString::fromLatin1(Python), {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
    if (!probe.waitForFinished(15000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        missing << QStringLiteral("python3-dbusmock for %1").arg(QString::fromLatin1(Python));
    return missing.join(QStringLiteral(", "));
}

bool TLogindMock::Start(QString& Error)
{
    if (!FDir.isValid()) {
        Error = QStringLiteral("no temporary folder");
        return false;
    }
    FBus.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    const QDeadlineTimer deadline(15000);
    QByteArray address;
    while (!address.contains('\n') && !deadline.hasExpired() && FBus.state() != QProcess::NotRunning) {
        FBus.waitForReadyRead(100);
        address += FBus.readAllStandardOutput();
    }
    FAddress = QString::fromUtf8(address.trimmed());
    if (FAddress.isEmpty()) {
        Error = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(FBus.readAllStandardError());
        Stop();
        return false;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), FAddress);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), FAddress);
    FMock.setProcessEnvironment(env);
    FMock.start(QString::fromLatin1(Python),
                {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                 QStringLiteral("logind"), QStringLiteral("-l"), FDir.filePath(QStringLiteral("calls.log"))});

    static int counter = 0;
    FConnectionName = QStringLiteral("qv-logind-mock-%1").arg(++counter);
    QDBusConnection conn = QDBusConnection::connectToBus(FAddress, FConnectionName);
    while (!conn.interface() || !conn.interface()->isServiceRegistered(LogindService).value()) {
        if (deadline.hasExpired() || FMock.state() == QProcess::NotRunning) {
            Error = QStringLiteral("the logind mock did not start: ") + QString::fromUtf8(FMock.readAllStandardError());
            Stop();
            return false;
        }
        QThread::msleep(50);
    }

    FHadPreviousAddress = qEnvironmentVariableIsSet("QV_LOGIND_BUS_ADDRESS");
    FPreviousAddress = qgetenv("QV_LOGIND_BUS_ADDRESS");
    qputenv("QV_LOGIND_BUS_ADDRESS", FAddress.toUtf8());
    FStarted = true;
    return true;
}

void TLogindMock::Stop()
{
    if (FStarted) {
        if (FHadPreviousAddress)
            qputenv("QV_LOGIND_BUS_ADDRESS", FPreviousAddress);
        else
            qunsetenv("QV_LOGIND_BUS_ADDRESS");
        FStarted = false;
    }
    if (!FConnectionName.isEmpty()) {
        QDBusConnection::disconnectFromBus(FConnectionName);
        FConnectionName.clear();
    }
    StopProcess(FMock);
    StopProcess(FBus);
}

QStringList TLogindMock::Calls() const
{
    QFile log(FDir.filePath(QStringLiteral("calls.log")));
    QStringList calls;
    if (!log.open(QIODevice::ReadOnly) || !log.seek(FLogMark))
        return calls;
    // Each line: a time stamp, a blank, the method and its arguments; a method that raised adds a line
    // "Method raised: ..." that is no call of its own.
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() >= 2 && words.value(2) != "raised:")
            calls << QString::fromUtf8(line.mid(words.first().size() + 1));
    }
    return calls;
}

void TLogindMock::ClearCalls()
{
    FLogMark = QFile(FDir.filePath(QStringLiteral("calls.log"))).size();
}

QVariantList TLogindMock::CallMock(const QString& Method, const QVariantList& Args, QString* Error)
{
    QDBusMessage msg = QDBusMessage::createMethodCall(LogindService, ManagerPath, MockInterface, Method);
    msg.setArguments(Args);
    const QDBusMessage reply = QDBusConnection(FConnectionName).call(msg);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (Error)
            *Error = reply.errorMessage();
        return {};
    }
    return reply.arguments();
}

bool TLogindMock::AddMethod(const QString& Name, const QString& InSignature, const QString& OutSignature,
                            const QString& Code)
{
    QString error;
    CallMock(QStringLiteral("AddMethod"),
             {QStringLiteral("org.freedesktop.login1.Manager"), Name, InSignature, OutSignature, Code}, &error);
    return error.isEmpty();
}

QString TLogindMock::AddSession(const QString& Id, quint32 Uid, const QString& User)
{
    const QVariantList reply =
        CallMock(QStringLiteral("AddSession"), {Id, QStringLiteral("seat0"), QVariant::fromValue(Uid), User, true});
    return reply.value(0).toString();
}
