/*
 * Restores a profile's mail data by locating its backup, asking where it should go and starting
 * the main program on a restore job written for the purpose. Execute drives the sequence:
 * FindSource and ChooseTarget collect the answers, WriteRestoreJob puts them into a file beside
 * the backup job, and the main program does the copying. Each step can end the restore, and the
 * questions come before the job is written. The profile entry is redirected last, after a
 * successful run into another folder, so a failed restore leaves Thunderbird on its old folder.
 */
#include "qvmail/RestoreRun.h"

#include "foundation/CommandLine.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgramInfo.h"
#include "foundation/QvIntegration.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/Translate.h"
#include "foundation/UnicodeIniFile.h"
#include "platform/FolderFiles.h"
#include "platform/FolderListing.h"
#include "qvmail/BackupRun.h"

#include <QDir>
#include <QFileInfo>

namespace QvMail {

namespace {

const QString RestoreSect = QStringLiteral("Restore");

// Goes into the restore job as its program version, read from the file of the running program.
QString OwnFileVersion()
{
    TFileVersionInfo info;
    ReadFileVersionInfo(ProgramExePath(), info);
    return info.Version;
}

QString RestoreTitle(const QString& BackupDir)
{
    return Tr("Restore mail data from: ") + BackupDir;
}

} // namespace

int GetPrefsKind(const QString& Folder)
{
    const QString prefs = AddPath(Folder, QStringLiteral("prefs.js"));
    // The order decides when several forms lie side by side: a folder with both "prefs.js.zip" and
    // a plain "prefs.js" counts as 3. The result is later written as UnCompress, so it also tells
    // the main program how the backup was packed.
    if (QFileInfo::exists(prefs + QStringLiteral(".zip")))
        return 3;
    if (QFileInfo::exists(prefs + QStringLiteral(".gz")) || QFileInfo::exists(prefs + QStringLiteral(".gze")))
        return 1;
    return QFileInfo::exists(prefs) ? 0 : -1;
}

QString ReadBackupProfilePath(const QString& FileName, const QString& Profile)
{
    // A missing file is sorted out before opening. That case, a read error and a missing key all
    // give an empty path, which FindSource takes as a backup without information and answers by
    // offering a manual choice.
    if (!QFileInfo(FileName).isFile())
        return QString();
    try {
        return TUnicodeIniFile::CreateForRead(FileName, TFilePlace::Shared)
            ->ReadString(Profile, QStringLiteral("Path"), QString());
    } catch (const EQvError&) {
        return QString();
    }
}

QString RestoreJobFileName(const QString& BackupJobFile)
{
    return ChangeExtension(BackupJobFile, QStringLiteral("rsj"));
}

// Fills the file in memory and puts it on disk with Save at the end. An exception on the way leads
// to the error box and false, so the caller can stop before the main program is started on an
// incomplete job.
bool WriteRestoreJob(const QString& FileName, const QString& Source, const QString& Target, bool ClearTarget, int Kind,
                     const TMailJobSettings& Job, const TQvMailOptions& Options,
                     const std::function<void(const QString&)>& ReportError)
{
    QString cause;
    try {
        const auto ini = TUnicodeIniFile::CreateForWrite(FileName, false, FolderFiles::PlaceOfFile(FileName));
        ini->EraseSection(QStringLiteral("Global"));
        ini->WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Quorvane"));
        ini->WriteProgramInfo(QStringLiteral("Version"), OwnFileVersion());
        const auto writeInt = [&](const char* Ident, int Value) {
            ini->WriteInteger(RestoreSect, QString::fromLatin1(Ident), Value);
        };
        const auto writeText = [&](const char* Ident, const QString& Value) {
            ini->WriteString(RestoreSect, QString::fromLatin1(Ident), Value);
        };
        writeText("Source", Source);
        writeText("DestDir", Target);
        writeInt("Origin", 0);
        writeInt("Overwrite", 0);
        writeInt("RestoreMode", 0);
        writeInt("ClearDest", ClearTarget ? 1 : 0);
        // The job counts log kinds one higher than the settings do: LogKind 0 is written as 1.
        writeInt("LogFile", Job.LogKind + 1);
        // The placeholder %taskname% is written literally; it is not resolved here.
        writeText("LogName", AddPathDelimiter(Options.LogDir) + QStringLiteral("%taskname%") + QStringLiteral(".log"));
        writeInt("CreationTime", 1);
        writeInt("CopyPermissions", 0);
        writeInt("AllowJunctions", 0);
        writeInt("CopySummary", 0);
        writeInt("EmptyDirs", 0);
        // Takes the value of GetPrefsKind for the source folder: 3 for a backup with
        // "prefs.js.zip", 0 for one with plain files. Execute has turned away -1 before this
        // point.
        writeInt("UnCompress", Kind);
        writeInt("NoDecrypt", 0);
        writeText("Password", QString());
        writeInt("SecurityCopies", 0);
        writeInt("BakSecMode", 0);
        writeInt("BakDirs", 1);
        writeInt("BakFiles", 1);
        writeText("BakPrefix", QStringLiteral("~"));
        writeText("BakSuffix", QStringLiteral("bak"));
        writeInt("SyncSecMode", 0);
        writeInt("SyncDirs", 1);
        writeInt("SyncFiles", 1);
        writeText("SyncPrefix", QStringLiteral("_"));
        writeText("SyncSuffix", QStringLiteral("sync"));
        // Deleted instead of set, so the saved job has no such key whatever the file held before.
        ini->DeleteKey(RestoreSect, QStringLiteral("DirPrefix"));
        // A job without its own drive template gets the general one.
        writeText("DriveId", Job.DriveId.isEmpty() ? GetDriveTemplate() : Job.DriveId);
        writeInt("Timespan", 2);
        writeInt("IgnoreDst", 1);
        writeInt("FtpBackup", 0);
        ini->Save();
        return true;
    } catch (const EQvError& e) {
        // The write error's text says why: reported below.
        cause = QStringLiteral("\r\n") + e.Message();
    } catch (...) {
        // Anything else that opening and filling the file raised: reported below.
    }
    // After an EQvError the message has a second line with the reason; after another exception
    // cause is still empty and the first line stands alone.
    ReportError(SafeFormat(Tr("Error saving task \"%s\"!"), FileName) + cause);
    return false;
}

bool TRestoreRun::SelectRestoreSource(QString& Folder) const
{
    const QString title = Tr("Select directory from which to restore files");
    for (;;) {
        // Each round starts at Folder again, because a rejected choice sits in dir alone. Folder
        // changes only once a folder with data was chosen, so a cancelled picker leaves the
        // caller's value alone.
        QString dir = Folder;
        if (!FDialogs.CallSelectFolder(title, Folder, dir))
            return false;
        if (GetPrefsKind(dir) >= 0) {
            Folder = dir;
            return true;
        }
        FRun.ReportError(SafeFormat(Tr("No Thunderbird data found in \"%s\"!"), dir));
    }
}

// Prefers the path noted in the backup itself and falls back to a folder picked by hand when there
// is no note or the folder it leads to is gone. A No to any question ends the restore.
bool TRestoreRun::FindSource(const QString& BackupDir, const QString& Target, QString& Source) const
{
    const QPoint pos = FRun.DialogPosition ? FRun.DialogPosition().value_or(QPoint(-1, -1)) : QPoint(-1, -1);
    // Without a backup folder there is nothing to read, so both names stay empty and the manual
    // branch follows.
    const QString infoFile = BackupDir.isEmpty() ? QString() : AddPath(BackupDir, QStringLiteral("bu-profiles.ini"));
    const QString stored = infoFile.isEmpty() ? QString() : ReadBackupProfilePath(infoFile, FRun.MailProfile);
    bool byHand = false;
    if (!stored.isEmpty()) {
        // Differing paths mean that the profile has moved since the backup. The user may still go
        // on, and the files are then looked up under the old path.
        if (!SamePath(stored, Target) &&
            !ConfirmDialogAt(pos, SafeFormat(Tr("Thunderbird configuration was changed since last backup!\r\n"
                                                "Restore data of profile \"%s\" anyway?"),
                                             FRun.Profiles.GetProfileName(FRun.MailProfile))))
            return false;
        // The backup keeps the files under the place the profile had then, which a move since has changed.
        Source = AddPath(BackupDir, DriveToFolderName(FRun.Job.DriveId, stored) + RemoveDrive(stored));
        // Only the existence of the folder is tested here; whether it holds Thunderbird data is
        // checked by Execute.
        if (!QFileInfo(Source).isDir()) {
            if (!ConfirmDialogAt(pos, SafeFormat(Tr("Could not find backup directory \"%s\"!\r\n"
                                                    "Restore from another directory?"),
                                                 Source)))
                return false;
            byHand = true;
        }
    } else {
        if (!ConfirmDialogAt(pos, Tr("Could not find backup information for selected profile!\r\n"
                                     "Select backup directory manually?")))
            return false;
        byHand = true;
    }
    if (byHand) {
        // Source serves as the starting folder of the picker here. The part of the backup path
        // before its first placeholder is tried, with the documents folder as the fallback, and
        // SelectRestoreSource then replaces it by the choice.
        Source = GetExistingDir(GetPathBeforePlaceholder(BackupDir), FDocumentsDir);
        return SelectRestoreSource(Source);
    }
    return true;
}

bool TRestoreRun::ChooseTarget(const QString& BackupDir, QString& Target, bool& Clear, bool& Other) const
{
    TMailChoice choice;
    choice.Title = RestoreTitle(BackupDir);
    choice.Text = SafeFormat(Tr("Restoring mail data to \"%s\" will overwrite all existing mails of profile \"%s\"!"),
                             Target, FRun.Profiles.GetProfileName(FRun.MailProfile));
    choice.Buttons = {Tr("Other directory"), Tr("Continue")};
    choice.Option = Tr("Clear mail profile completely prior to restoring");
    choice.Focused = 1;
    // Not ticked at first: the files that a backup leaves out (caches, the search index, calendar data when
    // not included) would be deleted and never come back.
    choice.OptionChecked = false;
    int answer = FDialogs.CallChoose(choice);
    if (answer < 0)
        return false;
    // The answer packs two things: the low byte is the button index, and a separate bit tells
    // whether the box was ticked. Clear is taken before the button is looked at, so the tick also
    // holds if the user chooses "Other directory" and then picks the profile's own folder after
    // all.
    Clear = (answer & ChoiceOptionChecked) != 0;
    Other = false;
    if ((answer & 0xFF) == 1)
        return true;

    for (;;) {
        QString dir = FDocumentsDir;
        if (!FDialogs.CallSelectFolder(Tr("Select directory to which to restore files"), FDocumentsDir, dir))
            return false;
        // Cleaned before use, because the path is compared with Target and may end up as the
        // profile's new folder.
        dir = QDir::cleanPath(dir);
        if (SamePath(dir, Target))
            return true; // the profile's own folder after all, with the choice made for it
        // A missing or empty folder holds nothing that could be overwritten, so it is accepted
        // without a question and not cleared. Execute creates it if needed.
        if (!QFileInfo(dir).isDir() || !FolderListing::HasEntries(dir)) {
            Target = dir;
            Clear = false;
            Other = true;
            return true;
        }
        TMailChoice notEmpty;
        notEmpty.Title = choice.Title;
        notEmpty.Text = SafeFormat(Tr("The selected directory \"%s\" is not empty!"), dir);
        notEmpty.Buttons = {Tr("Other directory"), Tr("Continue")};
        notEmpty.Option = Tr("Clear directory completely prior to restoring?");
        answer = FDialogs.CallChoose(notEmpty);
        if (answer < 0)
            return false;
        // Button 1 accepts the filled folder with the tick of this second box, which replaces that
        // of the first. Button 0 goes round the loop to the picker again.
        if ((answer & 0xFF) == 1) {
            Target = dir;
            Clear = (answer & ChoiceOptionChecked) != 0;
            Other = true;
            return true;
        }
    }
}

TRestoreRun::TOutcome TRestoreRun::Execute()
{
    // Reset first, so that a restore that stops early does not show the result of a previous one.
    FMainResult = -1;
    // A profile whose folder is gone is what a restore is for: its folder is made again below.
    if (FRun.IsRunning() || !FRun.CheckProfile(true))
        return roStopped;
    const QString backupDir = ReplaceDatePlaceholders(FRun.RealDir, FRun.Job.BackupCount);
    QString target = FRun.Job.ProfileDir;

    QString source;
    if (!FindSource(backupDir, target, source))
        return roStopped;
    // A folder found through the backup's own note has not been tested for data yet, unlike one
    // picked by hand, so the check is made here for both.
    const int kind = GetPrefsKind(source);
    if (kind < 0) {
        FRun.ReportError(SafeFormat(Tr("No Thunderbird data found in \"%s\"!"), source));
        return roStopped;
    }
    // Comes before the target question, so the profile's folder exists afterwards even if the user
    // cancels or chooses another one. An empty text means success.
    if (const QString error = CreateDirectory(target); !error.isEmpty()) {
        FRun.ReportError(error);
        return roStopped;
    }
    bool clear = false;
    bool other = false;
    if (!ChooseTarget(backupDir, target, clear, other))
        return roStopped;
    // The profile's own folder was created above; another one may be missing still.
    if (const QString error = other ? CreateDirectory(target) : QString(); !error.isEmpty()) {
        FRun.ReportError(error);
        return roStopped;
    }

    const QString jobFile = RestoreJobFileName(FRun.JobFileName());
    if (!WriteRestoreJob(jobFile, source, target, clear, kind, FRun.Job, FRun.Options,
                         [this](const QString& Text) { FRun.ReportError(Text); }))
        return roStopped;
    // Asked as late as possible, right before the main program starts. A stop here leaves the
    // written restore job on disk.
    if (!ThunderbirdClosed(FRun, FDialogs, Tr("Backup and restore Thunderbird mail data"), Tr("to start the restore!"),
                           Tr("restore aborted!")))
        return roStopped;

    const QString options = MakeOption(QStringLiteral("hide")) +
                            MakeStrOption(QStringLiteral("prompt"), QStringLiteral("wait")) +
                            MakeOption(QStringLiteral("restore"));
    // The options are built as one text and split again, so that /hide, /prompt:wait and /restore
    // reach the program as separate arguments after the job file.
    FMainResult = FRun.RunQuorvane(QStringList{FRun.QvPath, jobFile} + SplitCommandLine(options));
    if (!other)
        return roRun;
    // Thunderbird is pointed at the other folder only when it holds the restored profile.
    if (FMainResult != usDone)
        return roNotMovedProfile;
    QString error;
    if (!UpdateProfileEntry(FRun.TbDir, FRun.TbEnc, FRun.Profiles, FRun.MailProfile, target, error)) {
        FRun.ReportError(error);
        return roNotMovedProfile;
    }
    // Read back from the updated profile list, so that the job in memory names the same folder as
    // the entry.
    FRun.Job.ProfileDir = FRun.Profiles.GetFullPath(FRun.MailProfile);
    return roMovedProfile;
}

} // namespace QvMail
