#include "platform/ShellOperations.h"

#include "platform/WinErrors.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/ScopedInstall.h"
#include "tests/fakes/SwappingRemoval.h"
#include "tests/fakes/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    WriteBytes(Root + QStringLiteral("/prefs.js"), "new prefs");
    WriteBytes(Root + QStringLiteral("/Mail/Local Folders/Inbox"), QByteArray(200000, 'm'));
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
    WriteBytes(Root + QStringLiteral("/prefs.js"), "old prefs");
    WriteBytes(Root + QStringLiteral("/keep.txt"), "kept");
}

void ExpectMergedProfile(const QString& Source, const QString& Dest)
{
    EXPECT_FALSE(QFileInfo::exists(Source));
    EXPECT_EQ(ReadBytes(Dest + QStringLiteral("/prefs.js")), "new prefs");
    EXPECT_EQ(ReadBytes(Dest + QStringLiteral("/keep.txt")), "kept");
    EXPECT_EQ(ReadBytes(Dest + QStringLiteral("/Mail/Local Folders/Inbox")), QByteArray(200000, 'm'));
    EXPECT_EQ(ModeOf(Dest + QStringLiteral("/prefs.js")), mode_t(0600));
    EXPECT_EQ(QFileInfo(Dest + QStringLiteral("/prefs.js")).lastModified(),
              QDateTime(QDate(2020, 5, 17), QTime(8, 30)));
    EXPECT_EQ(LinkTarget(Dest + QStringLiteral("/lock")), "127.0.0.1:+4242");
    QStringList names =
        QDir(Dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    names.sort();
    EXPECT_EQ(names.join(u' '), QStringLiteral("Mail keep.txt lock prefs.js"));
}

// Moves the profile of MakeProfile with Move to a destination that already holds part of it and checks the merge.
void ExpectMoveMerges(int (*Move)(const QString&, const QString&), const QString& Source, const QString& Dest)
{
    MakeProfile(Source);
    MakeExistingTarget(Dest);
    ASSERT_EQ(Move(Source, Dest), WinError::Success);
    ExpectMergedProfile(Source, Dest);
}

TEST(ShellOperationsTest, MoveByCopyMergesIntoAnExistingFolder)
{
    QTemporaryDir dir;
    ExpectMoveMerges(ShellOperations::MoveByCopy, dir.filePath(QStringLiteral("profile")),
                     dir.filePath(QStringLiteral("new/profile")));
}

TEST(ShellOperationsTest, MoveMergesOnTheSameAndAcrossFileSystems)
{
    QTemporaryDir here;
    const QString dest = here.filePath(QStringLiteral("new/profile"));
    ExpectMoveMerges(ShellOperations::MoveItem, here.filePath(QStringLiteral("profile")), dest);
    if (HasFatalFailure())
        return;
    QTemporaryDir other(QStringLiteral("/dev/shm/qv-shell-XXXXXX"));
    if (!other.isValid() || DeviceOf(other.path()) == DeviceOf(here.path()))
        GTEST_SKIP() << "no second file system at /dev/shm";
    ASSERT_EQ(ShellOperations::DeleteItem(dest), WinError::Success);
    ExpectMoveMerges(ShellOperations::MoveItem, other.filePath(QStringLiteral("profile")), dest);
}

TEST(ShellOperationsTest, CopyingAFolderIntoItselfIsRefused)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a"));
    WriteBytes(source + QStringLiteral("/f"), "x");
    EXPECT_EQ(ShellOperations::CopyItem(source, source + QStringLiteral("/b")), WinError::InvalidParameter);
    EXPECT_EQ(ShellOperations::MoveByCopy(dir.filePath(QStringLiteral("a/")), source + QStringLiteral("/../a/c")),
              WinError::InvalidParameter);
    EXPECT_EQ(QDir(source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("f")});
    EXPECT_EQ(ShellOperations::MoveItem(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("x"))),
              WinError::FileNotFound);
}

// A folder of the copy that another process swaps for a link while its files are copied (the mail folder's move
// into a folder that others may write): the copy stops with the link's code and nothing reaches the folder the link
// points to, even where that folder was made to look like the one it replaced.
TEST(ShellOperationsTest, AFolderSwappedForALinkDuringAVerifiedCopyTakesNothing)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("profile"));
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    WriteBytes(source + QStringLiteral("/Mail/Local Folders/Inbox"), QByteArray(200000, 'm'));
    WriteBytes(source + QStringLiteral("/Mail/Local Folders/Sent"), QByteArray(200000, 's'));
    ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/Local Folders")));
    ASSERT_TRUE(QDir().mkpath(target));
    TOpenFolder::TPtr from;
    ASSERT_EQ(TOpenFolder::OpenRoot(source, false, from), WinError::Success);
    TOpenFolder::TPtr dest;
    ASSERT_EQ(TOpenFolder::OpenRoot(target, false, dest), WinError::Success);
    bool swapped = false;
    TOpenFolder::TEntryStamps copied;
    const int rc = ShellOperations::CopyFolderVerified(
        *from, *dest,
        [&](qint64) {
            if (!swapped && QFileInfo(target + QStringLiteral("/Mail/Local Folders")).isDir()) {
                swapped = QFile::rename(target + QStringLiteral("/Mail"), target + QStringLiteral("/Mail.moved")) &&
                          QFile::link(elsewhere, target + QStringLiteral("/Mail"));
            }
            return true;
        },
        copied);
    EXPECT_TRUE(swapped);
    EXPECT_EQ(rc, WinError::StoppedOnSymlink);
    EXPECT_EQ(QDir(elsewhere + QStringLiteral("/Local Folders"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

TEST(ShellOperationsTest, DeleteRemovesLinksNotWhatTheyPointAt)
{
    QTemporaryDir dir;
    WriteBytes(dir.filePath(QStringLiteral("outside/precious")), "keep me");
    WriteBytes(dir.filePath(QStringLiteral("tree/sub/file")), "x");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), dir.filePath(QStringLiteral("tree/sub/link"))));
    EXPECT_EQ(ShellOperations::DeleteItem(dir.filePath(QStringLiteral("tree"))), WinError::Success);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("tree"))));
    EXPECT_EQ(ReadBytes(dir.filePath(QStringLiteral("outside/precious"))), "keep me");
    EXPECT_EQ(ShellOperations::DeleteItem(dir.filePath(QStringLiteral("tree"))), WinError::FileNotFound);
}

TEST(ShellOperationsTest, DeleteFolderTreeCountsAndStaysInsideTheFolder)
{
    QTemporaryDir dir;
    const auto path = [&dir](const char* Rel) { return dir.filePath(QLatin1String(Rel)); };
    WriteBytes(path("del/one.txt"), "1");
    WriteBytes(path("del/ro.txt"), "r");
    ASSERT_EQ(::chmod(QFile::encodeName(path("del/ro.txt")).constData(), 0444), 0);
    WriteBytes(path("del/sub/two.txt"), "2");
    ASSERT_EQ(::chmod(QFile::encodeName(path("del/sub")).constData(), 0555), 0);
    QDir().mkpath(path("del/empty"));
    // Links to a folder and a file outside: deleted as links, their targets stay.
    WriteBytes(path("outside/keep.txt"), "k");
    ASSERT_TRUE(QFile::link(path("outside"), path("del/dirlink")));
    ASSERT_TRUE(QFile::link(path("outside/keep.txt"), path("del/filelink")));

    ShellOperations::TDeleteCounts counts;
    ShellOperations::DeleteFolderTree(path("del"), counts);
    EXPECT_EQ(counts.Errors, 0u);
    EXPECT_EQ(counts.Dirs, 3u);  // del, sub, empty
    EXPECT_EQ(counts.Files, 5u); // one, ro, two and the two links
    EXPECT_FALSE(QFileInfo::exists(path("del")));
    EXPECT_EQ(ReadBytes(path("outside/keep.txt")), "k");

    // A missing folder and a link to a folder are left alone.
    ShellOperations::TDeleteCounts none;
    ShellOperations::DeleteFolderTree(path("missing"), none);
    ASSERT_TRUE(QFile::link(path("outside"), path("toplink")));
    ShellOperations::DeleteFolderTree(path("toplink"), none);
    EXPECT_EQ(none.Dirs + none.Files + none.Errors, 0u);
    EXPECT_TRUE(QFileInfo(path("toplink")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(path("outside/keep.txt")));
}

// Another process swaps a folder of the tree for a link to a folder of the user's after the delete saw it as a
// folder and before it went in: the delete never enters it, and nothing where the link points is touched.
TEST(ShellOperationsTest, DeletesNeverEnterAFolderSwappedForALink)
{
    const std::function<bool(const QString&)> deletes[] = {
        [](const QString& Folder) { return ShellOperations::DeleteItem(Folder) != WinError::Success; },
        [](const QString& Folder) {
            ShellOperations::TDeleteCounts counts;
            ShellOperations::DeleteFolderTree(Folder, counts);
            return counts.Errors != 0;
        },
    };
    for (const auto& remove : deletes) {
        QTemporaryDir dir;
        const auto path = [&dir](const char* Rel) { return dir.filePath(QLatin1String(Rel)); };
        for (const char* name : {"own/a", "own/b", "own/c", "own/deep/d"})
            WriteBytes(path(name), "mine");
        WriteBytes(path("tree/top.txt"), "t");
        WriteBytes(path("tree/sub/one.txt"), "1");
        WriteBytes(path("tree/sub/inner/two.txt"), "2");
        TSwappingRemoval swap(path("tree/sub"), path("aside"), path("own"));
        TScopedInstall<TOpenFolder::TRemoveSteps> install(&swap);
        EXPECT_TRUE(remove(path("tree"))) << "what stays is a failure";
        EXPECT_TRUE(swap.Swapped());
        for (const char* name : {"own/a", "own/b", "own/c", "own/deep/d"})
            EXPECT_EQ(ReadBytes(path(name)), "mine") << name;
        EXPECT_EQ(ReadBytes(path("aside/inner/two.txt")), "2");
        EXPECT_FALSE(QFileInfo::exists(path("tree/top.txt")));
    }
}

TEST(ShellOperationsTest, AFailedMoveToTheTrashLeavesTheItemWhereItWas)
{
    QTemporaryDir dir;
    WriteBytes(dir.filePath(QStringLiteral("plain")), "x");
    WriteBytes(dir.filePath(QStringLiteral("folder/mail")), "mail");
    // The data folder lies below a plain file, so no home trash can be made. The current folder is
    // watched as well: the trash must not end up there either.
    TScopedEnvVar dataHome("XDG_DATA_HOME", dir.filePath(QStringLiteral("plain/data")));
    QTemporaryDir cwd;
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    const int result = ShellOperations::TrashItem(dir.filePath(QStringLiteral("folder")));
    QDir::setCurrent(oldCwd);

    EXPECT_NE(result, WinError::Success);
    EXPECT_EQ(ReadBytes(dir.filePath(QStringLiteral("folder/mail"))), "mail");
    EXPECT_TRUE(QDir(cwd.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

} // namespace
