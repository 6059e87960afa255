#include "qvmail/MailFolderMove.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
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

// Opens the nearest folder of Path that is there (Path itself, or a folder that holds it) into Folder, following
// links as the user named them; Missing receives the names below it that are not there, outermost first.
int OpenNearest(const QString& Path, TOpenFolder::TPtr& Folder, QStringList& Missing)
{
    Missing.clear();
    QString path = Path;
    while (true) {
        const int rc = TOpenFolder::OpenRoot(path, false, Folder);
        const QFileInfo info(path);
        if (rc != WinError::FileNotFound || info.path() == path)
            return rc;
        Missing.prepend(info.fileName());
        path = info.path();
    }
}

// The target folder as the move opened it, and the folders that the move made for it (the target itself among
// them when it was missing): the first of them is made in Base, each further one in the one before.
struct TTargetFolder
{
    TOpenFolder::TPtr Folder;
    bool Existed = false;
    TOpenFolder::TPtr Base;
    QString FirstMade;
    TOpenFolder::TEntryStamps Made;

    // Removes the folders made, as far as they are empty; nothing but them.
    void RemoveMade() const
    {
        TOpenFolder::TRemoveCounts counts;
        QStringList left;
        if (!FirstMade.isEmpty())
            (void)Base->RemoveStamped(FirstMade, Made, counts, left);
    }
};

// Opens the folder Target into Dest, making the missing folders one at a time, never through a link: the missing
// parents as any new folder is made, a missing target as private as the profile's folder Source.
int OpenTarget(const QString& Source, const QString& Target, TTargetFolder& Dest)
{
    QStringList missing;
    if (const int rc = OpenNearest(Target, Dest.Base, missing); rc != WinError::Success)
        return rc;
    Dest.Existed = missing.isEmpty();
    Dest.Folder = Dest.Base;
    if (!Dest.Existed)
        Dest.FirstMade = missing.first();
    const TOpenFolder::TAccess access = TargetAccess(Source);
    for (qsizetype i = 0; i < missing.size(); ++i) {
        const bool last = i == missing.size() - 1;
        TOpenFolder::TPtr next;
        QString failed;
        if (const int rc =
                Dest.Folder->OpenBelow({missing[i]}, true, next, failed,
                                       [&](qsizetype) { return last ? std::optional(access) : std::nullopt; });
            rc != WinError::Success)
            return rc;
        TOpenFolder::TEntryStamp stamp;
        if (const int rc = next->Stamp(stamp); rc != WinError::Success)
            return rc;
        Dest.Made.insert(stamp);
        Dest.Folder = std::move(next);
    }
    return WinError::Success;
}

// Why the open target Dest cannot take the profile, empty when it can: only its owner may change what it holds or
// take it away. The target is made as private as the profile Source first: it loses what the profile's folder
// does not allow, and gains nothing; a new one also loses the access lists that it inherited from its parent, so
// that nothing copied into it inherits them. An existing one that holds something by then was filled meanwhile.
QString PrivateTargetRefusal(const QString& Source, const QString& Target, bool Existed, const TOpenFolder& Dest)
{
    QString failed;
    int rc = Dest.CheckPrivate(failed);
    // An existing target below a folder that others may write is refused as it is.
    if (!Existed || rc == WinError::Success || (rc == WinError::AccessDenied && failed == Dest.Path())) {
        if (const int error = Dest.Restrict(TargetAccess(Source).Bits); error != WinError::Success)
            return SafeFormat(Tr("The directory \"%s\" cannot be made private: %s"), Target, SystemErrorMsg(error));
        QStringList names;
        if (Existed && (Dest.ReadNames(names) != WinError::Success || !names.isEmpty()))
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

QString CreateFailedText(const QString& Target, int Error)
{
    return SafeFormat(Tr("Could not create directory:\r\n\"%s\""), Target) + QStringLiteral(". ") +
           SystemErrorMsg(Error);
}

// Why the target cannot take the profile's folder Source because it is Source or lies in it, whatever links led
// to either, judged by Folder: the target, or the nearest folder that holds it where Missing names below that are
// missing. Empty when it is neither.
QString InsideSourceRefusal(const TOpenFolder& Source, const TOpenFolder& Folder, qsizetype Missing,
                            const QString& Target)
{
    int below = -1;
    if (const int rc = Folder.LevelsBelow(Source, below); rc != WinError::Success)
        return CreateFailedText(Target, rc);
    if (below == 0 && Missing == 0)
        return Tr("The source directory is the same as the destination directory") + QStringLiteral(":\r\n") + Target;
    if (below >= 0)
        return SafeFormat(Tr("The destination directory lies inside the source directory:\r\n\"%s\""), Target);
    return QString();
}

// The entries Left, one a line, each written visibly; a long list ends with how many more there are.
QString LeftEntriesText(const QStringList& Left)
{
    constexpr qsizetype Shown = 20;
    QStringList lines;
    for (const QString& entry : Left.mid(0, Shown))
        lines << VisibleName(entry);
    QString text = lines.join(QStringLiteral("\r\n"));
    if (Left.size() > Shown)
        text += QStringLiteral("\r\n") + SafeFormat(Tr("... and %d more"), static_cast<int>(Left.size() - Shown));
    return text;
}

} // namespace

QString TMailFolderMove::CheckTarget(const TOpenFolder& Source, const QString& Target) const
{
    const QFileInfo info(Target);
    if (info.exists() && !info.isDir())
        return CreateFailedText(Target, WinError::Directory);
    TOpenFolder::TPtr nearest;
    QStringList missing;
    if (const int rc = OpenNearest(Target, nearest, missing); rc != WinError::Success)
        return CreateFailedText(Target, rc);
    if (const QString refusal = InsideSourceRefusal(Source, *nearest, missing.size(), Target); !refusal.isEmpty())
        return refusal;
    if (!missing.isEmpty())
        return QString();
    if (!nearest->IsOwn())
        return ForeignFolderText(Target);
    // Mail data merged into a folder that holds other files could not be told apart from them again.
    QStringList names;
    if (nearest->ReadNames(names) != WinError::Success || !names.isEmpty())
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
    const auto moveFailed = [&](int Error) {
        FRun.ReportError(SafeFormat(Tr("Error moving mail data from \"%s\"\r\nto \"%s\""), source, target) +
                         QStringLiteral("\r\n") + SystemErrorMsg(Error));
    };
    // The profile's folder is opened once: the target is judged against it, and it is what is copied and emptied.
    TOpenFolder::TPtr from;
    if (const int rc = TOpenFolder::OpenRoot(source, false, from); rc != WinError::Success) {
        moveFailed(rc);
        return false;
    }
    if (const QString refusal = CheckTarget(*from, target); !refusal.isEmpty()) {
        FRun.ReportError(refusal);
        return false;
    }
    // The target is opened once, as chosen; below it nothing is written through a link, whoever else writes there.
    TTargetFolder dest;
    if (const int rc = OpenTarget(source, target, dest); rc != WinError::Success) {
        dest.RemoveMade();
        FRun.ReportError(CreateFailedText(target, rc));
        return false;
    }
    // Checked again on the folder opened, whatever was at that name before.
    QString refusal = InsideSourceRefusal(*from, *dest.Folder, 0, target);
    if (refusal.isEmpty() && !dest.Folder->IsOwn())
        refusal = ForeignFolderText(target);
    if (refusal.isEmpty())
        refusal = PrivateTargetRefusal(source, target, dest.Existed, *dest.Folder);
    if (!refusal.isEmpty()) {
        // What the move made is still empty: removed as such, it can be nothing else (not even a link put there).
        dest.RemoveMade();
        FRun.ReportError(refusal);
        return false;
    }
    // The copy goes from the open target, and the target is as it was before.
    const auto removeCopy = [&] {
        TOpenFolder::TRemoveCounts counts;
        QStringList names;
        (void)dest.Folder->ReadNames(names);
        for (const QString& name : names)
            (void)dest.Folder->RemoveTree(name, counts);
        dest.RemoveMade();
    };
    const auto tell = [this](TPhase Phase, qint64 Done, qint64 Total) {
        if (Progress)
            Progress(Phase, Done, Total);
    };

    std::atomic<qint64> total{-1};
    std::atomic<qint64> done{0};
    TOpenFolder::TEntryStamps copied;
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
            return ShellOperations::CopyFolderVerified(
                *from, *dest.Folder,
                [&](qint64 Bytes) {
                    done = Bytes;
                    return !FCancelled;
                },
                copied);
        },
        [&] { tell(mpCopying, done, total); });
    if (error != 0 || FCancelled) {
        removeCopy();
        if (!FCancelled)
            moveFailed(error);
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

    // Thunderbird uses the copy from now on: what was copied goes from the former folder, which stays as an empty
    // folder. What the copy did not read (put there meanwhile, or written since it was read) stays in it.
    tell(mpRemoving, done, total);
    TOpenFolder::TRemoveCounts counts;
    QStringList left;
    RunInWorker(
        [&] {
            QStringList names;
            if (const int rc = from->ReadNames(names); rc != WinError::Success)
                counts = {1, 0, 0, rc};
            for (const QString& name : names)
                (void)from->RemoveStamped(name, copied, counts, left);
            return 0;
        },
        [] {});
    QStringList faults;
    if (counts.Errors != 0)
        faults << SafeFormat(Tr("The former mail directory could not be emptied completely:\r\n\"%s\""), source) +
                      QStringLiteral("\r\n") + SystemErrorMsg(counts.FirstError);
    if (!left.isEmpty())
        faults << SafeFormat(Tr("These entries were not part of the moved mail data and stay in the former mail "
                                "directory \"%s\":\r\n%s"),
                             source, LeftEntriesText(left));
    if (!faults.isEmpty())
        FRun.ReportError(faults.join(QStringLiteral("\r\n\r\n")));

    const QPoint pos = FRun.DialogPosition ? FRun.DialogPosition().value_or(QPoint(-1, -1)) : QPoint(-1, -1);
    InfoDialogAt(
        pos, SafeFormat(Tr("Mail data successfully moved to:\r\n\"%s\""), FRun.Profiles.GetPathName(FRun.MailProfile)));
    return true;
}

} // namespace QvMail
