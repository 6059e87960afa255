#pragma once

// Dates as the programs show them: one numeric form in the order of the locale's short date, with the year in
// four digits ("dd.MM.yyyy", "MM/dd/yyyy", "yyyy-MM-dd"). It is the one form of every window, date picker and
// log line; foundation/QvSettings.h sets the pickers' pattern from it when a program starts. Files keep dates in
// ISO form, whatever the language.

#include <QLocale>
#include <QString>

class QDate;

// Qt date pattern with each run of the letter Letter (outside quoted text) replaced by Replacement when the
// run is Length letters long, or of any length when Length is 0.
QString ReplaceFieldRuns(const QString& Pattern, QChar Letter, qsizetype Length, const QString& Replacement);

// The letters of a Qt date or time format, without its quoted literal text.
QString FormatLetters(const QString& Format);

// The order of day, month and year in Locale's short date: 0 month-day-year, 1 day-month-year, 2 year first.
int LocaleDateOrder(const QLocale& Locale = QLocale());
// The date pattern of an order of LocaleDateOrder: "MM/dd/yyyy", "dd.MM.yyyy", any other "yyyy-MM-dd".
QString DatePatternOfOrder(int DateOrder);
// The date pattern of Locale: DatePatternOfOrder(LocaleDateOrder(Locale)).
QString LocaleDatePattern(const QLocale& Locale = QLocale());
// Date in the form of LocaleDatePattern.
QString LocaleDateText(const QDate& Date, const QLocale& Locale = QLocale());
