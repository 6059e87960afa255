/*
 * Holds a task group's options and file list, and converts the password between plain and stored
 * text only when it is read or set.
 */
#include "qvstarter/TaskProperties.h"

#include "crypto/Crypt.h"

TTaskProperties::TTaskProperties(const QString& ADesc) : Desc(ADesc)
{
    Reset();
}

void TTaskProperties::Reset()
{
    User.clear();
    StoredPwd.clear();
    AltLogDir.clear();
    PwdPrompt = true;
    NoSplash = false;
    PlaySound = false;
    ParProc = false;
    RunAs = false;
    Status = 1;
    Delay = 5;
    StartDelay = 0;
    Tasks.clear();
}

int TTaskProperties::AddTask(const QString& AFilename, bool AEnabled)
{
    Tasks.append(TTaskFile{AFilename, AEnabled});
    // The index of the entry just appended; removing an earlier task shifts it down by one.
    return static_cast<int>(Tasks.size() - 1);
}

QString TTaskProperties::Password() const
{
    return TryDecodeStoredPasswordText(StoredPwd).value_or(QString());
}

void TTaskProperties::SetPassword(const QString& APwd)
{
    StoredPwd = EncodeStoredPasswordText(APwd);
}
