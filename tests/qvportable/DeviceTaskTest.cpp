#include "qvportable/DeviceTask.h"

#include "foundation/ProgramInfo.h"
#include "foundation/UnicodeIniFile.h"
#include "tests/fakes/RunToEnd.h"
#include "tests/fakes/TestFiles.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QvPortable;

namespace {

// The user's locale is German, whose short date ("dd.MM.yy") is not the stored form.
class DeviceTaskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    QString TaskFile() const { return Temp.filePath("Photos.pvj"); }

    QTemporaryDir Temp;
};

TEST_F(DeviceTaskTest, TaskFileIsWrittenInItsOrderAndReadBack)
{
    TDeviceTask task;
    task.DeviceName = "Phone X";
    task.Destination = "/backup/%device%/%date%";
    task.Settings = TCopySettings(QDate(2024, 3, 5));
    task.Settings.Overwrite = 2;
    task.Settings.Compress = true;
    task.Settings.CompressAsZip = true;
    task.Settings.NoCompTypes = {"jpg", "zip"};
    task.Settings.Filter.SetMode(fmExclude);
    task.Settings.Filter.SetFilter("*.tmp|thumbs.db");
    task.Settings.TimeSlot.Mode = tmSpan;
    task.Settings.TimeSlot.DayTime = QTime(7, 30);
    task.Folders = {"Internal storage\\DCIM\\Camera", "SD card"};
    QString error;
    ASSERT_TRUE(WriteDeviceTask(TaskFile(), task, error)) << error.toStdString();

    const TFileVersionInfo& info = ProgramVersionInfo();
    const QString expected = "[Unicode]\r\nEncoding=UTF-16LE\r\nProgram=" + info.InternalName +
                             "\r\nVersion=" + info.Version +
                             "\r\n\r\n[Config]\r\nDeviceName=Phone X\r\nDestination=/backup/%device%/%date%\r\n"
                             "Overwrite=2\r\nArchBit=0\r\nCompress=1\r\nCompressAsZip=1\r\nNoCompTypes=jpg,zip\r\n"
                             "DirCount=2\r\n\r\n[FileFilter]\r\nRegular=0\r\nFilterMode=2\r\n"
                             "Filter=*.tmp|thumbs.db\r\n\r\n[TimeSlot]\r\nTimeMode=3\r\nDays=7\r\nDayTime=07:30\r\n"
                             "DateFrom=2023-03-05\r\nDateTo=2024-03-05\r\n\r\n[Directories]\r\n"
                             "Dir00=Internal storage\\DCIM\\Camera\r\nDir01=SD card\r\n";
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(ReadBytes(TaskFile()).constData() + 2))
                  .left(expected.size())
                  .toStdString(),
              expected.toStdString());
    EXPECT_TRUE(ReadBytes(TaskFile()).startsWith("\xFF\xFE"));

    TDeviceTask read;
    ASSERT_TRUE(ReadDeviceTask(TaskFile(), read, error)) << error.toStdString();
    EXPECT_EQ(read.DeviceName, task.DeviceName);
    EXPECT_EQ(read.Destination, task.Destination);
    EXPECT_EQ(read.Folders, task.Folders);
    EXPECT_EQ(read.Settings.Overwrite, 2);
    EXPECT_TRUE(read.Settings.CompressAsZip);
    EXPECT_EQ(read.Settings.NoCompTypes, task.Settings.NoCompTypes);
    EXPECT_EQ(read.Settings.Filter.Mode(), fmExclude);
    EXPECT_EQ(read.Settings.Filter.Filter(), task.Settings.Filter.Filter());
    EXPECT_EQ(read.Settings.TimeSlot.Mode, tmSpan);
    EXPECT_EQ(read.Settings.TimeSlot.DayTime, QTime(7, 30));
    EXPECT_EQ(read.Settings.TimeSlot.Dat1, QDate(2023, 3, 5));
    EXPECT_EQ(read.Settings.TimeSlot.Dat2, QDate(2024, 3, 5));

    // The same slot under another language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TDeviceTask other;
    ASSERT_TRUE(ReadDeviceTask(TaskFile(), other, error)) << error.toStdString();
    EXPECT_EQ(other.Settings.TimeSlot.Mode, tmSpan);
    EXPECT_EQ(other.Settings.TimeSlot.DayTime, QTime(7, 30));
    EXPECT_EQ(other.Settings.TimeSlot.Dat1, QDate(2023, 3, 5));
    EXPECT_EQ(other.Settings.TimeSlot.Dat2, QDate(2024, 3, 5));
}

// Folder names that an ini value would trim or join come back as they were.
TEST_F(DeviceTaskTest, OddFolderNamesReadBackExactly)
{
    TDeviceTask task;
    task.DeviceName = "Phone X";
    task.Destination = " /backup/trail \t";
    task.Folders = {" lead\\DCIM", "SD card\\new\nline", "quoted\\\"x\"", "plain\\back"};
    QString error;
    ASSERT_TRUE(WriteDeviceTask(TaskFile(), task, error)) << error.toStdString();
    TDeviceTask read;
    ASSERT_TRUE(ReadDeviceTask(TaskFile(), read, error)) << error.toStdString();
    EXPECT_EQ(read.Destination, task.Destination);
    EXPECT_EQ(read.Folders, task.Folders);
}

// A task's time slot as the original writes it under any locale reads under every locale. Only the dates and times
// its rule uses can change it: such a value that reads in no form sets the rule to "All", keeping what was read
// before, with one line that names the file, the key and the value; values the rule does not use never do, nor does
// a number of days that is none.
TEST_F(DeviceTaskTest, TimeSlotReadsInEveryLocalesFormsAndAnUnreadableOneIsAll)
{
    const TTimePeriod defaults = TCopySettings().TimeSlot;
    const auto slot = [&](TTimeMode Mode, auto Change) {
        TTimePeriod period = defaults;
        period.Mode = Mode;
        Change(period);
        return period;
    };
    const auto same = [](TTimePeriod&) {};
    struct Case
    {
        const char* Slot;
        TTimePeriod Expected;
        const char* Note; // after "The time slot in "<file>" is set to "All": "
    };
    const Case cases[] = {
        {"TimeMode=4\nDayTime=6:30:00 PM\n", slot(tmToday, [](auto& p) { p.DayTime = QTime(18, 30); }), ""},
        {"TimeMode=4\nDayTime=6:00 AM\n", slot(tmToday, same), ""},
        {"TimeMode=4\nDayTime=07:15:00\n", slot(tmToday, [](auto& p) { p.DayTime = QTime(7, 15); }), ""},
        {"TimeMode=3\nDateFrom=12/31/2023\nDateTo=1/15/2024\n",
         slot(tmSpan,
              [](auto& p) {
                  p.Dat1 = QDate(2023, 12, 31);
                  p.Dat2 = QDate(2024, 1, 15);
              }),
         ""},
        {"TimeMode=1\nDateFrom=31.12.2023\n", slot(tmNewer, [](auto& p) { p.Dat1 = QDate(2023, 12, 31); }), ""},
        {"TimeMode=2\nDateTo=2023-12-31\n", slot(tmOlder, [](auto& p) { p.Dat2 = QDate(2023, 12, 31); }), ""},
        // Values the rule does not use: taken when they read, else left alone without a word.
        {"TimeMode=0\nDays=x\nDayTime=half past six\nDateFrom=Jan 1st 2000\nDateTo=12/31/2023\n",
         slot(tmAll, [](auto& p) { p.Dat2 = QDate(2023, 12, 31); }), ""},
        {"TimeMode=5\nDays=3\nDayTime=half past six\nDateFrom=Jan 1st 2000\nDateTo=31.13.2023\n",
         slot(tmLastDays, [](auto& p) { p.Days = 3; }), ""},
        {"TimeMode=2\nDays=-5\nDateFrom=13/13/2023\nDateTo=12/31/2023\n",
         slot(tmOlder,
              [](auto& p) {
                  p.Days = -5;
                  p.Dat2 = QDate(2023, 12, 31);
              }),
         ""},
        // Days is any integer and keeps its number when it is none: it never sets the rule to "All".
        {"TimeMode=5\nDays=abc\n", slot(tmLastDays, same), ""},
        {"TimeMode=6\nDays=20000\n", slot(tmPrevDays, [](auto& p) { p.Days = 20000; }), ""},
        {"TimeMode=5\nDays=\n", slot(tmLastDays, same), ""},
        {"TimeMode=6\nDays=3\n", slot(tmPrevDays, [](auto& p) { p.Days = 3; }), ""},
        {"TimeMode=6\nDays=-5\n", slot(tmPrevDays, [](auto& p) { p.Days = -5; }), ""},
        {"TimeMode=5\nDays=-2147483648\n", slot(tmLastDays, [](auto& p) { p.Days = -2147483647 - 1; }), ""},
        // A used value that reads in no form: "All", what was read before it kept, nothing read after it.
        {"TimeMode=3\nDateFrom=31.12.2023\nDateTo=1 Janvier 2024\n",
         slot(tmAll, [](auto& p) { p.Dat1 = QDate(2023, 12, 31); }),
         "Invalid value for \"DateTo\": \"1 Janvier 2024\""},
        {"TimeMode=4\nDayTime=half past six\nDateFrom=2023-12-31\n", slot(tmAll, same),
         "Invalid value for \"DayTime\": \"half past six\""},
        {"TimeMode=1\nDateFrom=05.03.24\n", slot(tmAll, same), "Invalid value for \"DateFrom\": \"05.03.24\""},
        {"TimeMode=9\nDays=3\n", slot(tmAll, [](auto& p) { p.Days = 3; }), "Invalid value for \"TimeMode\": \"9\""},
        {"TimeMode=x\n", slot(tmAll, same), "Invalid value for \"TimeMode\": \"x\""},
        // The value stays on the line it is said on.
        {"TimeMode=1\nDateFrom=1.1.2000\x1b[2K\n", slot(tmAll, same),
         "Invalid value for \"DateFrom\": \"1.1.2000\\x1B[2K\""},
    };
    const QLocale locales[] = {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedKingdom),
                               QLocale(QLocale::German, QLocale::Germany),
                               QLocale(QLocale::English, QLocale::UnitedStates)};
    for (const QLocale& locale : locales) {
        QLocale::setDefault(locale);
        for (const Case& c : cases) {
            const std::string what = locale.name().toStdString() + " " + c.Slot;
            WriteBytes(TaskFile(), QByteArray("[Config]\nDeviceName=Phone\n[TimeSlot]\n") + c.Slot);
            TDeviceTask task;
            QString error;
            QString note;
            ASSERT_TRUE(ReadDeviceTask(TaskFile(), task, error, nullptr, &note)) << what << error.toStdString();
            const TTimePeriod& read = task.Settings.TimeSlot;
            const TTimePeriod& expected = c.Expected;
            EXPECT_EQ(read.Mode, expected.Mode) << what;
            EXPECT_EQ(read.Days, expected.Days) << what;
            EXPECT_EQ(read.DayTime, expected.DayTime) << what;
            EXPECT_EQ(read.Dat1, expected.Dat1) << what;
            EXPECT_EQ(read.Dat2, expected.Dat2) << what;
            EXPECT_EQ(note, *c.Note ? "The time slot in \"" + TaskFile() + "\" is set to \"All\": " + c.Note : "")
                << what;
        }
    }
}

// A filter mode that cannot be read refuses the task, naming the key: read as no filter, the task would copy every
// file the filter keeps out.
TEST_F(DeviceTaskTest, UnreadableFilterModeRefusesTheTask)
{
    const QByteArray bytes = "[Config]\nDeviceName=Phone\n[FileFilter]\nFilterMode=3\nFilter=*.tmp\n";
    WriteBytes(TaskFile(), bytes);
    TDeviceTask task;
    QString error;
    EXPECT_FALSE(ReadDeviceTask(TaskFile(), task, error));
    EXPECT_EQ(error, "Error reading \"" + TaskFile() + "\"\r\nInvalid value for \"FilterMode\": \"3\"");
    EXPECT_EQ(ReadBytes(TaskFile()), bytes);
    // Empty values keep their defaults; a slot of dates only reads.
    WriteBytes(TaskFile(), "[Config]\nDeviceName=Phone\n[TimeSlot]\nTimeMode=1\nDays=\nDateFrom=2000-01-01\n");
    ASSERT_TRUE(ReadDeviceTask(TaskFile(), task, error)) << error.toStdString();
    EXPECT_EQ(task.Settings.TimeSlot.Mode, tmNewer);
    EXPECT_EQ(task.Settings.TimeSlot.Days, 7);
    EXPECT_EQ(task.Settings.TimeSlot.Dat1, QDate(2000, 1, 1));
}

TEST_F(DeviceTaskTest, TaskWithoutFoldersHasNoFolderSection)
{
    TDeviceTask task;
    task.DeviceName = "Phone";
    QString error;
    ASSERT_TRUE(WriteDeviceTask(TaskFile(), task, error));
    const auto ini = TUnicodeIniFile::CreateForRead(TaskFile());
    EXPECT_EQ(ini->ReadString("Config", "DirCount", ""), "0");
    EXPECT_FALSE(ini->SectionExists("Directories"));
}

// A task file as the original platform writes it: UTF-16LE, "\" in the paths, four-digit years.
TEST_F(DeviceTaskTest, TaskFileFromTheOriginalPlatformLoads)
{
    WriteBytes(TaskFile(), Utf16LEFile("[Unicode]\r\nEncoding=UTF-16LE\r\n[Config]\r\nDeviceName=Galaxy\r\n"
                                       "Destination=D:\\Backup\\%device%\r\nDirCount=1\r\n[TimeSlot]\r\n"
                                       "TimeMode=1\r\nDateFrom=01.02.2024\r\n[Directories]\r\n"
                                       "Dir00=Phone\\DCIM\\Camera\r\n"));
    TDeviceTask task;
    QString error;
    ASSERT_TRUE(ReadDeviceTask(TaskFile(), task, error)) << error.toStdString();
    EXPECT_EQ(task.DeviceName, "Galaxy");
    EXPECT_EQ(task.Destination, "D:\\Backup\\%device%");
    EXPECT_EQ(task.Folders, QStringList{"Phone\\DCIM\\Camera"});
    EXPECT_EQ(task.Settings.TimeSlot.Mode, tmNewer);
    EXPECT_EQ(task.Settings.TimeSlot.Dat1, QDate(2024, 2, 1));
}

// The folder count is the file's claim; only its own keys below that count are folders, in their order, so a
// count of two thousand million costs no more than the keys that are there. Keys beyond the count are stale and
// those missing below it skipped, without a word; only a count that is no count is damage, and leaves out what it
// counts.
TEST_F(DeviceTaskTest, FoldersAreTheKeysBelowTheCount)
{
    struct Case
    {
        const char* Ini;
        QStringList Folders;
        bool Damaged;
        int LeftOut = 0;
    };
    const Case cases[] = {
        {"DirCount=2000000000\n[Directories]\nDir01=B\nDir00=A\n", {"A", "B"}, false},
        {"DirCount=2\n[Directories]\nDir00=A\nDir02=C\nDir1=X\nDirectory=Y\n", {"A"}, false},
        // A count that is no count leaves out what the file holds, and says so.
        {"DirCount=-5\n[Directories]\nDir00=A\n", {}, true, 1},
        {"DirCount=3\n[Directories]\nDir02=C\nDir00=\n", {"C"}, false},
    };
    for (const Case& c : cases) {
        WriteBytes(TaskFile(), QByteArray("[Config]\nDeviceName=x\n") + c.Ini);
        TDeviceTask task;
        QString error;
        QString damage;
        RunToEnd(c.Ini, [&] { ASSERT_TRUE(ReadDeviceTask(TaskFile(), task, error, &damage)) << c.Ini; });
        EXPECT_EQ(task.Folders, c.Folders) << c.Ini;
        EXPECT_EQ(task.LeftOut, c.LeftOut) << c.Ini;
        EXPECT_EQ(damage.startsWith(QStringLiteral("The file \"%1\" is damaged: [Config] DirCount=").arg(TaskFile())),
                  c.Damaged)
            << damage.toStdString();
    }
}

TEST_F(DeviceTaskTest, UnusableFilesAreRefusedAndLeftAlone)
{
    TDeviceTask task;
    QString error;
    EXPECT_FALSE(ReadDeviceTask(TaskFile(), task, error));
    EXPECT_TRUE(error.startsWith("Error reading \"" + TaskFile() + "\"")) << error.toStdString();

    const QByteArray foreign = "[Job]\nSource=/home\n";
    WriteBytes(TaskFile(), foreign);
    EXPECT_FALSE(ReadDeviceTask(TaskFile(), task, error));
    EXPECT_EQ(error, "\"" + TaskFile() + "\" is no backup task for portable devices");
    EXPECT_EQ(ReadBytes(TaskFile()), foreign);
}

struct TReadCase
{
    const char* Ini;
    int Overwrite;
    bool AsZip;
    QStringList NoComp; // {"<defaults>"} for the defaults
    bool Regular;
    TFilterMode Mode;
    const char* Filter;
    TTimeMode TimeMode;
};

// The rules shared by the settings file and the task files.
TEST_F(DeviceTaskTest, CopySettingsAreReadByTheirRules)
{
    const QStringList defaults = TCopySettings().NoCompTypes;
    const QList<TReadCase> cases = {
        {"", 0, false, {"<defaults>"}, false, fmOff, "*", tmAll},
        // "#" is an empty list, an empty value the defaults; "as zip" only with "Compress files".
        {"[Config]\nNoCompTypes=#\nCompressAsZip=1\n", 0, false, {}, false, fmOff, "*", tmAll},
        {"[Config]\nNoCompTypes=\nCompress=1\nCompressAsZip=1\nOverwrite=5\n",
         0,
         true,
         {"<defaults>"},
         false,
         fmOff,
         "*",
         tmAll},
        {"[Config]\nNoCompTypes= .JPG, ,zip,jpg\n", 0, false, {"jpg", "zip"}, false, fmOff, "*", tmAll},
        // An empty filter is off whatever its mode; "*" and "*.*" keep their mode as "*.*".
        {"[FileFilter]\nFilterMode=1\nFilter=\n", 0, false, {"<defaults>"}, false, fmOff, "*", tmAll},
        {"[FileFilter]\nFilterMode=1\nFilter=*\n", 0, false, {"<defaults>"}, false, fmInclude, "*.*", tmAll},
        {"[FileFilter]\nFilterMode=2\nFilter=*.*\n", 0, false, {"<defaults>"}, false, fmExclude, "*.*", tmAll},
        // A mask that cannot be used turns the filter off; a stored regular expression keeps its mode.
        {"[FileFilter]\nFilterMode=1\nFilter=a[\n", 0, false, {"<defaults>"}, false, fmOff, "*", tmAll},
        {"[FileFilter]\nRegular=1\nFilterMode=1\nFilter=^IMG\n",
         0,
         false,
         {"<defaults>"},
         true,
         fmInclude,
         "^IMG",
         tmAll},
        {"[FileFilter]\nRegular=1\nFilterMode=1\nFilter=(\n", 0, false, {"<defaults>"}, true, fmOff, ".", tmAll},
        {"[TimeSlot]\nTimeMode=5\nDays=3\n", 0, false, {"<defaults>"}, false, fmOff, "*", tmLastDays},
    };
    const QString fileName = Temp.filePath("settings.ini");
    for (const TReadCase& c : cases) {
        WriteBytes(fileName, c.Ini);
        TCopySettings settings;
        QString error;
        QString note;
        EXPECT_TRUE(ReadCopySettings(*TUnicodeIniFile::CreateForRead(fileName), settings, error, note)) << c.Ini;
        EXPECT_TRUE(note.isEmpty()) << c.Ini;
        const std::string what = c.Ini;
        EXPECT_EQ(settings.Overwrite, c.Overwrite) << what;
        EXPECT_EQ(settings.CompressAsZip, c.AsZip) << what;
        EXPECT_EQ(settings.NoCompTypes, c.NoComp == QStringList{"<defaults>"} ? defaults : c.NoComp) << what;
        EXPECT_EQ(settings.Filter.Regular(), c.Regular) << what;
        EXPECT_EQ(settings.Filter.Mode(), c.Mode) << what;
        EXPECT_EQ(settings.Filter.Filter().toStdString(), c.Filter) << what;
        EXPECT_EQ(settings.TimeSlot.Mode, c.TimeMode) << what;
    }
}

} // namespace
