/*
 * Runs dbus-daemon and a dbusmock server as two child processes and keeps a named Qt connection to
 * the daemon. Start reads the daemon's address from its output and opens the connection; StartMock
 * passes that address on and polls over the connection, so it needs a successful Start before it.
 * Stop takes everything down, clients before the daemon, and also runs from the destructor.
 */
#include "tests/fakes/PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

namespace {

const char* const Python = "/usr/bin/python3";
constexpr int StartTimeoutMSecs = 15000;

// Gives the process 3 s to end by itself after terminate, then kills it, so one call waits about 6
// s at most.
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

TPrivateBus::~TPrivateBus()
{
    Stop();
}

QString TPrivateBus::MissingTools()
{
    QStringList missing;
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        missing << QStringLiteral("dbus-daemon (package dbus-daemon)");
    QProcess probe;
    probe.start(QString::fromLatin1(Python), {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
    // A Python that cannot be started makes waitForFinished return false, so it is reported like a
    // missing module.
    if (!probe.waitForFinished(15000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        missing << QStringLiteral("python3-dbusmock for %1").arg(QString::fromLatin1(Python));
    return missing.join(QStringLiteral(", "));
}

bool TPrivateBus::Start(QString& Error)
{
    FDaemon.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    const QDeadlineTimer deadline(StartTimeoutMSecs);
    QByteArray address;
    // The address may arrive in pieces, so output is gathered up to the newline. Waiting in 100 ms
    // slices lets the loop notice an expired deadline or a daemon that has ended.
    while (!address.contains('\n') && !deadline.hasExpired() && FDaemon.state() != QProcess::NotRunning) {
        FDaemon.waitForReadyRead(100);
        address += FDaemon.readAllStandardOutput();
    }
    FAddress = QString::fromUtf8(address.trimmed());
    if (FAddress.isEmpty()) {
        Error = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(FDaemon.readAllStandardError());
        Stop();
        return false;
    }
    // Qt keeps connections by name, so each Start in the process takes a new one:
    // "qv-private-bus-1", then "qv-private-bus-2".
    static int counter = 0;
    FConnectionName = QStringLiteral("qv-private-bus-%1").arg(++counter);
    QDBusConnection::connectToBus(FAddress, FConnectionName);
    return true;
}

bool TPrivateBus::StartMock(const QStringList& MockArgs, const QString& Service, QString& Error)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), FAddress);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), FAddress);
    FMock.setProcessEnvironment(env);
    FMock.start(QString::fromLatin1(Python), QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + MockArgs);

    const QDBusConnection conn = Connection();
    const QDeadlineTimer deadline(StartTimeoutMSecs);
    while (!conn.interface() || !conn.interface()->isServiceRegistered(Service).value()) {
        // Checked only while the service is absent. After a timeout the mock may still be running;
        // Stop ends it.
        if (deadline.hasExpired() || FMock.state() == QProcess::NotRunning) {
            Error = QStringLiteral("python3-dbusmock did not start %1: ").arg(Service) +
                    QString::fromUtf8(FMock.readAllStandardError());
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

void TPrivateBus::Stop()
{
    if (!FConnectionName.isEmpty()) {
        QDBusConnection::disconnectFromBus(FConnectionName);
        // The cleared name lets a second Stop, such as the destructor's, skip the disconnect.
        FConnectionName.clear();
    }
    StopProcess(FMock);
    StopProcess(FDaemon);
}
