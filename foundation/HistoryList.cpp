/*
 * Keeps a list of recent strings, newest first, each paired by index with an object in a second
 * list of the same length. Edits run inside Change, so both lists are altered together. The
 * entries can also be mirrored at the tail of a caller's string list, behind the items it already
 * had. Saving and loading go through ini helpers and carry the strings only, so loaded entries
 * start with empty objects.
 */
#include "foundation/HistoryList.h"

#include "foundation/ListUtils.h"
#include "platform/MemIniFile.h"

namespace {

const QString HistoryPrefix = QStringLiteral("History");
const QString OneBlank = QStringLiteral(" ");
const QString BlankMark = QStringLiteral("?");

// Works on its own copy, so the list keeps its blank entry while the ini receives "?"; LoadFromIni
// turns the mark back.
QStringList ToIniValues(QStringList Entries)
{
    for (QString& entry : Entries) {
        if (entry == OneBlank)
            entry = BlankMark;
    }
    return Entries;
}

} // namespace

int THistoryList::IndexOf(const QString& S) const
{
    return IndexOfText(FStrings, S);
}

void THistoryList::AddString(const QString& S)
{
    AddStringObject(S, QVariant());
}

void THistoryList::AddStringObject(const QString& S, const QVariant& AObject)
{
    if (S.isEmpty())
        return;
    Change([&] {
        // Removing the old entry first moves a repeated string to the front with its new object:
        // with a limit of 3, adding c to a, b, c gives c, a, b, and then adding d drops b.
        const int index = IndexOf(S);
        if (index >= 0) {
            FStrings.removeAt(index);
            FObjects.removeAt(index);
        }
        FStrings.prepend(S);
        FObjects.prepend(AObject);
        while (FStrings.size() > FMaxLen) {
            FStrings.removeLast();
            FObjects.removeLast();
        }
    });
}

void THistoryList::RemString(const QString& S)
{
    const int index = IndexOf(S);
    if (index < 0)
        return;
    Change([&] {
        FStrings.removeAt(index);
        FObjects.removeAt(index);
    });
}

void THistoryList::ClearAll()
{
    Change([&] {
        FStrings.clear();
        FObjects.clear();
    });
}

void THistoryList::SetMaxLen(int Value)
{
    // A value outside 1 to 100 leaves the present limit in force.
    if (Value < 1 || Value > 100)
        return;
    FMaxLen = Value;
    if (FStrings.size() > FMaxLen) {
        Change([&] {
            FStrings.resize(FMaxLen);
            FObjects.resize(FMaxLen);
        });
    }
}

void THistoryList::SetStrList(QStringList* List)
{
    // Must come before FList and ListSizeBefore change, since it uses both to cut the entries from
    // the old list.
    RemoveItems();
    FList = List;
    ListSizeBefore = FList ? FList->size() : 0;
    AddItems();
}

void THistoryList::SaveToIni(TMemIniFile& IniFile, const QString& IniSection, bool Erase) const
{
    SaveHistory(IniFile, IniSection, HistoryPrefix, Erase, ToIniValues(FStrings), Count(), false);
}

int THistoryList::SaveToIni(const QString& IniName, const QString& IniSection, bool Erase) const
{
    return SaveHistoryToFile(IniName, IniSection, HistoryPrefix, Erase, ToIniValues(FStrings), Count(), false);
}

void THistoryList::LoadFromIni(const TMemIniFile& IniFile, const QString& IniSection)
{
    QStringList entries;
    LoadHistory(IniFile, IniSection, HistoryPrefix, entries, FMaxLen, false);
    for (QString& entry : entries) {
        if (entry == BlankMark)
            entry = OneBlank;
    }
    SetEntries(entries);
}

void THistoryList::LoadFromIni(const QString& IniName, const QString& IniSection)
{
    const TMemIniFile ini(IniName);
    LoadFromIni(ini, IniSection);
}

void THistoryList::AssignList(const QStringList& AList)
{
    // SetEntries does not apply the limit itself, so the surplus is cut here.
    SetEntries(AList.mid(0, FMaxLen));
}

// Entries without objects. The places showing them are renewed as after any other change, so that no menu item
// or copy stands for an entry that is gone.
void THistoryList::SetEntries(QStringList Entries)
{
    Change([&] {
        FStrings = std::move(Entries);
        FObjects = QList<QVariant>(FStrings.size());
    });
}

void THistoryList::RemoveItems()
{
    if (!FList)
        return;
    // With 2 items of its own and 3 entries appended, the list shrinks from 5 back to 2. This
    // relies on the entries still being the last items.
    while (FList->size() > ListSizeBefore)
        FList->removeLast();
}

void THistoryList::AddItems()
{
    if (FList)
        FList->append(FStrings);
}
