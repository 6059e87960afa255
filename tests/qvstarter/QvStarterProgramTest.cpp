// QvStarter as a process: the unattended run from the command line, with no display and nobody to answer.

#include "foundation/ExtSysUtils.h"
#include "foundation/UnicodeIniFile.h"
#include "platform/WinErrors.h"
#include "qvstarter/StarterSettings.h"
#include "tests/fakes/CaughtSignals.h"
#include "tests/fakes/FakeMainProgram.h"
#include "tests/fakes/FakeUserProcess.h"
#include "tests/fakes/SmtpTestServer.h"
#include "tests/fakes/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString QvStarterPath = QStringLiteral(QV_TEST_BIN_DIR "/../qvstarter/QvStarter");

QByteArray ReadBytes(const QString& FileName)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& FileName, const QByteArray& Bytes)
{
    QDir().mkpath(QFileInfo(FileName).path());
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << FileName.toStdString();
    file.write(Bytes);
}

// A home folder with QvStarter's settings file, a registry naming the fake main program, and task files.
class QvStarterProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(QvStarterPath).isExecutable()) << "build the QvStarter target first";
        ASSERT_TRUE(Dir.isValid());
        Home = Dir.filePath("home");
        SettingsDir = Home + "/.config/Quorvane6/";
        ASSERT_TRUE(QDir().mkpath(SettingsDir));
        WriteBytes(Dir.filePath("registry/machine.ini"),
                   ("[Software\\Quorvane6]\nProgram=" + FakeMainProgramPath() + "\n").toUtf8());
        Records = Dir.filePath("records");
        ASSERT_TRUE(QDir().mkpath(Records));
        WorkDir = Dir.filePath("cwd");
        ASSERT_TRUE(QDir().mkpath(WorkDir));
        TaskA = Dir.filePath("tasks/daily a.buj");
        TaskB = Dir.filePath("tasks/daily b.buj");
        WriteBytes(TaskA, "[Global]\n");
        WriteBytes(TaskB, "[Global]\nFakeExit=4\n");
    }

    // Writes the settings file with Groups and Mail as the program's window would.
    void WriteSettings(const QList<TTaskProperties>& Groups,
                       const QvStarter::TMailData& Mail = QvStarter::TMailData::DefaultValues())
    {
        TStarterSettings settings;
        settings.IniName = SettingsDir + "QvStarter.ini";
        settings.Groups = Groups;
        settings.MailData = Mail;
        QString error;
        ASSERT_TRUE(settings.Save(error)) << error.toStdString();
    }

    // Runs QvStarter with Args as a timer or a remote shell would: no display, no terminal input. During, when
    // given, acts on the process while it runs.
    int Run(const QStringList& Args, const std::function<void(QProcess&)>& During = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_ID", "QV_FAKE_EXIT"})
            env.remove(QString::fromLatin1(name));
        env.insert("HOME", Home);
        env.insert("XDG_CONFIG_HOME", Home + "/.config");
        env.insert("QV_REGISTRY_DIR", Dir.filePath("registry"));
        env.insert("QV_FAKE_RECORD", Records + "/%t");
        // Never the real logind, should a run ask for an action by mistake.
        env.insert("QV_LOGIND_BUS_ADDRESS", "unix:path=" + Dir.filePath("no-bus"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setWorkingDirectory(WorkDir);
        process.start(QvStarterPath, Args);
        if (During)
            During(process);
        EXPECT_TRUE(process.waitForFinished(60000)) << "QvStarter must not wait for anybody";
        StdErr = QString::fromUtf8(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString Settings() const { return SettingsDir + "QvStarter.ini"; }
    QString Log() const { return SettingsDir + "QvStarter.log"; }

    QTemporaryDir Dir;
    QString Home, SettingsDir, Records, WorkDir, TaskA, TaskB, StdErr;
};

// A parallel group runs one main program per task file; the exit status says that one failed, the log says which,
// and the settings file is left as it was.
TEST_F(QvStarterProgramTest, UnattendedRunEndToEnd)
{
    TTaskProperties daily("Daily");
    daily.ParProc = true;
    daily.Status = 0;
    daily.AddTask(TaskA, true);
    daily.AddTask(TaskB, true);
    TTaskProperties good("Good");
    good.AddTask(TaskA, true);
    WriteSettings({daily, good});
    const QByteArray before = ReadBytes(Settings());

    EXPECT_EQ(Run({"daily", "/force", "/logmode:1"}), 1) << StdErr.toStdString();
    const auto a = ReadFakeMainProgramRecord(Records + "/daily a.buj");
    ASSERT_TRUE(a) << StdErr.toStdString();
    EXPECT_EQ(a->Args, (QStringList{"/startapp:qvstarter", "/prompt:quiet", "/nosound", "/force", "/noaction",
                                    "/xinst:1", TaskA}));
    EXPECT_TRUE(ReadFakeMainProgramRecord(Records + "/daily b.buj"));
    const QString error = "  *** Error reported by Quorvane: Errors during backup! - Backup task: " + TaskB;
    EXPECT_TRUE(StdErr.contains(error)) << StdErr.toStdString();
    const QString log = QString::fromUtf8(ReadBytes(Log()));
    EXPECT_TRUE(log.startsWith("QvStarter - 64-bit (")) << log.toStdString();
    EXPECT_TRUE(log.contains("  ->  Backup group: Daily - User name: \n")) << log.toStdString();
    EXPECT_TRUE(log.contains(error + "\n")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("\n\n"));
    EXPECT_EQ(ReadBytes(Settings()), before);

    EXPECT_EQ(Run({"Good", "/force"}), 0) << StdErr.toStdString();
    EXPECT_EQ(ReadBytes(Log()), log.toUtf8()) << "no /logmode:1, nothing appended";
}

// The original leaves the sections of deleted groups behind, and its stored passwords need not decode here: neither
// is damage. The group runs, the run ends well and nothing is said.
TEST_F(QvStarterProgramTest, StaleGroupSectionsAndPasswordsThatDoNotDecodeSayNothing)
{
    TTaskProperties nightly("Nightly");
    nightly.AddTask(TaskA, true);
    QvStarter::TMailData mail = QvStarter::TMailData::DefaultValues();
    mail.SMTP = "127.0.0.1";
    mail.Recipients = "ops@example.org";
    mail.Enabled = true;
    WriteSettings({nightly}, mail);
    {
        auto ini = TUnicodeIniFile::CreateForWrite(Settings(), false);
        ini->WriteString("Mail", "Password", "!!not a stored password!!");
        ini->WriteString("Task01", "Description", "Deleted");
        ini->WriteString("Task01", "Count", "1");
        ini->WriteString("Task01", "TaskFile00", TaskB);
        ini->WriteString("Task00", "TaskFile01", TaskB); // a stale task file key beyond the group's Count
        ini->Save();
    }
    const QByteArray before = ReadBytes(Settings());
    EXPECT_EQ(Run({"Nightly", "/force", "/logmode:1"}), 0) << StdErr.toStdString();
    EXPECT_FALSE(StdErr.contains("***")) << StdErr.toStdString();
    const QString log = QString::fromUtf8(ReadBytes(Log()));
    EXPECT_FALSE(log.contains("***")) << log.toStdString();
    EXPECT_TRUE(ReadFakeMainProgramRecord(Records + "/daily a.buj")) << StdErr.toStdString();
    EXPECT_FALSE(ReadFakeMainProgramRecord(Records + "/daily b.buj"));
    EXPECT_EQ(ReadBytes(Settings()), before);
}

// Input that cannot be run as it stands: the run says so, and nothing on disk is lost.
TEST_F(QvStarterProgramTest, BadInputIsReportedAndKept)
{
    TTaskProperties missing("Missing");
    missing.AddTask(Dir.filePath("tasks/gone.buj"), true);
    TTaskProperties damaged("Damaged");
    damaged.User = "backup";
    damaged.PwdPrompt = false;
    damaged.AddTask(TaskA, true);
    WriteSettings({missing, damaged});
    {
        auto ini = TUnicodeIniFile::CreateForWrite(Settings(), false);
        ini->WriteString("Task01", "Password", "!!not a stored password!!");
        ini->Save();
    }
    const QByteArray before = ReadBytes(Settings());
    struct Case
    {
        QStringList Args;
        QString Text;
    };
    const Case cases[] = {
        {{"Nothing", "/force"}, "  *** Unknown group: Nothing"},
        // A stored password that does not decode is none, and cannot be asked for without a display.
        {{"Damaged", "/force"}, "  *** The password for user \"backup\" cannot be asked for without a display!"},
        // the main program is handed the task file and reports it missing
        {{"Missing", "/force"}, "      Backup task: " + Dir.filePath("tasks/gone.buj")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.Args + QStringList{"/logmode:1"}), c.Args[0] == "Missing" ? 0 : 1) << StdErr.toStdString();
        EXPECT_TRUE(ReadBytes(Log()).contains(c.Text.toUtf8())) << c.Text.toStdString();
        EXPECT_EQ(ReadBytes(Settings()), before) << c.Text.toStdString();
    }

    // A group count that is no count hides the groups: the run says so once, on standard error and in its log,
    // and leaves the file as it is.
    for (const char* count : {"2x", "-1"}) {
        {
            auto ini = TUnicodeIniFile::CreateForWrite(Settings(), false);
            ini->WriteString("Config", "TaskCount", count);
            ini->Save();
        }
        const QByteArray written = ReadBytes(Settings());
        EXPECT_EQ(Run({"Damaged", "/force", "/logmode:1"}), 1);
        const QString line = QString("  *** The file \"%1\" is damaged: [Config] TaskCount=%2").arg(Settings(), count);
        EXPECT_EQ(StdErr.count(line), 1) << StdErr.toStdString();
        EXPECT_TRUE(StdErr.contains("  *** Unknown group: Damaged")) << StdErr.toStdString();
        EXPECT_TRUE(QString::fromUtf8(ReadBytes(Log())).contains(line)) << count;
        EXPECT_EQ(ReadBytes(Settings()), written) << count;
    }

    // A settings file that is no ini file at all knows no group, and stays as it is.
    static const char bytes[] = "\x00\xff\xfe[[[\x01\x02\n=\n";
    const QByteArray garbage(bytes, sizeof bytes - 1);
    WriteBytes(Settings(), garbage);
    EXPECT_EQ(Run({"Daily", "/force"}), 1);
    EXPECT_TRUE(StdErr.contains("  *** Unknown group: Daily")) << StdErr.toStdString();
    EXPECT_EQ(ReadBytes(Settings()), garbage);
    // One larger than any settings file is damaged: it is not read, the run says so, and the file stays.
    {
        QFile file(Settings());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(MaxSettingsFileSize + 1)); // sparse: no disk space taken
    }
    EXPECT_EQ(Run({"Daily", "/force"}), 1);
    EXPECT_TRUE(
        StdErr.contains("  *** Error reading from \"" + Settings() + "\": " + SystemErrorMsg(WinError::FileTooLarge)))
        << StdErr.toStdString();
    EXPECT_EQ(QFileInfo(Settings()).size(), MaxSettingsFileSize + 1);
    EXPECT_TRUE(ReadBytes(Settings()).startsWith(garbage));
    WriteBytes(Settings(), garbage);
    if (geteuid() != 0) {
        // One that cannot be read says so.
        QFile::setPermissions(Settings(), QFileDevice::WriteOwner);
        EXPECT_EQ(Run({"Daily", "/force"}), 1);
        EXPECT_TRUE(StdErr.contains("  *** Error reading from \"" + Settings() + "\"")) << StdErr.toStdString();
        QFile::setPermissions(Settings(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(ReadBytes(Settings()), garbage);
    }
}

// What the run says names the program: its messages on standard error and its error mail.
TEST_F(QvStarterProgramTest, UnattendedRunNamesItself)
{
    TTaskProperties daily("Daily");
    daily.AddTask(TaskB, true);
    QvStarter::TMailData mail;
    TSmtpTestServer server;
    const bool mailing = HaveAiosmtpd();
    if (mailing) {
        ASSERT_TRUE(server.Start({}));
        mail.SMTP = "127.0.0.1";
        mail.Port = server.Port;
        mail.ReplyTo = "admin@example.org";
        mail.Recipients = "ops@example.org";
        mail.Enabled = true;
    }
    WriteSettings({daily}, mail);
    EXPECT_EQ(Run({"Daily", "/force"}), 1) << StdErr.toStdString();
    if (mailing) {
        ASSERT_EQ(server.Messages().size(), 1);
        const QByteArray message = ReadBytes(server.Messages().first());
        EXPECT_TRUE(message.contains("\nUser-Agent: QvStarter (Version ")) << message.constData();
    }

    // Without the main program: the box that nobody sees goes to standard error under the program's name.
    WriteBytes(Dir.filePath("registry/machine.ini"), "[Software\\Quorvane6]\n");
    EXPECT_EQ(Run({"Daily", "/force"}), 3) << StdErr.toStdString();
    EXPECT_TRUE(StdErr.contains("Error: QvStarter\n\"Quorvane\" not found on this system!\n")) << StdErr.toStdString();
}

// A time limit, a shutdown or the terminal ends the run while the main program runs: QvStarter ends the main
// program, writes its log with the line that it was stopped, and ends with 128 + the signal's number.
TEST_F(QvStarterProgramTest, ASignalEndsTheRunWithItsLog)
{
    TTaskProperties daily("Daily");
    daily.AddTask(TaskA, true);
    WriteSettings({daily});
    struct Case
    {
        int Signal;
        const char* Name;
    };
    for (const Case c : {Case{SIGTERM, "SIGTERM"}, Case{SIGINT, "SIGINT"}, Case{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Log());
        const QString started = Dir.filePath("started");
        QFile::remove(started);
        // The fake runs until the gate opens, which it never does here: only the stop ends it.
        TFakeMainProgramGate gate(Dir.filePath("gate"));
        const TScopedEnvVar times("QV_FAKE_TIMES", started);
        const int status = Run({"Daily", "/force", "/logmode:1"}, [&](QProcess& Process) {
            ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(started); })) << "the main program did not start";
            kill(static_cast<pid_t>(Process.processId()), c.Signal);
        });
        EXPECT_EQ(status, 128 + c.Signal) << StdErr.toStdString();
        const QString stopped = QString("  *** The run was stopped (") + c.Name + ").";
        EXPECT_TRUE(StdErr.contains(stopped)) << StdErr.toStdString();
        const QString log = QString::fromUtf8(ReadBytes(Log()));
        EXPECT_TRUE(log.startsWith("QvStarter - 64-bit (")) << log.toStdString();
        EXPECT_TRUE(log.contains("      Backup task: " + TaskA + "\n  *** Quorvane was ended: the run was stopped\n" +
                                 stopped + "\n  ==> End: "))
            << log.toStdString();
        EXPECT_TRUE(log.endsWith("\n\n"));
        // The fake notes its end only when it ends by itself.
        EXPECT_FALSE(ReadFakeMainProgramTimes(started).has_value());
        EXPECT_EQ(ProcessesNaming(TaskA), 0) << "the main program was left running";
    }
}

// The window that a time limit, the session's end or the terminal ends while it waits for nothing closes as its
// Close does: the settings are written, and the program ends with 128 + the signal's number.
TEST_F(QvStarterProgramTest, ASignalClosesTheIdleWindowAsItsCloseDoes)
{
    const auto stop = [](int Signal) {
        return [Signal](QProcess& Process) {
            ASSERT_TRUE(WaitFor([&] { return CatchesSignal(Process.processId(), Signal); }));
            kill(static_cast<pid_t>(Process.processId()), Signal);
        };
    };
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QFile::remove(Settings());
        EXPECT_EQ(Run({}, stop(signal)), 128 + signal) << StdErr.toStdString();
        // The window's size is written by its Close only.
        EXPECT_NE(TUnicodeIniFile::CreateForRead(Settings())->ReadString("Config", "Width", ""), "")
            << StdErr.toStdString();
    }
    // Saving over groups that a damaged count hides needs the user's yes, which nobody gives here: the file stays.
    WriteBytes(Settings(), "[Config]\nTaskCount=2x\n[Task00]\nDescription=Nightly\n[Task01]\nDescription=Weekly\n");
    const QByteArray damaged = ReadBytes(Settings());
    EXPECT_EQ(Run({}, stop(SIGTERM)), 128 + SIGTERM) << StdErr.toStdString();
    EXPECT_EQ(ReadBytes(Settings()), damaged);
}

// Through su with the test account of scripts/test.sh: the main program runs as that account.
TEST_F(QvStarterProgramTest, GroupRunsUnderItsAccount)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "su asks root for no password; scripts/test.sh runs the suite as qvtester";
    if (!getpwnam(OtherTestUser))
        GTEST_SKIP() << "the test account is missing: scripts/test.sh creates it when it runs as root";
    TTaskProperties other("Other");
    other.User = OtherTestUser;
    other.SetPassword(OtherTestPassword);
    other.PwdPrompt = false;
    // The account reads the task file, in a folder of its own that everybody may enter.
    const QString shared = QDir::tempPath() + "/qvstarter-" + QString::number(getpid());
    QDir().mkpath(shared);
    QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString task = shared + "/fails.buj";
    WriteBytes(task, "FakeExit=3\n");
    QFile::setPermissions(task, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    other.AddTask(task, true);
    WriteSettings({other});
    EXPECT_EQ(Run({"Other", "/force"}), 1) << StdErr.toStdString();
    EXPECT_TRUE(StdErr.contains("  *** Error reported by Quorvane: Source directory not found!"))
        << StdErr.toStdString();
    QDir(shared).removeRecursively();
}

} // namespace
