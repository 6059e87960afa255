#include "platform/InotifySource.h"

#include "platform/WinErrors.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// How long the half of a move that leaves a folder waits for its other half before it counts as a move out of
// the tree. The system queues both halves one right after the other; this covers only a read between them.
constexpr int MovePartnerWaitMs = 5;

uint64_t Nanoseconds(const timespec& t)
{
    return static_cast<uint64_t>(t.tv_sec) * 1000000000 + static_cast<uint64_t>(t.tv_nsec);
}

// Folds Value into the stamp Hash; a change of any value folded in changes the stamp (but for chance, 1 in 2^64).
uint64_t Fold(uint64_t Hash, uint64_t Value)
{
    uint64_t z = Hash ^ (Value + 0x9e3779b97f4a7c15 + (Hash << 6) + (Hash >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

// Reads the names of an open folder straight from the system: a DIR stream would check the descriptor with two
// more system calls per folder, which a tree of many folders feels.
class TDirReader
{
public:
    TDirReader(int Fd, std::vector<uint64_t>& Buffer) : FFd(Fd), FBuffer(Buffer) {}

    // The next name, "." and ".." included; null at the end and on a failure.
    const char* Next()
    {
        while (FOffset >= FSize) {
            const ssize_t got = getdents64(FFd, FBuffer.data(), FBuffer.size() * sizeof(uint64_t));
            if (got <= 0) {
                FFailed = got < 0;
                return nullptr;
            }
            FSize = got;
            FOffset = 0;
        }
        const auto* de = reinterpret_cast<const dirent64*>(reinterpret_cast<const char*>(FBuffer.data()) + FOffset);
        FOffset += de->d_reclen;
        return de->d_name;
    }
    bool Failed() const { return FFailed; }

private:
    int FFd;
    std::vector<uint64_t>& FBuffer;
    ssize_t FSize = 0;
    ssize_t FOffset = 0;
    bool FFailed = false;
};

} // namespace

struct TInotifySource::TTree
{
    // 32 bytes, as a tree of many folders keeps one per entry.
    struct TEntry
    {
        int64_t Ino = 0;
        // What tells a change of the entry itself: of a file its size and times, of a folder its mode and owner
        // (its times change with every entry made or removed in it).
        uint64_t Stamp = 0;
        int Wd = -1;       // the watch of a folder; -1 for a file or a folder without one
        uint32_t Seen = 0; // the listing that found it last
        bool IsDir = false;
        // Reported as added by the listing of a new folder, while the event of its creation may still come.
        bool Announced = false;
    };
    static_assert(sizeof(TEntry) <= 32);
    struct TNode
    {
        int ParentWd = -1;
        std::string Name;
        // Ordered, so that an empty folder costs no table of buckets.
        std::map<std::string, TEntry, std::less<>> Entries;
    };
    // The first half of a move, waiting for its second half.
    struct TPendingMove
    {
        bool Active = false;
        int Wd = -1;
        uint32_t Cookie = 0;
        std::string Name;
    };

    int Fd = -1;
    int WakeFd = -1;
    int RootWd = -1;
    std::string Root;
    uint32_t Filter = 0;
    uint32_t Mask = 0;
    bool SubTree = true;
    bool Walked = false;
    bool Ended = false;
    bool LimitReported = false;
    std::atomic<bool> Stopped{false};
    uint32_t Listing = 0;
    std::vector<uint64_t> Buffer;                                   // 8-byte units keep the event records aligned
    std::vector<uint64_t> ListBuffer = std::vector<uint64_t>(4096); // for the names of one folder, 32 KiB at once
    std::unordered_map<int, TNode> Nodes;
    TPendingMove Pending;
    QList<TDirChange>* Out = nullptr;

    ~TTree()
    {
        if (Fd >= 0)
            ::close(Fd);
        if (WakeFd >= 0)
            ::close(WakeFd);
    }

    // The names from the watched folder down to the folder of Wd.
    std::vector<const std::string*> Parts(int Wd) const
    {
        std::vector<const std::string*> parts;
        for (int w = Wd; w != RootWd && parts.size() <= Nodes.size();) {
            const auto it = Nodes.find(w);
            if (it == Nodes.end())
                break;
            parts.push_back(&it->second.Name);
            w = it->second.ParentWd;
        }
        std::reverse(parts.begin(), parts.end());
        return parts;
    }

    std::string FullPath(int Wd, const std::string& Name = std::string()) const
    {
        std::string path = Root;
        auto add = [&path](const std::string& part) {
            if (path.back() != '/')
                path += '/';
            path += part;
        };
        for (const std::string* part : Parts(Wd))
            add(*part);
        if (!Name.empty())
            add(Name);
        return path;
    }

    QString RelName(int Wd, const std::string& Name) const
    {
        std::string rel;
        for (const std::string* part : Parts(Wd)) {
            rel += *part;
            rel += '/';
        }
        rel += Name;
        return QFile::decodeName(QByteArray::fromStdString(rel));
    }

    void Report(int Action, int Wd, const std::string& Name, bool IsDir)
    {
        if (Action != DirAction::Modified && !(Filter & (IsDir ? DirNotifyFilter::DirName : DirNotifyFilter::FileName)))
            return;
        TDirChange change{Action, RelName(Wd, Name)};
        // A file written in several steps gives one record per step; one after the other they say nothing more.
        if (Action == DirAction::Modified && !Out->isEmpty() && Out->constLast() == change)
            return;
        Out->append(std::move(change));
    }

    void Fault(TDirFault Kind, const std::string& Path, int Error)
    {
        TDirChange change;
        change.Name = QFile::decodeName(QByteArray::fromStdString(Path));
        change.Fault = Kind;
        change.Error = Error;
        Out->append(std::move(change));
    }

    void EndWithFault(TDirFault Kind, int Error)
    {
        if (!Ended)
            Fault(Kind, Root, Error);
        Ended = true;
    }

    static uint64_t StampOf(const struct stat& St)
    {
        if (S_ISDIR(St.st_mode))
            return Fold(Fold(Fold(0, St.st_mode), St.st_uid), St.st_gid);
        return Fold(Fold(Fold(0, static_cast<uint64_t>(St.st_size)), Nanoseconds(St.st_mtim)), Nanoseconds(St.st_ctim));
    }

    static void SetStat(TEntry& Entry, const struct stat& St)
    {
        Entry.IsDir = S_ISDIR(St.st_mode);
        Entry.Ino = static_cast<int64_t>(St.st_ino);
        Entry.Stamp = StampOf(St);
    }

    static bool Differs(const TEntry& Entry, const struct stat& St)
    {
        return Entry.Ino != static_cast<int64_t>(St.st_ino) || Entry.Stamp != StampOf(St);
    }

    bool IsAncestorOrSelf(int Wd, int Of) const
    {
        for (int w = Of, steps = 0; steps <= static_cast<int>(Nodes.size()); ++steps) {
            if (w == Wd)
                return true;
            const auto it = Nodes.find(w);
            if (w == RootWd || it == Nodes.end())
                return false;
            w = it->second.ParentWd;
        }
        return false;
    }

    // Watches the folder Name of the folder ParentWd; its watch, or -1 when it has none.
    int AddWatch(int ParentWd, const std::string& Name)
    {
        const std::string path = FullPath(ParentWd, Name);
        const int wd = inotify_add_watch(Fd, path.c_str(), Mask | IN_ONLYDIR | IN_DONT_FOLLOW);
        if (wd < 0) {
            if (errno == ENOSPC) {
                if (!LimitReported)
                    Fault(TDirFault::WatchLimit, path, WinError::NoSystemResources);
                LimitReported = true;
            } else if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
                Fault(TDirFault::CannotWatch, path, LastWinError());
            }
            return -1;
        }
        LimitReported = false;
        // The same folder seen again above itself (a bind mount): watching it there would make a loop.
        if (IsAncestorOrSelf(wd, ParentWd))
            return -1;
        auto [node, added] = Nodes.try_emplace(wd);
        if (!added) {
            // A folder already watched under another name has moved here before its move was read.
            const auto oldParent = Nodes.find(node->second.ParentWd);
            if (oldParent != Nodes.end()) {
                const auto old = oldParent->second.Entries.find(node->second.Name);
                if (old != oldParent->second.Entries.end() && old->second.Wd == wd)
                    old->second.Wd = -1;
            }
        }
        node->second.ParentWd = ParentWd;
        node->second.Name = Name;
        Nodes.at(ParentWd).Entries[Name].Wd = wd;
        return wd;
    }

    // Ends the watches of the folder Wd and of every folder below it.
    void DropNode(int Wd)
    {
        const auto it = Nodes.find(Wd);
        if (it == Nodes.end() || Wd == RootWd)
            return;
        for (const auto& [name, entry] : it->second.Entries)
            if (entry.Wd >= 0 && entry.Wd != Wd)
                DropNode(entry.Wd);
        inotify_rm_watch(Fd, Wd);
        Nodes.erase(Wd);
    }

    // Reports an entry and, for a folder, everything known below it as removed, the contents first.
    void ReportRemovedTree(int ParentWd, const std::string& Name, const TEntry& Entry)
    {
        if (Entry.IsDir && Entry.Wd >= 0) {
            const auto it = Nodes.find(Entry.Wd);
            if (it != Nodes.end())
                for (const auto& [name, entry] : it->second.Entries)
                    ReportRemovedTree(Entry.Wd, name, entry);
        }
        Report(DirAction::Removed, ParentWd, Name, Entry.IsDir);
    }

    // Lists the folder Wd and brings its entries in the snapshot up to date. With Reporting, what differs is
    // reported; Announce marks new entries as reported ahead of their creation events. Folders to list next go
    // to Work: new ones always, known ones with Recurse.
    void List(int Wd, bool Reporting, bool Announce, bool Recurse, std::vector<int>& Work)
    {
        const std::string path = FullPath(Wd);
        const int dfd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (Wd == RootWd ? 0 : O_NOFOLLOW));
        if (dfd < 0) {
            // A folder that is gone already is reported by the events of its removal.
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
                Fault(TDirFault::CannotWatch, path, LastWinError());
            return;
        }
        TDirReader reader(dfd, ListBuffer);
        const uint32_t listing = ++Listing;
        TNode& node = Nodes.at(Wd);
        std::vector<std::string> newDirs;
        bool complete = true;
        while (const char* entryName = reader.Next()) {
            if (Stopped) {
                complete = false;
                break;
            }
            const std::string name = entryName;
            if (name == "." || name == "..")
                continue;
            struct stat st;
            if (fstatat(dfd, entryName, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            auto [it, added] = node.Entries.try_emplace(name);
            TEntry& entry = it->second;
            if (!added && entry.IsDir != S_ISDIR(st.st_mode)) {
                // Replaced by an entry of the other kind.
                if (Reporting)
                    ReportRemovedTree(Wd, name, entry);
                if (entry.Wd >= 0)
                    DropNode(entry.Wd);
                entry = TEntry();
                added = true;
            }
            if (added) {
                SetStat(entry, st);
                if (Reporting) {
                    Report(DirAction::Added, Wd, name, entry.IsDir);
                    entry.Announced = Announce;
                }
            } else {
                if (Reporting && !entry.IsDir && Differs(entry, st))
                    Report(DirAction::Modified, Wd, name, false);
                const int wd = entry.Wd;
                const bool announced = entry.Announced;
                SetStat(entry, st);
                entry.Wd = wd;
                entry.Announced = announced;
            }
            entry.Seen = listing;
            if (entry.IsDir && SubTree) {
                if (entry.Wd < 0)
                    newDirs.push_back(name);
                else if (Recurse)
                    Work.push_back(entry.Wd);
            }
        }
        // A listing cut short by a failure says nothing about the entries it did not reach.
        complete = complete && !reader.Failed();
        ::close(dfd);
        if (complete) {
            for (auto it = node.Entries.begin(); it != node.Entries.end();) {
                if (it->second.Seen == listing) {
                    ++it;
                    continue;
                }
                if (Reporting)
                    ReportRemovedTree(Wd, it->first, it->second);
                if (it->second.Wd >= 0)
                    DropNode(it->second.Wd);
                it = node.Entries.erase(it);
            }
        }
        for (const std::string& name : newDirs) {
            const int wd = AddWatch(Wd, name);
            if (wd >= 0)
                Work.push_back(wd);
        }
    }

    void ListTree(int Wd, bool Reporting, bool Announce, bool Recurse)
    {
        std::vector<int> work{Wd};
        while (!work.empty() && !Stopped) {
            const int wd = work.back();
            work.pop_back();
            if (Nodes.count(wd))
                List(wd, Reporting, Announce, Recurse, work);
        }
    }

    void OnCreated(int Wd, const std::string& Name, bool IsDir)
    {
        struct stat st;
        const bool exists = ::lstat(FullPath(Wd, Name).c_str(), &st) == 0;
        TNode& node = Nodes.at(Wd);
        const auto it = node.Entries.find(Name);
        if (it != node.Entries.end()) {
            TEntry& known = it->second;
            const bool same = exists && known.Ino == static_cast<int64_t>(st.st_ino);
            if (same && known.Announced) {
                // The listing of its new folder has reported it already.
                known.Announced = false;
                return;
            }
            if (same && known.IsDir) {
                // Created while the tree was first listed: the listing has watched it already.
                Report(DirAction::Added, Wd, Name, true);
                return;
            }
            if (known.Wd >= 0)
                DropNode(known.Wd);
        }
        TEntry entry;
        if (exists)
            SetStat(entry, st);
        else
            entry.IsDir = IsDir;
        entry.Seen = Listing;
        node.Entries[Name] = entry;
        Report(DirAction::Added, Wd, Name, entry.IsDir);
        if (entry.IsDir && exists && SubTree) {
            const int wd = AddWatch(Wd, Name);
            if (wd >= 0)
                ListTree(wd, true, true, false);
        }
    }

    void OnRemoved(int Wd, const std::string& Name, bool WithContents)
    {
        TNode& node = Nodes.at(Wd);
        const auto it = node.Entries.find(Name);
        if (it == node.Entries.end())
            return; // reported already, by a listing
        const TEntry entry = it->second;
        if (WithContents)
            ReportRemovedTree(Wd, Name, entry);
        else
            Report(DirAction::Removed, Wd, Name, entry.IsDir);
        if (entry.Wd >= 0)
            DropNode(entry.Wd);
        Nodes.at(Wd).Entries.erase(Name);
    }

    void OnRenamed(int FromWd, const std::string& FromName, int ToWd, const std::string& ToName, bool IsDir)
    {
        const auto from = Nodes.find(FromWd);
        const auto fromIt =
            from == Nodes.end() ? decltype(from->second.Entries)::iterator() : from->second.Entries.find(FromName);
        if (from == Nodes.end() || fromIt == from->second.Entries.end()) {
            OnCreated(ToWd, ToName, IsDir);
            return;
        }
        TEntry moved = fromIt->second;
        Report(DirAction::RenamedOld, FromWd, FromName, moved.IsDir);
        from->second.Entries.erase(fromIt);

        TNode& to = Nodes.at(ToWd);
        bool listed = false;
        const auto target = to.Entries.find(ToName);
        if (target != to.Entries.end()) {
            listed = target->second.Announced && target->second.Ino == moved.Ino;
            if (target->second.Wd >= 0 && target->second.Wd != moved.Wd)
                DropNode(target->second.Wd);
        }
        struct stat st;
        if (::lstat(FullPath(ToWd, ToName).c_str(), &st) == 0 && static_cast<int64_t>(st.st_ino) == moved.Ino) {
            const int wd = moved.Wd;
            SetStat(moved, st);
            moved.Wd = wd;
        }
        moved.Announced = false;
        to.Entries[ToName] = moved;
        const auto node = Nodes.find(moved.Wd);
        if (node != Nodes.end()) {
            node->second.ParentWd = ToWd;
            node->second.Name = ToName;
        }
        // A listing of the new folder may have found it under its new name already.
        if (!listed)
            Report(DirAction::RenamedNew, ToWd, ToName, moved.IsDir);
    }

    void OnModified(int Wd, const std::string& Name, bool IsDir)
    {
        TNode& node = Nodes.at(Wd);
        const auto it = node.Entries.find(Name);
        struct stat st;
        const bool known = it != node.Entries.end() && ::lstat(FullPath(Wd, Name).c_str(), &st) == 0 &&
                           S_ISDIR(st.st_mode) == it->second.IsDir;
        if (IsDir) {
            // A folder's link count and times change with every entry made or removed in it; only a change of
            // its permissions or owner is one of the folder itself.
            if (!known || !(Filter & (DirNotifyFilter::Attributes | DirNotifyFilter::Security)) ||
                it->second.Stamp == StampOf(st))
                return;
        }
        if (known) {
            const int wd = it->second.Wd;
            const bool announced = it->second.Announced;
            SetStat(it->second, st);
            it->second.Wd = wd;
            it->second.Announced = announced;
        }
        Report(DirAction::Modified, Wd, Name, IsDir);
    }

    void ResolvePending()
    {
        if (!Pending.Active)
            return;
        Pending.Active = false;
        if (Nodes.count(Pending.Wd))
            OnRemoved(Pending.Wd, Pending.Name, true);
    }

    void OnEvent(const inotify_event& Event)
    {
        if (Pending.Active && !((Event.mask & IN_MOVED_TO) && Event.cookie == Pending.Cookie))
            ResolvePending();
        if (Event.mask & IN_Q_OVERFLOW) {
            // Events were lost: what the tree holds now against the snapshot tells what changed.
            Fault(TDirFault::Overflow, Root, WinError::NotifyEnumDir);
            ListTree(RootWd, true, true, true);
            return;
        }
        if (!Nodes.count(Event.wd))
            return; // a folder no longer watched
        if (Event.mask & IN_IGNORED) {
            if (Event.wd == RootWd) {
                EndWithFault(TDirFault::FolderGone, WinError::PathNotFound);
                return;
            }
            // The folder was deleted: its watch is gone, its entry goes with the removal event.
            const TNode& node = Nodes.at(Event.wd);
            const auto parent = Nodes.find(node.ParentWd);
            if (parent != Nodes.end()) {
                const auto entry = parent->second.Entries.find(node.Name);
                if (entry != parent->second.Entries.end() && entry->second.Wd == Event.wd)
                    entry->second.Wd = -1;
            }
            Nodes.erase(Event.wd);
            return;
        }
        if (Event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
            if (Event.wd == RootWd)
                EndWithFault(TDirFault::FolderGone, WinError::PathNotFound);
            return; // a folder below is handled through the events of its parent
        }
        if (Event.len == 0)
            return; // the folder itself changed; its parent reports that
        const std::string name(Event.name, strnlen(Event.name, Event.len));
        const bool isDir = Event.mask & IN_ISDIR;
        if (Event.mask & IN_CREATE) {
            OnCreated(Event.wd, name, isDir);
        } else if (Event.mask & IN_MOVED_FROM) {
            Pending = {true, Event.wd, Event.cookie, name};
        } else if (Event.mask & IN_MOVED_TO) {
            if (Pending.Active) {
                Pending.Active = false;
                if (Nodes.count(Pending.Wd)) {
                    OnRenamed(Pending.Wd, Pending.Name, Event.wd, name, isDir);
                    return;
                }
            }
            OnCreated(Event.wd, name, isDir);
        } else if (Event.mask & IN_DELETE) {
            OnRemoved(Event.wd, name, false);
        } else if (Event.mask & (IN_MODIFY | IN_ATTRIB | IN_ACCESS)) {
            OnModified(Event.wd, name, isDir);
        }
    }
};

TInotifySource::TInotifySource() : FTree(std::make_unique<TTree>()) {}

TInotifySource::~TInotifySource() = default;

int TInotifySource::Open(const QString& Folder, uint32_t Filter, bool SubTree, int BufferSize)
{
    TTree& t = *FTree;
    t.Root = QFile::encodeName(Folder).toStdString();
    while (t.Root.size() > 1 && t.Root.back() == '/')
        t.Root.pop_back();
    t.Filter = Filter;
    t.SubTree = SubTree;
    // Every read must hold at least one record with the longest name.
    const size_t bytes =
        std::max<size_t>(static_cast<size_t>(std::max(BufferSize, 0)), sizeof(inotify_event) + NAME_MAX + 1);
    t.Buffer.assign((bytes + 7) / 8, 0);

    // Names always, so that the tree stays known; the rest as the filter asks.
    t.Mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK;
    if (Filter & (DirNotifyFilter::Size | DirNotifyFilter::LastWrite))
        t.Mask |= IN_MODIFY | IN_ATTRIB; // setting the times alone gives only IN_ATTRIB
    if (Filter & (DirNotifyFilter::Attributes | DirNotifyFilter::Security))
        t.Mask |= IN_ATTRIB;
    if (Filter & DirNotifyFilter::LastAccess)
        t.Mask |= IN_ACCESS;

    struct stat st;
    if (t.Root.empty() || ::stat(t.Root.c_str(), &st) != 0)
        return t.Root.empty() ? WinError::PathNotFound : LastWinError();
    if (!S_ISDIR(st.st_mode))
        return WinError::Directory;
    t.Fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (t.Fd < 0)
        return LastWinError();
    t.WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (t.WakeFd < 0)
        return LastWinError();
    t.RootWd = inotify_add_watch(t.Fd, t.Root.c_str(), t.Mask | IN_ONLYDIR);
    if (t.RootWd < 0)
        return errno == ENOSPC ? WinError::NoSystemResources : LastWinError();
    t.Nodes[t.RootWd];
    return WinError::Success;
}

bool TInotifySource::Read(QList<TDirChange>& Changes)
{
    TTree& t = *FTree;
    if (t.Stopped || t.Ended || t.Fd < 0)
        return false;
    t.Out = &Changes;
    if (!t.Walked) {
        // The tree as it stands is the start: nothing in it is reported.
        t.Walked = true;
        t.ListTree(t.RootWd, false, false, true);
        return !t.Stopped;
    }
    for (;;) {
        pollfd fds[2] = {{t.Fd, POLLIN, 0}, {t.WakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, t.Pending.Active ? MovePartnerWaitMs : -1);
        if (t.Stopped || (ready > 0 && fds[1].revents))
            return false;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            t.EndWithFault(TDirFault::ReadFailed, LastWinError());
            return false;
        }
        if (ready == 0) {
            t.ResolvePending();
            if (!Changes.isEmpty())
                return true;
            continue;
        }
        const ssize_t size = ::read(t.Fd, t.Buffer.data(), t.Buffer.size() * sizeof(uint64_t));
        if (size < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            t.EndWithFault(TDirFault::ReadFailed, LastWinError());
            return false;
        }
        const char* data = reinterpret_cast<const char*>(t.Buffer.data());
        for (ssize_t offset = 0; offset < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(data + offset);
            t.OnEvent(*event);
            if (t.Ended || t.Stopped)
                return false;
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        // Events that reported nothing (all known already) do not end the wait.
        if (!Changes.isEmpty())
            return true;
    }
}

void TInotifySource::Wake()
{
    FTree->Stopped = true;
    if (FTree->WakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(FTree->WakeFd, &one, sizeof one);
    }
}

long TInotifySource::MaxUserWatches()
{
    QFile file(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const long limit = file.readAll().trimmed().toLong(&ok);
    return ok ? limit : -1;
}
