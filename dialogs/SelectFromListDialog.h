#pragma once

// The list editor: shows a list of texts and, as its options allow, lets the user add, change, remove, clear,
// reset to a default list and reorder entries, and choose one or several entries.

#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"

#include <QChar>
#include <QDialog>
#include <QFlags>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QWidget;

enum TSelectOption {
    soPrompt = 1,    // show the "Prompt" button, which ends the dialog with mrYes
    soEdit = 2,      // the list can be edited, and the caller's list is updated on OK
    soOrder = 4,     // the entries can be moved up and down
    soMulti = 8,     // several entries can be chosen
    soDelAll = 16,   // show "Remove all"
    soNoConfirm = 32 // remove, clear and reset without asking
};
Q_DECLARE_FLAGS(TSelectOptions, TSelectOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSelectOptions)

// Decides whether a text may become an entry.
using TCheckEntry = std::function<bool(const QString& AText)>;

// The texts chosen in a list: none gives an empty text, several (with Multi) are joined by "|" in list order.
QString SelectedListText(const QStringList& Items, const QList<int>& SelectedRows, bool Multi);
// The entries of a delimited text sorted without regard to case, an entry that differs from an earlier one in
// case only left out.
QStringList SortedDelimitedList(const QString& Text, QChar Delimiter, QChar Quote);

class TSelectFromListDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TSelectFromListDialog(QWidget* Parent = nullptr);

    // Shows the dialog and returns mrOK, mrCancel or mrYes ("Prompt"). Unless it was cancelled, every entry is
    // changed per Convert, SList receives the entries (with soEdit only) and AText the chosen entry or
    // entries (see SelectedListText).
    //   Titel: caption; Desc: the text above the list, its hint and the description when an entry is added or
    //   changed; Hint: the text beside the buttons; ACols: the list's columns (0 for one); Default: the
    //   default list as comma text (empty hides "Default"); AText: the entry selected at start;
    //   ShowCancel: whether "Cancel" is shown; CheckEntry: validates added and changed entries (may be empty).
    TModalResult Execute(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& Hint,
                         TSelectOptions Options, int ACols, TTextChange Convert, const QString& Default,
                         QStringList& SList, QString& AText, bool ShowCancel, const TCheckEntry& CheckEntry);
    // Everything Execute does before the dialog is shown.
    void Setup(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& Hint,
               TSelectOptions Options, int ACols, const QString& Default, const QStringList& SList,
               const QString& AText, bool ShowCancel, const TCheckEntry& CheckEntry);
    // After the dialog closed with Result: as Execute describes.
    void Collect(TModalResult Result, TTextChange Convert, QStringList& SList, QString& AText);

    QStringList Items() const;
    QList<int> SelectedRows() const;

    // The editing actions; Pos is where an input or question box appears.
    void AddItem(const QPoint& Pos);
    void ChangeItem(const QPoint& Pos);
    void RemoveItems(const QPoint& Pos);
    void RemoveAll(const QPoint& Pos);
    void ResetToDefault(const QPoint& Pos);
    void MoveUp();
    void MoveDown();

    QWidget* paList;
    QLabel* lbDesc;
    QListWidget* lbxStringList;
    QWidget* paEdit;
    QGroupBox* gbxEdit;
    QPushButton* btnInsert;
    QPushButton* btnDelete;
    QPushButton* btnEdit;
    QPushButton* btnDefault;
    QPushButton* btnDelAll;
    QGroupBox* gbxMove;
    QPushButton* UpBtn;
    QPushButton* DownBtn;
    QLabel* lbHint;
    QPushButton* btnPrompt;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    bool FEdit = false;
    int dist;
    int hh;
    bool FNoConfirm = false;
    QString DefDelimitedText;
    TCheckEntry FCheckEntry;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void ArrangeControls();
    // The entry's text edited in the one-line input dialog at Pos; on a valid result it replaces the entry
    // at Row, or is appended when Row is -1.
    void EditEntry(const QPoint& Pos, const QString& Title, int Row);
    void SelectRow(int Row);
    // Exchanges the texts of two entries and selects the second one, where the first one's text went.
    void SwapRows(int Row, int OtherRow);
    int SelectedRow() const;
    void DoubleClicked(QListWidgetItem* Item);
    bool Confirm(const QPoint& Pos, const QString& Question) const;

    int FColumns = 0;
};

namespace SelectFromListDlg {

// Execute in a dialog of its own without case change (Convert is not applied); true unless cancelled.
bool Select(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& Hint, TSelectOptions Options,
            int ACols, TTextChange Convert, const QString& Default, QStringList& SList, QString& AText, bool ShowCancel,
            const TCheckEntry& CheckEntry);
// Lets the user choose an entry of SList, with "Prompt" when Prompt is set; mrOK, mrCancel or mrYes.
TModalResult Select(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& Hint, bool Prompt,
                    const QStringList& SList, QString& AText);
// Shows the entries of ListText (delimited by ADel, quoted with AQuote) sorted; on return ListText is that
// sorted list as delimited text. True unless cancelled. Convert is not applied.
bool Select(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& Hint, int ACols,
            TTextChange Convert, const QString& Default, QString& ListText, QChar ADel, QChar AQuote);
// Shows the list without choice and without "Cancel".
void Show(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& Hint, int ACols,
          const QStringList& SList);

} // namespace SelectFromListDlg

// Edits SList with the given options, "Cancel" shown and no validator; true unless cancelled. As with
// SelectFromListDlg::Select, Convert is not applied: the entries keep the case the user typed.
bool EditStringList(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& Hint,
                    TSelectOptions Options, int ACols, TTextChange Convert, const QString& Default, QStringList& SList,
                    QString& AText);
