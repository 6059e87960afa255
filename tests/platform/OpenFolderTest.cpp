#include "platform/OpenFolder.h"

#include "platform/WinErrors.h"
#include "tests/fakes/ScopedUmask.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class OpenFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(QDir().mkpath(Path("root/a/b")));
        ASSERT_TRUE(QDir().mkpath(Path("elsewhere")));
        ASSERT_TRUE(QFile::link(Path("elsewhere"), Path("root/link")));
        WriteBytes(Path("root/file"), "file");
        ASSERT_EQ(TOpenFolder::OpenRoot(Path("root"), false, FRoot), WinError::Success);
    }

    QString Path(const QString& Name) const { return FDir.filePath(Name); }

    QTemporaryDir FDir;
    TOpenFolder::TPtr FRoot;
};

// A root that cannot be made gives the code of the step that failed, not of a later look at the whole path: a folder
// without write or search permission on the way denies it, an entry that is no folder is none. A link on the way
// is the user's own and followed.
TEST_F(OpenFolderTest, RootThatCannotBeMadeGivesItsCause)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    ASSERT_TRUE(QDir().mkpath(Path("closed")));
    ASSERT_TRUE(QDir().mkpath(Path("hidden")));
    ASSERT_TRUE(QFile::setPermissions(Path("closed"), QFile::ReadOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::setPermissions(Path("hidden"), QFile::ReadOwner | QFile::WriteOwner));
    const std::pair<const char*, int> cases[] = {
        {"root/new/newer", WinError::Success},  {"root/link/new", WinError::Success},
        {"closed/new", WinError::AccessDenied}, {"closed/new/newer", WinError::AccessDenied},
        {"hidden/new", WinError::AccessDenied}, {"root/file/new", WinError::PathNotFound},
    };
    for (const auto& [path, code] : cases) {
        TOpenFolder::TPtr folder;
        EXPECT_EQ(TOpenFolder::OpenRoot(Path(path), true, folder), code) << path;
        EXPECT_EQ(folder != nullptr, code == WinError::Success) << path;
        if (folder) {
            EXPECT_EQ(folder->Path(), Path(path));
        }
    }
    EXPECT_TRUE(QFileInfo(Path("elsewhere/new")).isDir());
    QFile::setPermissions(Path("closed"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(Path("hidden"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Folders below the root are opened and made from their parents, never through a link; what fails names the entry.
TEST_F(OpenFolderTest, StepsDownWithoutFollowingALink)
{
    struct Case
    {
        const char* path;
        bool create;
        int code;
        const char* failed; // below the test's folder
    };
    const Case cases[] = {
        {"a/b", false, WinError::Success, ""},
        {"a/new/newer", true, WinError::Success, ""},
        {"a/missing", false, WinError::FileNotFound, "root/a/missing"},
        {"link", true, WinError::StoppedOnSymlink, "root/link"},
        {"link/made", true, WinError::StoppedOnSymlink, "root/link"},
        {"file/x", true, WinError::Directory, "root/file"},
        {"a/../link", true, WinError::InvalidName, "root/a/.."},
    };
    for (const Case& c : cases) {
        TOpenFolder::TPtr folder;
        QString failed;
        EXPECT_EQ(FRoot->OpenPath(QString::fromLatin1(c.path), c.create, folder, failed), c.code) << c.path;
        EXPECT_EQ(failed, *c.failed != 0 ? Path(c.failed) : QString()) << c.path;
        EXPECT_EQ(folder != nullptr, c.code == WinError::Success) << c.path;
        if (folder != nullptr) {
            EXPECT_EQ(folder->Path(), Path("root/") + c.path);
        }
    }
    EXPECT_TRUE(QFileInfo(Path("root/a/new/newer")).isDir());
    EXPECT_EQ(QDir(Path("elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// A folder that was swapped for a link, or for another folder, after it was opened is told apart from one that is
// still in place; the files it takes meanwhile stay in the folder opened.
TEST_F(OpenFolderTest, CheckInPlaceFindsAFolderSwappedAfterItWasOpened)
{
    struct Case
    {
        const char* name;
        std::function<bool()> swap;
        int code;
        const char* failed;
    };
    const Case cases[] = {
        {"in place", [] { return true; }, WinError::Success, ""},
        {"link",
         [this] {
             return QFile::rename(Path("root/a"), Path("root/a.moved")) &&
                    QFile::link(Path("elsewhere"), Path("root/a"));
         },
         WinError::StoppedOnSymlink, "root/a"},
        {"other folder",
         [this] { return QFile::rename(Path("root/a"), Path("root/a.moved")) && QDir().mkpath(Path("root/a/b")); },
         WinError::SharingViolation, "root/a/b"},
        {"gone", [this] { return QFile::rename(Path("root/a"), Path("root/a.moved")); }, WinError::FileNotFound,
         "root/a"},
    };
    for (const Case& c : cases) {
        QFile::remove(Path("root/a"));
        QDir(Path("root/a")).removeRecursively();
        QDir(Path("root/a.moved")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Path("root/a/b")));
        TOpenFolder::TPtr folder;
        QString failed;
        ASSERT_EQ(FRoot->OpenPath(QStringLiteral("a/b"), false, folder, failed), WinError::Success);
        ASSERT_TRUE(c.swap()) << c.name;
        EXPECT_EQ(folder->CheckInPlace(failed), c.code) << c.name;
        EXPECT_EQ(failed, *c.failed != 0 ? Path(c.failed) : QString()) << c.name;
        int handle = -1;
        ASSERT_EQ(folder->CreateLocked(QStringLiteral("new"), handle), WinError::Success) << c.name;
        ::close(handle);
        EXPECT_TRUE(
            QFileInfo::exists(Path(QFileInfo::exists(Path("root/a.moved")) ? "root/a.moved/b/new" : "root/a/b/new")))
            << c.name;
        EXPECT_EQ(QDir(Path("elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList()) << c.name;
    }
}

mode_t ModeOf(const QString& Path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(Path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A folder made for a copy gets its source's bits whatever the umask, without set-id or sticky bits and never more
// open than the source; without a source's access it gets the usual mode; a folder that was there stays as it is.
TEST_F(OpenFolderTest, MadeFoldersTakeTheirSourcesAccess)
{
    const TScopedUmask umask(022);
    const uint32_t own = ::getegid();
    // Another group than the user's: given to the copy where the system lets it, else its bits go.
    const bool canChown = ::geteuid() == 0;
    struct Case
    {
        const char* name;
        std::optional<TOpenFolder::TAccess> access;
        mode_t mode;
    };
    const Case cases[] = {
        {"private", TOpenFolder::TAccess{0700, own}, 0700},
        {"group", TOpenFolder::TAccess{0750, own}, 0750},
        {"set-id", TOpenFolder::TAccess{06705, own}, 0705},
        {"read-only", TOpenFolder::TAccess{0550, own}, 0750},
        {"sticky", TOpenFolder::TAccess{01777, own}, 0755},
        {"other group", TOpenFolder::TAccess{0770, 0}, mode_t(canChown ? 0770 : 0700)},
        {"no source", std::nullopt, 0755},
    };
    for (const Case& c : cases) {
        TOpenFolder::TPtr folder;
        QString failed;
        const QString path = QStringLiteral("made/") + c.name;
        ASSERT_EQ(FRoot->OpenPath(path, true, folder, failed, [&](qsizetype) { return c.access; }), WinError::Success)
            << c.name;
        EXPECT_EQ(ModeOf(Path("root/") + path), c.mode) << c.name;
        EXPECT_EQ(ModeOf(Path("root/made")), c.mode) << "each folder made: " << c.name;
        QDir(Path("root/made")).removeRecursively();
    }

    ASSERT_EQ(::chmod(QFile::encodeName(Path("root/a")).constData(), 0751), 0);
    TOpenFolder::TPtr folder;
    QString failed;
    ASSERT_EQ(FRoot->OpenPath(QStringLiteral("a/b"), true, folder, failed,
                              [](qsizetype) {
                                  return std::optional(TOpenFolder::TAccess{0700, 0});
                              }),
              WinError::Success);
    EXPECT_EQ(ModeOf(Path("root/a")), mode_t(0751));
    EXPECT_EQ(ModeOf(Path("root/a/b")), mode_t(0755));
}

} // namespace
