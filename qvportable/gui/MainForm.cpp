/*
 * Shows the window that backs up folders of a portable device, or runs a task from the command
 * line with no window at all. A TPortableSession does the device access, the copying and the log,
 * and reports back through the callbacks set in ConnectControls. FCopy holds the copy settings;
 * those with a control of their own are read back by ControlsToSettings before a run, a save or
 * closing. FFilling is set while settings are put into the controls, so that their signals do not
 * mark the task as changed. FTaskName and FEditStatus decide whether saving is offered.
 */
#include "qvportable/gui/MainForm.h"

#include "dialogs/PlaceHolderDialog.h"
#include "dialogs/SelectFromListDialog.h"
#include "dialogs/ShellDirDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LocaleDates.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgramPaths.h"
#include "foundation/QvIntegration.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/WinShell.h"
#include "foundation/gui/FormControls.h"
#include "foundation/gui/HistoryCombo.h"
#include "foundation/gui/ProgramStartup.h"
#include "foundation/gui/QvIntegration.h"
#include "foundation/gui/ShowMsgDialog.h"
#include "foundation/gui/WinUtils.h"
#include "platform/TermSignals.h"
#include "qvportable/DeviceCopyRun.h"
#include "qvportable/TaskShortcut.h"
#include "qvportable/gui/FilterDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace QvPortable {

namespace {

// Stored untranslated; SetCaption and CreateShortcut put it through Tr when they show it.
const char* const CaptionText = QV_TR_NOOP("Backup files from a portable device");
// The data roles of the tree's and the file list's items.
constexpr int IndexRole = Qt::UserRole;
// Must differ from IndexRole, because column 0 of a file item stores both: the object's index and
// the text it is sorted by.
constexpr int SortRole = Qt::UserRole + 1;

QLabel* ValueLabel(const QString& Name)
{
    auto* l = new QLabel;
    l->setObjectName(Name);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// A file list item that sorts by the raw values behind its texts: the name ignoring case, the time, the size.
class TFileItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Gives the ascending order; Qt turns it round itself for a descending sort. The size column
    // compares byte counts, so 900 bytes come before 2048 bytes, while their formatted texts would
    // compare by the first digit and land the other way round.
    bool operator<(const QTreeWidgetItem& Other) const override
    {
        // An item outside a tree has no sort column to ask for and compares by name.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QVariant a = data(column, SortRole);
        const QVariant b = Other.data(column, SortRole);
        if (column == 0)
            return a.toString().compare(b.toString(), Qt::CaseInsensitive) < 0;
        if (column == 1)
            return a.toDateTime() < b.toDateTime();
        return a.toLongLong() < b.toLongLong();
    }
};

// The theme icon of each image index of the file list (3 .. 17).
QIcon FileImage(int Index)
{
    // The entry for an image index is the index minus 3: an image file has index 8 and takes entry
    // 5, "image-x-generic". A new entry therefore needs the range check below and
    // ContentTypeImageIndex changed with it.
    static const char* const Names[] = {"x-office-document",       "mail-message",          "text-x-generic",
                                        "application-certificate", "x-office-address-book", "image-x-generic",
                                        "audio-x-generic",         "video-x-generic",       "video-display",
                                        "audio-x-generic",         "mail-message",          "application-x-executable",
                                        "text-x-generic",          "x-office-calendar",     "audio-x-generic"};
    // Serves two cases: an index outside the table, such as the -1 of an unlisted content type,
    // and a theme that lacks the named icon.
    const QIcon fallback = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    if (Index < 3 || Index > 17)
        return fallback;
    return QIcon::fromTheme(QString::fromLatin1(Names[Index - 3]), fallback);
}

// The power source and its level as far as Device tells them: "Battery (55%)", "External", "unknown".
QString PowerText(const TPortableDevice& Device)
{
    // Source and level are treated apart: an empty source with a level of 55 gives "unknown
    // (55%)". A level above 100 counts as not known and is left out, while 0 is shown as "(0%)".
    QString text = Device.PowerSourceAsString();
    if (text.isEmpty())
        text = Tr("unknown");
    if (Device.PowerLevel() <= 100)
        text += QStringLiteral(" (") + QString::number(Device.PowerLevel()) + QStringLiteral("%)");
    return text;
}

// A file's time in the file list: the programs' date and the locale's short time.
QString FileTimeText(const QDateTime& Time)
{
    return LocaleDateText(Time.date()) + u' ' + QLocale().toString(Time.time(), QLocale::ShortFormat);
}
} // namespace

// Yields the numbers FileImage turns into icons, so both must agree on 3 to 17. A type without a
// case gives -1, which FileImage answers with the style's plain file icon.
int ContentTypeImageIndex(TContentType Type)
{
    switch (Type) {
    case ctDocument:
        return 3;
    case ctGenericMessage:
        return 4;
    case ctMemo:
        return 5;
    case ctTypeCertificate:
        return 6;
    case ctContact:
        return 7;
    case ctImage:
        return 8;
    case ctAudio:
        return 9;
    case ctVideo:
        return 10;
    case ctTelevision:
        return 11;
    case ctPlayList:
        return 12;
    case ctEmail:
        return 13;
    case ctProgram:
        return 14;
    case ctGenericFile:
        return 15;
    case ctCalendar:
        return 16;
    case ctMediaCast:
        return 17;
    default:
        return -1;
    }
}

// Loads the settings and then takes one of two ways. With ForceTask, CloseProg and a task name,
// the task runs here, ExitStatus receives its status if the caller passed a pointer, and the
// result is null because there is no window. Otherwise the window is created and takes over the
// settings; a forced task without CloseProg is then run by tmStartTimer.
std::unique_ptr<TMainForm> StartQvPortable(const QStringList& Args, int* ExitStatus)
{
    TQvPortableSettings settings;
    settings.Load(Args);
    ApplyStartupStyle(settings.Options.UseDarkMode);
    const TQvPortableOptions& options = settings.Options;
    if (options.ForceTask)
        MessageBox::SetUnattendedDelay(UnattendedBoxDelay);
    if (options.ForceTask && options.CloseProg && !options.TaskName.isEmpty()) {
        // Starts with the failure value on purpose: when RunUnattended throws, the assignment does
        // not happen, so the caller gets usTaskNotLoaded and the SaveTask below is skipped.
        int status = usTaskNotLoaded;
        // The task fills in from the stored settings and is kept as the window keeps it when it closes.
        TDeviceTask task;
        task.Settings = settings.Config.Copy;
        try {
            TPortableSession session;
            // The session gets the stored DestDrive before the run and hands back its own
            // afterwards, so that SaveTask below works on settings that hold the value the run
            // ended with.
            session.DestDrive = settings.Config.DestDrive;
            status = session.RunUnattended(options.TaskName, settings.SettingsDir, task);
            settings.Config.DestDrive = session.DestDrive;
        } catch (const EQvError& e) {
            WriteToStdErr(e.Message());
        }
        QString error;
        if (status != usTaskNotLoaded && !settings.SaveTask(task, error))
            WriteToStdErr(error);
        if (ExitStatus)
            *ExitStatus = status;
        return nullptr;
    }
    return std::make_unique<TMainForm>(std::move(settings));
}

// The order is fixed: ConnectControls needs the widgets from BuildControls, and FormCreate fills
// them when their signals are already connected, which is why it works under FFilling.
TMainForm::TMainForm(TQvPortableSettings Settings, QWidget* Parent)
    : QWidget(Parent), FSettings(std::move(Settings)), FSession(std::make_unique<TPortableSession>())
{
    FSession->DestDrive = FSettings.Config.DestDrive;
    BuildControls();
    ConnectControls();
    FormCreate();
}

TMainForm::~TMainForm() = default;

// Creates the widgets and their layout without any stored value; FormCreate and FormShow fill them
// in. Most widgets are made without a parent and get one when their layout or container takes
// them, which also makes Qt delete them with the window.
void TMainForm::BuildControls()
{
    setObjectName(QStringLiteral("MainForm"));
    auto* main = new QHBoxLayout(this);

    // Left: devices, the device's properties, its folders and the files of a folder.
    auto* left = new QVBoxLayout;
    auto* devicesLabel = new QLabel(Tr("Connected devices"));
    lbDevices = new QListWidget;
    lbDevices->setObjectName(QStringLiteral("lbDevices"));
    lbDevices->setMaximumHeight(fontMetrics().height() * 5);
    bbRefresh = Button(QStringLiteral("bbRefresh"), Tr("Reload device list"), Tr("Reload device list"));
    auto* devRow = new QHBoxLayout;
    devRow->addWidget(devicesLabel);
    devRow->addStretch();
    devRow->addWidget(bbRefresh);
    left->addLayout(devRow);
    left->addWidget(lbDevices);

    gbDevice = new QGroupBox;
    gbDevice->setObjectName(QStringLiteral("gbDevice"));
    auto* info = new QGridLayout(gbDevice);
    laManu = ValueLabel(QStringLiteral("laManu"));
    laDesc = ValueLabel(QStringLiteral("laDesc"));
    laType = ValueLabel(QStringLiteral("laType"));
    laPower = ValueLabel(QStringLiteral("laPower"));
    laFirmware = ValueLabel(QStringLiteral("laFirmware"));
    const QList<std::pair<QString, QLabel*>> rows = {{Tr("Manufacturer:"), laManu},
                                                     {Tr("Description:"), laDesc},
                                                     {Tr("Type:"), laType},
                                                     {Tr("Power source:"), laPower},
                                                     {Tr("Firmware:"), laFirmware}};
    for (int i = 0; i < rows.size(); ++i) {
        info->addWidget(new QLabel(rows[i].first), i, 0);
        info->addWidget(rows[i].second, i, 1);
    }
    info->setColumnStretch(1, 1);
    left->addWidget(gbDevice);

    auto* treeRow = new QHBoxLayout;
    treeRow->addWidget(new QLabel(Tr("Directories")));
    treeRow->addStretch();
    imgWarning = new QLabel;
    imgWarning->setObjectName(QStringLiteral("imgWarning"));
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    imgWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    imgWarning->setToolTip(Tr("Errors occurred when reading the directory structure"));
    treeRow->addWidget(imgWarning);
    left->addLayout(treeRow);
    tvObjects = new QTreeWidget;
    tvObjects->setObjectName(QStringLiteral("tvObjects"));
    tvObjects->setHeaderHidden(true);
    tvObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvObjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvObjects->setToolTip(Tr("Select the directories to be backed up"));
    lvFiles = new QTreeWidget;
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setRootIsDecorated(false);
    lvFiles->setHeaderLabels({Tr("Filename"), Tr("Date"), Tr("Size")});
    lvFiles->header()->setSectionsClickable(true);
    lvFiles->header()->setStretchLastSection(false);
    lvFiles->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Date and size as wide as their longest texts, the name gets the rest.
    const int padding = fontMetrics().averageCharWidth() * 3;
    lvFiles->header()->resizeSection(
        1, fontMetrics().horizontalAdvance(FileTimeText(QDateTime(QDate(2000, 12, 28), QTime(23, 59)))) + padding);
    lvFiles->header()->resizeSection(2, fontMetrics().horizontalAdvance(QStringLiteral("999.99 MiB")) + padding);
    // At least a short name beside them, so that the window still fits a small screen.
    lvFiles->setMinimumWidth(lvFiles->header()->sectionSize(1) + lvFiles->header()->sectionSize(2) +
                             fontMetrics().averageCharWidth() * 10);
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(tvObjects);
    auto* files = new QWidget;
    auto* filesLayout = new QVBoxLayout(files);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    filesLayout->addWidget(new QLabel(Tr("Files")));
    filesLayout->addWidget(lvFiles);
    splitter->addWidget(files);
    left->addWidget(splitter, 1);
    main->addLayout(left, 1);

    // Right: the copy settings, the buttons and the progress pane.
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(Tr("Destination directory:")));
    auto* destRow = new QHBoxLayout;
    edDestDir = new THistoryCombo;
    edDestDir->setObjectName(QStringLiteral("edDestDir"));
    edDestDir->SetMaxItems(DestinationHistoryCount);
    edDestDir->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bbPhDir = Button(QStringLiteral("bbPhDir"), QStringLiteral("%"), Tr("Insert placeholder"));
    bbDestDir = Button(QStringLiteral("bbDestDir"), QStringLiteral("..."), Tr("Select backup directory"));
    // Both buttons get the width of the longer text "...", so that the "%" button beside it is
    // equally wide.
    for (QPushButton* b : {bbPhDir, bbDestDir})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + padding * 2);
    destRow->addWidget(edDestDir, 1);
    destRow->addWidget(bbPhDir);
    destRow->addWidget(bbDestDir);
    right->addLayout(destRow);

    auto* settingsRow = new QHBoxLayout;
    paFileProc = new QGroupBox(Tr("File processing"));
    paFileProc->setObjectName(QStringLiteral("paFileProc"));
    auto* proc = new QGridLayout(paFileProc);
    cbComp = new QCheckBox(Tr("Compress files"));
    cbComp->setObjectName(QStringLiteral("cbComp"));
    cbZipComp = new QCheckBox(Tr("as zip"));
    cbZipComp->setObjectName(QStringLiteral("cbZipComp"));
    lbComp = new QLabel(Tr("No compression for these types:"));
    NoCompList = new QListWidget;
    NoCompList->setObjectName(QStringLiteral("NoCompList"));
    NoCompList->setFlow(QListView::LeftToRight);
    NoCompList->setWrapping(true);
    NoCompList->setResizeMode(QListView::Adjust);
    NoCompList->setGridSize(QSize(fontMetrics().horizontalAdvance(QStringLiteral("xxxxxxx")), fontMetrics().height()));
    // The list just displays the types; they are changed through the bbNoComp button, whose
    // handler fills the list anew.
    NoCompList->setSelectionMode(QAbstractItemView::NoSelection);
    NoCompList->setMinimumHeight(fontMetrics().height() * 4);
    bbNoComp = Button(QStringLiteral("bbNoComp"), QStringLiteral("..."), Tr("Select file types not to be compressed"));
    bbNoComp->setFixedWidth(bbNoComp->fontMetrics().horizontalAdvance(QStringLiteral("...")) + padding * 2);
    proc->addWidget(cbComp, 0, 0);
    proc->addWidget(cbZipComp, 0, 1);
    proc->addWidget(lbComp, 1, 0, 1, 2);
    proc->addWidget(NoCompList, 2, 0, 1, 2);
    proc->addWidget(bbNoComp, 2, 2, Qt::AlignTop);
    proc->setRowStretch(3, 1);
    settingsRow->addWidget(paFileProc, 1);

    gbTimeSlot = new QGroupBox(Tr("Time slot"));
    gbTimeSlot->setObjectName(QStringLiteral("gbTimeSlot"));
    auto* slot = new QGridLayout(gbTimeSlot);
    cbTimeSlot = new QComboBox;
    cbTimeSlot->setObjectName(QStringLiteral("cbTimeSlot"));
    // The position of an entry is used directly as a TTimeMode: TimeSlotChanged casts the index to
    // it and TimePeriodToControls selects by it. Entries must stay in the order of that
    // enumeration.
    cbTimeSlot->addItems({Tr("All"), Tr("All since"), Tr("All before"), Tr("Time period"), Tr("Today from"),
                          Tr("Not older than"), Tr("Older than")});
    lbFrom = new QLabel(Tr("from:"));
    lbTo = new QLabel(Tr("to:"));
    FromDate = new QDateTimeEdit;
    FromDate->setObjectName(QStringLiteral("FromDate"));
    FromDate->setCalendarPopup(true);
    ToDate = new QDateTimeEdit;
    ToDate->setObjectName(QStringLiteral("ToDate"));
    ToDate->setCalendarPopup(true);
    ToDate->setDisplayFormat(LocaleDatePattern());
    reDays = new QSpinBox;
    reDays->setObjectName(QStringLiteral("reDays"));
    reDays->setRange(1, MaxSlotDays);
    lbDays = new QLabel(Tr("days"));
    slot->addWidget(cbTimeSlot, 0, 0, 1, 3);
    slot->addWidget(lbFrom, 1, 0);
    slot->addWidget(FromDate, 1, 1);
    // Shares its grid cell with FromDate. ShowTimeSlotControls hides both first and then shows at
    // most one of them, so they do not overlap.
    slot->addWidget(reDays, 1, 1);
    slot->addWidget(lbDays, 1, 2);
    slot->addWidget(lbTo, 2, 0);
    slot->addWidget(ToDate, 2, 1);
    slot->setRowStretch(3, 1);
    slot->setColumnStretch(1, 1);
    settingsRow->addWidget(gbTimeSlot, 1);
    right->addLayout(settingsRow);

    gbFilter = new QGroupBox(Tr("Filter"));
    gbFilter->setObjectName(QStringLiteral("gbFilter"));
    auto* filter = new QGridLayout(gbFilter);
    edFilterMask = new QLineEdit;
    edFilterMask->setObjectName(QStringLiteral("edFilterMask"));
    // Read-only because the text is a description such as "all except ..." written by
    // ShowFilterText, not the filter itself. The filter is edited in the dialog behind FilterBtn.
    edFilterMask->setReadOnly(true);
    lbRegular = new QLabel(Tr("As regular expression"));
    FilterBtn = Button(QStringLiteral("FilterBtn"), Tr("Settings"), Tr("Settings"));
    filter->addWidget(edFilterMask, 0, 0);
    filter->addWidget(FilterBtn, 0, 1);
    filter->addWidget(lbRegular, 1, 0);
    right->addWidget(gbFilter);

    auto* optionsRow = new QHBoxLayout;
    rgOverwrite = new QGroupBox(Tr("Overwrite"));
    rgOverwrite->setObjectName(QStringLiteral("rgOverwrite"));
    auto* overwrite = new QVBoxLayout(rgOverwrite);
    // The position of a rule is the number stored in the Overwrite setting, so reordering the
    // texts would change the meaning of stored tasks. There must be at least OverwriteRuleCount of
    // them. Being in one group box makes the radio buttons exclude each other.
    const QStringList rules = {Tr("existing files when older"), Tr("all existing files"), Tr("no existing files")};
    for (int i = 0; i < OverwriteRuleCount; ++i) {
        rbOverwrite[i] = new QRadioButton(rules[i]);
        rbOverwrite[i]->setObjectName(QStringLiteral("rbOverwrite%1").arg(i));
        overwrite->addWidget(rbOverwrite[i]);
    }
    optionsRow->addWidget(rgOverwrite, 1);
    auto* buttons = new QGridLayout;
    bbReset = Button(QStringLiteral("bbReset"), Tr("Reset"), Tr("Reset to default configuration"));
    bbOpen = Button(QStringLiteral("bbOpen"), Tr("Open task"), Tr("Open backup task"));
    bbSave = Button(QStringLiteral("bbSave"), Tr("Save"), Tr("Save configuration as task"));
    bbSaveAs = Button(QStringLiteral("bbSaveAs"), Tr("Save as"), Tr("Save as new task"));
    bbShortcut = Button(QStringLiteral("bbShortcut"), Tr("Shortcut"), Tr("Create Desktop shortcut"));
    cbArchive = new QCheckBox(Tr("Set archive bit"));
    cbArchive->setObjectName(QStringLiteral("cbArchive"));
    buttons->addWidget(bbOpen, 0, 0);
    buttons->addWidget(bbSave, 0, 1);
    buttons->addWidget(bbSaveAs, 1, 0);
    buttons->addWidget(bbShortcut, 1, 1);
    buttons->addWidget(bbReset, 2, 0);
    buttons->addWidget(cbArchive, 2, 1);
    optionsRow->addLayout(buttons);
    right->addLayout(optionsRow);

    auto* runRow = new QHBoxLayout;
    bbStart = Button(QStringLiteral("bbStart"), Tr("Start backup"), Tr("Start backup"));
    bbHelp = Button(QStringLiteral("bbHelp"), Tr("Help"), Tr("Program help"));
    bbInfo = Button(QStringLiteral("bbInfo"), Tr("Info"), Tr("Version info"));
    bbQuit = Button(QStringLiteral("bbQuit"), Tr("Quit"), Tr("Quit program and save settings"));
    runRow->addWidget(bbStart, 1);
    runRow->addWidget(bbHelp);
    runRow->addWidget(bbInfo);
    runRow->addWidget(bbQuit);
    right->addLayout(runRow);

    edLastDir = new QLineEdit;
    edLastDir->setObjectName(QStringLiteral("edLastDir"));
    edLastDir->setReadOnly(true);
    right->addWidget(edLastDir);
    meProgress = new QPlainTextEdit;
    meProgress->setObjectName(QStringLiteral("meProgress"));
    meProgress->setReadOnly(true);
    meProgress->setLineWrapMode(QPlainTextEdit::NoWrap);
    meProgress->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    right->addWidget(meProgress, 1);
    auto* copyRow = new QHBoxLayout;
    copyRow->addStretch();
    bbCopy = Button(QStringLiteral("bbCopy"), Tr("Copy to clipboard"), Tr("Copy to clipboard"));
    copyRow->addWidget(bbCopy);
    right->addLayout(copyRow);
    main->addLayout(right, 1);

    tmStart = new QTimer(this);
    tmStart->setObjectName(QStringLiteral("tmStart"));
    // Fires once, a second after FormShow starts it, so that the window can be painted before the
    // device list is read.
    tmStart->setSingleShot(true);
    tmStart->setInterval(1000);
}

// Wires the session's callbacks and the widgets' signals to the methods of the form. The callbacks
// capture this, which holds because the form owns the session. Handlers that a fill from code can
// trigger go through ConfigChange or test FFilling themselves.
void TMainForm::ConnectControls()
{
    TPortableSession& session = *FSession;
    session.OnLogLine = [this](const QString& Line) { ShowLogLine(Line, false); };
    session.OnProgressLine = [this](const QString& Line) {
        ShowLogLine(Line, true);
        // Shows the count while the tree is read; the user's input waits.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // With the pane emptied there is no progress line left for the next line to replace, so the
    // flag goes down with it.
    session.OnLogCleared = [this] {
        meProgress->clear();
        FProgressShown = false;
    };
    session.OnBusyChanged = [this](bool Busy) { SetBusy(Busy); };
    session.OnFolder = [this](const QString& Path) { edLastDir->setText(Path); };
    session.AskDeviceNotReady = [this](const QString& Name) { return AskDeviceNotReady(Name); };

    connect(tmStart, &QTimer::timeout, this, [this] { tmStartTimer(); });
    connect(bbRefresh, &QPushButton::clicked, this, [this] { Guarded([this] { RefreshDeviceList(); }); });
    connect(lbDevices, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* Item) { Guarded([&] { SelectDevice(lbDevices->row(Item), true); }); });
    connect(tvObjects, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* Node) { ExpandNode(Node); });
    connect(tvObjects, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* Node) { ShowFileList(Node->data(0, IndexRole).toInt()); });
    // selectedItems does not tell in which order the user picked the folders, so FSelectionOrder
    // keeps it: deselected items are dropped, new ones are appended at the end. SelectedFolders
    // reads the folders from there for a run and for a saved task.
    connect(tvObjects, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> selected = tvObjects->selectedItems();
        FSelectionOrder.removeIf([&](QTreeWidgetItem* Item) { return !selected.contains(Item); });
        for (QTreeWidgetItem* item : selected)
            if (!FSelectionOrder.contains(item))
                FSelectionOrder.append(item);
    });
    connect(lvFiles->header(), &QHeaderView::sectionClicked, this, [this](int Column) { SortFiles(Column); });
    connect(edDestDir, &QComboBox::editTextChanged, this, [this] { ConfigChange(); });
    connect(bbPhDir, &QPushButton::clicked, this, [this] { bbPhDirClick(); });
    connect(bbDestDir, &QPushButton::clicked, this, [this] { bbDestDirClick(); });
    // UpdateCompressControls comes first, as it may clear the zip box; the task is marked as
    // changed afterwards.
    connect(cbComp, &QCheckBox::toggled, this, [this] {
        UpdateCompressControls();
        ConfigChange();
    });
    connect(cbZipComp, &QCheckBox::toggled, this, [this] { ConfigChange(); });
    // The archive bit is stored in the task like every other copy setting.
    connect(cbArchive, &QCheckBox::toggled, this, [this] { ConfigChange(); });
    connect(bbNoComp, &QPushButton::clicked, this, [this] { bbNoCompClick(); });
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // filling the combo from settings does not get here.
    connect(cbTimeSlot, &QComboBox::activated, this, [this](int Index) { TimeSlotChanged(Index); });
    connect(FromDate, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (FFilling)
            return;
        // In the "Today from" mode the field shows a time, which goes straight into the settings.
        // In the other modes the period is kept in order: with "to" on 12 March, moving "from" to
        // 15 March sets "to" to 16 March. That change calls the handler below, which finds the
        // dates in order and leaves "from" alone.
        if (FCopy.TimeSlot.Mode == tmToday)
            FCopy.TimeSlot.DayTime = FromDate->time();
        else if (ToDate->date() < FromDate->date())
            ToDate->setDate(FromDate->date().addDays(1));
        ConfigChange();
    });
    connect(ToDate, &QDateTimeEdit::dateChanged, this, [this] {
        if (FFilling)
            return;
        // The counterpart of the rule above, but without a day between: with "from" on 10 March,
        // setting "to" to 8 March moves "from" to 8 March as well. In the "Today from" mode the
        // date of "from" is not in use and stays.
        if (ToDate->date() < FromDate->date() && FCopy.TimeSlot.Mode != tmToday)
            FromDate->setDate(ToDate->date());
        ConfigChange();
    });
    connect(reDays, &QSpinBox::valueChanged, this, [this] { ConfigChange(); });
    connect(FilterBtn, &QPushButton::clicked, this, [this] { FilterBtnClick(); });
    for (QRadioButton* rb : rbOverwrite)
        connect(rb, &QRadioButton::toggled, this, [this](bool On) {
            // A change of rule toggles two buttons, one off and one on; reacting to the one
            // switched on reports it once.
            if (On)
                ConfigChange();
        });
    connect(bbReset, &QPushButton::clicked, this, [this] { bbResetClick(); });
    connect(bbOpen, &QPushButton::clicked, this, [this] { bbOpenClick(); });
    connect(bbSave, &QPushButton::clicked, this, [this] { bbSaveClick(); });
    connect(bbSaveAs, &QPushButton::clicked, this, [this] { SaveDeviceTaskAs(); });
    connect(bbShortcut, &QPushButton::clicked, this, [this] { CreateShortcut(); });
    connect(bbStart, &QPushButton::clicked, this, [this] { bbStartClick(); });
    connect(bbHelp, &QPushButton::clicked, this, [this] { bbHelpClick(); });
    connect(bbInfo, &QPushButton::clicked, this, [this] { bbInfoClick(); });
    connect(bbCopy, &QPushButton::clicked, this, [this] { bbCopyClick(); });
    connect(bbQuit, &QPushButton::clicked, this, [this] { close(); });
}

// Writes a line to the progress pane. A progress line holds its place just until the next line:
// with the counts 100 and 200 reported in turn, 200 replaces 100, and an ordinary log line after
// that replaces 200.
void TMainForm::ShowLogLine(const QString& Line, bool Progress)
{
    if (FProgressShown) {
        // BlockUnderCursor takes the paragraph break before the last line along with its text, so
        // no empty line stays behind when appendPlainText starts a new paragraph.
        QTextCursor cursor(meProgress->document()->lastBlock());
        cursor.select(QTextCursor::BlockUnderCursor);
        cursor.removeSelectedText();
    }
    meProgress->appendPlainText(Line);
    FProgressShown = Progress;
}

// Runs Fn and turns an EQvError into an error box, so that it does not escape from a signal
// handler into Qt's event loop. Other exception types pass through. What Fn had done before it
// threw stays done.
template <typename TFn> void TMainForm::Guarded(TFn&& Fn)
{
    try {
        Fn();
    } catch (const EQvError& e) {
        ErrorDialogAt(ButtonPos(bbOpen), e.Message());
    }
}

// The part of the setup that needs the loaded settings, run once from the constructor. FFilling
// covers the fill because the controls are already connected. The size is set before the position,
// since the position is fitted to the window's size.
void TMainForm::FormCreate()
{
    FFilling = true;
    const TQvPortableConfig& config = FSettings.Config;
    SettingsToControls(config.Copy);
    edDestDir->LoadFromIni(FSettings.IniName, DestinationSection);
    // The filter dialog keeps its history in the same ini file, in a section of its own. This must
    // be set before FilterBtnClick opens the dialog.
    SetFilterDialogIni(FSettings.IniName, FilterHistorySection);
    FTaskName.clear();
    SetCaption();
    imgWarning->hide();
    FFilling = false;
    // Room for the file list and the progress pane, as far as the screen has it.
    FitFormToWorkArea(this, QSize(fontMetrics().averageCharWidth() * 150, fontMetrics().height() * 40));
    // Placed by the size its controls now give it.
    if (config.HasPosition)
        RestoreFormPos(this, QPoint(config.Left, config.Top));
    else
        KeepFormInWorkAreaWhenShown(this);
}

void TMainForm::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // Qt sends a show event again when a hidden window reappears. The flag keeps that from
    // resetting the edit status and starting the timer for the command line's task a second time.
    if (!FShownOnce) {
        FShownOnce = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    FFilling = true;
    // Puts the first history entry into the destination field. FFilling is set, so this does not
    // count as a change by the user.
    if (edDestDir->count() > 0)
        edDestDir->setCurrentIndex(0);
    TimePeriodToControls();
    ShowFilterText();
    UpdateCompressControls();
    FFilling = false;
    // Both buttons are switched off directly, and FEditStatus is set by hand, because
    // SetEditStatus does nothing while there is no task name.
    bbSave->setEnabled(false);
    bbShortcut->setEnabled(false);
    FEditStatus = esNew;
    tmStart->start();
}

// The delayed second half of the start: reads the devices, logs what the settings left to report,
// then loads the task of the command line and, with ForceTask, runs it. The returns leave just the
// lambda given to Guarded.
void TMainForm::tmStartTimer()
{
    tmStart->stop();
    Guarded([this] {
        RefreshDeviceList();
        // What the settings file held that could not be read, below the device list that begins the log.
        const TQvPortableConfig& config = FSettings.Config;
        if (!config.Error.isEmpty())
            FSession->AddLogLine(QStringLiteral("  *** ") +
                                     QString(config.Error).replace(QStringLiteral("\r\n"), QStringLiteral(" ")),
                                 0);
        if (!config.SlotNote.isEmpty())
            FSession->AddLogLine(QStringLiteral("  * ") + config.SlotNote, 0);
        const QString& task = FSettings.Options.TaskName;
        // LoadDeviceTask stands last, so it is tried just for a named file that exists. If it
        // fails it has reported the reason itself, and no backup is started.
        if (task.isEmpty() || !QFileInfo::exists(task) || !LoadDeviceTask(task))
            return;
        if (!FSettings.Options.ForceTask)
            return;
        FSession->BeginUnattended(task);
        RunBackup();
        FSession->EndUnattended();
    });
}

// Empties the device panes before the session reads the list again, because the tree's items hold
// object indexes of the device shown until now. Errors are passed on to the caller.
int TMainForm::RefreshDeviceList()
{
    ClearDevice();
    const int count = FSession->RefreshDeviceList();
    ShowDeviceList();
    return count;
}

void TMainForm::ShowDeviceList()
{
    lbDevices->clear();
    for (const TPortableDeviceInfo& info : FSession->Manager().DeviceList())
        lbDevices->addItem(info.FriendlyName);
}

// Deleting the tree's items leaves the pointers in FSelectionOrder dangling, so the two are
// cleared together.
void TMainForm::ClearDevice()
{
    imgWarning->hide();
    tvObjects->clear();
    lvFiles->clear();
    FSelectionOrder.clear();
    gbDevice->setTitle(QString());
    for (QLabel* l : {laManu, laDesc, laType, laPower, laFirmware})
        l->clear();
}

// Opens the device at a row of the list and shows its properties and folders. With SelectAll, the
// nodes directly below the device are selected too, so that a click on a device prepares a backup
// of all it holds. Without a device from the session the panes stay empty.
void TMainForm::SelectDevice(int Index, bool SelectAll)
{
    ClearDevice();
    lbDevices->setCurrentRow(Index);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TPortableDevice* device = nullptr;
    // Override cursors are stacked by Qt, so the wait cursor has to be taken off on the failing
    // way as well; the exception then goes on to Guarded.
    try {
        device = FSession->SelectDevice(Index);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (!device)
        return;
    ShowDeviceInfo();
    imgWarning->setVisible(FSession->TreeErrors());
    BuildDeviceTree();
    if (SelectAll && tvObjects->topLevelItemCount() > 0) {
        QTreeWidgetItem* top = tvObjects->topLevelItem(0);
        for (int i = 0; i < top->childCount(); ++i)
            top->child(i)->setSelected(true);
    }
}

void TMainForm::ShowDeviceInfo()
{
    const TPortableDevice* device = FSession->Device();
    if (!device)
        return;
    gbDevice->setTitle(device->DeviceName());
    laManu->setText(device->Manufacturer());
    laType->setText(device->DeviceTypeAsString());
    laDesc->setText(device->Description());
    laPower->setText(PowerText(*device));
    laFirmware->setText(device->Firmware());
}

// Builds the device's own node and one level below it. Deeper levels are read by ExpandNode when
// they are needed, so a device with many folders does not have to be turned into nodes at once.
void TMainForm::BuildDeviceTree()
{
    tvObjects->clear();
    FSelectionOrder.clear();
    const TPortableDevice* device = FSession->Device();
    const TPortableDeviceObject* deviceObject = device ? device->Content()->DeviceObject() : nullptr;
    if (!deviceObject)
        return;
    auto* top = new QTreeWidgetItem(tvObjects, {deviceObject->DisplayName()});
    top->setData(0, IndexRole, deviceObject->Index());
    AddFolderNodes(top, deviceObject->Index());
    top->setExpanded(true);
}

// Adds a node for each storage or folder directly below the object Index; files are left to
// ShowFileList. The caller has to make sure that a device is selected.
void TMainForm::AddFolderNodes(QTreeWidgetItem* Node, int Index)
{
    const TPortableDeviceObject* object = FSession->Device()->Content()->GetObject(Index);
    if (!object)
        return;
    for (int i = 0; i < object->ChildCount(); ++i) {
        const TPortableDeviceObject* child = object->GetChild(i);
        if (!child || (child->ObjectType() != otRoot && child->ObjectType() != otFolder))
            continue;
        QString name = child->DisplayName();
        // An object without a display name is shown by the last part of its ID: "a/b/c" gives "c",
        // and an ID without a slash is taken whole.
        if (name.isEmpty())
            name = child->ObjectID().section(u'/', -1);
        auto* node = new QTreeWidgetItem(Node, {name});
        node->setData(0, IndexRole, child->Index());
        // An empty child makes the node show as expandable until it is expanded.
        new QTreeWidgetItem(node);
    }
}

// Replaces the placeholder child of a node by its real folders, once. It may be called repeatedly:
// SelectFolderNode calls it and then expands the node, whose signal calls it again, and the second
// call finds no placeholder. The device's node is left out because BuildDeviceTree has filled it.
void TMainForm::ExpandNode(QTreeWidgetItem* Node)
{
    if (!FSession->Device() || Node->parent() == nullptr)
        return;
    // Only a node that still holds its placeholder child gets its folders now.
    if (Node->childCount() != 1 || Node->child(0)->data(0, IndexRole).isValid())
        return;
    tvObjects->setUpdatesEnabled(false);
    QTreeWidgetItem* placeholder = Node->takeChild(0);
    // The placeholder may have been selected, and a pointer to it must not stay in the list once
    // it is deleted.
    FSelectionOrder.removeAll(placeholder);
    delete placeholder;
    AddFolderNodes(Node, Node->data(0, IndexRole).toInt());
    Node->sortChildren(0, Qt::AscendingOrder);
    tvObjects->setUpdatesEnabled(true);
}

// Searches the nodes built so far, so a folder below an unexpanded node is not found. The test for
// valid data matters: a placeholder has no index, and toInt would give 0 for it and match object
// 0.
QTreeWidgetItem* TMainForm::FindNode(int Index) const
{
    for (QTreeWidgetItemIterator it(tvObjects); *it; ++it)
        if ((*it)->data(0, IndexRole).isValid() && (*it)->data(0, IndexRole).toInt() == Index)
            return *it;
    return nullptr;
}

// Selects a folder that may have no node yet. It collects the indexes of the parents, expands them
// from the top down so that the nodes come into being, and then selects the last one. An index
// without an object or node selects nothing.
void TMainForm::SelectFolderNode(int Index)
{
    const TPortableDevice* device = FSession->Device();
    if (!device)
        return;
    // The nodes of the parent folders, from the storage down, get their children first.
    QList<int> chain;
    // Prepending puts the topmost parent first. If object 7 lies in 3, 3 lies in 0, and 0 has a
    // negative parent index, the chain becomes 0, 3.
    for (const TPortableDeviceObject* object = device->Content()->GetObject(Index);
         object && object->ParentIndex() >= 0; object = device->Content()->GetObject(object->ParentIndex()))
        chain.prepend(object->ParentIndex());
    for (int parent : chain) {
        if (QTreeWidgetItem* node = FindNode(parent)) {
            ExpandNode(node);
            node->setExpanded(true);
        }
    }
    if (QTreeWidgetItem* node = FindNode(Index))
        node->setSelected(true);
}

// Gives the folders in the order they were selected. Placeholder nodes carry no index and are
// skipped.
QList<int> TMainForm::SelectedFolders() const
{
    QList<int> folders;
    for (const QTreeWidgetItem* item : FSelectionOrder)
        if (item->data(0, IndexRole).isValid())
            folders.append(item->data(0, IndexRole).toInt());
    return folders;
}

// Lists the files directly in the folder Index. Each item gets the displayed texts and, under
// SortRole, the raw name, time and size that TFileItem compares. Without a device or object the
// list is just emptied.
void TMainForm::ShowFileList(int Index)
{
    lvFiles->clear();
    const TPortableDevice* device = FSession->Device();
    const TPortableDeviceObject* object = device ? device->Content()->GetObject(Index) : nullptr;
    if (!object)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Sorting stays off while the items are filled, so that the tree does not reorder itself with
    // each text that is set.
    lvFiles->setSortingEnabled(false);
    for (int i = 0; i < object->ChildCount(); ++i) {
        const TPortableDeviceObject* child = object->GetChild(i);
        if (!child || child->ObjectType() != otFile)
            continue;
        auto* item = new TFileItem(lvFiles);
        const QDateTime time = child->LastWriteTime();
        item->setText(0, child->DisplayName());
        item->setIcon(0, FileImage(ContentTypeImageIndex(child->ContentType())));
        item->setText(1, FileTimeText(time));
        item->setText(2, FormatByteSize(child->Size(), false, true, QLocale().decimalPoint().at(0)));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, SortRole, child->DisplayName());
        item->setData(1, SortRole, time);
        item->setData(2, SortRole, static_cast<qlonglong>(child->Size()));
        item->setData(0, IndexRole, child->Index());
    }
    // The -1 stands for no clicked column: the new files are put in the order chosen before,
    // without turning it round.
    SortFiles(-1);
    QApplication::restoreOverrideCursor();
}

// Called with the column of a clicked header, or with -1 to apply the present order again. A first
// click on the size column sorts the largest files on top, a second one the smallest.
void TMainForm::SortFiles(int Column)
{
    // The current column turns round; another one starts ascending by name and descending by date and size.
    if (Column == FSortColumn) {
        FSortDescending = !FSortDescending;
    } else if (Column >= 0) {
        FSortDescending = Column != 0;
        FSortColumn = Column;
    }
    const Qt::SortOrder order = FSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
    // The items compare by the header's sort column: it is set first.
    lvFiles->header()->setSortIndicatorShown(true);
    lvFiles->header()->setSortIndicator(FSortColumn, order);
    lvFiles->sortItems(FSortColumn, order);
}

// Zip is a variant of compression, so its box is cleared when compression goes off; otherwise a
// hidden box would stay checked. The controls that matter just for compression are shown or hidden
// along with it.
void TMainForm::UpdateCompressControls()
{
    const bool on = cbComp->isChecked();
    if (!on)
        cbZipComp->setChecked(false);
    for (QWidget* w : std::initializer_list<QWidget*>{cbZipComp, lbComp, NoCompList, bbNoComp})
        w->setVisible(on);
}

void TMainForm::ShowFilterText()
{
    const TTextFilter& filter = FCopy.Filter;
    lbRegular->setVisible(filter.Regular());
    if (filter.Mode() == fmInclude)
        edFilterMask->setText(SafeFormat(Tr("only %s"), filter.Filter()));
    else if (filter.Mode() == fmExclude)
        edFilterMask->setText(SafeFormat(Tr("all except %s"), filter.Filter()));
    else
        edFilterMask->setText(Tr("All files"));
}

// Shows the fields that belong to the mode chosen in the combo, after hiding them all. The earlier
// state of FFilling is put back at the end instead of false, because this also runs inside
// TimePeriodToControls, which is still filling.
void TMainForm::ShowTimeSlotControls()
{
    for (QWidget* w : std::initializer_list<QWidget*>{lbFrom, FromDate, lbTo, ToDate, reDays, lbDays})
        w->hide();
    const bool wasFilling = FFilling;
    FFilling = true;
    // Undoes the time format that the "Today from" mode may have left in the field.
    FromDate->setDisplayFormat(LocaleDatePattern());
    switch (cbTimeSlot->currentIndex()) {
    case tmNewer:
        FromDate->show();
        break;
    case tmOlder:
        ToDate->show();
        break;
    case tmSpan:
        for (QWidget* w : std::initializer_list<QWidget*>{lbFrom, FromDate, lbTo, ToDate})
            w->show();
        break;
    case tmToday:
        FromDate->setDisplayFormat(QLocale().timeFormat(QLocale::ShortFormat));
        FromDate->setTime(FCopy.TimeSlot.DayTime);
        FromDate->show();
        break;
    case tmLastDays:
    case tmPrevDays:
        reDays->show();
        lbDays->show();
        break;
    default:
        break;
    }
    FFilling = wasFilling;
}

// Puts the period of FCopy into the fields. FromDate gets the date and the time of day together,
// as it serves as a date field or as a time field depending on the mode. A mode beyond the known
// ones is shown as "All".
void TMainForm::TimePeriodToControls()
{
    const bool wasFilling = FFilling;
    FFilling = true;
    const TTimePeriod& period = FCopy.TimeSlot;
    FromDate->setDateTime(QDateTime(period.Dat1, period.DayTime));
    ToDate->setDate(period.Dat2);
    reDays->setValue(period.Days);
    cbTimeSlot->setCurrentIndex(period.Mode < TimeModeCount ? period.Mode : tmAll);
    ShowTimeSlotControls();
    FFilling = wasFilling;
}

void TMainForm::ControlsToTimePeriod()
{
    TTimePeriod& period = FCopy.TimeSlot;
    // As a time picker the "from" field shows DayTime; its date is the one set last.
    period.Dat1 = FromDate->date();
    period.Dat2 = ToDate->date();
    // The time is taken over just in the mode where the field shows it; in the others DayTime
    // keeps its value for the next switch to "Today from".
    if (period.Mode == tmToday)
        period.DayTime = FromDate->time();
    period.Days = reDays->value();
}

// Changes the mode without losing what was entered. The fields are read while the old mode is
// still set, because ControlsToTimePeriod decides by it whether the time belongs to DayTime; after
// the change the fields are filled again for the new one.
void TMainForm::TimeSlotChanged(int Index)
{
    const TTimeMode mode = Index < 0 ? tmAll : static_cast<TTimeMode>(Index);
    if (mode == FCopy.TimeSlot.Mode)
        return;
    ControlsToTimePeriod();
    FCopy.TimeSlot.Mode = mode;
    TimePeriodToControls();
    ConfigChange();
}

// Without a task name there is nothing to save to, so the status stays as it is. During a run the
// new status is stored but the Save button stays off; SetBusy switches it on afterwards from the
// stored status.
void TMainForm::SetEditStatus(TEditStatus Status)
{
    if (FTaskName.isEmpty())
        return;
    FEditStatus = Status;
    bbSave->setEnabled(Status == esChanged && !FSession->Busy());
}

void TMainForm::ConfigChange()
{
    if (!FFilling)
        SetEditStatus(esChanged);
}

// Reads the controls into a copy of FCopy. Filter and uncompressed types have no directly editable
// control and come along from FCopy, where their dialogs put them. The period is written to FCopy
// itself, and has to be before the copy is taken.
TCopySettings TMainForm::ControlsToSettings()
{
    ControlsToTimePeriod();
    TCopySettings settings = FCopy;
    for (int i = 0; i < OverwriteRuleCount; ++i)
        if (rbOverwrite[i]->isChecked())
            settings.Overwrite = i;
    settings.ArchBit = cbArchive->isChecked();
    settings.Compress = cbComp->isChecked();
    // Zip counts just together with compression, the same rule SettingsToControls applies when it
    // sets the box.
    settings.CompressAsZip = cbComp->isChecked() && cbZipComp->isChecked();
    return settings;
}

// The reverse of ControlsToSettings: makes Settings the current ones and shows them. The task does
// not count as changed by this. The former FFilling is restored because FormCreate and
// LoadDeviceTask call this inside a fill of their own.
void TMainForm::SettingsToControls(const TCopySettings& Settings)
{
    const bool wasFilling = FFilling;
    FFilling = true;
    FCopy = Settings;
    // A stored number outside the rules would index past the buttons. With three rules, 7 selects
    // the last one and -1 the first.
    rbOverwrite[qBound(0, Settings.Overwrite, OverwriteRuleCount - 1)]->setChecked(true);
    cbArchive->setChecked(Settings.ArchBit);
    cbComp->setChecked(Settings.Compress);
    cbZipComp->setChecked(Settings.Compress && Settings.CompressAsZip);
    NoCompList->clear();
    NoCompList->addItems(Settings.NoCompTypes);
    TimePeriodToControls();
    ShowFilterText();
    UpdateCompressControls();
    FFilling = wasFilling;
}

void TMainForm::SetCaption()
{
    setWindowTitle(GetWindowCaption(Tr(CaptionText), FTaskName.isEmpty() ? QString() : FTaskName));
}

// The dialogs open at the button that called them. While the window is not visible the button has
// no useful place on the screen, and (-1, -1) is passed instead.
QPoint TMainForm::ButtonPos(const QWidget* Button) const
{
    if (!isVisible())
        return QPoint(-1, -1);
    return Button->mapToGlobal(QPoint(0, 0));
}

// Called by the session when the device it needs is not ready; true means go on waiting. The
// refusal is remembered in FDeviceDeclined so that LoadDeviceTask can tell it from a real error.
bool TMainForm::AskDeviceNotReady(const QString& DeviceName)
{
    FDeviceDeclined =
        !ConfirmDialogAt(ButtonPos(bbOpen),
                         SafeFormat(Tr("Portable device \"%s\" is not ready!\r\nPlease connect it to the computer "
                                       "and activate the device!\r\nContinue?"),
                                    DeviceName),
                         mbYes);
    return !FDeviceDeclined;
}

// Has the session load the task file and open its device, then brings list, tree, settings and
// selection into line with it. On failure the reason goes to the log and, unless the user gave up
// waiting, to an error box; the result is false and the task name stays as it was.
bool TMainForm::LoadDeviceTask(const QString& FileName)
{
    ClearDevice();
    TDeviceTask task;
    task.Settings = ControlsToSettings();
    QList<int> folders;
    QString error;
    // Cleared before each load, or a refusal from an earlier one would hide the error box of this
    // one.
    FDeviceDeclined = false;
    // Waiting for the task's device reads the device list again: it may hold devices plugged in meanwhile,
    // also when opening one of them fails.
    bool loaded = false;
    try {
        loaded = FSession->LoadDeviceTask(FileName, task, folders, error);
    } catch (...) {
        ShowDeviceList();
        throw;
    }
    ShowDeviceList();
    if (!loaded) {
        FSession->AddLogLine(
            QStringLiteral("  *** ") + QString(error).replace(QStringLiteral("\r\n"), QStringLiteral(" ")), 0);
        // The user who gave up waiting for the device needs no box telling so.
        if (!FDeviceDeclined)
            ErrorDialogAt(ButtonPos(bbOpen), error);
        return false;
    }
    const QList<TPortableDeviceInfo>& devices = FSession->Manager().DeviceList();
    // Finds the list row of the opened device by its ID. If none matches, -1 leaves the list
    // without a current row.
    int row = -1;
    for (int i = 0; i < devices.size() && row < 0; ++i)
        if (devices[i].Id == FSession->Device()->DeviceID())
            row = i;
    lbDevices->setCurrentRow(row);
    ShowDeviceInfo();
    BuildDeviceTree();
    FFilling = true;
    edDestDir->setCurrentText(task.Destination);
    SettingsToControls(task.Settings);
    FFilling = false;
    if (tvObjects->topLevelItemCount() > 0) {
        QTreeWidgetItem* top = tvObjects->topLevelItem(0);
        // Fills the nodes below the device with their folders in advance; this does not open them
        // in the view.
        for (int i = 0; i < top->childCount(); ++i)
            ExpandNode(top->child(i));
    }
    // The task's folders are selected one by one into an empty selection, which gives
    // FSelectionOrder the order in which the session returned them.
    tvObjects->clearSelection();
    for (int index : folders)
        SelectFolderNode(index);
    // The name has to be set before SetEditStatus, which ignores the call as long as the name is
    // empty.
    FTaskName = FileName;
    FLeftOut = task.LeftOut;
    SetCaption();
    bbShortcut->setEnabled(true);
    SetEditStatus(esSaved);
    return true;
}

// Writes device, destination, settings and selected folders to FileName and makes that the current
// task. Folders are stored by path, since the indexes in the tree refer to the device content read
// this time. If writing fails or the user declines, task name and edit status stay unchanged.
bool TMainForm::SaveDeviceTask(const QString& FileName)
{
    // Folders that a damaged count left out of the task file would be erased by this save: only when the user says
    // so.
    const bool over = FLeftOut > 0 && SamePath(FileName, FTaskName);
    if (over && !ConfirmDialogAt(ButtonPos(bbSave),
                                 SafeFormat(Tr("The task file \"%s\" is damaged: %d folders in it could not be read, "
                                               "and saving the task erases them.\r\nSave anyway?"),
                                            FileName, FLeftOut),
                                 mbNo))
        return false;
    TDeviceTask task;
    const TPortableDevice* device = FSession->Device();
    task.DeviceName = device ? device->DeviceName() : QString();
    task.Destination = edDestDir->currentText();
    task.Settings = ControlsToSettings();
    const TPortableDeviceContent* content = device ? device->Content() : nullptr;
    for (int index : SelectedFolders())
        if (const TPortableDeviceObject* object = content ? content->GetObject(index) : nullptr)
            task.Folders.append(object->Path());
    QString error;
    if (!WriteDeviceTask(FileName, task, error)) {
        ErrorDialogAt(ButtonPos(bbSave), error);
        return false;
    }
    // The file now holds exactly what the window shows, so no folders are missing from it any more
    // and the next save needs no question.
    FLeftOut = 0;
    FTaskName = FileName;
    SetEditStatus(esSaved);
    return true;
}

bool TMainForm::SaveDeviceTaskAs()
{
    // The text has the form "label|pattern|label|pattern" and is rebuilt for Qt: "Backup
    // tasks|*.x|all|*.*" becomes "Backup tasks (*.x);;all (*)". The last pattern is replaced by
    // "*", which also matches names without a dot.
    const QString filter = SafeFormat(Tr("Backup tasks|*.%s"), TaskFileExtension) + QStringLiteral("|") + Tr("all|*.*");
    const QStringList parts = filter.split(u'|');
    const QString qtFilter = parts.value(0) + QStringLiteral(" (") + parts.value(1) + QStringLiteral(");;") +
                             parts.value(2) + QStringLiteral(" (*)");
    const QString start = FTaskName.isEmpty() ? FSettings.JobDir : FTaskName;
    QString fileName =
        QFileDialog::getSaveFileName(this, Tr("Save backup configuration for portable device"), start, qtFilter);
    if (fileName.isEmpty())
        return false;
    // A name typed without a suffix gets that of task files; one with a suffix of its own keeps
    // it.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += u'.' + TaskFileExtension;
    if (!SaveDeviceTask(fileName))
        return false;
    SetCaption();
    bbShortcut->setEnabled(true);
    return true;
}

// Asks whether to save a changed task before something is done that depends on it. The result 0
// means go on, 2 means stop, because the user cancelled or the save failed; 1 means that a task
// without a name was not saved. The callers test for 2. At is the button the question appears at.
int TMainForm::AskSaveDeviceTask(QWidget* At, bool Replacing)
{
    if (FEditStatus != esChanged)
        return 0;
    const TModalResult answer = ConfirmYesNoDialogAt(
        ButtonPos(At), SafeFormat(Tr("Save changed task to \"%s\"?"), QFileInfo(FTaskName).fileName()), mbNo);
    if (answer == mrYes) {
        const bool saved = FTaskName.isEmpty() ? SaveDeviceTaskAs() : SaveDeviceTask(FTaskName);
        return saved ? 0 : 2;
    }
    if (answer == mrNo) {
        if (FTaskName.isEmpty())
            return 1;
        // With Replacing the changes are given up, so the task no longer counts as changed. For a
        // shortcut the window keeps them, and they remain to be saved.
        if (Replacing)
            SetEditStatus(esSaved);
        return 0;
    }
    return 2;
}

void TMainForm::bbOpenClick()
{
    if (AskSaveDeviceTask(bbOpen, true) == 2)
        return;
    const QString filter = SafeFormat(Tr("Backup tasks|*.%s"), TaskFileExtension) + QStringLiteral("|") + Tr("all|*.*");
    const QStringList parts = filter.split(u'|');
    const QString qtFilter = parts.value(0) + QStringLiteral(" (") + parts.value(1) + QStringLiteral(");;") +
                             parts.value(2) + QStringLiteral(" (*)");
    const QString fileName = QFileDialog::getOpenFileName(this, Tr("Load backup configuration for portable device"),
                                                          FTaskName.isEmpty() ? FSettings.JobDir : FTaskName, qtFilter);
    if (fileName.isEmpty())
        return;
    // The log is emptied after a file has been chosen, so that cancelling the file dialog leaves
    // it readable.
    FSession->ClearLog();
    Guarded([&] { LoadDeviceTask(fileName); });
}

void TMainForm::bbSaveClick()
{
    if (FTaskName.isEmpty())
        SaveDeviceTaskAs();
    else
        SaveDeviceTask(FTaskName);
}

// Needs a named task, and asks before it creates or replaces the link. A negative result of
// CreateTaskShortcut is an error code and is shown with the system's message for it; otherwise the
// desktop is refreshed.
void TMainForm::CreateShortcut()
{
    // The shortcut runs the task file: changes only the window holds are saved first, or knowingly left out.
    if (FTaskName.isEmpty() || AskSaveDeviceTask(bbShortcut, false) == 2)
        return;
    const QString name = QFileInfo(FTaskName).completeBaseName();
    const QString linkName = TaskShortcutName(FTaskName);
    const bool exists = QFileInfo::exists(ShellLinkFileName(TaskShortcutLink(FTaskName)));
    const QString question = Tr(CaptionText) + QStringLiteral("\r\n") +
                             (exists ? SafeFormat(Tr("Replace existing desktop shortcut \"%s\"?"), linkName)
                                     : SafeFormat(Tr("Create desktop shortcut for \"%s\"?"), name));
    if (!ConfirmDialogAt(ButtonPos(bbShortcut), question, mbYes))
        return;
    const int32_t result = CreateTaskShortcut(FTaskName, ProgramExePath(), FSettings.JobDir);
    if (result < 0)
        ErrorDialogAt(ButtonPos(bbShortcut),
                      Tr("Error creating desktop shortcut!") + QStringLiteral("\r\n") + SystemErrorMsg(result));
    else
        RefreshDesktop();
}

void TMainForm::bbStartClick()
{
    FSession->ClearLog();
    RunBackup();
}

// Gathers the job from the window and gives it to the session. Without a device or a selected
// folder a line in the log says so and nothing is copied. The log is not cleared here, because
// tmStartTimer calls this after it has written to it.
void TMainForm::RunBackup()
{
    TCopyJob job;
    job.Device = FSession->Device();
    job.Folders = SelectedFolders();
    job.Destination = edDestDir->currentText();
    job.Settings = ControlsToSettings();
    if (!job.Device || job.Folders.isEmpty()) {
        FSession->AddLogLine(Tr("No directory selected"), 0);
        return;
    }
    FSession->RunCopy(job);
}

// Called by the session when a run begins and ends. The calls must come in pairs, as each true
// puts a cursor on Qt's stack and each false takes one off. Save and Shortcut are not simply
// switched on again: they also depend on the task's name and edit status.
void TMainForm::SetBusy(bool Busy)
{
    // The busy cursor shows that the window works, while it still answers.
    if (Busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    for (QWidget* w :
         std::initializer_list<QWidget*>{lbDevices, bbRefresh, tvObjects, bbOpen, bbSaveAs, bbReset, bbQuit})
        w->setEnabled(!Busy);
    bbStart->setEnabled(!Busy);
    bbSave->setEnabled(!Busy && FEditStatus == esChanged && !FTaskName.isEmpty());
    bbShortcut->setEnabled(!Busy && !FTaskName.isEmpty());
}

void TMainForm::bbResetClick()
{
    if (!ConfirmDialogAt(ButtonPos(bbReset), Tr("Reset to default configuration") + u'?', mbYes))
        return;
    // Starts from the current settings, so what is not reset below survives: the archive bit, the
    // types not to compress and the text of the filter, which is just switched off.
    TCopySettings settings = ControlsToSettings();
    const TCopySettings defaults;
    settings.Overwrite = 0;
    settings.Compress = false;
    settings.CompressAsZip = false;
    settings.Filter.SetMode(fmOff);
    settings.TimeSlot = defaults.TimeSlot;
    SettingsToControls(settings);
    // The selection shrinks to the current folder, whose files are shown.
    QTreeWidgetItem* current = tvObjects->currentItem();
    tvObjects->clearSelection();
    if (current) {
        current->setSelected(true);
        ShowFileList(current->data(0, IndexRole).toInt());
    }
}

void TMainForm::bbPhDirClick()
{
    TPlaceHolderDialog dialog(this);
    const QString placeholder = dialog.Execute(ButtonPos(bbPhDir), ptPortable, QString());
    if (!placeholder.isEmpty())
        InsertDestinationPlaceholder(placeholder);
}

// Inserts at the start of a selection, or else at the cursor; selected text is not replaced.
// PlaceholderInsertion sees the text and position and returns what is really put in.
void TMainForm::InsertDestinationPlaceholder(const QString& Chosen)
{
    QLineEdit* edit = edDestDir->lineEdit();
    const int pos = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    QString text = edit->text();
    const QString placeholder = PlaceholderInsertion(text, pos, Chosen);
    text.insert(pos, placeholder);
    edit->setText(text);
    // The cursor goes behind the inserted text, measured by that text and not by Chosen: 6
    // characters inserted at position 5 put it at 11.
    edit->setCursorPosition(pos + static_cast<int>(placeholder.size()));
    edDestDir->setFocus();
    SetEditStatus(esChanged);
}

void TMainForm::bbDestDirClick()
{
    QString dir = GetExistingDir(GetPathBeforePlaceholder(edDestDir->currentText()), FSettings.UserPath);
    if (!SelectDirectory(Tr("Select destination directory"), true, true, QString(), dir))
        return;
    edDestDir->AddItem(dir);
    edDestDir->setCurrentText(dir);
    SetEditStatus(esChanged);
}

void TMainForm::bbNoCompClick()
{
    // The dialog works on a copy, so cancelling leaves the types in FCopy alone. An accepted list
    // is normalised first and then shown, so that the list in the window matches what a task will
    // store.
    QStringList list = FCopy.NoCompTypes;
    QString text;
    const QPoint pos = isVisible() ? bbNoComp->mapToGlobal(QPoint(20, bbNoComp->height())) : QPoint(-1, -1);
    if (EditStringList(pos, Tr("File types not to compress"), Tr("Type"), QString(),
                       soEdit | soOrder | soMulti | soNoConfirm, 2, tcLower,
                       QString::fromLatin1(DefaultNoCompressTypes), list, text)) {
        FCopy.NoCompTypes = NormalizeNoCompTypes(list);
        NoCompList->clear();
        NoCompList->addItems(FCopy.NoCompTypes);
    }
    SetEditStatus(esChanged);
}

// The dialog edits FCopy.Filter directly and changes it on OK only. ControlsToSettings then takes
// the filter from FCopy, so there is nothing more to copy here.
void TMainForm::FilterBtnClick()
{
    if (!EditTextFilter(ButtonPos(FilterBtn), Tr("Filter for filenames"), Tr("Backup files"), true, true, FCopy.Filter))
        return;
    ShowFilterText();
    SetEditStatus(esChanged);
}

void TMainForm::bbHelpClick()
{
    ShowHelp(QStringLiteral("qv-device.html"));
}

void TMainForm::bbInfoClick()
{
    InfoDialogAt(ButtonPos(bbInfo), GetAboutText(FSettings.QvPath, FSettings.ProgVersDate, 3));
}

void TMainForm::bbCopyClick()
{
    // A selection separates its lines by paragraph separators.
    const QString text = meProgress->textCursor().hasSelection()
                             ? meProgress->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n')
                             : meProgress->toPlainText();
    QApplication::clipboard()->setText(text);
    // Dropping the selection makes the next click on the button copy the whole log again instead
    // of the same part.
    QTextCursor cursor = meProgress->textCursor();
    cursor.clearSelection();
    meProgress->setTextCursor(cursor);
}

// Both shortcuts require that no modifier is held. Space works just while the tree has the focus
// and a current folder, so that it keeps its usual effect in the other controls.
void TMainForm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_F1 && Event->modifiers() == Qt::NoModifier) {
        bbHelpClick();
        return;
    }
    if (Event->key() == Qt::Key_Space && Event->modifiers() == Qt::NoModifier && tvObjects->hasFocus() &&
        tvObjects->currentItem()) {
        ShowFileList(tvObjects->currentItem()->data(0, IndexRole).toInt());
        return;
    }
    QWidget::keyPressEvent(Event);
}

// During a run the close is refused without a question, as Busy is tested first. Otherwise the
// user may save a changed task, and cancelling keeps the window open. FormClose runs just when the
// window really closes.
void TMainForm::closeEvent(QCloseEvent* Event)
{
    // A run keeps this window's events going: the window must not go away under it.
    if (FSession->Busy() || AskSaveDeviceTask(bbOpen, true) == 2) {
        Event->ignore();
        return;
    }
    FormClose();
    QWidget::closeEvent(Event);
}

// Ends the program on a signal. With a run going on it saves nothing and hands the signal to
// RaiseAsBefore. Otherwise the settings are stored as on closing, but without the question about a
// changed task, whose file stays as it is.
void TMainForm::Terminate(int Signal)
{
    if (FSession->Busy()) {
        TTermSignalWatch::RaiseAsBefore(Signal);
        return;
    }
    // Has to come before FormClose, which would otherwise open an error box if the settings cannot
    // be written.
    StopShowingBoxes();
    FormClose();
    QCoreApplication::exit(0);
}

// Collects settings, window position and DestDrive into the configuration and saves it, for both
// closeEvent and Terminate. The destination in the field is entered in the history, as it may have
// been typed. A failed save is reported but does not stop the closing.
void TMainForm::FormClose()
{
    TQvPortableConfig& config = FSettings.Config;
    config.Copy = ControlsToSettings();
    const QPoint pos = SavedFormPos(this);
    config.Top = pos.y();
    config.Left = pos.x();
    config.HasPosition = true;
    config.DestDrive = FSession->DestDrive;
    edDestDir->AddItem(edDestDir->currentText());
    QString error;
    if (!FSettings.Save(error))
        ErrorDialogAt(ButtonPos(bbQuit), error);
}

} // namespace QvPortable
