// QvMail's settings and its start without a window. This program has no QApplication: a widget built on any
// of these paths would abort it.

#include "qvmail/QvMailSettings.h"

#include "foundation/ProgramInfo.h"
#include "foundation/QvSettings.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/UnicodeIniFile.h"
#include "qvmail/BackupRun.h"
#include "tests/fakes/FakeMainProgram.h"
#include "tests/fakes/FakeMountTable.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QvMail;

namespace {

// Missing parent folders are made first, so a test can name a file in a folder that does not exist
// yet. The text is written as UTF-8 without a byte order mark, and the file is closed on return,
// so the code under test finds it complete.
void WriteText(const QString& FileName, const QString& Text)
{
    QDir().mkpath(QFileInfo(FileName).path());
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << FileName.toStdString();
    file.write(Text.toUtf8());
}

// A file that cannot be opened gives the same empty array as an empty file; a test that must tell
// the two apart has to check for the file itself.
QByteArray ReadBytes(const QString& FileName)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A temporary home with its settings folder and registry; no Thunderbird and no main program unless a test
// adds them.
class QvMailSettingsTest : public ::testing::Test
{
protected:
    // The environment already points into Dir here, because the member initialisers run before
    // SetUp. SettingsDir is only a path with its final slash; the folder comes into being when a
    // test writes a file there.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Home = Dir.filePath("home");
        SettingsDir = Home + "/.config/Quorvane6/";
    }
    // Load changes the delay of the message boxes and the global settings, which belong to the
    // whole process. Without this reset the next test would start from what the last one loaded.
    void TearDown() override
    {
        MessageBox::SetUnattendedDelay(0);
        ResetQvGlobals();
    }

    // Dir must stay ahead of the three variables: members are initialised in the order of their
    // declaration, and their initialisers call Dir.filePath. They are also destroyed before the
    // folder is removed.
    QTemporaryDir Dir;
    QString Home, SettingsDir;
    TScopedEnvVar HomeVar{"HOME", Dir.filePath("home")};
    TScopedEnvVar ConfigVar{"XDG_CONFIG_HOME", Dir.filePath("home/.config")};
    TScopedEnvVar RegistryVar{"QV_REGISTRY_DIR", Dir.filePath("registry")};
};

TEST_F(QvMailSettingsTest, ConfigIsWrittenAndReadBackInTheSameKeys)
{
    const QString iniName = Dir.filePath("QvMail.ini");
    EXPECT_EQ(ReadQvMailConfig(iniName), TQvMailConfig()) << "no file: the defaults";

    TQvMailConfig config;
    config.Top = 40;
    config.Left = -20;
    config.BackupDirectory = ":MAILDISK:/bu/%date%";
    config.MailProfile = "My Mails";
    config.BackupCalendar = false;
    config.WaitTime = 99;
    config.StatusWindow = 4;
    config.ExcludedFiles = "a.lock";
    // An empty list still has its key in the file: the text expected below ends with
    // "ExcludedTypes=" and nothing after it.
    config.ExcludedTypes = "";
    QString error;
    ASSERT_TRUE(WriteQvMailConfig(iniName, config, error)) << error.toStdString();
    EXPECT_EQ(ReadQvMailConfig(iniName), config);

    QStringDecoder decoder(QStringConverter::Utf16LE);
    // The file is UTF-16LE, and mid(2) drops the two bytes of the byte order mark in front of the
    // text.
    const QString text = decoder.decode(ReadBytes(iniName).mid(2));
    // One unbroken string fixes the order of the keys and the CRLF line ends as well as the
    // spelling. The boolean is stored as a digit, so false gives "BackupCalendar=0".
    EXPECT_TRUE(text.contains("[Config]\r\nTop=40\r\nLeft=-20\r\nBackupDirectory=:MAILDISK:/bu/%date%\r\n"
                              "MailProfile=My Mails\r\nBackupCalendar=0\r\nWaitTime=99\r\nStatusWindow=4\r\n"
                              "ExcludedFiles=a.lock\r\nExcludedTypes=\r\n"))
        << text.toStdString();
    const auto ini = TUnicodeIniFile::CreateForRead(iniName);
    EXPECT_EQ(ini->ReadString("Unicode", "Program", ""), ProgramVersionInfo().InternalName);

    // A folder whose name ends in a blank, and a profile's name with a line break, read back as they were.
    config.BackupDirectory = " /mail/trail ";
    // A raw line break would end the value's line, so the writer has to store it in a form that
    // the reader turns back. Comparing the whole config proves this for the break and for the
    // blanks around the folder name.
    config.MailProfile = "two\nlines";
    ASSERT_TRUE(WriteQvMailConfig(iniName, config, error)) << error.toStdString();
    EXPECT_EQ(ReadQvMailConfig(iniName), config);
}

// Values that no version of the window wrote give what the window's controls would make of them.
TEST_F(QvMailSettingsTest, UnusableValuesGiveWhatTheControlsAccept)
{
    struct Case
    {
        const char* text;
        int wait, status;
        bool calendar;
    };
    // WaitTime is held between 1 and 99, so 0 gives 1 and 100000 gives 99, while a word gives 5;
    // "0x10" is read as hexadecimal, 16. StatusWindow is not clamped: 5 and -3 both give 1, not
    // the nearest valid number. BackupCalendar is true when the key is missing or unreadable.
    const Case cases[] = {
        {"WaitTime=soon\nStatusWindow=x\nBackupCalendar=maybe\n", 5, 1, true},
        {"WaitTime=0\nStatusWindow=-3\n", 1, 1, true},
        {"WaitTime=100000\nStatusWindow=5\nBackupCalendar=0\n", 99, 1, false},
        {"WaitTime=0x10\nStatusWindow=4\n", 16, 4, true},
    };
    const QString iniName = Dir.filePath("QvMail.ini");
    for (const Case& c : cases) {
        // Opening the file for writing empties it, so no key of the previous row is left to hide a
        // missing one in this row.
        WriteText(iniName, QStringLiteral("[Config]\n") + QString::fromLatin1(c.text));
        const TQvMailConfig config = ReadQvMailConfig(iniName);
        EXPECT_EQ(config.WaitTime, c.wait) << c.text;
        EXPECT_EQ(config.StatusWindow, c.status) << c.text;
        EXPECT_EQ(config.BackupCalendar, c.calendar) << c.text;
    }
}

TEST_F(QvMailSettingsTest, FailedWriteSaysWhichFileAndLosesNothing)
{
    // A settings "folder" that is a file: the settings file cannot be written.
    WriteText(Dir.filePath("blocked"), "x");
    TQvMailSettings settings;
    settings.IniName = Dir.filePath("blocked/QvMail.ini");
    QString error;
    EXPECT_FALSE(settings.Save(error));
    EXPECT_TRUE(error.contains(settings.IniName)) << error.toStdString();
    // The file in the way must keep its content: a failed save may neither replace it nor cut it
    // short.
    EXPECT_EQ(ReadBytes(Dir.filePath("blocked")), "x");
}

// A bare word belongs to SettingsDir and gets ".ini" if it has no extension. An absolute path
// without an extension is a folder, so "/d/cfg" gives the default name inside it, but the relative
// "sub/x" is a file, "sub/x.ini", under the current folder. An extension that is there stays as
// typed, as in "x.INI".
TEST_F(QvMailSettingsTest, ResolveIniName)
{
    TQvMailSettings settings;
    settings.SettingsDir = "/s/";
    // The default name follows the running program, so it is computed here and not written out.
    const QString own = ProgramName() + ".ini";
    const QString cwd = QDir::currentPath() + "/";
    const QString appData = Dir.filePath("home/.config") + "/";
    const QStringList cases[] = {
        {"", "/s/" + own},
        {"my", "/s/my.ini"},
        {"my.cfg", "/s/my.cfg"},
        {"/d/cfg/", "/d/cfg/" + own},
        {"/d/cfg", "/d/cfg/" + own},
        {"/d/x.conf", "/d/x.conf"},
        {"sub/x", cwd + "sub/x.ini"},
        {"sub/x.INI", cwd + "sub/x.INI"},
        {"%appdata%/cfg/", appData + "cfg/" + own},
    };
    for (const QStringList& c : cases)
        EXPECT_EQ(settings.ResolveIniName(c[0]), c[1]) << c[0].toStdString();
}

// The folder asked for wins if it exists, then JobDir from the main program's settings file if
// that exists, and last "Quorvane/" under UserPath. The result ends in a slash, and the last
// choice is returned even though nobody has made that folder.
TEST_F(QvMailSettingsTest, ResolveJobDir)
{
    TQvMailSettings settings;
    settings.UserPath = Dir.filePath("docs") + "/";
    settings.MainIniName = Dir.filePath("Quorvane.ini");
    const QString jobs = Dir.filePath("jobs");
    const QString configured = Dir.filePath("configured");
    ASSERT_TRUE(QDir().mkpath(jobs));
    ASSERT_TRUE(QDir().mkpath(configured));
    const QString fallback = settings.UserPath + "Quorvane/";

    EXPECT_EQ(settings.ResolveJobDir(jobs), jobs + "/");
    EXPECT_EQ(settings.ResolveJobDir(""), fallback) << "no main program's settings file";
    EXPECT_EQ(settings.ResolveJobDir(Dir.filePath("missing")), fallback);
    // The same settings object gives a new answer after this write, so the main program's file is
    // read at each of these calls and not kept from an earlier one.
    WriteText(settings.MainIniName, "[Config]\nJobDir=" + configured + "\n");
    EXPECT_EQ(settings.ResolveJobDir(""), configured + "/");
    EXPECT_EQ(settings.ResolveJobDir(Dir.filePath("missing")), configured + "/");
    EXPECT_EQ(settings.ResolveJobDir(jobs), jobs + "/") << "an existing /taskdir: comes first";
    // A configured folder that does not exist counts as none, just like a missing argument folder.
    WriteText(settings.MainIniName, "[Config]\nJobDir=" + Dir.filePath("gone") + "\n");
    EXPECT_EQ(settings.ResolveJobDir(""), fallback);
}

TEST_F(QvMailSettingsTest, LoadFindsTheFoldersAndFiles)
{
    WriteText(SettingsDir + "Quorvane.ini", "[Config]\nProtDir=/var/log/qv\n");
    WriteText(SettingsDir + "mine.ini", "[Config]\nBackupDirectory=/media/bu\nWaitTime=12\n");
    TQvMailSettings settings;
    TBackupRun run;
    // "mine" has neither slash nor extension, so it becomes mine.ini in the settings folder. Load
    // fills two objects: the settings with paths and config, and the run with what the backup
    // needs.
    settings.Load({"/ini:mine"}, run);
    EXPECT_EQ(settings.SettingsDir, SettingsDir);
    EXPECT_EQ(settings.MainIniName, SettingsDir + "Quorvane.ini");
    EXPECT_EQ(settings.IniName, SettingsDir + "mine.ini");
    EXPECT_EQ(settings.Config.BackupDirectory, "/media/bu");
    EXPECT_EQ(run.JobDir, Home + "/Documents/Quorvane/");
    // The main program's ProtDir ends up as the log folder in the global settings, not in the
    // settings object.
    EXPECT_EQ(QvGlobals().Settings.Directories.LogDir, "/var/log/qv");
    EXPECT_EQ(run.Job.Destination, "/media/bu");
    EXPECT_EQ(run.RealDir, "/media/bu");
    EXPECT_EQ(run.Status.Seconds, 12);
    // Neither /force nor /prompt:quiet was given, so message boxes must go on waiting for the
    // user.
    EXPECT_EQ(MessageBox::UnattendedDelay(), 0);
}

// A program on a USB disk keeps its settings beside itself, on the disk.
TEST_F(QvMailSettingsTest, LoadFromAUsbDiskKeepsTheSettingsBesideTheProgram)
{
    const QString programDir = Dir.filePath("usb/QvMail") + "/";
    ASSERT_TRUE(QDir().mkpath(programDir));
    TFakeMountTable mounts;
    mounts.Add("/", "ext4");
    // Add returns the new entry, so the USB mark can be set on it directly. The path lies below
    // "/", so the program's folder has to be matched to this volume and not to the root.
    mounts.Add(Dir.filePath("usb"), "vfat", "STICK").Usb = true;
    // The program path must be in place before Load, which derives the settings folder and the
    // file name "QvMail.ini" from it.
    InitProgramPaths(programDir + "QvMail");
    TQvMailSettings settings;
    TBackupRun run;
    settings.Load({}, run);
    // The program path is global to the process, so it is put back as soon as Load is done; the
    // results to check are held in settings.
    InitProgramPaths();
    EXPECT_EQ(settings.SettingsDir, programDir);
    EXPECT_EQ(settings.IniName, programDir + "QvMail.ini");
    EXPECT_EQ(settings.MainIniName, programDir + "Quorvane.ini");
}

// The unattended run on what Load read, as main() runs it: the settings file's backup folder, calendar choice
// and exclusion lists reach the job, and the settings file stays as it was.
TEST_F(QvMailSettingsTest, UnattendedRunTakesTheSettingsWithoutAWindow)
{
    const QString profileDir = Home + "/.thunderbird/x1.my-mails";
    ASSERT_TRUE(QDir().mkpath(profileDir));
    WriteText(Home + "/.thunderbird/profiles.ini",
              "[Profile0]\nName=My Mails\nIsRelative=1\nPath=x1.my-mails\nDefault=1\n");
    WriteText(Dir.filePath("registry/machine.ini"), "[Software\\Quorvane6]\nProgram=" + FakeMainProgramPath() + "\n");
    const QString dest = Dir.filePath("backup");
    const QString iniName = SettingsDir + ProgramName() + ".ini";
    // "Other" is not in profiles.ini and differs from the default profile, so a run that took the
    // last used profile would show up in the check of MailProfile.
    WriteText(iniName, "[Config]\nBackupDirectory=" + dest +
                           "\nMailProfile=Other\nBackupCalendar=0\n"
                           "ExcludedFiles=a.lock,b.db\nExcludedTypes=TMP\nStatusWindow=0\n");
    const QByteArray settingsBefore = ReadBytes(iniName);
    const QString recordFile = Dir.filePath("record.txt");
    TFakeMainProgramEnv fake(0, 0, 0, recordFile);
    MessageBoxScript boxes;

    TQvMailSettings settings;
    TBackupRun run;
    settings.Load({"/force", "/prompt:quiet"}, run);
    EXPECT_EQ(MessageBox::UnattendedDelay(), UnattendedBoxDelay);
    EXPECT_EQ(run.MailProfile, "My Mails") << "/force takes the default profile, not the last one";
    // CheckForce carries out the backup itself; the record read below is written by the main
    // program that it starts.
    EXPECT_TRUE(run.CheckForce());

    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
    const auto record = ReadFakeMainProgramRecord(recordFile);
    ASSERT_TRUE(record);
    const QString& job = record->Job;
    EXPECT_TRUE(job.contains("Destination=" + dest)) << job.toStdString();
    // The settings file separates the names with commas, the job with bars: "a.lock,b.db" becomes
    // "a.lock|b.db".
    EXPECT_TRUE(job.contains("Filter=a.lock|b.db")) << job.toStdString();
    EXPECT_TRUE(job.contains("Exclude=TMP")) << job.toStdString();
    const qsizetype calendar = job.indexOf("[Dir001]");
    // The test has to stop here if the section is missing, since mid(-1) would search the whole
    // job. BackupCalendar=0 must show as "Enabled=0" from this section on; the \s* lets a carriage
    // return stand before the line end.
    ASSERT_GE(calendar, 0) << job.toStdString();
    EXPECT_TRUE(job.mid(calendar).contains(QRegularExpression("^Enabled=0\\s*$", QRegularExpression::MultilineOption)))
        << job.toStdString();
    EXPECT_EQ(ReadBytes(iniName), settingsBefore);
}

} // namespace
