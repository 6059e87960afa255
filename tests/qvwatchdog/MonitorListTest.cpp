#include "qvwatchdog/MonitorList.h"

#include "foundation/UnicodeIniFile.h"
#include "platform/MemIniFile.h"
#include "tests/fakes/RunToEnd.h"
#include "tests/fakes/TestFiles.h"
#include "tests/fakes/TestLists.h"
#include "tests/transfer/TextFilterCases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace QvWatchdog;

namespace {

using namespace DirAction;

struct Event
{
    int action;
    const char* name;
};

// One monitored folder "watched" in a test folder, its task first in the list; folders that events name as
// folders are made on disk, since the list asks the file system which names are folders.
std::string Describe(const TTextFilterCase& c, const QString& Name)
{
    return (c.Filter + QStringLiteral(": ") + Name).toStdString();
}

class MonitorListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FWatched = FDir.path() + QStringLiteral("/watched");
        ASSERT_TRUE(QDir().mkpath(FWatched));
        FList.Add(std::make_unique<TMonTask>(QStringLiteral("/tasks/t.buj"), FWatched));
        Filter().IncludeExts = false; // no extension left out
    }

    TMonFilter& Filter() { return FList.Task(0).MonFilter; }
    void MakeFolder(const QString& Name) { ASSERT_TRUE(QDir(FWatched).mkpath(Name)); }

    QStringList Collect(std::initializer_list<Event> Events)
    {
        for (const Event& e : Events)
            FList.ChangeNotified(1, e.action, QString::fromUtf8(e.name));
        return FList.Task(0).FileList.Items();
    }

    QTemporaryDir FDir;
    QString FWatched;
    TMonitorList FList;
};

TEST_F(MonitorListTest, RenamesAndDeletionsKeepOneEntryPerExistingFile)
{
    // Created, changed three times and renamed: listed once, under the new name.
    EXPECT_EQ(Collect({{Added, "draft.txt"},
                       {Modified, "draft.txt"},
                       {Modified, "draft.txt"},
                       {Modified, "draft.txt"},
                       {RenamedOld, "draft.txt"},
                       {RenamedNew, "report.txt"}}),
              L({"report.txt"}));
    EXPECT_EQ(FList.FileCount(), 1);
    // Deleting a listed file takes it off; deleting one never listed changes nothing.
    EXPECT_EQ(Collect({{Added, "b.txt"}, {Removed, "report.txt"}, {Removed, "never.txt"}}), L({"b.txt"}));
    // Names that differ in case only are two files here.
    EXPECT_EQ(Collect({{Added, "B.txt"}}), L({"B.txt", "b.txt"}));
    EXPECT_EQ(FList.FileCount(), 2);
}

TEST_F(MonitorListTest, FoldersAreNotCollectedButTheirFilesAre)
{
    MakeFolder(QStringLiteral("Sub"));
    MakeFolder(QStringLiteral("Subway"));
    EXPECT_EQ(Collect({{Added, "Sub"}, {Added, "Sub/a.txt"}, {Added, "Sub/b.txt"}, {Added, "Subway/c.txt"}}),
              L({"Sub/a.txt", "Sub/b.txt", "Subway/c.txt"}));
    // A folder deleted or renamed away takes its pending files along: they are gone under their old names.
    ASSERT_TRUE(QDir(FWatched + QStringLiteral("/Sub")).removeRecursively());
    EXPECT_EQ(Collect({{Removed, "Sub"}}), L({"Subway/c.txt"}));
    ASSERT_TRUE(QDir(FWatched).rename(QStringLiteral("Subway"), QStringLiteral("Tunnel")));
    EXPECT_EQ(Collect({{RenamedOld, "Subway"}, {RenamedNew, "Tunnel"}}), L({}));
}

TEST_F(MonitorListTest, AFolderRenamedInsideTheTreeHasItsFilesCollectedUnderTheNewName)
{
    // The watcher reports only the folder's rename; the files below it are found by a walk, filters applied,
    // links not followed and the destination inside it left out.
    Filter().ExtList.Add(QStringLiteral("tmp"));
    FList.Task(0).DestDir = FWatched + QStringLiteral("/Old/Backup/");
    for (const char* name : {"Old/a.txt", "Old/Deeper/b.txt", "Old/skip.tmp", "Old/Backup/copy.txt"}) {
        MakeFolder(QFileInfo(QString::fromUtf8(name)).path());
        WriteBytes(FWatched + u'/' + QString::fromUtf8(name), "x");
    }
    ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/outside")));
    WriteBytes(FDir.path() + QStringLiteral("/outside/o.txt"), "x");
    ASSERT_TRUE(QFile::link(FDir.path() + QStringLiteral("/outside"), FWatched + QStringLiteral("/Old/link")));
    EXPECT_EQ(Collect({{Added, "Old/a.txt"}}), L({"Old/a.txt"}));
    FList.Task(0).DestDir = FWatched + QStringLiteral("/New/Backup/");
    ASSERT_TRUE(QDir(FWatched).rename(QStringLiteral("Old"), QStringLiteral("New")));
    EXPECT_EQ(Collect({{RenamedOld, "Old"}, {RenamedNew, "New"}}), L({"New/a.txt", "New/Deeper/b.txt"}));
}

// What a watcher dropped below a folder: the files there now join the list and the names there that are gone
// leave it; names elsewhere stay until the whole folder is read again.
TEST_F(MonitorListTest, AFolderReadAgainListsItsFilesAndDropsWhatIsGone)
{
    for (const char* name : {"Sub/a.txt", "Sub/Deeper/b.txt", "top.txt"}) {
        MakeFolder(QFileInfo(QString::fromUtf8(name)).path());
        WriteBytes(FWatched + u'/' + QString::fromUtf8(name), "x");
    }
    EXPECT_EQ(Collect({{Added, "Sub/old.txt"}, {Added, "elsewhere.txt"}}), L({"elsewhere.txt", "Sub/old.txt"}));
    const quint64 revision = FList.Revision();
    FList.RescanNotified(1, QStringLiteral("Sub"));
    EXPECT_EQ(FList.Task(0).FileList.Items(), L({"elsewhere.txt", "Sub/a.txt", "Sub/Deeper/b.txt"}));
    EXPECT_GT(FList.Revision(), revision);
    FList.RescanNotified(1, QString());
    EXPECT_EQ(FList.Task(0).FileList.Items(), L({"Sub/a.txt", "Sub/Deeper/b.txt", "top.txt"}));
    FList.RescanNotified(2, QString()); // no such task
}

TEST_F(MonitorListTest, ExtensionListAndSubFolderRules)
{
    struct Case
    {
        const char* what;
        bool includeExts;
        QStringList exts;
        bool includeSubDirs;
        QStringList subDirs;
        const char* dirFilter; // empty: off
        QStringList collected;
        QStringList ignored;
    };
    const Case cases[] = {
        {"only listed extensions", true, L({"txt", "DOC"}), false, L({}), "", L({"a.TXT", "Sub/b.doc"}),
         L({"c.pdf", "Makefile"})},
        {"an empty include list", true, L({}), false, L({}), "", L({}), L({"a.txt", "Makefile"})},
        {"listed extensions left out", false, L({"tmp"}), false, L({}), "", L({"a.txt", "Makefile"}),
         L({"x.TMP", "Sub/y.tmp"})},
        {"listed sub-folders only", false, L({}), true, L({"Sub", "Docs/Old"}), "",
         L({"Sub/a.txt", "SUB/Deeper/b.txt", "Docs/Old/c.txt"}), L({"top.txt", "Subway/d.txt", "Docs/e.txt"})},
        {"listed sub-folders left out", false, L({}), false, L({"Sub"}), "", L({"top.txt", "Subway/d.txt"}),
         L({"Sub/a.txt", "sub/x/b.txt"})},
        {"mask characters in folder names", false, L({}), true, L({"[2020]"}), "", L({"[2020]/a.txt"}),
         L({"2/a.txt", "0/b.txt"})},
        {"folders passing the filter left out", false, L({}), false, L({}), "temp", L({"A/b.txt", "top.txt"}),
         L({"Temp/x.txt", "A/temp/y.txt"})},
        {"folders passing the filter only", false, L({}), true, L({}), "temp|cache", L({"A/Cache/b.txt"}),
         L({"top.txt", "A/b.txt"})},
    };
    for (const auto& c : cases) {
        TMonTask& task = FList.Task(0);
        task.FileList.Clear();
        TMonFilter& filter = task.MonFilter;
        filter.IncludeExts = c.includeExts;
        filter.ExtList.Clear();
        for (const QString& ext : c.exts)
            filter.ExtList.Add(ext);
        filter.IncludeSubDirs = c.includeSubDirs;
        filter.SubDirList.Clear();
        for (const QString& dir : c.subDirs)
            filter.SubDirList.Add(dir);
        filter.SubDirFilter.SetMode(*c.dirFilter ? fmInclude : fmOff);
        filter.SubDirFilter.SetFilter(QString::fromUtf8(c.dirFilter));
        for (const QStringList& names : {c.collected, c.ignored})
            for (const QString& name : names)
                FList.ChangeNotified(1, Added, name);
        QStringList expected = c.collected;
        TMatchList sorted(Qt::CaseSensitive);
        for (const QString& name : expected)
            sorted.Add(name);
        EXPECT_EQ(task.FileList.Items(), sorted.Items()) << c.what;
    }
}

TEST_F(MonitorListTest, FileFilterTableThroughTheCollection)
{
    // The name filter's own table, run through the collection: the watchdog's filters ignore case.
    for (const TTextFilterCase& c : TextFilterCases()) {
        if (!c.FileFilter || !c.IgnoreCase)
            continue;
        TMonTask& task = FList.Task(0);
        task.FileList.Clear();
        TTextFilter& filter = task.MonFilter.FileFilter;
        filter.SetRegular(c.Regular);
        filter.SetMode(c.Mode);
        filter.SetFilter(c.Filter);
        for (const QString& name : c.Passes + c.Rejects)
            if (!name.isEmpty())
                FList.ChangeNotified(1, Added, QStringLiteral("Sub/") + name);
        for (const QString& name : c.Passes) {
            if (!name.isEmpty()) {
                EXPECT_TRUE(task.FileList.Contains(QStringLiteral("Sub/") + name)) << Describe(c, name);
            }
        }
        for (const QString& name : c.Rejects)
            EXPECT_FALSE(task.FileList.Contains(QStringLiteral("Sub/") + name)) << Describe(c, name);
    }
}

TEST_F(MonitorListTest, DestinationAndLogInsideTheWatchedFolderAreNotCollected)
{
    FList.Task(0).DestDir = FWatched + QStringLiteral("/Backup/");
    FList.LogDir = FWatched + QStringLiteral("/logs");
    EXPECT_EQ(Collect({{Added, "Backup/Drv-Root/watched/a.txt"},
                       {Added, "logs/QvWatchdog-2024-05-01.log"},
                       {Modified, "logs/QvWatchdog-2024-05-01.log"},
                       {Added, "Backups/a.txt"},
                       {Added, "logsheet.ods"}}),
              L({"Backups/a.txt", "logsheet.ods"}));
}

TEST_F(MonitorListTest, TheDestinationInsideIsFoundUnderAnySpelling)
{
    // The watched folder named through a link, the destination and the log folder through another one or with
    // "./" inside: the watchdog's own output is still recognised, whether it exists yet or not.
    const QString real = QDir(FWatched).canonicalPath();
    const QString linked = FDir.path() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(real, linked));
    MakeFolder(QStringLiteral("Backup/old"));
    struct Case
    {
        QString Dir, Dest, Log;
    };
    const Case cases[] = {
        {linked, real + QStringLiteral("/Backup/"), real + QStringLiteral("/logs")},
        {real, linked + QStringLiteral("/Backup/"), linked + QStringLiteral("/logs")},
        {real, real + QStringLiteral("/./Backup/"), real + QStringLiteral("/./logs/")},
        {linked, linked + QStringLiteral("/Sub/../Backup/"), linked + QStringLiteral("/logs/.")},
    };
    for (const Case& c : cases) {
        FList.Task(0).Dir = c.Dir;
        FList.Task(0).DestDir = c.Dest;
        FList.LogDir = c.Log;
        FList.Task(0).FileList.Clear();
        EXPECT_EQ(Collect({{Added, "Backup/old/a.txt"},
                           {Added, "Backup/new/b.txt"},
                           {Added, "logs/QvWatchdog 2024-05-01.log"},
                           {Added, "c.txt"}}),
                  L({"c.txt"}))
            << qPrintable(c.Dir + u' ' + c.Dest + u' ' + c.Log);
    }
}

TEST_F(MonitorListTest, ChangesOfTasksThatAreNotThereAreIgnored)
{
    for (int id : {0, 2, -1})
        FList.ChangeNotified(id, Added, QStringLiteral("a.txt"));
    FList.ChangeNotified(1, 0, QStringLiteral("b.txt"));
    FList.ChangeNotified(1, 6, QStringLiteral("c.txt"));
    EXPECT_EQ(FList.FileCount(), 0);
}

TEST_F(MonitorListTest, UntickingDropsPendingFiles)
{
    Collect({{Added, "a.txt"}});
    FList.Task(0).ErrCount = 3;
    FList.SetEnabled(0, false);
    EXPECT_EQ(FList.Task(0).MonStatus, mtDisabled);
    EXPECT_EQ(FList.FileCount(), 0);
    EXPECT_EQ(FList.Task(0).ErrCount, 0);
    FList.SetEnabled(0, true);
    EXPECT_EQ(FList.Task(0).MonStatus, mtEnabled);
}

TEST(MonitorListSettings, TasksEnabledStateAndPendingFilesSurviveARestart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TMemIniFile ini(dir.filePath(QStringLiteral("QvWatchdog.ini")));
    // A former, longer list left a section behind.
    ini.WriteString(QStringLiteral("Monitor03"), QStringLiteral("BackupTask"), QStringLiteral("/old.buj"));

    TMonitorList list;
    for (const char* folder : {"/data/a", "/data/b", "/data/c"})
        list.Add(std::make_unique<TMonTask>(QStringLiteral("/tasks/t.buj"), QString::fromUtf8(folder)));
    list.Task(0).FileList.Add(QStringLiteral("Sub/x.txt"));
    list.Task(0).FileList.Add(QStringLiteral("a.txt"));
    // Handed to a backup thread and not reported yet: still pending.
    list.Task(0).InFlight.Add(QStringLiteral("copying.txt"));
    list.Task(0).RetainBak = 2;
    list.SetEnabled(1, false);
    // Found invalid (its disk is away): still enabled by the user, with its pending file.
    list.Task(2).MonStatus = mtInvalid;
    list.Task(2).FileList.Add(QStringLiteral("b.txt"));
    list.Save(ini);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Monitor03")));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Monitor00")),
              L({"BackupTask=/tasks/t.buj", "Directory=/data/a", "RetainBak=2", "Enabled=1", "Count=3", "File000=a.txt",
                 "File001=copying.txt", "File002=Sub/x.txt"}));
    ASSERT_EQ(ini.UpdateFile(), 0);

    TMonitorList loaded;
    loaded.Load(TMemIniFile(dir.filePath(QStringLiteral("QvWatchdog.ini"))));
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.Task(0).Dir, "/data/a");
    EXPECT_EQ(loaded.Task(0).RetainBak, 2);
    EXPECT_EQ(loaded.Task(0).FileList.Items(), L({"a.txt", "copying.txt", "Sub/x.txt"}));
    EXPECT_EQ(loaded.Task(1).MonStatus, mtDisabled);
    // The task file is missing here, yet the task and its pending file stay.
    EXPECT_EQ(loaded.Task(2).MonStatus, mtEnabled);
    EXPECT_EQ(loaded.Task(2).FileList.Items(), L({"b.txt"}));
    EXPECT_EQ(loaded.FileCount(), 4);
}

// A destination away for long leaves a long waiting list: the settings file written with it is read back whole.
// A list that would not fit into a file that can be read is not written; its folder is read again instead.
TEST(MonitorListSettings, ALongWaitingListIsReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("QvWatchdog.ini"));
    TMonitorList list;
    list.Add(std::make_unique<TMonTask>(QStringLiteral("/tasks/t.buj"), QStringLiteral("/data")));
    list.Add(std::make_unique<TMonTask>(QStringLiteral("/tasks/u.buj"), QStringLiteral("/more")));
    QStringList names;
    // Past the 16 MiB that a settings file once could not exceed: long names, so that few entries take the room.
    const QString deep = QStringLiteral("Photos/2024/Holiday in the mountains with the whole family/").repeated(10);
    for (int i = 0; i < 15000; ++i)
        names.append(deep + QStringLiteral("IMG_%1.jpg").arg(i, 8, 10, QChar(u'0')));
    list.Task(0).FileList.AddAll(names);
    list.Task(1).FileList.Add(QStringLiteral("b.txt"));
    {
        const auto ini = TUnicodeIniFile::CreateForWrite(name, false);
        list.Save(*ini);
        ini->Save();
    }
    EXPECT_GT(QFileInfo(name).size(), qint64(16) << 20);
    const auto ini = TUnicodeIniFile::CreateForRead(name);
    ASSERT_EQ(ini->LoadError(), 0);
    TMonitorList loaded;
    EXPECT_EQ(loaded.Load(*ini), QStringList());
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Task(0).FileList.Items(), list.Task(0).FileList.Items());
    EXPECT_FALSE(loaded.Task(0).Rescan);

    // With room for the short list only, the long one becomes a new reading of its folder.
    TMemIniFile small(dir.filePath(QStringLiteral("small.ini")));
    list.Save(small, 1000);
    TMonitorList back;
    back.Load(small);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_TRUE(back.Task(0).FileList.IsEmpty());
    EXPECT_TRUE(back.Task(0).Rescan);
    EXPECT_EQ(back.Task(1).FileList.Items(), L({"b.txt"}));
    EXPECT_FALSE(back.Task(1).Rescan);
}

// A long list as another writer may keep it, in any order, with names twice and names that differ in case only,
// loads as the one sorted list without duplicates. A load that is told to stop keeps no part of it.
TEST(MonitorListSettings, ALongListInAnyOrderLoadsWholeAndSorted)
{
    constexpr int Count = 60000;
    // In the list's order: names equal but for case side by side, upper case first.
    QStringList expected;
    for (int i = 0; i < Count; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 6, 10, QChar(u'0'));
        expected.append(QStringLiteral("Photos/IMG_") + number + QStringLiteral(".jpg"));
        if (i % 7 == 0)
            expected.append(QStringLiteral("photos/img_") + number + QStringLiteral(".jpg"));
    }
    QStringList stored = expected;
    for (int i = 0; i < Count; i += 10)
        stored.append(expected[i]);
    std::shuffle(stored.begin(), stored.end(), std::mt19937(7));
    TMemIniFile ini{QString()};
    ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("Count"), 1);
    ini.WriteString(QStringLiteral("Monitor00"), QStringLiteral("BackupTask"), QStringLiteral("/t.buj"));
    ini.WriteInteger(QStringLiteral("Monitor00"), QStringLiteral("Count"), int(stored.size()));
    for (int j = 0; j < stored.size(); ++j)
        ini.WriteString(QStringLiteral("Monitor00"), QStringLiteral("File%1").arg(j, 3, 10, QChar(u'0')), stored[j]);

    TMonitorList list;
    RunToEnd("Load", [&] { EXPECT_EQ(list.Load(ini), QStringList()); });
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.Task(0).FileList.Items() == expected);
    EXPECT_EQ(list.FileCount(), expected.size());

    int asked = 0;
    list.Load(ini, nullptr, [&asked] { return ++asked > 3; });
    EXPECT_GT(asked, 3);
    EXPECT_EQ(list.Count(), 0);
}

TEST(MonitorListSettings, LoadKeepsAtMostTheStoredMaximum)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TMemIniFile ini(dir.filePath(QStringLiteral("QvWatchdog.ini")));
    ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("Count"), 30);
    for (int i = 0; i < 30; ++i) {
        const QString section = QStringLiteral("Monitor%1").arg(i, 2, 10, QChar(u'0'));
        // An entry without a task file is dropped.
        ini.WriteString(section, QStringLiteral("BackupTask"), i == 1 ? QString() : QStringLiteral("/t.buj"));
        ini.WriteString(section, QStringLiteral("Directory"), QStringLiteral("/d%1").arg(i));
        ini.WriteInteger(section, QStringLiteral("Count"), 2);
        ini.WriteString(section, QStringLiteral("File001"), QStringLiteral("f.txt"));
    }
    TMonitorList list;
    // Count=30 loads the first 25 sections without a word.
    EXPECT_EQ(list.Load(ini), QStringList());
    EXPECT_EQ(list.Count(), MaxMonitors - 1);
    EXPECT_EQ(list.Task(1).Dir, "/d2");
    // An empty pending name is no file.
    EXPECT_EQ(list.Task(0).FileList.Items(), L({"f.txt"}));
}

// A count far beyond the sections and keys the file holds costs no more than what it holds; entries beyond a count
// are stale and ignored, those missing below it skipped, without a word. Only a count that is no count is said,
// once.
TEST(MonitorListSettings, CountsReadWhatTheFileHolds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("QvWatchdog.ini"));
    struct Case
    {
        const char* Text;
        QStringList Files;
        const char* Damaged; // the start of the one damage line after the file's name, if any
    };
    const Case cases[] = {
        {"[Config]\nCount=1\n[Monitor00]\nBackupTask=/t.buj\nCount=2000000000\nFile000=a.txt\nFile001=b.txt\n",
         {"a.txt", "b.txt"},
         nullptr},
        {"[Config]\nCount=2000000000\n[Monitor00]\nBackupTask=/t.buj\nCount=1\nFile000=a.txt\n", {"a.txt"}, nullptr},
        // A stale monitor section and stale file keys, and a file key missing below the count.
        {"[Config]\nCount=1\n[Monitor00]\nBackupTask=/t.buj\nCount=3\nFile000=a.txt\nFile002=c.txt\nFile003=d.txt\n"
         "[Monitor01]\nBackupTask=/u.buj\n",
         {"a.txt", "c.txt"},
         nullptr},
        {"[Config]\nCount=1\n[Monitor00]\nBackupTask=/t.buj\nCount=-2000000000\nFile000=a.txt\n",
         {},
         "[Monitor00] Count=-2000000000 is not a valid count."},
        {"[Config]\nCount=1\n[Monitor00]\nBackupTask=/t.buj\nCount=1\nFile000=a.txt\n", {"a.txt"}, nullptr},
    };
    for (const Case& c : cases) {
        WriteBytes(name, c.Text);
        TMonitorList list;
        QStringList damage;
        RunToEnd(c.Text, [&] { damage = list.Load(TMemIniFile(name)); });
        ASSERT_EQ(list.Count(), 1) << c.Text;
        EXPECT_EQ(list.Task(0).FileList.Items(), c.Files) << c.Text;
        if (!c.Damaged) {
            EXPECT_EQ(damage, QStringList()) << c.Text;
            continue;
        }
        ASSERT_EQ(damage.size(), 1) << c.Text;
        EXPECT_TRUE(damage[0].startsWith(QStringLiteral("The file \"%1\" is damaged: %2").arg(name, c.Damaged)))
            << damage[0].toStdString();
    }
}

} // namespace
