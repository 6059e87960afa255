#pragma once

// The dialog "Select Scheduled Task": the scheduled tasks of the scheduler's current folder that run a given
// program, with the properties and the schedule of the chosen one. The user switches a task on or off, runs
// or stops it, deletes it, and picks the task and trigger to edit. The list, its texts and its order come from
// TSchedTaskList (scheduler/SchedTaskList.h); the actions go through the scheduler (WinTaskScheduler.h).
//
// Setup fills the dialog and tells whether any task is listed, Collect gives the result and the chosen task
// and trigger; Execute shows the dialog between the two. Results: mrOK (1) edit task ATaskIndex (its folder
// index) at trigger ATrgIndex (-1 when it has none); mrCancel (2) closed; mrYes (6) nothing to edit: no task
// chosen, or a task was deleted while the dialog was open; mrNo (7) no task of the program, nothing shown.

#include "foundation/ShowMessageDlg.h"
#include "scheduler/SchedTaskList.h"

#include <QDialog>
#include <QString>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TSelectSchedTaskDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TSelectSchedTaskDialog(QWidget* Parent = nullptr);
    ~TSelectSchedTaskDialog() override;

    // Lists the tasks of Scheduler that run AFilter and selects the first; the number of listed tasks.
    int Setup(const QString& ATitle, TWinTaskScheduler& Scheduler, const QString& AFilter);
    // The dialog's result after it was closed with Closed (mrOK or mrCancel), with the chosen task and trigger.
    TModalResult Collect(TModalResult Closed, int& ATaskIndex, int& ATrgIndex) const;
    TModalResult Execute(const QString& ATitle, TWinTaskScheduler& Scheduler, const QString& AFilter, int& ATaskIndex,
                         int& ATrgIndex);

    // The user's actions.
    void EditClick();
    void DeleteClick();
    void RunClick();
    void EnableClick();
    // A click on a column header: sorts by it, a new column by name ascending, by status or time descending,
    // the same column the other way round.
    void SortClick(int Column);
    // The timer's tick: lists the tasks again when a state changed outside the dialog.
    void UpdateTick();

    // The folder index of the task shown in the details, -1 for none.
    int SelectedTaskIndex() const { return FSelectedTaskIndex; }
    bool Changed() const { return FChanged; }

    QTreeWidget* lvTasks;
    QLabel* laProblems;
    QGroupBox* gbDetails;
    QLineEdit* edApplication;
    QLineEdit* edParameters;
    QLineEdit* edWorkDir;
    QLineEdit* edComment;
    QLineEdit* edCreator;
    QLineEdit* edStatus;
    QLineEdit* edUserAccount;
    QLabel* laMissing;
    QLabel* laEnabled;
    QCheckBox* tsStatus;
    QLabel* laSchedule;
    QListWidget* lbTriggers;
    QPushButton* btbEdit;
    QPushButton* btnDelete;
    QToolButton* btbRun;
    QPushButton* btbCancel;
    QTimer* tmUpdate;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    // Lists the tasks again (with Refresh read from the store), keeps the sort and selects the task shown
    // before, else the first.
    int LoadTaskList(bool Refresh);
    void ShowTaskDetails();
    void SetRunState(const TWinRegisteredTask* Task);
    TWinRegisteredTask* SelectedTask() const;
    void SetField(QLineEdit* Edit, const QString& Text);
    void ApplySort();
    void FitColumns();

    TWinTaskScheduler* FScheduler = nullptr;
    std::unique_ptr<TSchedTaskList> FList;
    int FSelectedTaskIndex = -1;
    QString FSelectedName;
    bool FChanged = false;
    int FSortColumn = -1;
    bool FDescending = false;
    // The full texts of the detail fields, shortened to the fields' widths.
    std::vector<std::pair<QLineEdit*, QString>> FFieldTexts;
};

// Runs the dialog of its own; see TSelectSchedTaskDialog for the results.
TModalResult SelectSchedTask(const QString& ATitle, TWinTaskScheduler& Scheduler, const QString& AFilter,
                             int& ATaskIndex, int& ATrgIndex);
