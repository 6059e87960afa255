/*
 * Keeps the items of an editable combo box in step with a history list, which is the master of the
 * two. Changes go to FHistoryList first, and UpdateList then rebuilds the items and the look from
 * it. The focus events compare the text on entering with the text on leaving and may add it to the
 * history. The ini names, given by the setters or by LoadFromIni, also decide whether the
 * destructor saves.
 */
#include "foundation/gui/HistoryCombo.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/gui/ListUtils.h"
#include "platform/MemIniFile.h"
#include "platform/WinErrors.h"

#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalBlocker>

THistoryCombo::THistoryCombo(QWidget* AOwner) : QComboBox(AOwner), FHistoryList(std::make_unique<THistoryList>())
{
    setEditable(true);
    // The history decides where an entered text goes, not the combo box.
    setInsertPolicy(QComboBox::NoInsert);
}

THistoryCombo::~THistoryCombo()
{
    if (FIniFileName.isEmpty() || FIniSection.isEmpty())
        return;
    // A destructor has no caller to return the error to, so a failed save is only logged.
    const int error = FHistoryList->SaveToIni(FIniFileName, FIniSection, FEraseSection);
    if (error != WinError::Success)
        qCWarning(lcIni, "History of [%s] not saved to %s: %s", qUtf8Printable(FIniSection),
                  qUtf8Printable(FIniFileName), qUtf8Printable(SystemErrorMsg(error)));
}

void THistoryCombo::AddItem(const QString& S)
{
    FHistoryList->AddString(S);
    UpdateList();
}

void THistoryCombo::AddItemObject(const QString& S, const QVariant& AObject)
{
    FHistoryList->AddStringObject(S, AObject);
    UpdateList();
}

void THistoryCombo::DeleteItem(const QString& S)
{
    FHistoryList->RemString(S);
    UpdateList();
}

int THistoryCombo::FindItem(const QString& AText) const
{
    // The index is one of the history; it fits the combo's items as long as UpdateList has run
    // after the last change.
    const QStringList& entries = FHistoryList->Strings();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].startsWith(AText, Qt::CaseInsensitive))
            return static_cast<int>(i);
    }
    return -1;
}

void THistoryCombo::UpdateList()
{
    {
        // Renewing the items is no edit of the text: listeners hear nothing.
        const QSignalBlocker blocker(this);
        // Clearing an editable combo box empties its edit field too, so the text is put aside
        // first.
        const QString text = currentText();
        clear();
        for (int i = 0; i < FHistoryList->Count(); ++i)
            addItem(FHistoryList->Strings()[i], FHistoryList->Objects(i));
        // Without a match the index becomes -1, which empties the edit field; the text therefore
        // has to be set after this call.
        setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
        setEditText(text);
    }
    SetComboStyle(this, FHistoryList->Count() == 0 || FReadOnly ? TComboStyle::Simple : TComboStyle::DropDown);
}

void THistoryCombo::LoadFromIni(const QString& IniName, const QString& IniSection)
{
    // The names are kept even when the file does not exist yet, so the destructor still saves the
    // history under them.
    FIniFileName = IniName;
    FIniSection = IniSection;
    if (IniSection.isEmpty() || !QFileInfo::exists(IniName))
        return;
    FHistoryList->LoadFromIni(IniName, IniSection);
    UpdateList();
}

void THistoryCombo::LoadFromIni(const TMemIniFile& IniFile, const QString& IniSection)
{
    // FIniFileName and FIniSection stay as they were: loading this way does not arrange for saving
    // on destruction.
    FHistoryList->LoadFromIni(IniFile, IniSection);
    UpdateList();
}

void THistoryCombo::SaveToIni(TMemIniFile& IniFile, const QString& IniSection, bool Erase) const
{
    FHistoryList->SaveToIni(IniFile, IniSection, Erase);
}

void THistoryCombo::AssignList(const QStringList& AList)
{
    FHistoryList->AssignList(AList);
    UpdateList();
}

void THistoryCombo::Loaded()
{
    if (FIniFileName.isEmpty() || FIniSection.isEmpty())
        return;
    FHistoryList->LoadFromIni(FIniFileName, FIniSection);
    UpdateList();
}

void THistoryCombo::SetMaxItems(int Value)
{
    // A new limit changes the items only when it cuts entries off, which shows in the count.
    const int count = FHistoryList->Count();
    FHistoryList->SetMaxLen(Value);
    if (FHistoryList->Count() != count)
        UpdateList();
}

void THistoryCombo::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    lineEdit()->setReadOnly(Value);
    // The look depends on FReadOnly and is renewed by UpdateList.
    UpdateList();
}

void THistoryCombo::showPopup()
{
    // A simple combo box has nothing to drop down.
    if (ComboStyle(this) == TComboStyle::DropDown)
        QComboBox::showPopup();
}

void THistoryCombo::focusInEvent(QFocusEvent* Event)
{
    QComboBox::focusInEvent(Event);
    // Coming back from the drop-down list is no new entering: a text chosen there counts as a change.
    if (!FModified && Event->reason() != Qt::PopupFocusReason)
        FSaveText = currentText();
}

void THistoryCombo::focusOutEvent(QFocusEvent* Event)
{
    QComboBox::focusOutEvent(Event);
    // Opening the drop-down list takes the focus without leaving the control.
    if (Event->reason() == Qt::PopupFocusReason)
        return;
    // If "Mail" was remembered, leaving with "mail" gives false and leaving with "Mails" gives
    // true.
    FModified = currentText().compare(FSaveText, Qt::CaseInsensitive) != 0;
    if (FAutoUpdate) {
        // Done whether or not the text was modified.
        FHistoryList->AddString(currentText());
        UpdateList();
    }
}
