#pragma once

// The system's change source: one inotify instance per source and one watch per folder of the tree.
//
// inotify watches single folders, so the tree is kept here: every folder is watched when the source starts, a
// folder that appears later (created, copied, moved in, a whole `mkdir -p` chain) is watched and listed at once
// and what it already holds is reported as added, so nothing written into it before its watch existed is lost;
// a renamed folder keeps its watch under the new name, and one moved out or deleted loses its watches. The
// source also keeps a snapshot of every entry (type, inode, size and times): a listing that finds what an event
// reports later does not report it twice, and after an overflow of the event queue a walk over the tree compares
// it with the snapshot and reports what was added, removed or modified meanwhile.
//
// Symbolic links are entries, never followed (the watched folder itself may be one). Changes made by other
// machines on network file systems are not reported: the system does not see them.

#include "platform/DirChangeSource.h"

#include <memory>

class TInotifySource : public TDirChangeSource
{
public:
    TInotifySource();
    ~TInotifySource() override;

    int Open(const QString& Folder, uint32_t Filter, bool SubTree, int BufferSize) override;
    bool Read(QList<TDirChange>& Changes) override;
    void Wake() override;

    // The per-user limit of watches (fs.inotify.max_user_watches); -1 when it cannot be read.
    static long MaxUserWatches();

private:
    struct TTree;
    std::unique_ptr<TTree> FTree;
};
