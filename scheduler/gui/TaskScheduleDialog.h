#pragma once

// The "Scheduled Task Wizard": finds or creates one scheduled task of the suite and edits its command line
// (the settings page, for the main program's tasks), one of its triggers (the schedule page) and the account
// it runs under (the user page), then registers it. QvMail and QvStarter create one wizard at start, hand it
// their scheduler (InitTaskScheduler) and call Execute whenever a task is to be made or changed.
//
// Execute is Setup, the modal dialog and Finish; tests call Setup, set the pages' controls, and call Next and
// Finish without a modal loop. The values behind the pages are scheduler/TaskOptions.h and
// scheduler/TaskWizard.h.
//
// The dialogs the wizard opens are reached through callbacks. The advanced trigger settings, the error actions
// and the pick list of the program's tasks are the dialogs of this library unless the caller replaces them; the
// starter's shortcut dialog is the caller's. A button whose callback is missing stays disabled.

#include "scheduler/TaskOptions.h"
#include "scheduler/TaskWizard.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;
class TCheckComboBox;
class TWinTaskScheduler;
class TWinRegisteredTask;

// Results of Execute.
constexpr int WizardRegistered = 1;
constexpr int WizardCancelled = 2;
constexpr int WizardLogonError = 4;
constexpr int WizardNothingToEdit = 6;
constexpr int WizardNoStarterTask = 7;

// The text for a failed connection to the scheduler with result Code.
QString TaskSchedulerErrorText(qint32 Code);

class TTaskScheduleDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TTaskScheduleDialog(QWidget* Parent = nullptr);
    ~TTaskScheduleDialog() override;

    void InitTaskScheduler(TWinTaskScheduler* ATaskSchedule) { TaskSchedule = ATaskSchedule; }
    bool IsAvailable() const { return TaskSchedule != nullptr; }

    // The number (from 1) of the first task whose free data text is the action's word + "-" + UserId, case
    // ignored; 0 when none.
    int GetUserTask(TQvAction AQvAction, const QString& UserId);
    // "Status: ...", "Last run time: ...", "Next run time: ..." of task number AIndex (from 1); empty outside.
    QString GetStatus(int AIndex);
    void RunTask(int AIndex);
    void DeleteTask(int AIndex);

    // A task that GetActiveTasks lists: its name and its position in the folder (from 0).
    struct TActiveTask
    {
        QString Name;
        int Index = 0;
        bool operator==(const TActiveTask&) const = default;
    };
    // Fills AList with the tasks of the folder, switched on or off, whose program ends with AFilter (case ignored, an
    // empty filter takes every program), in folder order. 0, or WizardCancelled (and an empty list) without a
    // scheduler.
    int GetActiveTasks(const QString& AFilter, std::vector<TActiveTask>& AList);
    // Removes trigger ATrgIndex of task number AIndex (from 1; a trigger index out of range removes none) and
    // registers the task again under its account: WizardRegistered; WizardLogonError when the account is refused;
    // WizardCancelled without a scheduler or such a task, or when registering fails. Failures are shown in the error
    // box. No password is asked for: a task runs as the logged-on user only, and one of another account is refused.
    int DeleteTrigger(int AIndex, int ATrgIndex);

    // Makes, picks or edits a task as Request asks (scheduler/TaskWizard.h) and returns one of the results above;
    // TaskIndex and TriggerIndex then tell where the task and its trigger are.
    int Execute(const TWizardRequest& Request);

    // Everything Execute does before the dialog is shown: 0 when it is to be shown, else the result.
    int Setup(const TWizardRequest& Request);
    // Everything after it closed with Ok or not: registers the task and returns the result.
    int Finish(bool Ok);
    // The task's position in the folder (from 0; -1 for a new task not registered yet) and its trigger's, as the
    // last Setup or Finish left them; a cancelled pick list leaves the position of the task it showed.
    int TaskIndex() const { return FTaskIndex; }
    int TriggerIndex() const { return FTriggerIndex; }

    // The pages' values.
    void ShowOptions(const TTaskOptions& Options);
    TTaskOptions CollectOptions() const;
    void ShowSchedule(const TWizardSchedule& Values);
    TWizardSchedule CollectSchedule() const;

    // The buttons at the bottom. Next on the last page checks the task and closes the dialog with OK.
    void Next();
    void Back();
    // 0 settings, 1 schedule (the cycle's page), 2 user.
    int CurrentPage() const;

    // Asks for the name of a new task (default: the one-line text input).
    std::function<bool(const QString& Title, const QString& Prompt, QString& Name)> AskName;
    // The advanced trigger settings dialog; true on OK. Default: "Advanced Schedule Options".
    std::function<bool(TAdvancedSettings& Settings)> EditAdvancedSettings;
    // The error-action dialog for the action Caption after the run; true on OK with the new mask. Default:
    // "Subsequent action" below the error-handling button.
    std::function<bool(const QString& Caption, qint64& Mask)> EditErrorActions;
    // The pick list of the program's tasks: WizardRegistered with the task's number (from 1) and trigger,
    // WizardCancelled (TaskNr: the list's task, from 0), WizardNothingToEdit, WizardNoStarterTask. Default:
    // "Select Scheduled Task" on the tasks that start the running program (ProgramFile).
    std::function<int(const QString& ActionText, int& TaskNr, int& TriggerIndex)> SelectTask;
    // The starter's shortcut dialog on a task's name and arguments; true on OK.
    std::function<bool(QString& Name, QString& Arguments)> EditStarterArguments;
    // The programs the tasks start; empty: the main program, and the running program for QvStarter and QvMail.
    QString MainProgramFile;
    QString ProgramFile;

    QLineEdit* edJobName;
    // Why the task does not run here ("No systemd user manager answers here ..."), shown above the pages while tasks
    // do not run.
    QLabel* laNoManager;
    QStackedWidget* pcMain;
    QWidget* tsProgram;
    QWidget* tsSchedule;
    // Settings page.
    QLabel* laTasks;
    QLineEdit* edTasks;
    QPushButton* btnTask;
    QLineEdit* edIniFile;
    QLineEdit* edWorkDir;
    QPushButton* btWorkDir;
    QCheckBox* cbHide;
    QCheckBox* cbParallel;
    QComboBox* cbxPrompt;
    QSpinBox* reWait;
    QComboBox* cbxPriority;
    QComboBox* cbLog;
    QGroupBox* rgEnd;
    QButtonGroup* FEndGroup;
    QPushButton* bbErrorAction;
    QLineEdit* edOptions;
    QLineEdit* edUserOptions;
    // Schedule page.
    QLabel* laTrigger;
    QGroupBox* rgCycle;
    QButtonGroup* FCycleGroup;
    QCheckBox* cbEnabled;
    QLabel* laStart;
    QCheckBox* cbActivate;
    QDateEdit* dpStart;
    QTimeEdit* tpStart;
    QStackedWidget* pcSteps;
    QRadioButton* rbEveryDay;
    QRadioButton* rbEveryDays;
    QSpinBox* reDays;
    QSpinBox* reWeeks;
    QCheckBox* cbWeekDays[7];
    QRadioButton* rbMonthDays;
    QRadioButton* rbMonthOn;
    TCheckComboBox* ccMonthDays;
    TCheckComboBox* ccMonthStart;
    TCheckComboBox* ccWeekdays;
    QCheckBox* cbMonths[12];
    QCheckBox* cbRandomDelay;
    QSpinBox* reRandomDelay;
    QComboBox* cbxRandomUnit;
    QGroupBox* gbEvent;
    QCheckBox* cbEventDelay;
    QSpinBox* reEventDelay;
    QComboBox* cbxEventUnit;
    QLabel* laUser;
    QPushButton* btnUserEvent;
    QPushButton* btnResetEvent;
    QPushButton* btnAdvanced;
    // User page.
    QLineEdit* leDesc;
    QRadioButton* rbLoggedOn;
    QRadioButton* rbPassword;
    QLineEdit* edUser;
    QLabel* laPwd;
    QLineEdit* edPwd;
    QCheckBox* cbRunLevel;
    // Bottom.
    QPushButton* btnBack;
    QPushButton* btnNext;
    QPushButton* btnCancel;

protected:
    // F1 opens the wizard's help, F11 shows what the focused control is for.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void BuildSettingsPage();
    void BuildSchedulePage();
    QWidget* BuildUserPage();
    void ShowCyclePage();
    void UpdateOptions();
    void UpdateUserControls();
    void ChooseTasks();
    void ChooseWorkDir();
    void ChooseErrorActions();
    void ChooseAdvanced();
    void EditEventQuery();
    // The parts of Setup: the pick list (TaskNr and TriggerIndex receive the picked task); an existing task with
    // the starter's arguments; a new one; the pages filled from the task. 0 to go on, else the result.
    int PickTask(int& TaskNr, int& TriggerIndex);
    int SetupExisting(int TaskNr, int TriggerIndex, int& Trigger);
    int SetupNew(const TWizardRequest& Request, int& Trigger, bool& Retry);
    int ShowTask(int Trigger);
    // Takes a copy of the folder's task at Index to edit; the trigger to edit for TriggerIndex.
    int OpenTask(int Index, int TriggerIndex);
    bool CheckTasks();
    bool CheckTask();
    TWizardCycle Cycle() const;
    QString ExecProgram() const;

    TWinTaskScheduler* TaskSchedule = nullptr;
    TQvAction QvAction = TQvAction::paBackup;
    QString FPath;
    QString FTask;
    QString FTaskName;
    QString FOldName; // a starter task renamed in the shortcut dialog
    QString FPrepared;
    bool ShowProgPage = true;
    bool FNew = false;
    int FTrigger = -1;
    int FTaskIndex = 0;
    int FTriggerIndex = 0;
    qint64 ActErr = 0;
    TAdvancedSettings FAdvanced;
    QString wut;
    QString FLogonUser;
    std::unique_ptr<TWinTask> FNewTask;
};
