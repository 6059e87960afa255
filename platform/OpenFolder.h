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
#include <cstdint>
#include <memory>

class TOpenFolder : public std::enable_shared_from_this<TOpenFolder>
{
public:
    using TPtr = std::shared_ptr<const TOpenFolder>;

    ~TOpenFolder();
    TOpenFolder(const TOpenFolder&) = delete;
    TOpenFolder& operator=(const TOpenFolder&) = delete;

    // Opens the folder Path into Folder, following links in it; with Create its missing folders are made first.
    static int OpenRoot(const QString& Path, bool Create, TPtr& Folder);

    // Opens the folder reached from this one by Names (one file name each; "." and ".." are refused with 123)
    // into Folder, never through a symbolic link; with Create a missing folder is made. A link on the way gives
    // 681 (stopped on a link), another entry that is no folder 267 (not a folder); Failed then names the entry.
    int OpenBelow(const QStringList& Names, bool Create, TPtr& Folder, QString& Failed) const;
    // As OpenBelow, with Path the names separated by "/"; an empty Path is this folder.
    int OpenPath(const QString& Path, bool Create, TPtr& Folder, QString& Failed) const;

    // Whether the names from the root still lead to this folder without a link: 0; 681 with Failed naming a link
    // on the way; 32 (sharing violation) with Failed naming a folder that is another one by now; 2 (not
    // found) when one is gone.
    int CheckInPlace(QString& Failed) const;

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

private:
    TOpenFolder(int Handle, QString Path, std::shared_ptr<const TOpenFolder> Root, QList<QByteArray> Names);

    int FHandle = -1;
    QString FPath;
    // The root and the names that lead from it to this folder; no root for the root itself.
    std::shared_ptr<const TOpenFolder> FRoot;
    QList<QByteArray> FNames;
};
