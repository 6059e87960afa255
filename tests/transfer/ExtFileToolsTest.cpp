#include "transfer/ExtFileTools.h"

#include "crypto/AesLib.h"
#include "foundation/ThreadHandOff.h"
#include "platform/FileAttributes.h"
#include "tests/fakes/ScopedInstall.h"
#include "tests/fakes/ScopedUmask.h"
#include "tests/fakes/SwappingDestination.h"
#include "tests/fakes/TestFiles.h"
#include "transfer/EncryptedFormat.h"
#include "transfer/FileErrors.h"
#include "transfer/GzipFormat.h"
#include "transfer/HandleStream.h"
#include "transfer/ZLibEx.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

namespace {

const int Flag = 0x1000;        // copy
const int GzipFlag = 0x2000;    // gzip
const int ZipFlag = 0x4000;     // zip
const int EncryptFlag = 0x5000; // encryption
const QByteArray Password = "p\xC3\xA4ss word";

QByteArray RandomBytes(qsizetype Size, bool Compressible = false)
{
    QByteArray bytes(Size, Qt::Uninitialized);
    auto* gen = QRandomGenerator::global();
    for (qsizetype i = 0; i < Size; ++i)
        bytes[i] =
            Compressible ? static_cast<char>("abcdefgh \n"[gen->bounded(10)]) : static_cast<char>(gen->generate());
    return bytes;
}

// Runs a suspended thread to its end; the test fails when it does not end in time.
void RunToEnd(TCopyThread& Thread)
{
    Thread.start();
    ASSERT_TRUE(Thread.wait(60000)) << "thread did not end";
    ASSERT_TRUE(Thread.Done());
}

QStringList Entries(const QString& Dir)
{
    return QDir(Dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

int64_t ModTimeSec(const QString& Name)
{
    struct stat st;
    return ::stat(QFile::encodeName(Name).constData(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

mode_t Mode(const QString& Name)
{
    struct stat st;
    return ::stat(QFile::encodeName(Name).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The mode of Name itself, a link not followed.
mode_t OwnMode(const QString& Name)
{
    struct stat st;
    return ::lstat(QFile::encodeName(Name).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets the last-write time of Name (a link itself) an hour back, as a file left by an earlier run has it.
void MakeOld(const QString& Name)
{
    const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Name).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// True when a lock on Name can be taken now, as another process's look for leftovers would take it.
bool Lockable(const QString& Name)
{
    const int handle = ::open(QFile::encodeName(Name).constData(), O_RDONLY | O_CLOEXEC);
    const bool free = handle >= 0 && ::flock(handle, LOCK_EX | LOCK_NB) == 0;
    if (handle >= 0)
        ::close(handle);
    return free;
}

// The file of a running copy in the folder Folder that has no name yet, as its link in /proc; empty while there is
// none.
QString UnnamedFileIn(const QString& Folder)
{
    const QByteArray prefix = QFile::encodeName(QFileInfo(Folder).canonicalFilePath()) + "/#";
    const QString fds = QStringLiteral("/proc/self/fd/");
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t size = ::readlink(QFile::encodeName(fds + fd).constData(), target, sizeof(target));
        const QByteArray link(target, std::max<ssize_t>(size, 0));
        if (link.startsWith(prefix) && link.endsWith(" (deleted)"))
            return fds + fd;
    }
    return {};
}

// Waits up to 30 seconds until Ready holds; false when it never does.
bool WaitUntil(const std::function<bool()>& Ready)
{
    for (const QDeadlineTimer deadline(30000); !deadline.hasExpired(); QThread::msleep(5)) {
        if (Ready())
            return true;
    }
    return Ready();
}

#ifndef QV_THREAD_SANITIZER
// What /usr/bin/python3's gzip module unpacks from Name, or an empty result on any failure.
QByteArray PythonGunzip(const QString& Name)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import gzip,sys; sys.stdout.buffer.write(gzip.open(sys.argv[1]).read())"), Name});
    python.waitForFinished(60000);
    return python.exitCode() == 0 ? python.readAllStandardOutput() : QByteArray("python failed");
}

int GzipTest(const QString& Name)
{
    return QProcess::execute(QStringLiteral("gzip"), {QStringLiteral("-t"), Name});
}
#endif

struct TToolResult
{
    int ExitCode = -1;
    QByteArray Output;
};

TToolResult RunTool(const QString& Program, const QStringList& Arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(Program, Arguments);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

// Python's zipfile on Archive: the one entry's name, then the SHA-256 of its data (read only without a
// password, since zipfile knows no AES).
QByteArray PythonZipEntry(const QString& Archive, bool ReadData)
{
    const QString script =
        QStringLiteral("import zipfile,sys,hashlib\n"
                       "i = zipfile.ZipFile(sys.argv[1]).infolist(); assert len(i) == 1\n"
                       "print(i[0].filename)\n"
                       "if sys.argv[2] == '1':\n"
                       "    print(hashlib.sha256(zipfile.ZipFile(sys.argv[1]).read(i[0])).hexdigest())\n");
    const TToolResult result = RunTool(QStringLiteral("/usr/bin/python3"),
                                       {QStringLiteral("-c"), script, Archive, ReadData ? QStringLiteral("1") : "0"});
    return result.ExitCode == 0 ? result.Output : "python failed: " + result.Output;
}

QByteArray Sha256Hex(const QByteArray& Data)
{
    return QCryptographicHash::hash(Data, QCryptographicHash::Sha256).toHex();
}

// The plain data of an encrypted copy or an encrypted gzip member, through an independent path: the header
// read by the format unit, the AES stream decrypted and, for a member, the deflate data inflated.
QByteArray DecryptCopy(const QString& Name, bool Member)
{
    THandleStream file(Name, fmOpenRead);
    TEncryption crypt(Password, 0, 65536);
    int64_t length = 0;
    if (Member) {
        TGzipHeader header;
        if (ReadGzipHeader(&file, header) != 0 || header.KeyMode == 0)
            return "no encrypted member";
        crypt.SetKeyMode(header.KeyMode);
        length = header.CompressedSize;
    } else {
        TEncryptedFileHeader header;
        if (!ReadEncryptedFileHeader(&file, header) || header.KeyMode == 0)
            return "no encrypted copy";
        crypt.SetKeyMode(header.KeyMode);
        length = file.size() - file.pos();
    }
    QBuffer plain;
    plain.open(QIODevice::ReadWrite);
    if (crypt.DecryptStreamEx(&file, &plain, length, false, nullptr) != orOk)
        return "does not decrypt";
    if (!Member)
        return plain.data();
    plain.seek(0);
    TZDecompressionStream inflater(&plain, 0, -15);
    QByteArray data;
    char block[65536];
    for (int got; (got = inflater.Read(block, sizeof(block))) > 0;)
        data.append(block, got);
    return data;
}

// A device source that hands out its bytes in small pieces, as a device's transfer often does.
class TPiecewiseDevice : public QIODevice
{
public:
    explicit TPiecewiseDevice(QByteArray Data) : FData(std::move(Data)) { open(ReadOnly | Unbuffered); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>({maxSize, 1000, FData.size() - FPos});
        memcpy(data, FData.constData() + FPos, static_cast<size_t>(n));
        FPos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FData;
    qint64 FPos = 0;
};

TFileData DeviceSource(const QString& Name, std::shared_ptr<QIODevice> Stream, int64_t Size)
{
    TFileData data;
    data.FileName = QFileInfo(Name).fileName();
    data.FullPath = Name;
    data.FileSize = Size;
    data.StreamData.FileStream = std::move(Stream);
    data.StreamData.BufferSize = 4096;
    data.TimeStamps.Valid = true;
    data.TimeStamps.LastWriteTime = 133000000000000000ULL; // 2022-06-15
    data.TimeStamps.LastAccessTime = data.TimeStamps.LastWriteTime;
    return data;
}

// The destination's file takes Limit bytes, then fails as a full disk does (or with an I/O error).
class TFailingFile : public QIODevice
{
public:
    TFailingFile(int Handle, const QString& Name, qint64 Limit, bool Hard)
        : FFile(Handle, Name), FLimit(Limit), FHard(Hard)
    {
        open(ReadWrite | Unbuffered);
    }
    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override { return FFile.seek(pos) && QIODevice::seek(pos); }
    qint64 size() const override { return FFile.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override { return FFile.read(data, maxSize); }
    qint64 writeData(const char* data, qint64 maxSize) override
    {
        const qint64 room = std::max<qint64>(0, FLimit - FWritten);
        if (FHard && maxSize > room)
            return -1;
        if (room == 0)
            return 0;
        const qint64 n = FFile.write(data, std::min(room, maxSize));
        FWritten += std::max<qint64>(n, 0);
        return n;
    }

private:
    THandleStream FFile;
    qint64 FLimit;
    bool FHard;
    qint64 FWritten = 0;
};

// The destination's file, where the byte at offset At is stored changed, as a bad disk might keep it.
class TDamagingFile : public THandleStream
{
public:
    TDamagingFile(int Handle, const QString& Name, qint64 At) : THandleStream(Handle, Name), FAt(At) {}

protected:
    qint64 writeData(const char* data, qint64 maxSize) override
    {
        const qint64 start = pos();
        if (FAt < start || FAt >= start + maxSize)
            return THandleStream::writeData(data, maxSize);
        QByteArray bytes(data, maxSize);
        bytes[FAt - start] = static_cast<char>(~bytes[FAt - start]);
        return THandleStream::writeData(bytes.constData(), maxSize);
    }

private:
    qint64 FAt;
};

class TDamagingDestination : public TCopyDestination
{
public:
    explicit TDamagingDestination(qint64 At) : FAt(At) {}

protected:
    std::unique_ptr<QIODevice> OpenImpl(int Handle, const QString& FileName) const override
    {
        return std::make_unique<TDamagingFile>(Handle, FileName, FAt);
    }

private:
    qint64 FAt;
};

class TFailingDestination : public TCopyDestination
{
public:
    TFailingDestination(qint64 Limit, bool Hard) : FLimit(Limit), FHard(Hard) {}

protected:
    std::unique_ptr<QIODevice> OpenImpl(int Handle, const QString& FileName) const override
    {
        return std::make_unique<TFailingFile>(Handle, FileName, FLimit, FHard);
    }

private:
    qint64 FLimit;
    bool FHard;
};

// What a verification of a file that another program wrote works on.
struct TVerifierState
{
    TCopyRequest Request;
    TCopyToken Token;
};

// Reaches the gzip verification of the copy routine for a member that another program wrote.
class TGzipVerifier : private TVerifierState, public TFileCopy
{
public:
    TGzipVerifier(const QString& Member, const QByteArray& Data)
        : TVerifierState{TCopyRequest::ForFile(Member, Member), {}}, TFileCopy(Request, Token)
    {
        FTempDestName = Member;
        FCrc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(Data.constData()), static_cast<uInt>(Data.size())));
        UTotal = Data.size();
    }
    int Verify() { return VerifyGzipFile(); }
    void SetOnProgress(const TFileProgressEvent& Handler) { Request.OnProgress = Handler; }
};

class ExtFileToolsTest : public ::testing::Test
{
protected:
    QString Path(const QString& Name) const { return FDir.filePath(Name); }

    QTemporaryDir FDir;
};

TEST_F(ExtFileToolsTest, CopiesDataTimesRightsAndStreamsInEveryCopyWay)
{
    const QByteArray data = RandomBytes(1'300'000);
    const QString source = Path("source file.bin");
    WriteBytes(source, data);
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0640), 0);
    const bool xattrs =
        ::setxattr(QFile::encodeName(source).constData(), "user.note", "kept", 4, 0) == 0; // tmpfs may refuse
    TFileTimestamps times;
    times.Valid = true;
    times.LastWriteTime = times.LastAccessTime = 130000000000000000ULL; // 2012-12-22 (UTC)
    const int64_t unixTime = (130000000000000000LL - 116444736000000000LL) / 10000000;
    struct timespec ts[2] = {{unixTime, 0}, {unixTime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(source).constData(), ts, 0), 0);

    struct Case
    {
        const char* name;
        TCopyOptions options;
        TShellCopyModes shell;
        int bufSize;
    };
    const TCopyOptions all = {coOverwrite, coAttributes, coTimeStamp, coAltStreams, coPermissions};
    TCopyOptions verified = all;
    verified += coVerify;
    const Case cases[] = {
        {"kernel copy", all, {}, 0},
        {"small blocks, verified", verified, {}, 4096},
        {"shell copy, verified", verified, {scmCopy}, 65536},
    };
    for (const Case& c : cases) {
        const QString dest = Path(QStringLiteral("out/") + QString::fromLatin1(c.name));
        QDir().mkpath(Path("out"));
        TWinCopyThread thread(source, dest, nullptr, c.options, true, c.bufSize);
        thread.SetShellCopy(c.shell);
        RunToEnd(thread);
        EXPECT_EQ(thread.ErrorCode(), 0) << c.name << ": " << qPrintable(thread.SysErrorMsg());
        EXPECT_EQ(thread.Ratio(), -1) << c.name;
        EXPECT_TRUE(ReadBytes(dest) == data) << c.name;
        EXPECT_EQ(ModTimeSec(dest), unixTime) << c.name;
        if (!c.shell.Has(scmCopy)) {
            EXPECT_EQ(Mode(dest), 0640u) << c.name;
            char value[8] = {};
            if (xattrs) {
                EXPECT_EQ(::getxattr(QFile::encodeName(dest).constData(), "user.note", value, sizeof(value)), 4)
                    << c.name;
                EXPECT_STREQ(value, "kept") << c.name;
            }
        }
        EXPECT_EQ(Entries(Path("out")).filter(QStringLiteral(".qvcopy")), QStringList()) << c.name;
    }
}

TEST_F(ExtFileToolsTest, DeviceSourceIsReadUntilItEndsAndMustHaveItsSize)
{
    // More than one chunk of the in-kernel copy, which a device that keeps its files in a folder gets.
    const QByteArray data = RandomBytes((8 << 20) + 50'000);
    const int64_t size = data.size();
    WriteBytes(Path("on-device"), data);
    struct Case
    {
        const char* name;
        int64_t announced;
        int code;
    };
    const Case cases[] = {
        {"whole", size, 0},
        {"shrank", size + 100, CopyError::Read | Flag},
        {"grew", size - 100, CopyError::Read | Flag},
    };
    for (const bool inFile : {false, true}) {
        for (const Case& c : cases) {
            const QString name = QString::fromLatin1(c.name) + (inFile ? "-file" : "-piecewise");
            std::shared_ptr<QIODevice> stream = std::make_shared<TPiecewiseDevice>(data);
            if (inFile) {
                stream = std::make_shared<QFile>(Path("on-device"));
                ASSERT_TRUE(stream->open(QIODevice::ReadOnly));
            }
            const QString dest = Path(name);
            TWinCopyThread thread(DeviceSource("dev/x", stream, c.announced), dest, nullptr, {coTimeStamp}, true);
            RunToEnd(thread);
            EXPECT_EQ(thread.ErrorCode(), c.code) << qPrintable(name);
            EXPECT_EQ(QFile::exists(dest), c.code == 0) << qPrintable(name);
            if (c.code == 0) {
                EXPECT_TRUE(ReadBytes(dest) == data) << qPrintable(name);
                EXPECT_EQ(ModTimeSec(dest), (133000000000000000LL - 116444736000000000LL) / 10000000);
            }
        }
    }
    EXPECT_EQ(Entries(FDir.path()), (QStringList{"on-device", "whole-file", "whole-piecewise"}));
}

TEST_F(ExtFileToolsTest, FailuresGiveTheirCodeAndTextAndKeepWhatWasThere)
{
    WriteBytes(Path("src.txt"), "new contents");
    WriteBytes(Path("old.txt"), "old contents");
    QDir().mkpath(Path("folder"));
    QDir().mkpath(Path("locked"));
    ASSERT_EQ(::chmod(QFile::encodeName(Path("locked")).constData(), 0555), 0);
    const bool root = ::geteuid() == 0;

    struct Case
    {
        const char* name;
        QString source;
        QString dest;
        TCopyOptions options;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"vanished source",
         Path("gone.txt"),
         Path("x.txt"),
         {coOverwrite},
         CopyError::NotFound | Flag,
         "No such file or directory"},
        {"existing without overwrite", Path("src.txt"), Path("old.txt"), {}, CopyError::Create | Flag, "File exists"},
        {"target is a folder",
         Path("src.txt"),
         Path("folder"),
         {coOverwrite},
         CopyError::Create | Flag,
         "Permission denied"},
        {"no destination name", Path("src.txt"), QString(), {}, CopyError::Create | Flag, ""},
        {"read-only folder",
         Path("src.txt"),
         Path("locked/x.txt"),
         {coOverwrite},
         CopyError::Create | Flag,
         "Permission denied"},
        {"gzip of a vanished source",
         Path("gone.txt"),
         Path("x.gz"),
         {coCompress},
         CopyError::NotFound | GzipFlag,
         "No such file or directory"},
    };
    for (const Case& c : cases) {
        if (root && QString::fromLatin1(c.name) == QLatin1String("read-only folder"))
            continue;
        TWinCopyThread thread(c.source, c.dest, nullptr, c.options, true);
        RunToEnd(thread);
        EXPECT_EQ(thread.ErrorCode(), c.code) << c.name;
        EXPECT_TRUE(thread.SysErrorMsg().contains(QString::fromUtf8(c.text)))
            << c.name << ": " << qPrintable(thread.SysErrorMsg());
    }
    EXPECT_EQ(CopyErrorText(static_cast<uint32_t>(CopyError::Create | Flag)),
              QStringLiteral("Error - Could not create file (-> Copy)"));
    EXPECT_EQ(ReadBytes(Path("old.txt")), "old contents");
    EXPECT_EQ(Entries(FDir.path()), (QStringList{"folder", "locked", "old.txt", "src.txt"}));
    EXPECT_EQ(Entries(Path("locked")), QStringList());
    ::chmod(QFile::encodeName(Path("locked")).constData(), 0755);
}

// A copy has the read, write and execute bits of its source in every way, however the process's umask reads,
// and never a set-id bit. A device's stream gives those of the file behind it, else those of any new file.
TEST_F(ExtFileToolsTest, CopiesHaveTheSourcesPermissionBitsInEveryWay)
{
    const TScopedUmask umask(022);
    const QByteArray data = RandomBytes(200'000, true);
    struct Way
    {
        const char* name;
        TCopyOptions options;
        bool encrypted;
        TShellCopyModes shell;
    };
    const Way ways[] = {
        {"copy", {}, false, {}},
        {"verified copy", {coVerify}, false, {}},
        {"shell copy", {}, false, {scmCopy}},
        {"gzip", {coCompress, coVerify}, false, {}},
        {"zip", {coZipCompress, coCompress, coVerify}, false, {}},
        {"encrypted", {coVerify}, true, {}},
        {"with rights and attributes", {coPermissions, coAttributes, coTimeStamp}, false, {}},
    };
    QDir().mkpath(Path("out"));
    for (const mode_t mode : {mode_t(0600), mode_t(0751), mode_t(04755), mode_t(0444)}) {
        const QString source = Path(QStringLiteral("source %1").arg(mode, 0, 8));
        WriteBytes(source, data);
        ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), mode), 0);
        for (const Way& w : ways) {
            const QString dest = Path(QStringLiteral("out/%1 %2").arg(QLatin1String(w.name)).arg(mode, 0, 8));
            TEncryption crypt(Password, 1, 65536);
            TWinCopyThread thread(source, dest, w.encrypted ? &crypt : nullptr, w.options, true, 65536);
            thread.SetShellCopy(w.shell);
            RunToEnd(thread);
            EXPECT_EQ(thread.ErrorCode(), 0) << qPrintable(dest) << ": " << qPrintable(thread.SysErrorMsg());
            EXPECT_EQ(OwnMode(dest), mode & 0777) << qPrintable(dest);
        }
    }

    WriteBytes(Path("on-device"), data);
    ASSERT_EQ(::chmod(QFile::encodeName(Path("on-device")).constData(), 0640), 0);
    auto file = std::make_shared<QFile>(Path("on-device"));
    ASSERT_TRUE(file->open(QIODevice::ReadOnly));
    struct Stream
    {
        const char* dest;
        std::shared_ptr<QIODevice> stream;
        mode_t expected;
    };
    const Stream streams[] = {{"from a file", file, 0640},
                              {"from a device", std::make_shared<TPiecewiseDevice>(data), 0644}};
    for (const Stream& st : streams) {
        TWinCopyThread thread(DeviceSource("dev/x", st.stream, data.size()), Path(st.dest), nullptr, {coCompress},
                              true);
        RunToEnd(thread);
        EXPECT_EQ(thread.ErrorCode(), 0) << st.dest;
        EXPECT_EQ(OwnMode(Path(st.dest)), st.expected) << st.dest;
    }
}

// A copy in another group than its source's would be open to the members of that group (those of the copier's
// own group, or of a shared destination folder's): it takes its source's group. It takes an account that can give
// the source a group beside its own.
TEST_F(ExtFileToolsTest, ACopyKeepsItsSourcesGroup)
{
    gid_t other = getegid() + 4321;
    if (geteuid() != 0) {
        gid_t groups[64];
        const int count = ::getgroups(64, groups);
        const auto found = std::find_if(groups, groups + std::max(count, 0), [](gid_t g) { return g != getegid(); });
        if (found == groups + std::max(count, 0))
            GTEST_SKIP() << "this account belongs to one group only; scripts/test.sh as root runs it";
        other = *found;
    }
    const QString source = Path("source");
    WriteBytes(source, RandomBytes(50'000, true));
    ASSERT_EQ(::chown(QFile::encodeName(source).constData(), static_cast<uid_t>(-1), other), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0640), 0);
    for (const TCopyOptions options : {TCopyOptions{}, TCopyOptions{coCompress}}) {
        const QString dest = Path(options.Has(coCompress) ? "copy.gz" : "copy");
        TWinCopyThread thread(source, dest, nullptr, options, true, 65536);
        RunToEnd(thread);
        EXPECT_EQ(thread.ErrorCode(), 0) << qPrintable(dest);
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(dest).constData(), &st), 0);
        EXPECT_EQ(st.st_gid, other) << qPrintable(dest);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << qPrintable(dest);
    }
}

// While a copy writes, nobody finds it under a name: a new destination is unnamed until it is complete, and the
// temporary file of an update is readable by its owner only and locked, so that no other process takes it for a
// leftover. Both are private to their owner.
TEST_F(ExtFileToolsTest, ACopyInProgressIsUnnamedOrPrivateAndLocked)
{
    WriteBytes(Path("src"), RandomBytes(100'000));
    ASSERT_EQ(::chmod(QFile::encodeName(Path("src")).constData(), 0644), 0);
    for (const bool update : {false, true}) {
        const QString out = Path(update ? "update" : "new");
        QDir().mkpath(out);
        if (update)
            WriteBytes(out + "/dest", "old");
        TWinCopyThread thread(Path("src"), out + "/dest", nullptr, {coCompress, coOverwrite}, true, 4096);
        thread.SetPaused(true);
        thread.start();
        if (update) {
            ASSERT_TRUE(WaitUntil([&] { return Entries(out).size() == 2; }));
            const QString temp = out + u'/' + Entries(out).first();
            EXPECT_TRUE(temp.endsWith(QStringLiteral(".tmp"))) << qPrintable(temp);
            EXPECT_EQ(OwnMode(temp), 0600u);
            EXPECT_FALSE(Lockable(temp));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return !UnnamedFileIn(out).isEmpty(); }));
            EXPECT_EQ(Entries(out), QStringList());
            EXPECT_EQ(Mode(UnnamedFileIn(out)), 0600u);
        }
        thread.SetPaused(false);
        ASSERT_TRUE(thread.wait(60000));
        EXPECT_EQ(thread.ErrorCode(), 0) << update;
        EXPECT_EQ(Entries(out), QStringList{"dest"}) << update;
        EXPECT_EQ(OwnMode(out + "/dest"), 0644u) << update;
        EXPECT_EQ(UnnamedFileIn(out), QString()) << update;
    }
}

// A copy into a new name, in every copy way, makes that one name in the folder when it is complete, with the
// source's data, mode, times and attributes: the folder's watch, which sees every name made there however briefly,
// sees no other.
TEST_F(ExtFileToolsTest, ANewDestinationGetsOnlyItsOwnNameWhenComplete)
{
    const QByteArray data = RandomBytes(300'000, true);
    const QString source = Path("src");
    WriteBytes(source, data);
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0640), 0);
    // Archive and system are kept in an extended attribute, which tmpfs may refuse; read-only is the mode.
    const bool xattrs = ApplyFileAttributes(source, FileAttribute::Archive | FileAttribute::System) == 0 &&
                        ::getxattr(QFile::encodeName(source).constData(), "user.DOSATTRIB", nullptr, 0) > 0;
    ASSERT_EQ(ApplyFileAttributes(source, FileAttribute::ReadOnly | FileAttribute::Archive | FileAttribute::System), 0);
    TWin32FileAttributeData sourceData;
    ASSERT_EQ(QueryAttributeData(source, sourceData, false), 0);
    QDir().mkpath(Path("out"));
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(Path("out")).constData(), IN_CREATE | IN_MOVED_TO), 0);

    struct Case
    {
        const char* dest;
        TCopyOptions options;
        bool device;
    };
    const TCopyOptions kept = {coAttributes, coTimeStamp, coPermissions, coAltStreams};
    const Case cases[] = {
        {"kernel", kept, false},
        {"verified", kept + coVerify, false},
        {"gzip.gz", kept + coCompress + coVerify, false},
        {"zip.zip", kept + coZipCompress + coVerify, false},
        {"device", {coTimeStamp, coOverwrite}, true},
    };
    QStringList made;
    for (const Case& c : cases) {
        const QString dest = Path("out/") + QLatin1String(c.dest);
        std::unique_ptr<TWinCopyThread> thread;
        if (c.device)
            thread = std::make_unique<TWinCopyThread>(
                DeviceSource(source, std::make_shared<TPiecewiseDevice>(data), data.size()), dest, nullptr, c.options,
                true);
        else
            thread = std::make_unique<TWinCopyThread>(source, dest, nullptr, c.options, true, 65536);
        RunToEnd(*thread);
        EXPECT_EQ(thread->ErrorCode(), 0) << c.dest << ": " << qPrintable(thread->SysErrorMsg());
        made.append(QLatin1String(c.dest));
        if (c.device)
            continue;
        if (!c.options.Has(coCompress) && !c.options.Has(coZipCompress)) {
            EXPECT_TRUE(ReadBytes(dest) == data) << c.dest;
        }
        EXPECT_EQ(Mode(dest), 0440u) << c.dest;
        TWin32FileAttributeData destData;
        ASSERT_EQ(QueryAttributeData(dest, destData, false), 0) << c.dest;
        EXPECT_EQ(destData.LastWriteTime / 10'000'000, sourceData.LastWriteTime / 10'000'000) << c.dest;
        const uint32_t expected = xattrs
                                      ? sourceData.FileAttributes
                                      : sourceData.FileAttributes & ~(FileAttribute::Archive | FileAttribute::System);
        EXPECT_EQ(destData.FileAttributes, expected) << c.dest;
    }
    QStringList names;
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t size; (size = ::read(watch, events, sizeof(events))) > 0;) {
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            names.append(QFile::decodeName(event->name));
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    EXPECT_EQ(names, made);
    made.sort();
    EXPECT_EQ(Entries(Path("out")), made);
}

// A destination that someone creates while the copy is written is replaced in one step with Overwrite, and kept
// otherwise, the copy failing as for a name that was taken from the start; nothing of the copy stays behind.
TEST_F(ExtFileToolsTest, ADestinationCreatedMeanwhileIsReplacedOnlyWithOverwrite)
{
    const QByteArray data = RandomBytes(100'000);
    WriteBytes(Path("src"), data);
    ASSERT_EQ(::chmod(QFile::encodeName(Path("src")).constData(), 0644), 0);
    for (const bool overwrite : {false, true}) {
        const QString out = Path(overwrite ? "overwrite" : "keep");
        QDir().mkpath(out);
        TWinCopyThread thread(Path("src"), out + "/dest", nullptr,
                              overwrite ? TCopyOptions{coOverwrite} : TCopyOptions{}, true, 4096);
        thread.SetPaused(true);
        thread.start();
        ASSERT_TRUE(WaitUntil([&] { return !UnnamedFileIn(out).isEmpty(); })) << overwrite;
        WriteBytes(out + "/dest", "theirs");
        thread.SetPaused(false);
        ASSERT_TRUE(thread.wait(60000));
        EXPECT_EQ(Entries(out), QStringList{"dest"}) << overwrite;
        EXPECT_EQ(UnnamedFileIn(out), QString()) << overwrite;
        if (overwrite) {
            EXPECT_EQ(thread.ErrorCode(), 0) << qPrintable(thread.SysErrorMsg());
            EXPECT_TRUE(ReadBytes(out + "/dest") == data);
            EXPECT_EQ(OwnMode(out + "/dest"), 0644u);
        } else {
            EXPECT_EQ(thread.ErrorCode(), CopyError::Create | Flag);
            EXPECT_EQ(ReadBytes(out + "/dest"), "theirs");
        }
    }
}

// Below an open destination root nothing is written through a link: a folder on the way that is a link fails the
// copy with a text that names it, a folder that is swapped for a link while the copy is written (a new file, or
// one that replaces an older copy) takes nothing of it and fails it the same way, and a source that is refused
// makes no folder. Nothing ever reaches the folder the link points to. A copy by full name holds its folder open:
// swapped meanwhile, the folder opened keeps the copy.
TEST_F(ExtFileToolsTest, NothingBelowTheDestinationIsWrittenThroughALink)
{
    WriteBytes(Path("src"), "data");
    ASSERT_TRUE(QFile::link(Path("src"), Path("src link")));
    const QString elsewhere = Path("elsewhere");
    QDir().mkpath(elsewhere);
    struct Case
    {
        const char* name;
        const char* dest;    // below the root "out", or the full name below the test's folder
        bool root;           // given with the open root
        const char* swapped; // the folder swapped for a link while the copy is written
        const char* source;
        int code;
        const char* named;   // the path (below the test's folder) that the failure names
        const char* written; // where the copy is to be found afterwards, below the test's folder
    };
    const Case cases[] = {
        {"link on the way", "link/dest", true, "", "src", CopyError::Create, "out/link", ""},
        {"link deeper on the way", "new/link/dest", true, "", "src", CopyError::Create, "out/new/link", ""},
        {"swapped, new file", "sub/dest", true, "out/sub", "src", CopyError::Create, "out/sub", ""},
        {"swapped, older copy replaced", "old/dest", true, "out/old", "src", CopyError::Create, "out/old", ""},
        {"swapped, on the way", "deep/er/dest", true, "out/deep", "src", CopyError::Create, "out/deep", ""},
        {"refused source", "made/not/dest", true, "", "src link", CopyError::SourceLink, "", ""},
        {"full name, swapped", "out/full/dest", false, "out/full", "src", 0, "", "out/full.moved/dest"},
    };
    for (const Case& c : cases) {
        QDir(Path("out")).removeRecursively();
        QDir(Path("out/full.moved")).removeRecursively();
        for (const char* folder : {"out/sub", "out/old", "out/deep/er", "out/new", "out/full"})
            QDir().mkpath(Path(folder));
        WriteBytes(Path("out/old/dest"), "older copy");
        ASSERT_TRUE(QFile::link(elsewhere, Path("out/link")));
        ASSERT_TRUE(QFile::link(elsewhere, Path("out/new/link")));
        TOpenFolder::TPtr root;
        ASSERT_EQ(TOpenFolder::OpenRoot(Path("out"), false, root), 0);
        TSwappingDestination swapping(*c.swapped != 0 ? Path(c.swapped) : QString(), elsewhere);
        TScopedInstall<TCopyDestination> install(&swapping);
        TWinCopyThread thread(Path(c.source), c.root ? QString::fromLatin1(c.dest) : Path(c.dest), nullptr,
                              {coOverwrite}, true);
        if (c.root)
            thread.SetDestRoot(root);
        RunToEnd(thread);
        EXPECT_EQ(thread.ErrorCode(), c.code == 0 ? 0 : c.code | Flag) << c.name;
        EXPECT_EQ(swapping.Swapped(), *c.swapped != 0) << c.name;
        if (*c.named != 0) {
            EXPECT_TRUE(thread.SysErrorMsg().contains("\"" + Path(c.named) + "\""))
                << c.name << ": " << qPrintable(thread.SysErrorMsg());
        }
        EXPECT_EQ(Entries(elsewhere), QStringList()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(Path("out/made"))) << c.name;
        if (*c.written != 0) {
            EXPECT_EQ(ReadBytes(Path(c.written)), "data") << c.name;
        }
        // The older copy stays as it was, in the folder that was moved aside.
        if (QFileInfo::exists(Path("out/old.moved"))) {
            EXPECT_EQ(ReadBytes(Path("out/old.moved/dest")), "older copy") << c.name;
            EXPECT_EQ(Entries(Path("out/old.moved")), QStringList{"dest"}) << c.name;
        }
        QDir(Path("out/old.moved")).removeRecursively();
        QDir(Path("out/sub.moved")).removeRecursively();
        QDir(Path("out/deep.moved")).removeRecursively();
    }
}

// The first copy of the process into a folder removes the temporary files of copies that were killed there,
// and nothing else: not what a running copy holds, not a file that may only just have been created, no link,
// folder, special file or other name.
TEST_F(ExtFileToolsTest, FirstCopyIntoAFolderRemovesLeftoversNobodyHolds)
{
    WriteBytes(Path("src"), RandomBytes(10'000));
    WriteBytes(Path("elsewhere"), "not ours");
    const QString out = Path("out") + u'/';
    const auto name = [&out](const char* Name) { return out + QLatin1String(Name); };
    for (const char* leftover :
         {".qvcopy-0123456789abcdef.tmp", ".qvcopy-00000000000000aa.tmp", ".qvcopy-00000000000000bb.tmp",
          ".qvcopy-short.tmp", ".qvcopy-0123456789ABCDEF.tmp", "notes.tmp"})
        WriteBytes(name(leftover), "left over");
    ASSERT_EQ(::symlink(QFile::encodeName(Path("elsewhere")).constData(),
                        QFile::encodeName(name(".qvcopy-00000000000000cc.tmp")).constData()),
              0);
    QDir().mkpath(name(".qvcopy-00000000000000dd.tmp"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(name(".qvcopy-00000000000000ee.tmp")).constData(), 0600), 0);
    for (const char* leftover :
         {".qvcopy-0123456789abcdef.tmp", ".qvcopy-00000000000000aa.tmp", ".qvcopy-00000000000000cc.tmp",
          ".qvcopy-short.tmp", ".qvcopy-0123456789ABCDEF.tmp", "notes.tmp"})
        MakeOld(name(leftover));
    MakeOld(Path("elsewhere"));
    // Another process's copy that still writes its file.
    const int held = ::open(QFile::encodeName(name(".qvcopy-00000000000000aa.tmp")).constData(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    TWinCopyThread first(Path("src"), name("first"), nullptr, {}, true);
    RunToEnd(first);
    EXPECT_EQ(first.ErrorCode(), 0);
    EXPECT_EQ(Entries(out).join(u' ').toStdString(),
              ".qvcopy-00000000000000aa.tmp .qvcopy-00000000000000bb.tmp .qvcopy-00000000000000cc.tmp "
              ".qvcopy-00000000000000dd.tmp .qvcopy-00000000000000ee.tmp .qvcopy-0123456789ABCDEF.tmp "
              ".qvcopy-short.tmp first notes.tmp");
    EXPECT_EQ(ReadBytes(Path("elsewhere")), "not ours");
    ::close(held);

    // Once per folder: what is left there later waits for the next run.
    WriteBytes(name(".qvcopy-1111111111111111.tmp"), "left over");
    MakeOld(name(".qvcopy-1111111111111111.tmp"));
    TWinCopyThread second(Path("src"), name("second"), nullptr, {}, true);
    RunToEnd(second);
    EXPECT_EQ(second.ErrorCode(), 0);
    EXPECT_TRUE(QFile::exists(name(".qvcopy-1111111111111111.tmp")));
}

// A file named like a copy's temporary file would have its copy deleted as a leftover by the next run: it is
// skipped with its own code, and the leftover of that name stays as it is.
TEST_F(ExtFileToolsTest, FileNamedLikeATemporaryFileIsSkipped)
{
    WriteBytes(Path("src"), "data");
    QDir().mkpath(Path("out"));
    const QString name = Path("out/.qvcopy-0123456789abcdef.tmp");
    for (const bool existing : {false, true}) {
        if (existing)
            WriteBytes(name, "left over");
        TWinCopyThread thread(Path("src"), name, nullptr, {coOverwrite}, true);
        RunToEnd(thread);
        EXPECT_EQ(thread.ErrorCode() & 0xFFF, CopyError::TempName) << existing;
        EXPECT_EQ(Entries(Path("out")), existing ? QStringList{".qvcopy-0123456789abcdef.tmp"} : QStringList())
            << existing;
    }
    EXPECT_EQ(ReadBytes(name), "left over");
}

// A link (to a file elsewhere, or to nothing) is not followed and a FIFO or device not read: each is skipped
// with a code of its own in every way, and nothing reaches the destination.
TEST_F(ExtFileToolsTest, LinksAndSpecialFilesAreSkippedWithACodeOfTheirOwn)
{
    QTemporaryDir outside;
    const QByteArray secret = "private " + RandomBytes(1000, true);
    WriteBytes(outside.filePath(QStringLiteral("secret")), secret);
    ASSERT_EQ(::chmod(QFile::encodeName(outside.filePath(QStringLiteral("secret"))).constData(), 0600), 0);
    QDir().mkpath(Path("watched"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside.filePath(QStringLiteral("secret"))).constData(),
                        QFile::encodeName(Path("watched/link")).constData()),
              0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(Path("watched/dangling")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("watched/fifo")).constData(), 0600), 0);

    struct Source
    {
        QString path;
        int code;
        const char* text;
    };
    const Source sources[] = {
        {Path("watched/link"), CopyError::SourceLink, "Skipped: the source is a symbolic link"},
        {Path("watched/dangling"), CopyError::SourceLink, "Skipped: the source is a symbolic link"},
        {Path("watched/fifo"), CopyError::NotRegular, "Skipped: the source is not a regular file"},
        {QStringLiteral("/dev/null"), CopyError::NotRegular, "Skipped: the source is not a regular file"},
    };
    struct Way
    {
        const char* name;
        TCopyOptions options;
        bool encrypted;
        int flag;
        const char* operation;
    };
    const Way ways[] = {
        {"copy", {coOverwrite}, false, Flag, "Copy"},
        {"gzip", {coCompress}, false, GzipFlag, "gzip"},
        {"zip", {coZipCompress}, false, ZipFlag, "Zip"},
        {"encrypted", {}, true, EncryptFlag, "Encrypt"},
    };
    QDir().mkpath(Path("out"));
    for (const Source& source : sources) {
        for (const Way& w : ways) {
            TEncryption crypt(Password, 1, 65536);
            TWinCopyThread thread(source.path, Path("out/dest"), w.encrypted ? &crypt : nullptr, w.options, true);
            thread.start();
            if (!thread.wait(10000)) {
                // A copy that waits for a writer of the FIFO: one comes, so that the test ends.
                ::close(::open(QFile::encodeName(Path("watched/fifo")).constData(), O_WRONLY | O_NONBLOCK));
                ADD_FAILURE() << "the copy waits on " << qPrintable(source.path);
                thread.wait();
            }
            EXPECT_EQ(thread.ErrorCode(), source.code | w.flag) << qPrintable(source.path) << ' ' << w.name;
            EXPECT_EQ(CopyErrorText(static_cast<uint32_t>(thread.ErrorCode())),
                      QString::fromLatin1(source.text) + QStringLiteral(" (-> ") + QLatin1String(w.operation) + u')')
                << qPrintable(source.path) << ' ' << w.name;
            EXPECT_EQ(Entries(Path("out")), QStringList()) << qPrintable(source.path) << ' ' << w.name;
        }
    }
    EXPECT_EQ(ReadBytes(outside.filePath(QStringLiteral("secret"))), secret);
}

TEST_F(ExtFileToolsTest, FullDiskOrWriteErrorLeavesTheOldFileAlone)
{
    const QByteArray data = RandomBytes(300'000);
    WriteBytes(Path("src.bin"), data);
    struct Case
    {
        const char* name;
        TCopyOptions options;
        qint64 limit;
        bool hard;
        int code;
    };
    const Case cases[] = {
        {"copy, disk full", {coOverwrite}, 100'000, false, CopyError::DiskFull | Flag},
        {"copy, write error", {coOverwrite}, 100'000, true, CopyError::Write | Flag},
        {"gzip, disk full in the data", {coOverwrite, coCompress}, 100'000, false, CopyError::DiskFull | GzipFlag},
        {"gzip, disk full in the header", {coOverwrite, coCompress}, 10, false, CopyError::DiskFull | GzipFlag},
        {"gzip, disk full in the trailer", {coOverwrite, coCompress}, 300'040, false, CopyError::DiskFull | GzipFlag},
    };
    for (const Case& c : cases) {
        WriteBytes(Path("dest"), "previous copy");
        TFailingDestination failing(c.limit, c.hard);
        TScopedInstall<TCopyDestination> install(&failing);
        TWinCopyThread thread(Path("src.bin"), Path("dest"), nullptr, c.options, true, 65536);
        RunToEnd(thread);
        EXPECT_EQ(thread.ErrorCode(), c.code) << c.name;
        EXPECT_FALSE(thread.SysErrorMsg().isEmpty()) << c.name;
        EXPECT_EQ(ReadBytes(Path("dest")), "previous copy") << c.name;
        EXPECT_EQ(Entries(FDir.path()), (QStringList{"dest", "src.bin"})) << c.name;
    }
}

#ifndef QV_THREAD_SANITIZER
// Not in the ThreadSanitizer build: Qt starts a process by a clone that shares the memory until it runs the
// program; the sanitizer's records of this process suffer from it, and it then takes the next copy threads'
// ordered hand-offs for races. The main build runs it.
TEST_F(ExtFileToolsTest, NamesWithBlanksQuotesAndNewlines)
{
    const QByteArray data = RandomBytes(10'000, true);
    const QString names[] = {QStringLiteral("a b  c.txt"), QStringLiteral("say \"hi\" 'there'.txt"),
                             QStringLiteral("two\nlines.txt"), QStringLiteral("-leading dash ;$(x)"),
                             QStringLiteral("Grüße ünd €.txt")};
    for (const QString& name : names) {
        WriteBytes(Path(name), data);
        TWinCopyThread copy(Path(name), Path(name + QStringLiteral(" copy")), nullptr, {coAttributes}, true);
        RunToEnd(copy);
        EXPECT_EQ(copy.ErrorCode(), 0) << qPrintable(name);
        EXPECT_TRUE(ReadBytes(Path(name + QStringLiteral(" copy"))) == data) << qPrintable(name);

        TWinCopyThread gzip(Path(name), Path(name + QStringLiteral(".gz")), nullptr, {coCompress, coVerify}, true);
        RunToEnd(gzip);
        EXPECT_EQ(gzip.ErrorCode(), 0) << qPrintable(name) << qPrintable(gzip.SysErrorMsg());
        EXPECT_TRUE(PythonGunzip(Path(name + QStringLiteral(".gz"))) == data) << qPrintable(name);
    }
}
#endif

#ifndef QV_THREAD_SANITIZER
// Not in the ThreadSanitizer build, as above: it starts processes between copies.
TEST_F(ExtFileToolsTest, GzipMembersPassGzipAndPythonAndTheVerification)
{
    struct Case
    {
        const char* name;
        qsizetype size;
        bool compressible;
    };
    const Case cases[] = {
        {"empty", 0, false}, {"one block", 1000, true}, {"many blocks", 3'000'000, true}, {"random", 700'000, false}};
    for (const Case& c : cases) {
        const QByteArray data = RandomBytes(c.size, c.compressible);
        const QString source = Path(QString::fromLatin1(c.name));
        const QString dest = source + QStringLiteral(".gz");
        WriteBytes(source, data);
        TWinCopyThread thread(source, dest, nullptr, {coCompress, coVerify, coTimeStamp}, true, 65536);
        RunToEnd(thread);
        EXPECT_EQ(thread.ErrorCode(), 0) << c.name << qPrintable(thread.SysErrorMsg());
        EXPECT_EQ(GzipTest(dest), 0) << c.name;
        EXPECT_TRUE(PythonGunzip(dest) == data) << c.name;
        const QByteArray member = ReadBytes(dest);
        EXPECT_EQ(member.mid(0, 4), QByteArray("\x1F\x8B\x08\x0C", 4)) << c.name;
        EXPECT_EQ(member.mid(32, qsizetype(strlen(c.name)) + 1), QByteArray(c.name, qsizetype(strlen(c.name)) + 1))
            << c.name;
        EXPECT_EQ(thread.Crc(), static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.constData()),
                                                            static_cast<uInt>(data.size()))))
            << c.name;
        if (c.size == 0) {
            EXPECT_EQ(thread.Ratio(), -1);
        } else if (c.compressible) {
            EXPECT_GT(thread.Ratio(), 0) << c.name;
            EXPECT_LT(thread.Ratio(), 700) << c.name;
        }
    }
}
#endif

TEST_F(ExtFileToolsTest, VerificationReadsWhatGzipWritesAndFindsDamage)
{
    const QByteArray data = RandomBytes(200'000, true);
    WriteBytes(Path("plain"), data);
    ASSERT_EQ(QProcess::execute(QStringLiteral("gzip"), {QStringLiteral("-k"), QStringLiteral("-6"), Path("plain")}),
              0);
    {
        TGzipVerifier verifier(Path("plain.gz"), data);
        EXPECT_EQ(verifier.Verify(), 0);
    }
    QByteArray member = ReadBytes(Path("plain.gz"));
    const QByteArray damaged[] = {
        QByteArray(member).replace(member.size() / 2, 1, QByteArray(1, static_cast<char>(~member[member.size() / 2]))),
        QByteArray(member).replace(member.size() - 8, 1, QByteArray(1, static_cast<char>(~member[member.size() - 8]))),
        member.left(member.size() - 100) + member.right(8),
    };
    for (const QByteArray& bytes : damaged) {
        WriteBytes(Path("damaged.gz"), bytes);
        TGzipVerifier verifier(Path("damaged.gz"), data);
        EXPECT_EQ(verifier.Verify(), CopyError::Verify);
    }
}

// A member that inflates to far more than its header declares is found one byte beyond the declared size: the
// verification does not inflate the rest.
TEST_F(ExtFileToolsTest, GzipVerificationStopsOneByteBeyondTheDeclaredSize)
{
    const QByteArray zeros(1 << 20, '\0');
    {
        THandleStream member(Path("bomb.gz"), fmCreate);
        QString message;
        ASSERT_EQ(WriteGzipHeader(&member, QStringLiteral("bomb"), 0, 0, message), 0);
        const int64_t start = member.pos();
        TZCompressionStream deflater(&member, zcDefault, -15);
        for (int i = 0; i < 32; ++i)
            deflater.Write(zeros.constData(), static_cast<int>(zeros.size()));
        deflater.Finish();
        const QByteArray declared(10, '\0');
        const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(declared.constData()), 10));
        ASSERT_EQ(PatchGzipSizes(&member, 0, crc, member.pos() - start, 10, message), 0);
    }
    TGzipVerifier verifier(Path("bomb.gz"), QByteArray(10, '\0'));
    int64_t inflated = 0;
    verifier.SetOnProgress([&inflated](TFileAction Action, int64_t Count, bool) {
        if (Action == acUnCompress)
            inflated = std::max(inflated, Count);
    });
    EXPECT_EQ(verifier.Verify(), CopyError::Verify);
    EXPECT_EQ(inflated, 11);
}

TEST_F(ExtFileToolsTest, ZipCopiesPassUnzip7zAndPythonAndTheVerification)
{
    for (const char* tool : {"unzip", "7z"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << "needs unzip and 7z (scripts/install-deps.sh)";
    }
    struct Case
    {
        const char* name;
        qsizetype size;
        TCopyOptions options;
        bool encrypted;
        bool device;
    };
    const TCopyOptions zip = {coZipCompress, coVerify, coTimeStamp};
    const Case cases[] = {
        {"stored.txt", 300'000, zip, false, false},
        {"deflated.txt", 3'000'000, zip + coCompress, false, false},
        {"empty.txt", 0, zip + coCompress, false, false},
        {"aes.txt", 1'000'000, zip, true, false},
        {"aes small.txt", 19, zip, true, false},
        {"aes empty.txt", 0, zip, true, false},
        {"device.txt", 200'000, {coZipCompress, coCompress}, false, true},
        {"aes device.txt", 200'000, {coZipCompress}, true, true},
    };
    for (const Case& c : cases) {
        const QByteArray data = RandomBytes(c.size, true);
        const QString source = Path(QString::fromLatin1(c.name));
        const QString dest = Path(QStringLiteral("out/") + QString::fromLatin1(c.name) + QStringLiteral(".zip"));
        WriteBytes(source, data);
        QDir().mkpath(Path("out"));
        TEncryption crypt(Password, 3, 65536);
        TEncryption* encryption = c.encrypted ? &crypt : nullptr;
        std::unique_ptr<TWinCopyThread> thread;
        if (c.device) {
            thread =
                std::make_unique<TWinCopyThread>(DeviceSource(source, std::make_shared<TPiecewiseDevice>(data), c.size),
                                                 dest, encryption, c.options, true);
        } else {
            thread = std::make_unique<TWinCopyThread>(source, dest, encryption, c.options, true, 65536);
        }
        RunToEnd(*thread);
        EXPECT_EQ(thread->ErrorCode(), 0) << c.name << ": " << qPrintable(thread->SysErrorMsg());
        EXPECT_EQ(thread->ErrorType(), ZipFlag) << c.name;
        if (c.encrypted) {
            const TToolResult test = RunTool(QStringLiteral("7z"), {"t", "-p" + QString::fromUtf8(Password), dest});
            EXPECT_EQ(test.ExitCode, 0) << c.name << test.Output.toStdString();
            if (c.size > 0) {
                EXPECT_NE(RunTool(QStringLiteral("7z"), {"t", "-pwrong", dest}).ExitCode, 0) << c.name;
            }
            const TToolResult out =
                RunTool(QStringLiteral("7z"), {"x", "-so", "-p" + QString::fromUtf8(Password), dest});
            EXPECT_TRUE(out.Output.contains(data)) << c.name;
            EXPECT_EQ(PythonZipEntry(dest, false), QByteArray(c.name) + '\n') << c.name;
        } else {
            EXPECT_EQ(RunTool(QStringLiteral("unzip"), {"-tq", dest}).ExitCode, 0) << c.name;
            EXPECT_EQ(PythonZipEntry(dest, true), QByteArray(c.name) + '\n' + Sha256Hex(data) + '\n') << c.name;
        }
    }
    EXPECT_EQ(Entries(Path("out")).filter(QStringLiteral(".qvcopy")), QStringList());
}

TEST_F(ExtFileToolsTest, EncryptedCopiesAndMembersDecryptToTheSource)
{
    const QByteArray data = RandomBytes(1'500'000, true);
    WriteBytes(Path("src.txt"), data);
    struct Case
    {
        const char* dest;
        TCopyOptions options;
        bool member;
        int type;
    };
    const Case cases[] = {
        {"copy.vke", {coVerify, coTimeStamp}, false, EncryptFlag},
        {"member.gz", {coCompress, coVerify, coTimeStamp}, true, GzipFlag},
    };
    for (const Case& c : cases) {
        TEncryption crypt(Password, 2, 65536);
        TWinCopyThread thread(Path("src.txt"), Path(c.dest), &crypt, c.options, true, 65536);
        RunToEnd(thread);
        EXPECT_EQ(thread.ErrorCode(), 0) << c.dest << ": " << qPrintable(thread.SysErrorMsg());
        EXPECT_EQ(thread.ErrorType(), c.type) << c.dest;
        const QByteArray written = ReadBytes(Path(c.dest));
        // Encrypted, the source's text must appear nowhere.
        EXPECT_FALSE(written.contains(data.mid(1000, 64))) << c.dest;
        EXPECT_TRUE(DecryptCopy(Path(c.dest), c.member) == data) << c.dest;
        if (c.member) {
            EXPECT_GT(thread.Ratio(), 0);
            EXPECT_LT(thread.Ratio(), 700);
            EXPECT_EQ(written.mid(written.size() - 8), QByteArray("\0\0\0\0", 4) + written.right(4));
        }
    }
    EXPECT_EQ(Entries(FDir.path()), (QStringList{"copy.vke", "member.gz", "src.txt"}));
}

// A byte that the disk keeps changed is found by the verification of every way, and the copy is not kept.
TEST_F(ExtFileToolsTest, VerificationFindsDamageInZipAndEncryptedCopies)
{
    const QByteArray data = RandomBytes(400'000, true);
    WriteBytes(Path("src.txt"), data);
    struct Case
    {
        const char* name;
        TCopyOptions options;
        bool encrypted;
        qint64 at;
        int code;
    };
    const Case cases[] = {
        {"zip stored", {coZipCompress, coVerify}, false, 200'000, CopyError::Verify | ZipFlag},
        // A changed byte of deflated data may inflate to the same text (another back-reference to equal bytes);
        // a changed byte of the CRC-32 in the local header never matches the inflated data.
        {"zip deflated", {coZipCompress, coCompress, coVerify}, false, 14, CopyError::Verify | ZipFlag},
        {"zip local header", {coZipCompress, coVerify}, false, 0, CopyError::IllegalHeader | ZipFlag},
        {"zip AES", {coZipCompress, coVerify}, true, 2'000, CopyError::Verify | ZipFlag},
        {"encrypted copy", {coVerify}, true, 200'000, CopyError::Verify | EncryptFlag},
        {"encrypted header", {coVerify}, true, 1, CopyError::Verify | EncryptFlag},
        {"encrypted member", {coCompress, coVerify}, true, 2'000, CopyError::Verify | GzipFlag},
    };
    for (const Case& c : cases) {
        WriteBytes(Path("dest"), "previous copy");
        TEncryption crypt(Password, 1, 65536);
        TDamagingDestination damaging(c.at);
        TScopedInstall<TCopyDestination> install(&damaging);
        TWinCopyThread thread(Path("src.txt"), Path("dest"), c.encrypted ? &crypt : nullptr, c.options + coOverwrite,
                              true, 65536);
        RunToEnd(thread);
        EXPECT_EQ(thread.ErrorCode(), c.code) << c.name;
        EXPECT_EQ(ReadBytes(Path("dest")), "previous copy") << c.name;
        EXPECT_EQ(Entries(FDir.path()), (QStringList{"dest", "src.txt"})) << c.name;
    }
}

TEST_F(ExtFileToolsTest, ZipAndEncryptedCopiesFailWithTheirCodeAndLeaveNothing)
{
    const QByteArray data = RandomBytes(300'000);
    WriteBytes(Path("src.bin"), data);
    struct Case
    {
        const char* name;
        TCopyOptions options;
        bool encrypted;
        qint64 limit;
        int code;
    };
    const Case cases[] = {
        {"zip, disk full in the data", {coZipCompress}, false, 100'000, CopyError::DiskFull | ZipFlag},
        {"zip, disk full in the directory", {coZipCompress}, false, 300'050, CopyError::WriteZip | ZipFlag},
        {"AES zip, disk full in the data", {coZipCompress}, true, 100'000, CopyError::DiskFull | ZipFlag},
        {"encrypted copy, disk full", {}, true, 100'000, CopyError::DiskFull | EncryptFlag},
        {"encrypted member, disk full", {coCompress}, true, 100'000, CopyError::DiskFull | GzipFlag},
    };
    for (const Case& c : cases) {
        TEncryption crypt(Password, 1, 65536);
        TFailingDestination failing(c.limit, false);
        TScopedInstall<TCopyDestination> install(&failing);
        TWinCopyThread thread(Path("src.bin"), Path("dest"), c.encrypted ? &crypt : nullptr, c.options, true, 65536);
        RunToEnd(thread);
        EXPECT_EQ(thread.ErrorCode(), c.code) << c.name;
        EXPECT_FALSE(thread.SysErrorMsg().isEmpty()) << c.name;
        EXPECT_EQ(Entries(FDir.path()), QStringList{"src.bin"}) << c.name;
    }
}

// An encrypting copy from a device stops reading while it is paused and goes on when resumed.
TEST_F(ExtFileToolsTest, PauseHoldsAnEncryptingCopyFromADevice)
{
    // Counts the reads and holds the twentieth until the test has paused the copy, so that the copy cannot end
    // before the pause, however the threads are scheduled.
    class TCountingDevice : public TPiecewiseDevice
    {
    public:
        using TPiecewiseDevice::TPiecewiseDevice;
        std::atomic<int> Reads{0};
        QSemaphore Held;

    protected:
        qint64 readData(char* data, qint64 maxSize) override
        {
            if (++Reads == 20)
                Held.acquire();
            QThread::usleep(200);
            return TPiecewiseDevice::readData(data, maxSize);
        }
    };
    const QByteArray data = RandomBytes(2'000'000);
    for (const TCopyOptions options : {TCopyOptions{}, TCopyOptions{coZipCompress}, TCopyOptions{coCompress}}) {
        auto device = std::make_shared<TCountingDevice>(data);
        TEncryption crypt(Password, 1, 4096);
        TWinCopyThread thread(DeviceSource("dev/x", device, data.size()), Path("dest"), &crypt, options + coOverwrite,
                              true);
        thread.start();
        for (const QDeadlineTimer deadline(30000); device->Reads < 20 && !deadline.hasExpired();)
            QThread::msleep(1);
        ASSERT_EQ(device->Reads, 20) << options.Bits();
        thread.SetPaused(true);
        device->Held.release();
        // The block being read is read to its end (ten times the time that takes), then no more.
        QThread::msleep(1000);
        const int reads = device->Reads;
        QThread::msleep(200);
        EXPECT_EQ(device->Reads, reads) << options.Bits();
        EXPECT_FALSE(thread.Done()) << options.Bits();
        thread.SetPaused(false);
        ASSERT_TRUE(thread.wait(60000));
        EXPECT_EQ(thread.ErrorCode(), 0) << options.Bits() << qPrintable(thread.SysErrorMsg());
    }
}

TEST_F(ExtFileToolsTest, PauseHoldsTheThreadAndCancelWakesIt)
{
    WriteBytes(Path("src"), RandomBytes(100'000));
    for (const bool cancel : {false, true}) {
        const QString dest = Path(cancel ? "cancelled" : "resumed");
        TWinCopyThread thread(Path("src"), dest, nullptr, {coCompress}, true, 4096);
        thread.SetPaused(true);
        thread.start();
        EXPECT_FALSE(thread.wait(200));
        EXPECT_FALSE(thread.Done());
        if (cancel)
            thread.CancelThread();
        else
            thread.SetPaused(false);
        ASSERT_TRUE(thread.wait(10000));
        EXPECT_TRUE(thread.Done());
        EXPECT_EQ(thread.ErrorCode(), cancel ? CopyError::UserBreak | GzipFlag : 0);
        EXPECT_EQ(QFile::exists(dest), !cancel);
    }
    EXPECT_EQ(Entries(FDir.path()), (QStringList{"resumed", "src"}));
}

TEST_F(ExtFileToolsTest, DeletingARunningOrPausedThreadEndsIt)
{
    WriteBytes(Path("src"), RandomBytes(100'000));
    auto thread =
        std::make_unique<TWinCopyThread>(Path("src"), Path("dest"), nullptr, TCopyOptions{coCompress}, true, 4096);
    thread->SetPaused(true);
    thread->start();
    thread.reset();
    EXPECT_EQ(Entries(FDir.path()), QStringList{"src"});
}

TEST_F(ExtFileToolsTest, OptionsChooseTheOperation)
{
    struct Case
    {
        TCopyOptions options;
        int type;
    };
    const Case cases[] = {{{}, 0x1000},
                          {{coCompress}, 0x2000},
                          {{coZipCompress}, 0x4000},
                          {{coZipCompress, coCompress}, 0x4000},
                          {{coVerify, coOverwrite}, 0x1000}};
    for (const Case& c : cases) {
        TWinCopyThread thread(Path("a"), Path("b"), nullptr, c.options, true);
        EXPECT_EQ(thread.ErrorType(), c.type) << c.options.Bits();
    }
}

#ifndef QV_THREAD_SANITIZER
// Not in the ThreadSanitizer build: its shadow memory would swamp the process's peak memory measured here.
// The resident memory a copy needs stays the same however large the file is.
TEST_F(ExtFileToolsTest, PeakMemoryDoesNotGrowWithTheFile)
{
    const QString source = Path("big");
    {
        QFile big(source);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        const QByteArray block = RandomBytes(1 << 20);
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(big.write(block), block.size());
    }
    auto peakKiB = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
        return -1LL;
    };
    const TCopyOptions ways[] = {{coCompress, coVerify}, {coVerify}};
    for (const TCopyOptions& options : ways) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        ASSERT_TRUE(clear.open(QIODevice::WriteOnly));
        clear.write("5");
        clear.close();
        const long long before = peakKiB();
        TWinCopyThread thread(source, Path("copy"), nullptr, options + coOverwrite, true);
        RunToEnd(thread);
        EXPECT_EQ(thread.ErrorCode(), 0);
        EXPECT_LT(peakKiB() - before, 48 * 1024) << options.Bits();
    }
}
#endif

} // namespace
