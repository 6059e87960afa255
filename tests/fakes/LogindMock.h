#pragma once

// A mock systemd-logind for tests of the power layer: a private D-Bus daemon with python3-dbusmock's
// logind template on it. While it runs, QV_LOGIND_BUS_ADDRESS points the power layer at it; the real
// logind is never asked.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TLogindMock
{
public:
    TLogindMock() = default;
    ~TLogindMock();
    TLogindMock(const TLogindMock&) = delete;
    TLogindMock& operator=(const TLogindMock&) = delete;

    // Empty when dbus-daemon and python3-dbusmock are installed; otherwise what is missing.
    static QString MissingTools();

    // Starts the bus and the mock; on failure Error says why.
    bool Start(QString& Error);

    // The methods called on the mock since start or the last ClearCalls, one line each in dbusmock's log
    // form: the name and the arguments ("PowerOff False", "LockSession \"c1\"").
    QStringList Calls() const;
    void ClearCalls();

    // Adds or replaces a method of the logind manager object (dbusmock's AddMethod: Code is Python run for
    // the call, "ret = ..." sets the reply, "raise dbus.exceptions.DBusException(...)" refuses).
    bool AddMethod(const QString& Name, const QString& InSignature, const QString& OutSignature, const QString& Code);
    // Adds a session object (dbusmock's AddSession) and returns its object path.
    QString AddSession(const QString& Id, quint32 Uid, const QString& User);

private:
    QVariantList CallMock(const QString& Method, const QVariantList& Args, QString* Error = nullptr);
    void Stop();

    QTemporaryDir FDir;
    QProcess FBus;
    QProcess FMock;
    QString FAddress;
    QString FConnectionName;
    qint64 FLogMark = 0;
    QByteArray FPreviousAddress;
    bool FHadPreviousAddress = false;
    bool FStarted = false;
};
