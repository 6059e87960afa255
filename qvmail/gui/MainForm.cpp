/*
 * Builds QvMail's main window and turns its controls into backup, restore and move runs for one
 * mail profile. StartQvMail loads the settings and ends an unattended run without a window;
 * otherwise the form takes over settings and run. Values travel from the settings and the
 * profile's job into the controls, and back through ControlsToJob and SaveConfig before a run or
 * on closing. FChanged marks a job that still has to be written, while FBusy and the run's own
 * state hold back a second action and delay closing. A handler that has to wait for its run
 * therefore ends with CloseIfAsked.
 */
#include "qvmail/gui/MainForm.h"

#include "dialogs/NewPwdDialog.h"
#include "dialogs/PlaceHolderDialog.h"
#include "dialogs/SelectDialog.h"
#include "dialogs/SelectFromListDialog.h"
#include "dialogs/ShellDirDlg.h"
#include "dialogs/ShowFilesDlg.h"
#include "dialogs/ShowMemo.h"
#include "dialogs/StatusWindow.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgramInfo.h"
#include "foundation/ProgramPaths.h"
#include "foundation/QvIntegration.h"
#include "foundation/QvSettings.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/Translate.h"
#include "foundation/WinDevUtils.h"
#include "foundation/gui/FormControls.h"
#include "foundation/gui/FormKeys.h"
#include "foundation/gui/ProgramStartup.h"
#include "foundation/gui/QvIntegration.h"
#include "foundation/gui/ShowMsgDialog.h"
#include "foundation/gui/WinUtils.h"
#include "mail/Mailer.h"
#include "mail/gui/MailDialog.h"
#include "platform/TermSignals.h"
#include "qvmail/MailFolderMove.h"
#include "qvmail/QvMailShortcut.h"
#include "qvmail/RestoreRun.h"
#include "qvmail/gui/DesktopIconDialog.h"
#include "qvmail/gui/SelectProfileDialog.h"
#include "scheduler/WinTaskScheduler.h"
#include "scheduler/gui/TaskScheduleDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace QvMail {

namespace {

// Marked for translation here and translated by Tr where it is used, since both FormShow and
// btDestClick show this title.
const char* const DestDirTitle = QV_TR_NOOP("Select destination directory");

// The "Status window" entries that show the seconds field: "Close automatically" and "Wait only on error".
bool StatusUsesSeconds(int Index)
{
    // The numbers are positions in cbxStatus, so they depend on the order in which BuildControls
    // adds the entries. Inserting an entry before one of them means changing them here too.
    return Index == 1 || Index == 3;
}

// Read-only rather than disabled, so that the user can still select and copy the text.
QLineEdit* ReadOnlyEdit(const QString& Name)
{
    auto* e = new QLineEdit;
    e->setObjectName(Name);
    e->setReadOnly(true);
    return e;
}

// A label that names Edit, for F11.
QLabel* EditLabel(const QString& Caption, QWidget* Edit)
{
    auto* label = new QLabel(Caption);
    label->setBuddy(Edit);
    return label;
}

} // namespace

// Returns the window to show, or null when the run was unattended and has already ended.
// ExitStatus may be null; it is written only in the unattended case and keeps its old value when a
// window is returned.
std::unique_ptr<TMainForm> StartQvMail(const QStringList& Args, int* ExitStatus)
{
    TQvMailSettings settings;
    TBackupRun run;
    // Load fills the settings and the run together. It has to come before the style is applied,
    // because the dark mode choice is read from the run's options.
    settings.Load(Args, run);
    ApplyStartupStyle(run.Options.UseDarkMode);
    // An unattended run ends here, without a window and without writing the settings.
    if (const std::optional<int> status = run.CheckForce()) {
        if (ExitStatus)
            *ExitStatus = *status;
        return nullptr;
    }
    // Both locals are moved into the form and must not be used after this.
    return std::make_unique<TMainForm>(std::move(settings), std::move(run));
}

TMainForm::~TMainForm() = default;

TMainForm::TMainForm(TQvMailSettings Settings, TBackupRun Run, QWidget* Parent)
    : QWidget(Parent), FSettings(std::move(Settings)), FRun(std::move(Run))
{
    // The controls have to exist before FormCreate writes values into them. The position callback
    // is set in between, so it is in place before the window appears; while the window is hidden
    // it gives no position.
    BuildControls();
    FRun.DialogPosition = [this]() -> std::optional<QPoint> {
        if (!isVisible())
            return std::nullopt;
        return DialogPos();
    };
    FormCreate();
}

// Creates and connects the controls without the user's values; FormCreate and SetProfile supply
// those. It also sets ExecDialog and the MailDialogs hooks, through which the handlers reach their
// dialogs and which can be replaced after construction.
void TMainForm::BuildControls()
{
    setWindowTitle(Tr("Backup and restore Thunderbird mail data"));
    auto* main = new QVBoxLayout(this);

    pnTop = new QWidget;
    pnTop->setObjectName(QStringLiteral("pnTop"));
    auto* top = new QGridLayout(pnTop);
    top->setContentsMargins(0, 0, 0, 0);
    leProfile = ReadOnlyEdit(QStringLiteral("leProfile"));
    leMailDir = ReadOnlyEdit(QStringLiteral("leMailDir"));
    bbProfile = Button(QStringLiteral("bbProfile"), Tr("Select Thunderbird profile"), Tr("Select Thunderbird profile"));
    bbShowFiles = Button(QStringLiteral("bbShowFiles"), Tr("Show files"), Tr("Show files"));
    leBackupDir = new QLineEdit;
    leBackupDir->setObjectName(QStringLiteral("leBackupDir"));
    btnVolume = Button(QStringLiteral("btnVolume"), QStringLiteral(":"),
                       Tr("Use the file system's label instead of the folder it is mounted at"));
    btnPlaceholder = Button(QStringLiteral("btnPlaceholder"), QStringLiteral("%"), Tr("Insert placeholder"));
    btDest = Button(QStringLiteral("btDest"), QStringLiteral("..."), Tr("Select backup directory"));
    cbCalendar = CheckBox(QStringLiteral("cbCalendar"), Tr("Include calendar data"));
    bbShowLog = Button(QStringLiteral("bbShowLog"), Tr("Show backup log file"), Tr("Show backup log file"));
    bbWinTask = Button(QStringLiteral("bbWinTask"), Tr("Create scheduled task"), Tr("Create scheduled task"));
    bbBackupShortcut = Button(QStringLiteral("bbBackupShortcut"), Tr("Create Desktop shortcut to start backup"),
                              Tr("Create Desktop shortcut to start backup"));
    bbBackup = Button(QStringLiteral("bbBackup"), Tr("Start backup"), Tr("Start backup"));
    top->addWidget(EditLabel(Tr("Mail profile"), leProfile), 0, 0);
    top->addWidget(leProfile, 0, 1);
    top->addWidget(bbProfile, 0, 2);
    top->addWidget(EditLabel(Tr("Mail directory"), leMailDir), 1, 0);
    top->addWidget(leMailDir, 1, 1);
    top->addWidget(bbShowFiles, 1, 2);
    auto* destRow = new QHBoxLayout;
    destRow->addWidget(leBackupDir, 1);
    destRow->addWidget(btnVolume);
    destRow->addWidget(btnPlaceholder);
    destRow->addWidget(btDest);
    top->addWidget(EditLabel(Tr("Backup directory"), leBackupDir), 2, 0);
    top->addLayout(destRow, 2, 1, 1, 2);
    top->addWidget(cbCalendar, 3, 1);
    auto* actions = new QHBoxLayout;
    for (QPushButton* b : {bbShowLog, bbWinTask, bbBackupShortcut, bbBackup})
        actions->addWidget(b);
    top->addLayout(actions, 4, 0, 1, 3);
    main->addWidget(pnTop);

    pcOptions = new QTabWidget;
    pcOptions->setObjectName(QStringLiteral("pcOptions"));
    // "Settings": encryption and log kind.
    auto* settings = new QWidget;
    auto* settingsLayout = new QHBoxLayout(settings);
    gbEncrypt = new QGroupBox(Tr("Encrypt files"));
    gbEncrypt->setObjectName(QStringLiteral("gbEncrypt"));
    // The check box in the group's title is the encryption switch itself. Qt disables the controls
    // inside while it is off.
    gbEncrypt->setCheckable(true);
    auto* encrypt = new QVBoxLayout(gbEncrypt);
    cbFixPwd = CheckBox(QStringLiteral("cbFixPwd"), Tr("Use fixed password"));
    btnCryptPassword =
        Button(QStringLiteral("btnCryptPassword"), QStringLiteral("..."), Tr("Enter fixed password for this task"));
    encrypt->addWidget(cbFixPwd);
    encrypt->addWidget(btnCryptPassword);
    rgLog = new QGroupBox(Tr("Log file"));
    rgLog->setObjectName(QStringLiteral("rgLog"));
    auto* log = new QVBoxLayout(rgLog);
    // The two buttons exclude each other because adding them to the layout gives them the same
    // parent, rgLog.
    rbLogShort = new QRadioButton(Tr("Short"));
    rbLogLong = new QRadioButton(Tr("Long"));
    log->addWidget(rbLogShort);
    log->addWidget(rbLogLong);
    settingsLayout->addWidget(gbEncrypt);
    settingsLayout->addWidget(rgLog);
    pcOptions->addTab(settings, Tr("Settings"));
    // "Options": synchronisation, compression and mail.
    auto* options = new QWidget;
    auto* optionsLayout = new QGridLayout(options);
    cbSync = CheckBox(QStringLiteral("cbSync"), Tr("Synchronize backup directory"));
    cbSyncRecycle = CheckBox(QStringLiteral("cbSyncRecycle"), Tr("Move deleted files to the trash"));
    cbNoComp = CheckBox(QStringLiteral("cbNoComp"), Tr("No compression"));
    cbMail = CheckBox(QStringLiteral("cbMail"), Tr("Send mail after backup"));
    MailBtn = Button(QStringLiteral("MailBtn"), Tr("Edit"), Tr("Edit"));
    optionsLayout->addWidget(cbSync, 0, 0);
    optionsLayout->addWidget(cbSyncRecycle, 0, 1);
    optionsLayout->addWidget(cbNoComp, 1, 0);
    optionsLayout->addWidget(cbMail, 2, 0);
    optionsLayout->addWidget(MailBtn, 2, 1);
    pcOptions->addTab(options, Tr("Options"));
    // "Status window" of the main program.
    auto* status = new QWidget;
    auto* statusLayout = new QGridLayout(status);
    // The index of an entry is what gets stored as StatusWindow and handed to the run, so the
    // order of the texts below is part of the settings' format.
    cbxStatus = new QComboBox;
    cbxStatus->setObjectName(QStringLiteral("cbxStatus"));
    // Each entry with a leading blank, as the list draws them.
    for (const char* text :
         {QV_TR_NOOP("Wait for prompt"), QV_TR_NOOP("Close automatically"), QV_TR_NOOP("Not visible"),
          QV_TR_NOOP("Wait only on error"), QV_TR_NOOP("Not visible except on errors")})
        cbxStatus->addItem(u' ' + Tr(text));
    reWait = new QSpinBox;
    laWait = EditLabel(Tr("Number of seconds"), reWait);
    reWait->setObjectName(QStringLiteral("reWait"));
    // A stored value outside the range is pulled into it when FormCreate sets it: 0 becomes 1 and
    // 120 becomes 99, and SaveConfig then writes the corrected number.
    reWait->setRange(1, 99);
    reWait->setValue(5);
    cbStatusOnTop = CheckBox(QStringLiteral("cbStatusOnTop"), Tr("Show always on top"));
    statusLayout->addWidget(cbxStatus, 0, 0);
    statusLayout->addWidget(laWait, 0, 1);
    statusLayout->addWidget(reWait, 0, 2);
    statusLayout->addWidget(cbStatusOnTop, 1, 0);
    pcOptions->addTab(status, Tr("Status window"));
    // "Selections": the exclusion lists.
    auto* selections = new QWidget;
    auto* selectionsLayout = new QGridLayout(selections);
    laExcludedFiles = new QLabel(Tr("Excluded files"));
    lbExcludedFiles = new QListWidget;
    lbExcludedFiles->setObjectName(QStringLiteral("lbExcludedFiles"));
    bbEditFiles = Button(QStringLiteral("bbEditFiles"), QStringLiteral("..."), Tr("Edit list of files to be excluded"));
    laExcludedTypes = new QLabel(Tr("Excluded file types"));
    lbExcludedTypes = new QListWidget;
    lbExcludedTypes->setObjectName(QStringLiteral("lbExcludedTypes"));
    bbEditTypes =
        Button(QStringLiteral("bbEditTypes"), QStringLiteral("..."), Tr("Edit list of file types to be excluded"));
    selectionsLayout->addWidget(laExcludedFiles, 0, 0);
    selectionsLayout->addWidget(lbExcludedFiles, 1, 0);
    selectionsLayout->addWidget(bbEditFiles, 1, 1, Qt::AlignTop);
    selectionsLayout->addWidget(laExcludedTypes, 0, 2);
    selectionsLayout->addWidget(lbExcludedTypes, 1, 2);
    selectionsLayout->addWidget(bbEditTypes, 1, 3, Qt::AlignTop);
    pcOptions->addTab(selections, Tr("Selections"));
    main->addWidget(pcOptions);

    bbRestore = Button(QStringLiteral("bbRestore"), Tr("Start restore"), Tr("Start restore"));
    bbMove = Button(QStringLiteral("bbMove"), Tr("Move mail data"), Tr("Move mail data"));
    bbHelp = Button(QStringLiteral("bbHelp"), Tr("Help"), Tr("Program help"));
    bbInfo = Button(QStringLiteral("bbInfo"), Tr("Info"), Tr("Info about the program"));
    bbQuit = Button(QStringLiteral("bbQuit"), Tr("Quit"), Tr("Quit program and save settings"));
    laProg = new QLabel;
    laProg->setObjectName(QStringLiteral("laProg"));
    auto* bottom = new QHBoxLayout;
    for (QPushButton* b : {bbRestore, bbMove})
        bottom->addWidget(b);
    bottom->addWidget(laProg, 1);
    for (QPushButton* b : {bbHelp, bbInfo, bbQuit})
        bottom->addWidget(b);
    main->addLayout(bottom);

    // The check boxes are mostly connected through clicked, which setChecked does not emit, so
    // loading a job neither runs their handlers nor marks the job as changed. cbFixPwd uses
    // toggled instead, and code that sets it has to block its signals.
    connect(bbShowFiles, &QPushButton::clicked, this, [this] { bbShowFilesClick(); });
    connect(btnPlaceholder, &QPushButton::clicked, this, [this] { btnPlaceholderClick(); });
    connect(btDest, &QPushButton::clicked, this, [this] { btDestClick(); });
    connect(bbShowLog, &QPushButton::clicked, this, [this] { bbShowLogClick(); });
    connect(cbFixPwd, &QCheckBox::toggled, this, [this](bool On) { cbFixPwdToggled(On); });
    connect(btnCryptPassword, &QPushButton::clicked, this, [this] { btnCryptPasswordClick(); });
    connect(cbMail, &QCheckBox::clicked, this, [this] { cbMailClick(); });
    connect(MailBtn, &QPushButton::clicked, this, [this] { MailBtnClick(); });
    connect(bbEditFiles, &QPushButton::clicked, this, [this] { bbEditFilesClick(); });
    connect(bbEditTypes, &QPushButton::clicked, this, [this] { bbEditTypesClick(); });
    connect(bbHelp, &QPushButton::clicked, this, [this] { bbHelpClick(); });
    connect(bbInfo, &QPushButton::clicked, this, [this] { bbInfoClick(); });
    connect(bbBackup, &QPushButton::clicked, this, [this] { bbBackupClick(); });
    connect(bbQuit, &QPushButton::clicked, this, [this] { bbQuitClick(); });
    // textEdited comes from the user's typing, not from setText. Code that sets the text itself
    // must therefore update the configured directory and RealDir as well.
    connect(leBackupDir, &QLineEdit::textEdited, this, [this](const QString& Text) { leBackupDirChange(Text); });
    connect(gbEncrypt, &QGroupBox::clicked, this, [this](bool On) { gbEncryptClick(On); });
    connect(cbSync, &QCheckBox::clicked, this, [this](bool On) { cbSyncClick(On); });
    connect(cbSyncRecycle, &QCheckBox::clicked, this, [this] { FChanged = true; });
    // activated reports the user's choice and not setCurrentIndex, which is why FormCreate calls
    // the handler itself.
    connect(cbxStatus, &QComboBox::activated, this, [this] { cbxStatusCloseUp(); });
    connect(bbProfile, &QPushButton::clicked, this, [this] { bbProfileClick(); });
    connect(btnVolume, &QPushButton::clicked, this, [this] { btnVolumeClick(); });
    connect(bbRestore, &QPushButton::clicked, this, [this] { bbRestoreClick(); });
    connect(bbMove, &QPushButton::clicked, this, [this] { bbMoveClick(); });
    connect(bbBackupShortcut, &QPushButton::clicked, this, [this] { bbBackupShortcutClick(); });
    connect(bbWinTask, &QPushButton::clicked, this, [this] { bbWinTaskClick(); });
    // The dialog belongs to the window and lives as long as it does. It gets its scheduler later,
    // at the first use in bbWinTaskClick.
    TaskWizard = new TTaskScheduleDialog(this);
    ExecDialog = [](QDialog& Dialog) { return Dialog.exec() == QDialog::Accepted; };

    MailDialogs.SelectFolder = [](const QString& Title, const QString& HomeDir, QString& Dir) {
        return SelectDirectory(Title, false, false, HomeDir, Dir);
    };
    // Translates between the mail code's choice and the select dialog's packed number. The low
    // byte of the result is the answer and a separate bit tells whether the option was ticked: an
    // answer of 2 with the option ticked comes back as 2 | ChoiceOptionChecked. A negative result
    // is passed on as -1.
    MailDialogs.Choose = [this](const TMailChoice& Choice) {
        TSelectDialog dialog(this);
        const int preSelection = Choice.Focused | (Choice.OptionChecked ? SelectOptionChecked : 0);
        const int result = dialog.Execute(DialogPos(), Choice.Title, Choice.Text, mtConfirmation, {}, Choice.Buttons,
                                          Choice.Option, 0, preSelection, QString());
        return result < 0 ? -1 : (result & 0xFF) | (result & SelectOptionChecked ? ChoiceOptionChecked : 0);
    };
}

// Fills the controls from the saved settings before the window is visible. Whatever may need a
// question to the user, such as a missing directory or profile, is left to FormShow.
void TMainForm::FormCreate()
{
    InitPrinterSettings(FPrtSettings);
    LoadPrinterSettings(FSettings.MainIniName, QStringLiteral("Printer"), FPrtSettings);

    const TQvMailConfig& config = FSettings.Config;
    RestoreFormPos(this, QPoint(config.Left, config.Top));
    leBackupDir->setText(config.BackupDirectory);
    cbCalendar->setChecked(config.BackupCalendar);
    reWait->setValue(config.WaitTime);
    cbxStatus->setCurrentIndex(config.StatusWindow);
    // Setting the index in code does not emit activated, so the seconds field is shown or hidden
    // by hand here.
    cbxStatusCloseUp();
    // Every control of the job starts as the job it is written back to, not as the control was built.
    JobToControls();

    // An extra root certificate and a client certificate of the mail report, where present, lie beside the program.
    FMailer = new TmMailer(this, AddPathDelimiter(ProgramDir()), QStringLiteral("quorvroot.pem"),
                           QStringLiteral("quorv.crt"), QStringLiteral("quorv.key"), QStringLiteral("Glimmerfoxtail"));
    FMailer->SetContentType(ctUtf8);
}

// The common place for this window's dialogs, in screen coordinates: 20 pixels in from the left of
// the top panel and 5 above its lower edge. With a panel 150 pixels high that is its point (20,
// 145).
QPoint TMainForm::DialogPos() const
{
    return pnTop->mapToGlobal(QPoint(20, pnTop->height() - 5));
}

void TMainForm::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // Qt sends a show event each time the window is shown again, but the start checks and their
    // questions belong to the first time only.
    if (!FShownOnce) {
        FShownOnce = true;
        // After the window is on the screen, so that a failed prerequisite can close it.
        QTimer::singleShot(0, this, [this] { FormShow(); });
    }
}

// Checks in turn the prerequisites, the backup directory and the profile, and asks for what is
// missing. If a check fails or the user cancels, the window closes and the result is false; that
// close passes through closeEvent like any other.
bool TMainForm::FormShow()
{
    SetDirDialogIni(FSettings.IniName, QStringLiteral("Directories"));
    laProg->setText(GetProgramNameText(3) + u'\n' + GetUserNameText());
    if (!FRun.CheckPrerequisites()) {
        close();
        return false;
    }
    // A reference into the settings: assigning to it changes the configured directory. The dialog
    // works on a separate string, so cancelling leaves the setting empty and the question comes
    // again at the next start.
    QString& destDir = FSettings.Config.BackupDirectory;
    if (destDir.isEmpty()) {
        QString dir;
        if (!SelectDirectory(Tr(DestDirTitle), false, false, FSettings.UserPath, dir)) {
            close();
            return false;
        }
        destDir = dir;
        FRun.RealDir = dir;
    }
    leBackupDir->setText(destDir);
    // A stored profile that is no longer in the list is treated like none at all. The selection
    // works on a copy, so cancelling does not touch the run's profile.
    if (FRun.MailProfile.isEmpty() || FRun.Profiles.NotInList(FRun.MailProfile)) {
        QString profile = FRun.MailProfile;
        if (!SelectProfile(DialogPos(), FRun.Profiles, profile)) {
            close();
            return false;
        }
        FRun.MailProfile = profile;
    }
    // Needed even when the stored profile was valid, because this loads its job. The exclusion
    // lists come afterwards, since they are read from that job and SetProfile does not show them.
    SetProfile(FRun.MailProfile);
    ShowExcludedLists();
    pcOptions->setCurrentIndex(0);
    return true;
}

// Makes Profile the current one and replaces the job in memory with its own. Changes to the
// previous job are lost here and FChanged is cleared, so a caller that leaves a profile has to
// call SaveChangedJob first.
void TMainForm::SetProfile(const QString& Profile)
{
    FRun.MailProfile = Profile;
    FRun.Job.ProfileDir = FRun.Profiles.GetFullPath(Profile);
    leMailDir->setText(FRun.Profiles.GetPathName(Profile));
    leProfile->setText(FRun.Profiles.GetProfileName(Profile));
    // A profile without a job starts a new one, not with what the controls held for the profile before.
    const QString jobFile = FRun.JobFileName();
    // If no job can be loaded, the defaults are put in the same structure, so JobToControls has a
    // complete job to show either way.
    if (!LoadJobSettings(jobFile, FRun.Job))
        NewJobSettings(FRun.Job);
    JobToControls();
    FChanged = false;
}

// Splits the comma-separated lists of the job for display. Empty parts are dropped but blanks are
// kept: "*.tmp,,*.bak" gives two entries, while "a, b" gives "a" and " b".
void TMainForm::ShowExcludedLists()
{
    lbExcludedFiles->clear();
    lbExcludedFiles->addItems(FRun.Job.ExcludedFiles.split(u',', Qt::SkipEmptyParts));
    lbExcludedTypes->clear();
    lbExcludedTypes->addItems(FRun.Job.ExcludedTypes.split(u',', Qt::SkipEmptyParts));
}

// Takes over the values that no handler has written yet; run it before a run starts or the job is
// saved. Synchronisation mode, encryption mode, password, mail data and exclusion lists are
// missing here because their handlers change the job directly.
void TMainForm::ControlsToJob()
{
    TMailJobSettings& job = FRun.Job;
    // Taken from the settings rather than the edit field, since the handlers that change the field
    // keep this value up to date.
    job.Destination = FSettings.Config.BackupDirectory;
    job.Calendar = cbCalendar->isChecked();
    job.NoCompression = cbNoComp->isChecked();
    job.Encrypt = gbEncrypt->isChecked();
    job.FixPassword = cbFixPwd->isChecked();
    job.LogKind = rbLogLong->isChecked() ? 1 : 0;
    job.UseRecycler = cbSyncRecycle->isChecked();
    // The status window's values belong to the run and not to the job. The seconds are passed on
    // even while their field is hidden.
    FRun.Status = {cbxStatus->currentIndex(), reWait->value(), cbStatusOnTop->isChecked()};
}

// The counterpart of ControlsToJob, used when a job has been loaded. It leaves FChanged alone,
// since the setters called here do not emit clicked.
void TMainForm::JobToControls()
{
    const TMailJobSettings& job = FRun.Job;
    cbNoComp->setChecked(job.NoCompression);
    cbMail->setChecked(job.MailMode != mmNone);
    gbEncrypt->setChecked(job.Encrypt);
    {
        // Showing the job's own password asks for none.
        const QSignalBlocker loading(cbFixPwd);
        cbFixPwd->setChecked(job.Encrypt && job.FixPassword);
    }
    cbFixPwd->setEnabled(job.Encrypt);
    // The blocked signals kept cbFixPwdToggled from running, so the password button has to follow
    // the box here.
    btnCryptPassword->setEnabled(cbFixPwd->isChecked());
    (job.LogKind == 1 ? rbLogLong : rbLogShort)->setChecked(true);
    cbSync->setChecked(job.SyncMode != 0);
    // The trash option counts only together with synchronisation, so it is shown unticked and
    // disabled without it, whatever the job holds.
    cbSyncRecycle->setChecked(job.SyncMode != 0 && job.UseRecycler);
    cbSyncRecycle->setEnabled(job.SyncMode != 0);
}

// Runs on typing and is also called by InsertPlaceholder, whose setText would not trigger it.
void TMainForm::leBackupDirChange(const QString& Text)
{
    // Without asking for a medium on every keystroke: the backup asks for it when it starts.
    FSettings.Config.BackupDirectory = Text;
    FRun.RealDir = ResolveVolumePath(Text, false);
}

void TMainForm::gbEncryptClick(bool On)
{
    cbFixPwd->setEnabled(On);
    if (On) {
        // A job that already has an encryption mode keeps it; only 0 is replaced by 1. Switching
        // encryption off leaves the mode as it is, because the switch itself is stored separately
        // as Encrypt.
        if (FRun.Job.CryptMode == 0)
            FRun.Job.CryptMode = 1;
    }
    btnCryptPassword->setEnabled(On && cbFixPwd->isChecked());
    FChanged = true;
}

// Stores the mode at once, as ControlsToJob does not copy it. Ticking writes 1 whatever was
// loaded: a job with mode 2 goes to 0 when unticked and to 1 when ticked again.
void TMainForm::cbSyncClick(bool On)
{
    FRun.Job.SyncMode = On ? 1 : 0;
    cbSyncRecycle->setEnabled(On);
    if (!On)
        cbSyncRecycle->setChecked(false);
    FChanged = true;
}

// Hides the seconds field together with its label. The value stays in the field and is still
// saved.
void TMainForm::cbxStatusCloseUp()
{
    const bool seconds = StatusUsesSeconds(cbxStatus->currentIndex());
    laWait->setVisible(seconds);
    reWait->setVisible(seconds);
}

// Starts the backup of the current job and comes back when it has ended. The window keeps handling
// events meanwhile, hence the check at the top and the disabled buttons.
void TMainForm::bbBackupClick()
{
    if (FRun.IsRunning())
        return;
    ControlsToJob();
    // With true the user may be asked for the medium now, which typing in the field avoids.
    FRun.RealDir = ResolveVolumePath(FSettings.Config.BackupDirectory, true);
    // A restore or a move while the main program works on the profile would find it half copied.
    EnableRuns(false);
    FRun.StartBackup(FRun.JobFileName(), false);
    EnableRuns(true);
    FChanged = false;
    // Has to be last: a close requested during the run was refused then and is made up for here.
    CloseIfAsked();
}

// Covers the buttons that start a run or change the profile. The shortcut and scheduled task
// buttons stay enabled and rely on the checks at the start of their own handlers.
void TMainForm::EnableRuns(bool Enabled)
{
    for (QPushButton* b : {bbBackup, bbRestore, bbMove, bbProfile})
        b->setEnabled(Enabled);
}

// Writes the job if it was changed and its profile is still in the list. After a failed write the
// error is reported and FChanged stays set, so the next call tries again.
void TMainForm::SaveChangedJob()
{
    if (FChanged && !FRun.MailProfile.isEmpty() && FRun.Profiles.IsInList(FRun.MailProfile)) {
        ControlsToJob();
        if (WriteBackupJob(FRun.JobFileName(), FRun.Job, false, FRun.Options,
                           [this](const QString& Text) { FRun.ReportError(Text); }))
            FChanged = false;
    }
}

void TMainForm::bbProfileClick()
{
    if (FBusy || FRun.IsRunning())
        return;
    // The job of the profile left behind keeps its changes.
    SaveChangedJob();
    // The list is read anew at each click, so profiles created or removed since the start are
    // taken into account. The old job was saved before this, while its profile could still be
    // checked against the old list.
    FRun.ProfFound = FindProfiles(FRun.TbDir, FRun.Profiles, FRun.TbEnc);
    if (!FRun.ProfFound) {
        FRun.ReportError(Tr("No Thunderbird profiles found!"));
        close();
        return;
    }
    // A copy again: after a cancelled selection the former profile and its job remain current.
    QString profile = FRun.MailProfile;
    if (!SelectProfile(DialogPos(), FRun.Profiles, profile))
        return;
    SetProfile(profile);
    ShowExcludedLists();
}

void TMainForm::btnVolumeClick()
{
    // An empty result means there is nothing to switch to, and the field keeps its text.
    const QString path = ToggleVolumePath(leBackupDir->text());
    if (path.isEmpty())
        return;
    leBackupDir->setText(path);
    // setText does not run leBackupDirChange, so the setting and the resolved directory are
    // written here.
    FSettings.Config.BackupDirectory = path;
    FRun.RealDir = ResolveVolumePath(path, true);
    FChanged = true;
}

// Runs a restore with its own dialogs. FBusy stays set for the whole time because those dialogs
// handle events too, so a close or another action could otherwise come in between.
void TMainForm::bbRestoreClick()
{
    if (FBusy || FRun.IsRunning())
        return;
    ControlsToJob();
    FBusy = true;
    EnableRuns(false);
    TRestoreRun restore(FRun, MailDialogs, FSettings.UserPath);
    const TRestoreRun::TOutcome outcome = restore.Execute();
    EnableRuns(true);
    FBusy = false;
    // The profile now has another mail directory: show it and mark the job as changed, so that a
    // close that follows writes it.
    if (outcome == TRestoreRun::roMovedProfile) {
        leMailDir->setText(FRun.Profiles.GetPathName(FRun.MailProfile));
        FChanged = true;
    }
    // FBusy must already be false here, or closeEvent would refuse the close and postpone it
    // again.
    CloseIfAsked();
}

// Moves the mail directory and shows its progress. The window below stays hidden until the first
// report of copied data, and the callback refers to locals that live until Execute returns.
void TMainForm::bbMoveClick()
{
    if (FBusy || FRun.IsRunning())
        return;
    ControlsToJob();
    FBusy = true;
    EnableRuns(false);
    TMailFolderMove move(FRun, MailDialogs, FSettings.UserPath);
    TStatusWindow status(this);
    // Makes the child widget a window of its own instead of a part of the main window.
    status.setWindowFlag(Qt::Window);
    const QString title = Tr("Move mail data");
    const auto size = [](qint64 Bytes) { return FormatByteSize(Bytes, false, true, QChar()); };
    move.Progress = [&](TMailFolderMove::TPhase Phase, qint64 Done, qint64 Total) {
        switch (Phase) {
        case TMailFolderMove::mpCopying:
            if (!status.isVisible())
                status.ShowStatus(DialogPos(), title, leMailDir->text(), true, -1);
            // The Stop request is noticed at the next progress report, not at the moment of the
            // click.
            if (status.Stopped)
                move.Cancel();
            // Guards the division and leaves the bar alone while the total is not known. With 512
            // of 2048 bytes done the bar shows 512 * 100 / 2048 = 25.
            if (Total > 0)
                status.SetProgress(static_cast<int>(Done * 100 / Total));
            // A negative total means that it is not known yet and is shown as "..."; a total of 0
            // is shown as a size.
            status.SetInfo(size(Done) + QStringLiteral(" / ") + (Total >= 0 ? size(Total) : QStringLiteral("...")));
            break;
        case TMailFolderMove::mpUpdating:
        case TMailFolderMove::mpRemoving:
            // Past the copy there is no way back: Thunderbird is told of the new folder.
            status.ShowStatus(DialogPos(), QString(), leMailDir->text(), false, -1);
            break;
        }
    };
    const bool moved = move.Execute();
    status.close();
    EnableRuns(true);
    FBusy = false;
    if (moved) {
        leMailDir->setText(FRun.Profiles.GetPathName(FRun.MailProfile));
        FChanged = true;
    }
    CloseIfAsked();
}

// Saves the settings, lets the user edit the default shortcut and creates it. Each early return
// leaves no shortcut behind; SaveConfig has already reported its own error.
void TMainForm::bbBackupShortcutClick()
{
    if (FBusy || FRun.IsRunning() || FRun.MailProfile.isEmpty())
        return;
    ControlsToJob();
    // The shortcut's run reads the settings file: what the window shows is saved first.
    if (!SaveConfig())
        return;
    FRun.RealDir = ResolveVolumePath(FSettings.Config.BackupDirectory, true);
    if (FRun.RealDir.isEmpty()) {
        FRun.ReportError(NoDestinationText());
        return;
    }
    TDesktopIconDialog dialog(this);
    // The profile is one task, whatever blanks its name holds; QvMail has no automatic backups.
    dialog.Setup(bbBackupShortcut->text(), {leProfile->text()}, {}, DefaultBackupShortcut(FRun));
    if (!ExecDialog(dialog))
        return;
    // ShortcutProgram replaces the program the shortcut starts; if it is empty, the running
    // program is used.
    CreateBackupShortcut(FRun, dialog.Collect(), ShortcutProgram.isEmpty() ? ProgramExePath() : ShortcutProgram);
}

// Connects the scheduling steps in ScheduleBackupTask with the scheduler dialog. The callbacks
// refer to locals of this method, so they must not be kept beyond the call.
void TMainForm::bbWinTaskClick()
{
    if (FBusy || FRun.IsRunning() || FRun.MailProfile.isEmpty())
        return;
    ControlsToJob();
    // The task's run reads the settings file: what the window shows is saved first.
    if (!SaveConfig())
        return;
    FRun.RealDir = ResolveVolumePath(FSettings.Config.BackupDirectory, true);
    // The scheduler is created at the first click and reused by later ones. While there is none,
    // each click tries again.
    if (!FTaskScheduler) {
        FTaskSchedStatus = CreateTaskScheduler(FTaskScheduler);
        // Without a running scheduler the tasks are still kept, and run once it is there.
        if (FTaskSchedStatus >= 0 || FTaskSchedStatus == SchedServiceNotRunning)
            TaskWizard->InitTaskScheduler(FTaskScheduler.get());
    }
    TQvMailTaskWizard wizard;
    wizard.FindTask = [this](const QString& Profile) {
        // Tasks may have been changed outside this window, so they are read again before the
        // search.
        FTaskScheduler->Refresh();
        return TaskWizard->GetUserTask(TQvAction::paQvMail, Profile);
    };
    wizard.TaskStatus = [this](int Task) { return TaskWizard->GetStatus(Task); };
    wizard.RunTask = [this](int Task) { TaskWizard->RunTask(Task); };
    wizard.DeleteTask = [this](int Task) { TaskWizard->DeleteTask(Task); };
    // Lives across the calls of Execute. The first request has Retry false; if that attempt ends
    // with WizardLogonError, Execute returns true and the next request is set up with Retry true.
    bool retry = false;
    wizard.Execute = [this, &retry](int Task, const QString& Profile, const QString& Options) {
        TWizardRequest request;
        // A positive number edits that task; 0 or a negative one creates a new task.
        request.Mode = Task > 0 ? TWizardMode::EditTask : TWizardMode::NewTask;
        request.Action = TQvAction::paQvMail;
        request.TaskNr = Task;
        request.Task = Profile;
        request.Options = Options;
        request.Retry = retry;
        int result = TaskWizard->Setup(request);
        // The dialog is shown only if Setup succeeded. Any other result skips it and is judged
        // below as it is.
        if (result == 0)
            result = TaskWizard->Finish(ExecDialog(*TaskWizard));
        retry = result == WizardLogonError;
        return retry;
    };
    ScheduleBackupTask(FRun, MailDialogs, wizard,
                       TaskWizard->IsAvailable() ? QString() : TaskSchedulerErrorText(FTaskSchedStatus));
}

void TMainForm::bbQuitClick()
{
    // Goes through closeEvent, so the button saves and waits just as the window's own close button
    // does.
    close();
}

void TMainForm::closeEvent(QCloseEvent* Event)
{
    // The wait for the main program runs this window's events: it must not go away under the wait. It closes
    // once the run has ended; the disabled Quit button shows that it waits for that.
    if (FRun.IsRunning() || FBusy) {
        FCloseWhenDone = true;
        bbQuit->setEnabled(false);
        Event->ignore();
        return;
    }
    // A changed job is kept however the window is closed, not only through "Quit".
    SaveChangedJob();
    FormClose();
    QWidget::closeEvent(Event);
}

// Carries out a close that closeEvent postponed. The flag is cleared and the button enabled first,
// so the window is back in its normal state when the close is tried.
void TMainForm::CloseIfAsked()
{
    if (FCloseWhenDone) {
        FCloseWhenDone = false;
        bbQuit->setEnabled(true);
        close();
    }
}

// The result of saving is ignored on purpose: a failure has been reported, but it does not keep
// the window open.
void TMainForm::FormClose()
{
    SaveConfig();
}

// Ends the program on a termination signal. During a run nothing is saved and the signal is passed
// on to RaiseAsBefore; otherwise job and settings are written as on closing, without going through
// close().
void TMainForm::Terminate(int Signal)
{
    if (FRun.IsRunning() || FBusy) {
        TTermSignalWatch::RaiseAsBefore(Signal);
        return;
    }
    // Comes before the two saves because both can report an error, and no box should wait for an
    // answer while the program ends.
    StopShowingBoxes();
    SaveChangedJob();
    FormClose();
    QCoreApplication::exit(0);
}

// Collects the window's values and writes the settings file; false means that the error has
// already been shown. The backup directory is not collected here, since its handlers change the
// setting directly.
bool TMainForm::SaveConfig()
{
    TQvMailConfig& config = FSettings.Config;
    const QPoint pos = SavedFormPos(this);
    config.Top = pos.y();
    config.Left = pos.x();
    config.MailProfile = FRun.MailProfile;
    config.BackupCalendar = cbCalendar->isChecked();
    config.WaitTime = reWait->value();
    config.StatusWindow = cbxStatus->currentIndex();
    config.ExcludedFiles = FRun.Job.ExcludedFiles;
    config.ExcludedTypes = FRun.Job.ExcludedTypes;
    QString error;
    if (FSettings.Save(error))
        return true;
    FRun.ReportError(error);
    return false;
}

void TMainForm::keyPressEvent(QKeyEvent* Event)
{
    if (!HandleFormKeys(this, Event, [this] { bbHelpClick(); }))
        QWidget::keyPressEvent(Event);
}

void TMainForm::cbFixPwdToggled(bool On)
{
    // However the box was ticked (mouse, keyboard, a screen reader), a fixed password is asked for at once;
    // cancelled, the box is unticked again, so that no job encrypts with an empty one.
    QByteArray pwd;
    if (On && !InputNewPassword(DialogPos(), Tr("File encryption"), pwd, true, false, 8)) {
        // Without the blocker, unticking would call this handler again with false, which would
        // empty the job's password and mark the job as changed. This way a cancelled prompt leaves
        // the job alone.
        const QSignalBlocker restoring(cbFixPwd);
        cbFixPwd->setChecked(false);
        return;
    }
    // Unticking the box gets here without a prompt and with pwd still empty, so the former
    // password is removed from the job.
    FRun.Job.CryptPwd = pwd;
    btnCryptPassword->setEnabled(On);
    FChanged = true;
}

void TMainForm::btnCryptPasswordClick()
{
    QByteArray pwd;
    // Cancelling keeps the password that the job already has.
    if (InputNewPassword(DialogPos(), Tr("File encryption"), pwd, true, false, 8)) {
        FRun.Job.CryptPwd = pwd;
        FChanged = true;
    }
}

void TMainForm::cbMailClick()
{
    // Connected to the user's click only, so that showing a loaded job never opens the dialog.
    if (!cbMail->isChecked() || FRun.Job.MailMode != mmNone) {
        FRun.Job.MailMode = mmNone;
    } else {
        // The mode the dialog starts with when mail was off. The user may still choose another
        // one, including none, in which case the box is unticked again below.
        int mode = mmAlways;
        if (ShowMailDialog(FMailer, windowTitle(), FRun.Job.MailData, mode))
            FRun.Job.MailMode = static_cast<TMailMode>(mode);
        else
            FRun.Job.MailMode = mmNone;
        cbMail->setChecked(FRun.Job.MailMode != mmNone);
    }
    FChanged = true;
}

// Edits the mail settings of the job. With the box unticked, the simulated click runs cbMailClick,
// which opens the same dialog, so this method must return instead of opening it a second time.
void TMainForm::MailBtnClick()
{
    if (!cbMail->isChecked()) {
        cbMail->click();
        return;
    }
    int mode = FRun.Job.MailMode;
    if (ShowMailDialog(FMailer, windowTitle(), FRun.Job.MailData, mode)) {
        FRun.Job.MailMode = static_cast<TMailMode>(mode);
        // setChecked emits no clicked, so cbMailClick does not run and the mode just chosen stays.
        cbMail->setChecked(mode != mmNone);
        FChanged = true;
    }
}

// Edits one of the job's two lists in place: List refers to the field in the job, and cancelling
// leaves it untouched. As the comma is the separator, an entry that contains one comes back as two
// entries.
void TMainForm::EditExcludedList(const QString& Title, QString& List)
{
    QStringList items = List.split(u',', Qt::SkipEmptyParts);
    QString chosen;
    if (!EditStringList(mapToGlobal(QPoint(width(), 0)), Title, Tr("Filter expressions:"), QString(), soEdit, 0, tcNone,
                        QString(), items, chosen))
        return;
    // The job receives the lists when it is written next; editing them does not mark it as changed.
    List = items.join(u',');
    ShowExcludedLists();
}

void TMainForm::bbEditFilesClick()
{
    EditExcludedList(laExcludedFiles->text(), FRun.Job.ExcludedFiles);
}

void TMainForm::bbEditTypesClick()
{
    EditExcludedList(laExcludedTypes->text(), FRun.Job.ExcludedTypes);
}

void TMainForm::btDestClick()
{
    // Starts the selection at the part in front of a placeholder, as a path with an unresolved
    // placeholder names no existing folder.
    QString dir = GetPathBeforePlaceholder(FRun.RealDir);
    if (!SelectDirectory(Tr(DestDirTitle), false, false, FSettings.UserPath, dir))
        return;
    // A folder picked in the dialog needs no resolving, so the same path goes into the resolved
    // directory, the setting and the field.
    FRun.RealDir = dir;
    FSettings.Config.BackupDirectory = dir;
    leBackupDir->setText(dir);
}

void TMainForm::btnPlaceholderClick()
{
    QString placeholder;
    // Opens at the lower right corner of the button. An empty placeholder afterwards means that
    // nothing was chosen.
    SelectPlaceholder(btnPlaceholder->mapToGlobal(QPoint(btnPlaceholder->width(), btnPlaceholder->height())), ptTime,
                      QString(), placeholder);
    if (!placeholder.isEmpty())
        InsertPlaceholder(placeholder);
}

void TMainForm::InsertPlaceholder(const QString& Placeholder)
{
    // This placeholder needs a volume label on the drive of the profile. If there is no profile
    // directory or no label, the user is told and the backup directory stays as it was.
    if (Placeholder.compare(QStringLiteral("%volume%"), Qt::CaseInsensitive) == 0) {
        QString label;
        if (FRun.Job.ProfileDir.isEmpty() || !GetVolumeLabel(FRun.Job.ProfileDir, label) || label.isEmpty()) {
            FRun.ReportError(Tr("Placeholder for volume name is only available for source directories on same drive!"));
            return;
        }
    }
    const QString dir = leBackupDir->text();
    // The placeholder goes to the end of the text, wherever the cursor is, because the length of
    // the text is passed as the position.
    leBackupDir->setText(dir + PlaceholderInsertion(dir, dir.size(), Placeholder));
    leBackupDirChange(leBackupDir->text());
    leBackupDir->setFocus();
    FChanged = true;
}

void TMainForm::bbShowFilesClick()
{
    ShowFiles(Tr("Mail profile") + QStringLiteral(": ") + leProfile->text(), FRun.Job.ProfileDir);
}

void TMainForm::bbShowLogClick()
{
    const QString logFile = GetTaskLogFile(FRun.JobFileName());
    // An empty name also ends up here, as no file exists under it; the message then tells the two
    // cases apart.
    if (!QFileInfo::exists(logFile)) {
        // A task that names no log file of its own has none until its first backup has run.
        FRun.ReportError(logFile.isEmpty() ? Tr("No backup has been logged yet")
                                           : Tr("Log file not found: ") + logFile);
        return;
    }
    // The viewer gets one text to find the sections by and one for the errors, matching its
    // previous and next buttons. The %s in the file filter is filled with "log", which gives
    // "*.log".
    ShowTextFile(GetWindowCaption(Tr("Show log file"), QString()), logFile, Tr("Previous section"), Tr("Next section"),
                 QStringLiteral("Quorvane -"), Tr("Previous error"), Tr("Next error"), QStringLiteral("  *** "),
                 SafeFormat(Tr("Log files|*.%s|all|*.*"), QStringLiteral("log")), DialogPos(), 0, stShow,
                 TShowDlgButtons(sbOpen | sbPrint | sbSearch | sbSection | sbError), FPrtSettings);
}

void TMainForm::bbHelpClick()
{
    ShowHelp(QStringLiteral("qv-mailbu.html"));
}

void TMainForm::bbInfoClick()
{
    InfoDialogAt(bbInfo->mapToGlobal(QPoint(30, 0)), GetAboutText(FRun.QvPath, FSettings.ProgVersDate, 3));
}

} // namespace QvMail
