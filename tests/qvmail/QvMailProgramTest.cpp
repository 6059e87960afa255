// QvMail as a process: the unattended run from the command line, with no display and nobody to answer.

#include "crypto/Crypt.h"
#include "foundation/UnicodeIniFile.h"
#include "foundation/WinShell.h"
#include "platform/WinErrors.h"
#include "qvmail/QvMailSettings.h"
#include "tests/fakes/CaughtSignals.h"
#include "tests/fakes/FakeMainProgram.h"
#include "tests/fakes/ScopedUmask.h"
#include "tests/fakes/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

const QString QvMailPath = QStringLiteral(QV_TEST_BIN_DIR "/../qvmail/QvMail");

void WriteText(const QString& FileName, const QString& Text)
{
    QDir().mkpath(QFileInfo(FileName).path());
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << FileName.toStdString();
    file.write(Text.toUtf8());
}

// The Exec value of a desktop entry as a launcher splits it: the string escapes (\s \n \t \r \\) are undone
// first; then blanks separate the arguments, double quotes group them, a backslash inside quotes takes the next
// character as it is, and "%%" is a percent sign.
QStringList SplitDesktopExec(const QString& Value)
{
    QString text;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (c != u'\\' || i + 1 == Value.size()) {
            text += c;
            continue;
        }
        const QChar next = Value[++i];
        const QString escapes = QStringLiteral("sntr\\");
        const QString chars = QStringLiteral(" \n\t\r\\");
        text += escapes.contains(next) ? QString(chars[escapes.indexOf(next)]) : QString(c) + next;
    }
    QStringList args;
    QString arg;
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < text.size())
                arg += text[++i];
            else if (c == u'"')
                quoted = false;
            else
                arg += c;
        } else if (c == u' ') {
            if (inArg)
                args << arg;
            arg.clear();
            inArg = false;
        } else {
            inArg = true;
            if (c == u'"')
                quoted = true;
            else if (c == u'%' && i + 1 < text.size() && text[i + 1] == u'%')
                arg += text[++i];
            else
                arg += c;
        }
    }
    if (inArg)
        args << arg;
    return args;
}

// A home folder with a Thunderbird profile "My Mails", a registry naming the fake main program, and QvMail's
// settings file with a backup folder.
class QvMailProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(QvMailPath).isExecutable()) << "build the QvMail target first";
        ASSERT_TRUE(Dir.isValid());
        Home = Dir.filePath("home");
        ProfileDir = Home + "/.thunderbird/x1.my-mails";
        ASSERT_TRUE(QDir().mkpath(ProfileDir));
        WriteText(Home + "/.thunderbird/profiles.ini",
                  "[Profile0]\nName=My Mails\nIsRelative=1\nPath=x1.my-mails\nDefault=1\n");
        WriteText(Dir.filePath("registry/machine.ini"),
                  "[Software\\Quorvane6]\nProgram=" + FakeMainProgramPath() + "\n");
        Dest = Dir.filePath("backup target");
        Settings = Home + "/.config/Quorvane6/QvMail.ini";
        WriteText(Settings, "[Config]\nBackupDirectory=" + Dest + "\nWaitTime=9\n");
        Record = Dir.filePath("record.txt");
        WorkDir = Dir.filePath("cwd");
    }

    // Runs QvMail with Args as a timer or a remote shell would: no display, no terminal input.
    // During, when given, acts on the process while it runs.
    int RunQvMail(const QStringList& Args, int FakeExit, int FakeSignal = 0,
                  const std::function<void(QProcess&)>& During = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_ID"})
            env.remove(QString::fromLatin1(name));
        env.insert("HOME", Home);
        env.insert("XDG_CONFIG_HOME", Home + "/.config");
        env.insert("QV_REGISTRY_DIR", Dir.filePath("registry"));
        env.insert("QV_FAKE_RECORD", Record);
        env.insert("QV_FAKE_EXIT", QString::number(FakeExit));
        if (FakeSignal != 0)
            env.insert("QV_FAKE_SIGNAL", QString::number(FakeSignal));
        // Never the real logind, should a run ask for an action by mistake.
        env.insert("QV_LOGIND_BUS_ADDRESS", "unix:path=" + Dir.filePath("no-bus"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setStandardInputFile(QProcess::nullDevice());
        // A folder of its own, so that nothing can land in the current folder unseen.
        QDir().mkpath(WorkDir);
        process.setWorkingDirectory(WorkDir);
        process.start(QvMailPath, Args);
        if (During)
            During(process);
        EXPECT_TRUE(process.waitForFinished(60000)) << "QvMail must not wait for anybody";
        StdErr = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTemporaryDir Dir;
    QString Home, ProfileDir, Dest, Settings, Record, WorkDir, StdErr;
};

// The session's end, SIGINT or the terminal's hang-up close the window as its Close does: the settings are written
// and the program ends as after a Close.
TEST_F(QvMailProgramTest, ASignalClosesTheIdleWindowAsItsCloseDoes)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const QByteArray before = "[Config]\nBackupDirectory=" + Dest.toUtf8() + "\nWaitTime=9\n";
        WriteText(Settings, QString::fromUtf8(before));
        const int status = RunQvMail({}, 0, 0, [&](QProcess& Process) {
            ASSERT_TRUE(WaitFor([&] { return CatchesSignal(Process.processId(), signal); }));
            kill(static_cast<pid_t>(Process.processId()), signal);
        });
        EXPECT_EQ(status, 0) << StdErr.toStdString();
        QFile written(Settings);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_NE(written.readAll(), before) << "the settings were not written";
        const QvMail::TQvMailConfig config = QvMail::ReadQvMailConfig(Settings);
        EXPECT_EQ(config.BackupDirectory, Dest);
        EXPECT_EQ(config.WaitTime, 9);
    }
}

TEST_F(QvMailProgramTest, UnattendedBackupRunsEndToEnd)
{
    QFile settings(Settings);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray settingsBefore = settings.readAll();
    settings.close();

    EXPECT_EQ(RunQvMail({"My Mails", "/force", "/prompt:quiet"}, 0), 0) << StdErr.toStdString();
    const auto record = ReadFakeMainProgramRecord(Record);
    ASSERT_TRUE(record) << StdErr.toStdString();
    const QString job = Home + "/Documents/Quorvane/tb-My Mails.buj";
    EXPECT_EQ(record->Args,
              (QStringList{job, "/startapp:qvmail", "/prompt:quiet", "/status:normal", "/hide", "/force"}));
    EXPECT_TRUE(record->Job.contains("Destination=" + Dest)) << record->Job.toStdString();
    EXPECT_TRUE(record->Job.contains("Source=" + ProfileDir)) << record->Job.toStdString();
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(Dest + "/bu-profiles.ini")->ReadString("My Mails", "Path", ""),
              ProfileDir);
    EXPECT_FALSE(StdErr.contains("Error")) << StdErr.toStdString();

    // An unattended run leaves the settings file as it was.
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), settingsBefore);
}

// Anyone who may write into the backup folder may put a link there named like the file the run leaves in it; the
// run replaces the link by that file and leaves the file it pointed to alone.
TEST_F(QvMailProgramTest, LinkInPlaceOfTheProfileInfoIsReplacedNotFollowed)
{
    const QString victim = Home + "/.ssh/authorized_keys";
    WriteText(victim, "ssh-ed25519 AAAA me@host\n");
    ASSERT_TRUE(QDir().mkpath(Dest));
    ASSERT_TRUE(QFile::link(victim, Dest + "/bu-profiles.ini"));

    EXPECT_EQ(RunQvMail({"My Mails", "/force", "/prompt:quiet"}, 0), 0) << StdErr.toStdString();
    QFile keys(victim);
    ASSERT_TRUE(keys.open(QIODevice::ReadOnly));
    EXPECT_EQ(keys.readAll(), "ssh-ed25519 AAAA me@host\n");
    EXPECT_FALSE(QFileInfo(Dest + "/bu-profiles.ini").isSymLink());
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(Dest + "/bu-profiles.ini")->ReadString("My Mails", "Path", ""),
              ProfileDir);
}

// The settings folder that a first run makes holds logs naming the user's files: it is the user's alone, whatever
// the umask lets others see.
TEST_F(QvMailProgramTest, FirstRunMakesTheSettingsFolderForItsOwnerOnly)
{
    ASSERT_TRUE(QDir(Home + "/.config").removeRecursively());
    const TScopedUmask mask(022);
    RunQvMail({"My Mails", "/force", "/prompt:quiet"}, 0);
    EXPECT_EQ(QFileInfo(Home + "/.config/Quorvane6").permissions() & 0x0077, QFileDevice::Permissions())
        << StdErr.toStdString();
    EXPECT_TRUE(QFileInfo(Home + "/.config/Quorvane6").isDir());
}

// The exit status tells a timer or a script how the unattended run went. A run that can never back up as the
// task stands (no main program, no such profile or folder) also leaves out the action after the run: with no
// logind to ask, an action would show its refusal.
TEST_F(QvMailProgramTest, ExitStatusOfTheUnattendedRun)
{
    const QString jobDir = Home + "/Documents/Quorvane/";
    struct Case
    {
        const char* Title;
        std::function<void()> Prepare;
        QStringList Args;
        int FakeExit;
        int FakeSignal;
        int Status;
        QString Text; // on standard error; empty: none
        bool Action;  // the action after the run was asked for
    };
    const QString noFixedPassword =
        "Task \"" + jobDir + "tb-My Mails.buj\" encrypts with a fixed password, but no password is set!";
    const Case cases[] = {
        {"done", [] {}, {"My Mails", "/force"}, 0, 0, 0, "", true},
        {"error class", [] {}, {"My Mails", "/force"}, 2, 0, 2, "Destination path not found!", true},
        {"other exit code", [] {}, {"My Mails", "/force"}, 42, 0, 9, "Unexpected error!", true},
        {"killed", [] {}, {"My Mails", "/force"}, 0, SIGKILL, 10, "Unexpected error!", true},
        {"no main program",
         [&] {
             WriteText(Dir.filePath("registry/machine.ini"),
                       "[Software\\Quorvane6]\nProgram=" + Dir.filePath("none") + "\n");
         },
         {"My Mails", "/force"},
         0,
         0,
         11,
         "\"Quorvane\" not found on this system!",
         false},
        {"no profiles",
         [&] { QFile::remove(Home + "/.thunderbird/profiles.ini"); },
         {"/force"},
         0,
         0,
         12,
         "No Thunderbird profiles found!",
         false},
        {"unknown profile", [] {}, {"gone", "/force"}, 0, 0, 14, "Profile \"gone\" not found!", false},
        {"vanished profile folder",
         [&] {
             WriteText(Home + "/.thunderbird/profiles.ini",
                       "[Profile0]\nName=My Mails\nIsRelative=1\nPath=x1.my-mails\n"
                       "[Profile1]\nName=Old\nIsRelative=1\nPath=x9.old\n");
         },
         {"old", "/force"},
         0,
         0,
         15,
         "Profile directory not found: \"" + Home + "/.thunderbird/x9.old\"",
         false},
        {"no destination",
         [&] { WriteText(Settings, "[Config]\n"); },
         {"My Mails", "/force"},
         0,
         0,
         16,
         "Destination: No directory specified!",
         true},
        {"job not writable",
         [&] { QDir().mkpath(jobDir + "tb-My Mails.buj"); },
         {"My Mails", "/force"},
         0,
         0,
         17,
         "Error saving task",
         true},
        // A stored password that does not decode is none: the job backs up unless it needs that password.
        {"passwords that do not decode and are not used",
         [&] {
             WriteText(jobDir + "tb-My Mails.buj", "[Global]\nEncrypt=0\nFixPassword=0\nPassword=garbled~~\n"
                                                   "[Mail]\nPassword=garbled~~\n");
         },
         {"My Mails", "/force"},
         0,
         0,
         0,
         "",
         true},
        {"fixed password that does not decode",
         [&] { WriteText(jobDir + "tb-My Mails.buj", "[Global]\nEncrypt=1\nFixPassword=1\nPassword=garbled~~\n"); },
         {"My Mails", "/force"},
         0,
         0,
         19,
         noFixedPassword,
         true},
        {"empty fixed password",
         [&] { WriteText(jobDir + "tb-My Mails.buj", "[Global]\nEncrypt=1\nFixPassword=1\nPassword=\n"); },
         {"My Mails", "/force"},
         0,
         0,
         19,
         noFixedPassword,
         true},
    };
    for (const Case& c : cases) {
        SetUp();
        QDir(jobDir).removeRecursively();
        QDir(Dest).removeRecursively();
        QFile::remove(Record);
        c.Prepare();
        EXPECT_EQ(RunQvMail(c.Args + QStringList{"/end:shutdown"}, c.FakeExit, c.FakeSignal), c.Status)
            << c.Title << ": " << StdErr.toStdString();
        if (c.Text.isEmpty())
            EXPECT_FALSE(StdErr.contains("Quorvane:")) << c.Title << ": " << StdErr.toStdString();
        else
            EXPECT_TRUE(StdErr.contains(c.Text)) << c.Title << ": " << StdErr.toStdString();
        EXPECT_EQ(StdErr.contains("Error on shutting down"), c.Action) << c.Title << ": " << StdErr.toStdString();
        // The main program runs only where the job could be written.
        EXPECT_EQ(QFileInfo::exists(Record), c.Status <= 10) << c.Title;
    }
}

// An empty word after /end: asks for no action; the run says so on standard error.
TEST_F(QvMailProgramTest, WithoutAProfileTheDefaultIsBackedUp)
{
    EXPECT_EQ(RunQvMail({"/force", "/end:"}, 0), 0) << StdErr.toStdString();
    const auto record = ReadFakeMainProgramRecord(Record);
    ASSERT_TRUE(record) << StdErr.toStdString();
    EXPECT_TRUE(record->Args.value(0).endsWith("/tb-My Mails.buj")) << record->Args.value(0).toStdString();
    EXPECT_TRUE(StdErr.contains("Option \"/end:\" ignored")) << StdErr.toStdString();
    EXPECT_FALSE(StdErr.contains("shutting down")) << StdErr.toStdString();
}

TEST_F(QvMailProgramTest, ErrorsGoToStandardErrorWithTheProgramName)
{
    EXPECT_EQ(RunQvMail({"My Mails", "/force"}, 2), 2);
    EXPECT_TRUE(StdErr.contains("QvMail")) << StdErr.toStdString();
    EXPECT_TRUE(StdErr.contains("Error reported by Quorvane: Destination path not found!")) << StdErr.toStdString();

    QFile::remove(Record);
    EXPECT_EQ(RunQvMail({"gone", "/force", "/end:shutdown"}, 0), 14);
    EXPECT_TRUE(StdErr.contains("Profile \"gone\" not found!")) << StdErr.toStdString();
    EXPECT_FALSE(StdErr.contains("shutting down")) << StdErr.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Record));
}

// The profile typed in another case runs its own job, with the encryption and the mail report it holds.
TEST_F(QvMailProgramTest, ProfileTypedInAnotherCaseKeepsItsJob)
{
    const QString job = Home + "/Documents/Quorvane/tb-My Mails.buj";
    const QString password = EncodeStoredPassword("fixed secret");
    WriteText(job, "[Global]\nEncrypt=1\nFixPassword=1\nPassword=" + password +
                       "\nSendMail=1\n[Mail]\nSMTP=mail.example.org\nRecipients=me@example.org\n");

    EXPECT_EQ(RunQvMail({"MY MAILS", "/force"}, 0), 0) << StdErr.toStdString();
    const auto record = ReadFakeMainProgramRecord(Record);
    ASSERT_TRUE(record) << StdErr.toStdString();
    EXPECT_EQ(record->Args.value(0).toStdString(), job.toStdString());
    for (const char* line : {"Encrypt=1", "FixPassword=1", "SendMail=1", "SMTP=mail.example.org"})
        EXPECT_TRUE(record->Job.contains(QLatin1String(line))) << line << "\n" << record->Job.toStdString();
    EXPECT_EQ(DecodeStoredPassword(TUnicodeIniFile::CreateForRead(job)->ReadString("Global", "Password", "")),
              "fixed secret");
    EXPECT_EQ(QDir(Home + "/Documents/Quorvane").entryList(QDir::Files), QStringList{"tb-My Mails.buj"});
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(Dest + "/bu-profiles.ini")->ReadSections(),
              (QStringList{"Unicode", "My Mails"}));
}

// A profile name with a blank reaches QvMail as one argument from a desktop entry, as it does from a terminal
// where the user quotes it.
TEST_F(QvMailProgramTest, ProfileWithBlanksFromADesktopEntry)
{
    const QString profileDir = Home + "/.thunderbird/x2.my-profile";
    ASSERT_TRUE(QDir().mkpath(profileDir));
    WriteText(Home + "/.thunderbird/profiles.ini", "[Profile0]\nName=My Mails\nIsRelative=1\nPath=x1.my-mails\n"
                                                   "Default=1\n[Profile1]\nName=My Profile\nIsRelative=1\n"
                                                   "Path=x2.my-profile\n");
    const QString link = Dir.filePath("Desktop/Backup My Profile.lnk");
    ASSERT_FALSE(
        HResult::Failed(CreateShellLink(link, QvMailPath, "\"My Profile\" /force", QString(), "Mail backup", false)));
    QFile entry(ShellLinkFileName(link));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << entry.fileName().toStdString();
    QString exec;
    for (const QString& line : QString::fromUtf8(entry.readAll()).split(u'\n'))
        if (line.startsWith("Exec="))
            exec = line.mid(5);
    const QStringList argv = SplitDesktopExec(exec);
    ASSERT_EQ(argv.value(0), QvMailPath) << exec.toStdString();
    EXPECT_EQ(argv.mid(1), (QStringList{"My Profile", "/force"})) << exec.toStdString();

    EXPECT_EQ(RunQvMail(argv.mid(1), 0), 0) << StdErr.toStdString();
    const auto record = ReadFakeMainProgramRecord(Record);
    ASSERT_TRUE(record) << StdErr.toStdString();
    EXPECT_EQ(record->Args.value(0), Home + "/Documents/Quorvane/tb-My Profile.buj");
    EXPECT_TRUE(record->Job.contains("Source=" + profileDir)) << record->Job.toStdString();
    EXPECT_FALSE(record->Job.contains("x1.my-mails")) << record->Job.toStdString();
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(Dest + "/bu-profiles.ini")->ReadString("My Profile", "Path", ""),
              profileDir);
}

// /backupdir: names a volume that is not mounted: nobody can insert it, so the prompt is answered once, by
// itself, and the run ends without a backup (and without one in the current folder).
TEST_F(QvMailProgramTest, MissingVolumeOfAnUnattendedRunIsAskedForOnce)
{
    EXPECT_EQ(RunQvMail({"My Mails", "/force", "/backupdir::QVNOSUCHLABEL:/mail"}, 0), 16);
    EXPECT_EQ(StdErr.count("Volume \"QVNOSUCHLABEL\" not found!"), 1) << StdErr.toStdString();
    EXPECT_TRUE(StdErr.contains("Could not create directory:\n\":QVNOSUCHLABEL:/mail\"")) << StdErr.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Record));
    EXPECT_TRUE(QDir(WorkDir).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Dest));
}

} // namespace
