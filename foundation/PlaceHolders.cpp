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

} // namespace

QString ReplaceDatePlaceholders(const QString& Text, int Counter)
{
    const QDateTime now = Clock::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    const QLocale locale;
    // The week-based year: 2020-12-31 and 2021-01-03 lie in week 53 of 2020, 2024-12-30 in week 1 of 2025.
    int weekYear = 0;
    const int week = date.weekNumber(&weekYear);

    QString text = Text;
    const std::array<QString, DatePlaceholders.size()> dateValues = {
        date.toString(QStringLiteral("yyyy-MM-dd")),
        ZeroPaddedStr(4, weekYear) + u'-' + ZeroPaddedStr(2, week),
        RemoveDots(locale.standaloneDayName(date.dayOfWeek(), QLocale::ShortFormat)),
        RemoveDots(locale.standaloneDayName(date.dayOfWeek(), QLocale::LongFormat)),
        QString::number(date.dayOfWeek()),
        ZeroPaddedStr(3, date.dayOfYear()),
        ZeroPaddedStr(2, week),
        ZeroPaddedStr(2, date.day()),
        QString::number(WeekOfMonth(date)),
        ZeroPaddedStr(2, date.month()),
        RemoveDots(locale.standaloneMonthName(date.month(), QLocale::LongFormat)),
        ZeroPaddedStr(4, date.year()),
        GetCurrentUserName(),
        GetLocalComputerName()};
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
