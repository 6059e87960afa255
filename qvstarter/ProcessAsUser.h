#pragma once

// Starting a program under another user account: the main program of a group's run and the programs the user
// starts from the main window as the group's account. Waiting for it is WaitForProcess (foundation/ProcessUtils.h),
// whose result carries the program's exit code as for a program started as ourselves.

#include "foundation/ProcessUtils.h"
#include "platform/ProcessLauncher.h"

#include <QString>
#include <functional>

// A program that could not be started under another account, with the system's code of the failure.
class EUserProcessError : public EProcessError
{
public:
    EUserProcessError(const QString& Message, int Code) : EProcessError(Message), FCode(Code) {}
    int Code() const { return FCode; }

private:
    int FCode;
};

// Splits "domain\user" at the first backslash; an Account without one is a User without Domain.
void SplitAccount(const QString& Account, QString& User, QString& Domain);

// The account that User of Domain names: User alone for a local account (Domain empty, or this computer's name),
// else "Domain\User".
QString AccountName(const QString& User, const QString& Domain);

// Starts CmdLine (the program, in double quotes when it holds a blank, and its arguments; split by
// SplitCommandLine, never by a shell) as the account AccountName(User, Domain) with Password, in CurrentDir when
// that is not empty, and returns its handle. The window's events are processed while the logon takes its time; when
// GoOn (if given) then answers false, the logon is given up (code 1223).
// Raises EUserProcessError with the system's text for the failure, " (0x", the code in eight upper-case
// hexadecimal digits and ")" (the text of 1326 for a wrong password, of 1317 for an unknown account); when su is
// missing, or the logon did not finish in time, the text says so. Password is the caller's to wipe; the copy made here
// is wiped before this returns.
TProcessHandle StartProcessAsUser(const QString& User, const QString& Domain, const QString& Password,
                                  const QString& CmdLine, const QString& CurrentDir,
                                  const std::function<bool()>& GoOn = {});
