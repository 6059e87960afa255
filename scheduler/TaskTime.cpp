#include "scheduler/TaskTime.h"

#include "foundation/LocaleDates.h"
#include "foundation/QvSettings.h"

#include <QTimeZone>

bool IsNoDate(const QDateTime& Value)
{
    static const QDate first(1899, 12, 31);
    return !Value.isValid() || Value.date() < first;
}

quint32 ExtractNextNumber(QString& S)
{
    qsizetype start = 0;
    while (start < S.size() && !(S[start] >= u'0' && S[start] <= u'9'))
        ++start;
    if (start == S.size()) {
        S.clear();
        return 0;
    }
    qsizetype end = start;
    quint64 value = 0;
    while (end < S.size() && S[end] >= u'0' && S[end] <= u'9') {
        // A longer number than a duration or a date can hold saturates instead of wrapping.
        value = std::min<quint64>(value * 10 + static_cast<quint64>(S[end].unicode() - u'0'), 0xFFFFFFFFu);
        ++end;
    }
    S.remove(0, end);
    return static_cast<quint32>(value);
}

QDateTime ParseIsoDateTime(const QString& S, bool& HasZone)
{
    HasZone = false;
    if (S.isEmpty())
        return QDateTime();
    QString rest = S;
    int fields[6];
    for (int& field : fields)
        field = static_cast<int>(std::min<quint32>(ExtractNextNumber(rest), 100000));
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5]);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // Fractional seconds are no zone: only a "Z" or a signed offset marks a boundary written with its zone.
    const QString suffix = rest.trimmed();
    HasZone = suffix.startsWith(u'Z', Qt::CaseInsensitive) || suffix.startsWith(u'+') || suffix.startsWith(u'-') ||
              (suffix.startsWith(u'.') &&
               (suffix.contains(u'Z', Qt::CaseInsensitive) || suffix.contains(u'+') || suffix.contains(u'-')));
    return QDateTime(date, time);
}

QDateTime IsoToDateTime(const QString& S)
{
    bool hasZone = false;
    return ParseIsoDateTime(S, hasZone);
}

QString DateTimeToIso(bool UseZone, const QDateTime& Value)
{
    if (IsNoDate(Value))
        return QString();
    const QDateTime local(Value.date(), Value.time());
    QString text = local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (UseZone) {
        // The offset the value itself has, so that a boundary on the other side of a daylight-saving change
        // keeps the clock time it was given.
        const int minutes = local.offsetFromUtc() / 60;
        if (minutes == 0)
            text += u'Z';
        else
            text += QStringLiteral("%1%2:%3")
                        .arg(minutes < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                        .arg(std::abs(minutes) / 60, 2, 10, QLatin1Char('0'))
                        .arg(std::abs(minutes) % 60, 2, 10, QLatin1Char('0'));
    }
    return text;
}

QString DateTimeToDisplay(const QDateTime& Value)
{
    if (!Value.isValid() || Value < QDateTime(QDate(2000, 1, 1), QTime(0, 0)))
        return QString();
    const auto& patterns = QvGlobals().DateTimePatterns;
    const bool hour12 = patterns[dtpPickerTime].contains(QStringLiteral("tt"));
    return LocaleDateText(Value.date()) + u' ' +
           Value.time().toString(hour12 ? QStringLiteral("hh:mm:ss AP") : QStringLiteral("HH:mm:ss"));
}

quint32 DurationToSeconds(const QString& S)
{
    if (!S.startsWith(u'P', Qt::CaseInsensitive))
        return 0;
    QString rest = S.mid(1);
    quint64 seconds = 0;
    if (!rest.startsWith(u'T', Qt::CaseInsensitive)) {
        const quint32 n = ExtractNextNumber(rest);
        if (!rest.startsWith(u'D', Qt::CaseInsensitive))
            return 0;
        seconds = quint64(n) * 86400;
        rest.remove(0, 1);
        if (!rest.startsWith(u'T', Qt::CaseInsensitive))
            return static_cast<quint32>(std::min<quint64>(seconds, 0xFFFFFFFFu));
    }
    // The time part ("T1H30M"), also after whole days ("P1DT12H"), so that a limit of more than a day keeps
    // its hours.
    while (!rest.isEmpty()) {
        const quint32 n = ExtractNextNumber(rest);
        if (rest.startsWith(u'H', Qt::CaseInsensitive))
            seconds += quint64(n) * 3600;
        else if (rest.startsWith(u'M', Qt::CaseInsensitive))
            seconds += quint64(n) * 60;
        else if (rest.startsWith(u'S', Qt::CaseInsensitive))
            seconds += n;
        if (!rest.isEmpty())
            rest.remove(0, 1);
    }
    return static_cast<quint32>(std::min<quint64>(seconds, 0xFFFFFFFFu));
}

QString SecondsToDuration(quint32 N)
{
    if (N == 0)
        return QString();
    QString text = QStringLiteral("P");
    if (N >= 86400)
        text += QString::number(N / 86400) + u'D';
    const quint32 rest = N % 86400;
    if (rest != 0) {
        text += u'T';
        if (rest / 3600 != 0)
            text += QString::number(rest / 3600) + u'H';
        if (rest % 3600 / 60 != 0)
            text += QString::number(rest % 3600 / 60) + u'M';
        if (rest % 60 != 0)
            text += QString::number(rest % 60) + u'S';
    }
    return text;
}

QString DequotePath(const QString& S)
{
    if (S.size() < 2 || !S.startsWith(u'"'))
        return S;
    QString result;
    for (qsizetype i = 1; i < S.size(); ++i) {
        if (S[i] == u'"') {
            if (i + 1 < S.size() && S[i + 1] == u'"') {
                result += u'"';
                ++i;
                continue;
            }
            // A path such as ""C:\x" dequotes to nothing: its inner text is meant.
            if (result.isEmpty() && S.size() > 2 && S.endsWith(u'"'))
                return S.mid(1, S.size() - 2);
            return result;
        }
        result += S[i];
    }
    // No closing quote: the text is not quoted.
    return S;
}
