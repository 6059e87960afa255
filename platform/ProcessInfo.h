#pragma once

// Facts about the running processes and the account of this one, read from /proc and the system's user
// and host databases, and ending a process. Every routine is fail-soft: what cannot be read comes back empty.

#include <QList>
#include <QString>

struct TProcessEntry
{
    qint64 Pid = 0;
    // The kernel's process name (/proc/PID/comm): the executable's file name cut to 15 characters, or a
    // name the process gave itself; for a script it is the script's name.
    QString Name;
    // The file name of the executable (/proc/PID/exe), or of the first command-line argument when the
    // executable link cannot be read (processes of other users); empty for kernel threads.
    QString ExeName;
};

// Where ListProcesses finds the processes: the machine's /proc, or a test's own list.
class TProcessSource
{
public:
    virtual ~TProcessSource() = default;
    virtual QList<TProcessEntry> Processes() = 0;
};

class ProcessTable
{
public:
    // Source lists the processes until the returned source is installed again; nullptr stands for the
    // machine's. The caller keeps ownership.
    static TProcessSource* Install(TProcessSource* Source);
};

namespace ProcessInfo {

// The kernel's longest process name; a name of this length may have been cut.
constexpr int MaxCommLength = 15;

// Every process visible in /proc (or in the installed source), in no particular order.
QList<TProcessEntry> ListProcesses();

// The full path of the process's executable; empty when the process does not exist or its executable link
// cannot be read (another user's process).
QString ImagePath(qint64 Pid);

// The full path of this process's executable (/proc/self/exe); empty when it cannot be read.
QString OwnImagePath();

// The name of the account this process runs under (its effective user); empty when the account has no
// entry in the user database.
QString UserName();

// The name of this computer.
QString HostName();

// The kernel's name of the process (/proc/PID/comm); empty when the process does not exist.
QString ProcessName(qint64 Pid);

// Asks the process to end (SIGTERM), as a program is asked to close. Returns 0, or the error code of the
// refusal: 5 (access denied) for another account's process, 87 for a process that does not exist.
int Terminate(qint64 Pid);

} // namespace ProcessInfo
