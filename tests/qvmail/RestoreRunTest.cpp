/*
 * Restores mail data into a temporary Thunderbird profile with a fake main program, and checks the
 * job, the questions and the profile entry that result. Two plain tests cover the helpers that
 * tell a folder's kind of backup and write the job file. The fixture tests share one chain: queued
 * answers reach Execute through the dialog callbacks, and the fake main program leaves a record of
 * its arguments and job. Queues and fakes have to be in place before Execute, which asks and runs
 * before it returns; the questions and the record are read after it.
 */
#include "qvmail/RestoreRun.h"

#include "foundation/PathUtils.h"
#include "foundation/QvIntegration.h"
#include "foundation/UnicodeIniFile.h"
#include "platform/MemIniFile.h"
#include "qvmail/BackupRun.h"
#include "tests/fakes/FakeProcessTable.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/ThunderbirdFolder.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace QvMail;

namespace {

// Several variants may lie side by side: zip, gz and plain together give 3, gz with plain gives 1,
// plain alone 0. A packed file thus wins over the plain one, and -1 means that none was found.
TEST(RestoreRun, PrefsKind)
{
    QTemporaryDir dir;
    const struct
    {
        QStringList Files;
        int Kind;
    } cases[] = {
        {{}, -1},
        {{"prefs.js"}, 0},
        {{"prefs.js.gz"}, 1},
        {{"prefs.js.gze"}, 1},
        {{"prefs.js.zip", "prefs.js.gz", "prefs.js"}, 3},
        {{"prefs.js.gz", "prefs.js"}, 1},
        {{"prefs.json"}, -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A folder of its own for each case ("0", "1", ...) keeps files of an earlier case from
        // deciding a later one.
        const QString folder = dir.filePath(QString::number(n++));
        // Needed for the first case, which writes no file: its -1 has to come from an empty
        // folder, not from a missing one.
        QDir().mkpath(folder);
        for (const QString& file : c.Files)
            WriteBytes(folder + "/" + file, "x");
        EXPECT_EQ(GetPrefsKind(folder), c.Kind) << c.Files.join(',').toStdString();
    }
}

// The keys of the restore job in the order the main program expects them; a former [Global] and DirPrefix go.
TEST(RestoreRun, RestoreJobLayout)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("tb-work.rsj");
    // A writer that merged into this file would leave Old or DirPrefix behind, or the former
    // Source.
    WriteBytes(file, Utf16LEFile("[Global]\r\nOld=1\r\n[Restore]\r\nDirPrefix=x\r\nSource=old\r\n"));
    TMailJobSettings job;
    // Comes out as LogFile=2 in the list below: the file's number is one higher than the job's.
    job.LogKind = 1;
    job.DriveId = "Drv?";
    TQvMailOptions options;
    options.LogDir = "/logs";
    QStringList errors;
    ASSERT_TRUE(WriteRestoreJob(file, "/backup/Drv_Root/home/u/p", "/home/u/p", true, 1, job, options,
                                [&](const QString& Text) { errors << Text; }));
    auto ini = TUnicodeIniFile::CreateForRead(file);
    EXPECT_FALSE(ini->SectionExists("Global"));
    const QStringList keys = ini->ReadSectionValues("Restore");
    // The lists are compared by position, so a key that is added, dropped or moved fails like a
    // wrong value. LogName joins LogDir with a %taskname% that is written unexpanded.
    EXPECT_EQ(keys, (QStringList{"Source=/backup/Drv_Root/home/u/p",
                                 "DestDir=/home/u/p",
                                 "Origin=0",
                                 "Overwrite=0",
                                 "RestoreMode=0",
                                 "ClearDest=1",
                                 "LogFile=2",
                                 "LogName=/logs/%taskname%.log",
                                 "CreationTime=1",
                                 "CopyPermissions=0",
                                 "AllowJunctions=0",
                                 "CopySummary=0",
                                 "EmptyDirs=0",
                                 "UnCompress=1",
                                 "NoDecrypt=0",
                                 "Password=",
                                 "SecurityCopies=0",
                                 "BakSecMode=0",
                                 "BakDirs=1",
                                 "BakFiles=1",
                                 "BakPrefix=~",
                                 "BakSuffix=bak",
                                 "SyncSecMode=0",
                                 "SyncDirs=1",
                                 "SyncFiles=1",
                                 "SyncPrefix=_",
                                 "SyncSuffix=sync",
                                 "DriveId=Drv?",
                                 "Timespan=2",
                                 "IgnoreDst=1",
                                 "FtpBackup=0"}));
    EXPECT_EQ(ini->ReadString("Unicode", "Program", ""), "Quorvane");
    EXPECT_TRUE(errors.isEmpty());

    // A folder in place of the file cannot be written.
    EXPECT_FALSE(
        WriteRestoreJob(dir.path(), "/s", "/t", false, 0, job, options, [&](const QString& Text) { errors << Text; }));
    // Both calls share the error list, which was empty after the first one, so this single message
    // comes from the failed call. It holds the task's line and the reason the file gave.
    EXPECT_EQ(errors, QStringList{"Error saving task \"" + dir.path() + "\"!\r\nError writing to \"" + dir.path() +
                                  "\". The file cannot be read: Not a regular file (0x000000de)"});
}

// A profile "work mail" with a backup whose "bu-profiles.ini" names its folder, the fake main program and
// dialogs that answer as the test says.
class RestoreRunTest : public ::testing::Test
{
protected:
    // FillRun has to come first, because the backup's paths are built from the destination and
    // profile folder it sets. The result is a complete, matching backup, from which the tests take
    // away what they need.
    void SetUp() override
    {
        Tb.FillRun(Run);
        Run.DialogPosition = [] { return std::optional<QPoint>(QPoint(10, 10)); };
        BackupDir = Run.RealDir;
        // The backup repeats the profile's path without its drive, below a folder named after the
        // drive. Execute must find this same folder from the profile folder that bu-profiles.ini
        // names.
        Source = AddPath(BackupDir, DriveToFolderName("Drv?", Tb.WorkDir) + RemoveDrive(Tb.WorkDir));
        // Makes the folder count as a backup of kind 1, hence UnCompress=1 in the recorded job.
        WriteBytes(Source + "/prefs.js.gz", "x");
        QString error;
        ASSERT_TRUE(WriteBackupProfileInfo(BackupDir, "work mail", Tb.WorkDir, error));
        Record = Tb.Path("record.txt");
        // An exhausted queue answers -1, which is Cancel, so a restore that asks more than a test
        // expects stops instead of going on.
        Dialogs.Choose = [this](const TMailChoice& Choice) {
            Choices << Choice;
            return Answers.isEmpty() ? -1 : Answers.takeFirst();
        };
        // Without a queued folder the picker acts as cancelled and leaves Dir alone.
        Dialogs.SelectFolder = [this](const QString& Title, const QString&, QString& Dir) {
            Pickers << Title;
            if (Folders.isEmpty())
                return false;
            Dir = Folders.takeFirst();
            return true;
        };
    }

    TThunderbirdFolder Tb;
    TBackupRun Run;
    // Takes the place of the system's process list; a test adds "thunderbird" to make it look
    // open.
    TFakeProcessTable Processes;
    TMailDialogs Dialogs;
    // Button indexes, taken from the front; ChoiceOptionChecked may be added to one as a flag for
    // the ticked option.
    QList<int> Answers;
    QStringList Folders;
    QList<TMailChoice> Choices;
    QStringList Pickers;
    QString BackupDir, Source, Record;
};

TEST_F(RestoreRunTest, RestoresIntoTheProfileFolder)
{
    MessageBoxScript boxes;
    // The first argument is the exit code the main program reports, the last the file for its
    // record.
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    Answers = {1};
    TRestoreRun restore(Run, Dialogs, Tb.Path("docs"));
    EXPECT_EQ(restore.Execute(), TRestoreRun::roRun);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();

    ASSERT_EQ(Choices.size(), 1);
    EXPECT_EQ(Choices[0].Title, "Restore mail data from: " + BackupDir);
    EXPECT_EQ(Choices[0].Text, "Restoring mail data to \"" + Tb.WorkDir +
                                   "\" will overwrite all existing mails of profile \"Default user\"!");
    EXPECT_EQ(Choices[0].Buttons, (QStringList{"Other directory", "Continue"}));
    EXPECT_EQ(Choices[0].Focused, 1);
    EXPECT_FALSE(Choices[0].OptionChecked) << "clearing would lose the files a backup leaves out";

    const auto record = ReadFakeMainProgramRecord(Record);
    ASSERT_TRUE(record);
    const QString jobFile = Run.JobDir + "tb-work mail.rsj";
    EXPECT_EQ(record->Args, (QStringList{jobFile, "/hide", "/prompt:wait", "/restore"}));
    EXPECT_TRUE(record->Job.contains("Source=" + Source)) << record->Job.toStdString();
    EXPECT_TRUE(record->Job.contains("DestDir=" + Tb.WorkDir)) << record->Job.toStdString();
    EXPECT_TRUE(record->Job.contains("UnCompress=1"));
    EXPECT_TRUE(record->Job.contains("ClearDest=0"));
    // Restoring into the profile's own folder leaves its relative entry as it was.
    EXPECT_EQ(TMemIniFile(Tb.TbDir + "/profiles.ini").ReadString("Profile2", "Path", ""), "xyz.work");
}

// Another, empty folder: Thunderbird is pointed there only after the main program reported success.
TEST_F(RestoreRunTest, OtherFolderBecomesTheProfileOnlyAfterSuccess)
{
    const QByteArray before = Tb.Files();
    // The failing run has to come first: a successful one changes profiles.ini and Run, which both
    // passes share, and the comparison with the earlier state would no longer hold.
    for (const int exitCode : {2, 0}) {
        MessageBoxScript boxes;
        TFakeMainProgramEnv fake(exitCode, 0, 0, Record);
        const QString other = Tb.Path(exitCode == 0 ? "restored" : "restored-failed");
        // Button 0, "Other directory", with the clearing option ticked. The tick must not reach
        // the job, as ClearDest=0 is expected for the new folder.
        Answers = {0 | ChoiceOptionChecked};
        Folders = {other};
        TRestoreRun restore(Run, Dialogs, Tb.Path("docs"));
        const TRestoreRun::TOutcome outcome = restore.Execute();
        const auto record = ReadFakeMainProgramRecord(Record);
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->Job.contains("DestDir=" + other)) << record->Job.toStdString();
        EXPECT_TRUE(record->Job.contains("ClearDest=0")) << "an empty folder is not cleared";
        const TMemIniFile profiles(Tb.TbDir + "/profiles.ini");
        if (exitCode != 0) {
            EXPECT_EQ(outcome, TRestoreRun::roNotMovedProfile);
            EXPECT_EQ(Tb.Files(), before);
            EXPECT_EQ(Run.Job.ProfileDir, Tb.WorkDir);
            EXPECT_EQ(boxes.Texts().size(), 1);
        } else {
            EXPECT_EQ(outcome, TRestoreRun::roMovedProfile);
            EXPECT_EQ(profiles.ReadString("Profile2", "Path", ""), other);
            // The former entry "xyz.work" was relative; the new folder is stored with its full
            // path, so the flag has to change with it.
            EXPECT_EQ(profiles.ReadString("Profile2", "IsRelative", ""), "0");
            EXPECT_EQ(Run.Job.ProfileDir, other);
        }
        EXPECT_EQ(Pickers.last(), "Select directory to which to restore files");
    }
}

// A folder that is not empty asks again; "Other directory" goes back to the picker, Cancel ends the restore.
TEST_F(RestoreRunTest, NotEmptyOtherFolder)
{
    MessageBoxScript boxes;
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    WriteBytes(Tb.Path("full/x"), "x");
    // The first 0 opens the picker, which gives the full folder; the second 0 answers the warning
    // about it and opens the picker again; -1 cancels the second warning. That makes three
    // questions for two picked folders.
    Answers = {0, 0, -1};
    Folders = {Tb.Path("full"), Tb.Path("full")};
    EXPECT_EQ(TRestoreRun(Run, Dialogs, Tb.Path("docs")).Execute(), TRestoreRun::roStopped);
    ASSERT_EQ(Choices.size(), 3);
    EXPECT_EQ(Choices[1].Text, "The selected directory \"" + Tb.Path("full") + "\" is not empty!");
    EXPECT_EQ(Choices[1].Option, "Clear directory completely prior to restoring?");
    EXPECT_FALSE(ReadFakeMainProgramRecord(Record));
    EXPECT_FALSE(QFileInfo::exists(Run.JobDir + "tb-work mail.rsj"));
}

// Bad or missing backups and refusals end the restore before the main program, with nothing changed.
TEST_F(RestoreRunTest, MissingBackupsAndRefusals)
{
    const QByteArray before = Tb.Files();
    struct Case
    {
        const char* Name;
        std::function<void()> Arrange;
        QList<TModalResult> Boxes;
        QStringList Texts;
    };
    const QString noInfo = "Could not find backup information for selected profile!\r\nSelect backup directory "
                           "manually?";
    // Boxes holds the answers to message boxes, Texts the messages expected in order. In the third
    // case Yes leads to the picker, the folder without data brings the second message, and the
    // emptied queue then cancels the picker.
    const Case cases[] = {
        {"no bu-profiles.ini, no", [&] { QFile::remove(BackupDir + "/bu-profiles.ini"); }, {mrNo}, {noInfo}},
        {"no bu-profiles.ini, picker cancelled",
         [&] { QFile::remove(BackupDir + "/bu-profiles.ini"); },
         {mrYes},
         {noInfo}},
        {"folder without data, then cancelled",
         [&] {
             QFile::remove(BackupDir + "/bu-profiles.ini");
             QDir().mkpath(Tb.Path("nodata"));
             Folders = {Tb.Path("nodata")};
         },
         {mrYes},
         {noInfo, "No Thunderbird data found in \"" + Tb.Path("nodata") + "\"!"}},
        {"backup folder gone",
         [&] { QDir(Source).removeRecursively(); },
         {mrNo},
         {"Could not find backup directory \"" + Source + "\"!\r\nRestore from another directory?"}},
        {"profile moved since the backup",
         [&] {
             // The backup now names another folder than the profile's present one, which is what
             // brings up the question.
             QString error;
             WriteBackupProfileInfo(BackupDir, "work mail", "/elsewhere/xyz.work", error);
         },
         {mrNo},
         {"Thunderbird configuration was changed since last backup!\r\nRestore data of profile \"Default user\" "
          "anyway?"}},
        {"Thunderbird stays open",
         [&] {
             // The 1 confirms the overwrite warning and the 0 goes to the next question. The
             // process entry stays, so the restore ends with the abort message.
             Processes.Add("thunderbird");
             Answers = {1, 0};
         },
         {},
         {"Thunderbird is still running - restore aborted!"}},
    };
    for (const Case& c : cases) {
        MessageBoxScript boxes(c.Boxes);
        TFakeMainProgramEnv fake(0, 0, 0, Record);
        // A record left by an earlier run would look like a start of the main program in this
        // case.
        QFile::remove(Record);
        Processes.Entries.clear();
        Answers.clear();
        Folders.clear();
        QString error;
        // Earlier cases removed or redirected bu-profiles.ini and deleted the backup folder, so
        // both are restored here. Arrange has to follow, since it undoes part of this again.
        WriteBackupProfileInfo(BackupDir, "work mail", Tb.WorkDir, error);
        WriteBytes(Source + "/prefs.js.gz", "x");
        c.Arrange();
        EXPECT_EQ(TRestoreRun(Run, Dialogs, Tb.Path("docs")).Execute(), TRestoreRun::roStopped) << c.Name;
        EXPECT_EQ(boxes.Texts(), c.Texts) << c.Name;
        EXPECT_FALSE(ReadFakeMainProgramRecord(Record)) << c.Name;
        EXPECT_EQ(Tb.Files(), before) << c.Name;
        EXPECT_TRUE(QFileInfo::exists(Tb.WorkDir + "/Mail/Local Folders/Inbox")) << c.Name;
    }
}

// The profile's folder has gone since the backup (what a restore is for): it is made again and restored.
TEST_F(RestoreRunTest, VanishedProfileFolderIsRestored)
{
    MessageBoxScript boxes;
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    // The entries in profiles.ini and bu-profiles.ini still name the folder, so the backup can be
    // matched to the profile without it.
    ASSERT_TRUE(QDir(Tb.WorkDir).removeRecursively());
    Answers = {1};
    EXPECT_EQ(TRestoreRun(Run, Dialogs, Tb.Path("docs")).Execute(), TRestoreRun::roRun);
    EXPECT_TRUE(QFileInfo(Tb.WorkDir).isDir());
    const auto record = ReadFakeMainProgramRecord(Record);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->Job.contains("DestDir=" + Tb.WorkDir));
}

} // namespace
