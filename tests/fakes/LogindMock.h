#pragma once

// A mock systemd-logind for tests of the power layer: a private D-Bus daemon with python3-dbusmock's
// logind template on it. While it runs, QV_LOGIND_BUS_ADDRESS points the power layer at it; the real
// logind is never asked.

#include "tests/fakes/PrivateBus.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

class TLogindMock
{
public:
    TLogindMock() = default;
    ~TLogindMock();
    TLogindMock(const TLogindMock&) = delete;
    TLogindMock& operator=(const TLogindMock&) = delete;

    // Starts the bus and the mock; on failure Error says why.
    bool Start(QString& Error);

    // The methods called on the mock since start or the last ClearCalls, one line each in dbusmock's log
    // form: the name and the arguments ("PowerOff False", "LockSession \"c1\"").
    QStringList Calls() const;
    void ClearCalls();
    // The calls since the last look other than the session and property look-ups (Get...), joined by "|";
    // clears the calls.
    std::string TakeActions();

    // Adds or replaces a method of the logind manager object (dbusmock's AddMethod: Code is Python run for
    // the call, "ret = ..." sets the reply, "raise dbus.exceptions.DBusException(...)" refuses).
    bool AddMethod(const QString& Name, const QString& InSignature, const QString& OutSignature, const QString& Code);
    // Adds a session object (dbusmock's AddSession) and returns its object path.
    QString AddSession(const QString& Id, quint32 Uid, const QString& User);

    // Sets a property of the logind manager object (IdleHint, IdleSinceHint, ...) to Value, which keeps the D-Bus
    // type it is given (a quint64 stays "t").
    bool SetManagerProperty(const QString& Name, const QVariant& Value);
    // Emits a signal of the logind manager object (dbusmock's EmitSignal), e.g. PrepareForShutdown "b" true.
    bool EmitSignal(const QString& Name, const QString& Signature, const QVariantList& Args);
    // The inhibitors held, one "<what> <who> <mode>" line each.
    QStringList Inhibitors();

private:
    QVariantList CallMock(const QString& Method, const QVariantList& Args, QString* Error = nullptr);
    void Stop();

    QTemporaryDir FDir;
    TPrivateBus FBus;
    qint64 FLogMark = 0;
    QByteArray FPreviousAddress;
    bool FHadPreviousAddress = false;
    bool FStarted = false;
};

// Starts Mock for the running test: the test is skipped where the tools are missing and fails where the mock
// does not start. With a SessionId, the mock gets that session of user "tester" (uid 1000) and names it as the
// session of every process; the calls are cleared. A test body checks IsSkipped() and HasFatalFailure() after it.
void StartLogindForTest(TLogindMock& Mock, const QString& SessionId = QString());
