#include "platform/WriteAccess.h"

#include "platform/OpenFolder.h"
#include "platform/WinErrors.h"
#include "tests/fakes/TestAccess.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class WriteAccessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folder = Dir.filePath("place");
        ASSERT_TRUE(QDir().mkpath(Folder));
    }

    // Gives the folder Mode and Group (where given) and tells what the judgement says of it, opened as a place.
    bool OthersMayWrite(mode_t Mode, std::optional<gid_t> Group = std::nullopt) const
    {
        const QByteArray path = QFile::encodeName(Folder);
        EXPECT_EQ(::chown(path.constData(), static_cast<uid_t>(-1), Group.value_or(static_cast<gid_t>(-1))), 0);
        EXPECT_EQ(::chmod(path.constData(), Mode), 0);
        return OthersMayWrite();
    }
    bool OthersMayWrite() const
    {
        TOpenFolder::TPtr open;
        EXPECT_EQ(TOpenFolder::OpenRoot(Folder, false, open), WinError::Success);
        return open == nullptr || WriteAccess::OthersMayWrite(open->Handle());
    }

    QTemporaryDir Dir;
    QString Folder;
};

// The others' bits let everybody write; the group's let its members, which is nobody else only in the user's
// private group: not where the member list names another account, nor where the group is another account's
// primary group.
TEST_F(WriteAccessTest, TheBitsAndTheGroupDecide)
{
    struct Case
    {
        const char* What;
        mode_t Mode;
        bool Others;
    };
    const Case bits[] = {
        {"the owner's alone", 0700, false}, {"all may read", 0755, false},    {"others may write", 0757, true},
        {"all may write", 0777, true},      {"sticky, for all", 01777, true},
    };
    for (const Case& c : bits)
        EXPECT_EQ(OthersMayWrite(c.Mode), c.Others) << c.What;

    const TTestGroups groups = TTestGroups::OfTestUser();
    if (!groups.Private || !groups.Listed || !groups.Primary)
        GTEST_SKIP() << "the groups of the test user qvtester are missing; scripts/test.sh as root makes them";
    struct GroupCase
    {
        const char* What;
        gid_t Group;
        mode_t Mode;
        bool Others;
    };
    const GroupCase cases[] = {
        {"the private group may write", *groups.Private, 0775, false},
        {"a group that lists another member may write", *groups.Listed, 0775, true},
        {"another account's primary group may write", *groups.Primary, 0770, true},
        {"a shared group may only read", *groups.Listed, 0755, false},
    };
    for (const GroupCase& c : cases)
        EXPECT_EQ(OthersMayWrite(c.Mode, c.Group), c.Others) << c.What;
    EXPECT_TRUE(WriteAccess::IsPrivateGroup(*groups.Private));
    EXPECT_FALSE(WriteAccess::IsPrivateGroup(*groups.Listed));
    EXPECT_FALSE(WriteAccess::IsPrivateGroup(*groups.Primary));
}

// Each entry of an access list counts as far as the list's mask lets it write: a named user other than the user,
// a named group and the owning group unless they are the user's private group.
TEST_F(WriteAccessTest, AccessListEntriesCountAsFarAsTheMaskLets)
{
    const TTestGroups groups = TTestGroups::OfTestUser();
    if (!groups.Private || !groups.Listed || !groups.OtherUser)
        GTEST_SKIP() << "the groups of the test user qvtester are missing; scripts/test.sh as root makes them";
    const uid_t self = ::geteuid();
    const uid_t other = *groups.OtherUser;
    struct Case
    {
        const char* What;
        gid_t Group; // the folder's
        std::initializer_list<TAclEntry> List;
        bool Others;
    };
    const Case cases[] = {
        {"another user may write",
         *groups.Private,
         {{AclUserObj, 7}, {AclUser, 7, other}, {AclGroupObj, 5}, {AclMask, 7}, {AclOther, 5}},
         true},
        {"the mask keeps another user from writing",
         *groups.Private,
         {{AclUserObj, 7}, {AclUser, 7, other}, {AclGroupObj, 5}, {AclMask, 5}, {AclOther, 5}},
         false},
        {"the user named",
         *groups.Private,
         {{AclUserObj, 7}, {AclUser, 7, self}, {AclGroupObj, 5}, {AclMask, 7}, {AclOther, 5}},
         false},
        {"a shared group named",
         *groups.Private,
         {{AclUserObj, 7}, {AclGroupObj, 5}, {AclGroup, 7, *groups.Listed}, {AclMask, 7}, {AclOther, 5}},
         true},
        {"the private group named",
         *groups.Listed,
         {{AclUserObj, 7}, {AclGroupObj, 5}, {AclGroup, 7, *groups.Private}, {AclMask, 7}, {AclOther, 5}},
         false},
        {"the owning private group",
         *groups.Private,
         {{AclUserObj, 7}, {AclUser, 5, other}, {AclGroupObj, 7}, {AclMask, 7}, {AclOther, 5}},
         false},
        {"the owning shared group",
         *groups.Listed,
         {{AclUserObj, 7}, {AclUser, 5, other}, {AclGroupObj, 7}, {AclMask, 7}, {AclOther, 5}},
         true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::chown(QFile::encodeName(Folder).constData(), static_cast<uid_t>(-1), c.Group), 0);
        if (const int err = SetAccessList(Folder, c.List); err == EOPNOTSUPP)
            GTEST_SKIP() << "the file system keeps no access lists";
        else
            ASSERT_EQ(err, 0) << c.What;
        EXPECT_EQ(OthersMayWrite(), c.Others) << c.What;
    }
}

// Taking the lists away gives nobody more: the owning group keeps what its own entry let it do (not the mask's
// bits, which the mode showed), the users and groups named lose their access, and what is made in the folder later
// inherits nothing.
TEST_F(WriteAccessTest, RemovingTheAccessListsGivesNobodyMore)
{
    const TTestGroups groups = TTestGroups::OfTestUser();
    if (!groups.OtherUser)
        GTEST_SKIP() << "the account qvother is missing; scripts/test.sh as root makes it";
    const uid_t other = *groups.OtherUser;
    ASSERT_EQ(::chmod(QFile::encodeName(Folder).constData(), 0700), 0);
    if (SetAccessList(Folder, {{AclUserObj, 7}, {AclUser, 7, other}, {AclGroupObj, 5}, {AclMask, 7}, {AclOther, 0}}) ==
        EOPNOTSUPP)
        GTEST_SKIP() << "the file system keeps no access lists";
    ASSERT_EQ(SetAccessList(
                  Folder, {{AclUserObj, 7}, {AclUser, 7, other}, {AclGroupObj, 0}, {AclMask, 7}, {AclOther, 0}}, true),
              0);
    const QString file = Folder + "/mail";
    WriteBytes(file, "x");
    ASSERT_TRUE(HasAccessList(file)) << "inherited from the default list";
    ASSERT_TRUE(OthersMayWrite());

    TOpenFolder::TPtr open;
    ASSERT_EQ(TOpenFolder::OpenRoot(Folder, false, open), WinError::Success);
    EXPECT_EQ(WriteAccess::RemoveAccessLists(open->Handle()), WinError::Success);
    EXPECT_FALSE(HasAccessList(Folder));
    EXPECT_FALSE(HasAccessList(Folder, true));
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(Folder).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0750u) << "the group keeps read and search, the mask's write is not given";
    EXPECT_FALSE(OthersMayWrite());
    WriteBytes(Folder + "/later", "y");
    EXPECT_FALSE(HasAccessList(Folder + "/later"));
    EXPECT_TRUE(HasAccessList(file)) << "only the folder's lists are taken";
    // A place without lists has nothing to take; a file has no default list.
    EXPECT_EQ(WriteAccess::RemoveAccessLists(open->Handle()), WinError::Success);
    const int handle = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(WriteAccess::RemoveAccessLists(handle), WinError::Success);
    ::close(handle);
    EXPECT_FALSE(HasAccessList(file));
}

} // namespace
