/*
 * Checks the numbers that settings files rely on, the zero state of a new settings record, and the
 * date and time patterns chosen from the locale. The patterns sit in the record behind
 * QvGlobals(): InitDateTimePatterns writes them, from the default locale or from two facts passed
 * in, and ResetQvGlobals puts the start values back. That record and Qt's default locale belong to
 * the whole process, so tests that change them also reset them.
 */
#include "foundation/QvSettings.h"

#include "foundation/LocaleDates.h"
#include "tests/fakes/FakeClock.h"

#include <QLocale>

#include <cstring>
#include <gtest/gtest.h>
#include <new>

namespace {

// Ordinals and set bits as settings and job files store them.
static_assert(dmNone == 0 && dmPowerOff == 1 && dmShutdown == 2 && dmLogOff == 3 && dmRestart == 4 && dmIdleOff == 5 &&
              dmHybrid == 6);
static_assert(smNone == 0 && smStandby == 1 && smHibernate == 2);
static_assert(ilNormal == 0 && ilRegistry == 1 && ilCommand == 2);
static_assert(poPortrait == 0 && poLandscape == 1);

TEST(QvSettings, SetsAreStoredAsTheBitsOfTheirElements)
{
    // 5 is 1 + 4, so these two elements take bits 0 and 2 and leave bit 1 to waChangeSize, which
    // alone gives 2.
    EXPECT_EQ(TWindowActions(waDefPos | waToolTips).toInt(), 5);
    EXPECT_EQ(TWindowActions(waChangeSize).toInt(), 2);
    EXPECT_EQ(TFontStyles(fsBold | fsUnderline | fsStrikeOut).toInt(), 13);
    EXPECT_EQ(TFontStyles(fsItalic).toInt(), 2);
}

TEST(QvSettings, RecordIsZeroEvenOverUsedMemory)
{
    // Constructed over non-zero bytes, so that a field without an initial value shows.
    alignas(TQvSettings) unsigned char buf[sizeof(TQvSettings)];
    std::memset(buf, 0xA5, sizeof buf);
    // No parentheses after the type, because TQvSettings() may zero the storage first and so hide
    // a field that has no initial value.
    auto* s = new (buf) TQvSettings;

    const TQvCopySettings& copy = s->CopySettings;
    EXPECT_EQ(copy.CompMode | copy.BufferSize | copy.FTPBufferSize, 0);
    EXPECT_TRUE(copy.NoCompress.isEmpty());

    const TQvViewSettings& view = s->ViewSettings;
    EXPECT_EQ(view.WindowActions.toInt(), 0);
    EXPECT_FALSE(view.SizeProgress || view.InstantShowTask || view.StatusOnTop || view.PlaySound ||
                 view.ShowNotifications || view.ShowToolTips || view.DarkMode);
    EXPECT_EQ(view.AutoWaitTime | view.ComBgCol | view.ComFgCol, 0);

    const TQvStartSettings& start = s->StartSettings;
    EXPECT_FALSE(start.NoSplashScreen || start.FailNotification || start.ScanOnStart || start.UpdateChg ||
                 start.CheckUpdates || start.ProxySettings.UseProxy);
    EXPECT_EQ(start.ProxySettings.Port | start.StartupDelay, 0);

    EXPECT_EQ(s->ShutdownSettings.DownMode, dmNone);
    EXPECT_FALSE(s->ShutdownSettings.LockComputer);
    EXPECT_EQ(s->ShutdownSettings.ShutdownDelay, 0);

    const TPrinterSettings& printer = s->PrinterSettings;
    EXPECT_EQ(printer.Margins.Left | printer.Margins.Top | printer.Margins.Right | printer.Margins.Bottom, 0);
    EXPECT_EQ(printer.Feed | printer.FontSize | printer.FontStyle.toInt(), 0);
    EXPECT_EQ(printer.Orientation, poPortrait);
    EXPECT_TRUE(printer.PrtName.isEmpty() && printer.FontName.isEmpty());

    const TQvLogSettings& log = s->LogSettings;
    EXPECT_EQ(log.LogMode | log.LogSize, 0);
    EXPECT_FALSE(log.DecimalSizes);
    EXPECT_EQ(log.LogDelSettings.Mode | log.LogDelSettings.Count | log.LogDelSettings.Auto, 0);
    EXPECT_TRUE(log.LogDelSettings.Date.isNull());

    const TQvOtherSettings& other = s->OtherSettings;
    EXPECT_EQ(other.MinPwdLength | other.MaxWaitTime, 0);
    EXPECT_FALSE(other.ContextMenu || other.UseWizard || other.VssLog || other.SMTPLog);

    const TQvDirectories& dirs = s->Directories;
    EXPECT_EQ(dirs.IniLoc, ilNormal);
    EXPECT_FALSE(dirs.UseTaskDir || dirs.UseLogDir || dirs.UseTempDir);

    // An object placed in a byte buffer is not destroyed with it, so the destructor must be called
    // by hand.
    s->~TQvSettings();
}

class DateTimePatternTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetQvGlobals(); }
    void TearDown() override
    {
        QLocale::setDefault(FSavedLocale);
        ResetQvGlobals();
    }

    static std::string Patterns()
    {
        QStringList all;
        for (const QString& p : QvGlobals().DateTimePatterns)
            all << p;
        return all.join(QLatin1Char('|')).toStdString();
    }

private:
    // A default-constructed QLocale copies the default locale of that moment. The fixture is built
    // before the test body, so this is the locale from before setDefault.
    QLocale FSavedLocale;
};

TEST_F(DateTimePatternTest, DefaultsUntilTheLocaleIsRead)
{
    // Here the display date writes the month as mm and the picker date as MM; InitDateTimePatterns
    // gives both the same text.
    EXPECT_EQ(Patterns(), "yyyy-mm-dd|hh:nn:ss|hh:nn|yyyy-MM-dd|HH:mm");
}

TEST_F(DateTimePatternTest, LocaleDecidesClockAndDateOrder)
{
    // Display date, time with seconds, time, picker date, picker time.
    struct Case
    {
        const char* Locale;
        const char* Expected;
    };
    // The separator follows from the field order, not from the locale's own format: en_GB gets the
    // same dots as de_DE. For 24 hours the picker time has HH, while the display patterns keep hh
    // and differ by am/pm.
    const Case cases[] = {
        {"en_US", "MM/dd/yyyy|hh:nn:ss am/pm|hh:nn am/pm|MM/dd/yyyy|hh:mm tt"},
        {"de_DE", "dd.MM.yyyy|hh:nn:ss|hh:nn|dd.MM.yyyy|HH:mm"},
        {"en_GB", "dd.MM.yyyy|hh:nn:ss|hh:nn|dd.MM.yyyy|HH:mm"},
        {"ja_JP", "yyyy-MM-dd|hh:nn:ss|hh:nn|yyyy-MM-dd|HH:mm"},
        {"fr_CA", "yyyy-MM-dd|hh:nn:ss|hh:nn|yyyy-MM-dd|HH:mm"},
        {"C", "dd.MM.yyyy|hh:nn:ss|hh:nn|dd.MM.yyyy|HH:mm"}, // "d MMM yyyy"
    };
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.Locale)));
        InitDateTimePatterns();
        EXPECT_EQ(Patterns(), c.Expected)
            << c.Locale << ": " << QLocale().timeFormat(QLocale::ShortFormat).toStdString() << " / "
            << QLocale().dateFormat(QLocale::ShortFormat).toStdString();
        // Lists and logs write the date the pickers show.
        EXPECT_EQ(LocaleDateText(QDate(2026, 12, 14)),
                  QDate(2026, 12, 14).toString(QvGlobals().DateTimePatterns[dtpPickerDate]))
            << c.Locale;
    }
}

TEST_F(DateTimePatternTest, LocaleFactsGivenDirectly)
{
    // The first argument is true for a 24-hour clock; the second is the date order, 0 for month
    // first and 1 for day first.
    InitDateTimePatterns(false, 1);
    EXPECT_EQ(Patterns(), "dd.MM.yyyy|hh:nn:ss am/pm|hh:nn am/pm|dd.MM.yyyy|hh:mm tt");
    InitDateTimePatterns(true, 0);
    EXPECT_EQ(Patterns(), "MM/dd/yyyy|hh:nn:ss|hh:nn|MM/dd/yyyy|HH:mm");
    InitDateTimePatterns(true, 7); // any other order is year first
    EXPECT_EQ(Patterns(), "yyyy-MM-dd|hh:nn:ss|hh:nn|yyyy-MM-dd|HH:mm");
}

TEST(QvSettings, ResetRestoresTheStartValues)
{
    QvGlobals().Settings.ViewSettings.DarkMode = true;
    QvGlobals().Settings.Directories.LogDir = QStringLiteral("/var/log/qv");
    QvGlobals().SettingsDir = QStringLiteral("/x");
    // A 12-hour clock makes the picker time hh:mm tt. That differs from the start value HH:mm, so
    // the check below notices patterns that were not reset.
    InitDateTimePatterns(false, 0);

    // Must come before the reset, which fills in the year range with the clock's year as its end.
    TFakeClock clock(2031, 5, 6);
    ResetQvGlobals();
    const TQvGlobals& g = QvGlobals();
    EXPECT_FALSE(g.Settings.ViewSettings.DarkMode);
    EXPECT_TRUE(g.Settings.Directories.LogDir.isEmpty());
    EXPECT_TRUE(g.SettingsDir.isEmpty() && g.MainIniName.isEmpty() && g.UserName.isEmpty());
    EXPECT_EQ(g.DateTimePatterns[dtpPickerTime], QStringLiteral("HH:mm"));
    EXPECT_EQ(g.YearRange, QStringLiteral("2004-2031 "));
}

} // namespace
