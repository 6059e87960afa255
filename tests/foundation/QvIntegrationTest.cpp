/*
 * Exercises the routines that tie the helper programs to the main program: finding its executable,
 * settings and log folders, log name placeholders, volume names in paths, command line options,
 * and the texts shown to the user. Two fixtures replace the machine: one supplies a table of
 * mounted volumes, the other a private current folder, program folder and registry. QvGlobals, the
 * program paths, the current folder and the default locale belong to the whole process, so tests
 * that change them put them back. Volume lookups run through the rest, since log names, drive
 * folders and placeholders depend on what is mounted.
 */
#include "foundation/QvIntegration.h"

#include "foundation/CommandLine.h"
#include "foundation/Language.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramInfo.h"
#include "foundation/QvSettings.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/SystemInfo.h"
#include "foundation/WinApiUtils.h"
#include "platform/Registry.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/FakeMountTable.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/ScopedInstall.h"
#include "tests/fakes/ScopedLanguage.h"
#include "tests/fakes/ScopedUmask.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString DataDir = QStringLiteral(QV_TEST_DATA_DIR "/foundation/");

// Creates missing parent folders and replaces existing content. Executable only adds the owner's
// right to run the file; without it a file that exists keeps the rights it has. A short write
// counts as failure.
bool WriteFile(const QString& Path, const QByteArray& Content, bool Executable = false)
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly) || file.write(Content) != Content.size())
        return false;
    // Closing flushes the content before the rights are changed.
    file.close();
    if (Executable)
        return file.setPermissions(file.permissions() | QFile::ExeOwner);
    return true;
}

// The volumes of a machine: the system disk without a label, a USB stick labelled QVTESTBACKUP, a data disk
// without a label, and a network share. No path below /qvtest exists.
class QvIntegrationVolumes : public ::testing::Test
{
protected:
    // The order of the entries matters: the stick is at index 1, and a test takes it out by that
    // index.
    QvIntegrationVolumes()
    {
        Mounts.Add("/", "ext4", QString(), "/dev/sda2");
        // The reference is used up before the next Add, which may move the entries.
        TMountEntry& stick = Mounts.Add("/qvtest/media/usb", "vfat", "QVTESTBACKUP", "/dev/sdb1");
        stick.Removable = true;
        stick.Usb = true;
        Mounts.Add("/qvtest/data", "ext4", QString(), "/dev/sdc1");
        // The colon in the label is deliberate: it separates the parts of a volume path and must
        // not end up in a folder name.
        Mounts.Add("/qvtest/odd", "ext4", "Disk:1", "/dev/sdd1");
        Mounts.Add("/qvtest/nfs", "nfs4", QString(), "server:/export");
    }
    // Tests set log folder and default log name in the globals, which would otherwise reach the
    // next test.
    ~QvIntegrationVolumes() override { ResetQvGlobals(); }

    TFakeMountTable Mounts;
};

// The current folder, the program folder and the registry each in a temporary folder.
class QvIntegrationMainProgram : public ::testing::Test
{
protected:
    // The current folder is saved before the body changes it. The temporary folder is ready by
    // then, because members are constructed before the body runs.
    QvIntegrationMainProgram() : FSavedCurrent(QDir::currentPath())
    {
        QDir().mkpath(Path("current"));
        QDir::setCurrent(Path("current"));
        // No file is written at this path; the tests need only its folder, as the place beside our
        // programs.
        InitProgramPaths(Path("programs/QvMail"));
    }
    // This body runs before the members are destroyed, so the process has left the temporary
    // folder by the time FLanguage goes.
    ~QvIntegrationMainProgram() override
    {
        QDir::setCurrent(FSavedCurrent);
        InitProgramPaths();
    }

    QString Path(const QString& Name) const { return FLanguage.Path(Name); }
    // A failed ASSERT leaves only this helper, not the test that called it. The registry object is
    // closed on return, before the test looks the program up.
    void SetRegistryProgram(const QString& Program)
    {
        TRegistry registry(TRootKey::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey(QString::fromLatin1(MainProgramKey), true));
        ASSERT_EQ(registry.WriteString(QStringLiteral("Program"), Program), 0);
    }

    TScopedLanguage FLanguage; // QV_REGISTRY_DIR in the temporary folder
    QString FSavedCurrent;
};

} // namespace

TEST_F(QvIntegrationMainProgram, RegistryThenProgramFolderNeverTheCurrentFolder)
{
    // With neither a registry entry nor a file in the program folder the result is empty, not a
    // guess.
    EXPECT_EQ(GetMainProgramPath(), "");

    // Whatever lies in the folder the program was started from is never run.
    ASSERT_TRUE(WriteFile(Path("current/Quorvane"), "x", true));
    ASSERT_TRUE(WriteFile(Path("current/Quorvane.exe"), "x", true));
    EXPECT_EQ(GetMainProgramPath(), "");

    // Beside our programs: "Quorvane" before "Quorvane.exe"; a file that cannot run is passed over.
    ASSERT_TRUE(WriteFile(Path("programs/Quorvane"), "x"));
    EXPECT_EQ(GetMainProgramPath(), "");
    ASSERT_TRUE(WriteFile(Path("programs/Quorvane.exe"), "x", true));
    EXPECT_EQ(GetMainProgramPath(), Path("programs/Quorvane.exe"));
    ASSERT_TRUE(WriteFile(Path("programs/Quorvane"), "x", true));
    EXPECT_EQ(GetMainProgramPath(), Path("programs/Quorvane"));

    // The registry's file wins when it is an executable file, else the program folder's serves.
    SetRegistryProgram(Path("elsewhere/Quorvane"));
    // The registry's file goes through three states here: missing, present but not executable, and
    // executable. Only the last one displaces the program folder's file.
    EXPECT_EQ(GetMainProgramPath(), Path("programs/Quorvane"));
    ASSERT_TRUE(WriteFile(Path("elsewhere/Quorvane"), "#!/bin/sh\n"));
    EXPECT_EQ(GetMainProgramPath(), Path("programs/Quorvane"));
    ASSERT_TRUE(WriteFile(Path("elsewhere/Quorvane"), "#!/bin/sh\n", true));
    EXPECT_EQ(GetMainProgramPath(), Path("elsewhere/Quorvane"));
    EXPECT_TRUE(QFileInfo(GetMainProgramPath()).isAbsolute());
}

TEST(QvIntegration, SuiteFoldersAndMigration)
{
    TScopedLanguage language;
    const QString appData = language.Path("config");
    QString appPath, userPath, progPath;
    // Fills the three strings through references. The call works out the suite folder's path
    // without making it.
    GetDefaultDirs(appPath, userPath, progPath);
    EXPECT_EQ(appPath, appData + "/Quorvane6/");
    EXPECT_FALSE(QFileInfo::exists(appPath)) << "the suite folder is not created";
    EXPECT_TRUE(progPath.endsWith('/'));

    // Another settings folder takes the file over from the suite folder, once.
    ASSERT_TRUE(WriteFile(appPath + "QvMail.ini", "suite"));
    const QString own = language.Path("own/QvMail.ini");
    // The target folder must exist beforehand, since the copy does not create it; the
    // missing-folder case below relies on that.
    QDir().mkpath(language.Path("own"));
    EXPECT_TRUE(CopyFromSuiteFolder(own));
    EXPECT_EQ(ReadBytes(own), "suite");
    ASSERT_TRUE(WriteFile(own, "changed"));
    // The file is there now, so nothing is copied and the user's changes survive.
    EXPECT_FALSE(CopyFromSuiteFolder(own));
    EXPECT_EQ(ReadBytes(own), "changed");

    // A copy that fails is no copy: the caller goes on to the previous version's file.
    EXPECT_FALSE(CopyFromSuiteFolder(language.Path("missing-folder/QvMail.ini")));

    // The settings folder is the suite folder and the file is missing there: nothing to copy, and the
    // previous version's file is migrated.
    ASSERT_TRUE(WriteFile(appData + "/Quorvane5/QvStarter.ini", "old"));
    EXPECT_FALSE(CopyFromSuiteFolder(appPath + "QvStarter.ini"));
    // The base folder is passed with a closing delimiter here and without one further down; both
    // forms are accepted.
    MigrateOldFile(AddPathDelimiter(appData), appPath + "QvStarter.ini");
    EXPECT_EQ(ReadBytes(appPath + "QvStarter.ini"), "old");
    // An existing file is never replaced by migration.
    ASSERT_TRUE(WriteFile(appData + "/Quorvane5/QvMail.ini", "old"));
    MigrateOldFile(appData, appPath + "QvMail.ini");
    EXPECT_EQ(ReadBytes(appPath + "QvMail.ini"), "suite");

    // Paths differing in case name different files here.
    ASSERT_TRUE(WriteFile(appData + "/quorvane6/QvMail.ini", "lower"));
    // Writing and removing the file leaves its folder behind, empty, as the target for the copy.
    // If the two spellings counted as the same folder, there would be nothing to copy and the call
    // would return false.
    QFile::remove(appData + "/quorvane6/QvMail.ini");
    EXPECT_TRUE(CopyFromSuiteFolder(appData + "/quorvane6/QvMail.ini"));
    EXPECT_EQ(ReadBytes(appData + "/quorvane6/QvMail.ini"), "suite");
}

// The settings folder holds logs that name the user's files: each folder made for it is its owner's alone,
// whatever the umask; a folder that exists is left as the user set it.
TEST(QvIntegration, SettingsFolderIsCreatedForItsOwnerOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // With a umask of 0 the system takes no rights away, so what is missing afterwards was left
    // out by CreatePrivateDir itself.
    const TScopedUmask mask(0);
    // The mask keeps the read, write and execute bits of Qt's four groups, one hex digit each:
    // owner, current user, group and others.
    const auto mode = [](const QString& Path) { return QFileInfo(Path).permissions() & 0x7777; };
    // Qt reports the current user's rights beside the owner's. Both sets are full for a folder of
    // one's own, so the expected value is 0x7700 and not 0x7000.
    const QFile::Permissions ownerOnly =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

    EXPECT_TRUE(CreatePrivateDir(dir.filePath("config/Quorvane6/")));
    EXPECT_EQ(mode(dir.filePath("config")), ownerOnly);
    EXPECT_EQ(mode(dir.filePath("config/Quorvane6")), ownerOnly);

    ASSERT_TRUE(QDir().mkdir(dir.filePath("shared")));
    // Group members may write and others may read and enter, which a private folder would not
    // allow. The call must succeed and leave this alone.
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("shared"), QFileDevice::Permissions(0x7775)));
    EXPECT_TRUE(CreatePrivateDir(dir.filePath("shared")));
    EXPECT_EQ(mode(dir.filePath("shared")), QFileDevice::Permissions(0x7775));

    WriteBytes(dir.filePath("file"), "not a folder");
    // A path taken by a file is a failure, and so is a folder below that file.
    EXPECT_FALSE(CreatePrivateDir(dir.filePath("file")));
    EXPECT_FALSE(CreatePrivateDir(dir.filePath("file/below")));
}

TEST(QvIntegration, LogDirFallsBackToSettingsThenAppData)
{
    TScopedLanguage language;
    // Clears what an earlier test may have set, since the first check needs both folders empty.
    ResetQvGlobals();
    EXPECT_EQ(GetLogDir(), language.Path("config") + '/');
    // A closing slash is added where it is missing, and the log folder below, which has one, does
    // not get a second. The settings folder stays set, so the last check also shows that the log
    // folder goes first.
    QvGlobals().SettingsDir = "/srv/settings";
    EXPECT_EQ(GetLogDir(), "/srv/settings/");
    QvGlobals().Settings.Directories.LogDir = "/srv/logs/";
    EXPECT_EQ(GetLogDir(), "/srv/logs/");
    ResetQvGlobals();
}

TEST_F(QvIntegrationVolumes, TaskLogFileFromUtf16TaskFile)
{
    QvGlobals().Settings.Directories.LogDir = "/srv/logs";
    // Without a log name from the task the log takes the task file's name, with .log in place of
    // its extension.
    EXPECT_EQ(GetTaskLogFile(DataDir + "Mail backup.buj"), "/srv/logs/Mail backup.log");

    // In the destination: the volume resolved and the destination's own placeholders filled with the task's
    // volume name and backup count (%v#3% of the 5th run is 2).
    EXPECT_EQ(GetTaskLogFile(DataDir + "log-in-dest.buj"),
              QString::fromUtf8("/qvtest/media/usb/daily/Übersicht-2/log-in-dest on QVTESTBACKUP.log"));

    // Without the stick the name still shows which volume it lies on.
    Mounts.Entries.removeAt(1);
    // The entry at index 1 was the stick. The label now matches no mount, so the path keeps its
    // ":label:" start and is not cut down to one without a volume.
    EXPECT_TRUE(GetTaskLogFile(DataDir + "log-in-dest.buj").startsWith(":QVTESTBACKUP:/daily/"));

    // Without any destination the name keeps "%dest%" instead of naming a file in the root folder.
    EXPECT_EQ(GetTaskLogFile(DataDir + "log-no-dest.buj"), "%dest%/log-no-dest.log");

    // A task file that cannot be read gives the default name just as it is, without the log folder
    // set above.
    QvGlobals().DefaultLogName = "default.log";
    EXPECT_EQ(GetTaskLogFile(DataDir + "no such task.buj"), "default.log");
}

TEST_F(QvIntegrationVolumes, TaskPlaceholdersInOrder)
{
    // Fixes the time for the placeholders below. 9 July 2021 lies in ISO week 27, hence "2021-27"
    // for the week and "2021-07" for the month.
    TFakeClock clock(2021, 7, 9, 13, 4, 5);
    const QString user = GetCurrentUserName();
    const QString host = GetLocalComputerName();
    // Upper and lower case are mixed on purpose: the names of the placeholders are matched without
    // regard to case.
    EXPECT_EQ(ReplaceTaskPlaceholders("%DATE%_%time%_%Yaw%_%yam%_%year%_%date%", ""),
              "2021-07-09_130405_2021-27_2021-07_2021_2021-07-09");
    EXPECT_EQ(ReplaceTaskPlaceholders("%username%@%COMPUTERNAME%", ""), user + '@' + host);
    // "%dest%" goes before "%drive%" and "%volume%", so those are filled inside the destination too, unlike
    // the placeholders before it.
    EXPECT_EQ(ReplaceTaskPlaceholders("%dest%/x.log", "/qvtest/media/usb/%drive%-%volume%-%date%"),
              "/qvtest/media/usb//qvtest/media/usb-QVTESTBACKUP-%date%/x.log");
    // The volume of a volume-name destination is its label while it is mounted; a network share has none.
    EXPECT_EQ(ReplaceTaskPlaceholders("%volume%", ":qvtestbackup:/daily"), "qvtestbackup");
    // A volume that is not mounted gives an empty text, not the label written in the path.
    EXPECT_EQ(ReplaceTaskPlaceholders("%volume%", ":ABSENT:/daily"), "");
    // The share has no label, so nothing stands before the bar, but its mount point still serves
    // as the drive.
    EXPECT_EQ(ReplaceTaskPlaceholders("%volume%|%drive%", "/qvtest/nfs/backup"), "|/qvtest/nfs");
}

TEST(QvIntegration, WeekPlaceholderUsesTheIsoWeekYear)
{
    struct Case
    {
        int year, month, day;
        const char* expected;
    };
    // An ISO week belongs to the year that holds its Thursday. 2 January 2021 is a Saturday whose
    // Thursday was 31 December 2020, so it reads 2020-53; 30 December 2024 is a Monday whose
    // Thursday is 2 January 2025, so it reads 2025-01.
    const Case cases[] = {
        {2021, 1, 2, "2020-53"},   {2021, 1, 4, "2021-01"},   {2024, 12, 30, "2025-01"},
        {2026, 12, 31, "2026-53"}, {2019, 12, 30, "2020-01"}, {2024, 6, 15, "2024-24"},
    };
    for (const Case& c : cases) {
        // A new clock for each row, gone at the end of the pass, so no date carries over.
        TFakeClock clock(c.year, c.month, c.day);
        EXPECT_EQ(ReplaceTaskPlaceholders("%yaw%", ""), c.expected) << c.year << '-' << c.month << '-' << c.day;
    }
}

TEST(QvIntegration, LogNamePlaceholdersAndEnvironment)
{
    TFakeClock clock(2023, 3, 14);
    TScopedEnvVar set("QV_TEST_LOG_VAR", QStringLiteral("from-env"));
    // No value means the variable is taken out of the environment for this test, whatever the
    // machine has set.
    TScopedEnvVar unset("QV_TEST_UNSET_VAR", std::nullopt);
    // The value looks like a placeholder itself, to show whether the result is searched a second
    // time.
    TScopedEnvVar nested("QV_TEST_NESTED_VAR", QStringLiteral("%evar(QV_TEST_LOG_VAR)%"));
    // An unset variable keeps its placeholder in the log name, in the letters it was written with,
    // so the gap stays visible. Run 5 with a cycle of 3 gives 2.
    EXPECT_EQ(
        ExpandLogNamePlaceholders("%VOLUME%/%evar(QV_TEST_LOG_VAR)%/%EVAR(QV_TEST_UNSET_VAR)%/%date%/%v#3%", "Vol", 5),
        "Vol/from-env/%EVAR(QV_TEST_UNSET_VAR)%/2023-03-14/2");
    // A value is not expanded again.
    EXPECT_EQ(ExpandLogNamePlaceholders("%evar(QV_TEST_NESTED_VAR)%", "", 1), "%evar(QV_TEST_LOG_VAR)%");
    // Without the closing bracket and percent sign it is no placeholder, and the text stays as it
    // is.
    EXPECT_EQ(ExpandLogNamePlaceholders("100%evar(", "", 1), "100%evar(");

    EXPECT_EQ(GetEnvVarArg("%evar(QV_TEST_LOG_VAR)%"), "from-env");
    // An empty variable name, a missing end and a text without the placeholder's form give the
    // same empty result; the caller cannot tell them apart.
    EXPECT_EQ(GetEnvVarArg("%evar()%"), "");
    EXPECT_EQ(GetEnvVarArg("%evar(QV_TEST_LOG_VAR"), "");
    EXPECT_EQ(GetEnvVarArg("no name"), "");
}

TEST_F(QvIntegrationVolumes, VolumeToDriveWithoutAsking)
{
    struct Case
    {
        const char* path;
        int result;
        const char* resolved;
        const char* label;
    };
    // A volume path is ":label:" and the rest. The label is matched without regard to case but
    // given back as typed, and one slash joins mount point and rest, so ":QVTESTBACKUP:daily"
    // becomes "/qvtest/media/usb/daily". A failed search leaves the path unchanged yet still
    // reports the label. A missing second colon or an empty label counts as not found, while an
    // ordinary path is NoVolume.
    const Case cases[] = {
        {"", VolumeResult::NotFound, "", ""},
        {"/qvtest/data/x", VolumeResult::NoVolume, "/qvtest/data/x", ""},
        {":qvtestbackup:/daily/", VolumeResult::Found, "/qvtest/media/usb/daily/", "qvtestbackup"},
        {":QVTESTBACKUP:", VolumeResult::Found, "/qvtest/media/usb/", "QVTESTBACKUP"},
        {":QVTESTBACKUP:daily", VolumeResult::Found, "/qvtest/media/usb/daily", "QVTESTBACKUP"},
        {":ABSENT:/x", VolumeResult::NotFound, ":ABSENT:/x", "ABSENT"},
        {"::/x", VolumeResult::NotFound, "::/x", ""},
        {":QVTESTBACKUP", VolumeResult::NotFound, ":QVTESTBACKUP", ""},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, because VolumeToDrive replaces the path in place.
        QString path = c.path;
        QString label;
        EXPECT_EQ(VolumeToDrive(path, label, false), c.result) << c.path;
        EXPECT_EQ(path, c.resolved) << c.path;
        EXPECT_EQ(label, c.label) << c.path;
        EXPECT_EQ(ResolveVolumePath(c.path, false), c.resolved) << c.path;
        // Only NotFound means not available. An ordinary path passes without a look at the disk:
        // "/qvtest/data/x" counts as available although it does not exist.
        EXPECT_EQ(IsVolumeAvailable(c.path), c.result != VolumeResult::NotFound) << c.path;
    }

    // The marker shows whether the label was written: it is replaced only when the result is true.
    // No mount is needed for that, as "Backup Disk" is in no table.
    QString label = "kept";
    EXPECT_TRUE(GetVolumeNameOfPath(":Backup Disk:/x", label));
    EXPECT_EQ(label, "Backup Disk");
    for (const char* path : {"/qvtest/x", "::/x", ":nolabelend", ""}) {
        label = "kept";
        EXPECT_FALSE(GetVolumeNameOfPath(path, label)) << path;
        EXPECT_EQ(label, "kept") << path;
    }

    // RemoveDrive sees the same mounts as the volume routines.
    EXPECT_EQ(RemoveDrive("/qvtest/media/usb/daily/x"), "daily/x");
}

namespace {

// The user inserts the medium when asked the second time.
class InsertOnSecondAsk : public MessageBoxHandler
{
public:
    // Creating the object is enough to put it in place as the message box handler; it stays so
    // until it is destroyed.
    explicit InsertOnSecondAsk(TFakeMountTable& Mounts) : FMounts(Mounts) {}

    // The mount is added before the answer goes back, so the search that follows the second Retry
    // finds it. The comparison with exactly 2 keeps a further question from adding it again.
    TModalResult Answer(const TMsgBox& Box) override
    {
        Texts << Box.Text;
        if (Texts.size() == 2)
            FMounts.Add("/qvtest/media/later", "vfat", "LATER");
        return mrRetry;
    }
    QStringList Texts;

private:
    TFakeMountTable& FMounts;
    // Declared last, so it is set up after the members that Answer uses and taken down before
    // them; no box can reach a handler whose list is already gone.
    TScopedInstall<MessageBox> FInstall{this};
};

} // namespace

TEST_F(QvIntegrationVolumes, VolumeToDriveAsksUntilFoundOrCancelled)
{
    {
        // Each Retry leads to another search and another box, and Cancel ends it: three answers,
        // three boxes.
        MessageBoxScript script({mrRetry, mrRetry, mrCancel});
        QString path = ":LATER:/x";
        QString label;
        EXPECT_EQ(VolumeToDrive(path, label, true), VolumeResult::NotFound);
        // Cancelling leaves the path with its volume name, so it can be looked up again later.
        EXPECT_EQ(path, ":LATER:/x");
        ASSERT_EQ(script.Shown().size(), 3);
        EXPECT_EQ(script.Shown()[0].Text, "Volume \"LATER\" not found!\r\nPlease insert medium!");
        EXPECT_EQ(script.Shown()[0].DlgType, mdtConfirmRetry);
        // A mounted volume and an empty label ask nothing.
        path = ":QVTESTBACKUP:/x";
        EXPECT_EQ(VolumeToDrive(path, label, true), VolumeResult::Found);
        path = "::/x";
        EXPECT_EQ(VolumeToDrive(path, label, true), VolumeResult::NotFound);
        // Still three boxes, so neither of the two calls above asked. The script has no answer
        // left for them either.
        EXPECT_EQ(script.Shown().size(), 3);
    }
    {
        InsertOnSecondAsk user(Mounts);
        // The first box changes nothing and the second mounts the volume. The label in the path is
        // in lower case and still finds "LATER".
        EXPECT_EQ(ResolveVolumePath(":later:/x", true), "/qvtest/media/later/x");
        EXPECT_EQ(user.Texts.size(), 2);
    }
    // Nobody can answer (an unattended run): the box gives Cancel and the search ends.
    QString path = ":NEVER:/x";
    QString label;
    EXPECT_EQ(VolumeToDrive(path, label, true), VolumeResult::NotFound);
}

TEST_F(QvIntegrationVolumes, DriveFolderNames)
{
    struct Case
    {
        const char* templ;
        const char* path;
        const char* expected;
    };
    // The volume's label takes the place of "?", or is added at the end when the template has
    // none. Without a label the last part of the mount point serves ("/qvtest/data" gives "data"),
    // and "Root" for the root folder. A colon in the label becomes an underscore. Shares and
    // relative paths ignore the template: they lose their leading slashes and end in exactly one.
    const Case cases[] = {
        {"Drv?", "/qvtest/media/usb/data", "DrvQVTESTBACKUP/"},
        {"Drv?", ":QVTESTBACKUP:/data", "DrvQVTESTBACKUP/"},
        {"Lw?", "/home/user", "LwRoot/"},
        {"Drv?", "/qvtest/data/x", "Drvdata/"},
        {"Drv?", "/qvtest/odd/x", "DrvDisk_1/"},
        {"Disk", "/qvtest/media/usb", "DiskQVTESTBACKUP/"},
        {"?-drive", "/qvtest/data", "data-drive/"},
        {"Drv?", "//server/share", "server/share/"},
        {"Drv?", "//server/share/", "server/share/"},
        {"Drv?", "relative/dir", "relative/dir/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DriveToFolderName(c.templ, c.path), c.expected) << c.templ << ' ' << c.path;
}

TEST(QvIntegration, DriveTemplateFollowsTheLanguage)
{
    TScopedLanguage language;
    // Called for its effect, not its result: it sets the language that GetDriveTemplate reads. The
    // code is accepted in upper case too.
    GetLanguageCode({"/lang:DE"});
    EXPECT_EQ(GetDriveTemplate(), "Lw?");
    GetLanguageCode({"/lang:fr"});
    EXPECT_EQ(GetDriveTemplate(), "Drv?");
}

TEST(QvIntegration, OptionsSplitBackIntoTheirArguments)
{
    // Each option brings its own leading space, so options can be appended to a command line one
    // after another.
    EXPECT_EQ(MakeOption("hide"), " /hide");
    EXPECT_EQ(MakeStrOption("prompt", "wait"), " /prompt:wait");
    // A space or a quote in the value puts the quotes around the whole option, slash and name
    // included. A quote inside is doubled.
    EXPECT_EQ(MakeStrOption("ini", "/home/a b/"), " \"/ini:/home/a b/\"");
    EXPECT_EQ(MakeStrOption("profile", "a\"b"), " \"/profile:a\"\"b\"");
    EXPECT_EQ(MakeIntOption("wait", 30), " /wait:30");
    EXPECT_EQ(MakeIntOption("delay", -5), " /delay:-5");

    // The way back matters most: a value with a quote, a space or a tab must come out of the split
    // as one argument, with its content unchanged.
    const QString line = "prog" + MakeStrOption("ini", "x\"y z") + MakeStrOption("p", "a\tb") +
                         MakeStrOption("name", "say \"hi\"") + MakeOption("hide");
    EXPECT_EQ(SplitCommandLine(line), QStringList({"prog", "/ini:x\"y z", "/p:a\tb", "/name:say \"hi\"", "/hide"}));
}

TEST(QvIntegration, BackupResultTexts)
{
    struct Case
    {
        int code;
        const char* text;
    };
    // Codes 1 to 7 have texts of their own and anything else is unexpected, 0 included. A code may
    // also carry the 0x20000000 flag that WaitForProcess adds. Of such a value the low byte
    // counts: 0x20000104 ends in 04 and reads as 4, while 0x20000000 leaves 0.
    const Case cases[] = {
        {1, "Task not found!"},
        {2, "Destination path not found!"},
        {3, "Source directory not found!"},
        {4, "Errors during backup!"},
        {5, "The backup was aborted by the user or due to an error!"},
        {6, "Invalid task configuration!"},
        {7, "Unexpected error!"},
        {0, "Unexpected error!"},
        {-1, "Unexpected error!"},
        {0x20000003, "Source directory not found!"},
        {0x20000000, "Unexpected error!"},
        {0x20000104, "Errors during backup!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetBackupResultText(c.code), c.text) << c.code;
}

TEST(QvIntegration, OrdinalTexts)
{
    struct Case
    {
        int n;
        const char* text;
    };
    // The last digit decides, except where the last two are 11, 12 or 13: 101 gives "101st" but
    // 111 gives "111th". The closing space belongs to the text, so a noun can follow directly,
    // also after "no ".
    const Case cases[] = {{0, "no "},      {1, "1st "},     {2, "2nd "},     {3, "3rd "},
                          {4, "4th "},     {11, "11th "},   {12, "12th "},   {13, "13th "},
                          {21, "21st "},   {22, "22nd "},   {23, "23rd "},   {100, "100th "},
                          {101, "101st "}, {111, "111th "}, {112, "112th "}, {1002, "1002nd "}};
    for (const Case& c : cases)
        EXPECT_EQ(GetOrdinalText(c.n), c.text) << c.n;
}

TEST(QvIntegration, CaptionsAndAboutText)
{
    TScopedLanguage language;
    const QString exe = language.Path("bin/QvTest");
    ASSERT_TRUE(WriteFile(exe, "x", true));
    const QString other = language.Path("bin/Quorvane");
    ASSERT_TRUE(WriteFile(other, "x", true));
    // The paths come first, because LoadProgramInfo looks for the version data of the executable
    // set here.
    InitProgramPaths(exe);
    SetOwnVersionInfo(exe, {"Maker", "Test program", "4.6.2.10", "QvTest", "(c)", ""});
    SetOwnVersionInfo(other, {"Maker", "Main program", "6.3.1.20", "Quorvane", "(c)", ""});
    LoadProgramInfo("QvTest", "", "", 3);
    QvGlobals().UserName = "alice";

    const QString bits = Is64BitProcess() ? " - 64-bit" : " - 32-bit";
    EXPECT_EQ(GetBitnessText(), bits);
    EXPECT_EQ(GetWindowCaption("", ""), "QvTest");
    // Of the task's path only the file name is shown. An empty title or an empty path leaves its
    // part out, together with its separator or brackets.
    EXPECT_EQ(GetWindowCaption("Show log file", "/home/alice/jobs/Mail.buj"), "QvTest - Show log file [Mail.buj]");
    EXPECT_EQ(GetWindowCaption("", "/home/alice/Mail.buj"), "QvTest [Mail.buj]");
    EXPECT_EQ(GetUserNameText(), "User name: alice");
    // Here 0 parts leaves the version out altogether, unlike VersionText, where 0 keeps it whole.
    EXPECT_EQ(GetProgramNameText(0), "QvTest" + bits);
    EXPECT_EQ(GetProgramNameText(2), "QvTest" + bits + " (Version 4.6)");

    const QStringList about = GetAboutText(other, "2024-05-01", 2).split("\r\n");
    // Stops the test on a wrong count, since the lines are read by index from here on.
    ASSERT_EQ(about.size(), 5);
    EXPECT_EQ(about[0], "QvTest" + bits + " (Version 4.6.2.10) - 2024-05-01");
    // The help line names the start page that is there to open.
    EXPECT_EQ(about[2], "Help: the Help button or F1 in each program, or the pages starting at " + GetHelpFileName());
    EXPECT_TRUE(QFileInfo::exists(GetHelpFileName())) << GetHelpFileName().toStdString();
    EXPECT_EQ(about[3], "Part of program package:");
    EXPECT_EQ(about[4], "Quorvane" + bits + " (Version 6.3)");
    // A file without version information adds no package lines.
    EXPECT_EQ(GetAboutText(language.Path("bin/none"), "2024-05-01", 2).split("\r\n").size(), 3);
    ResetQvGlobals();
}

TEST(QvIntegration, CompareDateTimeTexts)
{
    // Holds the default locale at the start of the test, which is put back at the end because the
    // loop changes it for the whole process.
    const QLocale saved;
    struct Case
    {
        QLocale locale;
        const char* earlier;
        const char* later;
    };
    // Comparing the bare texts would get several rows wrong: "1:00:00 PM" sorts before "9:05:07
    // AM", and "02.01.23" after "01.02.23" although it is 2 January against 1 February. A text
    // that is no date comes before a real one, so tasks that have not run stand first. The ISO
    // form is read under the German locale as well.
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "3/14/23 9:05:07 AM", "3/14/23 1:00:00 PM"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "12/31/22 11:59 PM", "1/1/23 12:00 AM"},
        {QLocale(QLocale::German, QLocale::Germany), "02.01.23 23:00:00", "01.02.23 08:00:00"},
        // The programs' own form, with and without leading zeros.
        {QLocale(QLocale::English, QLocale::UnitedStates), "12/31/2022 11:59:00 PM", "01/01/2023 12:00:00 AM"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "12/31/2022 11:59:00 PM", "1/1/2023 12:00:00 AM"},
        {QLocale(QLocale::German, QLocale::Germany), "02.01.2023 23:00:00", "01.02.2023 08:00:00"},
        {QLocale(QLocale::German, QLocale::Germany), "Not yet run", "01.02.23 08:00:00"},
        {QLocale(QLocale::German, QLocale::Germany), "", "2023-02-01T08:00:00"},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        // Both directions and the comparison with itself are checked, as a sort needs an order
        // that agrees with itself.
        EXPECT_EQ(CompareDateTimeStrings(c.earlier, c.later), -1) << c.earlier << " < " << c.later;
        EXPECT_EQ(CompareDateTimeStrings(c.later, c.earlier), 1) << c.later << " > " << c.earlier;
        EXPECT_EQ(CompareDateTimeStrings(c.later, c.later), 0) << c.later;
    }
    // Two texts without a date are equal, even when they differ.
    EXPECT_EQ(CompareDateTimeStrings("Not yet run", ""), 0);
    QLocale::setDefault(saved);
}

TEST(QvIntegration, CompareSizeTexts)
{
    struct Case
    {
        const char* a;
        const char* b;
        int result;
    };
    // Sizes are compared by value, not as text, so 12.3 MB is above 9.99 MB. Units with an "i"
    // count in steps of 1024 and the others in steps of 1000: 1.00 KiB is 1024 B, 1.00 kB is 1000
    // B, and 1.00 GB is below 1.00 GiB (1,073,741,824 B). Comma and point both serve as the
    // decimal sign. An empty text counts as 0, and so does a number with an unknown unit: "5 XB"
    // equals "0 B".
    const Case cases[] = {
        {"1023 B", "1.00 KiB", -1},
        {"1,50 KiB", "1.5 KiB", 0},
        {"999 MiB", "1.00 GiB", -1},
        {"1.00 kB", "1000 B", 0},
        {"1.00 GB", "1.00 GiB", -1},
        {"12.3 MB", "9.99 MB", 1},
        {"", "0 B", 0},
        {"n/a", "1 B", -1},
        {"5 XB", "0 B", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareSizeStrings(c.a, c.b), c.result) << c.a << " vs " << c.b;
}
