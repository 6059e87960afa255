/*
 * Shows the tasks of a scheduler in a sortable list and lets the user choose one, delete it, start
 * or stop it, or switch it on and off. Setup creates the task list and LoadTaskList makes tree
 * items of its rows; the current item then drives ShowTaskDetails, which sets the selected index
 * that the buttons and Collect work from. Successful actions end in a reload, and a timer reloads
 * when task states have changed. Since a reload can free task objects, the slots fetch the task
 * anew by its index, and the selection is carried over by name.
 */
#include "scheduler/gui/SelectSchedTaskDialog.h"

#include "dialogs/FormHint.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translate.h"
#include "foundation/gui/FormControls.h"
#include "foundation/gui/QvIntegration.h"
#include "foundation/gui/ScreenReader.h"
#include "foundation/gui/WinUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const char* const HelpTopic = "qv-sched.html#tasks";
// Column widths: at the start, and those of the status and time columns when the list is resized.
constexpr int InitialWidths[] = {200, 80, 150, 120};
// Least widths, indexed by column number. The first entry only keeps the numbering, because
// FitColumns gives the name column whatever the others leave.
constexpr int ResizedWidths[] = {0, 81, 121, 121};
// In a narrower list the name column stops shrinking here and the columns may reach beyond the
// visible width.
constexpr int MinNameWidth = 100;

// A row of the list; sorts by the list's sort column as TSchedTaskList compares.
class TTaskItem : public QTreeWidgetItem
{
public:
    // Passing Parent to the base class appends the item to the tree, which then owns it. The item
    // holds its own copy of the row, so sorting and selecting don't depend on the list's rows
    // staying in place.
    TTaskItem(QTreeWidget* Parent, TSchedTaskRow Row) : QTreeWidgetItem(Parent), FRow(std::move(Row))
    {
        setText(0, FRow.Name);
        setText(1, FRow.StatusText);
        setText(2, FRow.LastRunText);
        setText(3, FRow.NextRunText);
        // A result that is neither a failure nor 0 gets no icon.
        if (TaskRunFailed(FRow.LastResult)) {
            setIcon(1, Parent->style()->standardIcon(QStyle::SP_MessageBoxCritical));
            setToolTip(1, TaskResultText(FRow.LastResult));
        } else if (FRow.LastResult == 0) {
            setIcon(1, Parent->style()->standardIcon(QStyle::SP_DialogApplyButton));
        }
    }

    const TSchedTaskRow& Row() const { return FRow; }

    // The cast relies on LoadTaskList putting nothing but TTaskItem objects into the tree.
    bool operator<(const QTreeWidgetItem& Other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return TSchedTaskList::Compare(FRow, static_cast<const TTaskItem&>(Other).FRow, column) < 0;
    }

private:
    TSchedTaskRow FRow;
};

// A button a little wider than its text needs.
QLineEdit* DetailEdit(QWidget* Parent, const char* Name)
{
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    edit->setReadOnly(true);
    // The field takes no focus by Tab or click, so the keyboard moves only among the controls that
    // do something.
    edit->setFocusPolicy(Qt::NoFocus);
    // The window is the dialog, whose eventFilter shortens the text again when the field is
    // resized. Parent must therefore already belong to the dialog when this runs.
    edit->installEventFilter(Parent->window());
    return edit;
}

QLabel* Label(QWidget* Parent, const QString& Caption, QWidget* Buddy)
{
    auto* label = new QLabel(Caption, Parent);
    // The buddy link is also what keyPressEvent follows to find the label of a focused control
    // without a hint.
    label->setBuddy(Buddy);
    return label;
}

// The style's glyph Which for Button, drawn in the button text colour of each state. The style's own disabled
// form of a dark glyph is hardly lighter than the glyph, so that a disabled button looked enabled.
QIcon GlyphIcon(const QToolButton& Button, QStyle::StandardPixmap Which)
{
    const QIcon glyph = Button.style()->standardIcon(Which, nullptr, &Button);
    QIcon icon;
    // Two modes at two pixel ratios make four pixmaps. With an icon size of 24 x 24, ratio 2.0
    // asks for 48 x 48 device pixels, so the glyph stays sharp on a high-resolution screen.
    for (const auto& [mode, group] :
         {std::pair{QIcon::Normal, QPalette::Active}, {QIcon::Disabled, QPalette::Disabled}})
        for (const qreal ratio : {1.0, 2.0}) {
            QPixmap pixmap = glyph.pixmap(Button.iconSize(), ratio);
            QPainter painter(&pixmap);
            // SourceIn keeps the glyph's transparency and replaces its colour, so the fill below
            // colours the shape and not the whole square.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            // The painter works in device-independent units, hence a rectangle of that size and
            // not of the pixel size.
            painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()),
                             Button.palette().color(group, QPalette::ButtonText));
            // Painting has to end before the pixmap is handed to the icon.
            painter.end();
            icon.addPixmap(pixmap, mode);
        }
    return icon;
}

// Whether the program Path is there: a file for a path, a program on the search path for a bare name.
bool ProgramExists(const QString& Path)
{
    // A slash marks a path, and a directory of that name does not count as a program. A bare name
    // such as "rsync" is looked up in the search path.
    if (Path.contains(u'/'))
        return QFileInfo(Path).isFile();
    return !QStandardPaths::findExecutable(Path).isEmpty();
}

// Holds the update timer while the user's action asks or reports in a box: a reload from the timer would free
// the task objects the action works on.
class TTimerPause
{
public:
    // Owner: the window the timer serves; the timer goes on only while it is shown.
    TTimerPause(QTimer* Timer, const QWidget* Owner) : FTimer(Timer), FOwner(Owner), FActive(Timer->isActive())
    {
        FTimer->stop();
    }
    ~TTimerPause()
    {
        // DeleteClick can close the dialog while its pause still exists. hideEvent has stopped the
        // timer by then, and restarting it here would let it run for a hidden window.
        if (FActive && FOwner->isVisible())
            FTimer->start();
    }
    // A copy would restart the timer as soon as either object ended, while the other still needs
    // it stopped.
    TTimerPause(const TTimerPause&) = delete;
    TTimerPause& operator=(const TTimerPause&) = delete;

private:
    QTimer* FTimer;
    const QWidget* FOwner;
    bool FActive;
};

} // namespace

TSelectSchedTaskDialog::TSelectSchedTaskDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(Tr("Select Scheduled Task"));
    resize(666, 421);

    lvTasks = new QTreeWidget(this);
    lvTasks->setObjectName(QStringLiteral("lvTasks"));
    lvTasks->setRootIsDecorated(false);
    lvTasks->setUniformRowHeights(true);
    lvTasks->setAllColumnsShowFocus(true);
    lvTasks->setSelectionMode(QAbstractItemView::SingleSelection);
    lvTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTasks->setHeaderLabels({Tr("Name"), Tr("Status"), Tr("Last run time"), Tr("Next run time")});
    for (int i = 0; i < 4; ++i)
        lvTasks->setColumnWidth(i, InitialWidths[i]);
    // The tree's own sorting is not switched on; SortClick does the sorting and needs the header's
    // sectionClicked signal, which clickable sections give.
    lvTasks->header()->setSectionsClickable(true);
    // No arrow until the user sorts, because the rows first appear in the order the list delivers
    // them.
    lvTasks->header()->setSortIndicatorShown(false);
    // FitColumns shares out the width itself, and a stretching last column would upset its sum.
    lvTasks->header()->setStretchLastSection(false);

    laProblems = new QLabel(this);
    laProblems->setObjectName(QStringLiteral("laProblems"));
    laProblems->setWordWrap(true);
    // Plain text keeps characters such as "<" in the listed problems from being read as markup.
    laProblems->setTextFormat(Qt::PlainText);
    laProblems->hide();

    gbDetails = new QGroupBox(Tr("Properties of task: "), this);
    gbDetails->setObjectName(QStringLiteral("gbDetails"));
    edApplication = DetailEdit(gbDetails, "edApplication");
    edParameters = DetailEdit(gbDetails, "edParameters");
    edWorkDir = DetailEdit(gbDetails, "edWorkDir");
    edComment = DetailEdit(gbDetails, "edComment");
    edCreator = DetailEdit(gbDetails, "edCreator");
    edStatus = DetailEdit(gbDetails, "edStatus");
    edUserAccount = DetailEdit(gbDetails, "edUserAccount");
    laMissing = new QLabel(gbDetails);
    laMissing->setObjectName(QStringLiteral("laMissing"));
    laMissing->setTextFormat(Qt::PlainText);
    laMissing->hide();
    tsStatus = new QCheckBox(Tr("No"), gbDetails);
    tsStatus->setObjectName(QStringLiteral("tsStatus"));
    laEnabled = Label(gbDetails, Tr("Enabled:"), tsStatus);
    lbTriggers = new QListWidget(gbDetails);
    lbTriggers->setObjectName(QStringLiteral("lbTriggers"));
    laSchedule = Label(gbDetails, Tr("Time schedule:"), lbTriggers);

    auto* details = new QGridLayout(gbDetails);
    details->addWidget(Label(gbDetails, Tr("Application:"), edApplication), 0, 0);
    details->addWidget(edApplication, 0, 1, 1, 3);
    details->addWidget(laMissing, 1, 1, 1, 3);
    details->addWidget(Label(gbDetails, Tr("Command line parameters:"), edParameters), 2, 0);
    details->addWidget(edParameters, 2, 1, 1, 3);
    details->addWidget(Label(gbDetails, Tr("Start in (optional):"), edWorkDir), 3, 0);
    details->addWidget(edWorkDir, 3, 1, 1, 3);
    details->addWidget(Label(gbDetails, Tr("Description:"), edComment), 4, 0);
    details->addWidget(edComment, 4, 1, 1, 3);
    details->addWidget(Label(gbDetails, Tr("Creator:"), edCreator), 5, 0);
    details->addWidget(edCreator, 5, 1);
    details->addWidget(Label(gbDetails, Tr("Created:"), edStatus), 5, 2);
    details->addWidget(edStatus, 5, 3);
    details->addWidget(Label(gbDetails, Tr("User account:"), edUserAccount), 6, 0);
    details->addWidget(edUserAccount, 6, 1);
    details->addWidget(laEnabled, 6, 2);
    details->addWidget(tsStatus, 6, 3);
    details->addWidget(laSchedule, 7, 0, Qt::AlignTop);
    details->addWidget(lbTriggers, 7, 1, 1, 3);
    details->setColumnStretch(1, 2);
    details->setColumnStretch(3, 1);
    details->setRowStretch(7, 1);

    btbEdit = Button(QStringLiteral("btbEdit"), Tr("Edit task"), QString(), this);
    btbEdit->setDefault(true);
    btnDelete = Button(QStringLiteral("btnDelete"), Tr("Delete task"), QString(), this);
    btbRun = new QToolButton(this);
    btbRun->setObjectName(QStringLiteral("btbRun"));
    btbRun->setIconSize(QSize(24, 24));
    btbCancel = Button(QStringLiteral("btbCancel"), Tr("Close"), QString(), this);
    for (QPushButton* button : {btbEdit, btnDelete, btbCancel})
        button->setMinimumWidth(button->sizeHint().width() + 10);
    // Gives the run button its icon and hint and disables it while no task is loaded. The check
    // box and the button must exist by now; the task list does not yet, which SetRunState allows
    // for.
    SetRunState(nullptr);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btbEdit);
    buttons->addWidget(btnDelete);
    buttons->addWidget(btbRun);
    buttons->addStretch();
    buttons->addWidget(btbCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(lvTasks, 1);
    main->addWidget(laProblems);
    main->addWidget(gbDetails);
    main->addLayout(buttons);

    // The timer is only prepared here; showEvent starts it.
    tmUpdate = new QTimer(this);
    tmUpdate->setInterval(1000);

    connect(lvTasks, &QTreeWidget::currentItemChanged, this, [this] { ShowTaskDetails(); });
    connect(lvTasks, &QTreeWidget::itemDoubleClicked, this, [this] { EditClick(); });
    connect(lvTasks->header(), &QHeaderView::sectionClicked, this, &TSelectSchedTaskDialog::SortClick);
    // The signal clicked comes from the user's action alone, unlike toggled, so SetRunState can
    // set the box without switching a task.
    connect(tsStatus, &QCheckBox::clicked, this, &TSelectSchedTaskDialog::EnableClick);
    connect(btbEdit, &QPushButton::clicked, this, &TSelectSchedTaskDialog::EditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TSelectSchedTaskDialog::DeleteClick);
    connect(btbRun, &QToolButton::clicked, this, &TSelectSchedTaskDialog::RunClick);
    connect(btbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tmUpdate, &QTimer::timeout, this, &TSelectSchedTaskDialog::UpdateTick);

    SetStaticTabStops(this, IsScreenReaderActive());
}

TSelectSchedTaskDialog::~TSelectSchedTaskDialog() = default;

// Returns the number of tasks listed. Only a pointer to Scheduler is kept, so it must outlive the
// use of this dialog. The sort column and direction are not reset and carry over to another Setup.
int TSelectSchedTaskDialog::Setup(const QString& ATitle, TWinTaskScheduler& Scheduler, const QString& AFilter)
{
    setWindowTitle(Tr("Select Scheduled Task") + QStringLiteral(" (") + ATitle + u')');
    FScheduler = &Scheduler;
    FList = std::make_unique<TSchedTaskList>(Scheduler, AFilter);
    FSelectedTaskIndex = -1;
    // With no name to look for, LoadTaskList falls back to the first row.
    FSelectedName.clear();
    FChanged = false;
    return LoadTaskList(true);
}

TModalResult TSelectSchedTaskDialog::Collect(TModalResult Closed, int& ATaskIndex, int& ATrgIndex) const
{
    ATaskIndex = FSelectedTaskIndex;
    // The trigger index is written on OK only. It is -1 for a task without triggers and 0 when
    // there are triggers but none is current, since currentRow is then -1 and max raises it.
    if (Closed == mrOK)
        ATrgIndex = lbTriggers->count() == 0 ? -1 : std::max(lbTriggers->currentRow(), 0);
    // mrYes takes precedence over both OK and Cancel: it is the answer when no task is selected or
    // when DeleteClick has removed one during this dialog.
    if (FSelectedTaskIndex < 0 || FChanged)
        return mrYes;
    return Closed;
}

TModalResult TSelectSchedTaskDialog::Execute(const QString& ATitle, TWinTaskScheduler& Scheduler,
                                             const QString& AFilter, int& ATaskIndex, int& ATrgIndex)
{
    // An empty list returns mrNo without showing the dialog, and both index parameters keep their
    // values.
    if (Setup(ATitle, Scheduler, AFilter) == 0)
        return mrNo;
    const int closed = exec();
    // Each code but Accepted counts as Cancel, even the mrYes that DeleteClick closes with.
    // Collect still answers mrYes in that case, because FChanged is set.
    return Collect(closed == QDialog::Accepted ? mrOK : mrCancel, ATaskIndex, ATrgIndex);
}

// Rebuilds the tree and returns the number of tasks. Refresh is passed on to the list's Load.
int TSelectSchedTaskDialog::LoadTaskList(bool Refresh)
{
    int count = 0;
    {
        // Clearing and filling the tree would otherwise emit currentItemChanged, and
        // ShowTaskDetails would overwrite FSelectedName before the loop below has looked for it.
        QSignalBlocker block(lvTasks);
        lvTasks->clear();
        count = FList->Load(Refresh);
        for (const TSchedTaskRow& row : FList->Rows())
            new TTaskItem(lvTasks, row);
        // Sorting comes before the search, so that the fallback to the first row means the first
        // in the order the user sees.
        ApplySort();
        // The task shown before stays selected wherever the order put it; else the first.
        QTreeWidgetItem* current = lvTasks->topLevelItem(0);
        for (int i = 0; i < lvTasks->topLevelItemCount(); ++i) {
            auto* item = static_cast<TTaskItem*>(lvTasks->topLevelItem(i));
            if (QString::compare(item->Row().Name, FSelectedName, Qt::CaseInsensitive) == 0)
                current = item;
        }
        // For an empty tree this is null, which ShowTaskDetails takes as no selection.
        lvTasks->setCurrentItem(current);
    }
    // Has to follow the filling, as the widths depend on the texts in the columns.
    FitColumns();
    const QStringList& problems = FList->Problems();
    laProblems->setText(problems.isEmpty()
                            ? QString()
                            : Tr("Files of the task folder that are no readable scheduled tasks are not listed:") +
                                  u'\n' + problems.join(u'\n'));
    laProblems->setVisible(!problems.isEmpty());
    // The signals were blocked above, so the details are brought up to date here, once for the
    // whole reload.
    ShowTaskDetails();
    return count;
}

void TSelectSchedTaskDialog::ApplySort()
{
    // A negative column means that no heading has been chosen; the rows then keep the order in
    // which they were loaded.
    if (FSortColumn < 0)
        return;
    lvTasks->sortItems(FSortColumn, FDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    lvTasks->header()->setSortIndicator(FSortColumn, FDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    lvTasks->header()->setSortIndicatorShown(true);
}

void TSelectSchedTaskDialog::SortClick(int Column)
{
    // A second click on a column reverses it. A new column starts ascending for the name and
    // descending for the others: clicking column 2 twice gives descending, then ascending, and a
    // click on column 0 after that gives ascending.
    if (Column == FSortColumn)
        FDescending = !FDescending;
    else
        FDescending = Column != 0;
    FSortColumn = Column;
    ApplySort();
}

// The index is the task's position in the folder, not its row in the sorted tree. The pointer must
// not be kept across a reload; null means that nothing is selected.
TWinRegisteredTask* TSelectSchedTaskDialog::SelectedTask() const
{
    return FSelectedTaskIndex >= 0 && FList ? FList->Task(FSelectedTaskIndex) : nullptr;
}

void TSelectSchedTaskDialog::SetField(QLineEdit* Edit, const QString& Text)
{
    // The full text is remembered per field, because the field itself may hold only a shortened
    // form and cannot supply the text again when it grows.
    auto entry = std::find_if(FFieldTexts.begin(), FFieldTexts.end(), [&](const auto& e) { return e.first == Edit; });
    if (entry == FFieldTexts.end())
        FFieldTexts.emplace_back(Edit, Text);
    else
        entry->second = Text;
    // The text shortened in its middle to the field's width; the full text is then the field's hint.
    const int room = Edit->contentsRect().width() - 2 * Edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 6;
    const QString shown = Edit->fontMetrics().elidedText(Text, Qt::ElideMiddle, std::max(room, 0));
    Edit->setText(shown);
    Edit->setToolTip(shown == Text ? QString() : Text);
    // Shows the text from its beginning, as setText leaves the cursor at the end.
    Edit->setCursorPosition(0);
}

// Runs on each change of the current item and after each reload. It sets the selected index and
// name together, so both always describe the task on display, or are -1 and empty.
void TSelectSchedTaskDialog::ShowTaskDetails()
{
    const auto* item = static_cast<const TTaskItem*>(lvTasks->currentItem());
    TWinRegisteredTask* task = item && FList ? FList->Task(item->Row().FolderIndex) : nullptr;
    FSelectedTaskIndex = task ? item->Row().FolderIndex : -1;
    FSelectedName = task ? task->TaskName() : QString();
    FFieldTexts.clear();
    // All fields are emptied first, so that a task without a matching action does not show the
    // program of the task before it.
    for (QLineEdit* edit : {edApplication, edParameters, edWorkDir, edComment, edCreator, edStatus, edUserAccount})
        SetField(edit, QString());
    lbTriggers->clear();
    laMissing->hide();
    btbEdit->setEnabled(task != nullptr);
    btnDelete->setEnabled(task != nullptr);
    if (!task) {
        gbDetails->setTitle(Tr("Properties of task: "));
        tsStatus->setEnabled(false);
        SetRunState(nullptr);
        return;
    }
    gbDetails->setTitle(Tr("Properties of task: ") + task->TaskName());
    TWinTask& definition = task->Definition();
    SetField(edUserAccount, definition.UserId());
    SetField(edComment, definition.Description());
    SetField(edStatus, definition.DateAsString());
    SetField(edCreator, definition.Author());
    // A task can have several actions; the list's filter decides which one is shown. RunClick
    // picks its action in the same way, so it checks the program displayed here.
    const int action = task->IndexOfApp(FList->Filter());
    if (const TWinTaskAction* exec = definition.GetAction(action)) {
        SetField(edApplication, exec->GetPath());
        SetField(edParameters, exec->GetArguments());
        SetField(edWorkDir, exec->GetWorkingDirectory());
        if (!ProgramExists(exec->GetPath())) {
            laMissing->setText(Tr("The program of this task is not there any more."));
            laMissing->show();
        }
    }
    SetRunState(task);
    // The numbers shown start at 1 but the rows count from 0: the line "1: ..." is trigger index 0
    // in Collect.
    for (int i = 0; i < definition.TriggerCount(); ++i)
        lbTriggers->addItem(QString::number(i + 1) + QStringLiteral(": ") + definition.GetTrigger(i)->TriggerString());
}

// Brings the check box and the run button in line with the task's status. A null Task counts as
// unknown, which disables both.
void TSelectSchedTaskDialog::SetRunState(const TWinRegisteredTask* Task)
{
    const TWinTaskStatus status = Task ? Task->Status() : TWinTaskStatus::tsUnknown;
    {
        QSignalBlocker block(tsStatus);
        // A task can be switched on or off only while it is ready or disabled. A running task
        // shows a checked box that cannot be changed.
        tsStatus->setEnabled(status == TWinTaskStatus::tsReady || status == TWinTaskStatus::tsDisabled);
        tsStatus->setChecked(Task && status != TWinTaskStatus::tsDisabled);
        tsStatus->setText(tsStatus->isChecked() ? Tr("Yes") : Tr("No"));
    }
    const bool running = status == TWinTaskStatus::tsRunning;
    // Without the system's scheduler no task starts or stops.
    btbRun->setEnabled(Task && status != TWinTaskStatus::tsDisabled && FList && FList->Connected());
    btbRun->setIcon(GlyphIcon(*btbRun, running ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
    btbRun->setToolTip(running ? Tr("Stop task") : Tr("Run task"));
    // The button has an icon but no text, so a screen reader needs this name, which changes
    // between run and stop along with the hint.
    btbRun->setAccessibleName(btbRun->toolTip());
}

void TSelectSchedTaskDialog::EditClick()
{
    // Answering yes returns to the dialog to choose a task. Answering no closes it with index -1,
    // which Collect reports as mrYes.
    if (FSelectedTaskIndex < 0 && ConfirmDialog(Tr("No task selected - rectify?")))
        return;
    accept();
}

void TSelectSchedTaskDialog::DeleteClick()
{
    // Has to come before the task is fetched, or a timer reload during the question could free it.
    const TTimerPause pause(tmUpdate, this);
    const TWinRegisteredTask* task = SelectedTask();
    if (!task || !ConfirmDialog(Tr("Delete selected task?")))
        return;
    // Deleting reads the folder again, which frees the task object.
    const QString name = task->TaskName();
    TWinTaskFolder& folder = *FScheduler->TaskFolder();
    if (!folder.DeleteTask(name)) {
        ErrorDialog(folder.ErrorMessage());
        return;
    }
    FChanged = true;
    // The deleted name would match no row; the first remaining task becomes the selected one.
    FSelectedName.clear();
    // With the last task gone there is nothing left to choose, so the dialog closes.
    if (LoadTaskList(true) == 0)
        done(mrYes);
}

void TSelectSchedTaskDialog::RunClick()
{
    const TTimerPause pause(tmUpdate, this);
    TWinRegisteredTask* task = SelectedTask();
    if (!task)
        return;
    // Stays 0 when the user declines or the status allows neither start nor stop; the method then
    // just reloads the list.
    qint32 code = 0;
    switch (task->Status()) {
    case TWinTaskStatus::tsReady: {
        const TWinTaskAction* exec = task->Definition().GetAction(task->IndexOfApp(FList->Filter()));
        // A task without a matching action passes this test and can still be started.
        if (exec && !ProgramExists(exec->GetPath())) {
            ErrorDialog(SafeFormat(Tr("The program of the task \"%s\" is not there any more:\r\n%s"), task->TaskName(),
                                   exec->GetPath()));
            return;
        }
        if (ConfirmDialog(Tr("Run selected task?")))
            code = task->Run();
        break;
    }
    case TWinTaskStatus::tsRunning:
        if (ConfirmDialog(Tr("Stop selected task?")))
            code = task->Stop();
        break;
    default:
        break;
    }
    if (code != 0) {
        // The task object is still the one that failed, because the paused timer has not reloaded
        // the list.
        ErrorDialog(task->ErrorMessage());
        return;
    }
    LoadTaskList(false);
}

// The box has already changed when clicked arrives, so its state is the one the user wants, not
// the one the task has.
void TSelectSchedTaskDialog::EnableClick()
{
    const TTimerPause pause(tmUpdate, this);
    TWinRegisteredTask* task = SelectedTask();
    if (!task)
        return;
    if (task->SetEnabled(tsStatus->isChecked()) != 0) {
        ErrorDialog(task->ErrorMessage());
        // Puts the box back to the task's actual status, since the change did not take place.
        SetRunState(task);
        return;
    }
    LoadTaskList(false);
}

void TSelectSchedTaskDialog::UpdateTick()
{
    // Reloading only on a change keeps the tree and the trigger list from being rebuilt at each
    // tick, which would lose the trigger row the user has selected.
    if (FList && FList->StatesChanged())
        LoadTaskList(true);
}

void TSelectSchedTaskDialog::keyPressEvent(QKeyEvent* Event)
{
    if (Event->modifiers() == Qt::NoModifier && Event->key() == Qt::Key_F1) {
        ShowHelp(QString::fromLatin1(HelpTopic));
        return;
    }
    if (Event->modifiers() == Qt::NoModifier && Event->key() == Qt::Key_F11) {
        // A field without hint is named by its label.
        const QWidget* focused = focusWidget();
        // With the check box focused, for example, F11 shows "Enabled:", the text of the label
        // that has it as buddy. A control with a hint, or without a label, goes on to
        // ShowFocusedHint.
        if (focused && focused->toolTip().isEmpty()) {
            for (const QLabel* label : findChildren<QLabel*>()) {
                if (label->buddy() == focused) {
                    MsgDialog(BottomLeftPos(focused), label->text(), 0, mdtCustom, mbYes, dmActiveForm);
                    return;
                }
            }
        }
        ShowFocusedHint(this);
        return;
    }
    // The base class handles the remaining keys, among them Escape to cancel and Enter for the
    // default button.
    QDialog::keyPressEvent(Event);
}

void TSelectSchedTaskDialog::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    FitColumns();
}

bool TSelectSchedTaskDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    // A detail field shortens its text anew for its new width.
    if (Event->type() == QEvent::Resize) {
        for (const auto& [edit, text] : FFieldTexts) {
            if (edit == Watched) {
                // The field already has an entry, so SetField updates it in place and adds nothing
                // to the vector being walked through; the reference to its text stays valid.
                SetField(edit, text);
                break;
            }
        }
    }
    // Passes the event on, so the field still handles its own resize.
    return QDialog::eventFilter(Watched, Event);
}

void TSelectSchedTaskDialog::FitColumns()
{
    // The status and time columns keep their widths, or what their texts need; the name takes the rest.
    const QAbstractItemView* view = lvTasks;
    int others = 0;
    for (int i = 1; i < 4; ++i) {
        const int width =
            std::max({ResizedWidths[i], view->sizeHintForColumn(i), lvTasks->header()->sectionSizeHint(i)});
        lvTasks->setColumnWidth(i, width);
        others += width;
    }
    // With the others at 81 + 121 + 121 = 323, a visible width of 640 leaves 317 for the name. At
    // 400 only 77 would remain, and the name column gets 100 instead.
    lvTasks->setColumnWidth(0, std::max(lvTasks->viewport()->width() - others, MinNameWidth));
}

// Together with hideEvent this ties the timer to the visible window, the same condition on which
// TTimerPause restarts it.
void TSelectSchedTaskDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    tmUpdate->start();
}

void TSelectSchedTaskDialog::hideEvent(QHideEvent* Event)
{
    tmUpdate->stop();
    QDialog::hideEvent(Event);
}

// The dialog and its task list last for this one call; the caller receives indexes, not pointers
// to tasks.
TModalResult SelectSchedTask(const QString& ATitle, TWinTaskScheduler& Scheduler, const QString& AFilter,
                             int& ATaskIndex, int& ATrgIndex)
{
    TSelectSchedTaskDialog dialog;
    return dialog.Execute(ATitle, Scheduler, AFilter, ATaskIndex, ATrgIndex);
}
