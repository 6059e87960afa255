/*
 * Lets the user edit a desktop shortcut and hands it back as name, description and option text.
 * Setup must run before the dialog is shown: it parses the option text into FOptions and sets the
 * controls from it. Clicks then change the controls and a few members for the automatic task and
 * the error actions, and Collect lays the controls' state over a copy of FOptions and builds the
 * text again. Options without a control thus survive the round trip.
 */
#include "qvmail/gui/DesktopIconDialog.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/Translate.h"
#include "foundation/WinShell.h"
#include "foundation/gui/FormKeys.h"
#include "foundation/gui/QvIntegration.h"
#include "scheduler/gui/ErrorActionDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace QvMail {

namespace {

// The mark of a choice that QvMail's run cannot carry out here.
QString NotHere(const QString& Text)
{
    return Text + u' ' + Tr("(cannot run on this system)");
}

} // namespace

// Builds the widgets and connects them; contents and the visibility of the optional parts are left
// to Setup. Object names are set on many of them, so they can be found by name.
TDesktopIconDialog::TDesktopIconDialog(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("DesktopIconDialog"));
    auto* main = new QVBoxLayout(this);
    auto* edits = new QFormLayout;
    edShortcut = new QLineEdit(this);
    edShortcut->setObjectName(QStringLiteral("edShortcut"));
    edDescription = new QLineEdit(this);
    edDescription->setObjectName(QStringLiteral("edDescription"));
    edTasks = new QLineEdit(this);
    edTasks->setObjectName(QStringLiteral("edTasks"));
    edTasks->setReadOnly(true);
    btAutoTask = new QPushButton(Tr("Select automatic task"), this);
    btAutoTask->setObjectName(QStringLiteral("btAutoTask"));
    cbAutoTask = new QMenu(btAutoTask);
    cbAutoTask->setObjectName(QStringLiteral("cbAutoTask"));
    btAutoTask->setMenu(cbAutoTask);
    auto* tasks = new QHBoxLayout;
    tasks->addWidget(edTasks, 1);
    tasks->addWidget(btAutoTask);
    edits->addRow(Tr("Name of desktop shortcut:"), edShortcut);
    edits->addRow(Tr("Description:"), edDescription);
    edits->addRow(Tr("Tasks to be executed:"), tasks);
    main->addLayout(edits);

    auto* groups = new QHBoxLayout;
    rgStatus = new QGroupBox(Tr("Status window"), this);
    rgStatus->setObjectName(QStringLiteral("rgStatus"));
    FStatusGroup = new QButtonGroup(this);
    auto* status = new QVBoxLayout(rgStatus);
    int id = 0;
    // The position in this list becomes the button id, and the id is used directly as
    // TShortcutOptions::Status. "Always wait for prompt" is third and so has id 2; reordering the
    // texts would change what is written to the shortcut.
    for (const char* text :
         {QV_TR_NOOP("Not visible"), QV_TR_NOOP("Close automatically"), QV_TR_NOOP("Always wait for prompt"),
          QV_TR_NOOP("Wait for prompt only on errors"), QV_TR_NOOP("Show only on errors")}) {
        auto* b = new QRadioButton(Tr(text), rgStatus);
        FStatusGroup->addButton(b, id++);
        status->addWidget(b);
    }
    status->addStretch(1);
    groups->addWidget(rgStatus, 0, Qt::AlignTop);

    gbAction = new QGroupBox(Tr("Action after backup"), this);
    gbAction->setObjectName(QStringLiteral("gbAction"));
    FActionGroup = new QButtonGroup(this);
    auto* action = new QVBoxLayout(gbAction);
    // The enum value is the button id, which lets Setup find a button from an action and Collect
    // turn the checked id back into one.
    const auto radio = [&](const QString& Name, const QString& Caption, TShortcutAction Action) {
        auto* b = new QRadioButton(Caption, gbAction);
        b->setObjectName(Name);
        FActionGroup->addButton(b, Action);
        action->addWidget(b);
        return b;
    };
    rbNone = radio(QStringLiteral("rbNone"), Tr("None"), saNone);
    rbStandby = radio(QStringLiteral("rbStandby"), Tr("Sleep"), saStandby);
    rbHibernate = radio(QStringLiteral("rbHibernate"), Tr("Hibernate"), saHibernate);
    rbLogoff = radio(QStringLiteral("rbLogoff"), Tr("Log out"), saLogoff);
    rbRestart = radio(QStringLiteral("rbRestart"), Tr("Restart"), saRestart);
    rbShutdown = radio(QStringLiteral("rbShutdown"), Tr("Shutdown"), saShutdown);
    rbLockDown = radio(QStringLiteral("rbLockDown"), Tr("Lock and shutdown"), saLockDown);
    rbHybridDown = radio(QStringLiteral("rbHybridDown"), NotHere(Tr("Hybrid shutdown")), saHybrid);
    rbHybridDown->setToolTip(Tr("This system shuts down without keeping the running system for a faster start"));
    // Disabled rather than left out: Setup tests this state and falls back to None for a shortcut
    // that asks for the action.
    rbHybridDown->setEnabled(false);
    cbAction = new QCheckBox(NotHere(Tr("Action changeable by user")), gbAction);
    cbAction->setObjectName(QStringLiteral("cbAction"));
    cbAction->setToolTip(Tr("QvMail takes the action after the backup without asking"));
    // Nothing here ticks the box and the user cannot, so Collect reads it as not changeable and
    // /noaction is written unless the tasks run in parallel.
    cbAction->setEnabled(false);
    action->addWidget(cbAction);
    bbErrorAction = new QPushButton(Tr("Action handling on errors"), gbAction);
    bbErrorAction->setObjectName(QStringLiteral("bbErrorAction"));
    action->addWidget(bbErrorAction, 0, Qt::AlignLeft);
    groups->addWidget(gbAction, 0, Qt::AlignTop);
    main->addLayout(groups);

    cbSplash = new QCheckBox(Tr("No splash screen"), this);
    cbSplash->setObjectName(QStringLiteral("cbSplash"));
    cbParallel = new QCheckBox(Tr("Parallel processing of tasks"), this);
    cbParallel->setObjectName(QStringLiteral("cbParallel"));
    auto* checks = new QHBoxLayout;
    checks->addWidget(cbSplash);
    checks->addWidget(cbParallel);
    checks->addStretch(1);
    main->addLayout(checks);

    auto* buttons = new QHBoxLayout;
    btnHelp = new QPushButton(Tr("Help"), this);
    btnOk = new QPushButton(Tr("OK"), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(Tr("Cancel"), this);
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);
    // Keeps the dialog at the size its layout asks for, so it adapts when Setup or UpdateActionBox
    // hides a control, and the user cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);

    EditErrorActions = [this](const QString& SubAction, int& Mask) {
        // The leading :: is needed, since the plain name would find the member being assigned. The
        // editor opens at the lower left corner of the button.
        return ::EditErrorActions(bbErrorAction->mapToGlobal(QPoint(0, bbErrorAction->height())), SubAction, Mask);
    };
    // idClicked answers to clicks, not to setChecked, which is why Setup calls ActionClick itself.
    connect(FActionGroup, &QButtonGroup::idClicked, this, [this](int Action) { ActionClick(Action); });
    connect(bbErrorAction, &QPushButton::clicked, this, [this] { bbErrorActionClick(); });
    connect(cbParallel, &QCheckBox::toggled, this, [this] { UpdateActionBox(); });
    // accept is virtual, so the click reaches the override below and its name check.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelp(QStringLiteral("qv-dlink.html")); });
}

void TDesktopIconDialog::keyPressEvent(QKeyEvent* Event)
{
    // The form's own keys come first; what they do not use goes on to QDialog, which handles
    // Escape and Enter.
    if (!HandleFormKeys(this, Event, [this] { btnHelp->click(); }))
        QDialog::keyPressEvent(Event);
}

void TDesktopIconDialog::Setup(const QString& Caption, const QStringList& Tasks, const QStringList& AutoTasks,
                               const TBackupShortcut& Shortcut)
{
    setWindowTitle(Caption);
    edShortcut->setText(Shortcut.Name);
    edDescription->setText(Shortcut.Description);
    FTasks = Tasks;
    FDesc = Shortcut.Description;
    // What an earlier use of the dialog left behind is cleared before ShowTasks and
    // UpdateActionBox run, as the latter reads AutoTaskNr.
    AutoTaskNr = -1;
    ActErr = 0;
    FAct.clear();
    ShowTasks();

    cbAutoTask->clear();
    // An automatic task can be picked for a single entry only; with several tasks the button is
    // hidden and the menu stays empty.
    const bool autoTasks = Tasks.size() == 1 && !AutoTasks.isEmpty();
    btAutoTask->setVisible(autoTasks);
    if (autoTasks) {
        cbAutoTask->addAction(Tr("Automatic backups") + u':')->setEnabled(false);
        const QStringList entries =
            QStringList{QStringLiteral("0: ") + Tr("All \"By request\"")} + AutoTasks + QStringList{Tr("None")};
        for (const QString& text : entries) {
            // Taken before the entry is added, so it is the entry's own position. The disabled
            // heading holds 0, "0: ..." gets 1, and with two automatic tasks "None" gets 4.
            const int index = static_cast<int>(cbAutoTask->actions().size());
            connect(cbAutoTask->addAction(text), &QAction::triggered, this, [this, index] { AutoTaskChosen(index); });
        }
    }

    FOptions = ParseShortcutOptions(Shortcut.Options);
    // The button always exists, because the parser yields a status from 0 to 4.
    FStatusGroup->button(FOptions.Status)->setChecked(true);
    // An action that cannot run here is not taken over; the shortcut then takes none.
    QAbstractButton* chosen = FActionGroup->button(FOptions.Action);
    (chosen && chosen->isEnabled() ? chosen : rbNone)->setChecked(true);
    // Switched off first, since ActionClick enables the button for a real action and does nothing
    // for None.
    bbErrorAction->setEnabled(false);
    ActionClick(FActionGroup->checkedId());
    cbSplash->setChecked(FOptions.NoSplash);
    cbParallel->setChecked(false);
    cbParallel->setVisible(Tasks.size() > 1);
    // Called directly, because unticking a box that is already clear sends no toggled signal.
    UpdateActionBox();
}

void TDesktopIconDialog::ShowTasks()
{
    if (FTasks.size() > 1) {
        edTasks->setText(SafeFormat(Tr("%u selected tasks"), FTasks.size()));
        edTasks->setToolTip(FTasks.join(u'\n'));
    } else {
        // value(0) gives an empty text for an empty list, where an index would be out of range.
        edTasks->setText(FTasks.value(0));
        edTasks->setToolTip(QString());
    }
}

void TDesktopIconDialog::ActionClick(int Action)
{
    // None leaves the error button as it was, possibly still enabled from an earlier choice;
    // bbErrorActionClick therefore tests the action itself.
    if (Action == saNone)
        return;
    FAct = FActionGroup->button(Action)->text();
    bbErrorAction->setEnabled(true);
    bbErrorAction->setToolTip(SafeFormat(Tr("Disable %s on errors"), FAct));
}

void TDesktopIconDialog::bbErrorActionClick()
{
    if (FActionGroup->checkedId() == saNone)
        return;
    // Edited as a copy, so the stored mask changes only when the editor reports true.
    int mask = ActErr;
    if (EditErrorActions(FAct, mask))
        ActErr = mask;
}

void TDesktopIconDialog::UpdateActionBox()
{
    // The choice applies to neither parallel tasks nor an automatic one. Number 0, all "By
    // request", counts as automatic here, and -1 stands for none chosen.
    cbAction->setVisible(!cbParallel->isChecked() && AutoTaskNr < 0);
}

void TDesktopIconDialog::AutoTaskChosen(int Index)
{
    const QList<QAction*> entries = cbAutoTask->actions();
    // The last entry is "None". Choosing it restores the task list and the description given to
    // Setup, replacing whatever stands in the field.
    if (Index <= 0 || Index >= entries.size() - 1) {
        AutoTaskNr = -1;
        ShowTasks();
        edDescription->setText(FDesc);
        UpdateActionBox();
        return;
    }
    const QString entry = entries.at(Index)->text();
    const qsizetype colon = entry.indexOf(u':');
    bool numbered = false;
    // "2: Weekly" gives number 2 and the rest "Weekly", shown as "Automatic backup 2: Weekly". An
    // entry without a number before the colon counts as task 1 and keeps its whole text, while
    // number 0 gets the plural heading without a number.
    const int number = colon > 0 ? entry.left(colon).trimmed().toInt(&numbered) : 0;
    AutoTaskNr = numbered ? number : 1;
    const QString rest = numbered ? entry.mid(colon + 1).trimmed() : entry;
    edTasks->setText(AutoTaskNr > 0 ? SafeFormat(Tr("Automatic backup %u: "), AutoTaskNr) + rest
                                    : Tr("Automatic backups") + QStringLiteral(": ") + rest);
    edTasks->setToolTip(QString());
    edDescription->setText(edTasks->text());
    UpdateActionBox();
}

void TDesktopIconDialog::accept()
{
    // Tests the trimmed name, the same form that Collect returns. With an error QDialog::accept is
    // not called, so the dialog stays open with the cursor in the name field.
    const QString error = ShortcutNameError(edShortcut->text().trimmed());
    if (error.isEmpty()) {
        QDialog::accept();
        return;
    }
    ErrorDialog(error);
    edShortcut->setFocus();
}

TBackupShortcut TDesktopIconDialog::Collect() const
{
    // Starts from the parsed options so that Passed is carried over; the fields with a control are
    // then overwritten. Both groups have a checked button once Setup has run, so their ids are
    // valid.
    TShortcutOptions options = FOptions;
    options.Status = FStatusGroup->checkedId();
    options.Action = static_cast<TShortcutAction>(FActionGroup->checkedId());
    options.NoSplash = cbSplash->isChecked();
    options.ActionChangeable = cbAction->isChecked() && AutoTaskNr < 0;
    options.Parallel = cbParallel->isChecked() && FTasks.size() > 1;
    // A mask chosen for an action that was later set back to None is not written.
    options.ErrorActions = options.Action == saNone ? 0 : ActErr;
    return {edShortcut->text().trimmed(), edDescription->text(), BuildShortcutOptions(options)};
}

} // namespace QvMail
