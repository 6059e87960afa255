#include "foundation/QvIntegration.h"

#include "foundation/CommandLine.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/Language.h"
#include "foundation/LocaleDates.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgramInfo.h"
#include "foundation/QvSettings.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/SystemInfo.h"
#include "foundation/Translate.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinDevUtils.h"
#include "platform/MemIniFile.h"
#include "platform/Registry.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <functional>

namespace {

constexpr int MigrationBufferSize = 256 * 1024;
const QString DestPlaceholder = QStringLiteral("%dest%");

bool IsExecutableFile(const QString& Path)
{
    const QFileInfo info(Path);
    return info.isFile() && info.isExecutable();
}

// Splits a path in volume-name syntax into its label and the path below the volume. False when Path does not
// start with ":" or lacks the colon that ends the label.
bool SplitVolumePath(const QString& Path, QString& Label, QString& Rest)
{
    if (!Path.startsWith(u':'))
        return false;
    const qsizetype close = Path.indexOf(u':', 1);
    if (close < 0)
        return false;
    Label = Path.sliced(1, close - 1);
    Rest = Path.sliced(close + 1);
    return true;
}

// "%volume%" of a task destination.
QString VolumeLabelOf(const QString& Dest)
{
    QString label;
    QString rest;
    if (SplitVolumePath(Dest, label, rest))
        return FindDriveByLabel(label).isEmpty() ? QString() : label;
    if (!IsLocalOrRemovable(Dest) || !GetVolumeLabel(Dest, label))
        return QString();
    return label;
}

void CopyIgnoringErrors(const QString& Source, const QString& Dest)
{
    try {
        CopyFileBuffered(Source, Dest, -1, MigrationBufferSize);
    } catch (const EQvError&) {
        // Nothing to report: the program starts with its default settings.
    }
}

QString DisplayName()
{
    const QString name = ProgramVersionInfo().InternalName;
    return name.isEmpty() ? ProgramName() : name;
}

// A date or time format of Qt without its time-zone field: zone names are written but hardly read back.
QString WithoutTimeZone(const QString& Format)
{
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    return QString(Format).remove(zone).trimmed();
}

QDateTime ParseDateTimeText(const QString& Text)
{
    const QString text = Text.simplified();
    if (text.isEmpty())
        return QDateTime();
    const QLocale locale;
    const QList<QLocale::FormatType> types = {QLocale::ShortFormat, QLocale::LongFormat};
    // The programs' own date form comes first, its days and months with or without leading zeros, then the
    // locale's short and long forms.
    const QString own = ReplaceFieldRuns(ReplaceFieldRuns(LocaleDatePattern(locale), u'd', 2, QStringLiteral("d")),
                                         u'M', 2, QStringLiteral("M"));
    QStringList formats;
    for (const QString& date : {own, locale.dateFormat(QLocale::ShortFormat), locale.dateFormat(QLocale::LongFormat)}) {
        for (const QLocale::FormatType timeType : {QLocale::LongFormat, QLocale::ShortFormat}) {
            formats << date + u' ' + locale.timeFormat(timeType)
                    << date + u' ' + WithoutTimeZone(locale.timeFormat(timeType));
        }
    }
    for (const QString& format : formats) {
        const QDateTime dateTime = locale.toDateTime(text, format);
        if (dateTime.isValid())
            return dateTime;
    }
    for (const QLocale::FormatType dateType : types) {
        const QDate date = locale.toDate(text, dateType);
        if (date.isValid())
            return date.startOfDay();
    }
    return QDateTime::fromString(text, Qt::ISODate);
}

// The size in bytes that a text of FormatByteSize names; 0 for any other text.
double ParseByteSize(const QString& Text)
{
    const QString text = Text.trimmed();
    qsizetype unitStart = text.size();
    while (unitStart > 0 && text[unitStart - 1].isLetter())
        --unitStart;
    const QString unit = text.sliced(unitStart);
    QString number = RemoveBlanks(text.first(unitStart));
    number.replace(u',', u'.');
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok)
        return 0;
    if (unit.isEmpty() || unit == u"B")
        return value;
    // The factors of the units of ByteUnits, in its order.
    static constexpr double factors[6] = {1024.0, 1024.0 * 1024, 1024.0 * 1024 * 1024, 1e3, 1e6, 1e9};
    for (int i = 0; i < 6; ++i) {
        if (unit.compare(QLatin1String(ByteUnits[i]), Qt::CaseInsensitive) == 0)
            return value * factors[i];
    }
    return 0;
}

template <typename T> int CompareValues(const T& A, const T& B)
{
    return A < B ? -1 : (B < A ? 1 : 0);
}

} // namespace

// --- Locations ---

QString GetMainProgramPath()
{
    // The file that value "Program" names, when it can run.
    TRegistry registry(TRootKey::HKEY_LOCAL_MACHINE);
    if (registry.OpenKeyReadOnly(QString::fromLatin1(MainProgramKey))) {
        const QString program = registry.ReadString(QStringLiteral("Program"));
        if (!program.isEmpty() && IsExecutableFile(program))
            return QFileInfo(program).absoluteFilePath();
    }
    // Else the main program beside ours: "Quorvane" is its Linux name, "Quorvane.exe" the name it keeps when
    // copied over from the original platform. The current folder is never searched: whatever lies in the
    // folder a program happens to be started from must not be run.
    for (const char* name : {"Quorvane", "Quorvane.exe"}) {
        const QString path = ProgramDir() + QLatin1String(name);
        if (IsExecutableFile(path))
            return QDir::cleanPath(path);
    }
    return QString();
}

void GetDefaultDirs(QString& AppPath, QString& UserPath, QString& ProgPath)
{
    GetDefaultDirs(AppPath, UserPath);
    ProgPath = AddPathDelimiter(GetProgramFilesDir());
}

void GetDefaultDirs(QString& AppPath, QString& UserPath)
{
    AppPath = AddPathDelimiter(GetAppDataSubDir(QString::fromLatin1(SuiteDirName), false));
    UserPath = AddPathDelimiter(GetDocumentsDir());
}

bool CreatePrivateDir(const QString& Dir)
{
    const QString path = QDir::cleanPath(Dir);
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    if (parent == path || !CreatePrivateDir(parent))
        return false;
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Another program of the suite may make the folder at the same moment.
    return QDir().mkdir(path, ownerOnly) || QFileInfo(path).isDir();
}

QString GetLogDir()
{
    const TQvGlobals& globals = QvGlobals();
    QString dir = globals.Settings.Directories.LogDir;
    if (dir.isEmpty())
        dir = globals.SettingsDir;
    if (dir.isEmpty())
        dir = GetAppDataDir();
    return AddPathDelimiter(dir);
}

void MigrateOldFile(const QString& BaseDir, const QString& FileName)
{
    if (QFileInfo::exists(FileName))
        return;
    const QString oldFile =
        AddPath(AddPathDelimiter(BaseDir) + QString::fromLatin1(OldSuiteDirName), QFileInfo(FileName).fileName());
    if (QFileInfo(oldFile).isFile())
        CopyIgnoringErrors(oldFile, FileName);
}

bool CopyFromSuiteFolder(const QString& FileName)
{
    QString suiteDir;
    QString userDir;
    GetDefaultDirs(suiteDir, userDir);
    const QString suiteFile = AddPath(suiteDir, QFileInfo(FileName).fileName());
    // File names are compared as the file system does, with regard to case.
    if (QDir::cleanPath(ExpandFilePath(FileName)) == QDir::cleanPath(ExpandFilePath(suiteFile)))
        return false;
    if (QFileInfo::exists(FileName) || !QFileInfo(suiteFile).isFile())
        return false;
    CopyIgnoringErrors(suiteFile, FileName);
    return QFileInfo::exists(FileName);
}

// --- Task files and their logs ---

QString GetTaskLogFile(const QString& TaskFile)
{
    if (!QFileInfo(TaskFile).isFile())
        return QvGlobals().DefaultLogName;
    const TMemIniFile task(TaskFile);
    const QString global = QStringLiteral("Global");
    QString logName = task.ReadString(global, QStringLiteral("LogName"), QString());
    if (logName.isEmpty())
        return QvGlobals().DefaultLogName;
    logName.replace(QStringLiteral("%taskname%"), DelExtension(QFileInfo(TaskFile).fileName()), Qt::CaseInsensitive);
    QString dest = task.ReadString(global, QStringLiteral("Destination"), QString());
    const bool inDest = logName.startsWith(DestPlaceholder, Qt::CaseInsensitive);
    if (inDest && IsVolumeAvailable(dest)) {
        const int count = task.ReadInteger(global, QStringLiteral("BackupCount"), 1);
        const QString volume = task.ReadString(QStringLiteral("Dir000"), QStringLiteral("Volume"), QString());
        dest = ExpandLogNamePlaceholders(ResolveVolumePath(dest, false), volume, count);
    }
    // Without a destination the log's place is unknown: the name keeps "%dest%" rather than becoming a
    // file in the root folder.
    if (inDest && dest.isEmpty())
        dest = DestPlaceholder;
    const QString result = ReplaceTaskPlaceholders(logName, dest);
    if (IsAbsolutePath(result) || result.startsWith(DestPlaceholder, Qt::CaseInsensitive))
        return result;
    return GetLogDir() + result;
}

QString ReplaceTaskPlaceholders(const QString& Name, const QString& Dest)
{
    // All date values from one reading of the clock, in the forms the placeholder routine writes them; its
    // "%yaw%" takes the ISO week-year, so the last days of December in week 1 count to the next year.
    const QStringList now =
        ReplaceDatePlaceholders(QStringLiteral("%date%|%time%|%yaw%|%year%|%month%"), 0).split(u'|');
    const std::array<std::function<QString()>, TaskLogPlaceholders.size()> values = {
        [&] { return now[0]; },
        [&] { return now[1]; },
        [&] { return now[2]; },
        [&] { return now[3] + u'-' + now[4]; },
        [&] { return now[3]; },
        [] { return GetCurrentUserName(); },
        [] { return GetLocalComputerName(); },
        [&] { return Dest; },
        [&] { return ExtractFileDrive(Dest); },
        [&] { return VolumeLabelOf(Dest); }};
    QString name = Name;
    for (size_t i = 0; i < TaskLogPlaceholders.size(); ++i) {
        const QLatin1String placeholder(TaskLogPlaceholders[i]);
        // The drive and volume look-ups ask the mount table: only for placeholders that occur.
        if (name.contains(placeholder, Qt::CaseInsensitive))
            name.replace(placeholder, values[i](), Qt::CaseInsensitive);
    }
    return name;
}

QString ExpandLogNamePlaceholders(const QString& Text, const QString& Volume, int Counter)
{
    QString text = Text;
    text.replace(QStringLiteral("%volume%"), Volume, Qt::CaseInsensitive);
    const QString evar = QStringLiteral("%evar");
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.indexOf(evar, from, Qt::CaseInsensitive);
        if (start < 0)
            break;
        const qsizetype close = text.indexOf(u'%', start + 1);
        if (close < 0)
            break;
        const QString value = GetEnvVarArg(text.sliced(start, close - start + 1));
        if (value.isEmpty()) {
            from = close + 1;
            continue;
        }
        // The value is not searched again, whatever it holds.
        text.replace(start, close - start + 1, value);
        from = start + value.size();
    }
    return ReplaceDatePlaceholders(text, Counter);
}

QString GetEnvVarArg(const QString& Text)
{
    const qsizetype open = Text.indexOf(u'(');
    if (open < 0)
        return QString();
    const qsizetype close = Text.indexOf(u')', open + 1);
    if (close <= open + 1)
        return QString();
    return qEnvironmentVariable(Text.sliced(open + 1, close - open - 1).toLocal8Bit().constData());
}

// --- Volume-name paths ---

int VolumeToDrive(QString& Path, QString& Label, bool Ask)
{
    if (Path.isEmpty())
        return VolumeResult::NotFound;
    QString label;
    QString rest;
    if (!Path.startsWith(u':'))
        return VolumeResult::NoVolume;
    // ":LABEL" without the closing colon names no volume.
    if (!SplitVolumePath(Path, label, rest))
        return VolumeResult::NotFound;
    Label = label;
    QString root = FindDriveByLabel(label);
    // An empty label can never be found, so there is nothing to insert.
    if (Ask && !label.trimmed().isEmpty()) {
        const QString prompt = SafeFormat(Tr("Volume %s not found!\r\nPlease insert medium!"), u'"' + label + u'"');
        while (root.isEmpty() && RetryDialog(prompt))
            root = FindDriveByLabel(label);
    }
    if (root.isEmpty())
        return VolumeResult::NotFound;
    Path = root + TrimLeadingChar(rest, PathDelim);
    return VolumeResult::Found;
}

QString ResolveVolumePath(const QString& Path, bool Ask)
{
    QString path = Path;
    QString label;
    return VolumeToDrive(path, label, Ask) == VolumeResult::Found ? path : Path;
}

bool IsVolumeAvailable(const QString& Path)
{
    QString path = Path;
    QString label;
    return VolumeToDrive(path, label, false) != VolumeResult::NotFound;
}

bool GetVolumeNameOfPath(const QString& Path, QString& Label)
{
    QString label;
    QString rest;
    if (!SplitVolumePath(Path, label, rest) || label.isEmpty())
        return false;
    Label = label;
    return true;
}

QString GetDriveTemplate()
{
    return LanguageCode().compare(QStringLiteral("de"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Lw?")
                                                                                  : QStringLiteral("Drv?");
}

QString DriveToFolderName(const QString& Template, const QString& Path)
{
    if (Path.startsWith(QStringLiteral("//")))
        return AddPathDelimiter(Path.sliced(2));
    QString letter;
    if (!GetVolumeNameOfPath(Path, letter))
        letter = GetDriveLetter(Path);
    if (letter.isEmpty())
        return AddPathDelimiter(Path);
    // A label may hold characters that no folder name can.
    letter = MakeValidFileName(letter, u'_');
    const qsizetype mark = Template.indexOf(u'?');
    const QString name = mark < 0 ? Template + letter : QString(Template).replace(mark, 1, letter);
    return AddPathDelimiter(name);
}

// --- Command lines and results ---

QString MakeOption(const QString& Name)
{
    return QStringLiteral(" /") + Name;
}

QString MakeStrOption(const QString& Name, const QString& Value)
{
    return u' ' + JoinCommandLine({u'/' + Name + u':' + Value});
}

QString MakeIntOption(const QString& Name, qint64 Number)
{
    return MakeStrOption(Name, QString::number(Number));
}

QString GetBackupResultText(int Code)
{
    static const char* const texts[] = {QV_TR_NOOP("Task not found"),
                                        QV_TR_NOOP("Destination path not found"),
                                        QV_TR_NOOP("Source directory not found"),
                                        QV_TR_NOOP("Errors during backup"),
                                        QV_TR_NOOP("The backup was aborted by the user or due to an error"),
                                        QV_TR_NOOP("Invalid task configuration")};
    const int errorClass = (Code & MainProgramResultFlag) != 0 ? (Code & 0xFF) : Code;
    const char* text = errorClass >= 1 && errorClass <= 6 ? texts[errorClass - 1] : QV_TR_NOOP("Unexpected error");
    return Tr(text) + u'!';
}

// --- Help, captions and texts ---

QString GetHelpFileName()
{
    // The build defines the build tree's and the installation's help folders.
    const QStringList candidates = {QDir::cleanPath(ProgramDir() + QStringLiteral("../share/quorvane/help")),
                                    QStringLiteral(QV_BUILD_HELP_DIR), QStringLiteral(QV_INSTALL_HELP_DIR)};
    QString folder = ProgramDir();
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir()) {
            folder = AddPathDelimiter(candidate);
            break;
        }
    }
    const QString html = QStringLiteral("html");
    const QString translated = folder + ChangeExtension(Tr("qve-help.chm"), html);
    if (QFileInfo::exists(translated))
        return translated;
    return folder + ChangeExtension(QStringLiteral("qve-help.chm"), html);
}

QString GetOrdinalText(int N)
{
    static const char* const firstThree[] = {QV_TR_NOOP("1st "), QV_TR_NOOP("2nd "), QV_TR_NOOP("3rd ")};
    if (N == 0)
        return Tr("no ");
    if (N >= 1 && N <= 3)
        return Tr(firstThree[N - 1]);
    const int last = N % 10;
    const int tens = N % 100;
    if (last >= 1 && last <= 3 && (tens < 11 || tens > 13)) {
        // 21, 32, 103, ... end like 1, 2, 3: the translated ending after the digit.
        const QString ordinal = Tr(firstThree[last - 1]);
        if (ordinal.startsWith(QChar(u'0' + last)))
            return QString::number(N) + ordinal.sliced(1);
    }
    return QString::number(N) + Tr("th ");
}

QString GetWindowCaption(const QString& Text, const QString& FileName)
{
    QString caption = DisplayName();
    if (!Text.isEmpty())
        caption += QStringLiteral(" - ") + Text;
    if (!FileName.isEmpty())
        caption += QStringLiteral(" [") + QFileInfo(FileName).fileName() + u']';
    return caption;
}

QString GetUserNameText()
{
    return Tr("User name: ") + QvGlobals().UserName;
}

QString GetBitnessText()
{
    return Is64BitProcess() ? Tr(" - 64-bit") : Tr(" - 32-bit");
}

QString GetProgramNameText(int Parts)
{
    QString text = DisplayName() + GetBitnessText();
    if (Parts > 0)
        text += QStringLiteral(" (") + GetVersionText(Parts, QStringLiteral("0.0.0.0")) + u')';
    return text;
}

QString GetAboutText(const QString& OtherFile, const QString& DateText, int Parts)
{
    const QString lineBreak = QStringLiteral("\r\n");
    QString text =
        DisplayName() + GetBitnessText() + QStringLiteral(" (") + Tr("Version") + u' ' + ProgramVersionInfo().Version +
        QStringLiteral(") - ") + DateText + lineBreak + Tr("Made by the Quorvane developers") + lineBreak +
        SafeFormat(Tr("Help: the Help button or F1 in each program, or the pages starting at %s"), GetHelpFileName());
    TFileVersionInfo other;
    if (!OtherFile.isEmpty() && ReadFileVersionInfo(OtherFile, other)) {
        text += lineBreak + Tr("Part of program package:") + lineBreak + other.InternalName + GetBitnessText();
        if (Parts > 0)
            text += QStringLiteral(" (") + VersionText(other.Version, Parts) + u')';
    }
    return text;
}

int CompareDateTimeStrings(const QString& A, const QString& B)
{
    const QDateTime a = ParseDateTimeText(A);
    const QDateTime b = ParseDateTimeText(B);
    if (!a.isValid() || !b.isValid())
        return CompareValues(a.isValid(), b.isValid());
    return CompareValues(a, b);
}

int CompareSizeStrings(const QString& A, const QString& B)
{
    return CompareValues(ParseByteSize(A), ParseByteSize(B));
}
