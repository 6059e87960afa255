#include "qvwatchdog/BackupTaskFile.h"

#include "qvwatchdog/MonTask.h"
#include "tests/fakes/RunToEnd.h"
#include "tests/fakes/TestFiles.h"
#include "tests/fakes/TestLists.h"
#include "tests/qvwatchdog/TaskFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QvWatchdog;

namespace {

// A test folder with the source folders Documents and Music (Pictures is missing) and a destination.
class BackupTaskFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FRoot = FDir.path();
        for (const char* folder : {"Documents", "Music", "Backup"})
            ASSERT_TRUE(QDir(FRoot).mkpath(QString::fromUtf8(folder)));
    }

    QString Path(const QString& Name) const { return FRoot + u'/' + Name; }

    // A task file of the [Global] keys Global, which come before the defaults (Destination in the test folder,
    // one source section) and so take their place, since the first of two keys counts.
    QString Task(const QString& Global, const QString& Dir000 = QStringLiteral("Source=@ROOT@/Documents"))
    {
        const QString name = Path(QStringLiteral("task%1.buj").arg(++FCount));
        WriteTaskFile(name,
                      QStringLiteral("[Unicode]\nEncoding=UTF-16LE\n\n[Global]\n") + Global +
                          QStringLiteral("\nDestination=@ROOT@/Backup\nDirCount=1\n\n[Dir000]\n") + Dir000 + u'\n',
                      FRoot);
        return name;
    }

    // The settings of the Documents source of a task file, and the lines it logged.
    int Read(TMonTask& Monitor, QStringList* Log = nullptr)
    {
        return ReadTaskSettings(Monitor, {QStringLiteral("Drv?"), QStringLiteral("gz,zip")},
                                [Log](const QString& Line) {
                                    if (Log)
                                        Log->append(Line);
                                });
    }

    QTemporaryDir FDir;
    QString FRoot;
    int FCount = 0;
};

TEST_F(BackupTaskFileTest, AcceptsOnlyTasksTheWatchdogCanCarryOut)
{
    struct Case
    {
        const char* global;
        TTaskCheck expected;
    };
    const Case cases[] = {
        {"", tcAccepted},
        {"FtpBackup=1", tcConditionsNotMet},
        {"FtpBackup=0\nDestMode=1", tcAccepted},
        {"DestMode=2", tcConditionsNotMet},
        {"DestMode=-1", tcConditionsNotMet}, // no layout the backup run knows
        {"Encrypt=1", tcConditionsNotMet},
        {"Encrypt=0", tcAccepted},
        {"Destination=@ROOT@/Backup/%date%", tcConditionsNotMet},
        {"Destination=@ROOT@/Backup/100%", tcAccepted}, // one percent sign is part of the name
        {"Destination=@ROOT@/%%", tcConditionsNotMet},
        {"Destination=:BACKUP:/Documents", tcAccepted},
        {"Destination=", tcConditionsNotMet},       // the copies would land anywhere
        {"Destination=Backup", tcConditionsNotMet}, // relative to whichever folder the program started in
    };
    for (const auto& c : cases) {
        const QString name = Task(QString::fromUtf8(c.global));
        QList<TTaskSource> sources;
        EXPECT_EQ(CheckTaskFile(name, &sources), c.expected) << c.global;
        EXPECT_EQ(CheckTaskFile(name, nullptr), c.expected) << c.global;
        if (c.expected == tcAccepted) {
            EXPECT_EQ(sources, (QList<TTaskSource>{{Path(QStringLiteral("Documents")), 0}})) << c.global;
        }
    }
}

TEST_F(BackupTaskFileTest, SourceListOfTheTask)
{
    const QString name = Path(QStringLiteral("Documents.buj"));
    CopyTaskTemplate(QStringLiteral("Documents.buj"), name, FRoot);
    QList<TTaskSource> sources;
    // Pictures does not exist and is left out without a word; the others keep their section's index.
    ASSERT_EQ(CheckTaskFile(name, &sources), tcAccepted);
    EXPECT_EQ(sources,
              (QList<TTaskSource>{{Path(QStringLiteral("Documents")), 0}, {Path(QStringLiteral("Music")), 2}}));

    // A task that names no source section at all is of no use when a source is to be chosen.
    const QString none = Task(QString(), QString());
    WriteTaskFile(none, QStringLiteral("[Global]\nDestination=@ROOT@/Backup\nDirCount=0\n"), FRoot);
    EXPECT_EQ(CheckTaskFile(none, &sources), tcConditionsNotMet);
    EXPECT_EQ(CheckTaskFile(none, nullptr), tcAccepted);
    // Sections named by DirCount that are missing, or without a usable Source, are skipped.
    const QString gaps = Path(QStringLiteral("gaps.buj"));
    WriteTaskFile(gaps,
                  QStringLiteral("[Global]\nDestination=@ROOT@/Backup\nDirCount=3\n[Dir001]\nSource=\n"
                                 "[Dir002]\nSource=@ROOT@/Music\n"),
                  FRoot);
    ASSERT_EQ(CheckTaskFile(gaps, &sources), tcAccepted);
    EXPECT_EQ(sources, (QList<TTaskSource>{{Path(QStringLiteral("Music")), 2}}));
}

TEST_F(BackupTaskFileTest, MissingDamagedOrForeignFiles)
{
    const QString text =
        QStringLiteral("[Global]\r\nDestination=%1/Backup\r\nDirCount=1\r\n[Dir000]\r\nSource=%1/Documents\r\n")
            .arg(FRoot);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        TTaskCheck expected;
    };
    const Case cases[] = {
        {"utf16-no-mark.buj", Utf16LE(text), tcUnreadable},
        {"empty.buj", QByteArray(), tcUnreadable},
        {"binary.buj", QByteArray("\x00\x01\x02\xFF\xFE\x00[\x00", 9), tcUnreadable},
        {"no-global.buj", Utf16LEFile(QStringLiteral("[Dir000]\r\nSource=") + FRoot), tcUnreadable},
        // A task file in the system code page reads as well as the main program's own UTF-16.
        {"utf8.buj", text.toUtf8(), tcAccepted},
    };
    for (const auto& c : cases) {
        const QString name = Path(QString::fromUtf8(c.name));
        WriteBytes(name, c.bytes);
        EXPECT_EQ(CheckTaskFile(name, nullptr), c.expected) << c.name;
    }
    EXPECT_EQ(CheckTaskFile(Path(QStringLiteral("missing.buj")), nullptr), tcNotFound);
    // A file without read permission (which only a user who is not privileged notices).
    const QString locked = Path(QStringLiteral("locked.buj"));
    WriteBytes(locked, Utf16LEFile(text));
    QFile::setPermissions(locked, QFileDevice::Permissions());
    if (QFile file(locked); !file.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(CheckTaskFile(locked, nullptr), tcUnreadable);
    }
    // A folder is no task file.
    ASSERT_TRUE(QDir(FRoot).mkdir(QStringLiteral("folder.buj")));
    EXPECT_EQ(CheckTaskFile(Path(QStringLiteral("folder.buj")), nullptr), tcNotFound);

    // Reading the settings says what is wrong in a line of its own, and the task stays, marked invalid.
    const struct
    {
        const char* name;
        QString line;
    } reads[] = {
        {"missing.buj", Path(QStringLiteral("missing.buj")) + QStringLiteral(": No such file or directory (ENOENT)")},
        {"folder.buj", Path(QStringLiteral("folder.buj")) + QStringLiteral(": Not a regular file (0x000000de)")},
        {"utf16-no-mark.buj",
         Path(QStringLiteral("utf16-no-mark.buj")) + QStringLiteral(": Error reading from backup task")},
        {"binary.buj", Path(QStringLiteral("binary.buj")) + QStringLiteral(": Error reading from backup task")},
    };
    for (const auto& r : reads) {
        TMonTask monitor(Path(QString::fromUtf8(r.name)), Path(QStringLiteral("Documents")));
        QStringList log;
        EXPECT_EQ(Read(monitor, &log), 2) << r.name;
        EXPECT_EQ(log, QStringList{r.line}) << r.name;
        EXPECT_EQ(monitor.MonStatus, mtInvalid) << r.name;
    }
}

TEST_F(BackupTaskFileTest, SettingsOfTheTaskAndItsSource)
{
    const QString name = Path(QStringLiteral("Documents.buj"));
    CopyTaskTemplate(QStringLiteral("Documents.buj"), name, FRoot);

    TMonTask documents(name, Path(QStringLiteral("Documents")));
    documents.MonStatus = mtDisabled;
    QStringList log;
    ASSERT_EQ(Read(documents, &log), 0);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(documents.MonStatus, mtDisabled); // a successful read leaves the user's choice alone
    EXPECT_EQ(documents.DestDir, Path(QStringLiteral("Backup/")));
    EXPECT_EQ(documents.DestMode, DestModeDriveFolders);
    EXPECT_EQ(documents.DrvId, "Lw?");
    EXPECT_EQ(documents.Compress, CompressZip);
    EXPECT_EQ(documents.NoCompCommaText, "jpg,png,zip");
    const TMonFilter& filter = documents.MonFilter;
    EXPECT_FALSE(filter.FileFilter.Regular());
    EXPECT_EQ(filter.FileFilter.Mode(), fmExclude);
    EXPECT_EQ(filter.FileFilter.Filter(), "*.tmp|~*.*");
    EXPECT_FALSE(filter.IncludeExts);
    EXPECT_EQ(filter.ExtList.Items(), L({"a b", "bak", "TMP"}));
    EXPECT_FALSE(filter.IncludeSubDirs);
    // Absolute and volume paths cannot lie below the source folder.
    EXPECT_EQ(filter.SubDirList.Items(), L({"Archive", "Projects/Old"}));
    EXPECT_TRUE(filter.SubDirFilter.Regular());
    EXPECT_EQ(filter.SubDirFilter.Mode(), fmInclude);
    EXPECT_EQ(filter.SubDirFilter.Filter(), "cache|te?mp");

    TMonTask music(name, Path(QStringLiteral("Music")));
    ASSERT_EQ(Read(music), 0);
    // "*.*" selects every name: the filter is off.
    EXPECT_EQ(music.MonFilter.FileFilter.Mode(), fmOff);
    EXPECT_TRUE(music.MonFilter.IncludeExts);
    EXPECT_EQ(music.MonFilter.ExtList.Items(), L({"FLAC", "mp3"}));
    EXPECT_TRUE(music.MonFilter.IncludeSubDirs);
    EXPECT_TRUE(music.MonFilter.SubDirList.IsEmpty());
    EXPECT_FALSE(music.MonFilter.SubDirFilter.Regular());
    EXPECT_EQ(music.MonFilter.SubDirFilter.Filter(), "a*|b*");
    EXPECT_EQ(music.MonFilter.SubDirFilter.Mode(), fmInclude);

    // Re-reading after the task dropped its sub-folders empties the list.
    WriteTaskFile(
        name, QStringLiteral("[Global]\nDestination=@ROOT@/Backup\nDirCount=1\n[Dir000]\nSource=@ROOT@/Documents\n"),
        FRoot);
    ASSERT_EQ(Read(documents), 0);
    EXPECT_TRUE(documents.MonFilter.SubDirList.IsEmpty());
    EXPECT_EQ(documents.MonFilter.SubDirFilter.Mode(), fmOff);
    EXPECT_EQ(documents.MonFilter.FileFilter.Mode(), fmOff);
}

TEST_F(BackupTaskFileTest, GlobalKeysAndTheirDefaults)
{
    struct Case
    {
        const char* global;
        const char* drvId;
        int compress;
        const char* noComp;
    };
    const Case cases[] = {
        {"", "Drv?", CompressNone, "gz,zip"},
        {"DriveId=Lw?\nCompress=1", "Lw?", CompressGzip, "gz,zip"},
        {"DestMode=1\nDriveId=Lw?\nCompress=1\nCompressAsZip=1", "", CompressZip, "gz,zip"},
        {"NoCompTypes=#", "Drv?", CompressNone, ""}, // every file is compressed
        {"NoCompTypes=pdf,odt", "Drv?", CompressNone, "pdf,odt"},
    };
    for (const auto& c : cases) {
        TMonTask monitor(Task(QString::fromUtf8(c.global)), Path(QStringLiteral("Documents")));
        ASSERT_EQ(Read(monitor), 0) << c.global;
        EXPECT_EQ(monitor.DrvId, QString::fromUtf8(c.drvId)) << c.global;
        EXPECT_EQ(monitor.Compress, c.compress) << c.global;
        EXPECT_EQ(monitor.NoCompCommaText, QString::fromUtf8(c.noComp)) << c.global;
    }
}

TEST_F(BackupTaskFileTest, FilterKeysOfTheSource)
{
    struct Case
    {
        const char* keys;
        bool regular;
        TFilterMode mode;
        const char* filter;
    };
    const Case cases[] = {
        {"", false, fmOff, "*.*"},
        {"FilterMode=1\nFilter=*.*", false, fmOff, "*.*"},
        {"FilterMode=2\nFilter=*", false, fmOff, "*.*"},
        {"FilterMode=1\nFilter=*.jpg", false, fmInclude, "*.jpg"},
        {"FilterMode=1\nFilter=[bad", false, fmOff, "*"}, // an unusable list lets every name pass
        {"FilterMode=9\nFilter=*.jpg", false, fmOff, "*.jpg"},
        {"Regular=1\nFilterMode=2\nFilter=^a", true, fmExclude, "^a"},
        {"Regular=1\nFilterMode=1\nFilter=(bad", true, fmInclude, "."},
        {"Regular=1\nFilterMode=1", true, fmInclude, "."},
    };
    for (const auto& c : cases) {
        TMonTask monitor(Task(QString(), QStringLiteral("Source=@ROOT@/Documents\n") + QString::fromUtf8(c.keys)),
                         Path(QStringLiteral("Documents")));
        ASSERT_EQ(Read(monitor), 0) << c.keys;
        const TTextFilter& filter = monitor.MonFilter.FileFilter;
        EXPECT_EQ(filter.Regular(), c.regular) << c.keys;
        EXPECT_EQ(filter.Mode(), c.mode) << c.keys;
        EXPECT_EQ(filter.Filter(), QString::fromUtf8(c.filter)) << c.keys;
    }

    const Case folders[] = {
        {"DirFilter=", false, fmOff, "*"},
        {"DirFilter=#abc,def", true, fmInclude, "abc|def"},
        {"DirFilter=##abc", false, fmInclude, "#abc"},
        {"DirFilter=a*,b*", false, fmInclude, "a*|b*"},
        {"DirFilter=#", false, fmInclude, "*"},
        {"DirFilter=#(bad", true, fmInclude, "."},
        {"DirFilter=[bad", false, fmInclude, "*"},
    };
    for (const auto& c : folders) {
        TMonTask monitor(Task(QString(), QStringLiteral("Source=@ROOT@/Documents\n") + QString::fromUtf8(c.keys)),
                         Path(QStringLiteral("Documents")));
        ASSERT_EQ(Read(monitor), 0) << c.keys;
        const TTextFilter& filter = monitor.MonFilter.SubDirFilter;
        EXPECT_EQ(filter.Regular(), c.regular) << c.keys;
        EXPECT_EQ(filter.Mode(), c.mode) << c.keys;
        EXPECT_EQ(filter.Filter(), QString::fromUtf8(c.filter)) << c.keys;
    }

    TMonTask monitor(Task(QString(), QStringLiteral("Source=@ROOT@/Documents\nBackupMode=0\nInclude=\nSubCount=3\n"
                                                    "SubDir000=\"Sub/Deeper\"\nSubDir001=/Sub\nSubDir002=\"\"")),
                     Path(QStringLiteral("Documents")));
    ASSERT_EQ(Read(monitor), 0);
    EXPECT_TRUE(monitor.MonFilter.IncludeExts);
    EXPECT_TRUE(monitor.MonFilter.ExtList.IsEmpty());
    EXPECT_EQ(monitor.MonFilter.SubDirList.Items(), L({"Sub/Deeper"}));
}

// Counts are read as the main program writes them: sections and keys beyond a count are stale, those missing below
// it are skipped, and neither is logged; a count far beyond what the file holds costs no more than what it holds.
// Only a count that is no count is logged as damage, once, and leaves out what it counts.
TEST_F(BackupTaskFileTest, CountsReadWhatTheFileHolds)
{
    struct Case
    {
        QString Global;
        QString Dir000; // with the sections after it
        QStringList SubDirs;
        QString Damaged; // the start of the one damage line after the file's name; empty for none
    };
    const QString documents = QStringLiteral("Source=@ROOT@/Documents\nIncludeDirs=1\n");
    const Case cases[] = {
        {QStringLiteral("DirCount=2000000000"), documents, {}, QString()},
        // [Dir001] is missing below the count.
        {QStringLiteral("DirCount=2"), documents, {}, QString()},
        // A stale [Dir001], left when a source was removed.
        {QString(), documents + QStringLiteral("\n[Dir001]\nSource=@ROOT@/Music\n"), {}, QString()},
        {QString(),
         documents + QStringLiteral("SubCount=2000000000\nSubDir000=Sub\nSubDir001=Deeper/Sub"),
         {"Deeper/Sub", "Sub"},
         QString()},
        // SubDir keys beyond SubCount, as a writer that does not clear the section leaves them.
        {QString(), documents + QStringLiteral("SubCount=1\nSubDir000=Sub\nSubDir001=Deeper/Sub"), {"Sub"}, QString()},
        {QString(),
         documents + QStringLiteral("SubCount=-1\nSubDir000=Sub"),
         {},
         QStringLiteral("[Dir000] SubCount=-1 is not a valid count. The 1 entries")},
    };
    for (const Case& c : cases) {
        const QString name = Task(c.Global, c.Dir000);
        const std::string trace = (c.Global + u'|' + c.Dir000).toStdString();
        TMonTask monitor(name, Path(QStringLiteral("Documents")));
        QStringList log;
        QList<TTaskSource> sources;
        RunToEnd("task file", [&] {
            EXPECT_EQ(CheckTaskFile(name, &sources), tcAccepted) << trace;
            EXPECT_EQ(Read(monitor, &log), 0) << trace;
        });
        EXPECT_EQ(sources, (QList<TTaskSource>{{Path(QStringLiteral("Documents")), 0}})) << trace;
        EXPECT_EQ(monitor.MonFilter.SubDirList.Items(), c.SubDirs) << trace;
        if (c.Damaged.isEmpty()) {
            EXPECT_EQ(log, QStringList()) << trace;
            continue;
        }
        ASSERT_EQ(log.size(), 1) << trace;
        EXPECT_TRUE(log[0].startsWith(QStringLiteral("The file \"%1\" is damaged: %2").arg(name, c.Damaged)))
            << log[0].toStdString();
    }

    // A DirCount that is no count names no source: the damage is logged once, then the folder is not found in it.
    const QString name = Task(QStringLiteral("DirCount=1x"), documents);
    TMonTask monitor(name, Path(QStringLiteral("Documents")));
    QStringList log;
    QList<TTaskSource> sources;
    EXPECT_EQ(CheckTaskFile(name, &sources), tcConditionsNotMet);
    EXPECT_EQ(Read(monitor, &log), 2);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("The file \"%1\" is damaged: [Global] DirCount=1x is not a valid count. The 1 "
                                     "entries that the file holds are left out.")
                          .arg(name));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Directory \""))) << log[1].toStdString();
}

TEST_F(BackupTaskFileTest, SourceFolderNotInTheTaskOrMissing)
{
    const QString name = Path(QStringLiteral("Documents.buj"));
    CopyTaskTemplate(QStringLiteral("Documents.buj"), name, FRoot);
    struct Case
    {
        QString dir;
        QString line;
    };
    const Case cases[] = {
        {Path(QStringLiteral("Other")),
         QStringLiteral("Directory \"%1\" not specified in %2!").arg(Path(QStringLiteral("Other")), name)},
        // Paths differ in case on this system.
        {Path(QStringLiteral("documents")),
         QStringLiteral("Directory \"%1\" not specified in %2!").arg(Path(QStringLiteral("documents")), name)},
        {Path(QStringLiteral("Pictures")),
         QStringLiteral("Directory \"%1\" not found!").arg(Path(QStringLiteral("Pictures")))},
    };
    for (const auto& c : cases) {
        TMonTask monitor(name, c.dir);
        QStringList log;
        EXPECT_EQ(Read(monitor, &log), 2) << c.dir.toStdString();
        EXPECT_EQ(log, QStringList{c.line});
        EXPECT_EQ(monitor.MonStatus, mtInvalid);
    }
    // A trailing delimiter names the same folder.
    TMonTask trailing(name, Path(QStringLiteral("Music/")));
    EXPECT_EQ(Read(trailing), 0);
}

TEST(BackupTaskTexts, ModesConditionsAndRefusals)
{
    EXPECT_EQ(DestModeText(0), "Separate directories for drives");
    EXPECT_EQ(DestModeText(1), "Full original directory structure");
    EXPECT_EQ(DestModeText(2), "Invalid task configuration");
    EXPECT_EQ(DestModeText(-1), "Invalid task configuration");
    const QString conditions = "The backup task \"/t/a.buj\" has invalid settings!\r\n"
                               "The following conditions must be met for QvWatchdog:\r\n"
                               "Backup method: Separate files - Separate directories for drives\r\n"
                               "or Original full directory structure, no FTP, no encryption, no placeholders";
    EXPECT_EQ(GetConditionsText(QStringLiteral("/t/a.buj")), conditions);
    EXPECT_EQ(TaskCheckText(tcConditionsNotMet, QStringLiteral("/t/a.buj")), conditions);
    EXPECT_EQ(TaskCheckText(tcNotFound, QStringLiteral("/t/a.buj")), "Task file not found: /t/a.buj");
    EXPECT_EQ(TaskCheckText(tcUnreadable, QStringLiteral("/t/a.buj")), "Error reading from backup task: /t/a.buj");
    EXPECT_EQ(TaskCheckText(tcAccepted, QStringLiteral("/t/a.buj")), "");
}

} // namespace
