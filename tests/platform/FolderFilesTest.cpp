#include "platform/FolderFiles.h"

#include "platform/WinErrors.h"
#include "tests/fakes/ScopedUmask.h"
#include "tests/fakes/TestAccess.h"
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

mode_t ModeOf(const QString& Path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(Path).constData(), &status) == 0 ? status.st_mode : 0;
}

// A folder that others may write, and a file of the user's outside it that a link there points to.
class FolderFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Shared = Dir.filePath("shared");
        ASSERT_TRUE(QDir().mkpath(Shared));
        ASSERT_EQ(::chmod(QFile::encodeName(Shared).constData(), 01777), 0);
        Victim = Dir.filePath("victim");
        WriteBytes(Victim, "the user's own file");
        ASSERT_EQ(::chmod(QFile::encodeName(Victim).constData(), 0600), 0);
    }

    // The names in the shared folder, hidden ones included: a leftover new file would show here.
    QStringList SharedEntries() const
    {
        return QDir(Shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir Dir;
    QString Shared, Victim;
    TScopedUmask Mask{022};
};

// In a shared folder whatever lies at the name is replaced by a regular file, never written through; only a
// folder is refused and kept. No new file is left behind either way.
TEST_F(FolderFilesTest, WholeFileInASharedFolderReplacesWhatLiesAtItsName)
{
    struct Case
    {
        const char* Name;
        std::function<void(const QString&)> Place; // puts something at the name
        bool Private;
        int Result;
        mode_t Mode; // of the written file
    };
    const Case cases[] = {
        {"nothing", [](const QString&) {}, false, 0, 0644},
        {"nothing, private", [](const QString&) {}, true, 0, 0600},
        {"a file of its own mode",
         [](const QString& Name) {
             WriteBytes(Name, "old");
             ::chmod(QFile::encodeName(Name).constData(), 0640);
         },
         false, 0, 0640},
        {"a readable file, private",
         [](const QString& Name) {
             WriteBytes(Name, "old");
             ::chmod(QFile::encodeName(Name).constData(), 0644);
         },
         true, 0, 0600},
        {"a link to the user's file", [this](const QString& Name) { QFile::link(Victim, Name); }, false, 0, 0644},
        {"a link to a missing file", [this](const QString& Name) { QFile::link(Dir.filePath("made"), Name); }, false, 0,
         0644},
        {"a FIFO", [](const QString& Name) { ::mkfifo(QFile::encodeName(Name).constData(), 0666); }, false, 0, 0644},
        {"a folder", [](const QString& Name) { QDir().mkpath(Name + "/kept"); }, false, WinError::AccessDenied, 0},
    };
    for (const Case& c : cases) {
        const QString name = Shared + "/bu-profiles.ini";
        c.Place(name);
        EXPECT_EQ(FolderFiles::WriteWhole(name, "[S]\r\nK=new\r\n", TFilePlace::Shared, c.Private), c.Result) << c.Name;
        if (c.Result == WinError::Success) {
            EXPECT_EQ(ModeOf(name), S_IFREG | c.Mode) << c.Name;
            EXPECT_EQ(ReadBytes(name), "[S]\r\nK=new\r\n") << c.Name;
        } else {
            EXPECT_TRUE(QFileInfo(name + "/kept").isDir()) << c.Name;
        }
        EXPECT_EQ(SharedEntries(), QStringList{"bu-profiles.ini"}) << c.Name;
        EXPECT_EQ(ReadBytes(Victim), "the user's own file") << c.Name;
        EXPECT_EQ(ModeOf(Victim), S_IFREG | 0600u) << c.Name;
        EXPECT_FALSE(QFileInfo::exists(Dir.filePath("made"))) << c.Name;
        QDir(name).removeRecursively();
        QFile::remove(name);
    }
}

// In the user's own folder a link is kept and the file it points to is written: people keep their settings in
// linked files.
TEST_F(FolderFilesTest, WholeFileInTheUsersOwnFolderIsWrittenThroughALink)
{
    const QString own = Dir.filePath("own");
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_TRUE(QFile::link(Victim, own + "/settings.ini"));
    EXPECT_EQ(FolderFiles::WriteWhole(own + "/settings.ini", "new", TFilePlace::Own, false), WinError::Success);
    EXPECT_TRUE(QFileInfo(own + "/settings.ini").isSymLink());
    EXPECT_EQ(ReadBytes(Victim), "new");
}

TEST_F(FolderFilesTest, LogInASharedFolderIsNeitherReachedThroughALinkNorAnotherUsersFile)
{
    const QString log = Shared + "/SmtpLog.txt";
    const auto append = [](const QString& Name, TFilePlace Place, const QByteArray& Bytes) {
        int handle = -1;
        const int rc = FolderFiles::OpenForAppend(Name, Place, handle);
        if (rc == WinError::Success) {
            EXPECT_EQ(::write(handle, Bytes.constData(), static_cast<size_t>(Bytes.size())), Bytes.size());
            ::close(handle);
        }
        return rc;
    };

    // Made for the owner alone, then appended to.
    EXPECT_EQ(append(log, TFilePlace::Shared, "one\n"), WinError::Success);
    EXPECT_EQ(append(log, TFilePlace::Shared, "two\n"), WinError::Success);
    EXPECT_EQ(ReadBytes(log), "one\ntwo\n");
    EXPECT_EQ(ModeOf(log), S_IFREG | 0600u);

    // A link there is refused, in its own folder followed.
    ASSERT_TRUE(QFile::remove(log));
    ASSERT_TRUE(QFile::link(Victim, log));
    EXPECT_EQ(append(log, TFilePlace::Shared, "three\n"), WinError::StoppedOnSymlink);
    EXPECT_EQ(ReadBytes(Victim), "the user's own file");
    EXPECT_EQ(append(log, TFilePlace::Own, "!"), WinError::Success);
    EXPECT_EQ(ReadBytes(Victim), "the user's own file!");
    // Left to work out the place from the folder, the open does the same.
    int handle = -1;
    EXPECT_EQ(FolderFiles::OpenForAppend(log, handle), WinError::StoppedOnSymlink);
    const QString ownLink = Dir.filePath("victim-link.log");
    ASSERT_TRUE(QFile::link(Victim, ownLink));
    ASSERT_EQ(FolderFiles::OpenForAppend(ownLink, handle), WinError::Success);
    ::close(handle);

    // A FIFO is refused at once instead of waiting for a reader, and so is a folder.
    ASSERT_TRUE(QFile::remove(log));
    ASSERT_EQ(::mkfifo(QFile::encodeName(log).constData(), 0666), 0);
    EXPECT_EQ(append(log, TFilePlace::Shared, "four\n"), WinError::BadFileType);
    EXPECT_EQ(append(Shared, TFilePlace::Shared, "five\n"), WinError::BadFileType);
    // A link in the user's own folder leads to what is judged as the file itself.
    const QString link = Dir.filePath("own-link.log");
    ASSERT_TRUE(QFile::link(log, link));
    EXPECT_EQ(append(link, TFilePlace::Own, "six\n"), WinError::BadFileType);
}

// A folder that the user's private group may write is the user's own too (platform/WriteAccess.h judges that);
// one that a group with other members may write is not.
TEST_F(FolderFilesTest, PlaceOfAFileIsOwnOnlyInAFolderNobodyElseWrites)
{
    const TTestGroups groups = TTestGroups::OfTestUser();
    struct Case
    {
        mode_t Mode;
        std::optional<gid_t> Group; // none: as it is
        TFilePlace Place;
    };
    QList<Case> cases = {
        {0700, {}, TFilePlace::Own},
        {0755, {}, TFilePlace::Own},
        {0757, {}, TFilePlace::Shared},
        {01777, {}, TFilePlace::Shared},
    };
    if (groups.Private && groups.Listed)
        cases += {{0775, groups.Private, TFilePlace::Own}, {0775, groups.Listed, TFilePlace::Shared}};
    const QString folder = Dir.filePath("jobs");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const Case& c : cases) {
        const QByteArray path = QFile::encodeName(folder);
        ASSERT_EQ(::chown(path.constData(), static_cast<uid_t>(-1), c.Group.value_or(static_cast<gid_t>(-1))), 0);
        ASSERT_EQ(::chmod(path.constData(), c.Mode), 0);
        EXPECT_EQ(FolderFiles::PlaceOfFile(folder + "/tb-x.buj"), c.Place) << std::oct << c.Mode;
    }
    EXPECT_EQ(FolderFiles::PlaceOfFile(Dir.filePath("missing/tb-x.buj")), TFilePlace::Shared);
}

} // namespace
