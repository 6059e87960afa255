#include "foundation/gui/ProgramStartup.h"

#include "foundation/Language.h"
#include "foundation/LocaleDates.h"
#include "foundation/QvSettings.h"
#include "foundation/Translate.h"
#include "foundation/gui/StyleUtils.h"
#include "platform/gui/DarkStyle.h"
#include "tests/fakes/FakeColorScheme.h"
#include "tests/fakes/ScopedLanguage.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

// Runs StartProgram with a command line, as main() does.
void Start(const QStringList& Domains, QList<QByteArray> Args)
{
    Args.prepend("QvTest");
    std::vector<char*> argv;
    for (QByteArray& arg : Args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    StartProgram({"QvTest", "4.6.2.0", "Owner", Domains}, static_cast<int>(Args.size()), argv.data());
}

TEST(ProgramStartup, TranslatesTheProgramAndTheToolkit)
{
    TScopedLanguage lang;
    Start({ToolkitTextDomain, "qvtest"}, {"/lang:de", "/home/u/job.buj"});
    // The application object exists already: the language was switched again at once, as it is when main()
    // makes the application after StartProgram.
    EXPECT_EQ(Tr("Good morning"), "Guten Morgen");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen")
        << "needs the toolkit's German catalogue (Debian package qt6-translations-l10n)";

    Start({ToolkitTextDomain, "qvtest"}, {"/lang:en"});
    EXPECT_EQ(Tr("Good morning"), "Good morning");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

// Every program's date pickers show the dates of its lists and logs: the start-up sets their patterns from the
// locale the application has.
TEST(ProgramStartup, DatePatternsFollowTheLocale)
{
    TScopedLanguage lang;
    const QLocale saved;
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
        QLocale::setDefault(locale);
        ResetQvGlobals();
        Start({"qvtest"}, {});
        EXPECT_EQ(QvGlobals().DateTimePatterns[dtpPickerDate], LocaleDatePattern()) << locale.name().toStdString();
        EXPECT_EQ(QDate(2026, 12, 14).toString(QvGlobals().DateTimePatterns[dtpPickerDate]),
                  LocaleDateText(QDate(2026, 12, 14)));
    }
    EXPECT_EQ(LocaleDateText(QDate(2026, 12, 14)), "14.12.2026") << "the C locale's short date names the month";
    QLocale::setDefault(saved);
    ResetQvGlobals();
}

TEST(ProgramStartup, StyleFollowsOptionThenConfiguration)
{
    struct Case
    {
        const char* name;
        bool darkOption;
        QByteArray config;
        int desktopScheme;
        bool dark;
    };
    const Case cases[] = {
        {"option", true, "", 2, true},
        {"configuration follows a dark desktop", false, "[Config]\nDarkMode=1\n", 1, true},
        {"configuration follows a light desktop", false, "[Config]\nDarkMode=1\n", 2, false},
        {"no configuration keeps the start-up style", false, "[Config]\nDarkMode=0\n", 1, false},
    };
    TScopedLanguage lang;
    const QString startupStyle = StyleName(QApplication::style());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile cfg(lang.Path("Quorvane.cfg"));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(c.config);
        cfg.close();
        InitTranslation(lang.Path(""), "Quorvane.cfg", {}, {});
        TFakeColorScheme scheme(c.desktopScheme);

        ApplyStartupStyle(c.darkOption);
        EXPECT_EQ(StyleName(QApplication::style()), c.dark ? TDarkStyle::Name : startupStyle);
        SetStyleMode(false);
    }
    // The other style tests begin with both style names on the start-up style.
    SetDarkStyleName(startupStyle);
}

} // namespace
