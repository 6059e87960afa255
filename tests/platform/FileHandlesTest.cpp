#include "platform/FileHandles.h"

#include "platform/WinErrors.h"
#include "tests/fakes/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& Path)
{
    return QFile::encodeName(Path);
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

} // namespace
