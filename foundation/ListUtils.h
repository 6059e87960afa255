#pragma once

// Most-recently-used lists ("histories") kept in string lists and in ini sections.
//
// A history is stored in one section of an ini file, one entry per key: Prefix + index, the index counting from 0
// in decimal without padding, the newest entry at index 0 ("History0", "History1", ...). An empty Prefix means
// "History". Empty values are skipped when reading. With ReplaceQuotes every double quote of an entry is stored
// as "#" and read back as a double quote, so that no value of ours is taken for a quoted one by other readers.
//
// Saving never brings back entries that were removed from a list: the keys of an earlier, longer history in the
// same section are deleted, while other keys of the section stay where they are.
//
// The routines working on a file name read the file into an in-memory ini file and, when saving, write it back
// in the encoding it had, keeping all other sections and keys as they were; a new file is UTF-16 as the suite's.

#include <QString>
#include <QStringList>

class TMemIniFile;

// Position of Text in List compared without regard to case (per character, independent of the locale); -1 when
// it is not there.
int IndexOfText(const QStringList& List, const QString& Text);

// When Section exists: Strings := the non-empty values of the keys Prefix + 0 .. Prefix + (MaxCount - 1). A missing
// section leaves Strings as it is; an existing empty one clears it.
void LoadHistory(const TMemIniFile& IniFile, const QString& Section, const QString& Prefix, QStringList& Strings,
                 int MaxCount, bool ReplaceQuotes);
void LoadHistoryFromFile(const QString& IniName, const QString& Section, const QString& Prefix, QStringList& Strings,
                         int MaxCount, bool ReplaceQuotes);
// LoadHistoryFromFile with MaxCount 50.
void LoadHistoryList(const QString& IniName, const QString& Section, const QString& Prefix, QStringList& Strings,
                     bool ReplaceQuotes);

// Writes the first min(MaxCount, count) entries of List to Prefix + index, after erasing the whole section when
// Erase is set.
void SaveHistory(TMemIniFile& IniFile, const QString& Section, const QString& Prefix, bool Erase,
                 const QStringList& List, int MaxCount, bool ReplaceQuotes);
// SaveHistory on the file IniName. Returns the error code (platform/WinErrors.h): Success when written or when the
// history changes nothing in the file, which is then not written (nor made); a file that exists but cannot be read
// is left alone and its read error returned. A file made here is one of the suite's (TUnicodeIniFile::MarkUtf16).
int SaveHistoryToFile(const QString& IniName, const QString& Section, const QString& Prefix, bool Erase,
                      const QStringList& List, int MaxCount, bool ReplaceQuotes);
// SaveHistoryToFile with MaxCount 50.
int SaveHistoryList(const QString& IniName, const QString& Section, const QString& Prefix, bool Erase,
                    const QStringList& List, bool ReplaceQuotes);
// SaveHistory with MaxCount 50.
void SaveHistoryToIni(TMemIniFile& IniFile, const QString& Section, const QString& Prefix, bool Erase,
                      const QStringList& List, bool ReplaceQuotes);

// Puts Text at the top of Strings. An empty Text is ignored. A Text already in the list (without regard to case)
// moves to the top and takes the new spelling; a new one is inserted at the top after the list was cut to
// MaxCount - 1 entries, so that it holds at most MaxCount entries (at least the new one).
void AddToHistory(QStringList& Strings, const QString& Text, int MaxCount);
// AddToHistory with MaxCount 50.
void AddToHistoryList(QStringList& List, const QString& Text);
