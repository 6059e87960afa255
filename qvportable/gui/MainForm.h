#pragma once

// QvPortable's main window "Backup files from a portable device": the connected devices, the chosen device's
// properties, its folders as a tree and a folder's files, the copy settings (destination, compression, time slot,
// name filter, overwrite rule, archive bit), the task-file buttons and the progress pane.
//
// The window is a view: the settings (TQvPortableSettings) are read before it exists and handed to it; the device
// list, the open device, task loading, the log and the copy run live in a TPortableSession that the window drives.
// The window shows the session's log, copies its controls into a TCopyJob for "Start backup" and into a
// TDeviceTask for saving a task, and disables every device, task, start and close action while the session is
// busy (a tree read or a copy keeps the event loop running).

#include "qvportable/PortableSession.h"
#include "qvportable/QvPortableSettings.h"

#include <QPoint>
#include <QString>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class THistoryCombo;

namespace QvPortable {

enum TEditStatus { esNew, esChanged, esSaved };

// The image of a file of content type Type in the file list: 3 document ... 17 media cast, -1 none; 0 and 1 are
// the sort marks of the column headers.
int ContentTypeImageIndex(TContentType Type);

class TMainForm : public QWidget
{
    Q_OBJECT

public:
    // Builds the window on the loaded Settings and runs FormCreate.
    explicit TMainForm(TQvPortableSettings Settings, QWidget* Parent = nullptr);
    ~TMainForm() override;

    TPortableSession& Session() { return *FSession; }
    const TQvPortableSettings& Settings() const { return FSettings; }
    const QString& TaskName() const { return FTaskName; }
    TEditStatus EditStatus() const { return FEditStatus; }
    const TTextFilter& Filter() const { return FCopy.Filter; }
    const TTimePeriod& TimePeriod() const { return FCopy.TimeSlot; }

    QListWidget* lbDevices;
    QPushButton* bbRefresh;
    QGroupBox* gbDevice;
    QLabel* laManu;
    QLabel* laDesc;
    QLabel* laType;
    QLabel* laPower;
    QLabel* laFirmware;
    QLabel* imgWarning;
    QTreeWidget* tvObjects;
    QTreeWidget* lvFiles;
    THistoryCombo* edDestDir;
    QPushButton* bbPhDir;
    QPushButton* bbDestDir;
    QGroupBox* paFileProc;
    QCheckBox* cbComp;
    QCheckBox* cbZipComp;
    QLabel* lbComp;
    QListWidget* NoCompList;
    QPushButton* bbNoComp;
    QGroupBox* gbTimeSlot;
    QComboBox* cbTimeSlot;
    QLabel* lbFrom;
    QDateTimeEdit* FromDate;
    QLabel* lbTo;
    QDateTimeEdit* ToDate;
    QSpinBox* reDays;
    QLabel* lbDays;
    QGroupBox* gbFilter;
    QLineEdit* edFilterMask;
    QLabel* lbRegular;
    QPushButton* FilterBtn;
    QGroupBox* rgOverwrite;
    QRadioButton* rbOverwrite[OverwriteRuleCount];
    QCheckBox* cbArchive;
    QPushButton* bbReset;
    QPushButton* bbOpen;
    QPushButton* bbSave;
    QPushButton* bbSaveAs;
    QPushButton* bbShortcut;
    QPushButton* bbStart;
    QPushButton* bbHelp;
    QPushButton* bbInfo;
    QPushButton* bbQuit;
    QLineEdit* edLastDir;
    QPlainTextEdit* meProgress;
    QPushButton* bbCopy;
    QTimer* tmStart;

    // Window handlers, public so that tests drive them as the user would.
    void FormCreate();
    void FormShow();
    // Refreshes the device list, then loads the command line's task and, with /force, runs it.
    void tmStartTimer();
    // Writes the settings file (the destination history is written by its combo when it goes); a write error is
    // shown.
    void FormClose();
    // SIGTERM, SIGINT or SIGHUP: with no tree read or copy under way the window closes as its Close does, asking
    // nothing (the settings are written, an error goes to standard error; a changed task is not asked about and
    // stays unwritten), and the program ends. During one the signal ends the program as it would without the
    // window's answer: the copy has no orderly stop.
    void Terminate(int Signal);
    int RefreshDeviceList();
    // Opens the device at Index of the list and shows it; with SelectAll every storage is selected.
    void SelectDevice(int Index, bool SelectAll);
    // The files of the object with list index Index.
    void ShowFileList(int Index);
    // Adds the node of the object with list index Index to the tree's selection, creating the nodes of its
    // parent folders where they are not there yet.
    void SelectFolderNode(int Index);
    // The object indexes of the selected folder nodes, in the order of selection.
    QList<int> SelectedFolders() const;
    void UpdateCompressControls();
    void ShowFilterText();
    void ShowTimeSlotControls();
    void TimePeriodToControls();
    void ControlsToTimePeriod();
    void SetEditStatus(TEditStatus Status);
    // The copy settings and the task as the controls hold them.
    TCopySettings ControlsToSettings();
    void SettingsToControls(const TCopySettings& Settings);

    // Task files: the load keeps TaskName (and the window's settings) as they were when it fails, so a later
    // save never writes over the file that could not be loaded.
    bool LoadDeviceTask(const QString& FileName);
    // False (the status stays changed) when the file could not be written; the error was shown.
    bool SaveDeviceTask(const QString& FileName);
    bool SaveDeviceTaskAs();
    // Asks, at the button At, whether to save a changed task: 0 go on, 1 go on (no task file), 2 cancelled. "No"
    // drops the changes when the window's task is about to be replaced (Replacing), else they stay unsaved.
    int AskSaveDeviceTask(QWidget* At, bool Replacing);
    void CreateShortcut();

    // "Start backup": the log cleared, then RunBackup.
    void bbStartClick();
    // Copies the selected folders with the controls' settings; "No directory selected" without one.
    void RunBackup();
    void bbResetClick();
    void bbOpenClick();
    void bbSaveClick();
    void bbPhDirClick();
    // Puts the placeholder Chosen into the destination at its cursor (over its selection's start), as a folder of
    // its own at the end.
    void InsertDestinationPlaceholder(const QString& Chosen);
    void bbDestDirClick();
    void bbNoCompClick();
    void FilterBtnClick();
    void bbHelpClick();
    void bbInfoClick();
    void bbCopyClick();
    // "Time slot" list changed to Index.
    void TimeSlotChanged(int Index);

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void BuildControls();
    void ConnectControls();
    void SetBusy(bool Busy);
    // Appends Line to the progress pane, in place of a progress line shown last; Progress: Line is one.
    void ShowLogLine(const QString& Line, bool Progress);
    // The session's device list in the list of devices.
    void ShowDeviceList();
    void ShowDeviceInfo();
    void BuildDeviceTree();
    void AddFolderNodes(QTreeWidgetItem* Node, int Index);
    void ExpandNode(QTreeWidgetItem* Node);
    QTreeWidgetItem* FindNode(int Index) const;
    void ClearDevice();
    // Sorts the file list as a click on the header of Column does; -1 sorts again as before.
    void SortFiles(int Column);
    void SetCaption();
    void ConfigChange();
    bool AskDeviceNotReady(const QString& DeviceName);
    QPoint ButtonPos(const QWidget* Button) const;
    // Runs a handler that may meet a device error: the error is shown, never passed to the event loop.
    template <typename TFn> void Guarded(TFn&& Fn);

    TQvPortableSettings FSettings;
    std::unique_ptr<TPortableSession> FSession;
    TCopySettings FCopy; // the filter, the time slot and the extensions not to compress; the rest is in controls
    QString FTaskName;
    int FLeftOut = 0; // folders of FTaskName that a damaged count left out; a save over it asks first
    TEditStatus FEditStatus = esNew;
    bool FShownOnce = false;
    bool FFilling = false;        // controls are being filled: their changes are no edits
    bool FProgressShown = false;  // the progress pane's last line is a progress line
    bool FDeviceDeclined = false; // the user gave up waiting for the task's device
    int FSortColumn = 0;
    bool FSortDescending = false;
    QList<QTreeWidgetItem*> FSelectionOrder;
};

// QvPortable after the program's start-up: loads the settings and the command line Args (without the program).
// With /force, /close and a task file the unattended run follows without any widget and a task that ran is kept in
// the settings (TQvPortableSettings::SaveTask); ExitStatus (when given) receives its TUnattendedStatus and the
// result is empty. Otherwise the main window, to be shown.
std::unique_ptr<TMainForm> StartQvPortable(const QStringList& Args, int* ExitStatus = nullptr);

} // namespace QvPortable
