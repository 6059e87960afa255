#include "qvmail/MailFolderMove.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/Translate.h"
#include "platform/FolderListing.h"
#include "platform/MountTable.h"
#include "platform/OpenFolder.h"
#include "platform/ShellOperations.h"
#include "platform/WinErrors.h"
#include "qvmail/BackupRun.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

namespace QvMail {

namespace {

// How often the caller hears of the copy, in milliseconds.
constexpr int ProgressInterval = 200;

// The bytes of the files below Folder; links are not followed.
qint64 FolderSize(const QString& Folder)
{
    qint64 size = 0;
    QDirIterator it(Folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        size += it.fileInfo().size();
    }
    return size;
}

// Runs Work in a thread of its own while the calling thread's events go on, calling Tick now and then.
int RunInWorker(const std::function<int()>& Work, const std::function<void()>& Tick)
{
    int result = 0;
    QThread* thread = QThread::create([&result, &Work] { result = Work(); });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, Tick);
    timer.start(ProgressInterval);
    thread->start();
    loop.exec();
    thread->wait();
    delete thread;
    return result;
}

// The access the target gets: the profile folder Source's, never letting its group or others write; without it,
// the owner's alone.
TOpenFolder::TAccess TargetAccess(const QString& Source)
{
    TOpenFolder::TAccess access{0700, 0};
    if (TOpenFolder::ReadAccess(Source, access) != WinError::Success)
        access = {0700, 0};
    access.Bits &= ~07022u; // no group or others' write, no set-id or sticky bit
    return access;
}

// Opens the folder Target into Dest; one that was not there (Existed) is made as private as the profile's folder
// Source. Its missing parents are made as any new folder is.
int OpenTarget(const QString& Source, const QString& Target, bool Existed, TOpenFolder::TPtr& Dest)
{
    if (Existed)
        return TOpenFolder::OpenRoot(Target, false, Dest);
    const QFileInfo info(Target);
    TOpenFolder::TPtr parent;
    if (const int rc = TOpenFolder::OpenRoot(info.path(), true, parent); rc != WinError::Success)
        return rc;
    const TOpenFolder::TAccess access = TargetAccess(Source);
    QString failed;
    return parent->OpenBelow({info.fileName()}, true, Dest, failed, [&](qsizetype) { return std::optional(access); });
}

// Why the open target Dest cannot take the profile, empty when it can: only its owner may change what it holds or
// take it away. An existing target (Existed), the user's own and empty, is made as private as the profile Source
// first (it loses what the profile's folder does not allow, and gains nothing); one that holds something by then
// was filled meanwhile.
QString PrivateTargetRefusal(const QString& Source, const QString& Target, bool Existed, const TOpenFolder& Dest)
{
    QString failed;
    int rc = Dest.CheckPrivate(failed);
    // A target below a folder that others may write is refused as it is.
    if (Existed && (rc == WinError::Success || (rc == WinError::AccessDenied && failed == Dest.Path()))) {
        if (const int error = Dest.KeepPermissionBits(TargetAccess(Source).Bits); error != WinError::Success)
            return SafeFormat(Tr("The directory \"%s\" cannot be made private: %s"), Target, SystemErrorMsg(error));
        QStringList names;
        if (Dest.ReadNames(names) != WinError::Success || !names.isEmpty())
            return SafeFormat(Tr("The selected directory \"%s\" is not empty!"), Target);
        rc = Dest.CheckPrivate(failed);
    }
    if (rc == WinError::Success)
        return QString();
    if (rc != WinError::AccessDenied)
        return SafeFormat(Tr("Could not create directory:\r\n\"%s\""), Target) + QStringLiteral("\r\n") +
               SystemErrorMsg(rc);
    if (failed == Dest.Path())
        return SafeFormat(Tr("Other users may write in the directory \"%s\" and could read or change the mail data "
                             "in it.\r\nPlease select a directory of your own."),
                          Target);
    return SafeFormat(Tr("The directory \"%s\" lies in \"%s\", where other users could rename it away and put a "
                         "directory of theirs in its place.\r\nPlease select a directory of your own."),
                      Target, failed);
}

// Why the folder Target of another user takes no mail: its owner could read the mail copied there, or replace it.
QString ForeignFolderText(const QString& Target)
{
    return SafeFormat(Tr("The directory \"%s\" belongs to another user, who could read or change the mail data in "
                         "it.\r\nPlease select a directory of your own."),
                      Target);
}

QString CanonicalOrClean(const QString& Path)
{
    const QString canonical = QFileInfo(Path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(Path) : canonical;
}

} // namespace

QString TMailFolderMove::CheckTarget(const QString& Source, const QString& Target) const
{
    const QString source = CanonicalOrClean(Source);
    const QString target = CanonicalOrClean(Target);
    if (source == target)
        return Tr("The source directory is the same as the destination directory") + QStringLiteral(":\r\n") + Target;
    if (target.startsWith(source + PathDelim))
        return SafeFormat(Tr("The destination directory lies inside the source directory:\r\n\"%s\""), Target);
    const QFileInfo info(Target);
    if (info.exists() && !info.isDir())
        return SafeFormat(Tr("Could not create directory:\r\n\"%s\""), Target) + QStringLiteral(". ") +
               SystemErrorMsg(WinError::Directory);
    TOpenFolder::TPtr existing;
    if (info.isDir() && TOpenFolder::OpenRoot(Target, false, existing) == WinError::Success && !existing->IsOwn())
        return ForeignFolderText(Target);
    // Mail data merged into a folder that holds other files could not be told apart from them again.
    if (info.isDir() && FolderListing::HasEntries(Target))
        return SafeFormat(Tr("The selected directory \"%s\" is not empty!"), Target);
    return QString();
}

bool TMailFolderMove::Execute()
{
    if (FRun.IsRunning())
        return false;
    const QPoint pos = FRun.DialogPosition ? FRun.DialogPosition().value_or(QPoint(-1, -1)) : QPoint(-1, -1);
    if (!ConfirmDialogAt(pos, Tr("Move mail data of the selected profile to a different location?")))
        return false;
    if (!FRun.CheckProfile())
        return false;
    if (!ThunderbirdClosed(FRun, FDialogs, Tr("Backup and restore Thunderbird mail data"), Tr("to move mail data!"),
                           Tr("cannot move mail data!")))
        return false;

    // The picker starts at the documents folder's "Mail", made for it when missing. Made here, it goes again
    // when the picker closes, whatever was chosen (rmdir leaves it when something was put into it meanwhile):
    // chosen, the move makes it anew and removes it again should the move fail.
    QString start = AddPath(FDocumentsDir, QStringLiteral("Mail"));
    if (SamePath(FDocumentsDir, FRun.Job.ProfileDir))
        start = FDocumentsDir;
    bool madeStart = false;
    if (!QFileInfo(start).isDir()) {
        madeStart = QDir().mkpath(start);
        if (!madeStart)
            start = FDocumentsDir;
    }
    QString target = start;
    const bool chosen = FDialogs.CallSelectFolder(Tr("Select new mail folder"), FRun.TbDir, target);
    if (madeStart)
        QDir().rmdir(start);
    return chosen && MoveTo(target);
}

bool TMailFolderMove::MoveTo(const QString& Target)
{
    FCancelled = false;
    const QString source = FRun.Job.ProfileDir;
    QString target = QDir::cleanPath(ExpandFilePath(Target));
    // Thunderbird may have been started while the folder was chosen.
    if (IsThunderbirdRunning()) {
        FRun.ReportError(Tr("Thunderbird is still running - ") + Tr("cannot move mail data!"));
        return false;
    }
    if (const QString refusal = CheckTarget(source, target); !refusal.isEmpty()) {
        FRun.ReportError(refusal);
        return false;
    }
    const bool existed = QFileInfo(target).isDir();
    // The target is opened once, as chosen; below it nothing is written through a link, whoever else writes there.
    TOpenFolder::TPtr dest;
    if (const int rc = OpenTarget(source, target, existed, dest); rc != WinError::Success) {
        FRun.ReportError(SafeFormat(Tr("Could not create directory:\r\n\"%s\""), target) + QStringLiteral(". ") +
                         SystemErrorMsg(rc));
        return false;
    }
    // Checked again on the folder opened, whatever was at that name before.
    if (!dest->IsOwn()) {
        FRun.ReportError(ForeignFolderText(target));
        return false;
    }
    if (const QString refusal = PrivateTargetRefusal(source, target, existed, *dest); !refusal.isEmpty()) {
        // The folder made is still empty: removed as such, it can be nothing else (not even a link put there).
        dest.reset();
        if (!existed)
            QDir().rmdir(target);
        FRun.ReportError(refusal);
        return false;
    }
    // The copy goes from the open target, and the target is as it was before.
    const auto removeCopy = [&] {
        TOpenFolder::TRemoveCounts counts;
        QStringList names;
        (void)dest->ReadNames(names);
        for (const QString& name : names)
            (void)dest->RemoveTree(name, counts);
        if (!existed)
            ShellOperations::DeleteFolderTree(target, counts);
    };
    const auto tell = [this](TPhase Phase, qint64 Done, qint64 Total) {
        if (Progress)
            Progress(Phase, Done, Total);
    };

    std::atomic<qint64> total{-1};
    std::atomic<qint64> done{0};
    tell(mpCopying, 0, -1);
    const int error = RunInWorker(
        [&]() -> int {
            const qint64 size = FolderSize(source);
            total = size;
            TMountEntry mount;
            TDiskSpace space;
            if (MountTable::MountOf(target, mount) && MountTable::Space(mount.MountPoint, space) &&
                space.Available >= 0 && space.Available < size)
                return WinError::DiskFull;
            return ShellOperations::CopyFolderVerified(source, *dest, [&](qint64 Bytes) {
                done = Bytes;
                return !FCancelled;
            });
        },
        [&] { tell(mpCopying, done, total); });
    if (error != 0 || FCancelled) {
        removeCopy();
        if (!FCancelled)
            FRun.ReportError(SafeFormat(Tr("Error moving mail data from \"%s\"\r\nto \"%s\""), source, target) +
                             QStringLiteral("\r\n") + SystemErrorMsg(error));
        return false;
    }

    // Thunderbird started during the copy works in the former folder, which Thunderbird's files still name: the
    // copy lacks what it wrote there since, so the copy goes and the profile stays where it is.
    if (IsThunderbirdRunning()) {
        removeCopy();
        FRun.ReportError(SafeFormat(Tr("Thunderbird was started while the mail data were copied.\r\n"
                                       "The mail data stay in \"%s\"; nothing was moved."),
                                    source));
        return false;
    }

    tell(mpUpdating, done, total);
    QString iniError;
    if (!UpdateProfileEntry(FRun.TbDir, FRun.TbEnc, FRun.Profiles, FRun.MailProfile, target, iniError)) {
        removeCopy();
        FRun.ReportError(iniError);
        return false;
    }
    FRun.Job.ProfileDir = FRun.Profiles.GetFullPath(FRun.MailProfile);

    // Started after the check above, Thunderbird may have read the former entry and write into the former folder:
    // both folders and the new entry stay, and the user decides which one holds the latest mail.
    if (IsThunderbirdRunning()) {
        FRun.ReportError(
            SafeFormat(Tr("Thunderbird was started while the mail data were moved.\r\n"
                          "Thunderbird's profile now lies in \"%s\". The former directory \"%s\" is kept, since "
                          "Thunderbird may still be using it: close Thunderbird and remove the directory that does "
                          "not hold your latest mail."),
                       target, source));
        return true;
    }

    // Thunderbird uses the copy from now on: the former folder goes.
    tell(mpRemoving, done, total);
    ShellOperations::TDeleteCounts counts;
    RunInWorker(
        [&] {
            ShellOperations::DeleteFolderTree(source, counts);
            return 0;
        },
        [] {});
    if (counts.Errors != 0)
        FRun.ReportError(
            SafeFormat(Tr("The former mail directory could not be removed completely:\r\n\"%s\""), source));

    const QPoint pos = FRun.DialogPosition ? FRun.DialogPosition().value_or(QPoint(-1, -1)) : QPoint(-1, -1);
    InfoDialogAt(
        pos, SafeFormat(Tr("Mail data successfully moved to:\r\n\"%s\""), FRun.Profiles.GetPathName(FRun.MailProfile)));
    return true;
}

} // namespace QvMail
