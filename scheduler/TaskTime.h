#pragma once

// The text forms in which task definitions keep their date-times and durations: ISO 8601 date-times with an
// optional zone suffix ("2024-03-05T08:30:00", "...+01:00", "...Z") and ISO 8601 durations ("PT1H30M", "P2D").
// A date-time value is a local QDateTime; an invalid one stands for "no date" (the zero date of stored
// files).

#include <QDateTime>
#include <QString>

// True for the value that stands for "no date": invalid, or before 1899-12-31.
bool IsNoDate(const QDateTime& Value);

// Takes the first run of decimal digits from S: S loses everything up to the end of that run and the
// number is returned (saturated at 0xFFFFFFFF). Without a digit S is emptied and the result is 0.
quint32 ExtractNextNumber(QString& S);

// The date-time of an ISO text (year, month, day, hour, minute, second; missing numbers are 0). HasZone
// tells whether a zone suffix ("Z", "+hh:nn", "-hh:nn") follows the seconds; the zone is not applied, the
// value is the written clock time. A text that names no valid date-time gives an invalid value.
QDateTime ParseIsoDateTime(const QString& S, bool& HasZone);
QDateTime IsoToDateTime(const QString& S);

// Value as "yyyy-MM-ddThh:mm:ss"; with UseZone followed by "Z" or "+hh:nn"/"-hh:nn", the offset from UTC that
// the local time zone has at that date. No date gives an empty text.
QString DateTimeToIso(bool UseZone, const QDateTime& Value);

// Value in the user's date and time patterns; an empty text before 2000-01-01.
QString DateTimeToDisplay(const QDateTime& Value);

// The seconds of an ISO duration ("P", days "D", then after "T" hours "H", minutes "M", seconds "S");
// 0 for a text that is no such duration (weeks, years and months included).
quint32 DurationToSeconds(const QString& S);

// The ISO duration of N seconds; 0 gives an empty text.
QString SecondsToDuration(quint32 N);

// S without the double quotes that enclose it (a doubled quote inside stands for one).
QString DequotePath(const QString& S);
