#pragma once

// The history editor: tidies a history list (recent recipients, servers, groups) by removing entries, moving
// them up or down and, when allowed, changing an entry's text. Every entry keeps the value attached to it.
//
// The dialog frees nothing: the values of the entries removed on OK go back to the caller (Removed), which
// frees them when it owns them and ignores them otherwise. On Cancel the list and its values stay as they were.

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

// One entry of a history: its text and the caller's value attached to it (invalid for none).
struct THistEntry
{
    QString Text;
    QVariant Object;

    bool operator==(const THistEntry&) const = default;
};
using THistEntries = QList<THistEntry>;

class TEditHistListDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TEditHistListDialog(QWidget* Parent = nullptr);

    // Shows the dialog; on OK HList becomes the edited list and the result is true.
    //   Titel: replaces the caption "Edit list entries" when not empty; Desc: the text above the list.
    //   ADelete, AEdit: whether "Remove" and "Edit" are shown.
    //   AIndex: the entry selected at start; on OK, with AEdit the entry selected at the end, else the new
    //   position of the entry selected at start (-1 when it was removed).
    //   Removed: receives on OK the values (those that are set) of the removed entries.
    bool Execute(const QPoint& APos, const QString& Titel, const QString& Desc, THistEntries& HList, bool ADelete,
                 bool AEdit, int& AIndex, QList<QVariant>* Removed = nullptr);
    // Everything Execute does before the dialog is shown.
    void Setup(const QPoint& APos, const QString& Titel, const QString& Desc, const THistEntries& HList, bool ADelete,
               bool AEdit, int AIndex);
    // After OK: the list as edited, the index to return and the values of the removed entries.
    void Collect(THistEntries& HList, int& AIndex, QList<QVariant>* Removed) const;

    // The list box's entries with their values.
    THistEntries Entries() const;
    // The selected rows in ascending order.
    QList<int> SelectedRows() const;

    // "Remove": the selected entries go to DelList.
    void RemoveSelected();
    // "Edit": the current entry's text in the one-line input dialog.
    void EditCurrent();
    // Changes the current entry's text to NewText unless another entry has that text already (compared
    // without regard to case); false and an error box then.
    bool ChangeCurrent(const QString& NewText);
    void MoveUp();
    void MoveDown();

    QLabel* lbDesc;
    QListWidget* lbxStringList;
    QPushButton* btnEdit;
    QPushButton* btnDelete;
    QGroupBox* gbxMove;
    QPushButton* UpBtn;
    QPushButton* DownBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // The entries removed during this run.
    THistEntries DelList;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void FillList(const THistEntries& Items, const QList<int>& Selected, int Current);

    bool FEdit = false;
    QString FStartText;
};

// Edits HList in a history editor of its own; see TEditHistListDialog::Execute.
bool EditHistList(const QPoint& APos, const QString& Titel, const QString& Desc, THistEntries& HList, bool ADelete,
                  bool AEdit, int& AIndex, QList<QVariant>* Removed = nullptr);
// Edits a history of plain texts: removing and moving allowed, changing texts not, nothing selected at start.
bool EditHistList(const QPoint& APos, const QString& Titel, const QString& Desc, QStringList& HList);
