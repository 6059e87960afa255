#pragma once

// Lists kept in settings and task files as a count and numbered entries: "Count=3" with "File000".."File002",
// "TaskCount=2" with the sections [Task00] and [Task01], and the like.
//
// A count read from a file bounds nothing by itself: a damaged file may claim two thousand million entries while
// it holds three, and a loop up to that count (or a list reserved for it) would run for many minutes or take all
// memory. The entries are therefore found among the names the file really holds, and the count only limits
// which of them belong to the list. The count is read as the writers make it: entries at or beyond it are stale
// (left by a list that became shorter, since writers do not always erase them) and are ignored, and entries
// missing below it are skipped; neither is damage. A count that is there but cannot be read (not a number,
// negative) is a damaged file, which the reader says once in its own log; every entry is then left out, and a
// writer that erases them as it saves should not do so unasked.

#include <QList>
#include <QString>
#include <functional>

class TMemIniFile;

struct TNumberedEntries
{
    int Count = 0;      // the count as read (0 when missing or not a valid count)
    QList<int> Indexes; // the entries below Count that the file holds, ascending
    int LeftOut = 0;    // the entries that the file holds when the count cannot be read
    QString Damage;     // empty, or the line saying that the count cannot be read
};

// The entries counted by [CountSection] CountIdent that are keys of Section, an entry's key being Name(index): a
// fixed prefix and a decimal number as the writer makes it ("File007" is entry 7, "File7" is none).
TNumberedEntries ReadNumberedKeys(const TMemIniFile& Ini, const QString& CountSection, const QString& CountIdent,
                                  const QString& Section, const std::function<QString(int)>& Name);
// The same for entries that are sections of the file: [Name(index)].
TNumberedEntries ReadNumberedSections(const TMemIniFile& Ini, const QString& CountSection, const QString& CountIdent,
                                      const std::function<QString(int)>& Name);
