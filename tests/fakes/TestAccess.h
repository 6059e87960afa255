#pragma once

// What the tests of who else may write a place need: the groups that scripts/test.sh gives the test user
// qvtester, and POSIX access lists written straight into their extended attributes in the kernel's form (a
// version, then tag, permissions and id of each entry, little-endian), so that no tool is needed. Header-only.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <initializer_list>
#include <optional>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

// The groups and the other account of the test user qvtester: its private group (useradd makes one named as the
// account, with no other member), qvshared, whose member list names qvother too, and qvother, the primary group
// of the account qvother. Each is std::nullopt where the process does not run as qvtester or the test user lacks
// it.
struct TTestGroups
{
    std::optional<gid_t> Private;
    std::optional<gid_t> Listed;
    std::optional<gid_t> Primary;
    std::optional<uid_t> OtherUser;

    static TTestGroups OfTestUser()
    {
        TTestGroups groups;
        const passwd* self = ::getpwuid(::geteuid());
        if (self == nullptr || qstrcmp(self->pw_name, "qvtester") != 0)
            return groups;
        const gid_t primary = self->pw_gid;
        if (const group* own = ::getgrgid(primary); own != nullptr && qstrcmp(own->gr_name, "qvtester") == 0)
            groups.Private = primary;
        gid_t mine[256];
        const int count = std::max(::getgroups(256, mine), 0);
        const auto memberOf = [&](const char* Name) -> std::optional<gid_t> {
            const group* entry = ::getgrnam(Name);
            if (entry == nullptr || std::find(mine, mine + count, entry->gr_gid) == mine + count)
                return std::nullopt;
            return entry->gr_gid;
        };
        groups.Listed = memberOf("qvshared");
        groups.Primary = memberOf("qvother");
        if (const passwd* other = ::getpwnam("qvother"))
            groups.OtherUser = other->pw_uid;
        return groups;
    }
};

// One entry of an access list: ACL_USER_OBJ 0x01, ACL_USER 0x02, ACL_GROUP_OBJ 0x04, ACL_GROUP 0x08, ACL_MASK
// 0x10, ACL_OTHER 0x20; permissions as the mode's bits (read 4, write 2, execute 1).
struct TAclEntry
{
    uint16_t Tag;
    uint16_t Perm;
    uint32_t Id = 0xFFFFFFFF;
};
inline constexpr uint16_t AclUserObj = 0x01, AclUser = 0x02, AclGroupObj = 0x04, AclGroup = 0x08, AclMask = 0x10,
                          AclOther = 0x20;

// Sets the access list (or, with Default, the default list) of Path to Entries, which must be in the kernel's
// order (tags ascending, ids ascending within a tag): 0 or the errno (EOPNOTSUPP where the file system keeps no
// lists).
inline int SetAccessList(const QString& Path, std::initializer_list<TAclEntry> Entries, bool Default = false)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<uint32_t>(2, bytes.data());
    for (const TAclEntry& entry : Entries) {
        char raw[8];
        qToLittleEndian<uint16_t>(entry.Tag, raw);
        qToLittleEndian<uint16_t>(entry.Perm, raw + 2);
        qToLittleEndian<uint32_t>(entry.Id, raw + 4);
        bytes.append(raw, sizeof raw);
    }
    const char* name = Default ? "system.posix_acl_default" : "system.posix_acl_access";
    return ::setxattr(QFile::encodeName(Path).constData(), name, bytes.constData(), static_cast<size_t>(bytes.size()),
                      0) == 0
               ? 0
               : errno;
}

// Whether Path (not followed when it is a link) has an access list, or with Default a default list.
inline bool HasAccessList(const QString& Path, bool Default = false)
{
    const char* name = Default ? "system.posix_acl_default" : "system.posix_acl_access";
    return ::lgetxattr(QFile::encodeName(Path).constData(), name, nullptr, 0) > 0;
}
