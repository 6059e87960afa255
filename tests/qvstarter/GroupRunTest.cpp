#include "qvstarter/GroupRun.h"

#include "crypto/Crypt.h"
#include "foundation/ProgramInfo.h"
#include "foundation/QvIntegration.h"
#include "foundation/StringUtils.h"
#include "platform/SecretMemory.h"
#include "platform/TermSignals.h"
#include "platform/WinErrors.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/FakeMainProgram.h"
#include "tests/fakes/FakeUserProcess.h"
#include "tests/fakes/LogindMock.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/RunToEnd.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/ScriptedSmtpServer.h"
#include "tests/fakes/SmtpTestServer.h"
#include "tests/fakes/TestAccess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void WriteText(const QString& FileName, const QByteArray& Text)
{
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << FileName.toStdString();
    file.write(Text);
}

QByteArray ReadBytes(const QString& FileName)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Settings with the fake main program in a folder whose name holds a blank, and task files there.
class GroupRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folder = Dir.filePath("qv settings") + u'/';
        ASSERT_TRUE(QDir().mkpath(Folder));
        Settings.QvPath = FakeMainProgramPath();
        Settings.IniName = Folder + "QvStarter.ini";
        Record = Dir.filePath("record-%t.txt");
    }

    // A task file in the temporary folder; Text goes into it (a "FakeExit=N" line sets the fake's exit code).
    QString Task(const QString& Name, const QByteArray& Text = "[Global]\n")
    {
        const QString path = Dir.filePath(Name);
        WriteText(path, Text);
        return path;
    }

    // A group of account "backup" with a fixed password.
    TTaskProperties& AddGroup(const QString& Name, const QStringList& Files)
    {
        TTaskProperties group(Name);
        group.User = "backup";
        group.SetPassword("secret");
        group.PwdPrompt = false;
        for (const QString& f : Files)
            group.AddTask(f, true);
        Settings.Groups.append(group);
        return Settings.Groups.last();
    }

    // Turns the error mail on, to ops@example.org through the test server at Port; false without a server.
    bool MailTo(quint16 Port)
    {
        QvStarter::TMailData& mail = Settings.MailData;
        mail.SMTP = "127.0.0.1";
        mail.Port = Port;
        mail.Sender = "admin@example.org";
        mail.Recipients = "ops@example.org";
        mail.Enabled = true;
        return Port != 0;
    }

    QStringList Lines(const TGroupRun& Run, qsizetype From = 0) const { return Run.LogList.mid(From); }

    QTemporaryDir Dir;
    QString Folder;
    QString Record;
    TStarterSettings Settings;
    TFakeUserProcess Starter;
};

TEST_F(GroupRunTest, MainProgramCommandLine)
{
    TTaskProperties& g = AddGroup("G", {});
    const QString prog = QuoteIfContains(Settings.QvPath, " ");
    struct Case
    {
        int Status;
        bool NoSplash, PlaySound, RunAs;
        const char* Options;
    };
    const Case cases[] = {
        {0, false, true, false, " /startapp:qvstarter /prompt:quiet /force /noaction"},
        {1, true, false, false, " /startapp:qvstarter /prompt:delay /hide /nosound /wait:7 /force /noaction"},
        {2, false, true, true, " /startapp:qvstarter /prompt:wait /elevate /force /noaction"},
        {3, false, true, false, " /startapp:qvstarter /prompt:error /wait:7 /force /noaction"},
        {4, false, true, false, " /startapp:qvstarter /prompt:silent /force /noaction"},
        {9, false, true, false, " /startapp:qvstarter /prompt:delay /force /noaction"},
    };
    TGroupRun run(Settings);
    for (const Case& c : cases) {
        g.Status = c.Status;
        g.NoSplash = c.NoSplash;
        g.PlaySound = c.PlaySound;
        g.RunAs = c.RunAs;
        g.Delay = 7;
        EXPECT_EQ(run.BuildCommandLine(0), prog + c.Options) << c.Status;
    }
    g.Status = 0;
    g.AltLogDir = "/var/log/my logs";
    Settings.AIniPath = "/srv/qv/";
    EXPECT_EQ(run.BuildCommandLine(0),
              prog + " /startapp:qvstarter /prompt:quiet /ini:/srv/qv/ \"/logdir:/var/log/my logs\" /force /noaction");
    // Editing a task file reads the same settings and log folder, and neither forces a run nor waits.
    EXPECT_EQ(run.EditCommandLine(0, "/srv/tasks/daily a.buj"),
              prog +
                  " /startapp:qvstarter /ini:/srv/qv/ \"/logdir:/var/log/my logs\" \"/srv/tasks/daily a.buj\" /edit");
    g.AltLogDir.clear();
    Settings.AIniPath.clear();
    EXPECT_EQ(run.EditCommandLine(0, "/srv/daily.buj"), prog + " /startapp:qvstarter /srv/daily.buj /edit");
}

// The log of a task file: the task's own log name, the main program's log without one; a relative name in the
// group's log folder when that exists.
TEST_F(GroupRunTest, GroupTaskLog)
{
    const QString logs = Dir.filePath("logs");
    ASSERT_TRUE(QDir().mkpath(logs));
    const QString task = Dir.filePath("nightly.buj");
    struct Case
    {
        QByteArray Global;
        QString LogDir, Expected;
    };
    const Case cases[] = {
        {"", logs, logs + "/Quorvane.log"},
        {"", Dir.filePath("gone"), GetLogDir() + "Quorvane.log"},
        {"LogName=run-%taskname%.log\n", logs, logs + "/run-nightly.log"},
        {"LogName=run.log\n", "", GetLogDir() + "run.log"},
        {"LogName=/var/log/qv/run.log\n", logs, "/var/log/qv/run.log"},
        {"LogName=%dest%/run.log\n", logs, "%dest%/run.log"},
    };
    for (const Case& c : cases) {
        WriteText(task, "[Global]\n" + c.Global);
        EXPECT_EQ(GetGroupTaskLog(task, c.LogDir).toStdString(), c.Expected.toStdString()) << c.Global.toStdString();
    }
    EXPECT_EQ(GetGroupTaskLog(Dir.filePath("none.buj"), logs), "");
}

// Each enabled task file runs in a process of its own, numbered and delayed by its place in the group; every
// outcome is reported in words with its task file.
TEST_F(GroupRunTest, ParallelRunStartsOneProcessPerTaskFile)
{
    // Each process runs until all three have started: had the run waited for one before it started the next,
    // the first would have ended (after the fake's 30 s) before the others began.
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    const TScopedEnvVar times("QV_FAKE_TIMES", Dir.filePath("times-%t.txt"));
    const TScopedEnvVar meet("QV_FAKE_MEET", QStringLiteral("3"));
    const QString a = Task("a.buj");
    const QString b = Task("b.buj");
    const QString c = Task("c with blank.buj", "FakeExit=4\n");
    const QString d = Task("d.buj", "FakeExit=1\n");
    TTaskProperties& g = AddGroup("Par", {a, b, c, d});
    g.ParProc = true;
    g.StartDelay = 10;
    g.Status = 0;
    g.Tasks[1].Enabled = false;

    TGroupRun run(Settings);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(run.RunGroup(0, false));
    EXPECT_LT(timer.elapsed(), 25000) << "the run hangs";

    // Every process started before each of the others ended.
    QList<TFakeMainProgramTimes> spans;
    for (const char* task : {"a.buj", "c with blank.buj", "d.buj"}) {
        const auto span = ReadFakeMainProgramTimes(Dir.filePath(QStringLiteral("times-%1.txt").arg(task)));
        ASSERT_TRUE(span) << task;
        spans.append(*span);
    }
    for (qsizetype i = 0; i < spans.size(); ++i)
        for (qsizetype j = 0; j < spans.size(); ++j)
            EXPECT_LT(spans[i].Start, spans[j].End) << "process " << i << " started after process " << j << " ended";

    ASSERT_EQ(Starter.Calls.size(), 3);
    const QStringList prefix = {FakeMainProgramPath(), "/startapp:qvstarter", "/prompt:quiet", "/nosound"};
    const QStringList tail = {"/force", "/noaction"};
    EXPECT_EQ(Starter.Calls[0].Args, prefix + tail + QStringList({"/xinst:1", a}));
    EXPECT_EQ(Starter.Calls[1].Args, prefix + tail + QStringList({"/delay:20", "/xinst:3", c}));
    EXPECT_EQ(Starter.Calls[2].Args, prefix + tail + QStringList({"/delay:30", "/xinst:4", d}));
    for (const auto& call : Starter.Calls) {
        EXPECT_EQ(call.User, "backup");
        EXPECT_EQ(call.Password, "secret");
    }
    EXPECT_TRUE(ReadFakeMainProgramRecord(Dir.filePath("record-c with blank.buj.txt")));
    EXPECT_FALSE(QFile::exists(Dir.filePath("record-b.buj.txt")));

    QStringList log = run.LogList;
    // The processes end in any order.
    std::sort(log.begin() + 3, log.end());
    EXPECT_EQ(log, (QStringList{"      Backup task: " + a, "      Backup task: " + c, "      Backup task: " + d,
                                "  *** Error reported by Quorvane: Errors during backup! - Backup task: " + c,
                                "  *** Error reported by Quorvane: Task not found! - Backup task: " + d}));
    EXPECT_EQ(run.ErrCount, 2);
}

TEST_F(GroupRunTest, SequentialRunPassesAllEnabledFilesToOneProcess)
{
    TFakeMainProgramEnv fake(6, 0, 0, Record);
    const QString a = Task("a b.buj");
    const QString b = Task("b.buj");
    const QString c = Task("c.buj");
    TTaskProperties& g = AddGroup("Seq", {a, b, c});
    g.Tasks[1].Enabled = false;
    g.Status = 4;
    TGroupRun run(Settings);
    EXPECT_TRUE(run.RunGroup(0, false));
    ASSERT_EQ(Starter.Calls.size(), 1);
    EXPECT_EQ(Starter.Calls[0].Args.mid(Starter.Calls[0].Args.size() - 2), (QStringList{a, c}));
    EXPECT_EQ(run.LogList, (QStringList{"      Backup task: " + a, "      Backup task: " + c,
                                        "  *** Error reported by Quorvane: Invalid task configuration!"}));
    EXPECT_EQ(run.ErrCount, 1);
}

// What goes wrong around the main program: each outcome has its result and its words.
TEST_F(GroupRunTest, StartAndEndFailures)
{
    struct Case
    {
        const char* Title;
        int LogonCode;
        int Signal;
        int Result;
        QString Text;
    };
    const Case cases[] = {
        {"wrong password", WinError::LogonFailure, 0, GroupResult::NotStarted,
         "Error on starting Quorvane: Authentication failure (0x0000052e)"},
        {"expired account", WinError::AccountExpired, 0, GroupResult::NotStarted,
         "Error on starting Quorvane: User account has expired (0x00000701)"},
        {"killed", 0, SIGKILL, GroupResult::EndUnknown, "Error on executing Quorvane: ended by signal 9"},
    };
    TGroupRun run(Settings);
    for (const Case& c : cases) {
        TFakeMainProgramEnv fake(0, 0, c.Signal, {});
        Starter.Code = c.LogonCode;
        QString text;
        TSecretText pwd;
        pwd.Text = "pw";
        EXPECT_EQ(run.StartAndWait("backup", pwd, text, FakeMainProgramPath()), c.Result) << c.Title;
        EXPECT_EQ(text, c.Text) << c.Title;
        EXPECT_TRUE(pwd.Text.isEmpty()) << c.Title;
    }
}

// After a refused logon nothing more starts under that account in the run, so that a wrong password costs one
// failed logon, not one per task file; each file not started says why. A logon that timed out may pass at the next
// try, and a failure of the program started stops nothing: every file is tried.
TEST_F(GroupRunTest, FailedLogonStartsNothingMoreUnderTheAccount)
{
    TFakeMainProgramEnv fake(0, 0, 0, {});
    const QStringList files = {Task("a.buj"), Task("b.buj"), Task("c.buj"), Task("d.buj")};
    AddGroup("Par", files).ParProc = true;
    struct Case
    {
        int Code;
        qsizetype Calls;
        const char* Error;
    };
    const Case cases[] = {
        {WinError::LogonFailure, 1, "Authentication failure (0x0000052e)"},
        {WinError::AccountExpired, 1, "User account has expired (0x00000701)"},
        {WinError::NoSuchUser, 1, "Unknown user (0x00000525)"},
        {WinError::Timeout, 4, "The logon timed out: the account's login profile did not end in time."},
        {WinError::FileNotFound, 4, "No such file or directory (ENOENT)"},
    };
    for (const Case& c : cases) {
        Starter.Calls.clear();
        Starter.Code = c.Code;
        TGroupRun run(Settings);
        EXPECT_TRUE(run.RunGroup(0, false));
        EXPECT_EQ(Starter.Calls.size(), c.Calls) << c.Code;
        QStringList expected;
        for (qsizetype i = 0; i < c.Calls; ++i)
            expected << "      Backup task: " + files[i]
                     << "  *** Error on starting Quorvane: " + QString::fromUtf8(c.Error);
        for (qsizetype i = c.Calls; i < files.size(); ++i)
            expected << "  *** Not started after the failed log in of user \"backup\" - Backup task: " + files[i];
        EXPECT_EQ(run.LogList, expected) << c.Code;
        EXPECT_EQ(run.ErrCount, 4) << c.Code;
    }
}

// The unattended run is one run for all its groups: a later group of the same account (named with this computer
// as its domain) neither starts nor asks for its password, while a group that runs as ourselves still runs. The
// next run tries the account again, as does every start from the window.
TEST_F(GroupRunTest, FailedLogonHoldsForTheWholeUnattendedRun)
{
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    const QString a = Task("a.buj");
    const QString b = Task("b.buj");
    const QString mine = Task("mine.buj");
    AddGroup("First", {a});
    TTaskProperties& second = AddGroup("Second", {b});
    second.User = QSysInfo::machineHostName() + "\\backup";
    second.PwdPrompt = true;
    AddGroup("Mine", {mine}).User.clear();
    Starter.Code = WinError::LogonFailure;
    TGroupRun run(Settings);
    int prompts = 0;
    run.AskPassword = [&](const QString&, const QString&, QString& Pwd) {
        ++prompts;
        Pwd = "typed";
        return true;
    };
    run.Options = ParseStarterArguments({"First", "Second", "Mine", "/force"});
    for (int pass = 1; pass <= 2; ++pass) {
        EXPECT_EQ(run.CheckForce(), ssErrors);
        EXPECT_EQ(Starter.Calls.size(), pass) << "one logon per run";
        EXPECT_EQ(prompts, 0);
        EXPECT_EQ(run.LogList.filter("***"),
                  (QStringList{"  *** Error on starting Quorvane: Authentication failure (0x0000052e)",
                               "  *** Not started after the failed log in of user \"" + second.User +
                                   "\" - Backup task: " + b}));
        EXPECT_TRUE(ReadFakeMainProgramRecord(Dir.filePath("record-mine.buj.txt")));
        QFile::remove(Dir.filePath("record-mine.buj.txt"));
    }
    MessageBoxScript boxes;
    EXPECT_TRUE(run.RunGroup(0, true));
    EXPECT_EQ(Starter.Calls.size(), 3);
}

// A logon that timed out is tried again by the account's next group, which runs when its logon passes; the run goes
// on to the end and counts the time-out as an error.
TEST_F(GroupRunTest, ATimedOutLogonIsTriedAgainByTheNextGroup)
{
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    const QString a = Task("a.buj");
    const QString b = Task("b.buj");
    AddGroup("First", {a});
    AddGroup("Second", {b});
    Starter.Codes = {WinError::Timeout};
    TGroupRun run(Settings);
    run.Options = ParseStarterArguments({"First", "Second", "/force"});
    EXPECT_EQ(run.CheckForce(), ssErrors);
    EXPECT_EQ(Starter.Calls.size(), 2);
    EXPECT_EQ(run.LogList.mid(2, 5),
              (QStringList{"  ->  Backup group: First - User name: backup", "      Backup task: " + a,
                           "  *** Error on starting Quorvane: The logon timed out: the account's login profile did "
                           "not end in time.",
                           "  ->  Backup group: Second - User name: backup", "      Backup task: " + b}));
    EXPECT_EQ(run.ErrCount, 1);
    EXPECT_TRUE(ReadFakeMainProgramRecord(Dir.filePath("record-b.buj.txt")));
}

// Through su with the test account of scripts/test.sh, whose login profile prints without end for this main
// program: the unattended run ends the logon at its time-out, says so in its log, tries the account again for its
// later group (which times out as well), runs the next group of another account, and leaves no process of the logon
// behind.
TEST_F(GroupRunTest, UnendingLogonEndsAtItsTimeOut)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "su asks root for no password; scripts/test.sh runs the suite as qvtester";
    if (!getpwnam(OtherTestUser))
        GTEST_SKIP() << "the test account is missing: scripts/test.sh creates it when it runs as root";
    ASSERT_TRUE(TUnendingProfile::Installed()) << "scripts/test.sh writes the test account's profile";
    const TUnendingProfile profile(TUnendingProfile::upFloods, Dir.path());
    ASSERT_TRUE(QFile::link(FakeMainProgramPath(), profile.Program));
    Settings.QvPath = profile.Program;
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    TTaskProperties& other = AddGroup("Other", {Task("a.buj")});
    other.User = OtherTestUser;
    other.SetPassword(OtherTestPassword);
    TTaskProperties& again = AddGroup("Again", {Task("again.buj")});
    again.User = OtherTestUser;
    again.SetPassword(OtherTestPassword);
    AddGroup("Mine", {Task("mine.buj")}).User.clear();
    TSuProcessStarter su(QString(), 3000);
    TScopedInstall<UserProcess> realSu(&su);
    TGroupRun run(Settings);
    run.Options = ParseStarterArguments({"Other", "Again", "Mine", "/force", "/logmode:1"});

    EXPECT_EQ(run.CheckForce(), ssErrors);
    const QString error = "  *** Error on starting Quorvane: The logon timed out: the account's login profile did "
                          "not end in time.";
    EXPECT_EQ(run.LogList.filter("***"), (QStringList{error, error}));
    EXPECT_TRUE(ReadFakeMainProgramRecord(Dir.filePath("record-mine.buj.txt")));
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(run.LogName())).contains(error + "\n"));
    EXPECT_EQ(profile.ProcessesLeft().join(u'\n').toStdString(), "");
}

// The password is held in plain text only until the logons are done: the process cannot be dumped while it is
// asked for and used, and can be again while the group's processes run.
TEST_F(GroupRunTest, NoCoreDumpWhileThePasswordIsHeld)
{
    if (!TNoCoreDumpScope::Dumpable())
        GTEST_SKIP() << "this process cannot be dumped anyway";
    TFakeMainProgramEnv fake(0, 0, 0, {});
    const TFakeMainProgramGate gate(Dir.filePath("gate"));
    TTaskProperties& g = AddGroup("G", {Task("a.buj"), Task("b.buj")});
    TGroupRun run(Settings);
    QList<bool> asked;
    run.AskPassword = [&](const QString&, const QString&, QString& Pwd) {
        asked << TNoCoreDumpScope::Dumpable();
        Pwd = "typed";
        return true;
    };
    for (const bool parallel : {true, false}) {
        for (const bool prompt : {false, true}) {
            g.ParProc = parallel;
            g.PwdPrompt = prompt;
            Starter.Calls.clear();
            // Looks once while the processes run, which go on until it has: the loop that starts them lets events
            // run after each start, so the second pass of events after the last start comes from the wait.
            std::optional<bool> whileRunning;
            gate.Close();
            const qsizetype processes = parallel ? 2 : 1;
            int passes = 0;
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, [&] {
                if (Starter.Calls.size() < processes || ++passes < 2)
                    return;
                look.stop();
                whileRunning = TNoCoreDumpScope::Dumpable();
                gate.Open();
            });
            look.start(0);
            EXPECT_TRUE(run.RunGroup(0, false));
            ASSERT_FALSE(Starter.Calls.isEmpty());
            for (const auto& call : Starter.Calls) {
                EXPECT_EQ(call.Password, prompt ? "typed" : "secret");
                EXPECT_FALSE(call.Dumpable) << parallel << prompt;
            }
            EXPECT_EQ(whileRunning, std::optional<bool>(true)) << parallel << prompt;
            EXPECT_TRUE(TNoCoreDumpScope::Dumpable());
        }
    }
    EXPECT_EQ(asked, (QList<bool>{false, false}));
}

// In the window an error is a box, but not "Errors during backup" when the main program's own status window
// waits for a prompt and shows them; a failed start of one parallel file does not stop the others.
TEST_F(GroupRunTest, InteractiveRunShowsBoxes)
{
    const QString a = Task("a.buj", "FakeExit=4\n");
    TTaskProperties& g = AddGroup("G", {a});
    TGroupRun run(Settings);
    run.DialogPosition = [] { return std::optional<QPoint>(QPoint(5, 5)); };
    for (int status : {1, 2}) {
        g.Status = status;
        MessageBoxScript boxes;
        EXPECT_TRUE(run.RunGroup(0, true));
        EXPECT_EQ(boxes.Texts().size(), status < 2 ? 1 : 0) << status;
    }
    EXPECT_TRUE(run.LogList.filter("***").isEmpty());
    EXPECT_EQ(run.ErrCount, 0);
}

// The password: the fixed one, none without an account, or asked for; a group whose password cannot be had is
// reported and runs nothing.
TEST_F(GroupRunTest, PasswordOfTheGroup)
{
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    TTaskProperties& g = AddGroup("G", {Task("a.buj")});
    TGroupRun run(Settings);

    g.PwdPrompt = true;
    EXPECT_TRUE(run.RunGroup(0, false));
    EXPECT_EQ(run.LogList,
              QStringList{"  *** The password for user \"backup\" cannot be asked for without a display!"});

    QString asked;
    run.AskPassword = [&](const QString&, const QString& Text, QString& Pwd) {
        asked = Text;
        Pwd = "typed";
        return true;
    };
    EXPECT_TRUE(run.RunGroup(0, false));
    EXPECT_EQ(asked, "Enter the password for user \"backup\"\r\nto start the backups of group \"G\"");
    ASSERT_EQ(Starter.Calls.size(), 1);
    EXPECT_EQ(Starter.Calls[0].Password, "typed");

    run.AskPassword = [](const QString&, const QString&, QString&) { return false; };
    EXPECT_FALSE(run.RunGroup(0, false)) << "a cancelled prompt";

    // A stored password that does not decode is none: it is asked for, and unattended it cannot be.
    g.PwdPrompt = false;
    g.StoredPwd = "<~damaged~>";
    run.LogList.clear();
    run.AskPassword = nullptr;
    EXPECT_TRUE(run.RunGroup(0, false));
    EXPECT_EQ(run.LogList,
              QStringList{"  *** The password for user \"backup\" cannot be asked for without a display!"});
    EXPECT_EQ(Starter.Calls.size(), 1);

    // Without an account the main program runs as ourselves.
    g.User.clear();
    run.LogList.clear();
    EXPECT_TRUE(run.RunGroup(0, false));
    EXPECT_EQ(Starter.Calls.size(), 1);
    EXPECT_TRUE(ReadFakeMainProgramRecord(Dir.filePath("record-a.buj.txt")));
    EXPECT_TRUE(run.LogList.size() == 1 && run.LogList[0].startsWith("      Backup task: "))
        << run.LogList.join('|').toStdString();
}

TEST_F(GroupRunTest, GroupWithoutEnabledFilesStartsNothing)
{
    TTaskProperties& g = AddGroup("G", {Task("a.buj")});
    g.Tasks[0].Enabled = false;
    TGroupRun run(Settings);
    for (bool parallel : {false, true}) {
        g.ParProc = parallel;
        run.LogList.clear();
        EXPECT_TRUE(run.RunGroup(0, false));
        EXPECT_EQ(run.LogList, QStringList{"  *** No backup tasks specified!"}) << parallel;
    }
    EXPECT_TRUE(Starter.Calls.isEmpty());
}

// The unattended run: its run log, the groups found without regard to case, the unknown ones counted, and the
// log file appended to, never rewritten.
TEST_F(GroupRunTest, UnattendedRunLogsAndAppends)
{
    TFakeClock clock(2024, 3, 9, 13, 14, 15);
    TFakeMainProgramEnv fake(0, 0, 0, {});
    const QString a = Task("a.buj");
    AddGroup(QString::fromUtf8("Tägliche Sicherung"), {a});
    AddGroup("Other", {a}).User = "OFFICE\\admin";
    TGroupRun run(Settings);
    run.Options =
        ParseStarterArguments({QString::fromUtf8("TÄGLICHE SICHERUNG"), "nope", "other", "/force", "/logmode:1"});
    const QString logName = Folder + ProgramName() + ".log";
    WriteText(logName, "earlier run\n\n");

    EXPECT_EQ(run.CheckForce(), ssErrors);
    const QStringList lines = run.LogList;
    ASSERT_EQ(lines.size(), 8) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], GetProgramNameText(0) + " (" + GetVersionText(4, "0.0.0.0") + ")");
    EXPECT_TRUE(lines[1].startsWith("  ==> Start: ") && lines[1].endsWith("13:14:15")) << lines[1].toStdString();
    EXPECT_EQ(lines.mid(2, 5),
              (QStringList{QString::fromUtf8("  ->  Backup group: Tägliche Sicherung - User name: backup"),
                           "      Backup task: " + a, "  *** Unknown group: nope",
                           "  ->  Backup group: Other - User name: OFFICE\\admin", "      Backup task: " + a}));
    EXPECT_TRUE(lines[7].startsWith("  ==> End: ")) << lines[7].toStdString();
    EXPECT_EQ(run.ErrCount, 1);
    ASSERT_EQ(Starter.Calls.size(), 2);
    EXPECT_EQ(Starter.Calls[1].User, "OFFICE\\admin");

    EXPECT_EQ(run.CheckForce(), ssErrors);
    const QByteArray block = (lines.join('\n') + "\n\n").toUtf8();
    EXPECT_EQ(ReadBytes(logName), "earlier run\n\n" + block + block);
}

TEST_F(GroupRunTest, ForceWithoutGroupLogsOneUnknownGroup)
{
    TGroupRun run(Settings);
    run.Options = ParseStarterArguments({"/"});
    EXPECT_EQ(run.CheckForce(), ssErrors);
    EXPECT_EQ(run.LogList.filter("***"), QStringList{"  *** Unknown group: "});
    EXPECT_EQ(run.ErrCount, 1);
    EXPECT_FALSE(QFile::exists(run.LogName())) << "no /logmode:1, no log";
}

// A settings file that Load found damaged is said once in the run's log, as an error: a count that is no count,
// whose groups the run then does not know. A count beyond the groups, and stale group sections beyond the count
// (which the run does not know either), are no damage and say nothing.
TEST_F(GroupRunTest, ADamagedSettingsFileIsLoggedOnce)
{
    struct Case
    {
        const char* Count;
        const char* Damage;
        const char* Unknown;
    };
    const Case cases[] = {
        {"2000000000", nullptr, "nope"},
        {"3x", "TaskCount=3x is not a valid count. The 3 entries that the file holds are left out.", "Nightly"},
        {"1", nullptr, "Weekly"},
    };
    for (const Case& c : cases) {
        const QByteArray more = qstrcmp(c.Count, "2000000000") == 0
                                    ? QByteArray()
                                    : QByteArray("[Task01]\nDescription=Weekly\n[Task02]\nDescription=Monthly\n");
        WriteText(Settings.IniName,
                  "[Config]\nTaskCount=" + QByteArray(c.Count) + "\n[Task00]\nDescription=Nightly\n" + more);
        Settings.Load(QString());
        TGroupRun run(Settings);
        run.Options = ParseStarterArguments({c.Unknown, "/force"});
        EXPECT_EQ(run.CheckForce(), ssErrors) << c.Count;
        QStringList errors{QString("  *** Unknown group: ") + c.Unknown};
        if (c.Damage)
            errors.prepend("  *** The file \"" + Settings.IniName + "\" is damaged: [Config] " + c.Damage);
        EXPECT_EQ(run.LogList.filter("***"), errors) << c.Count;
    }
}

// The error mail goes with the logon that was set up. A stored mail password that does not decode is none: the
// mail goes without a logon, and nothing is said for it. The password is decoded only for the mail's session, and
// while it is held the process cannot be dumped.
TEST_F(GroupRunTest, TheErrorMailGoesWithItsStoredLogon)
{
    const QString damaged = "Zz" + EncodeStoredPassword("x").mid(2, 20);
    for (const bool readable : {false, true}) {
        QByteArrayList commands;
        std::optional<bool> dumpable;
        QStringList errors;
        const bool dumpableBefore = TNoCoreDumpScope::Dumpable();
        {
            TScriptedSmtpServer server([&](TScriptedSmtpServer& S, QSslSocket& P) {
                dumpable = TNoCoreDumpScope::Dumpable();
                if (S.Send(P, "220 ready\r\n"))
                    S.AnswerCommands(P, 0, "250-localhost\r\n250 AUTH PLAIN\r\n", &commands);
            });
            QvStarter::TMailData& mail = Settings.MailData;
            mail.SMTP = "127.0.0.1";
            mail.Port = server.Start();
            ASSERT_NE(mail.Port, 0);
            mail.Username = "me";
            if (readable)
                mail.SetPassword("mail pw");
            else
                mail.StoredPwd = damaged;
            mail.Sender = "admin@example.org";
            mail.Recipients = "ops@example.org";
            mail.Enabled = true;
            TGroupRun run(Settings);
            run.Options = ParseStarterArguments({"nope", "/force"});
            EXPECT_EQ(run.CheckForce(), ssErrors);
            errors = run.LogList.filter("***");
            EXPECT_TRUE(server.Finish());
        }
        EXPECT_EQ(errors, QStringList{"  *** Unknown group: nope"});
        if (!readable) {
            EXPECT_TRUE(commands.contains("DATA")) << commands.join('|').constData();
            for (const QByteArray& command : std::as_const(commands))
                EXPECT_FALSE(command.startsWith("AUTH")) << command.constData();
            continue;
        }
        ASSERT_GE(commands.size(), 2) << commands.join('|').constData();
        EXPECT_EQ(commands[1], "AUTH PLAIN " + QByteArray("\0me\0mail pw", 11).toBase64());
        EXPECT_TRUE(commands.contains("DATA"));
        EXPECT_EQ(dumpable, false) << "the password is held while the mail goes";
        EXPECT_EQ(TNoCoreDumpScope::Dumpable(), dumpableBefore);
    }
}

// A mail server's refusal goes into the run's log and onto standard error as one visible line: its carriage return,
// terminal codes and NUL cannot forge the run's end line.
TEST_F(GroupRunTest, AMailServersReplyStaysOneVisibleLine)
{
    TScriptedSmtpServer server([](TScriptedSmtpServer& S, QSslSocket& P) {
        S.Send(P, QByteArray("550 refused\r  ==> End: 01.01.2000 00:00:00\x1b[2K\x1b[1A\x0b") +
                      QByteArray("forged\0nul\r\n", 12));
    });
    ASSERT_TRUE(MailTo(server.Start()));
    TGroupRun run(Settings);
    run.Options = ParseStarterArguments({"nope", "/force", "/logmode:1"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(run.CheckForce(), ssErrors);
    const std::string stdErr = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(server.Finish());

    const QByteArray shown =
        "  *** Error sending mail: refused\\r  ==> End: 01.01.2000 00:00:00\\x1B[2K\\x1B[1A\\x0Bforged\\x00nul\n";
    const QByteArray log = ReadBytes(run.LogName());
    EXPECT_TRUE(log.endsWith(shown + '\n')) << log.constData();
    EXPECT_TRUE(QByteArray::fromStdString(stdErr).endsWith(shown)) << stdErr;
    EXPECT_EQ(log.count("==> End: "), 2) << "the run's own end line and the reply's text";
    for (const QByteArray& text : {log, QByteArray::fromStdString(stdErr)}) {
        EXPECT_FALSE(std::any_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x20 && c != '\n'; }))
            << text.constData();
    }
}

// Without the main program nothing runs, nothing is logged, and the box says why.
TEST_F(GroupRunTest, MissingMainProgram)
{
    AddGroup("G", {Task("a.buj")});
    Settings.QvPath.clear();
    TGroupRun run(Settings);
    run.Options = ParseStarterArguments({"G", "/force", "/logmode:1"});
    MessageBoxScript boxes;
    EXPECT_EQ(run.CheckForce(), ssNoMainProgram);
    EXPECT_EQ(boxes.Texts(),
              QStringList{ProgramVersionInfo().InternalName + "\r\n\"Quorvane\" not found on this system!"});
    EXPECT_TRUE(Starter.Calls.isEmpty());
    EXPECT_FALSE(QFile::exists(run.LogName()));
    run.Options.Force = false;
    EXPECT_FALSE(run.CheckForce());
}

// The log is the user's file, or a link the user made in a folder that only the user (and the user's private group)
// may write, to a file of the user's or to none yet: it is appended to, or created, where it lies. Anything else at its
// name is said on standard error in words that name it, and is left as it is; the run goes on without its log. A FIFO
// would hold the run until somebody reads it, and a link elsewhere or another user's file would have the log written
// where others may read it.
TEST_F(GroupRunTest, TheLogIsWrittenOnlyToAFileOfTheUsersOwn)
{
    const QString elsewhere = Dir.filePath("elsewhere.txt");
    const QString missing = Dir.filePath("new log.txt");
    // A file that belongs to somebody else and that a link can point to; as root every file is one's own.
    const char* foreign = "/etc/passwd";
    struct stat foreignStatus
    {
    };
    const bool haveForeign = ::stat(foreign, &foreignStatus) == 0 && S_ISREG(foreignStatus.st_mode) &&
                             foreignStatus.st_uid != geteuid() && geteuid() != 0;
    struct Case
    {
        const char* What;
        mode_t FolderMode; // of the settings folder, which holds the log
        std::function<bool(const QString&)> Make;
        const char* Reason;        // empty: the log is written, to the file the name leads to
        bool PrivateGroup = false; // the folder belongs to the user's private group
    };
    const auto fileAt = [](const QString& Name) {
        WriteText(Name, "old\n");
        return true;
    };
    const auto linkTo = [](const QString& Target) {
        return [Target](const QString& Name) { return QFile::link(Target, Name); };
    };
    const Case cases[] = {
        {"the user's file", 0755, fileAt, ""},
        {"the user's link in the user's folder", 0700, linkTo(elsewhere), ""},
        // With a umask of 002 the folder is writable by the user's private group, which has nobody else.
        {"the user's link in a folder of the user's private group", 0775, linkTo(elsewhere), "", true},
        {"the user's link to a log not yet written", 0700, linkTo(missing), ""},
        {"a link in a folder others may write", 01777, linkTo(elsewhere), "Is a symbolic link (ELOOP)"},
        {"a link to another user's file", 0700, linkTo(foreign), "Belongs to another user (EPERM)"},
        {"a folder", 0755, [](const QString& Name) { return QDir().mkpath(Name); }, "Not a regular file (0x000000de)"},
        {"a FIFO", 0700, [](const QString& Name) { return mkfifo(QFile::encodeName(Name).constData(), 0600) == 0; },
         "Not a regular file (0x000000de)"},
    };
    const TTestGroups groups = TTestGroups::OfTestUser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (std::string(c.Reason) == "Belongs to another user (EPERM)" && !haveForeign) {
            std::cout << "Skipped as root or without a file of another user: " << c.What << "\n";
            continue;
        }
        if (c.PrivateGroup && !groups.Private) {
            std::cout << "Skipped without the test user's private group: " << c.What << "\n";
            continue;
        }
        WriteText(elsewhere, "old\n");
        QFile::remove(missing);
        AddGroup("G", {Task("a.buj")});
        TGroupRun run(Settings);
        QDir(run.LogName()).removeRecursively();
        QFile::remove(run.LogName());
        if (c.PrivateGroup) {
            ASSERT_EQ(::chown(QFile::encodeName(Folder).constData(), static_cast<uid_t>(-1), *groups.Private), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(Folder).constData(), c.FolderMode), 0);
        ASSERT_TRUE(c.Make(run.LogName()));
        const QFileInfo before(run.LogName());
        const bool existed = QFileInfo::exists(run.LogName());
        QString error;
        const bool written = [&] {
            bool ok = false;
            RunToEnd("writing the run's log", [&] { ok = run.AppendRunLog({"line"}, error); });
            return ok;
        }();
        EXPECT_EQ(QFileInfo(run.LogName()).isDir(), before.isDir());
        EXPECT_EQ(QFileInfo(run.LogName()).isSymLink(), before.isSymLink());
        if (*c.Reason == 0) {
            EXPECT_TRUE(written) << error.toStdString();
            // A log that did not exist is created where the link leads.
            EXPECT_EQ(ReadBytes(run.LogName()), existed ? "old\nline\n" : "line\n");
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(error, "Error writing to \"" + run.LogName() + "\": " + c.Reason);
            EXPECT_EQ(ReadBytes(elsewhere), "old\n");
            // The run goes on without its log.
            run.Options = ParseStarterArguments({"G", "/force", "/logmode:1"});
            TFakeMainProgramEnv fake(0);
            EXPECT_EQ(run.CheckForce(), ssDone);
            EXPECT_EQ(Starter.Calls.size(), 1);
        }
        Starter.Calls.clear();
        Settings.Groups.clear();
        ASSERT_EQ(::chmod(QFile::encodeName(Folder).constData(), 0700), 0);
    }
}

// A signal ends a run as its own end would: the main program it started is asked to end, no further group starts,
// the log has what was done and the line that the run was stopped, and the exit status says so. The signal goes to
// this test program while the main program runs, through the signal watch that QvStarter's start puts in place.
TEST_F(GroupRunTest, ASignalStopsTheRunAndItsMainProgram)
{
    for (const bool parallel : {true, false}) {
        SCOPED_TRACE(parallel ? "parallel" : "sequential");
        Settings.Groups.clear();
        Starter.Calls.clear();
        const QString started = Dir.filePath("started-%t");
        // The fake runs until the gate opens, which it never does in this test: only the stop ends it.
        TFakeMainProgramGate gate(Dir.filePath("gate"));
        TFakeMainProgramEnv fake(0);
        const TScopedEnvVar times("QV_FAKE_TIMES", started);
        const QString a = Task("a.buj");
        AddGroup("First", {a}).ParProc = parallel;
        AddGroup("Second", {Task("b.buj")});
        TGroupRun run(Settings);
        run.Options = ParseStarterArguments({"First", "Second", "/force", "/logmode:1"});

        TTermSignalWatch signals;
        QObject::connect(&signals, &TTermSignalWatch::Terminated, [&run](int Signal) { run.Stop(Signal); });
        QTimer whenStarted;
        QObject::connect(&whenStarted, &QTimer::timeout, [&] {
            if (!QFile::exists(Dir.filePath("started-a.buj")))
                return;
            whenStarted.stop();
            kill(getpid(), SIGTERM);
        });
        whenStarted.start(5);
        EXPECT_EQ(run.CheckForce(), ssStopped + SIGTERM);

        EXPECT_EQ(Starter.Calls.size(), 1) << "the second group does not start";
        EXPECT_EQ(ProcessesNaming(a), 0) << "the main program was ended";
        const QString ended = parallel ? "  *** Quorvane was ended: the run was stopped - Backup task: " + a
                                       : "  *** Quorvane was ended: the run was stopped";
        const QStringList lines = QString::fromUtf8(ReadBytes(run.LogName())).split('\n');
        ASSERT_GE(lines.size(), 6) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.mid(2, lines.size() - 5),
                  (QStringList{"  ->  Backup group: First - User name: backup", "      Backup task: " + a, ended,
                               "  *** The run was stopped (SIGTERM)."}));
        EXPECT_TRUE(lines[lines.size() - 3].startsWith("  ==> End: "));
        EXPECT_EQ(run.ErrCount, 2);
        QFile::remove(run.LogName());
        QFile::remove(Dir.filePath("started-a.buj"));
    }
}

// A signal during a logon that does not end (a login profile that waits) ends the logon at once, long before its
// time-out, and the run with its log.
TEST_F(GroupRunTest, ASignalEndsALogonThatWaits)
{
    Starter.Hangs = true;
    AddGroup("First", {Task("a.buj")});
    AddGroup("Second", {Task("b.buj")});
    TGroupRun run(Settings);
    run.Options = ParseStarterArguments({"First", "Second", "/force", "/logmode:1"});
    TTermSignalWatch signals;
    QObject::connect(&signals, &TTermSignalWatch::Terminated, [&run](int Signal) { run.Stop(Signal); });
    QTimer whenLoggingOn;
    QObject::connect(&whenLoggingOn, &QTimer::timeout, [&] {
        if (Starter.Calls.isEmpty())
            return;
        whenLoggingOn.stop();
        kill(getpid(), SIGTERM);
    });
    whenLoggingOn.start(5);
    EXPECT_EQ(run.CheckForce(), ssStopped + SIGTERM);

    EXPECT_EQ(Starter.Calls.size(), 1) << "the second group does not start";
    const QString log = QString::fromUtf8(ReadBytes(run.LogName()));
    EXPECT_TRUE(log.contains("The logon was given up: the run was stopped.")) << log.toStdString();
    EXPECT_TRUE(log.contains("  *** The run was stopped (SIGTERM).")) << log.toStdString();
}

// The error mail of an unattended run, through the test SMTP server.
class GroupRunMailTest : public GroupRunTest
{
protected:
    void SetUp() override
    {
        GroupRunTest::SetUp();
        if (!HaveAiosmtpd())
            GTEST_SKIP() << "python3-aiosmtpd is not installed";
        ASSERT_TRUE(Server.Start({}));
        QvStarter::TMailData& mail = Settings.MailData;
        mail.SMTP = "127.0.0.1";
        mail.Port = Server.Port;
        mail.Sender = "Night Backup";
        mail.ReplyTo = "admin@example.org";
        mail.Recipients = "ops@example.org, boss@example.org";
        mail.Enabled = true;
        AddGroup("G", {Task("fails.buj", "FakeExit=4\n")});
        AddGroup("H", {Task("good.buj")});
    }

    TSmtpTestServer Server;
};

TEST_F(GroupRunMailTest, ErrorsAreMailedWithTheRunLog)
{
    TGroupRun run(Settings);
    run.Options = ParseStarterArguments({"G", "/force", "/logmode:0"});
    EXPECT_EQ(run.CheckForce(), ssErrors);
    ASSERT_EQ(Server.Messages().size(), 1);
    const QJsonObject mail = ParseTestMail(Server.Messages().first());
    EXPECT_EQ(mail["subject"].toString(), QString("QvStarter error report"));
    EXPECT_EQ(mail["from"].toString(), QString("Night Backup <admin@example.org>"));
    EXPECT_EQ(mail["to"].toString(), QString("ops@example.org, boss@example.org"));
    const QJsonArray parts = mail["parts"].toArray();
    ASSERT_FALSE(parts.isEmpty());
    const QString body =
        QString::fromUtf8(QByteArray::fromBase64(parts.last().toObject()["payload"].toString().toLatin1()));
    EXPECT_EQ(body.trimmed(), "QvStarter error report - 1 error:\n\n" + run.LogList.join('\n')) << body.toStdString();
    EXPECT_FALSE(QFile::exists(run.LogName())) << "/logmode:0 writes no log, but the mail goes";

    // No error, no mail.
    run.Options = ParseStarterArguments({"H", "/force"});
    EXPECT_EQ(run.CheckForce(), ssDone);
    EXPECT_EQ(Server.Messages().size(), 1);
}

// A run stopped before its first group starts none, and its log goes as a failed run's.
TEST_F(GroupRunMailTest, AStoppedRunIsMailed)
{
    TGroupRun run(Settings);
    run.Options = ParseStarterArguments({"H", "/force"});
    run.Stop(SIGHUP);
    EXPECT_EQ(run.CheckForce(), ssStopped + SIGHUP);
    EXPECT_TRUE(Starter.Calls.isEmpty());
    EXPECT_EQ(run.LogList.filter("***"), QStringList{"  *** The run was stopped (SIGHUP)."});
    ASSERT_EQ(Server.Messages().size(), 1);
    const QJsonArray parts = ParseTestMail(Server.Messages().first())["parts"].toArray();
    ASSERT_FALSE(parts.isEmpty());
    const QString body =
        QString::fromUtf8(QByteArray::fromBase64(parts.last().toObject()["payload"].toString().toLatin1()));
    EXPECT_TRUE(body.contains("The run was stopped (SIGHUP).")) << body.toStdString();
}

// A mail that cannot be sent is never lost unseen: the reason is in the run's log.
TEST_F(GroupRunMailTest, UnsentMailIsLogged)
{
    struct Case
    {
        const char* Title;
        std::function<void(QvStarter::TMailData&)> Break;
        const char* Reason;
    };
    const Case cases[] = {
        {"no sender address", [](QvStarter::TMailData& M) { M.ReplyTo.clear(); }, "No sender address specified!"},
        {"refused recipient", [](QvStarter::TMailData& M) { M.Recipients = "refused@example.org"; },
         "Could not deliver mail to refused@example.org!"},
    };
    const QvStarter::TMailData sound = Settings.MailData;
    for (const Case& c : cases) {
        Settings.MailData = sound;
        c.Break(Settings.MailData);
        QFile::remove(Folder + ProgramName() + ".log");
        TGroupRun run(Settings);
        run.Options = ParseStarterArguments({"G", "/force", "/logmode:1"});
        EXPECT_EQ(run.CheckForce(), ssErrors) << c.Title;
        const QString log = QString::fromUtf8(ReadBytes(run.LogName()));
        EXPECT_TRUE(log.contains("  *** Error sending mail: ")) << c.Title << "\n" << log.toStdString();
        EXPECT_TRUE(log.contains(c.Reason)) << c.Title << "\n" << log.toStdString();
        EXPECT_EQ(run.ErrCount, 2) << c.Title;
    }
    EXPECT_TRUE(Server.Messages().isEmpty());
}

// The action after the run, against a mock logind: from the command line, replaced by the start prompt's answer,
// and none when a password prompt was cancelled.
class GroupRunActionTest : public GroupRunTest
{
protected:
    void SetUp() override
    {
        GroupRunTest::SetUp();
        StartLogindForTest(Logind, QStringLiteral("c5"));
    }
    TLogindMock Logind;
    TScopedEnvVar SessionId{"XDG_SESSION_ID", std::nullopt};
};

TEST_F(GroupRunActionTest, ActionAfterTheRun)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    TFakeMainProgramEnv fake(0, 0, 0, {});
    AddGroup("G", {Task("a.buj")});
    struct Case
    {
        const char* Args;
        int Answer; // of the start prompt; -2 for no prompt
        const char* Calls;
        const char* LastLine;
        int Status;
    };
    const Case cases[] = {
        {"/end:shutdown", -2, "PowerOff False", "  ==> The system will be shut down!", ssDone},
        {"/end:restart", -2, "Reboot False", "  ==> The system will be restarted!", ssDone},
        {"/end:logoff", -2, "TerminateSession \"c5\"", "  ==> The user will be logged out!", ssDone},
        {"/end:lockdown", -2, "LockSession \"c5\"|PowerOff False", "  ==> The system will be shut down!", ssDone},
        {"/suspend:hibernate", -2, "Hibernate False", "  ==> The system will enter the hibernate state!", ssDone},
        {"/end:poweroff", -2, "PowerOff False", "", ssDone},
        // an empty or unknown action word takes no action at all
        {"/end:|/suspend:sleep", -2, "", "", ssDone},
        // the answer of the moment wins over the shortcut's action
        {"/end:restart|/prompt", spOnlyBackup, "", "", ssDone},
        {"/prompt", spStandby, "Suspend False", "  ==> The system will go to sleep!", ssDone},
        {"/suspend:standby|/prompt", spShutdown, "PowerOff False", "  ==> The system will be shut down!", ssDone},
        // a cancelled start prompt runs nothing at all
        {"/end:restart|/prompt", -1, "", nullptr, ssCanceled},
    };
    for (const Case& c : cases) {
        TGroupRun run(Settings);
        run.Options = ParseStarterArguments(QString::fromUtf8(c.Args).split(u'|') << "G"
                                                                                  << "/force");
        if (c.Answer != -2)
            run.AskAction = [&c](const QString&) { return c.Answer; };
        const qsizetype before = Starter.Calls.size();
        EXPECT_EQ(run.CheckForce(), c.Status) << c.Args;
        EXPECT_EQ(Logind.TakeActions(), c.Calls) << c.Args;
        if (!c.LastLine) {
            EXPECT_TRUE(run.LogList.isEmpty()) << c.Args;
            EXPECT_EQ(Starter.Calls.size(), before) << c.Args;
        } else if (*c.LastLine) {
            EXPECT_EQ(run.LogList.last(), c.LastLine) << c.Args;
        } else {
            EXPECT_TRUE(run.LogList.last().startsWith("  ==> End: ")) << c.Args;
        }
    }
}

// The run's log is written before the error mail is tried, so that a mail server that stalls or breaks cannot take
// it; a mail that failed is added to it, and the action after the run follows all the same.
TEST_F(GroupRunActionTest, LogIsWrittenBeforeTheMailAndTheActionFollowsAFailedMail)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    TFakeMainProgramEnv fake(0, 0, 0, {});
    AddGroup("G", {Task("a.buj")});
    const QString logName = Folder + ProgramName() + ".log";
    QByteArray logWhenMailed;
    TScriptedSmtpServer server([&](TScriptedSmtpServer& S, QSslSocket& P) {
        logWhenMailed = ReadBytes(logName);
        S.Send(P, "554 5.3.2 No service here\r\n");
    });
    ASSERT_TRUE(MailTo(server.Start()));
    TGroupRun run(Settings);
    run.Options = ParseStarterArguments({"G", "nope", "/force", "/logmode:1", "/end:shutdown"});

    EXPECT_EQ(run.CheckForce(), ssErrors);
    EXPECT_TRUE(server.Finish());
    ASSERT_GE(run.LogList.size(), 2);
    EXPECT_EQ(run.LogList.last(), "  *** Error sending mail: 5.3.2 No service here");
    EXPECT_EQ(run.LogList.at(run.LogList.size() - 2), "  ==> The system will be shut down!");
    EXPECT_EQ(run.ErrCount, 2);
    EXPECT_EQ(logWhenMailed, (run.LogList.mid(0, run.LogList.size() - 1).join('\n') + '\n').toUtf8());
    EXPECT_EQ(ReadBytes(logName), logWhenMailed + "  *** Error sending mail: 5.3.2 No service here\n\n");
    EXPECT_EQ(Logind.TakeActions(), "PowerOff False");
}

// A signal while the error mail waits on a server that takes the connection and never answers: the mail is cut
// short within the time a stopped run's mail has, the run ends as a stopped one with its line in the log, and the
// action it was to take is not taken.
TEST_F(GroupRunActionTest, ASignalDuringTheMailStopsTheRun)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    TFakeMainProgramEnv fake(0, 0, 0, {});
    AddGroup("G", {Task("a.buj")});
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> signalled = -1; // when the server sent the signal, on clock
    TScriptedSmtpServer server([&](TScriptedSmtpServer& S, QSslSocket&) {
        signalled = clock.elapsed();
        kill(getpid(), SIGTERM);
        S.Pause(60000);
    });
    ASSERT_TRUE(MailTo(server.Start()));
    TGroupRun run(Settings);
    run.Options = ParseStarterArguments({"G", "nope", "/force", "/logmode:1", "/end:poweroff"});
    TTermSignalWatch signals;
    QObject::connect(&signals, &TTermSignalWatch::Terminated, [&run](int Signal) { run.Stop(Signal); });

    EXPECT_EQ(run.CheckForce(), ssStopped + SIGTERM);
    ASSERT_GE(signalled, 0) << "the mail never reached the server";
    EXPECT_LT(clock.elapsed() - signalled, StoppedMailMs + 10000);
    EXPECT_EQ(Logind.TakeActions(), "");
    const QByteArray log = ReadBytes(run.LogName());
    EXPECT_TRUE(
        log.endsWith("  *** The run was stopped (SIGTERM).\n  *** Error sending mail: The mail was cut short.\n\n"))
        << log.constData();
}

TEST_F(GroupRunActionTest, CancelledPasswordPromptTakesNoAction)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    AddGroup("G", {Task("a.buj")}).PwdPrompt = true;
    AddGroup("H", {Task("b.buj")});
    TGroupRun run(Settings);
    run.AskPassword = [](const QString&, const QString&, QString&) { return false; };
    run.Options = ParseStarterArguments({"G", "H", "/force", "/end:shutdown"});
    EXPECT_EQ(run.CheckForce(), ssCanceled);
    EXPECT_EQ(run.LogList.filter("***"), QStringList{"  *** Canceled by user"});
    EXPECT_TRUE(Starter.Calls.isEmpty()) << "the groups after it do not run";
    EXPECT_EQ(Logind.TakeActions(), "");
}

TEST_F(GroupRunActionTest, RefusedActionIsShown)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(Logind.AddMethod(QStringLiteral("PowerOff"), QStringLiteral("b"), QString(),
                                 QStringLiteral("raise dbus.exceptions.DBusException('Not allowed', "
                                                "name='org.freedesktop.DBus.Error.AccessDenied')")));
    TFakeMainProgramEnv fake(0, 0, 0, {});
    AddGroup("G", {Task("a.buj")});
    TGroupRun run(Settings);
    run.Options = ParseStarterArguments({"G", "/force", "/end:shutdown"});
    MessageBoxScript boxes;
    EXPECT_EQ(run.CheckForce(), ssDone);
    EXPECT_EQ(boxes.Texts(), QStringList{ProgramVersionInfo().InternalName +
                                         "\r\n  *** Error on shutting down or logging off!\r\nNot allowed"});
}

} // namespace
