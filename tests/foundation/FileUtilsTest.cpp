/*
 * Exercises file copying, the file stream, file times, attributes and folder checks against real
 * files in a temporary folder. The copy tests check what a failure leaves behind as much as what a
 * success writes: the old target intact and no stray file beside it. Errors are compared by code
 * and by text, with the system part of the text taken from SystemErrorMsg. Some tests change state
 * of the whole process, such as the current folder, a resource limit or a signal handler, and put
 * it back themselves.
 */
#include "foundation/FileUtils.h"

#include "foundation/ExtSysUtils.h"
#include "platform/WinErrors.h"
#include "tests/fakes/FakeClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A file time counts steps of 100 ns, so an hour is 3600 s * 10,000,000 steps.
constexpr TFileTime TicksPerHour = 36000000000ULL;

// The period of 23 does not divide the block sizes used here, so a block that is lost, repeated or
// swapped shows up. With 4096-byte blocks the second one starts at 4096 % 23 = 2, with "c" instead
// of "a".
QByteArray Pattern(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>('a' + i % 23);
    return data;
}

// Callers take constData() of the returned temporary, so that pointer lives only until the end of
// the full expression that makes the system call.
QByteArray Encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Reads the real clock, not the replaceable Clock, and goes through UTC because DateTimeToFileTime
// takes the calendar fields as they stand.
TFileTime NowFileTime()
{
    TFileTime now;
    DateTimeToFileTime(now, QDateTime::currentDateTimeUtc());
    return now;
}

// GoogleTest builds a new fixture for each test, so each starts with an empty folder of its own,
// which goes with its contents when the fixture is destroyed.
class FileUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // An existing file of that name is emptied first, so a loop can call this again for the same
    // name. The data is on file when the path is returned, because the local QFile closes on the
    // way out.
    QString MakeFile(const QString& name, const QByteArray& data)
    {
        const QString path = Path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        return path;
    }

    // The marker text keeps a file that cannot be opened apart from an empty one.
    static QByteArray Contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // The names in the folder: a failed copy must not leave its temporary file behind.
    QStringList Entries() const
    {
        // Without Hidden and System the list would leave out dot files, FIFOs and broken links,
        // and a leftover could go unseen. Sorting by name lets tests compare with a literal list.
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Runs the copy and returns the error it raised; fails the test when it raised none.
    static ECopyError CopyFailure(const QString& source, const QString& dest, int bufferSize = 4096)
    {
        try {
            CopyFileBuffered(source, dest, -1, bufferSize);
        } catch (const ECopyError& e) {
            // Returned as a copy, since the caught exception ends with its handler.
            return e;
        }
        ADD_FAILURE() << "no ECopyError copying " << source.toStdString() << " to " << dest.toStdString();
        return ECopyError(QString(), 0);
    }

    // Compares the start and the end of the message, so wording between the two is left open.
    static void ExpectMessage(const ECopyError& e, const QString& start, int code)
    {
        EXPECT_EQ(e.ErrorCode(), code);
        EXPECT_TRUE(e.Message().startsWith(start)) << e.what();
        EXPECT_TRUE(e.Message().endsWith(SystemErrorMsg(code))) << e.what();
    }

    QTemporaryDir dir;
};

TEST_F(FileUtilsTest, CopyKeepsDataTimeAndAttributesAtEveryBlockBoundary)
{
    // Sizes around the buffer size: a file of exactly one buffer needs a second, empty read.
    const int bufferSize = 4096;
    const int sizes[] = {0, 1, bufferSize - 1, bufferSize, bufferSize + 1, 3 * bufferSize};
    // The value lies 0.1234567 s past a full second, so a copy that keeps times only to the
    // microsecond would fail the comparison.
    const TFileTime time = 131444736001234567ULL; // 2017-07-14
    for (const int size : sizes) {
        const QString source = MakeFile("source.bin", Pattern(size));
        ASSERT_EQ(SetLastWriteFileTime(source, time, false), WinError::Success);
        const QString dest = Path("dest.bin");
        CopyFileBuffered(source, dest, FileAttribute::Archive, bufferSize);
        EXPECT_EQ(Contents(dest), Pattern(size)) << size;
        EXPECT_EQ(GetLastWriteFileTime(dest), time) << size;
        // Makes the next size create its target anew; otherwise the later rounds would test
        // replacing a file.
        QFile::remove(dest);
    }
    EXPECT_EQ(Entries(), QStringList({"source.bin"}));
}

TEST_F(FileUtilsTest, CopyReplacesReadOnlyTargetAndTakesSourceAttributes)
{
    const QString source = MakeFile("source.txt", "new contents");
    const QString dest = MakeFile("dest.txt", "old");
    ASSERT_EQ(ApplyFileAttributes(source, FileAttribute::ReadOnly), WinError::Success);
    ASSERT_EQ(ApplyFileAttributes(dest, FileAttribute::ReadOnly), WinError::Success);

    // The 12 bytes of "new contents" fill the 4-byte buffer exactly three times, so the end shows
    // only in a fourth, empty read.
    CopyFileBuffered(source, dest, -1, 4);
    EXPECT_EQ(Contents(dest), "new contents");
    TWin32FileAttributeData data;
    ASSERT_EQ(GetFileAttributeData(dest, data, true), WinError::Success);
    EXPECT_TRUE(data.FileAttributes & FileAttribute::ReadOnly);
    EXPECT_EQ(data.LastWriteTime, GetLastWriteFileTime(source));
    EXPECT_EQ(Entries(), QStringList({"dest.txt", "source.txt"}));
}

// A new target has the permissions of its source, never those of any new file; a replaced one keeps its own.
TEST_F(FileUtilsTest, CopyGivesANewTargetTheSourcesPermissions)
{
    const QString kept = MakeFile("kept.txt", "old");
    ASSERT_EQ(chmod(Encoded(kept).constData(), 0640), 0);
    struct Case
    {
        mode_t source;
        const char* dest;
        mode_t expected;
    };
    // The set-user-ID bit of 04755 is not passed on, leaving 0755. The last row copies from a 0600
    // source onto the existing file, which stays at 0640.
    const Case cases[] = {
        {0600, "new 600", 0600}, {0751, "new 751", 0751}, {04755, "new set-id", 0755}, {0600, "kept.txt", 0640}};
    for (const Case& c : cases) {
        const QString source = MakeFile("source", "data");
        ASSERT_EQ(chmod(Encoded(source).constData(), c.source), 0);
        CopyFileBuffered(source, Path(c.dest), -1, 4096);
        struct stat st;
        ASSERT_EQ(stat(Encoded(Path(c.dest)).constData(), &st), 0);
        // The mask drops the file type from st_mode but keeps the set-ID and sticky bits, so a
        // set-ID bit carried over would be noticed.
        EXPECT_EQ(st.st_mode & 07777, c.expected) << c.dest;
        EXPECT_EQ(Contents(Path(c.dest)), "data") << c.dest;
        ASSERT_EQ(chmod(Encoded(source).constData(), 0600), 0);
    }
}

TEST_F(FileUtilsTest, CopyThroughLinkWritesLinkTarget)
{
    const QString source = MakeFile("source.txt", "new");
    const QString target = MakeFile("target.txt", "old");
    const QString link = Path("link.txt");
    // The link text is relative and resolves against the folder of the link, not against the
    // current folder.
    ASSERT_EQ(symlink("target.txt", Encoded(link).constData()), 0);

    CopyFileBuffered(source, link, -1, 4096);
    // Renaming a finished temporary file onto the link's own name would turn the link into a
    // regular file and leave the target old.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Contents(target), "new");
}

TEST_F(FileUtilsTest, CopyOntoTheSameFileNeverTouchesIt)
{
    const QString source = MakeFile("source.txt", "precious");
    ASSERT_EQ(mkdir(Encoded(Path("sub")).constData(), 0755), 0);
    ASSERT_EQ(link(Encoded(source).constData(), Encoded(Path("hardlink.txt")).constData()), 0);
    ASSERT_EQ(symlink("source.txt", Encoded(Path("symlink.txt")).constData()), 0);

    // The very same name is nothing to do.
    CopyFileBuffered(source, source, -1, 4096);
    // A copy that truncated its target before reading would have emptied the file by now.
    EXPECT_EQ(Contents(source), "precious");

    // Other names of the same file are refused, as a sharing violation.
    const QString aliases[] = {Path("hardlink.txt"), Path("symlink.txt"), Path("sub/../source.txt")};
    for (const QString& alias : aliases) {
        // Each alias is tried as target and as source, and the message names the target as the
        // caller spelled it, not as it resolves.
        ExpectMessage(CopyFailure(source, alias), "Error creating \"" + alias + "\"", WinError::SharingViolation);
        ExpectMessage(CopyFailure(alias, source), "Error creating \"" + source + "\"", WinError::SharingViolation);
        EXPECT_EQ(Contents(source), "precious") << alias.toStdString();
    }
    EXPECT_EQ(Entries(), QStringList({"hardlink.txt", "source.txt", "sub", "symlink.txt"}));
}

TEST_F(FileUtilsTest, CopyFailuresKeepTheOldTarget)
{
    const QString dest = MakeFile("dest.txt", "old target");
    const QString missing = Path("missing.txt");
    ExpectMessage(CopyFailure(missing, dest), "File not found: \"" + missing + "\"", WinError::FileNotFound);
    // A folder given as source is reported just like a missing file.
    ExpectMessage(CopyFailure(dir.path(), dest), "File not found: \"" + dir.path() + "\"", WinError::FileNotFound);
    const QString source = MakeFile("source.txt", "new");
    ExpectMessage(CopyFailure(source, QString()), "File not found: \"" + source + "\"", WinError::FileNotFound);

    // Reading the memory file of this process at offset 0 fails: a read error after the target was begun.
    ExpectMessage(CopyFailure("/proc/self/mem", dest), "Error reading from \"/proc/self/mem\"", WinError::GenFailure);
    // One check covers the failures above, since nothing in between writes the target again.
    EXPECT_EQ(Contents(dest), "old target");
    EXPECT_EQ(Entries(), QStringList({"dest.txt", "source.txt"}));
}

TEST_F(FileUtilsTest, CopyFailingMidwayKeepsTheOldTarget)
{
    // A file size limit makes writing fail after the first blocks, like a disk that fills up.
    const QString source = MakeFile("source.bin", Pattern(256 * 1024));
    const QString dest = MakeFile("dest.bin", "old target");
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; once it is ignored, the write that exceeds the limit
    // fails with EFBIG instead.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // Only the soft limit is lowered. The hard one stays, so the old value can be set again
    // without privileges.
    limit.rlim_cur = 64 * 1024;
    // Has to come after both files are made, because the source alone, at 256 KiB, is larger than
    // the limit allows.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // Six blocks of 10000 bytes fit below 65536 and the seventh crosses it, so the failure comes
    // with data already written.
    const ECopyError e = CopyFailure(source, dest, 10000);
    // Limit and handler are restored before anything is checked, because they apply to the whole
    // process, including any report GoogleTest writes to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    ExpectMessage(e, "Error writing to \"" + dest + "\"", WinError::FileTooLarge);
    EXPECT_EQ(Contents(dest), "old target");
    EXPECT_EQ(Entries(), QStringList({"dest.bin", "source.bin"}));
}

TEST_F(FileUtilsTest, CopyReportsDiskFullAndUncreatableTargets)
{
    const QString source = MakeFile("source.txt", "data");
    // Each write to this device fails with ENOSPC, which gives a full disk without filling one;
    // the test is skipped where the device does not exist.
    if (QFileInfo::exists("/dev/full"))
        ExpectMessage(CopyFailure(source, "/dev/full"), "Error writing to \"/dev/full\"", WinError::DiskFull);

    // A folder in the target's path that is a file.
    const QString dest = source + "/dest.txt";
    ExpectMessage(CopyFailure(source, dest), "Error creating \"" + dest + "\"", WinError::PathNotFound);
    const QString noFolder = Path("none/dest.txt");
    // A missing folder gives ENOENT and so FileNotFound, while a file in the place of a folder
    // gives ENOTDIR and so PathNotFound.
    ExpectMessage(CopyFailure(source, noFolder), "Error creating \"" + noFolder + "\"", WinError::FileNotFound);
}

TEST_F(FileUtilsTest, CopyReadsUntilTheEndNotUntilAShortRead)
{
    // A pipe hands out data as it is written: every read but the last is short.
    const QString fifo = Path("fifo");
    ASSERT_EQ(mkfifo(Encoded(fifo).constData(), 0600), 0);
    // Sent as three pieces of 1000 bytes, each below the 4096-byte buffer. A copy that took a
    // short read for the end would stop after the first 1000.
    const QByteArray data = Pattern(3000);
    std::thread writer([&] {
        const int fd = ::open(Encoded(fifo).constData(), O_WRONLY);
        for (int i = 0; i < 3 && fd >= 0; ++i) {
            EXPECT_EQ(::write(fd, data.constData() + i * 1000, 1000), 1000);
            // The pause gives the reader time to take each piece before the next arrives; without
            // it the pieces could merge into one read.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(fd);
    });
    const QString dest = Path("dest.bin");
    // The error must not leave the test from here: destroying a thread that has not been joined
    // ends the program.
    try {
        CopyFileBuffered(fifo, dest, -1, 4096);
    } catch (const ECopyError& e) {
        ADD_FAILURE() << e.what();
    }
    // Releases a writer still waiting for a reader when the copy failed early.
    const int unblock = ::open(Encoded(fifo).constData(), O_RDONLY | O_NONBLOCK);
    // Joined while the extra read end is still open, so a writer that goes on after a failed copy
    // still has a reader and is not ended by SIGPIPE.
    writer.join();
    ::close(unblock);
    EXPECT_EQ(Contents(dest), data);
}

TEST_F(FileUtilsTest, StreamReadsWritesAndReportsCodes)
{
    const QString path = MakeFile("file.txt", "old contents");
    {
        // The inner scope closes the stream before the file is read back. Creating over "old
        // contents" must empty it, or the three bytes would leave a tail.
        TExtFileStream stream(path, fmCreate);
        int count = 0;
        EXPECT_EQ(stream.Write("abc", 3, count), WinError::Success);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(stream.FileName(), path);
    }
    EXPECT_EQ(Contents(path), "abc");
    struct stat st;
    ASSERT_EQ(stat(Encoded(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0600, 0600u) << "a new file must be readable and writable by its owner";

    TExtFileStream reader(path, fmOpenRead | fmShareDenyNone);
    char buffer[8];
    int count = 0;
    EXPECT_EQ(reader.Read(buffer, sizeof(buffer), count), WinError::Success);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(reader.Read(buffer, sizeof(buffer), count), WinError::Success);
    // The end of the file is Success with a count of 0, whereas a failed call sets the count to
    // -1, as the write to this read-only stream does next.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(reader.Write("x", 1, count), WinError::InvalidHandle);
    EXPECT_EQ(count, -1);

    // Seeking: from the start, the current position and the end; a position before the start fails.
    EXPECT_EQ(reader.Size(), 3);
    int64_t pos = 0;
    EXPECT_EQ(reader.Seek(1, 0, pos), WinError::Success);
    EXPECT_EQ(pos, 1);
    // One step on from position 1 gives 2, so the following read finds only "c" and leaves the
    // position at 3. Going back 3 from the end then gives 0.
    EXPECT_EQ(reader.Seek(1, 1, pos), WinError::Success);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(reader.Read(buffer, sizeof(buffer), count), WinError::Success);
    EXPECT_EQ(QByteArray(buffer, count), "c");
    EXPECT_EQ(reader.Seek(-3, 2, pos), WinError::Success);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(reader.Seek(-1, 0, pos), WinError::InvalidParameter);
    // A failed seek overwrites the position with -1, so the earlier value cannot be taken for the
    // result.
    EXPECT_EQ(pos, -1);

    if (QFileInfo::exists("/dev/full")) {
        TExtFileStream full("/dev/full", fmOpenWrite);
        EXPECT_EQ(full.Write("x", 1, count), WinError::DiskFull);
        EXPECT_EQ(count, -1);
    }
}

TEST_F(FileUtilsTest, StreamConstructorRaisesWithFullPathAndSystemText)
{
    const QString saved = QDir::currentPath();
    // The cases use relative names, which resolve here, while the expected messages hold absolute
    // paths: the stream has to expand the name itself.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    struct Case
    {
        QString name;
        uint16_t mode;
        QString message;
        int code;
    };
    const QString full = QDir(dir.path()).absoluteFilePath("missing.txt");
    const QString present = MakeFile("present.txt", "kept");
    ASSERT_EQ(symlink("present.txt", Encoded(Path("link.txt")).constData()), 0);
    ASSERT_EQ(mkfifo(Encoded(Path("fifo")).constData(), 0600), 0);
    const Case cases[] = {
        {"missing.txt", fmOpenRead, "Cannot open file \"" + full + "\". " + SystemErrorMsg(2), WinError::FileNotFound},
        {"missing.txt/x", fmCreate, "Cannot create file \"" + full + "/x\". " + SystemErrorMsg(2),
         WinError::FileNotFound},
        {"present.txt", fmCreateNew,
         "Cannot create file \"" + present + "\". " + SystemErrorMsg(WinError::AlreadyExists), WinError::AlreadyExists},
        // A copy's source: a link is not followed, a FIFO not waited on.
        {"link.txt", fmOpenRead | fmRegularNoLink,
         "Cannot open file \"" + Path("link.txt") + "\". " + SystemErrorMsg(WinError::StoppedOnSymlink),
         WinError::StoppedOnSymlink},
        {"fifo", fmOpenRead | fmRegularNoLink,
         "Cannot open file \"" + Path("fifo") + "\". " + SystemErrorMsg(WinError::BadFileType), WinError::BadFileType},
    };
    // Each constructor must throw; one that returns reaches ADD_FAILURE. Code and whole message
    // are compared, so a change of wording breaks this test.
    for (const Case& c : cases) {
        try {
            TExtFileStream stream(c.name, c.mode);
            ADD_FAILURE() << "no error for " << c.name.toStdString();
        } catch (const EExtFileStreamError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // Refusing to create over an existing file must also leave its contents alone.
    EXPECT_EQ(Contents(present), "kept");
    // Every other reader follows the link.
    TExtFileStream reader("link.txt", fmOpenRead);
    char buffer[8];
    int count = 0;
    EXPECT_EQ(reader.Read(buffer, sizeof(buffer), count), WinError::Success);
    EXPECT_EQ(QByteArray(buffer, count), "kept");
    // The current folder belongs to the process, and the temporary one is deleted with the
    // fixture, so later tests need the old one back.
    QDir::setCurrent(saved);
}

TEST_F(FileUtilsTest, SetLastWriteFileTimeChecksTimesInTheFuture)
{
    const QString path = MakeFile("file.txt", "x");
    // Sets access and modification time to 1,000,000,000 s after 1970, in September 2001. An
    // access time that old makes an unwanted update by the calls below easy to see.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Encoded(path).constData(), times, 0), 0);
    TWin32FileAttributeData before;
    ASSERT_EQ(GetFileAttributeData(path, before, false), WinError::Success);

    const TFileTime now = NowFileTime();
    struct Case
    {
        TFileTime time;
        bool check;
        bool replaced;
    };
    // With the check on, 20 hours ahead is kept and 72 hours ahead is replaced by the present
    // time; with it off, the same 72 hours are written as given. The limit lies somewhere between
    // the two and is not fixed here.
    const Case cases[] = {
        {now + 20 * TicksPerHour, true, false},  {now + 72 * TicksPerHour, true, true},
        {now + 72 * TicksPerHour, false, false}, {131444736001234567ULL, true, false},
        {0x7FFFFFFFFFFFFFFFULL, true, true}, // after the year 9999
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SetLastWriteFileTime(path, c.time, c.check), WinError::Success);
        const TFileTime written = GetLastWriteFileTime(path);
        if (c.replaced) {
            EXPECT_GE(written, now) << c.time;
            // The real clock moves on during the test, so the result is held to a range:
            // TicksPerHour / 60 allows one minute.
            EXPECT_LT(written, NowFileTime() + TicksPerHour / 60) << c.time;
        } else {
            EXPECT_EQ(written, c.time);
        }
    }
    TWin32FileAttributeData after;
    ASSERT_EQ(GetFileAttributeData(path, after, false), WinError::Success);
    EXPECT_EQ(after.LastAccessTime, before.LastAccessTime);
    EXPECT_EQ(SetLastWriteFileTime(Path("missing"), now, true), WinError::FileNotFound);
    // The time getter has no error code; for a missing file it returns 0.
    EXPECT_EQ(GetLastWriteFileTime(Path("missing")), 0u);
}

TEST(FileTimeDateTime, ConvertsCalendarFieldsWithoutZoneShift)
{
    QDateTime dateTime;
    // From 1601-01-01 to 2000-01-01 there are 145,731 days, and each has 864,000,000,000 steps of
    // 100 ns, which gives this value.
    ASSERT_TRUE(FileTimeToDateTime(125911584000000000ULL, dateTime));
    EXPECT_EQ(dateTime, QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
    ASSERT_TRUE(FileTimeToDateTime(0, dateTime));
    EXPECT_EQ(dateTime, QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC));

    // Starts at a value that is not expected, so a call that leaves it untouched fails the test.
    TFileTime fileTime = 1;
    DateTimeToFileTime(fileTime, QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(fileTime, 125911584000000000ULL);
    // A local date-time gives its own calendar fields, whatever the zone.
    DateTimeToFileTime(fileTime, QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(fileTime, 125911584000000000ULL);
    // An invalid date-time gives 0, the same value as the start of 1601.
    DateTimeToFileTime(fileTime, QDateTime());
    EXPECT_EQ(fileTime, 0u);

    // Beyond the year 9999 no date-time holds the value: the present time instead.
    const QDateTime before = QDateTime::currentDateTime();
    // The output is set although the call returns false, so callers that ignore the result still
    // get a usable date-time.
    EXPECT_FALSE(FileTimeToDateTime(0x7FFFFFFFFFFFFFFFULL, dateTime));
    EXPECT_GE(dateTime, before);
    EXPECT_LE(dateTime, QDateTime::currentDateTime());
}

TEST_F(FileUtilsTest, FutureTimesFallBackToTheClocksNow)
{
    // The fake clock stands in for Clock while this object lives, so the fallback can be compared
    // exactly instead of within a range.
    const TFakeClock clock(2031, 5, 6, 10, 30);
    TFileTime now = 0;
    DateTimeToFileTime(now, Clock::currentDateTimeUtc());

    const QString path = MakeFile("file.txt", "x");
    ASSERT_EQ(SetLastWriteFileTime(path, now + 72 * TicksPerHour, true), WinError::Success);
    // The 72 hours ahead are dropped and the clock's present is written, while the 20 hours in the
    // next call are kept.
    EXPECT_EQ(GetLastWriteFileTime(path), now);
    ASSERT_EQ(SetLastWriteFileTime(path, now + 20 * TicksPerHour, true), WinError::Success);
    EXPECT_EQ(GetLastWriteFileTime(path), now + 20 * TicksPerHour);

    QDateTime dateTime;
    EXPECT_FALSE(FileTimeToDateTime(0x7FFFFFFFFFFFFFFFULL, dateTime));
    // The expected value is built in local time, so the fallback must be the same instant as the
    // fake clock's local 10:30.
    EXPECT_EQ(dateTime, QDateTime(QDate(2031, 5, 6), QTime(10, 30)));
}

TEST_F(FileUtilsTest, AttributeDataFollowsLinksOnRequest)
{
    const QString target = MakeFile("target.txt", "12345");
    const QString link = Path("link");
    const QString dangling = Path("dangling");
    ASSERT_EQ(symlink("target.txt", Encoded(link).constData()), 0);
    ASSERT_EQ(symlink("missing.txt", Encoded(dangling).constData()), 0);

    TWin32FileAttributeData data;
    ASSERT_EQ(GetFileAttributeData(link, data, true), WinError::Success);
    EXPECT_EQ(data.FileSize, 5u);
    EXPECT_FALSE(data.FileAttributes & FileAttribute::ReparsePoint);
    ASSERT_EQ(GetFileAttributeData(link, data, false), WinError::Success);
    // The link itself counts as 0 bytes, although lstat would give 10, the length of the text
    // "target.txt".
    EXPECT_EQ(data.FileSize, 0u);
    EXPECT_TRUE(data.FileAttributes & FileAttribute::ReparsePoint);
    // A link to nothing reports itself.
    ASSERT_EQ(GetFileAttributeData(dangling, data, true), WinError::Success);
    EXPECT_TRUE(data.FileAttributes & FileAttribute::ReparsePoint);
    EXPECT_EQ(GetFileAttributeData(Path("missing.txt"), data, true), WinError::FileNotFound);

    QString resolved;
    EXPECT_TRUE(GetReparseTarget(link, resolved));
    // Compared in canonical form, because the temporary folder may itself be reached through a
    // link.
    EXPECT_EQ(resolved, QFileInfo(target).canonicalFilePath());
    EXPECT_FALSE(GetReparseTarget(dangling, resolved));
    EXPECT_FALSE(GetReparseTarget(target, resolved));
    // The first call left a path in this variable, so being empty now shows that a failed call
    // clears it.
    EXPECT_TRUE(resolved.isEmpty());
}

TEST_F(FileUtilsTest, FindDataAndHandleNames)
{
    const QString file = MakeFile("file.txt", "abc");
    ASSERT_EQ(mkdir(Encoded(Path("sub")).constData(), 0755), 0);
    ASSERT_EQ(symlink("sub", Encoded(Path("sublink")).constData()), 0);

    TWin32FindData found;
    ASSERT_TRUE(GetFindData(file, found));
    EXPECT_EQ(found.FileName, "file.txt");
    EXPECT_EQ(found.FileSize, 3u);
    // Only files are found: a folder gives false, and so does a link that leads to one.
    EXPECT_FALSE(GetFindData(Path("sub"), found));
    EXPECT_FALSE(GetFindData(Path("sublink"), found));
    EXPECT_FALSE(GetFindData(Path("missing"), found));

    const int fd = ::open(Encoded(file).constData(), O_RDONLY);
    QString name;
    EXPECT_TRUE(GetFileNameFromHandle(fd, name));
    EXPECT_EQ(name, QFileInfo(file).canonicalFilePath());
    ::close(fd);
    // A pipe has a valid descriptor but no path in the file system, so the lookup must fail and
    // clear the name left by the call before.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    EXPECT_FALSE(GetFileNameFromHandle(pipeEnds[0], name));
    EXPECT_TRUE(name.isEmpty());
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST_F(FileUtilsTest, IsEmptyDir)
{
    const QString empty = Path("empty");
    const QString hidden = Path("hidden");
    const QString nested = Path("nested");
    for (const QString& folder : {empty, hidden, nested})
        ASSERT_EQ(mkdir(Encoded(folder).constData(), 0755), 0);
    // A dot file makes the folder count as filled, though a plain listing would not show it.
    MakeFile("hidden/.file", "");
    ASSERT_EQ(mkdir(Encoded(nested + "/sub").constData(), 0755), 0);

    EXPECT_TRUE(IsEmptyDir(empty));
    EXPECT_FALSE(IsEmptyDir(hidden));
    EXPECT_FALSE(IsEmptyDir(nested));
    // A missing folder also counts as empty, so a caller that needs the folder to exist has to
    // check that separately.
    EXPECT_TRUE(IsEmptyDir(Path("missing")));
}

} // namespace
