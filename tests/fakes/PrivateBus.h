#pragma once

// A private D-Bus daemon for tests, with one python3-dbusmock server on it, so that a test never reaches the
// machine's own buses. Both stop when the object goes.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

class TPrivateBus
{
public:
    TPrivateBus() = default;
    ~TPrivateBus();
    TPrivateBus(const TPrivateBus&) = delete;
    TPrivateBus& operator=(const TPrivateBus&) = delete;

    // Empty when dbus-daemon and python3-dbusmock are installed; otherwise what is missing.
    static QString MissingTools();

    // Starts the daemon; on failure Error says why.
    bool Start(QString& Error);
    // Starts "python3 -m dbusmock" with MockArgs, the daemon serving as its session and system bus, and waits
    // until Service is on the bus; on failure Error says why.
    bool StartMock(const QStringList& MockArgs, const QString& Service, QString& Error);
    // Stops the mock and the daemon.
    void Stop();

    // The daemon's address ("unix:path=...").
    QString Address() const { return FAddress; }
    // This process's connection to the daemon.
    QDBusConnection Connection() const { return QDBusConnection(FConnectionName); }

private:
    QProcess FDaemon;
    QProcess FMock;
    QString FAddress;
    QString FConnectionName;
};
