/*
 * Checks time conversion, timestamps, attributes, alternate streams and the basic file operations
 * against the real file system. Conversions run with the zone set to Berlin or on plain UTC
 * values; the file tests work in a temporary folder and look at the outcome with stat, lstat and
 * getxattr instead of relying on the functions under test alone. Failures are expected as WinError
 * codes, even though the system reports errno. A fake clock supplies the current time where future
 * timestamps are judged.
 */
#include "transfer/XlFileUtils.h"

#include "foundation/FileUtils.h"
#include "platform/WinErrors.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// File times count units of 100 nanoseconds from the start of 1601, so one second is ten million
// ticks.
constexpr TFileTime TicksPerSecond = 10000000ULL;
constexpr TFileTime UnixEpoch = 116444736000000000ULL; // 1970-01-01 as a file time

// Builds expected values from UTC fields, so that they do not depend on the zone a test has set.
TFileTime UtcFileTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    TFileTime time;
    DateTimeToFileTime(time, QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
    return time;
}

// With follow set the time of a link's target is returned, otherwise that of the link itself. If
// the call fails, the test is marked as failed and the zeroed structure gives a time of 0.
struct timespec ModTime(const QString& path, bool follow = true)
{
    struct stat st
    {
    };
    const QByteArray name = QFile::encodeName(path);
    EXPECT_EQ(follow ? stat(name.constData(), &st) : lstat(name.constData(), &st), 0) << name.constData();
    return st.st_mtim;
}

// Reads the access time through stat, which does not change it, so a value taken before and after
// an operation can be compared.
struct timespec AccessTime(const QString& path)
{
    struct stat st
    {
    };
    EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_atim;
}

// Zone rules of a place with summer time, so that the local conversions have something to convert.
class BerlinTime : public ::testing::Test
{
protected:
    // Members are constructed before the constructor body, so TZ is already set when tzset reads
    // it.
    BerlinTime() { tzset(); }
    ~BerlinTime() override
    {
        // The variable must be given up before tzset runs. Left to normal destruction, the member
        // would go only after this body, and the C library would keep Berlin time for later tests.
        zone.reset();
        tzset();
    }
    // Held by pointer so that the destructor can end its lifetime early.
    std::unique_ptr<TScopedEnvVar> zone = std::make_unique<TScopedEnvVar>("TZ", QString("Europe/Berlin"));
};

TEST_F(BerlinTime, LocalConversionsFollowTheZoneRules)
{
    // Summer (UTC+2) and winter (UTC+1).
    const TFileTime summer = UtcFileTime(2024, 7, 1, 12, 0, 10);
    QDateTime local;
    ASSERT_TRUE(FileTimeToLocalDateTime(summer, local));
    EXPECT_EQ(local.toString("yyyy-MM-dd HH:mm:ss"), "2024-07-01 14:00:10");
    TFileTime back;
    // In January Berlin is one hour ahead, so 08:30 local must give 07:30 UTC. The next conversion
    // goes back over the two hours of summer.
    LocalDateTimeToFileTime(back, QDateTime(QDate(2024, 1, 15), QTime(8, 30)));
    EXPECT_EQ(back, UtcFileTime(2024, 1, 15, 7, 30));
    LocalDateTimeToFileTime(back, local);
    EXPECT_EQ(back, summer);

    // MS-DOS stamps are local: 2024-07-01 14:00:10 -> date 44/7/1, time 14:00 and 5 two-second units.
    EXPECT_EQ(FileTimeToDosStamp(summer), (44u << 9 | 7u << 5 | 1u) << 16 | (14u << 11 | 5u));
    EXPECT_EQ(FileTimeToDosStamp(UtcFileTime(1979, 12, 31, 22)), 0xFFFFFFFFu); // 23:00 local, still 1979
    // One hour later it is midnight of 1980-01-01 in Berlin, the first moment the format can hold:
    // year 0, month 1, day 1 and a zero time. Taking the year from UTC would still give 1979.
    EXPECT_EQ(FileTimeToDosStamp(UtcFileTime(1979, 12, 31, 23)), (1u << 5 | 1u) << 16);

    // A time no date-time holds.
    EXPECT_FALSE(FileTimeToLocalDateTime(UINT64_MAX, local));
    EXPECT_EQ(FileTimeToLocalDateTimeDef(UINT64_MAX), QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
    EXPECT_EQ(FileTimeToDosStamp(UINT64_MAX), 0xFFFFFFFFu);
}

TEST(XlFileUtilsTest, UnixTimesRoundHalfToEven)
{
    struct Case
    {
        QDateTime time;
        int64_t expected;
    };
    // Exact halves go to the even second: 0.5 gives 0, 1.5 gives 2 and -0.5 gives 0, where
    // rounding away from zero would give 1 and -1 for the first and last. In the offset row the
    // true instant is 1709593200, but the fields read as UTC give 1709596800.
    const Case cases[] = {
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0, 500)), 0},
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1, 500)), 2},
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1, 501)), 2},
        {QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500)), 0},
        {QDateTime(QDate(2024, 3, 5), QTime(0, 0)), 1709596800},
        // The calendar fields count, not the zone the date-time is in.
        {QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::OffsetFromUTC, 3600), 1709596800},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateTimeToUnixTime(c.time), c.expected) << c.time.toString(Qt::ISODateWithMs).toStdString();

    EXPECT_EQ(FileTimeToUnixTime(UnixEpoch), 0);
    EXPECT_EQ(FileTimeToUnixTime(UtcFileTime(2024, 3, 5)), 1709596800);
    // 15 * 10000000 / 10 is 15000000 ticks, or 1.5 seconds, which again rounds to the even 2.
    EXPECT_EQ(FileTimeToUnixTime(UnixEpoch + 15 * TicksPerSecond / 10), 2);
}

// Every test gets a new temporary folder, so fixed names such as "file.txt" cannot collide between
// tests.
class XlFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    // Creates the file, or replaces its content, and returns the full path for the call under
    // test.
    QString MakeFile(const QString& name, const QByteArray& data = "data")
    {
        WriteBytes(Path(name), data);
        return Path(name);
    }
    QTemporaryDir dir;
};

TEST_F(XlFileTest, SetFileTimestampsChecksFutureTimesAgainstUtcNow)
{
    const QString file = MakeFile("file.txt");
    // Freezing the clock makes "now" an exact value that can be compared for equality.
    const TFakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
    const TFileTime now = UtcFileTime(2024, 5, 1, 12);
    struct Case
    {
        const char* what;
        TFileTime time;
        bool valid;
        bool check;
        TFileTime expected;
    };
    // With the check on, two days ahead is cut back to the current time while one hour ahead is
    // kept, so the limit lies somewhere in between. Without the check the same two days pass.
    // Timestamps marked invalid are replaced by the current time, whatever they hold.
    const Case cases[] = {
        {"two days ahead", now + 48 * 3600 * TicksPerSecond, true, true, now},
        {"one hour ahead", now + 3600 * TicksPerSecond, true, true, now + 3600 * TicksPerSecond},
        {"two days ahead unchecked", now + 48 * 3600 * TicksPerSecond, true, false, now + 48 * 3600 * TicksPerSecond},
        {"in the past", UtcFileTime(2001, 2, 3), true, true, UtcFileTime(2001, 2, 3)},
        {"invalid", UtcFileTime(2001, 2, 3), false, false, now},
    };
    for (const Case& c : cases) {
        TFileTimestamps times;
        times.Valid = c.valid;
        times.CreationTime = times.LastAccessTime = times.LastWriteTime = c.time;
        // The three flags stand for the future check, following links, and setting the creation
        // time, which also decides about the access time.
        EXPECT_EQ(SetFileTimestamps(file, times, c.check, true, false), WinError::Success) << c.what;
        EXPECT_EQ(FileTimeFromTimespec(ModTime(file)), c.expected) << c.what;
    }
}

TEST_F(XlFileTest, SetFileTimestampsSetsAccessTimeOnlyWithCreationAndLinksOnRequest)
{
    const QString file = MakeFile("file.txt");
    const QString link = Path("link");
    // The link's target is relative, so it is resolved from the link's own folder and not from the
    // working directory.
    ASSERT_EQ(symlink("file.txt", QFile::encodeName(link).constData()), 0);

    TFileTimestamps times;
    times.Valid = true;
    // Three different years, so a time written to the wrong field would be noticed.
    times.CreationTime = UtcFileTime(2000, 1, 1);
    times.LastAccessTime = UtcFileTime(2010, 1, 1);
    times.LastWriteTime = UtcFileTime(2020, 1, 1);
    const TFileTime accessBefore = FileTimeFromTimespec(AccessTime(file));
    // The call goes through the link, but with following on the target gets the write time. The
    // last flag is off, so its access time must stay as it was.
    ASSERT_EQ(SetFileTimestamps(link, times, true, true, false), WinError::Success);
    EXPECT_EQ(FileTimeFromTimespec(ModTime(file)), times.LastWriteTime);
    EXPECT_EQ(FileTimeFromTimespec(AccessTime(file)), accessBefore);
    ASSERT_EQ(SetFileTimestamps(file, times, true, true, true), WinError::Success);
    EXPECT_EQ(FileTimeFromTimespec(AccessTime(file)), times.LastAccessTime);

    // Without following, the link gets the time and its target keeps its own.
    times.LastWriteTime = UtcFileTime(2015, 6, 6);
    ASSERT_EQ(SetFileTimestamps(link, times, true, false, false), WinError::Success);
    EXPECT_EQ(FileTimeFromTimespec(ModTime(link, false)), times.LastWriteTime);
    EXPECT_EQ(FileTimeFromTimespec(ModTime(file)), UtcFileTime(2020, 1, 1));

    EXPECT_EQ(SetFileTimestamps(Path("missing"), times, true, true, false), WinError::FileNotFound);

    // The write time alone, on a folder, and read back as UTC.
    const QDateTime when(QDate(2022, 2, 2), QTime(2, 2, 2), Qt::UTC);
    ASSERT_EQ(SetFileWriteTimeUtc(dir.path(), when), WinError::Success);
    EXPECT_EQ(FileAgeUtc(dir.path()), when);
    // For a missing file there is no error code, only an invalid date-time.
    EXPECT_FALSE(FileAgeUtc(Path("missing")).isValid());
}

TEST_F(XlFileTest, CopiesDataStreamsAndAccessRights)
{
    const QString source = MakeFile("source");
    const QString dest = MakeFile("dest");
    const QString plain = MakeFile("plain");
    // Some file systems have no user attributes, and without them the streams cannot be tested, so
    // the test is skipped there.
    if (setxattr(QFile::encodeName(source).constData(), "user.comment", "hello", 5, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    // The value starts with a zero byte, so it survives only if the copy goes by length and not by
    // a terminator.
    const QByteArray binary("\0\x01\xFF", 3);
    ASSERT_EQ(setxattr(QFile::encodeName(source).constData(), "user.bin", binary.constData(), binary.size(), 0), 0);

    EXPECT_EQ(CopyAlternateStreams(source, dest), WinError::Success);
    char value[16];
    ssize_t size = getxattr(QFile::encodeName(dest).constData(), "user.comment", value, sizeof(value));
    // getxattr returns -1 on failure. Raising that to 0 gives an empty array and a plain mismatch,
    // whereas a negative length would make QByteArray look for a terminator in the unset buffer.
    EXPECT_EQ(QByteArray(value, static_cast<int>(std::max<ssize_t>(size, 0))), "hello");
    size = getxattr(QFile::encodeName(dest).constData(), "user.bin", value, sizeof(value));
    EXPECT_EQ(QByteArray(value, static_cast<int>(std::max<ssize_t>(size, 0))), binary);
    // A file without streams copies nothing; a missing source names its failure.
    EXPECT_EQ(CopyAlternateStreams(plain, dest), WinError::Success);
    EXPECT_EQ(CopyAlternateStreams(Path("missing"), dest), WinError::FileNotFound);

    ASSERT_EQ(chmod(QFile::encodeName(source).constData(), 0640), 0);
    EXPECT_EQ(CopyFilePermissions(source, dest), WinError::Success);
    struct stat st
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(dest).constData(), &st), 0);
    // The mask drops the file type bits, leaving the permissions and the set-id and sticky bits
    // for comparison.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(CopyFilePermissions(Path("missing"), dest), WinError::FileNotFound);
}

// The watchdog's file operations, on names with blanks, quotes and line breaks as well as plain ones.
TEST_F(XlFileTest, RenameNeverReplacesAndDeleteLeavesOthersAlone)
{
    for (const QString& name :
         {QString("plain.txt"), QString("with blank \"quoted\" 'x'.txt"), QString("line\nbreak")}) {
        const QString old = MakeFile(name, "new");
        // The target exists with different content, so a rename that replaced it, as the plain
        // system call does, would show up in the bytes.
        const QString target = MakeFile("final " + name, "previous");
        EXPECT_EQ(RenameFileXL(old, target), WinError::AlreadyExists);
        EXPECT_EQ(ReadBytes(target), "previous");
        EXPECT_EQ(ReadBytes(old), "new");

        // Only after the target is gone may the same rename succeed, and the old name must then
        // have disappeared.
        EXPECT_EQ(DeleteFileIfExistsXL(target, true), WinError::Success);
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(RenameFileXL(old, target), WinError::Success);
        EXPECT_EQ(ReadBytes(target), "new");
        EXPECT_FALSE(QFileInfo::exists(old));
        // The old name no longer exists: for DeleteFileIfExistsXL that is success, while
        // DeleteFileXL and RenameFileXL report it as FileNotFound.
        EXPECT_EQ(DeleteFileIfExistsXL(old, true), WinError::Success);
        EXPECT_EQ(DeleteFileXL(old, false), WinError::FileNotFound);
        EXPECT_EQ(RenameFileXL(old, target + "2"), WinError::FileNotFound);
    }

    // A read-only file is deleted once the attribute is cleared; a link is deleted, not its target.
    const QString readOnly = MakeFile("readonly");
    // The third argument chooses between setting (false) and clearing (true) the given bits; the
    // next line confirms that the attribute was set.
    ASSERT_EQ(SetFileAttrBitsXL(readOnly, FileAttribute::ReadOnly, false, true), WinError::Success);
    EXPECT_NE(FileGetAttrXL(readOnly, true) & static_cast<int>(FileAttribute::ReadOnly), 0);
    EXPECT_EQ(DeleteFileXL(readOnly, true), WinError::Success);
    EXPECT_FALSE(QFileInfo::exists(readOnly));

    const QString target = MakeFile("target");
    ASSERT_EQ(SetFileAttrBits(target, FileAttribute::ReadOnly, false, true), WinError::Success);
    const QString link = Path("link");
    ASSERT_EQ(symlink("target", QFile::encodeName(link).constData()), 0);
    // Linux keeps no such attributes for the link itself, so asking for a change without following
    // is refused and does not fall through to the target.
    EXPECT_EQ(FileSetAttrXL(link, FileAttribute::Archive, false), WinError::NotSupported);
    // The flag for clearing the read-only attribute is on. Applied through the link, it would make
    // the target writable, which the checks below rule out.
    EXPECT_EQ(DeleteFileXL(link, true), WinError::Success);
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_NE(FileGetAttrXL(target, true) & static_cast<int>(FileAttribute::ReadOnly), 0)
        << "the link's target keeps its attributes";

    EXPECT_EQ(DeleteFileXL(dir.path(), false), WinError::AccessDenied) << "a folder is no file";
}

TEST_F(XlFileTest, AttributesFoldersAndExistence)
{
    const QString file = MakeFile("file");
    // The file is not read-only, so there is nothing to clear, and that counts as success.
    EXPECT_EQ(SetFileAttrBits(file, FileAttribute::ReadOnly, true, true), WinError::Success) << "unchanged";
    EXPECT_EQ(SetFileAttrBits(Path("missing"), FileAttribute::ReadOnly, false, true), WinError::FileNotFound);
    // A failure is reported as -1 inside the result, so callers have to test for it before they
    // look at single bits: in -1 every bit is set.
    EXPECT_EQ(FileGetAttrXL(Path("missing"), true), -1);

    const QString nested = Path("a/b c/d");
    // Neither "a" nor "b c" exists yet, so the missing parents have to be created along the way.
    EXPECT_TRUE(ForceDirectoriesXL(nested));
    EXPECT_TRUE(IsDirectory(nested));
    EXPECT_FALSE(IsDirectory(file));
    // A regular file stands where a parent folder is needed, so the path cannot be created. An
    // empty path fails as well.
    EXPECT_FALSE(ForceDirectoriesXL(file + "/sub"));
    EXPECT_FALSE(ForceDirectoriesXL(QString()));

    ASSERT_EQ(symlink("gone", QFile::encodeName(Path("dangling")).constData()), 0);
    EXPECT_TRUE(FileExistsXL(file, true));
    EXPECT_FALSE(FileExistsXL(nested, true));
    // Followed, the link leads nowhere and does not count as existing; unfollowed, the link's own
    // entry is enough.
    EXPECT_FALSE(FileExistsXL(Path("dangling"), true));
    EXPECT_TRUE(FileExistsXL(Path("dangling"), false));
    EXPECT_EQ(ExtendedLengthPath(file), file);
}

TEST_F(XlFileTest, CreateUtf8FileEmptiesAndReportsFailures)
{
    const QString log = MakeFile("log.txt", "old lines");
    EXPECT_EQ(CreateUtf8File(log), WinError::Success);
    // The old lines are gone, and only the three bytes of the UTF-8 byte order mark remain.
    EXPECT_EQ(ReadBytes(log), "\xEF\xBB\xBF");
    // Missing parent folders are not created; the call reports them as FileNotFound.
    EXPECT_EQ(CreateUtf8File(Path("missing/log.txt")), WinError::FileNotFound);
    EXPECT_EQ(CreateUtf8File(dir.path()), WinError::AccessDenied);
    // Root passes permission checks regardless of the mode, so the locked folder would not stop it
    // and the expected failure would not occur.
    if (geteuid() != 0) {
        const QString locked = Path("locked");
        ASSERT_TRUE(QDir().mkpath(locked));
        ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0500), 0);
        EXPECT_EQ(CreateUtf8File(locked + "/log.txt"), WinError::AccessDenied);
        // Write access is given back because removing entries from this folder during cleanup
        // needs it.
        chmod(QFile::encodeName(locked).constData(), 0700);
    }
}

} // namespace
