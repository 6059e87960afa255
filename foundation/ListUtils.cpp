/*
 * Moves most-recently-used lists between string lists and numbered ini keys. LoadHistory and
 * SaveHistory do the work on an in-memory ini file; the file variants wrap them with opening and
 * writing back, and the shorter variants supply the common limit. AddToHistory keeps a list free
 * of duplicates while the program runs, whereas loading takes the stored values as they are.
 */
#include "foundation/ListUtils.h"

#include "foundation/UnicodeIniFile.h"
#include "platform/MemIniFile.h"
#include "platform/WinErrors.h"

#include <algorithm>

namespace {

// Loading, saving and adding share this limit, so a list kept by AddToHistoryList fits into what
// the other two handle.
constexpr int DefaultMaxCount = 50;

// Loading and saving must both resolve the prefix here, or they would use different keys.
QString KeyPrefix(const QString& Prefix)
{
    return Prefix.isEmpty() ? QStringLiteral("History") : Prefix;
}

// Whether Key names a history entry at Index or beyond: Prefix followed by a decimal index as the writer makes it.
bool IsHistoryKeyFrom(const QString& Key, const QString& Prefix, int Index)
{
    if (!Key.startsWith(Prefix, Qt::CaseInsensitive))
        return false;
    const QString digits = Key.sliced(Prefix.size());
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    // Converting back to text rejects other spellings of a number: "History07" parses as 7, but
    // "7" differs from "07", so that key is not treated as ours.
    return ok && n >= Index && QString::number(n) == digits;
}

} // namespace

int IndexOfText(const QStringList& List, const QString& Text)
{
    for (qsizetype i = 0; i < List.size(); ++i) {
        if (List[i].compare(Text, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

void LoadHistory(const TMemIniFile& IniFile, const QString& Section, const QString& Prefix, QStringList& Strings,
                 int MaxCount, bool ReplaceQuotes)
{
    if (!IniFile.SectionExists(Section))
        return;
    const QString prefix = KeyPrefix(Prefix);
    Strings.clear();
    for (int i = 0; i < MaxCount; ++i) {
        QString value = IniFile.ReadString(Section, prefix + QString::number(i), QString());
        // A gap does not end the loop. With keys 0 and 2 filled and 1 empty, the list gets two
        // entries and the value of key 2 moves to position 1. MaxCount therefore limits the keys
        // tried.
        if (value.isEmpty())
            continue;
        // The flag must match the one used for saving, or entries come back with "#" where they
        // had quotes.
        if (ReplaceQuotes)
            value.replace(u'#', u'"');
        Strings.append(value);
    }
}

void LoadHistoryFromFile(const QString& IniName, const QString& Section, const QString& Prefix, QStringList& Strings,
                         int MaxCount, bool ReplaceQuotes)
{
    const TMemIniFile ini(IniName);
    LoadHistory(ini, Section, Prefix, Strings, MaxCount, ReplaceQuotes);
}

void LoadHistoryList(const QString& IniName, const QString& Section, const QString& Prefix, QStringList& Strings,
                     bool ReplaceQuotes)
{
    LoadHistoryFromFile(IniName, Section, Prefix, Strings, DefaultMaxCount, ReplaceQuotes);
}

void SaveHistory(TMemIniFile& IniFile, const QString& Section, const QString& Prefix, bool Erase,
                 const QStringList& List, int MaxCount, bool ReplaceQuotes)
{
    if (Erase)
        IniFile.EraseSection(Section);
    const QString prefix = KeyPrefix(Prefix);
    // A negative limit counts as 0: nothing is written and the cleanup below then removes every
    // history key.
    const int count = static_cast<int>(std::min<qsizetype>(std::max(MaxCount, 0), List.size()));
    for (int i = 0; i < count; ++i) {
        // A copy, so the quote replacement does not reach the caller's list.
        QString value = List[i];
        if (ReplaceQuotes)
            value.replace(u'"', u'#');
        IniFile.WriteString(Section, prefix + QString::number(i), value);
    }
    // Keys left from a longer list would bring removed entries back on the next load.
    for (const QString& key : IniFile.ReadSection(Section)) {
        // When five entries shrink to three, count is 3, so "History3" and "History4" go while
        // "History0" to "History2" were just rewritten.
        if (IsHistoryKeyFrom(key, prefix, count))
            IniFile.DeleteKey(Section, key);
    }
}

int SaveHistoryToFile(const QString& IniName, const QString& Section, const QString& Prefix, bool Erase,
                      const QStringList& List, int MaxCount, bool ReplaceQuotes)
{
    TMemIniFile ini(IniName);
    // Writing a file that exists but was not read would replace content never seen.
    const int loadError = ini.LoadError();
    if (loadError != WinError::Success && loadError != WinError::FileNotFound)
        return loadError;
    // Taken before SaveHistory touches the content, as the reference for deciding whether a write
    // is needed.
    const QStringList before = ini.GetStrings();
    SaveHistory(ini, Section, Prefix, Erase, List, MaxCount, ReplaceQuotes);
    // A history that changes nothing leaves the file as it is, and makes none.
    if (ini.GetStrings() == before)
        return WinError::Success;
    // Has to come before UpdateFile, and only for a new file, since an existing one keeps its
    // encoding.
    if (loadError == WinError::FileNotFound)
        TUnicodeIniFile::MarkUtf16(ini);
    return ini.UpdateFile();
}

int SaveHistoryList(const QString& IniName, const QString& Section, const QString& Prefix, bool Erase,
                    const QStringList& List, bool ReplaceQuotes)
{
    return SaveHistoryToFile(IniName, Section, Prefix, Erase, List, DefaultMaxCount, ReplaceQuotes);
}

void SaveHistoryToIni(TMemIniFile& IniFile, const QString& Section, const QString& Prefix, bool Erase,
                      const QStringList& List, bool ReplaceQuotes)
{
    SaveHistory(IniFile, Section, Prefix, Erase, List, DefaultMaxCount, ReplaceQuotes);
}

void AddToHistory(QStringList& Strings, const QString& Text, int MaxCount)
{
    if (Text.isEmpty())
        return;
    const int index = IndexOfText(Strings, Text);
    if (index < 0) {
        // A loop, because the list may exceed the limit by several entries: with 7 entries and
        // MaxCount 5 it cuts to 4, and the new one makes 5. The test for an empty list ends it
        // when MaxCount is 0 or less.
        while (!Strings.isEmpty() && Strings.size() >= MaxCount)
            Strings.removeLast();
        Strings.prepend(Text);
    } else {
        // The length does not change, so nothing is cut here. Adding "A" to b, a, c gives A, b, c,
        // with the others in their old order.
        Strings.move(index, 0);
        Strings[0] = Text;
    }
}

void AddToHistoryList(QStringList& List, const QString& Text)
{
    AddToHistory(List, Text, DefaultMaxCount);
}
