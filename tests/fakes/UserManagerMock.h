#pragma once

// A mock systemd user manager for tests of the scheduler's systemd backend: a private D-Bus daemon with
// python3-dbusmock running the template UserManagerMock.py beside this file. It works on the unit files of one
// folder, runs a service's ExecStart= line with the variables a timer gives it, and keeps the timer rules that
// decide when a task's program starts (see the template). While it runs, QV_SYSTEMD_BUS_ADDRESS points the backend
// at it; the user's own manager is never asked.

#include "tests/fakes/PrivateBus.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

class TUserManagerMock
{
public:
    TUserManagerMock() = default;
    ~TUserManagerMock();
    TUserManagerMock(const TUserManagerMock&) = delete;
    TUserManagerMock& operator=(const TUserManagerMock&) = delete;

    // Starts the bus and the manager on the unit files of UnitDir; on failure Error says why.
    bool Start(const QString& UnitDir, QString& Error);

    // The manager's methods called since the last look, by name ("Reload EnableUnitFiles RestartUnit"); property
    // look-ups are left out.
    QString TakeCalls();
    // The services started since the last look, each as "UNIT by TRIGGER" (TRIGGER the timer that elapsed, or
    // "hand" for a start by a call).
    QStringList TakeStarts();

    // Starts the manager anew, as the user's next log on after the last session ended.
    bool LogOn();
    // Gives the services it starts from now on these variables ("NAME=VALUE").
    bool SetEnvironment(const QStringList& Assignments);
    // Makes the manager answer Method with the D-Bus error ErrorName.
    bool Refuse(const QString& Method, const QString& ErrorName);
    // Waits until no service's program runs; false when one still runs after TimeoutMs.
    bool WaitForServices(int TimeoutMs);
    // What the services' programs wrote.
    QString ServiceOutput() const;

private:
    // The log lines after Mark, without their time stamps; Mark moves to the end.
    QStringList TakeLog(qint64& Mark) const;
    QVariantList Call(const QString& Interface, const QString& Method, const QVariantList& Args,
                      QString* Error = nullptr);
    void Stop();

    QTemporaryDir FDir;
    TPrivateBus FBus;
    qint64 FCallMark = 0;
    qint64 FStartMark = 0;
    QByteArray FPreviousAddress;
    bool FHadPreviousAddress = false;
    bool FStarted = false;
};

// Starts Mock on UnitDir for the running test: the test is skipped where the tools are missing and fails where
// the mock does not start. A test body checks IsSkipped() and HasFatalFailure() after it.
void StartUserManagerForTest(TUserManagerMock& Mock, const QString& UnitDir);
