#pragma once

// Power and session actions: shutting down, restarting, suspending the computer and ending or locking the
// user's session. They are asked of systemd-logind over D-Bus, never interactively (no password prompt of
// the policy agent: an unattended run must not hang on one), so the system's policy decides and a refusal
// comes back with the system's text.
//
// The bus is the system bus, or the bus whose address environment variable QV_LOGIND_BUS_ADDRESS holds
// (tests run a mock logind on a private bus there).
//
// Beside the actions, the two states that decide whether unattended work may go on: the power supply (read from
// the kernel's /sys/class/power_supply, or from the folder that QV_POWER_SUPPLY_DIR names, laid out the same way,
// for tests) and the idle state logind keeps for the computer's sessions.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>

enum class TPowerAction { PowerOff, Reboot, Suspend, Hibernate, HybridSleep, TerminateSession, LockSession };

struct TPowerResult
{
    // The suite's error code: 0 when logind accepted the request, 1314 (privilege not held) when the policy
    // refused it, 1062 when no logind answers, 1460 when it does not answer in time, 120 when it lacks the
    // action, 1168 when this process has no session, 1115 while another shutdown or sleep runs, 31 for any
    // other failure.
    int Error = 0;
    // The system's text of a failure (the D-Bus error message); empty on success.
    QString Text;
};

// Asks logind for Action. The session actions apply to this process's session: the one logind finds for
// the process id, else the one named by XDG_SESSION_ID.
TPowerResult RequestPowerAction(TPowerAction Action);

// Whether the computer runs on batteries: it has an external supply (mains, USB) and none of them is online. A
// computer without such a supply (a desktop whose mains supply the kernel does not list) runs on mains.
bool OnBatteryPower();

// Since when every session of the computer has been idle, as logind keeps it (IdleHint, IdleSinceHint): Since is
// invalid while a session is in use. False when logind does not answer; Since is then invalid as well.
bool SystemIdleSince(QDateTime& Since);

// The end of the computer's run as logind announces it: while the watch exists it holds a delay inhibitor for
// "shutdown", so that logind waits (up to its InhibitDelayMaxSec) until the program has saved its state; when logind
// then announces the shutdown, ShutdownPending is emitted and the inhibitor is let go once the connected slots have
// returned. A cancelled shutdown takes a new inhibitor. Where logind does not answer (no system bus, a container),
// the watch is inactive and says nothing.
class TShutdownWatch : public QObject
{
    Q_OBJECT

public:
    // Who and Why name the inhibitor in logind's list (the program's name and what it saves).
    TShutdownWatch(const QString& Who, const QString& Why, QObject* Parent = nullptr);
    ~TShutdownWatch() override;
    TShutdownWatch(const TShutdownWatch&) = delete;
    TShutdownWatch& operator=(const TShutdownWatch&) = delete;

    // Whether the inhibitor is held.
    bool Active() const;

Q_SIGNALS:
    void ShutdownPending();

private Q_SLOTS:
    void PrepareForShutdown(bool Start);

private:
    void TakeInhibitor();

    struct TData;
    std::unique_ptr<TData> FData;
};
