#include "foundation/PlaceHolders.h"

#include "foundation/ProgramInfo.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinShell.h"
#include "tests/fakes/FakeClock.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Names of days and months come from the default locale; these tests fix it.
class LocaleScope
{
public:
    explicit LocaleScope(const QLocale& Locale) : FSaved(QLocale()) { QLocale::setDefault(Locale); }
    ~LocaleScope() { QLocale::setDefault(FSaved); }

private:
    QLocale FSaved;
};

TEST(PlaceHolders, DatePlaceholders)
{
    const LocaleScope locale(QLocale::c());
    struct Case
    {
        int year, month, day;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {2021, 3, 9, "%date%", "2021-03-09"},
        {2021, 3, 9, "%DATE%|%Date%|%date%", "2021-03-09|2021-03-09|2021-03-09"},
        {2021, 3, 9, "%year%-%month%-%dom%", "2021-03-09"},
        {2021, 3, 9, "%day% %week% %dnw%", "068 10 2"},
        {2021, 3, 9, "%dow% %ldow% %lmonth%", "Tue Tuesday March"},
        // Week-based year and week at the turn of the year.
        {2021, 1, 3, "%yaw% %week% %dnw% %year%", "2020-53 53 7 2021"},
        {2020, 12, 31, "%yaw% %week% %year%", "2020-53 53 2020"},
        {2024, 12, 30, "%yaw% %week% %year%", "2025-01 01 2024"},
        {2025, 1, 1, "%yaw%", "2025-01"},
        {2021, 12, 31, "%day%", "365"},
        {2020, 12, 31, "%day%", "366"},
        // Week of the month: Monday to Sunday, in the month that holds the week's Thursday.
        {2021, 3, 1, "%wom%", "1"},  // Monday, Thursday 4 March
        {2021, 3, 31, "%wom%", "1"}, // Wednesday, Thursday 1 April: first week of April
        {2021, 1, 1, "%wom%", "5"},  // Friday, Thursday 31 December: last week of December
        {2021, 1, 4, "%wom%", "1"},
        {2021, 4, 1, "%wom%", "1"},
        {2021, 4, 4, "%wom%", "1"}, // Sunday of the week of Thursday 1 April
        {2021, 4, 5, "%wom%", "2"},
        {2021, 4, 30, "%wom%", "5"}, // Friday, Thursday 29 April
        // Unknown placeholders and lone percent signs stay.
        {2021, 3, 9, "100% %dest% %date", "100% %dest% %date"},
    };
    for (const Case& c : cases) {
        const TFakeClock clock(c.year, c.month, c.day);
        EXPECT_EQ(ReplaceDatePlaceholders(c.text, 1), c.expected)
            << c.text << " on " << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(PlaceHolders, TimeAndNamePlaceholders)
{
    const TFakeClock clock(2021, 3, 9, 7, 5, 3);
    EXPECT_EQ(ReplaceDatePlaceholders("%time%_%hour%h%minute%", 0), "070503_07h05");
    EXPECT_EQ(ReplaceDatePlaceholders("%user%@%computer%", 0), GetCurrentUserName() + "@" + GetLocalComputerName());
    EXPECT_EQ(ReplaceDatePlaceholders("%username%@%COMPUTERNAME%", 0),
              GetCurrentUserName() + "@" + GetLocalComputerName());
    EXPECT_EQ(ReplaceDatePlaceholders("a%volume%b%MODE%c%d#?%%w#?%%m#?%%v#?%d", 0), "abcd");
}

TEST(PlaceHolders, DevicePlaceholders)
{
    const TFakeClock clock(2024, 3, 5);
    // The device name first, then the date ones; every other placeholder stays for whoever fills it.
    EXPECT_EQ(ReplaceDevicePlaceholders("/backup/%DEVICE%/%date%", "Phone X"), "/backup/Phone X/2024-03-05");
    EXPECT_EQ(ReplaceDevicePlaceholders("%yaw%_%week%_%dnw%_%day%_%dom%_%wom%_%month%_%year%", "P"),
              "2024-10_10_2_065_05_1_03_2024");
    EXPECT_EQ(ReplaceDevicePlaceholders("%time%/%user%/%device%%device%", "P"), "%time%/%user%/PP");
}

TEST(PlaceHolders, DayAndMonthNamesFromTheLocaleWithoutDots)
{
    const LocaleScope locale(QLocale(QLocale::German, QLocale::Germany));
    const TFakeClock clock(2021, 1, 3);
    const QString shortDay = QLocale().standaloneDayName(7, QLocale::ShortFormat);
    ASSERT_TRUE(shortDay.startsWith("So"));
    EXPECT_EQ(ReplaceDatePlaceholders("%dow%", 0), QString(shortDay).remove('.'));
    EXPECT_EQ(ReplaceDatePlaceholders("%ldow% %lmonth%", 0), "Sonntag Januar");
}

TEST(PlaceHolders, Counters)
{
    // 2021-03-09: day 68 of the year, ISO week 10, month 3.
    const TFakeClock clock(2021, 3, 9);
    struct Case
    {
        const char* text;
        int counter;
        const char* expected;
    };
    const Case cases[] = {
        {"%d#7%", 1, "5"}, // (68 - 1) mod 7 + 1
        {"%w#4%", 1, "2"}, // (10 - 1) mod 4 + 1
        {"%m#2%", 1, "1"}, // (3 - 1) mod 2 + 1
        {"%v#3%", 1, "1"},         {"%v#3%", 3, "3"},
        {"%v#3%", 4, "1"},         {"%v#10%", 10, "10"},
        {"%v#10%", 11, "01"},      {"%V#100%", 7, "007"},
        {"%d#70%", 1, "68"},       {"a%v#3%b%V#3%c", 2, "a2b2c"}, // every occurrence
        {"%d#7%/%d#3%", 1, "5/2"},                                // a second cycle length of the same kind
        {"%v#3%", 0, "%v#3%"},                                    // counters only count runs
        {"%d#7%", 0, "%d#7%"},     {"%d#x%", 1, ""},              // not a number
        {"%v#0%|%v#-2%", 5, "|"},                                 // no cycle: no value (and no division by zero)
        {"%d#7", 1, "%d#7"},                                      // no closing percent sign
        {"%d#%", 1, "%d#%"},                                      // no length
        {"%d#?%", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceDatePlaceholders(c.text, c.counter), c.expected) << c.text << " with " << c.counter;
}

// The folders follow the XDG variables, which the test points into a folder of its own.
class FolderPlaceholdersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        Base = Temp.path();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) {
            Saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Base + "/config/"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(Base + "/data"));
        qputenv("HOME", QFile::encodeName(Base + "/home"));
        InitProgramPaths(Base + "/bin/QvTest");
        ASSERT_TRUE(QDir().mkpath(Base + "/config"));
        QFile dirs(Base + "/config/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
                   "XDG_PUBLICSHARE_DIR=\"$HOME/Pub\"\n");
    }

    void TearDown() override
    {
        InitProgramPaths();
        for (const auto& [name, value, wasSet] : Saved) {
            if (wasSet)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }

    struct SavedVar
    {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QTemporaryDir Temp;
    QString Base;
    QList<SavedVar> Saved;
};

TEST_F(FolderPlaceholdersTest, FoldersWithoutTrailingDelimiter)
{
    const QString home = Base + "/home";
    struct Case
    {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"%perspath%/x", home + "/Docs/x"},
        {"%APPPATH%/Quorvane6", Base + "/config/Quorvane6"},
        {"%appdata%/Quorvane6", Base + "/config/Quorvane6"},
        {"%localappdata%/x", Base + "/data/x"},
        {"%profile%|%userprofile%", home + "|" + home},
        {"%desktop%", home + "/Desk"},
        {"%public%", home + "/Pub"},
        {"[%favorites%]", "[]"},
        {"%progpath%/x", Base + "/bin/x"},
        {"%progfiles%|%programfiles%|%programfiles(x86)%",
         GetProgramFilesPath(0) + "|" + GetProgramFilesPath(4) + "|" + GetProgramFilesPath(2)},
        {"%commonprogramfiles%|%commonprogramfiles(x86)%", GetProgramFilesPath(5) + "|" + GetProgramFilesPath(3)},
        {"%allusersprofile%|%programdata%", GetAllUsersProfileDir() + "|" + GetAllUsersProfileDir()},
        {"%username%@%computername%", GetCurrentUserName() + "@" + GetLocalComputerName()},
        {"a%user%b%computer%c", "abc"},
        {"%date%/%dest%", "%date%/%dest%"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceFolderPlaceholders(c.text), c.expected) << c.text.toStdString();
}

TEST(PlaceHolders, PathBeforePlaceholder)
{
    struct Case
    {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"/backup/%date%/mail", "/backup/"},
        {"/backup/day-%dnw%/mail", "/backup/"},
        {"/backup/mail", "/backup/mail"},
        {"%appdata%/x", ""},
        {"/%date%", "/"},
        {":Backup Disk:/Data/%date%", ":Backup Disk:/Data/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPathBeforePlaceholder(c.path), c.expected) << c.path;
}

// The placeholder button makes a folder below the path, never a name beside its last folder.
TEST(PlaceHolders, InsertionAtThePathsEndStartsAFolder)
{
    struct Case
    {
        const char* path;
        qsizetype pos; // -1: the end
        const char* expected;
    };
    const Case cases[] = {
        {"/backup/Mail", -1, "/backup/Mail/%date%"},   {"/backup/Mail/", -1, "/backup/Mail/%date%"},
        {":Backup Disk:", -1, ":Backup Disk:/%date%"}, {"", -1, "%date%"},
        {"/backup/Mail", 8, "/backup/%date%Mail"}, // within the text, where the user put it
    };
    for (const Case& c : cases) {
        QString path = QString::fromUtf8(c.path);
        const qsizetype pos = c.pos < 0 ? path.size() : c.pos;
        path.insert(pos, PlaceholderInsertion(path, pos, "%date%"));
        EXPECT_EQ(path, c.expected) << c.path;
    }
}

TEST(PlaceHolders, Tables)
{
    EXPECT_STREQ(DatePlaceholders.front(), "%date%");
    EXPECT_STREQ(DatePlaceholders.back(), "%computer%");
    // The device table repeats the first twelve date placeholders after "%device%".
    EXPECT_STREQ(DevicePlaceholders.front(), "%device%");
    for (size_t i = 1; i < DevicePlaceholders.size(); ++i)
        EXPECT_STREQ(DevicePlaceholders[i], DatePlaceholders[i - 1]);
    // Every name is in lower case between two percent signs.
    const auto check = [](const auto& Table) {
        for (const char* name : Table) {
            const QString s = QString::fromLatin1(name);
            EXPECT_TRUE(s.size() > 2 && s.startsWith('%') && s.endsWith('%') && s == s.toLower()) << name;
        }
    };
    check(DatePlaceholders);
    check(TimePlaceholders);
    check(FolderPlaceholders);
    check(EnvFolderPlaceholders);
    check(TaskPlaceholders);
    check(DevicePlaceholders);
}

} // namespace
