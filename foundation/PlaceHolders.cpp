#include "foundation/PlaceHolders.h"

#include "foundation/Clock.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramInfo.h"
#include "foundation/StringUtils.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinShell.h"
#include "platform/KnownFolders.h"

#include <QLocale>

#include <functional>

namespace {

void ReplaceAll(QString& Text, const char* Placeholder, const QString& Value)
{
    Text.replace(QLatin1String(Placeholder), Value, Qt::CaseInsensitive);
}

// The week of the month: weeks run from Monday to Sunday and belong to the month that holds their Thursday,
// so the first days of a month may still lie in the last week of the month before.
int WeekOfMonth(const QDate& Date)
{
    const QDate thursday = Date.addDays(Qt::Thursday - Date.dayOfWeek());
    return (thursday.day() - 1) / 7 + 1;
}

QString CounterValue(const QString& Length, qint64 Position)
{
    bool ok = false;
    const int n = Length.toInt(&ok);
    // A cycle of no length has no value, like a length that is not a number.
    if (!ok || n <= 0)
        return QString();
    const int digits = n < 10 ? 1 : n < 100 ? 2 : 3;
    return ZeroPaddedStr(digits, (Position - 1) % n + 1);
}

// Fills every counter "%K#N%" of one kind K; Kind is "%d#", "%w#", "%m#" or "%v#". A counter without its
// closing "%" stays as it is.
void ReplaceCounters(QString& Text, const QString& Kind, qint64 Position)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = Text.indexOf(Kind, from, Qt::CaseInsensitive);
        if (start < 0)
            return;
        const qsizetype lengthStart = start + Kind.size();
        const qsizetype close = Text.indexOf(u'%', lengthStart);
        if (close < 0)
            return;
        if (close == lengthStart) {
            from = lengthStart;
            continue;
        }
        const QString value = CounterValue(Text.sliced(lengthStart, close - lengthStart), Position);
        Text.replace(Text.sliced(start, close - start + 1), value, Qt::CaseInsensitive);
        from = start + value.size();
    }
}

QString WithoutTrailingDelimiter(const QString& Folder)
{
    return TrimTrailingChar(Folder, PathDelim);
}

// The values of the date placeholders for Date, in the order of DatePlaceholders.
std::array<QString, DatePlaceholders.size()> DateValues(const QDate& Date)
{
    const QLocale locale;
    // The week-based year: 2020-12-31 and 2021-01-03 lie in week 53 of 2020, 2024-12-30 in week 1 of 2025.
    int weekYear = 0;
    const int week = Date.weekNumber(&weekYear);
    return {Date.toString(QStringLiteral("yyyy-MM-dd")),
            ZeroPaddedStr(4, weekYear) + u'-' + ZeroPaddedStr(2, week),
            RemoveDots(locale.standaloneDayName(Date.dayOfWeek(), QLocale::ShortFormat)),
            RemoveDots(locale.standaloneDayName(Date.dayOfWeek(), QLocale::LongFormat)),
            QString::number(Date.dayOfWeek()),
            ZeroPaddedStr(3, Date.dayOfYear()),
            ZeroPaddedStr(2, week),
            ZeroPaddedStr(2, Date.day()),
            QString::number(WeekOfMonth(Date)),
            ZeroPaddedStr(2, Date.month()),
            RemoveDots(locale.standaloneMonthName(Date.month(), QLocale::LongFormat)),
            ZeroPaddedStr(4, Date.year()),
            GetCurrentUserName(),
            GetLocalComputerName()};
}

} // namespace

QString ReplaceDatePlaceholders(const QString& Text, int Counter)
{
    const QDateTime now = Clock::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    const int week = date.weekNumber();

    QString text = Text;
    const std::array<QString, DatePlaceholders.size()> dateValues = DateValues(date);
    for (size_t i = 0; i < DatePlaceholders.size(); ++i)
        ReplaceAll(text, DatePlaceholders[i], dateValues[i]);

    if (Counter > 0) {
        ReplaceCounters(text, QStringLiteral("%d#"), date.dayOfYear());
        ReplaceCounters(text, QStringLiteral("%w#"), week);
        ReplaceCounters(text, QStringLiteral("%m#"), date.month());
        ReplaceCounters(text, QStringLiteral("%v#"), Counter);
    }

    // The unnumbered counters, "%volume%" and "%mode%" have no value here and are removed.
    const std::array<QString, TimePlaceholders.size()> timeValues = {
        ZeroPaddedStr(2, time.hour()) + ZeroPaddedStr(2, time.minute()) + ZeroPaddedStr(2, time.second()),
        ZeroPaddedStr(2, time.hour()),
        ZeroPaddedStr(2, time.minute()),
        QString(),
        QString(),
        QString(),
        QString(),
        GetCurrentUserName(),
        GetLocalComputerName(),
        QString(),
        QString()};
    for (size_t i = 0; i < TimePlaceholders.size(); ++i)
        ReplaceAll(text, TimePlaceholders[i], timeValues[i]);
    return text;
}

QString ReplaceDevicePlaceholders(const QString& Text, const QString& DeviceName)
{
    QString text = Text;
    ReplaceAll(text, DevicePlaceholders[0], DeviceName);
    // The device's date placeholders are the first of the date placeholders, in the same order.
    const std::array<QString, DatePlaceholders.size()> dateValues = DateValues(Clock::currentDateTime().date());
    for (size_t i = 1; i < DevicePlaceholders.size(); ++i)
        ReplaceAll(text, DevicePlaceholders[i], dateValues[i - 1]);
    return text;
}

QString ReplaceFolderPlaceholders(const QString& Text)
{
    if (Text.isEmpty())
        return Text;
    using Folder = std::function<QString()>;
    const auto special = [](int Csidl) { return [Csidl] { return GetSpecialFolderPath(Csidl); }; };
    const auto programFiles = [](int Kind) { return [Kind] { return GetProgramFilesPath(Kind); }; };
    const auto none = [] { return QString(); };
    // Each folder is looked up only when its placeholder occurs.
    const std::array<Folder, FolderPlaceholders.size()> folders = {
        special(Csidl::Personal),
        special(Csidl::AppData),
        special(Csidl::Profile),
        special(Csidl::Desktop),
        special(Csidl::Favorites),
        programFiles(0),
        [] { return ProgramDir(); }, // known from start-up on, also without an application object
        GetCurrentUserName,
        GetLocalComputerName,
        none,
        none};
    const std::array<Folder, EnvFolderPlaceholders.size()> envFolders = {
        special(Csidl::AppData), special(Csidl::LocalAppData),
        GetAllUsersProfileDir,   GetPublicDir,
        programFiles(4),         programFiles(5),
        programFiles(2),         programFiles(3),
        GetAllUsersProfileDir,   special(Csidl::Profile)};

    QString text = Text;
    const auto fill = [&text](const char* Placeholder, const Folder& Value) {
        if (text.contains(QLatin1String(Placeholder), Qt::CaseInsensitive))
            ReplaceAll(text, Placeholder, WithoutTrailingDelimiter(Value()));
    };
    for (size_t i = 0; i < FolderPlaceholders.size(); ++i)
        fill(FolderPlaceholders[i], folders[i]);
    for (size_t i = 0; i < EnvFolderPlaceholders.size(); ++i)
        fill(EnvFolderPlaceholders[i], envFolders[i]);
    return text;
}

QString PlaceholderInsertion(const QString& Path, qsizetype Pos, const QString& Placeholder)
{
    if (Path.isEmpty() || Pos < Path.size() || Path.endsWith(PathDelim))
        return Placeholder;
    return PathDelim + Placeholder;
}

QString GetPathBeforePlaceholder(const QString& Path)
{
    const qsizetype percent = Path.indexOf(u'%');
    if (percent < 0)
        return Path;
    return Path.first(Path.lastIndexOf(PathDelim, percent) + 1);
}

QString RemoveDots(const QString& S)
{
    return RemoveChars(S, QStringLiteral("."));
}
