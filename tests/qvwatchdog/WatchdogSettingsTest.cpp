/*
 * Checks where the watchdog's settings folder is looked for, how an earlier settings file is taken
 * over into it, and how the [Config] section and the stored interval are converted both ways. The
 * folder tests share a fixture that sets the program path first, then plant ini files and a
 * registry file under the fixture's own tree and look at what LocateWatchdogSettings leaves on
 * disk. The config test goes through a real ini file, so each check sees what was saved and not
 * what is still in memory. The interval test is pure arithmetic and needs no fixture.
 */
#include "qvwatchdog/WatchdogSettings.h"

#include "foundation/PathUtils.h"
#include "foundation/ProgramInfo.h"
#include "foundation/ProgramPaths.h"
#include "foundation/UnicodeIniFile.h"
#include "tests/fakes/ScopedLanguage.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QPoint>
#include <QSize>
#include <gtest/gtest.h>

using namespace QvWatchdog;

namespace {

// A program installed in "bin" beside an application-data folder "config" of the test's own.
class WatchdogSettingsTest : public ::testing::Test
{
protected:
    // Runs before each test body, because the lookup of files beside the program depends on this
    // path. Beside() must therefore name the same "bin" folder that is set here.
    void SetUp() override { InitProgramPaths(Beside() + QStringLiteral("QvWatchdog")); }

    QString Beside() const { return FLanguage.Path(QStringLiteral("bin")) + u'/'; }
    QString Suite() const { return FLanguage.Path(QStringLiteral("config/Quorvane6")) + u'/'; }
    QString Old() const { return FLanguage.Path(QStringLiteral("config/Quorvane5")) + u'/'; }

    TScopedLanguage FLanguage;
};

// The settings folder is the user's own, not the program folder, whatever was kept beside the program.
TEST_F(WatchdogSettingsTest, SettingsLieInTheSuiteFolderOrWhereTheRegistrySays)
{
    WriteBytes(Beside() + QStringLiteral("QvWatchdog.ini"), "beside");
    EXPECT_EQ(LocateWatchdogSettings().toStdString(), Suite().toStdString());
    EXPECT_TRUE(QFileInfo(Suite()).isDir());

    WriteText(FLanguage.Path(QStringLiteral("registry/user.ini")),
              QStringLiteral("[Software\\Quorvane6]\nIniPath=Watch/Conf\n"));
    const QString named = FLanguage.Path(QStringLiteral("config/Watch/Conf")) + u'/';
    EXPECT_EQ(LocateWatchdogSettings().toStdString(), named.toStdString());
    EXPECT_TRUE(QFileInfo(named).isDir());
}

// A settings file is taken over once, from the first place that has one; the old files stay as they are, and a
// settings file of the settings folder is never replaced.
TEST_F(WatchdogSettingsTest, AMissingSettingsFileIsCopiedFromWhereItWasKept)
{
    struct Case
    {
        const char* Name;
        bool Beside, Suite, Old;
        QByteArray Expected;
    };
    // Each row drops the best remaining source, so the expected content names the place that must
    // win: with all three present "beside" is copied, with only the old one left "old" is.
    const Case cases[] = {
        {"beside the program first", true, true, true, "beside"},
        {"then the suite folder", false, true, true, "suite"},
        {"then the previous version", false, false, true, "old"},
        {"none", false, false, false, ""},
    };
    const QString iniName = QStringLiteral("QvWatchdog.ini");
    const QString other = FLanguage.Path(QStringLiteral("config/Other")) + u'/';
    // Pointing the settings folder at a fourth place lets the suite folder act as a source;
    // without this it would be the destination itself.
    WriteText(FLanguage.Path(QStringLiteral("registry/user.ini")),
              QStringLiteral("[Software\\Quorvane6]\nIniPath=Other\n"));
    for (const Case& c : cases) {
        // The destination is cleared along with the sources. A copy left by the previous row would
        // count as an existing settings file, and the second row would still read "beside".
        for (const QString& dir : {Beside(), Suite(), Old(), other})
            QFile::remove(dir + iniName);
        if (c.Beside)
            WriteBytes(Beside() + iniName, "beside");
        if (c.Suite)
            WriteBytes(Suite() + iniName, "suite");
        if (c.Old)
            WriteBytes(Old() + iniName, "old");
        // Stops the test at once on a wrong folder, since the content checks below look only in
        // this one.
        ASSERT_EQ(LocateWatchdogSettings().toStdString(), other.toStdString()) << c.Name;
        EXPECT_EQ(ReadBytes(other + iniName), c.Expected) << c.Name;
        // Each source must exist exactly when the row created it: a move instead of a copy would
        // remove one, and a stray write would add one.
        EXPECT_EQ(QFileInfo::exists(Beside() + iniName), c.Beside) << c.Name;
        EXPECT_EQ(QFileInfo::exists(Suite() + iniName), c.Suite) << c.Name;
        EXPECT_EQ(QFileInfo::exists(Old() + iniName), c.Old) << c.Name;
    }

    // Both files now exist with different content, so either a replaced destination or a changed
    // source would show.
    WriteBytes(other + iniName, "mine");
    WriteBytes(Beside() + iniName, "beside");
    LocateWatchdogSettings();
    EXPECT_EQ(ReadBytes(other + iniName), "mine");
    EXPECT_EQ(ReadBytes(Beside() + iniName), "beside");
}

// [Config] round trip: what the window and monitoring keep comes back; a window never placed leaves the stored
// position alone, and the file's other keys stay.
TEST_F(WatchdogSettingsTest, ConfigKeepsTheWindowsKeysAndTheRestOfTheFile)
{
    const QString iniName = FLanguage.Path(QStringLiteral("config/QvWatchdog.ini"));
    WriteText(iniName, QStringLiteral("[Config]\nTop=40\nLeft=50\n[Monitor00]\nBackupTask=/t.buj\n"));
    // Opens the file anew on every call, so a value can only come back if write() saved it.
    const auto read = [&] { return ReadWatchdogConfig(*TUnicodeIniFile::CreateForRead(iniName)); };
    const auto write = [&](const TWatchdogConfig& Config) {
        const auto ini = TUnicodeIniFile::CreateForWrite(iniName, false);
        WriteWatchdogConfig(*ini, Config);
        ini->Save();
    };
    TWatchdogConfig config = read();
    // Top and Left are both in the file, so the position counts as placed. The keys that are
    // absent show their defaults: -1 for the sizes and 1800 for the interval.
    EXPECT_TRUE(config.HasPosition);
    EXPECT_EQ(QPoint(config.Left, config.Top), QPoint(50, 40));
    EXPECT_EQ(QSize(config.Width, config.Height), QSize(-1, -1)) << "none stored";
    EXPECT_EQ(config.Interval, 1800);
    EXPECT_EQ(config.JobDir, AddPathDelimiter(AddPath(GetDocumentsDir(), QStringLiteral("Quorvane"))));

    config.Interval = -1;
    config.WriteLog = true;
    // Left and Top get new values while HasPosition is false, so reading 50,40 afterwards proves
    // that the writer skipped them; had they stayed at 50,40 a wrong write would go unnoticed.
    config.HasPosition = false;
    config.Left = 7;
    config.Top = 8;
    config.Width = 700;
    config.Height = 500;
    config.JobDir = QStringLiteral("/srv/jobs/");
    config.SysTray = true;
    write(config);
    const TWatchdogConfig unplaced = read();
    EXPECT_EQ(QPoint(unplaced.Left, unplaced.Top), QPoint(50, 40));
    EXPECT_EQ(QSize(unplaced.Width, unplaced.Height), QSize(700, 500));
    EXPECT_EQ(unplaced.Interval, -1);
    EXPECT_TRUE(unplaced.WriteLog);
    EXPECT_EQ(unplaced.JobDir, QStringLiteral("/srv/jobs/"));
    EXPECT_TRUE(unplaced.SysTray);
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(iniName)->ReadString(QStringLiteral("Monitor00"),
                                                                  QStringLiteral("BackupTask"), QString()),
              QStringLiteral("/t.buj"));

    // The same config still holds 7,8, and the flag alone now decides that they are stored.
    config.HasPosition = true;
    write(config);
    EXPECT_EQ(QPoint(read().Left, read().Top), QPoint(7, 8));
}

// The stored interval as the window's controls show it, and what is stored back.
TEST(WatchdogIntervalTest, StoredIntervalsBecomeUnitAndValue)
{
    struct Case
    {
        int Stored;
        bool Periodic;
        TIntervalUnit Unit;
        int Value;
        int SavedBack;
    };
    // The unit is the largest that fits at least once, and the value is cut to whole units: 7250 /
    // 3600 gives 2 hours, saved back as 7200. Values are also held in range: 50000 seconds would
    // be 13 hours but becomes 12, and 3 seconds becomes 5. Zero and negative values are not
    // periodic; they show 10 minutes but save as -1, so that 10 never reaches the file.
    const Case cases[] = {{1800, true, iuMinutes, 30, 1800}, {45, true, iuSeconds, 45, 45},
                          {3600, true, iuHours, 1, 3600},    {7250, true, iuHours, 2, 7200},
                          {50000, true, iuHours, 12, 43200}, {301, true, iuMinutes, 5, 300},
                          {3, true, iuSeconds, 5, 5},        {0, false, iuMinutes, 10, -1},
                          {-1, false, iuMinutes, 10, -1},    {-99999, false, iuMinutes, 10, -1}};
    for (const Case& c : cases) {
        const TIntervalSetting s = IntervalFromSeconds(c.Stored);
        EXPECT_EQ(s.Periodic, c.Periodic) << c.Stored;
        EXPECT_EQ(s.Unit, c.Unit) << c.Stored;
        EXPECT_EQ(s.Value, c.Value) << c.Stored;
        EXPECT_EQ(IntervalSeconds(s), c.SavedBack) << c.Stored;
    }
}

} // namespace
