#pragma once

// Starting a program under another user account: the main program of a group's run and the programs the user
// starts from the main window as the group's account. Waiting for it is WaitForProcess (foundation/ProcessUtils.h),
// whose result carries the program's exit code as for a program started as ourselves.

#include "platform/ProcessLauncher.h"

#include <QString>

// Starts CmdLine (the program, in double quotes when it holds a blank, and its arguments; split by
// SplitCommandLine, never by a shell) as account User of Domain with Password, in CurrentDir when that is not
// empty, and returns its handle. An empty Domain, or this computer's name, is a local account; any other gives
// the account "Domain\User". The window's events are processed while the logon takes its time. Raises
// EProcessError with the system's text for the failure, " (0x", the code in eight upper-case hexadecimal digits
// and ")" (the text of 1326 for a wrong password or unknown account); when su is missing the text says so.
// Password is the caller's to wipe; the copy made here is wiped before this returns.
TProcessHandle StartProcessAsUser(const QString& User, const QString& Domain, const QString& Password,
                                  const QString& CmdLine, const QString& CurrentDir);
