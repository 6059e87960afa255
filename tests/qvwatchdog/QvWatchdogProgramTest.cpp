// QvWatchdog as a process: one instance per settings file.

#include "foundation/UnicodeIniFile.h"
#include "qvwatchdog/MonitorList.h"
#include "qvwatchdog/WatchdogSettings.h"
#include "tests/fakes/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString QvWatchdogPath = QStringLiteral(QV_TEST_BIN_DIR "/../qvwatchdog/QvWatchdog");

// A home folder of its own without a display, where QvWatchdog is started by hand (its window stays until it is
// ended) and as at logon ("/hide").
class QvWatchdogProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(QvWatchdogPath).isExecutable()) << "build the QvWatchdog target first";
        ASSERT_TRUE(Dir.isValid());
        Home = Dir.filePath("home");
        ASSERT_TRUE(QDir().mkpath(Home));
        LockFile = Home + "/.config/Quorvane6/" + QString::fromLatin1(QvWatchdog::WatchdogLockFileName);
        // Below a folder that is not there: Qt would make a missing runtime folder itself, but not its parents.
        RuntimeDir = Dir.filePath("runtime/private");
    }
    void TearDown() override
    {
        for (QProcess* process : {&First, &Second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(60000);
            }
        }
    }

    void Start(QProcess& Process, const QStringList& Args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_ID"})
            env.remove(QString::fromLatin1(name));
        env.insert("HOME", Home);
        env.insert("XDG_CONFIG_HOME", Home + "/.config");
        env.insert("QV_REGISTRY_DIR", Dir.filePath("registry"));
        // No private runtime folder, unless a test makes one: whatever the machine has.
        env.insert("XDG_RUNTIME_DIR", RuntimeDir);
        Process.setProcessEnvironment(env);
        Process.setStandardInputFile(QProcess::nullDevice());
        Process.setWorkingDirectory(Dir.path());
        Process.start(QvWatchdogPath, Args);
        ASSERT_TRUE(Process.waitForStarted(60000));
    }
    // Whether the process Process holds the lock of the settings, as /proc/locks shows it: looking there takes no
    // lock, so it cannot keep a QvWatchdog that starts meanwhile from taking it.
    bool HoldsLock(const QProcess& Process) const
    {
        struct stat status;
        if (::stat(QFile::encodeName(LockFile).constData(), &status) != 0)
            return false;
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly))
            return false;
        // "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF"
        for (const QByteArray& line : locks.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[4].toLongLong() == Process.processId() &&
                fields[5].split(':').value(2).toULongLong() == status.st_ino)
                return true;
        }
        return false;
    }

    QTemporaryDir Dir;
    QString Home, LockFile, RuntimeDir;
    QProcess First, Second;
};

} // namespace

TEST_F(QvWatchdogProgramTest, ASecondStartOnTheSameSettingsSaysSoAndEnds)
{
    Start(First, {});
    ASSERT_TRUE(WaitFor([this] { return HoldsLock(First); })) << First.readAllStandardError().constData();

    Start(Second, {"/hide"});
    ASSERT_TRUE(Second.waitForFinished(60000));
    EXPECT_EQ(Second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(Second.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(Second.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("QvWatchdog is already running with the settings \"%1/.config/Quorvane6/"
                                            "QvWatchdog.ini\".")
                                 .arg(Home)))
        << err.toStdString();
    EXPECT_EQ(First.state(), QProcess::Running);

    // Started by hand, it calls the first one forward; without a private runtime folder the first one has no socket
    // to be called at, and the second start says so.
    for (const bool privateRuntime : {false, true}) {
        if (privateRuntime) {
            ASSERT_TRUE(QDir().mkpath(RuntimeDir));
            ASSERT_TRUE(QFile::setPermissions(RuntimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            First.kill();
            ASSERT_TRUE(First.waitForFinished(60000));
            Start(First, {});
            ASSERT_TRUE(WaitFor([this] { return HoldsLock(First); })) << First.readAllStandardError().constData();
            // Its socket is there once it listens.
            ASSERT_TRUE(WaitFor([this] { return !QDir(RuntimeDir).isEmpty(QDir::System | QDir::NoDotAndDotDot); }));
        }
        Start(Second, {});
        ASSERT_TRUE(Second.waitForFinished(60000));
        EXPECT_NE(Second.exitCode(), 0);
        const QString said = QString::fromLocal8Bit(Second.readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("QvWatchdog is already running")));
        EXPECT_EQ(said.contains(QStringLiteral("It could not be brought forward.")), !privateRuntime)
            << said.toStdString();
    }

    // The first one killed leaves no lock: the next start runs.
    First.kill();
    ASSERT_TRUE(First.waitForFinished(60000));
    Start(Second, {});
    EXPECT_TRUE(WaitFor([this] { return HoldsLock(Second); })) << Second.readAllStandardError().constData();
    EXPECT_EQ(Second.state(), QProcess::Running);
    Second.terminate();
    EXPECT_TRUE(Second.waitForFinished(60000));
}

// A lock file that takes no lock (a folder, a link, a file the user may not open) keeps out no second instance:
// the start says why and ends, as when another instance holds the lock.
TEST_F(QvWatchdogProgramTest, ALockThatCannotBeTakenEndsTheStartWithItsCause)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root opens files that their mode closes";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(LockFile).path()));
    struct Case
    {
        const char* Name;
        std::function<void()> Place;
        const char* Cause;
    };
    const Case cases[] = {
        {"a folder", [this] { ASSERT_TRUE(QDir().mkpath(LockFile)); }, "Not a regular file (0x000000de)"},
        {"a link", [this] { ASSERT_TRUE(QFile::link(Dir.filePath("elsewhere"), LockFile)); },
         "Too many levels of symbolic links (ELOOP)"},
        {"a file the user may not open",
         [this] {
             QFile file(LockFile);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.close();
             ASSERT_TRUE(QFile::setPermissions(LockFile, QFile::WriteOwner));
         },
         "Permission denied (EACCES)"},
    };
    for (const Case& c : cases) {
        c.Place();
        Start(First, {"/hide"});
        ASSERT_TRUE(First.waitForFinished(60000)) << c.Name;
        EXPECT_EQ(First.exitStatus(), QProcess::NormalExit) << c.Name;
        EXPECT_NE(First.exitCode(), 0) << c.Name;
        const QString err = QString::fromLocal8Bit(First.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("The settings \"%1/.config/Quorvane6/QvWatchdog.ini\" cannot be locked "
                                                "against a second QvWatchdog: %2")
                                     .arg(Home, QString::fromLatin1(c.Cause))))
            << c.Name << ": " << err.toStdString();
        QDir(LockFile).removeRecursively();
        QFile::remove(LockFile);
    }
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("elsewhere")));
}

// SIGTERM while a long list of waiting files is read ends the program, and the settings file keeps the whole list:
// a load that was stopped writes nothing.
TEST_F(QvWatchdogProgramTest, SigtermDuringTheLoadLeavesTheWaitingListWhole)
{
    const QString iniName = QFileInfo(LockFile).path() + QStringLiteral("/QvWatchdog.ini");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(iniName).path()));
    QvWatchdog::TMonitorList list;
    list.Add(std::make_unique<QvWatchdog::TMonTask>(Dir.filePath("t.buj"), Dir.filePath("data")));
    QStringList names;
    for (int i = 0; i < 200000; ++i)
        names.append(QStringLiteral("Photos/%1/IMG_%2.jpg").arg(i / 1000).arg(i, 7, 10, QChar(u'0')));
    list.Task(0).FileList.AddAll(names);
    {
        const auto ini = TUnicodeIniFile::CreateForWrite(iniName, false);
        list.Save(*ini);
        ini->Save();
    }

    Start(First, {});
    // The lock is taken just before the settings are read.
    ASSERT_TRUE(WaitFor([this] { return HoldsLock(First); })) << First.readAllStandardError().constData();
    ASSERT_EQ(::kill(pid_t(First.processId()), SIGTERM), 0);
    ASSERT_TRUE(First.waitForFinished(60000));
    EXPECT_EQ(First.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(First.exitCode(), 0);

    QvWatchdog::TMonitorList saved;
    saved.Load(*TUnicodeIniFile::CreateForRead(iniName));
    ASSERT_EQ(saved.Count(), 1);
    EXPECT_EQ(saved.Task(0).FileList.Count(), names.size());
    EXPECT_TRUE(saved.Task(0).FileList.Items() == list.Task(0).FileList.Items());
}
