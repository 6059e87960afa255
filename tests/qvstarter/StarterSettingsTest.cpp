// QvStarter's settings file: the groups, the mail settings, and where the file lies.

#include "qvstarter/StarterSettings.h"

#include "crypto/Crypt.h"
#include "foundation/ProgramPaths.h"
#include "foundation/QvSettings.h"
#include "foundation/UnicodeIniFile.h"
#include "tests/fakes/RunToEnd.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A temporary home with its application-data folder and registry, and a task file that exists.
class StarterSettingsTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so every test starts with an empty folder.
    // IniName points at a file that SetUp does not create; a test that wants one calls LoadFrom or
    // Save first.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Ends in a slash because the paths below are joined by plain concatenation; it is the
        // folder ConfigVar names.
        AppData = Dir.filePath("home/.config/");
        TaskFile = Dir.filePath("tasks/daily.buj");
        WriteText(TaskFile, "[Global]\n");
        Settings.AppPath = AppData + "Quorvane6/";
        Settings.SettingsDir = Settings.AppPath;
        Settings.IniName = Dir.filePath("QvStarter.ini");
    }
    // Locate also changes the process-wide QvGlobals(), which would otherwise carry one test's
    // temporary folder into the next.
    void TearDown() override { ResetQvGlobals(); }

    // Writes Text as the settings file (UTF-16LE, as the program writes it) and loads it.
    void LoadFrom(const QString& Text, const QString& CommandLineGroup = QString())
    {
        // Replaces the whole file, then loads into the same Settings object, so a second call in
        // one test also checks that Load drops what the first one read.
        WriteBytes(Settings.IniName, Utf16LEFile(Text));
        Settings.Load(CommandLineGroup);
    }
    // Opens the file anew on each call, so a check sees what is on disk and not what Settings
    // holds in memory.
    std::unique_ptr<TUnicodeIniFile> Saved() const { return TUnicodeIniFile::CreateForRead(Settings.IniName); }

    // Must stay the first member: the three environment variables below call Dir.filePath in their
    // initializers, and members are built in declaration order. Destruction runs in reverse, so
    // the folder also outlives them.
    QTemporaryDir Dir;
    QString AppData, TaskFile;
    TStarterSettings Settings;
    TScopedEnvVar HomeVar{"HOME", Dir.filePath("home")};
    TScopedEnvVar ConfigVar{"XDG_CONFIG_HOME", Dir.filePath("home/.config")};
    TScopedEnvVar RegistryVar{"QV_REGISTRY_DIR", Dir.filePath("registry")};
};

TEST_F(StarterSettingsTest, GroupIsReadAsTheFileHoldsIt)
{
    const QString missing = Dir.filePath("offline/weekly.buj");
    // Task00 leaves out nearly every key to show the defaults of reading, while Task01 gives each
    // key a value that differs from its default, so a key that is not read shows up.
    LoadFrom("[Config]\nLastTask=second\nLastDir=/data/tasks\nTaskCount=2\n"
             "[Task00]\nDescription=\nCount=0\n"
             "[Task01]\nDescription=Second\nLogDirectory=/var/log/qv\nUsername=dom\\backup\nPassword=" +
             EncodeStoredPassword("pw\xC3\xA4") +
             "\nPasswordPrompt=0\nNoSplash=1\nParallel=1\nRunAs=1\nStartDelay=10\nWaitTime=7\nStatusWindow=3\n"
             "Count=4\nTaskFile00=" +
             TaskFile + "\nTaskFile01=#" + TaskFile + "\nTaskFile02=\nTaskFile03=" + missing + "\n");

    ASSERT_EQ(Settings.Groups.size(), 2);
    const TTaskProperties& first = Settings.Groups[0];
    EXPECT_EQ(first.Desc, "Task00") << "an empty name is the section's";
    EXPECT_TRUE(first.PwdPrompt);
    // Reading and creating differ here: a missing PlaySound key reads as true, but a group made in
    // code starts with false.
    EXPECT_TRUE(first.PlaySound) << "a group read without PlaySound plays the sound";
    // Delay comes from the WaitTime key, not from StartDelay, which has a field of its own.
    EXPECT_EQ(first.Delay, 5);
    EXPECT_EQ(first.Status, 1);

    const TTaskProperties& second = Settings.Groups[1];
    EXPECT_EQ(second.Desc, "Second");
    EXPECT_EQ(second.AltLogDir, "/var/log/qv");
    EXPECT_EQ(second.User, "dom\\backup");
    // The password stays encrypted in memory; it is decoded where it is used.
    EXPECT_EQ(second.StoredPwd, Saved()->ReadString("Task01", "Password", ""));
    EXPECT_EQ(second.Password(), QString::fromUtf8("pw\xC3\xA4"));
    EXPECT_FALSE(second.PwdPrompt);
    EXPECT_TRUE(second.NoSplash && second.ParProc && second.RunAs);
    EXPECT_EQ(second.StartDelay, 10);
    EXPECT_EQ(second.Delay, 7);
    EXPECT_EQ(second.Status, 3);
    // The empty entry is skipped; a file that is not there now (a share offline) stays in the group.
    const QList<TTaskFile> tasks{{TaskFile, true}, {TaskFile, false}, {missing, true}};
    // A leading "#" in the value marks an unticked task and is not part of the name. The same file
    // may stand in a group twice, so Count=4 with one empty entry gives three tasks.
    EXPECT_EQ(second.Tasks, tasks);
    EXPECT_EQ(Settings.LastDir, "/data/tasks");
    EXPECT_EQ(Settings.TaskIndex, 1) << "LastTask is found without regard to case";
    EXPECT_TRUE(Settings.Damage.isEmpty());
}

TEST_F(StarterSettingsTest, TaskIndexFollowsTheCommandLineThenLastTaskThenTheFirstGroup)
{
    // The file's own LastTask is the second group, so an index of 0 can only come from the command
    // line's name or from the fallback.
    const QString file = "[Config]\nLastTask=B\nTaskCount=2\n[Task00]\nDescription=A\n[Task01]\nDescription=B\n";
    LoadFrom(file);
    EXPECT_EQ(Settings.TaskIndex, 1);
    LoadFrom(file, "a");
    // LastTask takes the command line's spelling, "a", although the group it matches is called
    // "A".
    EXPECT_EQ(Settings.LastTask, "a");
    EXPECT_EQ(Settings.TaskIndex, 0);
    LoadFrom(file, "unknown");
    // The command line's name replaces LastTask before the search. There is no second try with the
    // file's "B", which would have given 1.
    EXPECT_EQ(Settings.TaskIndex, 0) << "an unknown name shows the first group";
    LoadFrom("[Config]\nLastTask=B\n");
    EXPECT_EQ(Settings.TaskIndex, -1) << "no group";
}

TEST_F(StarterSettingsTest, MissingFileGivesDefaults)
{
    Settings.Load(QString());
    EXPECT_TRUE(Settings.Groups.isEmpty());
    EXPECT_EQ(Settings.TaskIndex, -1);
    // Top is optional, so that "no position stored" stays distinct from a stored 0.
    EXPECT_FALSE(Settings.Top.has_value());
    EXPECT_EQ(Settings.MailData.Sender, "QvStarter");
    EXPECT_EQ(Settings.MailData.Subject, "QvStarter error report");
    EXPECT_EQ(Settings.MailData.Port, 25);
    EXPECT_FALSE(Settings.MailData.Enabled);
}

// A count costs no more than the group sections and task file keys the file holds: those are the groups and their
// task files. Sections and keys beyond a count are stale (the original leaves them when a list becomes shorter) and
// those missing below it are skipped, without a word. A count that is no count is said in one line, and what it
// leaves out is counted, so that the window can ask before a save erases them.
TEST_F(StarterSettingsTest, CountsReadWhatTheFileHolds)
{
    struct Case
    {
        const char* Config;
        const char* Group; // the keys of [Task00] after its description
        const char* More;  // sections after [Task00]
        QStringList Groups;
        // Checked only where at least one group is expected, since there is no first group
        // otherwise.
        int Tasks; // of the first group
        // The start of the expected message after the file name, or null where the file must load
        // without one.
        const char* Damaged;
        // The group sections or task file keys that an invalid count keeps from being read.
        int LeftOut;
    };
    // Lies exactly on the edge of the first two cases: a count of 2000000000 covers index
    // 999999999, whereas a count of 999999999 ends at index 999999998 and leaves Z out.
    const char* far = "[Task999999999]\nDescription=Z\n";
    const char* three = "[Task01]\nDescription=B\n[Task02]\nDescription=C\n";
    // In the last case LeftOut is 1, for TaskFile00 alone: Task01 and Task02 lie beyond the valid
    // TaskCount=1, so they are stale and not counted. With TaskCount=3x the same two sections
    // count along with Task00, which makes 3.
    const Case cases[] = {
        {"TaskCount=2000000000", "", far, {"A", "Z"}, 0, nullptr, 0},
        {"TaskCount=999999999", "", far, {"A"}, 0, nullptr, 0},
        {"TaskCount=3", "", "", {"A"}, 0, nullptr, 0},
        // [Task01] is missing below the count.
        {"TaskCount=3", "", "[Task02]\nDescription=C\n", {"A", "C"}, 0, nullptr, 0},
        {"TaskCount=1", "Count=2000000000\nTaskFile00=/a.buj\nTaskFile01=#/b.buj", "", {"A"}, 2, nullptr, 0},
        {"TaskCount=1", "Count=2\nTaskFile00=/a.buj\nTaskFile01=/b.buj", "", {"A"}, 2, nullptr, 0},
        // A stale task file key and stale group sections, left by lists that became shorter.
        {"TaskCount=1", "Count=1\nTaskFile00=/a.buj\nTaskFile01=/b.buj", "", {"A"}, 1, nullptr, 0},
        {"TaskCount=1", "", three, {"A"}, 0, nullptr, 0},
        {"TaskCount=3x", "", three, {}, 0, "[Config] TaskCount=3x is not a valid count. The 3 entries", 3},
        {"TaskCount=-4", "", "", {}, 0, "[Config] TaskCount=-4 is not a valid count. The 1 entries", 1},
        {"TaskCount=x", "", far, {}, 0, "[Config] TaskCount=x is not a valid count. The 2 entries", 2},
        {"TaskCount=1",
         "Count=2x\nTaskFile00=/a.buj",
         three,
         {"A"},
         0,
         "[Task00] Count=2x is not a valid count. The 1 entries",
         1},
    };
    // All cases share one Settings object, so each Load has to start Groups, Damage and LeftOut
    // afresh. After TaskCount=3x leaves 3 out, TaskCount=-4 must report 1 and a single message,
    // not sums.
    for (const Case& c : cases) {
        RunToEnd(c.Config, [&] {
            // The keys in Group follow the description directly, so they fall into [Task00]; More
            // has to come last because it opens sections of its own.
            LoadFrom(
                QStringLiteral("[Config]\n%1\n[Task00]\nDescription=A\n%2\n%3")
                    .arg(QString::fromLatin1(c.Config), QString::fromLatin1(c.Group), QString::fromLatin1(c.More)));
        });
        const std::string trace = std::string(c.Config) + " / " + c.Group + " / " + c.More;
        QStringList groups;
        for (const TTaskProperties& group : Settings.Groups)
            groups << group.Desc;
        EXPECT_EQ(groups, c.Groups) << trace;
        // Index is the position in the list, not the number in the section name: where Task01 is
        // missing, group C from [Task02] has Index 1.
        for (qsizetype i = 0; i < Settings.Groups.size(); ++i)
            EXPECT_EQ(Settings.Groups[i].Index, i) << trace;
        if (!Settings.Groups.isEmpty()) {
            EXPECT_EQ(Settings.Groups[0].Tasks.size(), c.Tasks) << trace;
        }
        EXPECT_EQ(Settings.LeftOut, c.LeftOut) << trace;
        if (!c.Damaged) {
            EXPECT_EQ(Settings.Damage, QStringList()) << trace;
            continue;
        }
        // An ASSERT, because the next check reads Damage[0] and must not run on an empty list.
        ASSERT_EQ(Settings.Damage.size(), 1) << trace;
        EXPECT_TRUE(Settings.Damage[0].startsWith(
            QStringLiteral("The file \"%1\" is damaged: %2").arg(Settings.IniName, QString::fromLatin1(c.Damaged))))
            << Settings.Damage[0].toStdString();
    }
}

TEST_F(StarterSettingsTest, SaveWritesTheLayoutAndKeepsForeignSections)
{
    LoadFrom("[Global]\nOld=1\n[Applications]\nFileManager=/usr/bin/mc\n"
             "[Config]\nTaskCount=3\n[Task00]\nDescription=A\n[Task01]\nDescription=B\n"
             "[Task02]\nDescription=C\nPassword=" +
             EncodeStoredPassword("secret") + "\n");
    // Built in code and not read from a file, so it carries the defaults of a new group, which the
    // expected lines of Task01 below spell out.
    TTaskProperties group("New");
    group.AddTask(TaskFile, true);
    group.AddTask(TaskFile, false);
    // Drops A and C and moves B to the front. Sections are numbered by list position when saved,
    // so B goes from Task01 to Task00, the new group becomes Task01, and the old Task02 with its
    // password has to disappear.
    Settings.Groups = {Settings.Groups[1], group};
    // Clears the name in the list's copy only; the local group is still compared with the reloaded
    // one at the end.
    Settings.Groups[1].Desc.clear();
    Settings.Top = 40;
    // A negative position is valid and must come back with its sign.
    Settings.Left = -5;
    Settings.LastTask = "B";
    QString error;
    ASSERT_TRUE(Settings.Save(error)) << error.toStdString();

    const auto ini = Saved();
    EXPECT_EQ(ini->ReadSections(), QStringList({"Applications", "Config", "Unicode", "Mail", "Task00", "Task01"}))
        << "[Global] and the sections of deleted groups are gone, [Applications] stays";
    EXPECT_EQ(ini->ReadString("Applications", "FileManager", ""), "/usr/bin/mc");
    EXPECT_EQ(ini->ReadSection("Config"),
              QStringList({"TaskCount", "Top", "Left", "Height", "Width", "LastTask", "LastDir"}));
    EXPECT_EQ(ini->ReadInteger("Config", "TaskCount", 0), 2);
    // Every key is written, even with an empty value. PlaySound=0 in particular must be there,
    // since a missing key would read back as true.
    EXPECT_EQ(ini->ReadSectionValues("Task01"),
              QStringList({"Description=Task01", "LogDirectory=", "Username=", "Password=", "PasswordPrompt=1",
                           "NoSplash=0", "PlaySound=0", "Parallel=0", "RunAs=0", "StartDelay=0", "WaitTime=5",
                           "StatusWindow=1", "Count=2", "TaskFile00=" + TaskFile, "TaskFile01=#" + TaskFile}))
        << "a group made in the window: no sound; an unnamed group takes its section's name";
    EXPECT_EQ(ini->ReadSection("Mail"), QStringList({"SMTP", "Port", "Username", "Password", "Sender", "ReplyTo",
                                                     "Recipients", "Subject", "UseTLS", "Enabled"}));

    Settings.Load(QString());
    ASSERT_EQ(Settings.Groups.size(), 2);
    EXPECT_EQ(Settings.Groups[0].Desc, "B");
    EXPECT_EQ(Settings.Groups[1].Tasks, group.Tasks);
    EXPECT_EQ(Settings.Top, 40);
    EXPECT_EQ(Settings.Left, -5);
}

// Task files whose names an ini value would trim or join come back as they were, ticked or not.
TEST_F(StarterSettingsTest, OddTaskFileNamesReadBackExactly)
{
    // Covers a leading space, a trailing tab, a line break inside the name, and quotes followed by
    // a space. Ticked and unticked alternate, so the "#" mark is tried together with odd names as
    // well.
    TTaskProperties group("Odd");
    group.AddTask(Dir.filePath(" lead.buj"), true);
    group.AddTask(Dir.filePath("trail.buj\t"), false);
    group.AddTask(Dir.filePath("new\nline.buj"), true);
    group.AddTask(Dir.filePath("\"quoted\".buj "), false);
    for (const TTaskFile& task : group.Tasks)
        WriteText(task.FileName, "[Global]\n");
    Settings.Groups = {group};
    QString error;
    ASSERT_TRUE(Settings.Save(error)) << error.toStdString();
    Settings.Load(QString());
    ASSERT_EQ(Settings.Groups.size(), 1);
    EXPECT_EQ(Settings.Groups[0].Tasks, group.Tasks);
}

TEST_F(StarterSettingsTest, FileWithPasswordsIsForItsOwnerOnly)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing and get the
        // settings as an argument.
        void (*set)(TStarterSettings&);
        bool privateFile;
    };
    const Case cases[] = {
        {"no password", [](TStarterSettings&) {}, false},
        {"group password", [](TStarterSettings& S) { S.Groups[0].SetPassword("pw"); }, true},
        {"mail password", [](TStarterSettings& S) { S.MailData.SetPassword("pw"); }, true},
    };
    for (const Case& c : cases) {
        // Each case has to create the file itself; permissions left on an existing file could
        // otherwise decide the result.
        QFile::remove(Settings.IniName);
        Settings.Groups = {TTaskProperties("G")};
        Settings.MailData = QvStarter::TMailData::DefaultValues();
        c.set(Settings);
        QString error;
        ASSERT_TRUE(Settings.Save(error)) << c.name;
        const bool othersRead = QFile::permissions(Settings.IniName) & (QFile::ReadGroup | QFile::ReadOther);
        // Works both ways: a file with a password must be closed to group and others, and one
        // without must stay readable to at least one of them.
        EXPECT_EQ(othersRead, !c.privateFile) << c.name;
    }
}

// A stored password that does not decode is none, and nothing is said for it; the file keeps it until another one
// is set.
TEST_F(StarterSettingsTest, UnreadablePasswordsAreNoneAndKept)
{
    // Swaps the first two characters and keeps at most 20 of the rest, which gives a text that
    // does not decode.
    const QString damaged = "Zz" + EncodeStoredPassword("x").mid(2, 20);
    LoadFrom("[Mail]\nSMTP=mail.example.org\nPassword=" + damaged +
             "\n[Config]\nTaskCount=1\n[Task00]\nDescription=Nightly\nPassword=" + damaged + "\n");
    EXPECT_EQ(Settings.Damage, QStringList());
    EXPECT_EQ(Settings.Groups[0].Password(), QString());
    EXPECT_EQ(Settings.MailData.Password(), QString());
    QString error;
    ASSERT_TRUE(Settings.Save(error));
    // Save has to write the stored text as it was read. Going through Password(), which is empty
    // here, would erase it.
    EXPECT_EQ(Saved()->ReadString("Task00", "Password", ""), damaged);
    EXPECT_EQ(Saved()->ReadString("Mail", "Password", ""), damaged);

    Settings.Groups[0].SetPassword("new");
    ASSERT_TRUE(Settings.Save(error));
    EXPECT_EQ(DecodeStoredPassword(Saved()->ReadString("Task00", "Password", "")), "new")
        << "a new password replaces the unreadable one";
}

TEST_F(StarterSettingsTest, MailSectionIsCheckedWhenRead)
{
    struct Case
    {
        const char* text;
        bool enabled;
        int port;
        TSecTransfer secure;
    };
    // A port outside 1 to 65535 falls back to 25, so 0 and 70000 do while 40000 is kept. A UseTLS
    // of 4 or -1 becomes stNone. Enabled=1 holds only if both SMTP and Recipients are filled in.
    const Case cases[] = {
        {"SMTP=m\nRecipients=a@b\nEnabled=1\nPort=587\nUseTLS=2", true, 587, stRequired},
        {"SMTP=m\nRecipients=\nEnabled=1\nPort=40000\nUseTLS=3", false, 40000, stImplicit},
        {"SMTP=\nRecipients=a@b\nEnabled=1\nPort=0\nUseTLS=4", false, 25, stNone},
        {"SMTP=m\nRecipients=a@b\nEnabled=0\nPort=70000\nUseTLS=-1", false, 25, stNone},
    };
    for (const Case& c : cases) {
        LoadFrom(QString("[Mail]\n") + c.text + "\n");
        EXPECT_EQ(Settings.MailData.Enabled, c.enabled) << c.text;
        EXPECT_EQ(Settings.MailData.Port, c.port) << c.text;
        EXPECT_EQ(Settings.MailData.SecureMode, c.secure) << c.text;
    }

    QvStarter::TMailData mail;
    mail.SMTP = "smtp.example.org";
    mail.Port = 465;
    mail.Username = "me";
    mail.SetPassword("m\xC3\xBCll");
    mail.Sender = "Backup";
    mail.ReplyTo = "me@example.org";
    // Holds a comma, quotes and a closing quote at the end, all of which must survive the ini file
    // unchanged.
    mail.Recipients = "a@example.org,\"B C <b@example.org>\"";
    // Differs from a missing key, for which Load gives the default subject.
    mail.Subject = "";
    mail.SecureMode = stImplicit;
    mail.Enabled = true;
    Settings.MailData = mail;
    QString error;
    ASSERT_TRUE(Settings.Save(error));
    Settings.Load(QString());
    EXPECT_EQ(Settings.MailData, mail) << "an empty subject stays empty once written";
}

TEST_F(StarterSettingsTest, SettingsFileForIniOption)
{
    // Taken from ProgramName() because the default file is named after the running program, which
    // here is the test's.
    const QString ownName = ProgramName() + ".ini";
    const QString abs = Dir.filePath("custom");
    struct Case
    {
        QString value;
        QString iniName;
        QString iniPath;
    };
    // An absolute value sets AIniPath to its folder, and a last part without an extension, as in
    // "custom", is taken as a folder even without the slash. A relative value lies under AppPath,
    // gets ".ini" if it has no extension, and leaves AIniPath empty. Those cases come after the
    // absolute ones, so they also show that an earlier path is cleared.
    const Case cases[] = {
        {"", Settings.SettingsDir + ownName, ""},
        {abs + "/", abs + "/" + ownName, abs + "/"},
        {abs, abs + "/" + ownName, abs + "/"},
        {abs + "/my.ini", abs + "/my.ini", abs + "/"},
        {"starter", Settings.AppPath + "starter.ini", ""},
        {"sub/starter.cfg", Settings.AppPath + "sub/starter.cfg", ""},
    };
    for (const Case& c : cases) {
        Settings.ResolveIniName(c.value);
        EXPECT_EQ(Settings.IniName, c.iniName) << c.value.toStdString();
        EXPECT_EQ(Settings.AIniPath, c.iniPath) << c.value.toStdString();
    }
}

// The window and the runs of its shortcuts, which start in another folder, read the same settings file.
TEST_F(StarterSettingsTest, LocateDoesNotDependOnTheCurrentFolder)
{
    // Stands in the user's registry as a relative path without a closing slash. Locate has to
    // resolve it against the application-data folder and add the slash.
    WriteText(Dir.filePath("registry/user.ini"), "[Software\\Quorvane6]\nIniPath=Starter/Conf\n");
    const QString expected = AppData + "Starter/Conf/";
    // The current folder belongs to the whole process, so it is put back before the fixture
    // removes the temporary folder.
    const QString oldCurrent = QDir::currentPath();
    for (const QString& current : {Dir.path(), Dir.filePath("tasks")}) {
        ASSERT_TRUE(QDir::setCurrent(current));
        TStarterSettings located;
        located.Locate(QString());
        EXPECT_EQ(located.SettingsDir, expected) << current.toStdString();
        EXPECT_EQ(located.IniName, expected + ProgramName() + ".ini");
        EXPECT_EQ(located.MainIniName, expected + "Quorvane.ini");
        EXPECT_EQ(QvGlobals().SettingsDir, expected);
        // Without an /ini: value there is nothing for a shortcut to pass on; its run finds the
        // same folder through the registry.
        EXPECT_EQ(located.IniOption(), "");
    }
    ASSERT_TRUE(QDir::setCurrent(oldCurrent));
    EXPECT_TRUE(QFileInfo(expected).isDir()) << "the settings folder is created";

    // A file named by /ini: is what a shortcut passes on, so its run reads that file and not the folder's default.
    TStarterSettings custom;
    custom.Locate(Dir.filePath("custom/my.ini"));
    EXPECT_EQ(custom.SettingsDir, Dir.filePath("custom/"));
    TStarterSettings again;
    // Feeds the option text of one object into another, as a shortcut does, so what IniOption
    // returns must be something Locate accepts.
    again.Locate(custom.IniOption());
    EXPECT_EQ(again.IniName, Dir.filePath("custom/my.ini"));
}

// Needs no fixture: the task names are only kept in the list, and the files do not have to exist.
TEST(TaskPropertiesTest, ResetKeepsTheNameAndIndex)
{
    TTaskProperties group("Daily");
    group.Index = 3;
    group.User = "u";
    group.PlaySound = true;
    group.Status = 4;
    // AddTask returns the index of the new entry, which IsChecked and RemoveTask take.
    EXPECT_EQ(group.AddTask("/a.buj", true), 0);
    EXPECT_EQ(group.AddTask("/b.buj", false), 1);
    EXPECT_TRUE(group.IsChecked(0));
    EXPECT_FALSE(group.IsChecked(1));
    group.RemoveTask(0);
    // The tick belongs to the entry and moves with it: /b.buj slides from index 1 to 0 and stays
    // unticked.
    EXPECT_EQ(group.Tasks, QList<TTaskFile>({{"/b.buj", false}}));
    // Puts everything checked below back to the values of a new group, except for the name and the
    // index, which tell which group it is.
    group.Reset();
    EXPECT_EQ(group.Desc, "Daily");
    EXPECT_EQ(group.Index, 3);
    EXPECT_TRUE(group.User.isEmpty() && group.Tasks.isEmpty());
    EXPECT_FALSE(group.PlaySound);
    EXPECT_EQ(group.Status, 1);
}

} // namespace
