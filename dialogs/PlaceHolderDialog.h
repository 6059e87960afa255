#pragma once

// The placeholder picker: offers the placeholders that a kind of field may hold (a path, a mail subject, the
// command line of a program run before or after a backup, a log name, a folder name on a portable device,
// a date or time part) as a list of descriptions and returns the chosen placeholder ("%taskname%") for the
// caller to insert.

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QString>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QStackedWidget;
class QWidget;
class TNumUpDown;
class TRangeEdit;

enum TPhType { ptTime, ptPath, ptMail, ptPreEx, ptPostEx, ptBuLog, ptOtherLog, ptPortable };

class TPlaceHolderDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TPlaceHolderDialog(QWidget* Parent = nullptr);
    ~TPlaceHolderDialog() override;

    // Shows the dialog modally: the chosen placeholder, or an empty text when the dialog is cancelled.
    //   APos: top-left corner on the screen; a negative coordinate centres the dialog.
    //   pt: the kind of field; AAction names the action on the mail page ("Placeholder for <AAction>").
    QString Execute(const QPoint& APos, TPhType pt, const QString& AAction);

    // Everything Execute does before the dialog is shown: page, size, caption and place.
    void Setup(const QPoint& APos, TPhType pt, const QString& AAction);
    // The placeholder of the selected item of the page shown now; on the time page the "?" of an
    // alternating placeholder becomes the cycle ("%w#4%").
    QString Collect() const;

    // Selects item Index of the page shown now, as a click on it does (including page switches).
    void SelectItem(int Index);
    // The page shown now and its radio buttons.
    QWidget* ActivePage() const;
    QGroupBox* ActiveGroup() const;

    // Refuses OK while the cycle holds a value outside its range.
    void accept() override;

    QStackedWidget* PageControl;
    QWidget* tsDateTime;
    QWidget* tsTime;
    QWidget* tsPath;
    QWidget* tsSystem;
    QWidget* tsMail;
    QWidget* tsPreExec;
    QWidget* tsPostExec;
    QWidget* tsBuLog;
    QWidget* tsOtherLog;
    QWidget* tsPortable;
    QWidget* pnBottom;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    TRangeEdit* reCycle;
    TNumUpDown* udCycle;

private:
    struct TPage;

    void ShowPage(int PageIndex, int ItemIndex);
    void ItemClicked(int PageIndex, int ItemIndex);
    void FitToPage();

    QList<TPage*> FPages;
    QWidget* FCycleBox; // holds reCycle and udCycle beside the alternating item chosen
};

// Shows a placeholder picker of its own and stores its result (empty when cancelled) in AText.
void SelectPlaceholder(const QPoint& APos, TPhType pt, const QString& AAction, QString& AText);
