#include "platform/InstanceCall.h"

#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The listener of one lock file, and how often it was called.
struct TCalledInstance
{
    explicit TCalledInstance(const QString& LockFile)
    {
        QObject::connect(&Listener, &TInstanceCallListener::Called, [this] { ++Calls; });
        Listening = Listener.Listen(LockFile);
    }
    TInstanceCallListener Listener;
    bool Listening = false;
    int Calls = 0;
};

} // namespace

TEST(InstanceCall, ASecondStartReachesTheInstanceOfItsOwnLockOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // QTemporaryDir makes a folder for its owner only, as a runtime folder is.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    TScopedEnvVar runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    const QString lock = dir.filePath("a/QvWatchdog.ini.lock");
    const QString other = dir.filePath("b/QvWatchdog.ini.lock");
    EXPECT_NE(InstanceCallSocket(lock), InstanceCallSocket(other));
    // Nobody listens yet: the call fails at once instead of waiting.
    EXPECT_FALSE(CallRunningInstance(lock));

    // A socket that an instance which was killed left behind does not keep the next one from listening.
    QFile stale(InstanceCallSocket(lock));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    TCalledInstance running(lock);
    ASSERT_TRUE(running.Listening);
    EXPECT_FALSE(CallRunningInstance(other));
    EXPECT_TRUE(CallRunningInstance(lock));
    EXPECT_TRUE(CallRunningInstance(lock));
    EXPECT_TRUE(WaitFor([&] { return running.Calls == 2; })) << running.Calls;
    // Only its user may connect.
    EXPECT_EQ(QFileInfo(InstanceCallSocket(lock)).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
}

// Without a private runtime folder there is no socket, nowhere: not in the shared temporary folder, where another
// user could take its name first and be called in the running instance's place.
TEST(InstanceCall, WithoutAPrivateRuntimeFolderNobodyIsCalled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lock = dir.filePath("QvWatchdog.ini.lock");
    QString socketName;
    {
        TScopedEnvVar runtimeDir("XDG_RUNTIME_DIR", dir.path());
        socketName = QFileInfo(InstanceCallSocket(lock)).fileName();
    }
    ASSERT_FALSE(socketName.isEmpty());
    // Someone else listens under that name in the temporary folder.
    QLocalServer impostor;
    ASSERT_TRUE(impostor.listen(socketName)) << qPrintable(impostor.errorString());

    // A folder that others may enter, a relative name and a folder that is not there are no private folder.
    const QString open = dir.filePath("open");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    for (const QString& runtime : {open, QStringLiteral("relative"), dir.filePath("missing")}) {
        TScopedEnvVar runtimeDir("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(InstanceCallSocket(lock), QString()) << qPrintable(runtime);
        TCalledInstance running(lock);
        EXPECT_FALSE(running.Listening) << qPrintable(runtime);
        EXPECT_FALSE(CallRunningInstance(lock, 1000)) << qPrintable(runtime);
    }
    EXPECT_FALSE(impostor.hasPendingConnections());
}
