#pragma once

// The filter dialog: edits a name filter (transfer/TextFilter.h) - whether it is off, lets only the matching names
// pass or all but them, and its text as a list of wildcard masks or one regular expression. For a mask list it
// keeps the leading "+" that makes every mask required in step with "Evaluate multiple expressions by". The
// filter texts entered are kept as a history in a section of an ini file.
//
// The filter given to Execute changes only when the dialog closes with OK, and then only to a filter whose text
// was accepted: a text that cannot be used keeps the dialog open with an error box.

#include "transfer/TextFilter.h"

#include <QDialog>
#include <QPoint>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class THistoryCombo;

namespace QvPortable {

class TFilterDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TFilterDialog(QWidget* Parent = nullptr);
    ~TFilterDialog() override;

    // Remembers where the history lives and, when both names are given, loads it from there. The history is
    // written back there when the dialog goes, after OK as after Cancel; other keys of the section stay.
    void LoadFromIni(const QString& IniName, const QString& IniSection);

    // Shows the dialog for AFilter; on OK AFilter receives the edited filter and the result is true.
    //   Titel: caption; Desc: caption of the filter's group; ShowRegular: whether a regular expression may be
    //   chosen (without it the filter is always a mask list); ShowListBtn: whether "Edit expressions" is shown.
    bool Execute(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowRegular, bool ShowListBtn,
                 TTextFilter& AFilter);
    // Everything Execute does before the dialog is shown.
    void Setup(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowRegular, bool ShowListBtn,
               const TTextFilter& AFilter);
    // After OK: the filter as confirmed.
    void Collect(TTextFilter& AFilter) const;

    // The check of OK: builds the filter from the controls; a text the filter refuses shows the error box and
    // gives false, and the confirmed filter stays as it was.
    bool ConfirmFilter();
    // OK closes only after the filter was confirmed.
    void accept() override;

    // "Edit expressions": the masks of the combo's text edited as a list.
    void EditExpressions();

    QGroupBox* gbFilter;
    QRadioButton* NoMaskBtn;
    QRadioButton* IncMaskBtn;
    QRadioButton* ExcMaskBtn;
    QLabel* lbMask;
    THistoryCombo* cbFilter;
    QPushButton* btnEditMask;
    QGroupBox* rgEval;
    QRadioButton* rbOr;
    QRadioButton* rbAnd;
    QCheckBox* RegExpCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    // The rules that follow the chosen mode.
    void ModeChanged();
    void RegularChanged(bool Checked);
    void EvalClicked();
    void EntryChosen(int Index);
    void ShowEvalOf(const QString& Text);

    TTextFilter FFilter{true, true};
};

// Where the filter dialogs of this program keep their history: the section IniSection of the file IniName.
void SetFilterDialogIni(const QString& IniName, const QString& IniSection);

// Runs a filter dialog of its own with the history set by SetFilterDialogIni; true on OK, when AFilter holds the
// edited filter. Without APos the dialog is centred.
bool EditTextFilter(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowRegular, bool ShowListBtn,
                    TTextFilter& AFilter);
bool EditTextFilter(const QString& Titel, const QString& Desc, bool ShowRegular, bool ShowListBtn,
                    TTextFilter& AFilter);

} // namespace QvPortable
