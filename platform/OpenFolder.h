#pragma once

// A folder held open, to work in a tree that other processes may change meanwhile (a destination, a shared
// backup folder): a folder there may become a symbolic link between two calls, so a name below it is never
// looked up by its path again. The root is opened once, as the user named it (a link there is the user's own and
// is followed, at that moment only); each folder below it is opened from its parent's descriptor without
// following a link (made where it is missing), and files are created, named, renamed and removed relative to the
// open folder. A folder that is swapped for a link after it was opened keeps being the folder that is written:
// nothing lands where the link points. CheckInPlace tells whether the names from the root still lead to it.
//
// The folder is shared (std::shared_ptr): a folder below the root keeps the root open. All calls return 0 or the
// suite's error code (platform/WinErrors.h) and may run in any thread at the same time.

#include "platform/EntryKind.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

struct stat;

class TOpenFolder : public std::enable_shared_from_this<TOpenFolder>
{
public:
    using TPtr = std::shared_ptr<const TOpenFolder>;

    ~TOpenFolder();
    TOpenFolder(const TOpenFolder&) = delete;
    TOpenFolder& operator=(const TOpenFolder&) = delete;

    // Which links the folders below the root follow.
    enum class TLinks {
        Never,
        // A link that the user owns, in a folder that only the user may write, is the user's own way into another
        // folder (a folder of a backup kept on another disk) and is followed, as the user's own links on the way
        // to the root are; any other link is refused with 681.
        FollowOwn,
    };
    // Opens the folder Path into Folder, following links in it; with Create its missing folders are made first, one
    // at a time, and a folder that cannot be made gives the code of that step (19 on a read-only file system, 5
    // without permission, 3 below an entry that is no folder). Links below it: as Links says, for every folder
    // opened from it by OpenBelow and for CheckInPlace; a walk of a tree (EnterFolder) never follows one.
    static int OpenRoot(const QString& Path, bool Create, TPtr& Folder, TLinks Links = TLinks::Never);

    // Who may use a folder: its permission bits (set-id and sticky bits included) and its group.
    struct TAccess
    {
        uint32_t Bits = 0;
        uint32_t Group = 0;
    };
    // The access that the folder made for Names[Index] takes from the folder it copies; std::nullopt where that
    // has none: the folder gets the usual mode (0777 less the umask).
    using TAccessOf = std::function<std::optional<TAccess>(qsizetype Index)>;
    // The access of the folder Path (through a link: what the link leads to is what guards the data there): 0, 267
    // (not a folder) or the system's code.
    static int ReadAccess(const QString& Path, TAccess& Access);

    // What a walk of a tree saw of an entry: its device and inode, and of a regular file its size and last-write
    // time, so that a file written since is told from the one seen.
    struct TEntryStamp
    {
        uint64_t Device = 0;
        uint64_t Inode = 0;
        int64_t Size = 0;
        int64_t WriteTime = 0; // nanoseconds since the epoch
        auto operator<=>(const TEntryStamp&) const = default;
    };
    using TEntryStamps = std::set<TEntryStamp>;
    static TEntryStamp StampOf(const struct stat& Status);

    // Opens the folder reached from this one by Names (one file name each; "." and ".." are refused with 123)
    // into Folder, never through a symbolic link (but the user's own, where the root was opened with
    // TLinks::FollowOwn); with Create a missing folder is made. A link on the way gives 681 (stopped on a link),
    // another entry that is no folder 267 (not a folder); Failed then names the entry.
    // A folder made gets AccessOf's bits as a copied file gets its source's (never a set-id or sticky bit; a
    // sticky source's copy lets no group or others write; its owner may always fill it): it is made private, given
    // the source's group where the system lets it (else the group may do only what others may), and then opened up
    // as far as the bits say. A folder that was there is left as it is.
    int OpenBelow(const QStringList& Names, bool Create, TPtr& Folder, QString& Failed,
                  const TAccessOf& AccessOf = {}) const;
    // As OpenBelow, with Path the names separated by "/"; an empty Path is this folder.
    int OpenPath(const QString& Path, bool Create, TPtr& Folder, QString& Failed, const TAccessOf& AccessOf = {}) const;

    // Opens the folder Name of this folder into Folder as a walk of the tree enters one that it listed (RemoveTree,
    // a copy of the tree): the entry is looked at without following a link, the seam is told (TRemoveSteps), and
    // the folder opened from this one, never through a link, is taken only when it is the one looked at (device
    // and inode). 0; 681 for a link, 267 for another entry, 32 (sharing violation) for a folder swapped meanwhile,
    // 123 for "." or "..", else the system's code.
    int EnterFolder(const QString& Name, TPtr& Folder) const;

    // Whether the names from the root still lead to this folder without a link: 0; 681 with Failed naming a link
    // on the way; 32 (sharing violation) with Failed naming a folder that is another one by now; 2 (not
    // found) when one is gone.
    int CheckInPlace(QString& Failed) const;

    // The stamp of the folder itself (StampOf).
    int Stamp(TEntryStamp& Stamp) const;
    // Whether the folder belongs to the user the process runs as (false when that cannot be told).
    bool IsOwn() const;
    // Whether only the user the process runs as (and the administrator) can change what the folder holds or take
    // it away: 0 when the folder is the user's and nobody else may write in it (platform/WriteAccess.h: the user's
    // private group and access lists are judged there), and every folder on its way up to the root ("..", whatever
    // names led here) belongs to the user or the administrator and lets no one else write in it, or has the sticky
    // bit, which keeps others from renaming what is not theirs. 5 (access denied) with Failed naming the first
    // folder that fails (this one, or one above it), else the system's code.
    int CheckPrivate(QString& Failed) const;
    // Takes from the folder every read, write and execute bit that Bits lacks, its set-id and sticky bits, and its
    // access lists (WriteAccess::RemoveAccessLists), so that what is made in it later inherits no entry either; it
    // gains nothing.
    int Restrict(uint32_t Bits) const;
    // How far this folder lies below the folder Outer, judged by device and inode of this folder and of each one
    // above it through "..", whatever names or links led to either: Levels is 0 when it is Outer, 1 in Outer, and
    // so on, -1 when it is not in Outer at all. 0 or the system's code of a folder above that cannot be opened.
    int LevelsBelow(const TOpenFolder& Outer, int& Levels) const;

    // The path of the folder as opened, for texts only.
    const QString& Path() const { return FPath; }
    // The path of the entry Name of this folder, for texts only.
    QString PathOf(const QString& Name) const;
    // The open descriptor (O_PATH); it stays the folder's.
    int Handle() const { return FHandle; }

    // What the entry Name is, not following a link (platform/EntryKind.h).
    int Kind(const QString& Name, TEntryKind& Kind) const;
    // The last-write time of the entry Name in milliseconds since the epoch (UTC), not following a link.
    int LastWriteTime(const QString& Name, int64_t& Msecs) const;
    // FileHandles::CreateUnnamed, FileHandles::CreateLocked, FileHandles::LinkUnnamed and
    // FileHandles::OpenRegular (never through a link) in this folder.
    int CreateUnnamed(int& Handle) const;
    int CreateLocked(const QString& Name, int& Handle) const;
    int LinkUnnamed(int Handle, const QString& Name) const;
    int OpenRegular(const QString& Name, int& Handle) const;
    // Renames the entry From to To in this folder: with Replace an entry To is replaced in one step, else it is
    // left alone with 183 (already exists).
    int Rename(const QString& From, const QString& To, bool Replace) const;
    // Removes the entry Name (a file or a link, never what it points to).
    int Remove(const QString& Name) const;
    // The names of the entries of this folder.
    int ReadNames(QStringList& Names) const;
    // FileHandles::DeleteIfUnlocked for the entry Name.
    int DeleteIfUnlocked(const QString& Name, int64_t MinAgeSeconds) const;

    // What RemoveTree did: the entries that were no folder (links included) and the folders removed, the failures,
    // and the code of the first failure.
    struct TRemoveCounts
    {
        unsigned Errors = 0;
        unsigned Files = 0;
        unsigned Dirs = 0;
        int FirstError = 0;
    };
    // Removes the entry Name of this folder, a folder with all it holds, adds what it did to Counts and returns its
    // FirstError (0 when all is gone). It goes on after a failure and removes all it can. A folder is opened from
    // its parent without following a link and entered only when it is the folder that its parent's listing
    // showed (device and inode); what it holds is removed relative to it. A link is removed as a link, never
    // followed, and a folder swapped for a link or another folder meanwhile is not entered (a failure): nothing
    // outside Name is touched. A folder that denies its owner reading or writing is opened up for its owner first.
    int RemoveTree(const QString& Name, TRemoveCounts& Counts) const;

    // As RemoveTree, removing only the entries whose stamps are in Only (the ones a copy read, say): any other
    // entry, and a file written since, is left where it is and its path added to Left, and the folders that hold
    // it stay. An entry left is no failure.
    int RemoveStamped(const QString& Name, const TEntryStamps& Only, TRemoveCounts& Counts, QStringList& Left) const;

    // Told by a walk of a tree (a recursive removal, EnterFolder) of each folder it found in a listing, just before
    // it enters it; tests play another process there. Installed as the suite's other seams are: Install puts Steps in
    // place (nullptr: none) and returns the one it replaces.
    class TRemoveSteps
    {
    public:
        virtual ~TRemoveSteps() = default;
        virtual void Entering(const QString& Path) const = 0;
        static const TRemoveSteps* Install(const TRemoveSteps* Steps) { return s_instance.exchange(Steps); }
        static void Tell(const QString& Path)
        {
            if (const TRemoveSteps* steps = s_instance.load())
                steps->Entering(Path);
        }

    private:
        static inline std::atomic<const TRemoveSteps*> s_instance{nullptr};
    };

private:
    TOpenFolder(int Handle, QString Path, std::shared_ptr<const TOpenFolder> Root, QList<QByteArray> Names,
                TLinks Links);

    int FHandle = -1;
    QString FPath;
    // The root and the names that lead from it to this folder; no root for the root itself.
    std::shared_ptr<const TOpenFolder> FRoot;
    QList<QByteArray> FNames;
    TLinks FLinks = TLinks::Never;
};
