#pragma once

// Change notification for a folder tree, in the shape of the original platform's directory notification: one
// source watches one folder (and, on request, every folder below it) and hands out the changes as records with
// the original action codes and names relative to the watched folder ("Sub/file.txt").
//
// A source is driven by one worker thread: Open, then Read in a loop until it returns false. Wake may be called
// from any thread and makes a waiting Read return false at once, and every later one too, so a stop can never be
// missed. Production code makes its sources through the DirChangeSources facade (platform/DirChangeSources.h).

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

// The notify-filter bits of the original platform: which kinds of change are reported.
namespace DirNotifyFilter {
constexpr uint32_t FileName = 0x1;
constexpr uint32_t DirName = 0x2;
constexpr uint32_t Attributes = 0x4;
constexpr uint32_t Size = 0x8;
constexpr uint32_t LastWrite = 0x10;
constexpr uint32_t LastAccess = 0x20;
constexpr uint32_t Creation = 0x40;
constexpr uint32_t Security = 0x100;
} // namespace DirNotifyFilter

// The action codes of the original platform. A file or folder moved into the tree from outside counts as added,
// one moved out as removed; a rename within the tree is a RenamedOld record followed by a RenamedNew one.
namespace DirAction {
constexpr int Added = 1;
constexpr int Removed = 2;
constexpr int Modified = 3;
constexpr int RenamedOld = 4;
constexpr int RenamedNew = 5;
} // namespace DirAction

// Why changes could not be reported as they happened.
enum class TDirFault {
    None,
    // The system's event queue overflowed. The source has walked the tree again and the records after this one
    // report what changed meanwhile.
    Overflow,
    // The per-user limit of watches (fs.inotify.max_user_watches) is reached: the folder Name and those below
    // it are not watched. Reported once until a watch can be added again.
    WatchLimit,
    // A folder of the tree (Name) could not be watched; Error holds the suite's error code.
    CannotWatch,
    // The watched folder itself was deleted, moved away or unmounted; the source ends.
    FolderGone,
    // Reading the changes failed (Error); the source ends.
    ReadFailed,
};

struct TDirChange
{
    // For a change: the action code (DirAction) and the name relative to the watched folder, with "/" between
    // folders. For a fault: Action 0, Fault, the suite's error code where it has one, and the full path of the
    // folder concerned in Name.
    int Action = 0;
    QString Name;
    TDirFault Fault = TDirFault::None;
    int Error = 0;

    bool operator==(const TDirChange&) const = default;
};

class TDirChangeSource
{
public:
    virtual ~TDirChangeSource() = default;
    // Starts watching Folder for the kinds of change in Filter (DirNotifyFilter bits), with SubTree also every
    // folder below it; BufferSize is the number of bytes read from the system at once. Returns 0 or the suite's
    // error code of opening Folder (NoSystemResources when the per-user limit of watches is reached); nothing is
    // watched then.
    virtual int Open(const QString& Folder, uint32_t Filter, bool SubTree, int BufferSize) = 0;
    // Waits for changes and appends them to Changes in the order they happened. The first call after Open
    // first watches the folders below the watched one and returns once all are watched, with or without
    // changes. Returns false once Wake was called or the source has ended after a fault, which then was the last
    // record appended; what was appended holds in either case.
    virtual bool Read(QList<TDirChange>& Changes) = 0;
    // Ends the source: a Read that waits returns false at once, and so does every later one. Thread-safe.
    virtual void Wake() = 0;
};
