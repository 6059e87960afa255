#include "platform/WriteAccess.h"

#include "platform/FileHandles.h"
#include "platform/NativePath.h"
#include "platform/WinErrors.h"

#include <QByteArray>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const AccessListName = "system.posix_acl_access";
const char* const DefaultListName = "system.posix_acl_default";

// The kernel's form of an access list: a version, then entries of a tag (16 bits), permissions (16 bits) and a
// user or group id (32 bits), little-endian.
constexpr uint32_t ListVersion = 2;
constexpr qsizetype HeaderSize = 4;
constexpr qsizetype EntrySize = 8;
enum : uint16_t {
    TagUserObj = 0x01,
    TagUser = 0x02,
    TagGroupObj = 0x04,
    TagGroup = 0x08,
    TagMask = 0x10,
    TagOther = 0x20,
};
constexpr uint16_t PermWrite = 2;
// An access list is an extended attribute, and none is larger.
constexpr size_t MaxListSize = 65536;

struct TListEntry
{
    uint16_t Tag = 0;
    uint16_t Perm = 0;
    uint32_t Id = 0;
};

// The entries of the list Bytes; std::nullopt when it is not one of the form above.
std::optional<std::vector<TListEntry>> ParseList(const QByteArray& Bytes)
{
    if (Bytes.size() < HeaderSize || (Bytes.size() - HeaderSize) % EntrySize != 0 ||
        qFromLittleEndian<uint32_t>(Bytes.constData()) != ListVersion)
        return std::nullopt;
    std::vector<TListEntry> entries;
    for (qsizetype at = HeaderSize; at < Bytes.size(); at += EntrySize) {
        const char* entry = Bytes.constData() + at;
        entries.push_back({qFromLittleEndian<uint16_t>(entry), qFromLittleEndian<uint16_t>(entry + 2),
                           qFromLittleEndian<uint32_t>(entry + 4)});
    }
    return entries;
}

// A descriptor of the open file Handle that takes calls on extended attributes, which a descriptor opened only as
// a place does not: a folder is opened again for reading (there may be no /proc in a chroot), else -1 and the
// link of the descriptor is used, which leads to the file itself.
int AttributeHandle(int Handle)
{
    return ::openat(Handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The extended attribute Name of the open file Handle into Value: 0, 1168 (not found) where it has none or the
// file system keeps none, else the system's code.
// Calls ByHandle with Handle, and where that descriptor takes no calls on extended attributes, with one that does
// (AttributeHandle), else ByPath with the path of the descriptor's link: the call's result, its errno in Err.
template <typename TByHandle, typename TByPath>
ssize_t OnAttributes(int Handle, const TByHandle& ByHandle, const TByPath& ByPath, int& Err)
{
    ssize_t rc = ByHandle(Handle);
    Err = errno;
    if (rc < 0 && Err == EBADF) {
        const int readable = AttributeHandle(Handle);
        rc = readable >= 0 ? ByHandle(readable) : ByPath(NativePath(FileHandles::UnnamedFileName(Handle)).constData());
        Err = errno;
        FileHandles::Close(readable);
    }
    return rc;
}

int ReadAttribute(int Handle, const char* Name, QByteArray& Value)
{
    Value.resize(MaxListSize);
    int err = 0;
    const ssize_t size = OnAttributes(
        Handle, [&](int Fd) { return ::fgetxattr(Fd, Name, Value.data(), MaxListSize); },
        [&](const char* Path) { return ::getxattr(Path, Name, Value.data(), MaxListSize); }, err);
    Value.resize(size > 0 ? size : 0);
    if (size >= 0)
        return WinError::Success;
    return err == ENODATA || err == ENOTSUP ? WinError::NotFound : WinErrorFromErrno(err);
}

// Removes the extended attribute Name of the open file Handle; one that is not there is no failure.
int RemoveAttribute(int Handle, const char* Name)
{
    int err = 0;
    const ssize_t rc = OnAttributes(
        Handle, [&](int Fd) { return static_cast<ssize_t>(::fremovexattr(Fd, Name)); },
        [&](const char* Path) { return static_cast<ssize_t>(::removexattr(Path, Name)); }, err);
    return rc == 0 || err == ENODATA || err == ENOTSUP ? WinError::Success : WinErrorFromErrno(err);
}

// Calls Lookup (a lookup in the passwd or group database that writes the entry's texts into Buffer) until Buffer is
// large enough for the entry: the lookup's code.
constexpr size_t MaxEntrySize = 1u << 24;
template <typename TLookup> int LookUp(std::vector<char>& Buffer, const TLookup& Lookup)
{
    Buffer.resize(16384);
    int rc;
    while ((rc = Lookup(Buffer)) == ERANGE && Buffer.size() < MaxEntrySize)
        Buffer.resize(Buffer.size() * 2);
    return rc;
}

// The user the process runs as, by its entry in the passwd database.
struct TSelf
{
    uid_t Uid = 0;
    gid_t Primary = 0;
    QByteArray Name;
};

bool LookUpSelf(TSelf& Self)
{
    Self.Uid = ::geteuid();
    std::vector<char> buffer;
    struct passwd entry;
    struct passwd* found = nullptr;
    const int rc = LookUp(buffer, [&](std::vector<char>& Buffer) {
        return ::getpwuid_r(Self.Uid, &entry, Buffer.data(), Buffer.size(), &found);
    });
    if (rc != 0 || found == nullptr)
        return false;
    Self.Primary = entry.pw_gid;
    Self.Name = entry.pw_name;
    return true;
}

// Whether the account named Name is the user or the administrator.
bool IsSelfOrAdmin(const char* Name, const TSelf& Self)
{
    if (Self.Name == Name)
        return true;
    std::vector<char> buffer;
    struct passwd entry;
    struct passwd* found = nullptr;
    const int rc = LookUp(buffer, [&](std::vector<char>& Buffer) {
        return ::getpwnam_r(Name, &entry, Buffer.data(), Buffer.size(), &found);
    });
    return rc == 0 && found != nullptr && (entry.pw_uid == Self.Uid || entry.pw_uid == 0);
}

// Whether an account other than the user and the administrator has Group as its primary group. The passwd
// database is walked with the process's one enumeration, which the lock keeps to one thread at a time.
bool OthersHavePrimaryGroup(gid_t Group, const TSelf& Self)
{
    static std::mutex enumeration;
    const std::lock_guard lock(enumeration);
    std::vector<char> buffer;
    bool others = false;
    ::setpwent();
    while (!others) {
        struct passwd entry;
        struct passwd* found = nullptr;
        // An entry too large for the buffer is read again into a larger one.
        const int rc = LookUp(buffer, [&](std::vector<char>& Buffer) {
            return ::getpwent_r(&entry, Buffer.data(), Buffer.size(), &found);
        });
        if (rc != 0 || found == nullptr)
            break;
        others = entry.pw_gid == Group && entry.pw_uid != Self.Uid && entry.pw_uid != 0;
    }
    ::endpwent();
    return others;
}

} // namespace

bool WriteAccess::IsPrivateGroup(uint32_t Group)
{
    TSelf self;
    if (!LookUpSelf(self))
        return false;
    std::vector<char> buffer;
    struct group entry;
    struct group* found = nullptr;
    const int rc = LookUp(buffer, [&](std::vector<char>& Buffer) {
        return ::getgrgid_r(Group, &entry, Buffer.data(), Buffer.size(), &found);
    });
    if (rc != 0 || found == nullptr)
        return false;
    // A group without the user in it is not the user's: whoever runs a program of that group may write.
    bool member = self.Primary == Group;
    for (char** name = entry.gr_mem; name != nullptr && *name != nullptr; ++name) {
        if (!IsSelfOrAdmin(*name, self))
            return false;
        member = true;
    }
    return member && !OthersHavePrimaryGroup(Group, self);
}

bool WriteAccess::OthersMayWrite(int Handle)
{
    struct stat status;
    if (::fstat(Handle, &status) != 0)
        return true;
    if ((status.st_mode & S_IWOTH) != 0)
        return true;
    // With an access list the group's bits are its mask, which every entry but the owner's and the others' passes
    // through: without the group's write bit nobody named in a list may write, and the list need not be read.
    if ((status.st_mode & S_IWGRP) == 0)
        return false;
    QByteArray bytes;
    const int rc = ReadAttribute(Handle, AccessListName, bytes);
    if (rc == WinError::NotFound)
        return !IsPrivateGroup(status.st_gid);
    const std::optional<std::vector<TListEntry>> entries = rc == WinError::Success ? ParseList(bytes) : std::nullopt;
    if (!entries)
        return true;
    // The mask lets write here (it is the group's bits), so each entry counts as it stands.
    const uid_t self = ::geteuid();
    for (const TListEntry& entry : *entries) {
        const bool writes = (entry.Perm & PermWrite) != 0;
        switch (entry.Tag) {
        case TagUserObj:
        case TagMask:
            break;
        case TagUser:
            if (writes && entry.Id != self && entry.Id != 0)
                return true;
            break;
        case TagGroupObj:
            if (writes && !IsPrivateGroup(status.st_gid))
                return true;
            break;
        case TagGroup:
            if (writes && !IsPrivateGroup(entry.Id))
                return true;
            break;
        case TagOther:
            if (writes)
                return true;
            break;
        default:
            return true;
        }
    }
    return false;
}

bool WriteAccess::OnlyUserMayWrite(int Handle)
{
    struct stat status;
    return ::fstat(Handle, &status) == 0 && status.st_uid == ::geteuid() && !OthersMayWrite(Handle);
}

int WriteAccess::RemoveAccessLists(int Handle)
{
    struct stat status;
    if (::fstat(Handle, &status) != 0)
        return LastWinError();
    if (S_ISDIR(status.st_mode)) {
        if (const int rc = RemoveAttribute(Handle, DefaultListName); rc != WinError::Success)
            return rc;
    }
    QByteArray bytes;
    const int rc = ReadAttribute(Handle, AccessListName, bytes);
    if (rc == WinError::NotFound)
        return WinError::Success;
    if (rc != WinError::Success)
        return rc;
    // The group's bits are the list's mask, which may allow the group more than its own entry did.
    uint32_t group = (status.st_mode & S_IRWXG) >> 3;
    if (const auto entries = ParseList(bytes)) {
        for (const TListEntry& entry : *entries) {
            if (entry.Tag == TagGroupObj)
                group &= entry.Perm;
        }
    } else {
        group = 0;
    }
    if (const int removed = RemoveAttribute(Handle, AccessListName); removed != WinError::Success)
        return removed;
    const mode_t mode = (status.st_mode & 07777 & ~S_IRWXG) | (group << 3);
    if (::fchmod(Handle, mode) == 0)
        return WinError::Success;
    if (errno != EBADF || ::chmod(NativePath(FileHandles::UnnamedFileName(Handle)).constData(), mode) != 0)
        return LastWinError();
    return WinError::Success;
}
