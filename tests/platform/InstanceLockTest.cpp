#include "platform/InstanceLock.h"

#include "platform/WinErrors.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(InstanceLock, OneHolderAtATime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("settings.ini.lock");
    TInstanceLock first;
    ASSERT_EQ(first.Acquire(name), WinError::Success);
    EXPECT_TRUE(first.Held());
    TInstanceLock second;
    EXPECT_EQ(second.Acquire(name), WinError::LockViolation);
    EXPECT_FALSE(second.Held());

    // Handed on, the lock stays held; given up, it is free.
    TInstanceLock moved = std::move(first);
    EXPECT_EQ(second.Acquire(name), WinError::LockViolation);
    moved.Release();
    EXPECT_EQ(second.Acquire(name), WinError::Success);

    // A link in the lock file's place is not followed.
    const QString link = dir.filePath("link.lock");
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), link));
    TInstanceLock third;
    EXPECT_NE(third.Acquire(link), WinError::Success);
    EXPECT_FALSE(QFile::exists(dir.filePath("elsewhere")));
}

// A lock file that cannot be opened or locked gives its cause, never a lock that keeps no one out.
TEST(InstanceLock, AFileThatTakesNoLockSaysWhy)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root opens files that their mode closes";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("folder.lock");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString link = dir.filePath("link.lock");
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), link));
    const QString fifo = dir.filePath("fifo.lock");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString closed = dir.filePath("closed.lock");
    QFile file(closed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::setPermissions(closed, QFile::WriteOwner));
    const QString socket = dir.filePath("socket.lock");
    MakeSocketFile(socket);
    const std::pair<QString, int> cases[] = {
        {folder, WinError::BadFileType},
        {socket, WinError::BadFileType},
        {link, WinError::CannotMake}, // ELOOP
        {fifo, WinError::BadFileType},
        {closed, WinError::AccessDenied},
        {dir.filePath("missing/x.lock"), WinError::FileNotFound},
    };
    for (const auto& [name, code] : cases) {
        TInstanceLock lock;
        EXPECT_EQ(lock.Acquire(name), code) << qPrintable(name);
        EXPECT_FALSE(lock.Held()) << qPrintable(name);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("elsewhere")));
}

// A holder that dies without a word (killed, crashed) leaves no lock behind.
TEST(InstanceLock, AKilledHolderBlocksNoOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray name = QFile::encodeName(dir.filePath("settings.ini.lock"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only calls that are safe after fork: take the lock, say so, and wait to be killed.
        const int handle = ::open(name.constData(), O_RDONLY | O_CREAT, 0600);
        if (handle < 0 || ::flock(handle, LOCK_EX) != 0)
            ::_exit(1);
        (void)::write(ready[1], "x", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);

    TInstanceLock lock;
    EXPECT_EQ(lock.Acquire(QFile::decodeName(name)), WinError::LockViolation);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(lock.Acquire(QFile::decodeName(name)), WinError::Success);
}

// Where the settings folder takes no lock, the lock file in the private runtime folder is the folder's by its
// identity: the same through any path to it, another for another folder, and none without a private runtime folder.
TEST(InstanceLock, ALockInTheRuntimeFolderIsKeyedByTheFoldersIdentity)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QString settings = dir.filePath("settings");
    ASSERT_TRUE(QDir().mkpath(settings));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("other")));
    ASSERT_TRUE(QFile::link(settings, dir.filePath("linked")));
    {
        TScopedEnvVar runtimeDir("XDG_RUNTIME_DIR", runtime.path());
        const QString name = "QvWatchdog.ini.lock";
        const QString lockFile = RuntimeLockFile(settings, name);
        EXPECT_EQ(QFileInfo(lockFile).path(), runtime.path());
        EXPECT_TRUE(lockFile.endsWith(name)) << qPrintable(lockFile);
        EXPECT_EQ(RuntimeLockFile(dir.filePath("linked"), name), lockFile);
        EXPECT_EQ(RuntimeLockFile(settings + "/../settings/", name), lockFile);
        EXPECT_NE(RuntimeLockFile(dir.filePath("other"), name), lockFile);
        EXPECT_EQ(RuntimeLockFile(dir.filePath("missing"), name), QString());
        TInstanceLock first;
        ASSERT_EQ(first.Acquire(lockFile), WinError::Success);
        TInstanceLock second;
        EXPECT_EQ(second.Acquire(RuntimeLockFile(dir.filePath("linked"), name)), WinError::LockViolation);
    }
    TScopedEnvVar runtimeDir("XDG_RUNTIME_DIR", dir.filePath("missing"));
    EXPECT_EQ(RuntimeLockFile(settings, "QvWatchdog.ini.lock"), QString());
}
