/*
 * Checks how Windows file attributes and file times are mapped to what a Linux file system keeps.
 * Read-only lives in the permission bits, hidden in the leading dot of the name, directory and
 * reparse point in the file type, and the remaining flags in the user.DOSATTRIB extended
 * attribute. The tests set up a file with plain system calls or through the functions under test,
 * then look at it from the other side. Times are counted in steps of 100 nanoseconds from 1601,
 * and the last test checks that conversion without any file.
 */
#include "platform/FileAttributes.h"

#include "platform/WinErrors.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Gives each test a new temporary folder, with helpers that report failures through EXPECT, since
// ASSERT cannot be used in a function that returns a value.
class FileAttributesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The file object is destroyed on return, which flushes and closes it, so callers can rely on
    // the size and set times that no late write will change.
    QString MakeFile(const QString& name, const QByteArray& data = "data")
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }

    // Whether the temporary folder's file system keeps user extended attributes.
    bool KeepsXattrs()
    {
        const QByteArray probe = QFile::encodeName(MakeFile("probe"));
        return setxattr(probe.constData(), "user.probe", "1", 1, 0) == 0;
    }

    // Returns the attributes as the query reports them; followLink decides whether a link or its
    // target is described.
    static uint32_t Attributes(const QString& path, bool followLink = true)
    {
        TWin32FileAttributeData data;
        EXPECT_EQ(QueryAttributeData(path, data, followLink), WinError::Success) << path.toStdString();
        return data.FileAttributes;
    }

    static mode_t Mode(const QString& path)
    {
        // stat follows links, and the mask drops the file type, leaving the permission, set-id and
        // sticky bits.
        struct stat st;
        EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_mode & 07777;
    }

    QTemporaryDir dir;
};

TEST_F(FileAttributesTest, AttributesRoundTrip)
{
    if (!KeepsXattrs())
        GTEST_SKIP() << "no user extended attributes on this file system";
    using namespace FileAttribute;
    // What is applied and what must be read back, which differ where a flag cannot be stored.
    struct Case
    {
        uint32_t set;
        uint32_t expected;
    };
    // Hidden, directory and reparse point follow the file; normal stands alone.
    const Case cases[] = {
        {Archive, Archive},
        {ReadOnly | Archive, ReadOnly | Archive},
        {System | Archive | Temporary | NotContentIndexed, System | Archive | Temporary | NotContentIndexed},
        {Hidden | Archive, Archive},
        {Directory | ReparsePoint | Offline, Offline},
        {ReadOnly, ReadOnly},
        {Normal, Normal},
        {0, Normal},
    };
    // All cases run on this one file, so each must also undo the one before. The third, for
    // instance, starts from a read-only file and has to end writable. The name has no leading dot,
    // which is why Hidden is dropped.
    const QString path = MakeFile("file.txt");
    for (const Case& c : cases) {
        ASSERT_EQ(ApplyFileAttributes(path, c.set), WinError::Success) << std::hex << c.set;
        EXPECT_EQ(Attributes(path), c.expected) << std::hex << c.set;
    }
    // Nothing left to keep removes the extended attribute instead of leaving "0x0" behind.
    EXPECT_LT(getxattr(QFile::encodeName(path).constData(), "user.DOSATTRIB", nullptr, 0), 0);
}

TEST_F(FileAttributesTest, ReadOnlyIsTheOwnersWritePermission)
{
    const QString path = MakeFile("file.txt");
    // Group write is on at the start to show that it is not restored: 0664 loses every write bit
    // and becomes 0444, and clearing read-only gives back only the owner's, 0644.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0664), 0);
    ASSERT_EQ(ApplyFileAttributes(path, FileAttribute::ReadOnly), WinError::Success);
    EXPECT_EQ(Mode(path), 0444u);
    ASSERT_EQ(ApplyFileAttributes(path, FileAttribute::Archive), WinError::Success);
    EXPECT_EQ(Mode(path), 0644u);

    // Without the owner's write permission the file is read-only, whatever others may do.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0466), 0);
    EXPECT_TRUE(Attributes(path) & FileAttribute::ReadOnly);
}

TEST_F(FileAttributesTest, TypeAndNameGiveDirectoryHiddenAndReparsePoint)
{
    using namespace FileAttribute;
    // The file under the links is hidden and the links are not, so the checks below can tell whose
    // name was used.
    const QString hidden = MakeFile(".hidden");
    const QString folder = dir.filePath("sub");
    ASSERT_EQ(mkdir(QFile::encodeName(folder).constData(), 0755), 0);
    const QString fileLink = dir.filePath("link");
    const QString folderLink = dir.filePath("dirlink");
    ASSERT_EQ(symlink(QFile::encodeName(hidden).constData(), QFile::encodeName(fileLink).constData()), 0);
    ASSERT_EQ(symlink(QFile::encodeName(folder).constData(), QFile::encodeName(folderLink).constData()), 0);

    EXPECT_EQ(Attributes(hidden), Hidden);
    EXPECT_EQ(Attributes(folder), Directory);
    // A trailing slash must not change the result.
    EXPECT_EQ(Attributes(folder + "/"), Directory);
    EXPECT_EQ(Attributes(fileLink, false), ReparsePoint);
    // An unfollowed link to a folder is still marked as a directory, so the query has to look at
    // the target's type as well.
    EXPECT_EQ(Attributes(folderLink, false), ReparsePoint | Directory);
    // Followed, the link shows its target's type under its own name.
    EXPECT_EQ(Attributes(fileLink, true), Normal);
    EXPECT_EQ(Attributes(folderLink, true), Directory);

    TWin32FileAttributeData data;
    EXPECT_EQ(QueryAttributeData(dir.filePath("missing"), data, true), WinError::FileNotFound);
    // Here a regular file stands where a folder is needed, which is reported differently from a
    // missing last name.
    EXPECT_EQ(QueryAttributeData(hidden + "/x", data, true), WinError::PathNotFound);
    EXPECT_EQ(ApplyFileAttributes(dir.filePath("missing"), Archive), WinError::FileNotFound);
}

TEST_F(FileAttributesTest, SizeAndTimes)
{
    const QString path = MakeFile("file.txt", QByteArray(1234, 'x'));
    // The first element is the access time, the second the modification time. 123456700
    // nanoseconds are 1234567 file time units, so nothing is lost in rounding.
    const timespec times[2] = {{1000000000, 0}, {1500000000, 123456700}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

    TWin32FileAttributeData data;
    ASSERT_EQ(QueryAttributeData(path, data, true), WinError::Success);
    EXPECT_EQ(data.FileSize, 1234u);
    // 2017-07-14 02:40:00.1234567 UTC and 2001-09-09 01:46:40 UTC as counted from 1601.
    EXPECT_EQ(data.LastWriteTime, 131444736001234567ULL);
    // 1000000000 seconds since 1970 plus the 11644473600 between 1601 and 1970 make 12644473600,
    // times ten million units a second.
    EXPECT_EQ(data.LastAccessTime, 126444736000000000ULL);
    EXPECT_NE(data.CreationTime, 0u);

    TWin32FileAttributeData folder;
    ASSERT_EQ(QueryAttributeData(dir.path(), folder, true), WinError::Success);
    // A folder reports no size, whatever its file system gives for it.
    EXPECT_EQ(folder.FileSize, 0u);
}

TEST_F(FileAttributesTest, LastWriteTimeIsSetAndAccessTimeKept)
{
    const QString path = MakeFile("file.txt");
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

    // The null pointer stands for an access time to be left alone, so that one must still read as
    // set above.
    ASSERT_EQ(SetFileTimes(path, nullptr, 131444736001234567ULL, true), WinError::Success);
    TWin32FileAttributeData data;
    ASSERT_EQ(QueryAttributeData(path, data, true), WinError::Success);
    EXPECT_EQ(data.LastWriteTime, 131444736001234567ULL);
    EXPECT_EQ(data.LastAccessTime, 126444736000000000ULL);

    EXPECT_EQ(SetFileTimes(dir.filePath("missing"), nullptr, 131444736001234567ULL, true), WinError::FileNotFound);
}

TEST(FileTimeConversion, RoundTripsThroughTimespec)
{
    // The values are 1601 itself, the start of 1970, a time with a fraction, and ten seconds after
    // 1601. The first and last give negative seconds in a timespec and must still come back
    // unchanged.
    const TFileTime values[] = {0, 116444736000000000ULL, 131444736001234567ULL, 100000000ULL};
    for (const TFileTime value : values)
        EXPECT_EQ(FileTimeFromTimespec(TimespecFromFileTime(value)), value) << value;
    // A round trip alone would miss an offset that is wrong both ways, so one value is pinned to
    // zero.
    const timespec epoch = TimespecFromFileTime(116444736000000000ULL);
    EXPECT_EQ(epoch.tv_sec, 0);
    EXPECT_EQ(epoch.tv_nsec, 0);
    // Before 1601 there is no file time.
    EXPECT_EQ(FileTimeFromTimespec(timespec{-11644473601LL, 0}), 0u);
}

} // namespace
