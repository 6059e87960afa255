#include "platform/InstanceCall.h"

#include "tests/fakes/WaitFor.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
