#pragma once

// Dates as the programs show them: the locale's short date form with the year in four digits ("dd.MM.yyyy",
// "M/d/yyyy", "d MMM yyyy"), the one form of every window and log line whose form no file fixes.

#include <QLocale>
#include <QString>

class QDate;

// Qt date pattern with each run of the letter Letter (outside quoted text) replaced by Replacement when the
// run is Length letters long, or of any length when Length is 0.
QString ReplaceFieldRuns(const QString& Pattern, QChar Letter, qsizetype Length, const QString& Replacement);

// Locale's short date format with a four-digit year.
QString LocaleDatePattern(const QLocale& Locale = QLocale());
// Date in the form of LocaleDatePattern.
QString LocaleDateText(const QDate& Date, const QLocale& Locale = QLocale());
