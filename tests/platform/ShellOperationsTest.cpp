#include "platform/ShellOperations.h"

#include "platform/WinErrors.h"
#include "tests/fakes/ScopedEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void WriteFile(const QString& FileName, const QByteArray& Data)
{
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Data);
}

QByteArray ReadFile(const QString& FileName)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

mode_t ModeOf(const QString& Path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QByteArray LinkTarget(const QString& Path)
{
    char buffer[256];
    const ssize_t n = ::readlink(QFile::encodeName(Path).constData(), buffer, sizeof(buffer));
    return n >= 0 ? QByteArray(buffer, n) : QByteArray();
}

dev_t DeviceOf(const QString& Path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(Path).constData(), &st) == 0 ? st.st_dev : 0;
}

// A mail folder as a move meets it: nested folders, a file with its own permissions and time, and the
// dangling "lock" link a running mail program leaves behind.
void MakeProfile(const QString& Root)
{
    WriteFile(Root + QStringLiteral("/prefs.js"), "new prefs");
    WriteFile(Root + QStringLiteral("/Mail/Local Folders/Inbox"), QByteArray(200000, 'm'));
    QFile::setPermissions(Root + QStringLiteral("/prefs.js"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile file(Root + QStringLiteral("/prefs.js"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime(QDate(2020, 5, 17), QTime(8, 30)), QFileDevice::FileModificationTime);
    file.close();
    ASSERT_TRUE(QFile::link(QStringLiteral("127.0.0.1:+4242"), Root + QStringLiteral("/lock")));
}

// The destination already holds the folder with an old file of the same name and one of its own.
void MakeExistingTarget(const QString& Root)
{
    WriteFile(Root + QStringLiteral("/prefs.js"), "old prefs");
    WriteFile(Root + QStringLiteral("/keep.txt"), "kept");
}

void ExpectMergedProfile(const QString& Source, const QString& Dest)
{
    EXPECT_FALSE(QFileInfo::exists(Source));
    EXPECT_EQ(ReadFile(Dest + QStringLiteral("/prefs.js")), "new prefs");
    EXPECT_EQ(ReadFile(Dest + QStringLiteral("/keep.txt")), "kept");
    EXPECT_EQ(ReadFile(Dest + QStringLiteral("/Mail/Local Folders/Inbox")), QByteArray(200000, 'm'));
    EXPECT_EQ(ModeOf(Dest + QStringLiteral("/prefs.js")), mode_t(0600));
    EXPECT_EQ(QFileInfo(Dest + QStringLiteral("/prefs.js")).lastModified(),
              QDateTime(QDate(2020, 5, 17), QTime(8, 30)));
    EXPECT_EQ(LinkTarget(Dest + QStringLiteral("/lock")), "127.0.0.1:+4242");
    QStringList names =
        QDir(Dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    names.sort();
    EXPECT_EQ(names.join(u' '), QStringLiteral("Mail keep.txt lock prefs.js"));
}

TEST(ShellOperationsTest, MoveByCopyMergesIntoAnExistingFolder)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("profile"));
    const QString dest = dir.filePath(QStringLiteral("new/profile"));
    MakeProfile(source);
    MakeExistingTarget(dest);
    ASSERT_EQ(ShellOperations::MoveByCopy(source, dest), WinError::Success);
    ExpectMergedProfile(source, dest);
}

TEST(ShellOperationsTest, MoveMergesOnTheSameAndAcrossFileSystems)
{
    QTemporaryDir here;
    const QString dest = here.filePath(QStringLiteral("new/profile"));
    {
        const QString source = here.filePath(QStringLiteral("profile"));
        MakeProfile(source);
        MakeExistingTarget(dest);
        ASSERT_EQ(ShellOperations::MoveItem(source, dest), WinError::Success);
        ExpectMergedProfile(source, dest);
    }
    QTemporaryDir other(QStringLiteral("/dev/shm/qv-shell-XXXXXX"));
    if (!other.isValid() || DeviceOf(other.path()) == DeviceOf(here.path()))
        GTEST_SKIP() << "no second file system at /dev/shm";
    ASSERT_EQ(ShellOperations::DeleteItem(dest), WinError::Success);
    const QString source = other.filePath(QStringLiteral("profile"));
    MakeProfile(source);
    MakeExistingTarget(dest);
    ASSERT_EQ(ShellOperations::MoveItem(source, dest), WinError::Success);
    ExpectMergedProfile(source, dest);
}

TEST(ShellOperationsTest, CopyingAFolderIntoItselfIsRefused)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a"));
    WriteFile(source + QStringLiteral("/f"), "x");
    EXPECT_EQ(ShellOperations::CopyItem(source, source + QStringLiteral("/b")), WinError::InvalidParameter);
    EXPECT_EQ(ShellOperations::MoveByCopy(dir.filePath(QStringLiteral("a/")), source + QStringLiteral("/../a/c")),
              WinError::InvalidParameter);
    EXPECT_EQ(QDir(source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("f")});
    EXPECT_EQ(ShellOperations::MoveItem(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("x"))),
              WinError::FileNotFound);
}

TEST(ShellOperationsTest, DeleteRemovesLinksNotWhatTheyPointAt)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("outside/precious")), "keep me");
    WriteFile(dir.filePath(QStringLiteral("tree/sub/file")), "x");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), dir.filePath(QStringLiteral("tree/sub/link"))));
    EXPECT_EQ(ShellOperations::DeleteItem(dir.filePath(QStringLiteral("tree"))), WinError::Success);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("tree"))));
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("outside/precious"))), "keep me");
    EXPECT_EQ(ShellOperations::DeleteItem(dir.filePath(QStringLiteral("tree"))), WinError::FileNotFound);
}

TEST(ShellOperationsTest, AFailedMoveToTheTrashLeavesTheItemWhereItWas)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("plain")), "x");
    WriteFile(dir.filePath(QStringLiteral("folder/mail")), "mail");
    // The data folder lies below a plain file, so no home trash can be made. The current folder is
    // watched as well: the trash must not end up there either.
    TScopedEnvVar dataHome("XDG_DATA_HOME", dir.filePath(QStringLiteral("plain/data")));
    QTemporaryDir cwd;
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    const int result = ShellOperations::TrashItem(dir.filePath(QStringLiteral("folder")));
    QDir::setCurrent(oldCwd);

    EXPECT_NE(result, WinError::Success);
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("folder/mail"))), "mail");
    EXPECT_TRUE(QDir(cwd.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

} // namespace
