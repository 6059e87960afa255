/*
 * Collects directory changes into one batch until it is taken. Add looks up each record's key in
 * FPlaces, which holds indexes into FBatch.Changes, and updates the entry found or appends one.
 * Past FLimit, a new name leaves just its parent folder in the rescan list.
 */
#include "qvwatchdog/ChangeHandOff.h"

#include <algorithm>

namespace QvWatchdog {

namespace {

// A file added or renamed into place and then written is still new: the later write says nothing more.
int Merged(int Earlier, int Later)
{
    if (Later == DirAction::Modified && (Earlier == DirAction::Added || Earlier == DirAction::RenamedNew))
        return Earlier;
    return Later;
}

QString ParentFolder(const QString& Name)
{
    const qsizetype slash = Name.lastIndexOf(u'/');
    return slash < 0 ? QString() : Name.first(slash);
}

bool Covers(const QString& Folder, const QString& Path)
{
    // The slash test lets "ab" cover "ab/c" but not "abc"; at() stays in range because an equal
    // path has already matched.
    return Folder.isEmpty() || Path == Folder || (Path.startsWith(Folder) && Path.at(Folder.size()) == u'/');
}

} // namespace

void TChangeHandOff::Add(const TDirChange& Change)
{
    // The end of the source comes once and is the last record: it always goes on.
    if (Change.Fault == TDirFault::FolderGone || Change.Fault == TDirFault::ReadFailed) {
        FBatch.Changes.append(Change);
        return;
    }
    // The prefix keeps a fault from merging with a change of the same name.
    const QString key = Change.Fault == TDirFault::None
                            ? Change.Name
                            : QStringLiteral("\x01%1\x01").arg(static_cast<int>(Change.Fault)) + Change.Name;
    const auto place = FPlaces.constFind(key);
    if (place != FPlaces.cend()) {
        TDirChange& known = FBatch.Changes[*place];
        known.Action = Merged(known.Action, Change.Action);
        known.Error = Change.Error;
        return;
    }
    if (FBatch.Changes.size() < FLimit) {
        FPlaces.insert(key, FBatch.Changes.size());
        FBatch.Changes.append(Change);
    } else if (Change.Fault == TDirFault::None) {
        AddRescan(ParentFolder(Change.Name));
    }
}

void TChangeHandOff::AddRescan(const QString& Folder)
{
    QStringList& rescan = FBatch.Rescan;
    if (std::any_of(rescan.cbegin(), rescan.cend(), [&](const QString& Known) { return Covers(Known, Folder); }))
        return;
    rescan.removeIf([&](const QString& Known) { return Covers(Folder, Known); });
    // A 33rd folder that no listed one covers collapses the list to "", which then covers every
    // later folder.
    if (rescan.size() < MaxRescanFolders)
        rescan.append(Folder);
    else
        rescan = QStringList{QString()};
}

TChangeHandOff::TBatch TChangeHandOff::Take()
{
    // The indexes belong to the batch handed out and would misplace merges in the next.
    FPlaces.clear();
    return std::exchange(FBatch, TBatch());
}

} // namespace QvWatchdog
