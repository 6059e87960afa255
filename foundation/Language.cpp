/*
 * Holds one process-wide record of the configuration path and the language code, and fills it at
 * start-up. InitTranslation stores the default path first, because the option reader only edits
 * that path, and then lets GetLanguageCode try the options, the configuration file and the system
 * language in turn. The query functions and ReadDarkModeSetting read the same record, so they give
 * useful answers only after that sequence.
 */
#include "foundation/Language.h"

#include "foundation/PathUtils.h"
#include "foundation/ProgramInfo.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/UnicodeIniFile.h"
#include "platform/MemIniFile.h"
#include "platform/Registry.h"
#include "platform/UserLanguage.h"

namespace {

struct TLanguageState
{
    QString ConfigFile;
    QString Code;
};

// The record is created on the first call, so it can be used whatever the order of static
// initialisation. Callers get a reference and change it in place.
TLanguageState& State()
{
    static TLanguageState state;
    return state;
}

struct TLangCode
{
    int Id;
    const char* Code;
};

// Primary language identifiers and their codes; identifiers not listed give "en".
constexpr TLangCode LangCodes[] = {
    {1, "ar"},   {2, "bg"},   {3, "ca"},   {4, "zh"},   {5, "cs"},   {6, "da"},   {7, "de"},   {8, "el"},   {9, "en"},
    {10, "es"},  {11, "fi"},  {12, "fr"},  {14, "hu"},  {15, "is"},  {16, "it"},  {17, "ja"},  {18, "ko"},  {19, "nl"},
    {20, "no"},  {21, "pl"},  {22, "pt"},  {23, "rm"},  {24, "ro"},  {25, "ru"},  {26, "hr"},  {27, "sk"},  {28, "sq"},
    {29, "sv"},  {30, "th"},  {31, "tr"},  {32, "ur"},  {33, "id"},  {34, "uk"},  {35, "be"},  {36, "sl"},  {37, "et"},
    {38, "lv"},  {39, "lt"},  {41, "fa"},  {42, "vi"},  {43, "hy"},  {47, "mk"},  {48, "st"},  {51, "ve"},  {52, "xh"},
    {53, "zu"},  {54, "af"},  {55, "ka"},  {56, "fo"},  {57, "hi"},  {58, "mt"},  {59, "se"},  {60, "ga"},  {63, "kk"},
    {64, "ky"},  {65, "sw"},  {66, "tk"},  {67, "uz"},  {68, "tt"},  {70, "pa"},  {72, "or"},  {73, "ta"},  {79, "sa"},
    {80, "mn"},  {81, "bo"},  {82, "cy"},  {84, "lo"},  {86, "gl"},  {97, "ne"},  {98, "fy"},  {99, "ps"},  {106, "yo"},
    {110, "lb"}, {114, "om"}, {119, "so"}, {120, "ii"}, {128, "ug"}, {129, "mi"}, {131, "co"}, {136, "wo"}, {145, "gd"},
    {146, "ku"},
};

// The delimiter stays on the result: "a/b.cfg" gives "a/". Without a delimiter lastIndexOf returns
// -1, so the result is empty.
QString FolderPart(const QString& Path)
{
    return Path.left(Path.lastIndexOf(PathDelim) + 1);
}

// The counterpart of FolderPart: text without a delimiter comes back whole, text ending in one
// gives an empty name.
QString FileNamePart(const QString& Path)
{
    return Path.mid(Path.lastIndexOf(PathDelim) + 1);
}

} // namespace

QString GetIniPathFromRegistry(const QString& Default)
{
    TRegistry registry(TRootKey::HKEY_CURRENT_USER);
    if (!registry.OpenKeyReadOnly(QStringLiteral("Software\\Quorvane6")))
        return Default;
    const QString path = registry.ReadString(QStringLiteral("IniPath"));
    return path.isEmpty() ? Default : path;
}

QString GetSettingsDirFromRegistry(const QString& Default)
{
    const QString appData = GetAppDataDir();
    return AddPathDelimiter(
        MakeAbsolutePath(appData.isEmpty() ? ProgramDir() : appData, GetIniPathFromRegistry(Default)));
}

void InitTranslation(const QString& Folder, const QString& CfgName, const QStringList& Domains, const QStringList& Args)
{
    const QString name = CfgName.isEmpty() ? ProgramName() + QStringLiteral(".cfg") : CfgName;
    const QString folder = IsAbsolutePath(Folder) ? Folder : GetAppDataSubDir(Folder, false);
    // Must be set before GetLanguageCode runs, since the option reader takes the file's name and
    // folder from here and reads LangID from this path.
    State().ConfigFile = AddPathDelimiter(folder) + name;
    for (const QString& domain : Domains)
        AddTextDomain(domain);
    // Evaluating the argument also moves the configuration file and stores the code, so both are
    // settled before UseLanguage is entered.
    UseLanguage(GetLanguageCode(Args));
}

QString ReadLanguageOptions(const QStringList& Args)
{
    QString language;
    QString iniArg;
    bool portable = false;
    const QStringList keywords{QStringLiteral("lang"), QStringLiteral("ini"), QStringLiteral("portable")};
    for (const QString& arg : Args) {
        if (!IsOptionArgument(arg, keywords))
            continue;
        QString option = arg.mid(1);
        if (MatchesOptionValue(option, keywords[0])) {
            // After a match, option holds only the value, so "/lang:de_AT" gives "de".
            language = option.left(2);
        } else if (MatchesOptionValue(option, keywords[1])) {
            iniArg = ExpandEnvVars(option);
        } else if (MatchesOption(option, keywords[2])) {
            portable = true;
            // Only fills a gap. An earlier /ini: value is kept and a later one overwrites the
            // program folder, so the two options work in either order.
            if (iniArg.isEmpty())
                iniArg = ProgramDir();
        }
    }

    // A reference, so the assignments below move the file for the whole program.
    QString& configFile = State().ConfigFile;
    if (!iniArg.isEmpty()) {
        if (iniArg.endsWith(PathDelim)) {
            configFile = iniArg + FileNamePart(configFile);
        } else {
            // With /portable, "/ini:conf/my.ini" leads to "my.cfg" in the folder "conf/" below the
            // program folder.
            const QString name =
                portable ? ChangeExtension(FileNamePart(iniArg), QStringLiteral("cfg")) : FileNamePart(configFile);
            // Without /portable, an argument such as "other.ini" changes nothing: both the name
            // and the folder are then taken from the current path.
            const bool hasFolder = iniArg.contains(PathDelim);
            QString folder;
            if (IsAbsolutePath(iniArg))
                folder = FolderPart(iniArg);
            else if (portable)
                folder = hasFolder ? ProgramDir() + FolderPart(iniArg) : ProgramDir();
            else
                folder = hasFolder ? ExpandFilePath(FolderPart(iniArg)) : FolderPart(configFile);
            configFile = AddPathDelimiter(folder) + name;
        }
    }

    if (language.isEmpty())
        language =
            TMemIniFile(configFile).ReadString(QStringLiteral("Language"), QStringLiteral("LangID"), QString()).left(2);
    return language;
}

QString GetLanguageCode(const QStringList& Args)
{
    QString code = ReadLanguageOptions(Args);
    if (code.isEmpty())
        code = GetUiLanguageCode();
    // Stored whatever its source. A code from the options or the file is not checked against
    // LangCodes.
    State().Code = code;
    return code;
}

QString GetUiLanguageCode()
{
    return LangIdToCode(UserDefaultUILanguage());
}

QString LangIdToCode(int LangId)
{
    // The higher bits hold the regional variant: 0x0407 and 0x0C07 both reduce to 7 and give "de".
    const int primary = LangId & 0x3FF;
    for (const TLangCode& entry : LangCodes)
        if (entry.Id == primary)
            return QString::fromLatin1(entry.Code);
    return QStringLiteral("en");
}

QString ExpandEnvVars(const QString& Text)
{
    QString result;
    qsizetype pos = 0;
    while (pos < Text.size()) {
        const qsizetype open = Text.indexOf(u'%', pos);
        const qsizetype close = open < 0 ? -1 : Text.indexOf(u'%', open + 1);
        if (close < 0) {
            result += Text.mid(pos);
            break;
        }
        result += Text.mid(pos, open - pos);
        result += qEnvironmentVariable(Text.mid(open + 1, close - open - 1).toLocal8Bit().constData());
        // Scanning resumes behind the closing sign in the source text, so a "%" inside an inserted
        // value is not expanded again.
        pos = close + 1;
    }
    return result;
}

QString ConfigFilePath()
{
    return State().ConfigFile;
}

QString LanguageCode()
{
    return State().Code;
}

void ResetLanguage()
{
    State() = TLanguageState();
}

bool ReadDarkModeSetting()
{
    // Uses the path as moved by /ini: or /portable, so call it after InitTranslation.
    return TUnicodeIniFile::ReadIniBool(State().ConfigFile, QStringLiteral("Config"), QStringLiteral("DarkMode"),
                                        false);
}
