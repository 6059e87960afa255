#include "platform/FileHandles.h"

#include "platform/WinErrors.h"
#include "tests/fakes/ScopedUmask.h"
#include "tests/fakes/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& Path)
{
    return QFile::encodeName(Path);
}

mode_t ModeOf(const QString& Path)
{
    struct stat status;
    return ::lstat(Native(Path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Sets the last-write time of Path an hour back, as a file left by an earlier run has it.
void MakeOld(const QString& Path)
{
    const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Native(Path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// True when a lock on Path can be taken now, through a file description of its own.
bool Lockable(const QString& Path)
{
    const int handle = ::open(Native(Path).constData(), O_RDONLY | O_CLOEXEC);
    const bool free = handle >= 0 && ::flock(handle, LOCK_EX | LOCK_NB) == 0;
    if (handle >= 0)
        ::close(handle);
    return free;
}

class FileHandlesTest : public ::testing::Test
{
protected:
    QString Path(const char* Name) const { return FDir.filePath(QLatin1String(Name)); }

    // A regular file, a folder, a FIFO without a writer, and links to each of them and to nothing.
    void SetUp() override
    {
        WriteBytes(Path("file"), "data");
        ASSERT_EQ(::mkdir(Native(Path("folder")).constData(), 0700), 0);
        ASSERT_EQ(::mkfifo(Native(Path("fifo")).constData(), 0600), 0);
        for (const char* target : {"file", "folder", "fifo", "nothing"})
            ASSERT_EQ(::symlink(target, Native(Path("link to ") + target).constData()), 0);
    }

    QTemporaryDir FDir;
};

// Only a regular file opens, without waiting on a FIFO that has no writer, and a link only when followed.
TEST_F(FileHandlesTest, OpenRegularRefusesLinksFoldersAndSpecialFiles)
{
    struct Case
    {
        QString name;
        bool follow;
        int code;
    };
    const Case cases[] = {
        {Path("file"), false, WinError::Success},
        {Path("link to file"), true, WinError::Success},
        {Path("link to file"), false, WinError::StoppedOnSymlink},
        {Path("link to nothing"), false, WinError::StoppedOnSymlink},
        {Path("link to nothing"), true, WinError::FileNotFound},
        {Path("link to folder"), false, WinError::StoppedOnSymlink},
        {Path("folder"), false, WinError::AccessDenied},
        {Path("fifo"), false, WinError::BadFileType},
        {Path("link to fifo"), true, WinError::BadFileType},
        {QStringLiteral("/dev/null"), true, WinError::BadFileType},
        {Path("missing"), false, WinError::FileNotFound},
    };
    for (const Case& c : cases) {
        int handle = 42;
        EXPECT_EQ(FileHandles::OpenRegular(c.name, c.follow, handle), c.code) << qPrintable(c.name) << c.follow;
        if (c.code != WinError::Success) {
            EXPECT_EQ(handle, -1) << qPrintable(c.name);
            continue;
        }
        // The file reads as any other: its reads wait for data again.
        EXPECT_EQ(::fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
        char buffer[8];
        EXPECT_EQ(::read(handle, buffer, sizeof(buffer)), 4);
        FileHandles::Close(handle);
    }
}

// A file opened by its name is the one the name leads to from the root only without a link below the root: one on
// the way, or one that was followed at the open and has gone again, is told; the root itself may be a link.
TEST_F(FileHandlesTest, CheckOpenedBelowTellsAFileReachedThroughALink)
{
    WriteBytes(Path("folder/inner"), "inner");
    WriteBytes(Path("elsewhere/inner"), "elsewhere");
    ASSERT_EQ(::symlink("folder", Native(Path("root")).constData()), 0);
    ASSERT_EQ(::symlink("../elsewhere", Native(Path("folder/sub")).constData()), 0);
    const auto check = [](const QString& Opened, const QString& Root, const QString& Name) {
        int handle = -1;
        if (FileHandles::OpenRegular(Opened, true, handle) != WinError::Success)
            return -1;
        const int rc = FileHandles::CheckOpenedBelow(handle, Root, Name);
        FileHandles::Close(handle);
        return rc;
    };
    EXPECT_EQ(check(Path("folder/inner"), Path("folder"), Path("folder/inner")), WinError::Success);
    EXPECT_EQ(check(Path("root/inner"), Path("root/"), Path("root/inner")), WinError::Success);
    EXPECT_EQ(check(Path("folder/sub/inner"), Path("folder"), Path("folder/sub/inner")), WinError::StoppedOnSymlink);
    EXPECT_EQ(check(Path("link to file"), FDir.path(), Path("link to file")), WinError::StoppedOnSymlink);
    EXPECT_EQ(check(Path("elsewhere/inner"), Path("folder"), Path("folder/inner")), WinError::SharingViolation);
    EXPECT_EQ(check(Path("folder/inner"), Path("folder"), Path("folder/../folder/inner")), WinError::InvalidName);
    EXPECT_EQ(check(Path("folder/inner"), Path("folder"), Path("folderinner")), WinError::InvalidName);
}

TEST_F(FileHandlesTest, CreateLockedHoldsItsNewFileUntilClosed)
{
    const TScopedUmask umask(0);
    int handle = -1;
    ASSERT_EQ(FileHandles::CreateLocked(Path("new"), handle), WinError::Success);
    EXPECT_EQ(ModeOf(Path("new")), 0600u);
    EXPECT_FALSE(Lockable(Path("new")));
    EXPECT_EQ(::write(handle, "abc", 3), 3);

    int second = -1;
    EXPECT_EQ(FileHandles::CreateLocked(Path("new"), second), WinError::AlreadyExists);
    EXPECT_EQ(FileHandles::CreateLocked(Path("link to nothing"), second), WinError::AlreadyExists);
    EXPECT_EQ(second, -1);
    EXPECT_FALSE(QFile::exists(Path("nothing")));
    EXPECT_EQ(ReadBytes(Path("new")), "abc");

    FileHandles::Close(handle);
    EXPECT_TRUE(Lockable(Path("new")));
}

// Only an old, unlocked regular file goes; nothing a name leads to through a link is touched.
TEST_F(FileHandlesTest, DeleteIfUnlockedTakesOnlyOldFilesNobodyHolds)
{
    WriteBytes(Path("old"), "left");
    WriteBytes(Path("young"), "new");
    int held = -1;
    ASSERT_EQ(FileHandles::CreateLocked(Path("held"), held), WinError::Success);
    for (const char* name : {"old", "held", "file", "link to file"})
        MakeOld(Path(name));

    struct Case
    {
        const char* name;
        int code;
        bool gone;
    };
    const Case cases[] = {
        {"old", WinError::Success, true},          {"young", WinError::Busy, false},
        {"held", WinError::LockViolation, false},  {"link to file", WinError::StoppedOnSymlink, false},
        {"folder", WinError::AccessDenied, false}, {"fifo", WinError::BadFileType, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileHandles::DeleteIfUnlocked(Path(c.name), 60), c.code) << c.name;
        EXPECT_EQ(!QFileInfo(Path(c.name)).exists() && !QFileInfo(Path(c.name)).isSymLink(), c.gone) << c.name;
    }
    EXPECT_EQ(ReadBytes(Path("file")), "data");
    FileHandles::Close(held);
    EXPECT_EQ(FileHandles::DeleteIfUnlocked(Path("held"), 60), WinError::Success);
}

TEST_F(FileHandlesTest, PermissionBitsNeverCarrySetIdBits)
{
    int handle = -1;
    ASSERT_EQ(FileHandles::OpenRegular(Path("file"), false, handle), WinError::Success);
    EXPECT_EQ(FileHandles::SetPermissionBits(handle, 06755), WinError::Success);
    EXPECT_EQ(ModeOf(Path("file")), 0755u);
    ASSERT_EQ(::chmod(Native(Path("file")).constData(), 04640), 0);
    uint32_t bits = 0;
    EXPECT_EQ(FileHandles::PermissionBits(handle, bits), WinError::Success);
    EXPECT_EQ(bits, 0640u);
    FileHandles::Close(handle);
    EXPECT_EQ(FileHandles::PermissionBits(-1, bits), WinError::InvalidHandle);

    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        const TScopedUmask umask(mask);
        EXPECT_EQ(FileHandles::DefaultPermissionBits(), 0666u & ~mask) << mask;
    }
}

} // namespace
