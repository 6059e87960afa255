/*
 * Compares what ProcessInfo reports with facts known from elsewhere: a child started under a
 * chosen name, the test program itself, the "id" tool and the kernel's hostname file.
 */
#include "platform/ProcessInfo.h"
#include "tests/fakes/NamedSleeper.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Longer than the kernel's 15-character process name.
const QString LongName = QStringLiteral("QvProbe") + UniqueRunTag() + QStringLiteral("LongName");

TEST(ProcessInfo, ListsChildUnderItsFullExecutableName)
{
    TNamedSleeper child(LongName);
    QString error;
    ASSERT_TRUE(child.Start(error)) << error.toStdString();

    bool found = false;
    for (const TProcessEntry& p : ProcessInfo::ListProcesses()) {
        if (p.Pid != child.Pid())
            continue;
        found = true;
        // The kernel cuts the short name, so two programs with the same beginning can share it;
        // ExeName has to keep the full name.
        EXPECT_EQ(p.Name, LongName.left(ProcessInfo::MaxCommLength));
        EXPECT_EQ(p.ExeName, LongName);
    }
    EXPECT_TRUE(found);
}

TEST(ProcessInfo, ImagePathOfRunningRemovedAndMissingProcesses)
{
    TNamedSleeper child(LongName);
    QString error;
    ASSERT_TRUE(child.Start(error)) << error.toStdString();
    // Taken while the file still exists, because canonicalFilePath() returns an empty string for a
    // missing one.
    const QString path = QFileInfo(child.Path()).canonicalFilePath();
    EXPECT_EQ(ProcessInfo::ImagePath(child.Pid()), path);

    // A program whose file was removed while it runs still reports that file, without the kernel's mark.
    ASSERT_TRUE(QFile::remove(child.Path()));
    EXPECT_EQ(ProcessInfo::ImagePath(child.Pid()), path);

    // Zero, a negative number and an id far above those in use name no process, and each gives an
    // empty path.
    EXPECT_TRUE(ProcessInfo::ImagePath(0).isEmpty());
    EXPECT_TRUE(ProcessInfo::ImagePath(-1).isEmpty());
    EXPECT_TRUE(ProcessInfo::ImagePath(std::numeric_limits<int>::max()).isEmpty());
}

TEST(ProcessInfo, OwnImagePathIsThisTestProgram)
{
    const QString path = ProcessInfo::OwnImagePath();
    EXPECT_EQ(path, ProcessInfo::ImagePath(::getpid()));
    // Ties the test to the name of its executable: renaming the build target breaks it.
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("platform_tests"));
}

TEST(ProcessInfo, UserAndHostNameMatchTheSystemTools)
{
    QProcess id;
    id.start(QStringLiteral("id"), {QStringLiteral("-un")});
    ASSERT_TRUE(id.waitForFinished(10000));
    if (id.exitCode() != 0)
        GTEST_SKIP() << "this account has no user name";
    EXPECT_EQ(ProcessInfo::UserName(), QString::fromUtf8(id.readAllStandardOutput().trimmed()));

    QFile host(QStringLiteral("/proc/sys/kernel/hostname"));
    ASSERT_TRUE(host.open(QIODevice::ReadOnly));
    EXPECT_EQ(ProcessInfo::HostName(), QString::fromUtf8(host.readAll().trimmed()));
}

} // namespace
