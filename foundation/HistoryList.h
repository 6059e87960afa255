#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TMemIniFile;

// A most-recently-used list: the newest entry first and at most MaxLen entries (1..100, 15 by default). Adding an
// entry removes an equal one (compared without regard to case) and puts the new spelling at the top. Each entry
// may carry a value of the caller's, its object.
//
// An outside string list (StrList) can receive copies of the entries: they are appended behind what that list
// held when it was assigned and renewed there after each change. The menu variant (foundation/gui/
// HistoryMenuList.h) shows the entries as numbered menu items in the same way.
//
// Ini form: the keys "History" + index of a section (see foundation/ListUtils.h). An entry of one blank, which
// an ini reader would take for an empty value, is stored as "?".
class THistoryList
{
public:
    THistoryList() = default;
    virtual ~THistoryList() = default;
    THistoryList(const THistoryList&) = delete;
    THistoryList& operator=(const THistoryList&) = delete;

    int Count() const { return static_cast<int>(FStrings.size()); }
    const QStringList& Strings() const { return FStrings; }
    // The object of the entry at Index; an invalid value when the entry has none or Index is out of range.
    QVariant Objects(int Index) const { return FObjects.value(Index); }
    // Position of S compared without regard to case; -1 when it is not there.
    int IndexOf(const QString& S) const;

    // S (with AObject) at the top; an empty S is ignored.
    void AddString(const QString& S);
    void AddStringObject(const QString& S, const QVariant& AObject);
    void RemString(const QString& S);
    void ClearAll();

    int MaxLen() const { return FMaxLen; }
    // Values outside 1..100 are ignored; a smaller maximum drops entries from the end.
    void SetMaxLen(int Value);
    QStringList* StrList() const { return FList; }
    // The list must outlive this object or be unassigned (nullptr) before it goes.
    void SetStrList(QStringList* List);

    // Writes the entries in order (after erasing the section when Erase is set).
    void SaveToIni(TMemIniFile& IniFile, const QString& IniSection, bool Erase) const;
    // The same on the file IniName, written back in its own encoding. Returns the error code (platform/WinErrors.h).
    int SaveToIni(const QString& IniName, const QString& IniSection, bool Erase) const;
    // Replaces the entries by those of the section (at most MaxLen; none when the section is missing).
    void LoadFromIni(const TMemIniFile& IniFile, const QString& IniSection);
    void LoadFromIni(const QString& IniName, const QString& IniSection);
    // Replaces the entries by the first MaxLen strings of AList.
    void AssignList(const QStringList& AList);

protected:
    // Every change of the entries runs between these two: the first takes the copies of the entries out of the
    // places that show them, the second puts the new ones in.
    virtual void RemoveItems();
    virtual void AddItems();

private:
    template <typename Step> void Change(Step&& Modify)
    {
        RemoveItems();
        Modify();
        AddItems();
    }
    void SetEntries(QStringList Entries);

    QStringList FStrings;
    QList<QVariant> FObjects; // one per entry
    int FMaxLen = 15;
    QStringList* FList = nullptr;
    qsizetype ListSizeBefore = 0;
};
