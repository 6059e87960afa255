/*
 * Backs up one mail profile by writing a job file, starting the main program with it and reducing
 * whatever happens to one status number. StartBackup is the shared path: PrepareJob settles the
 * destination and writes the job, the profile's path is noted in the destination, then RunQuorvane
 * starts the program and waits. CheckForce wraps that path for an unattended run, with checks
 * before it and a power action after it. The steps communicate through the public fields, so Job,
 * including Job.ProfileDir, must be filled before StartBackup; CheckProfile and CheckForce set
 * that folder from the profile list.
 */
#include "qvmail/BackupRun.h"

#include "foundation/CommandLine.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProcessUtils.h"
#include "foundation/ProgramInfo.h"
#include "foundation/QvIntegration.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/UnicodeIniFile.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinUtils.h"
#include "platform/FolderFiles.h"
#include "platform/OpenFolder.h"
#include "platform/Power.h"
#include "platform/WinErrors.h"
#include "scheduler/ErrorActions.h"

#include <QDir>
#include <QFileInfo>

namespace QvMail {

namespace {

// The main program's name in the message that it is missing: its Linux executable's name.
const QString MainProgramName = QStringLiteral("Quorvane");

// The class of the error-action mask that the TUnattendedStatus of a run that went as far as the backup falls in;
// 0 for a backup without error.
int ErrorActionClassOf(int Status)
{
    // PrepareJob's codes lie above 6 but have classes of their own, so they are picked out before
    // the numeric test.
    switch (Status) {
    case usNoDestination:
        return ErrActDestination;
    case usJobNotWritten:
        return ErrActTaskNotFound;
    case usNoPassword:
        return ErrActConfiguration;
    default:
        // The main program's classes 1 to 6 and success go through ErrorActionClass; RunQuorvane's
        // own codes 7 to 10 do not, so usMainKilled (10) gives ErrActOther.
        return Status <= 6 ? ErrorActionClass(Status) : ErrActOther;
    }
}

} // namespace

QString NoDestinationText()
{
    return Tr("Destination") + QStringLiteral(": ") + Tr("No directory specified!");
}

QString CreateDirectory(const QString& Dir)
{
    TOpenFolder::TPtr folder;
    const int code = TOpenFolder::OpenRoot(Dir, true, folder);
    if (code == WinError::Success)
        return QString();
    return SafeFormat(Tr("Could not create directory:\r\n\"%s\""), Dir) + QStringLiteral(". ") + SystemErrorMsg(code);
}

bool WriteBackupProfileInfo(const QString& Folder, const QString& Profile, const QString& ProfileDir, QString& Error)
{
    // A write error becomes a return value here, so the caller can show it and carry on.
    try {
        auto ini = TUnicodeIniFile::CreateForWrite(AddPath(Folder, QStringLiteral("bu-profiles.ini")), false,
                                                   TFilePlace::Shared);
        // The profile's name is the section, so two profiles backed up into one folder keep
        // separate paths.
        ini->WriteString(Profile, QStringLiteral("Path"), ProfileDir);
        ini->Save();
        return true;
    } catch (const EQvError& e) {
        Error = e.Message();
        return false;
    }
}

void TBackupRun::ReportError(const QString& Text) const
{
    // An unset DialogPosition must not be called, as an empty std::function throws; it counts the
    // same as a window that is not shown.
    const std::optional<QPoint> pos = DialogPosition ? DialogPosition() : std::nullopt;
    if (pos)
        ErrorDialogAt(*pos, Text, dmActiveForm);
    else
        ErrorDialogAt(QPoint(-1, -1), ProgramVersionInfo().InternalName + QStringLiteral("\r\n") + Text, dmPrimary);
}

bool TBackupRun::CheckPrerequisites(int* Failure) const
{
    // Failure is written only on this path, so a caller presets it to usDone, as CheckForce does.
    const auto fail = [&](const QString& Text, TUnattendedStatus Code) {
        ReportError(Text);
        if (Failure)
            *Failure = Code;
        return false;
    };
    if (!ProfFound)
        return fail(Tr("No Thunderbird profiles found!"), usNoProfiles);
    if (QvPath.isEmpty())
        return fail(SafeFormat(Tr("\"%s\" not found on this system!"), MainProgramName), usNoMainProgram);
    TOpenFolder::TPtr jobDir;
    if (const int rc = TOpenFolder::OpenRoot(JobDir, true, jobDir); rc != WinError::Success)
        return fail(SafeFormat(Tr("Error accessing directory: \"%s\""), JobDir) + QStringLiteral(". ") +
                        SystemErrorMsg(rc),
                    usNoJobFolder);
    return true;
}

bool TBackupRun::CheckProfile(bool AcceptVanished)
{
    // ProfFound is refreshed together with the list, because CheckPrerequisites relies on the
    // stored flag and does not read the profiles itself.
    ProfFound = FindProfiles(TbDir, Profiles, TbEnc);
    const QString vanished = AcceptVanished ? Profiles.VanishedDir(MailProfile) : QString();
    // Tested before ProfFound, so a vanished profile can still pass when FindProfiles reports none
    // at all.
    if (!vanished.isEmpty() && Profiles.NotInList(MailProfile)) {
        Job.ProfileDir = vanished;
        return true;
    }
    if (!ProfFound) {
        ReportError(Tr("No Thunderbird profiles found!"));
        return false;
    }
    if (Profiles.NotInList(MailProfile)) {
        ReportError(SafeFormat(Tr("Profile \"%s\" not found!"), VisibleName(Profiles.GetProfileName(MailProfile))));
        return false;
    }
    Job.ProfileDir = Profiles.GetFullPath(MailProfile);
    return true;
}

QString TBackupRun::JobFileName() const
{
    // The name as typed may differ in case: the job of the profile is the one of its own spelling.
    return GetJobFileName(JobDir, Profiles.ListedName(MailProfile));
}

int TBackupRun::StartBackup(const QString& JobFile, bool Unattended)
{
    // The wait below lets the window's events run: a second start meanwhile would write the same job again.
    if (FRunning)
        return -1;

    QString dest;
    // usDone is 0, so any other result ends the run before the main program is started.
    if (const int failure = PrepareJob(JobFile, Unattended, dest))
        return failure;
    // Failing to note the profile's path is shown but neither stops the backup nor changes the
    // returned status.
    QString error;
    if (!WriteBackupProfileInfo(dest, MailProfile, Job.ProfileDir, error))
        ReportError(error);

    const QString options =
        MakeStrOption(QStringLiteral("startapp"), QStringLiteral("qvmail")) + BuildStatusOptions(Unattended);
    // The program and the job file are list entries of their own, so blanks in their paths cannot
    // split them; only the options text is cut into arguments.
    return RunQuorvane(QStringList{QvPath, JobFile} + SplitCommandLine(options));
}

int TBackupRun::PrepareJob(const QString& JobFile, bool Unattended, QString& Dest)
{
    if (MissingFixedPassword(Job)) {
        ReportError(MissingPasswordText(JobFile));
        return usNoPassword;
    }
    // RealDir already has its volume name resolved, while Options.BuDir still needs it. An
    // unattended run without a folder of its own falls back to RealDir.
    Dest = Unattended && !Options.BuDir.isEmpty() ? ResolveVolumePath(Options.BuDir, true) : RealDir;
    Dest = ReplaceDatePlaceholders(Dest, Job.BackupCount);
    // Tested after the replacement, so the check covers the final path, whichever source it came
    // from.
    if (Dest.isEmpty()) {
        ReportError(NoDestinationText());
        return usNoDestination;
    }
    // A volume that was not found keeps its name (":LABEL:/..."): here that would be a folder relative to the
    // current one, and the backup would land there instead of on the medium.
    if (Dest.startsWith(u':')) {
        ReportError(SafeFormat(Tr("Could not create directory:\r\n\"%s\""), Dest));
        return usNoDestination;
    }
    if (const QString error = CreateDirectory(Dest); !error.isEmpty()) {
        ReportError(error);
        return usNoDestination;
    }
    // The job comes last, so a missing password or an unusable destination leaves an existing job
    // file as it was.
    if (!WriteBackupJob(JobFile, Job, Unattended, Options, [this](const QString& Text) { ReportError(Text); }))
        return usJobNotWritten;
    return usDone;
}

QString TBackupRun::BuildStatusOptions(bool Unattended) const
{
    const int prompt = Unattended ? Options.StatusPrompt : Status.Prompt;
    const int seconds = Unattended ? Options.WaitDelay : Status.Seconds;
    QString word;
    switch (prompt) {
    case 0:
        word = QStringLiteral("wait");
        break;
    case 2:
        word = QStringLiteral("quiet");
        break;
    case 3:
        word = QStringLiteral("error");
        break;
    case 4:
        word = QStringLiteral("silent");
        break;
    // Besides 1, this takes any number outside the list. With Prompt 1 and Seconds 5, a run from
    // the window gets the prompt "delay" and a wait of 5.
    default:
        word = QStringLiteral("delay");
        break;
    }
    QString s = MakeStrOption(QStringLiteral("prompt"), word);
    if (word == u"delay" || prompt == 3)
        s += MakeStrOption(QStringLiteral("wait"), QString::number(seconds));
    // OnTop comes from Status for an unattended run too, unlike the prompt and the seconds.
    s += MakeStrOption(QStringLiteral("status"), Status.OnTop ? QStringLiteral("ontop") : QStringLiteral("normal"));
    s += MakeOption(QStringLiteral("hide")) + MakeOption(QStringLiteral("force"));
    return s;
}

int TBackupRun::RunQuorvane(const QStringList& CommandLine)
{
    // Set before the wait, which lets window events run: StartBackup refuses a second start by
    // this flag, and IsRunning reports it.
    FRunning = true;
    int result = usDone;
    try {
        TProcessHandle handle = StartProcess(CommandLine.value(0), CommandLine.mid(1), QString());
        int signal = 0;
        const uint32_t code = WaitForProcess(handle, 0, true, &signal);
        if (code == 0) {
            result = usDone;
        } else if (code & ExitCodeFlag) {
            // ExitCodeFlag marks an exit code of the program, held in the low byte. The flag with
            // 3 gives error class 3; the flag with 25 is no known class and ends as
            // usMainOtherExit.
            const int errorClass = static_cast<int>(code & 0xFF);
            ReportError(SafeFormat(Tr("Error reported by Quorvane: %s"), GetBackupResultText(errorClass)));
            // A signal takes precedence over the low byte, so a killed program is not mistaken for
            // one that reported a class from 1 to 6.
            if (signal != 0)
                result = usMainKilled;
            else
                result = errorClass >= 1 && errorClass <= 6 ? errorClass : usMainOtherExit;
        } else {
            // Without the flag the value is a system error code, hence the text from
            // SystemErrorMsg rather than GetBackupResultText.
            result = usMainEndUnknown;
            ReportError(SafeFormat(Tr("Error on executing Quorvane: %s"), SystemErrorMsg(static_cast<int32_t>(code))));
        }
    } catch (const EProcessError& e) {
        result = usMainNotStarted;
        ReportError(SafeFormat(Tr("Error on starting Quorvane: %s"), e.Message()));
    }
    FRunning = false;
    return result;
}

std::optional<int> TBackupRun::CheckForce()
{
    // An empty result tells the caller that this is no unattended run, which differs from usDone.
    if (!Options.Force)
        return std::nullopt;
    // Comes before the checks, so the lock is requested even when the run then ends early.
    if (Options.LockScreen)
        RequestPowerAction(TPowerAction::LockSession);
    // A run that cannot back up anything as the task stands ends at once, without the action after the run: the
    // profile may have been removed since the shortcut or task was made, or the main program uninstalled.
    int status = usDone;
    if (!CheckPrerequisites(&status))
        return status;
    // A profile that is still named but has lost its folder passes this test and is caught by the
    // folder test below, so it ends with usProfileDirGone (15) instead of usUnknownProfile (14).
    const QString vanished = Profiles.VanishedDir(MailProfile);
    if (Profiles.NotInList(MailProfile) && vanished.isEmpty()) {
        ReportError(SafeFormat(Tr("Profile \"%s\" not found!"), VisibleName(Profiles.GetProfileName(MailProfile))));
        return usUnknownProfile;
    }
    Job.ProfileDir = Profiles.IsInList(MailProfile) ? Profiles.GetFullPath(MailProfile) : vanished;
    if (!QFileInfo(Job.ProfileDir).isDir()) {
        ReportError(SafeFormat(Tr("Profile directory not found: \"%s\""), VisibleName(Job.ProfileDir)));
        return usProfileDirGone;
    }
    const QString jobFile = JobFileName();
    // The settings must be in Job before StartBackup, because PrepareJob checks the password in it
    // and writes the job file from it.
    LoadJobSettings(jobFile, Job);
    status = StartBackup(jobFile, true);
    // Done before the action below, which may itself shut the computer down. That action depends
    // on a bit mask: a backup without error has class 0, shares no bit with it and always leads to
    // the action, while usNoDestination skips it if ErrorActions contains ErrActDestination.
    DestroyShutdownBlockReason(0);
    // The command line may spare the computer its action after errors of some classes.
    if ((Options.ErrorActions & ErrorActionClassOf(status)) == 0)
        PerformActionAfterRun();
    return status;
}

void TBackupRun::PerformActionAfterRun() const
{
    // The leading "::" selects the free function; without it the name would mean this method,
    // which takes no arguments.
    if (const QString failure = ::PerformActionAfterRun(Options.LogOffMode, Options.SuspendMode); !failure.isEmpty())
        ReportError(QStringLiteral("  *** ") + failure);
}

} // namespace QvMail
