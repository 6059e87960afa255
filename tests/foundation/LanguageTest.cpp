/*
 * Checks how the program finds its configuration file and its language at start-up, and how texts
 * are then translated. Command line options may move the file; the language comes from an option,
 * else from that file, else from the locale variables, else it is English. Configuration path,
 * program path, environment and text domains are state shared by the whole process, so the tests
 * set them up again before each case, and InitTranslation has to run before the path or the
 * language is asked for. The last tests cover the helpers: language identifiers, environment
 * variables in paths, the registry value and the dark mode setting.
 */
#include "foundation/Language.h"

#include "foundation/ProgramInfo.h"
#include "foundation/Translate.h"
#include "platform/Registry.h"
#include "tests/fakes/ScopedLanguage.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Lang is a member, so it exists before SetUp uses it and lives until the test is over. Paths made
// with it serve as the program folder and the configuration folder.
class LanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A program whose folder is known, for /portable.
        InitProgramPaths(Lang.Path("bin/QvTest"));
    }

    // The configuration file in its usual place, CfgDir()/Quorvane.cfg.
    QString CfgDir() const { return Lang.Path("config/Quorvane6/"); }

    TScopedLanguage Lang;
};

TEST_F(LanguageTest, OptionsMoveTheConfigurationFile)
{
    Lang.SetEnv("QV_TEST_FOLDER", QStringLiteral("/data/x"));
    const QString prog = ProgramDir();
    const QString cfg = CfgDir() + "Quorvane.cfg";
    struct Case
    {
        QStringList args;
        QString path;
    };
    // A single slash or dash already counts as /portable, and case does not matter. Without
    // /portable, /ini: moves only the folder and the file stays Quorvane.cfg; with it, the name
    // counts too, with .ini turned into .cfg. A relative path starts at the program folder when
    // portable, else at the current folder. A bare file name without /portable changes nothing,
    // and the last /ini: wins.
    const Case cases[] = {
        {{}, cfg},
        {{"/"}, prog + "Quorvane.cfg"},
        {{"-"}, prog + "Quorvane.cfg"},
        {{"/portable", "/ini:cfg/my.ini"}, prog + "cfg/my.cfg"},
        {{"/ini:cfg/my.ini", "-PORT"}, prog + "cfg/my.cfg"},
        {{"/ini:/x/"}, "/x/Quorvane.cfg"},
        {{"/ini:/x/a.ini"}, "/x/Quorvane.cfg"},
        {{"/ini:/x/a.ini", "/p"}, "/x/a.cfg"},
        {{"/ini:my.ini"}, cfg},
        {{"/ini:sub/a.ini"}, QDir::currentPath() + "/sub/Quorvane.cfg"},
        {{"/I:%QV_TEST_FOLDER%/"}, "/data/x/Quorvane.cfg"},
        {{"/ini:/x/", "/ini:/y/"}, "/y/Quorvane.cfg"},
        // Absolute paths and words that are no leading part of a keyword are not options.
        {{"/home/u/task.pvj"}, cfg},
        {{"/inifile:/x/"}, cfg},
        {{"/portable:/x/"}, cfg},
    };
    for (const Case& c : cases) {
        // Sets the path back to its default, so that the options of the previous case do not carry
        // over.
        InitTranslation(CfgDir(), "Quorvane.cfg", {}, {});
        ReadLanguageOptions(c.args);
        EXPECT_EQ(ConfigFilePath(), c.path) << qPrintable(c.args.join(' '));
    }
}

TEST_F(LanguageTest, LanguageComesFromTheOptionElseFromTheConfigurationFile)
{
    // Names are cut to two characters, not looked up: french gives fr, but german gives ge and not
    // de. The case of a code is kept, as Pt shows.
    WriteBytes(CfgDir() + "Quorvane.cfg", "[Language]\r\nLangID=french\r\n");
    WriteBytes(Lang.Path("other/Quorvane.cfg"), "[Language]\nLangID=it\n");
    struct Case
    {
        QStringList args;
        QString code;
    };
    const Case cases[] = {
        {{}, "fr"},
        {{"/lang:german"}, "ge"},
        {{"/l:de"}, "de"},
        {{"-LANG:Pt"}, "Pt"},
        {{"/lang:de", "/lang:es"}, "es"},
        // An empty value chooses nothing: the configuration file still decides.
        {{"/lang:"}, "fr"},
        // The configuration file that is read is the one the options chose.
        {{"/ini:" + Lang.Path("other/")}, "it"},
        {{"/ini:" + Lang.Path("missing/")}, ""},
    };
    // ReadLanguageOptions gives an empty code when neither option nor file names a language.
    // Falling back to the user's language is left to InitTranslation.
    for (const Case& c : cases) {
        InitTranslation(CfgDir(), "Quorvane.cfg", {}, {});
        EXPECT_EQ(ReadLanguageOptions(c.args), c.code) << qPrintable(c.args.join(' '));
    }
}

TEST_F(LanguageTest, InitTranslationPlacesTheConfigurationFile)
{
    // A relative folder is placed below the user's configuration folder, an absolute one is taken
    // as it is, and a missing final slash is added.
    InitTranslation("Sub/Dir", "Quorvane.cfg", {}, {});
    EXPECT_EQ(ConfigFilePath(), Lang.Path("config/Sub/Dir/Quorvane.cfg"));
    InitTranslation("/etc/qv", "Quorvane.cfg", {}, {});
    EXPECT_EQ(ConfigFilePath(), "/etc/qv/Quorvane.cfg");
    // Without a file name the program's own name is used, here QvTest from SetUp.
    InitTranslation("/etc/qv/", "", {}, {});
    EXPECT_EQ(ConfigFilePath(), "/etc/qv/QvTest.cfg");
}

// The must-have of the language start-up: each source selects the language, in the C locale of an unattended
// run, and a code without catalogues leaves the texts as they are.
TEST_F(LanguageTest, EachSourceSelectsTheLanguage)
{
    struct Case
    {
        const char* name;
        QStringList args;
        QByteArray langId; // [Language] LangID of the configuration file, none when empty
        const char* lang;  // the user's LANG, none when null
        QString code;
        QString morning;
    };
    // The sources are set against each other: in the first row the option says fr while file and
    // LANG say German, and fr wins. LanguageCode reports the chosen code even when no catalogue
    // belongs to it, so xx, ge and .. are kept while the text stays English.
    const Case cases[] = {
        {"option", {"/lang:fr"}, "de", "de_DE.UTF-8", "fr", "Bonjour"},
        {"option in capitals", {"/lang:DE"}, "", nullptr, "DE", "Guten Morgen"},
        {"configuration file", {}, "de", "fr_FR.UTF-8", "de", "Guten Morgen"},
        {"user's language", {}, "", "fr_FR.UTF-8", "fr", "Bonjour"},
        {"no language anywhere", {}, "", nullptr, "en", "Good morning"},
        {"code without catalogue", {"/lang:xx"}, "", "de_DE.UTF-8", "xx", "Good morning"},
        {"cut language name", {"/lang:german"}, "", "de_DE.UTF-8", "ge", "Good morning"},
        {"code that names a folder", {"/lang:.."}, "", "de_DE.UTF-8", "..", "Good morning"},
        {"Hebrew starts in English", {}, "", "he_IL.UTF-8", "en", "Good morning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the previous case has to go, or its LangID would decide a case that should
        // have none.
        QFile::remove(CfgDir() + "Quorvane.cfg");
        if (!c.langId.isEmpty())
            WriteBytes(CfgDir() + "Quorvane.cfg", "[Language]\nLangID=" + c.langId + "\n");
        Lang.SetEnv("LANGUAGE", std::nullopt); // set by the previous case's start-up
        // A null pointer removes the variable, which differs from setting it to an empty text.
        Lang.SetEnv("LANG", c.lang ? std::optional<QString>(QString::fromLatin1(c.lang)) : std::nullopt);
        // Locale and text domains belong to the process. Both are reset before each start-up, so
        // no case can pass on what an earlier one loaded.
        std::setlocale(LC_MESSAGES, "C");
        ClearTextDomains();

        InitTranslation(CfgDir(), "Quorvane.cfg", {"qvtest"}, c.args);
        EXPECT_EQ(LanguageCode(), c.code);
        EXPECT_EQ(Tr("Good morning"), c.morning);
    }
}

TEST_F(LanguageTest, TranslatesTheSuiteCataloguesInUtf8)
{
    InitTranslation(CfgDir(), "Quorvane.cfg", {"qvtest", "Units"}, {"/lang:de"});
    EXPECT_EQ(Tr("Close"), QString::fromUtf8("Schließen"));
    // Tr searches all registered domains, TrDomain only the one named. This text is found here but
    // comes back unchanged when asked of qvtest alone, so it comes from Units.
    EXPECT_EQ(Tr("Error code"), "Fehlercode");
    EXPECT_EQ(TrDomain("Units", "Format error: "), "Formatfehler: ");
    EXPECT_EQ(TrDomain("qvtest", "Error code"), "Error code");
}

TEST_F(LanguageTest, CataloguesComeFromTheProgramsShareFolderFirst)
{
    // The program sits in bin, so its catalogues are expected in the share folder beside bin. The
    // folder has to exist to be chosen.
    QDir().mkpath(Lang.Path("share/locale"));
    EXPECT_EQ(LocaleDir(), Lang.Path("share/locale"));
    // No share folder exists beside this program, so the second place is used. QV_TEST_BIN_DIR
    // must be a string literal, since it is joined to the text after it.
    InitProgramPaths(Lang.Path("elsewhere/bin/QvTest"));
    EXPECT_EQ(LocaleDir(), QDir::cleanPath(QV_TEST_BIN_DIR "/../share/locale"));
}

TEST_F(LanguageTest, UserLanguageFollowsTheLocaleVariables)
{
    struct Case
    {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        QString code;
    };
    // LANGUAGE comes before LC_ALL, then LC_MESSAGES, then LANG; an empty variable counts as not
    // set. From a list such as de_AT:fr the first filled entry is taken, and country, character
    // set and modifier are cut off.
    const Case cases[] = {
        {"de_AT:fr", "it_IT.UTF-8", nullptr, nullptr, "de"},
        {":fr", nullptr, nullptr, nullptr, "fr"},
        {"", "it_IT.UTF-8", "pt_BR", nullptr, "it"},
        {nullptr, nullptr, "pt_BR", "de_DE.UTF-8", "pt"},
        {nullptr, nullptr, nullptr, "sv_FI.UTF-8@euro", "sv"},
        // Languages that the identifiers file under another language's identifier, or under none in the table.
        {nullptr, nullptr, nullptr, "nb_NO.UTF-8", "no"},
        {nullptr, nullptr, nullptr, "sr_RS@latin", "hr"},
        {nullptr, nullptr, nullptr, "ckb_IQ.UTF-8", "ku"},
        {nullptr, nullptr, nullptr, "he_IL.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "eu_ES.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "C.UTF-8", "en"},
        {nullptr, nullptr, nullptr, nullptr, "en"},
    };
    const auto value = [](const char* v) { return v ? std::optional<QString>(QString::fromLatin1(v)) : std::nullopt; };
    for (const Case& c : cases) {
        // All four variables are set in each pass, so neither the machine nor the previous case
        // has a say.
        Lang.SetEnv("LANGUAGE", value(c.language));
        Lang.SetEnv("LC_ALL", value(c.lcAll));
        Lang.SetEnv("LC_MESSAGES", value(c.lcMessages));
        Lang.SetEnv("LANG", value(c.lang));
        // Null pointers may be streamed here: googletest prints them as (null).
        EXPECT_EQ(GetUiLanguageCode(), c.code) << c.language << " " << c.lcAll << " " << c.lang;
    }
}

TEST(LangIdToCode, TableAndItsGaps)
{
    struct Case
    {
        int id;
        QString code;
    };
    // Only the ten low bits, the primary language, count: 0x0407 and 0x0c07 both reduce to 7.
    // Hebrew, 13, and identifiers that are not in the table give English.
    const Case cases[] = {{7, "de"},      {0x0407, "de"}, {0x0c07, "de"}, {0x0414, "no"}, {0x081a, "hr"},
                          {1, "ar"},      {146, "ku"},    {145, "gd"},    {136, "wo"},    {13, "en"},
                          {0x040d, "en"}, {40, "en"},     {0, "en"},      {147, "en"},    {0x3ff, "en"}};
    for (const Case& c : cases)
        EXPECT_EQ(LangIdToCode(c.id), c.code) << c.id;

    // 82 entries, one of them English.
    int others = 0;
    // This covers every value of the ten bits. Gaps give English too, so the English entry itself
    // cannot be counted, which leaves 81 of 82.
    for (int id = 0; id < 0x400; ++id)
        others += LangIdToCode(id) != "en";
    EXPECT_EQ(others, 81);
}

TEST(ExpandEnvVars, ReplacesEveryVariable)
{
    TScopedEnvVar a("QV_TEST_A", QStringLiteral("/home/u"));
    TScopedEnvVar b("QV_TEST_B", QStringLiteral("x"));
    TScopedEnvVar undefined("QV_TEST_UNDEFINED", std::nullopt);
    struct Case
    {
        QString text;
        QString expanded;
    };
    // An undefined variable vanishes, and names are case-sensitive, so the lower-case one counts
    // as undefined. A percent sign without a partner stays.
    const Case cases[] = {
        {"%QV_TEST_A%/cfg/", "/home/u/cfg/"},
        {"%QV_TEST_A%%QV_TEST_B%", "/home/ux"},
        {"a%QV_TEST_UNDEFINED%b", "ab"},
        {"%qv_test_a%", ""},
        {"100%", "100%"},
        {"%QV_TEST_B%%", "x%"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandEnvVars(c.text), c.expanded) << qPrintable(c.text);
}

TEST(GetIniPathFromRegistry, ValueOrDefault)
{
    TScopedLanguage lang;
    // Asked before anything is written, so the default has to come back. An empty value later
    // counts as no value.
    EXPECT_EQ(GetIniPathFromRegistry("Quorvane6/"), "Quorvane6/");

    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Quorvane6", true));
    ASSERT_EQ(registry.WriteString("IniPath", ""), 0);
    EXPECT_EQ(GetIniPathFromRegistry("Quorvane6/"), "Quorvane6/");
    ASSERT_EQ(registry.WriteString("IniPath", "/srv/qv/"), 0);
    EXPECT_EQ(GetIniPathFromRegistry("Quorvane6/"), "/srv/qv/");
}

TEST_F(LanguageTest, DarkModeIsAnIntegerBoolean)
{
    struct Case
    {
        QByteArray content;
        bool dark;
    };
    const Case cases[] = {{"[Config]\nDarkMode=1\n", true},
                          {"[config]\ndarkmode=2\n", true},
                          {"[Config]\nDarkMode=0\n", false},
                          {"[Config]\nDarkMode=true\n", false},
                          {"", false}};
    // Once is enough, since only the content changes. The setting is read from the file at each
    // call, not remembered.
    InitTranslation(CfgDir(), "Quorvane.cfg", {}, {});
    for (const Case& c : cases) {
        WriteBytes(CfgDir() + "Quorvane.cfg", c.content);
        EXPECT_EQ(ReadDarkModeSetting(), c.dark) << c.content.constData();
    }
}

} // namespace
