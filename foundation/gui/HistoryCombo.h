#pragma once

#include "foundation/HistoryList.h"

#include <QComboBox>
#include <QString>
#include <memory>

class TMemIniFile;

// An editable combo box whose items are a history list (foundation/HistoryList.h). It remembers its text when it
// gets the focus; when it loses the focus it tells whether the text changed (Modified) and, with AutoUpdate, puts
// the text at the top of its history. A text that matches an item but for case takes the item's spelling when the
// combo box is left, as its completion does. With IniFileName and IniSection set, the history is loaded by Loaded (the
// form calls it once its controls are set up) and saved when the combo is destroyed.
//
// Items are changed through AddItem, DeleteItem, AssignList or the history list followed by UpdateList; items
// added to the combo box directly are not part of the history. The combo box looks simple (no drop-down button)
// while its history is empty or it is read-only.
class THistoryCombo : public QComboBox
{
    Q_OBJECT

public:
    explicit THistoryCombo(QWidget* AOwner = nullptr);
    ~THistoryCombo() override;

    void AddItem(const QString& S);
    void AddItemObject(const QString& S, const QVariant& AObject);
    void DeleteItem(const QString& S);
    // Index of the first entry that starts with AText (without regard to case); -1 when there is none.
    int FindItem(const QString& AText) const;
    // The items become the entries of the history; the text stays as it is.
    void UpdateList();

    // Stores both names; when the file exists and a section is given, loads the history from it.
    void LoadFromIni(const QString& IniName, const QString& IniSection);
    void LoadFromIni(const TMemIniFile& IniFile, const QString& IniSection);
    void SaveToIni(TMemIniFile& IniFile, const QString& IniSection, bool Erase) const;
    void AssignList(const QStringList& AList);
    // Loads the history from IniFileName and IniSection when both are set.
    void Loaded();

    bool AutoUpdate() const { return FAutoUpdate; }
    void SetAutoUpdate(bool Value) { FAutoUpdate = Value; }
    int MaxItems() const { return FHistoryList->MaxLen(); }
    void SetMaxItems(int Value);
    const QString& IniFileName() const { return FIniFileName; }
    void SetIniFileName(const QString& Value) { FIniFileName = Value; }
    const QString& IniSection() const { return FIniSection; }
    void SetIniSection(const QString& Value) { FIniSection = Value; }
    // Whether the section is erased before the history is saved on destruction.
    bool EraseSection() const { return FEraseSection; }
    void SetEraseSection(bool Value) { FEraseSection = Value; }
    THistoryList& HistoryList() const { return *FHistoryList; }
    // Whether the text differed (without regard to case) from the one it had on entering, when the combo box last
    // lost the focus. While it is set, entering again keeps the text remembered before.
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);

    void showPopup() override;

protected:
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    QString FSaveText;
    bool FReadOnly = false;
    bool FModified = false;
    bool FAutoUpdate = true;
    QString FIniFileName;
    QString FIniSection;
    std::unique_ptr<THistoryList> FHistoryList;
    bool FEraseSection = false;
};
