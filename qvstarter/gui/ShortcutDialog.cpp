/*
 * Shows one form for the starter's command line and turns it back into text when the user accepts.
 * Setup parses the incoming line into FOptions and spreads it over the controls; accept keeps the
 * form open until CheckShortcutForm passes; Collect then lays the controls over a copy of FOptions
 * and builds the new line. The action is held in the radio buttons, whose ids equal the enum
 * values, and ActionChanged has to follow a change of it so that the terminate box agrees. One
 * dialog object can be run repeatedly, since Setup refills the controls.
 */
#include "qvstarter/gui/ShortcutDialog.h"

#include "foundation/QvSettings.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/Translate.h"
#include "qvstarter/StarterShortcut.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Folds three option fields into the one choice the radio buttons can show. End wins over Suspend,
// and Suspend over Prompt: a line asking for Restart and Hibernate shows as Restart. PowerOff
// shares the Shutdown entry because it has no button.
TShortcutAction ActionOf(const TStarterOptions& Options)
{
    switch (Options.End) {
    case TStarterEnd::LogOff:
        return TShortcutAction::Logoff;
    case TStarterEnd::Shutdown:
    case TStarterEnd::PowerOff:
        return TShortcutAction::Shutdown;
    case TStarterEnd::Restart:
        return TShortcutAction::Restart;
    case TStarterEnd::None:
        break;
    }
    if (Options.Suspend == TStarterSuspend::Standby)
        return TShortcutAction::Standby;
    if (Options.Suspend == TStarterSuspend::Hibernate)
        return TShortcutAction::Hibernate;
    return Options.Prompt ? TShortcutAction::Prompt : TShortcutAction::None;
}

// Reverse of ActionOf. It writes all three fields whatever the action, so nothing of the action
// read earlier stays behind: going from Restart to Standby gives End None, Suspend Standby and
// Prompt false.
void SetActionOptions(TShortcutAction Action, TStarterOptions& Options)
{
    Options.Prompt = Action == TShortcutAction::Prompt;
    Options.Suspend = Action == TShortcutAction::Standby     ? TStarterSuspend::Standby
                      : Action == TShortcutAction::Hibernate ? TStarterSuspend::Hibernate
                                                             : TStarterSuspend::None;
    Options.End = Action == TShortcutAction::Logoff     ? TStarterEnd::LogOff
                  : Action == TShortcutAction::Shutdown ? TStarterEnd::Shutdown
                  : Action == TShortcutAction::Restart  ? TStarterEnd::Restart
                                                        : TStarterEnd::None;
}

} // namespace

// Builds the controls once; the window title, name label and OK caption set here are starting
// values that Setup replaces.
TShortcutDialog::TShortcutDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(Tr("Create Desktop shortcut"));

    Label2 = new QLabel(Tr("Settings to start backups as different user"), this);
    QFont heading = Label2->font();
    heading.setBold(true);
    Label2->setFont(heading);

    Label1 = new QLabel(Tr("Select backup groups"), this);
    lbConfigs = new QListWidget(this);
    lbConfigs->setSelectionMode(QAbstractItemView::MultiSelection);
    Label1->setBuddy(lbConfigs);

    lbName = new QLabel(Tr("Name of shortcut:"), this);
    edName = new QLineEdit(this);
    lbName->setBuddy(edName);

    rgAction = new QGroupBox(Tr("Action after backups"), this);
    FActionButtons = new QButtonGroup(this);
    auto* actionLayout = new QGridLayout(rgAction);
    const QStringList actions = {Tr("None"),    Tr("Prompt"),   Tr("Sleep"),  Tr("Hibernate"),
                                 Tr("Log out"), Tr("Shutdown"), Tr("Restart")};
    // Two columns, filled column by column.
    const int rows = static_cast<int>((actions.size() + 1) / 2);
    for (int i = 0; i < actions.size(); ++i) {
        auto* button = new QRadioButton(actions[i], rgAction);
        // The button's id is its place in the list, which must stay in the order of
        // TShortcutAction, because Action and SetAction cast between the two.
        FActionButtons->addButton(button, i);
        // Seven entries give 4 rows, so Shutdown at index 5 goes to row 1 of column 1.
        actionLayout->addWidget(button, i % rows, i / rows);
    }

    cbWritelog = new QCheckBox(Tr("Write log file"), this);
    cbTerm = new QCheckBox(Tr("Terminate all running programs before starting backups"), this);
    cbLockScreen = new QCheckBox(Tr("Lock screen during backup"), this);

    Label3 = new QLabel(Tr("Path for settings and log:"), this);
    lbIniPath = new QLabel(this);
    lbIniPath->setTextFormat(Qt::PlainText);
    // The path is shortened to the width it gets, so it never widens the dialog.
    lbIniPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    OKBtn = new QPushButton(Tr("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(Tr("Cancel"), this);

    auto* groupsLayout = new QVBoxLayout;
    groupsLayout->addWidget(Label1);
    groupsLayout->addWidget(lbConfigs);

    auto* optionsLayout = new QVBoxLayout;
    optionsLayout->addWidget(lbName);
    optionsLayout->addWidget(edName);
    optionsLayout->addWidget(rgAction);
    optionsLayout->addWidget(cbWritelog);
    optionsLayout->addWidget(cbTerm);
    optionsLayout->addWidget(cbLockScreen);
    optionsLayout->addStretch();

    auto* columns = new QHBoxLayout;
    columns->addLayout(groupsLayout, 1);
    columns->addLayout(optionsLayout);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addLayout(columns);
    layout->addWidget(Label3);
    layout->addWidget(lbIniPath);
    layout->addLayout(buttons);

    connect(FActionButtons, &QButtonGroup::idClicked, this, &TShortcutDialog::ActionChanged);
    connect(OKBtn, &QPushButton::clicked, this, &TShortcutDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // No button is checked yet; this gives the group a choice and sets the terminate box to match.
    SetAction(TShortcutAction::None);
}

void TShortcutDialog::Setup(const QString& ATitle, const QString& ACaption, bool AShowLock,
                            const QStringList& ConfigList, const QString& AName, const QString& CmdLine,
                            const QString& APrompt)
{
    setWindowTitle(ATitle);
    OKBtn->setText(APrompt.isEmpty() ? Tr("OK") : APrompt);
    lbName->setText(ACaption);
    edName->setText(AName);

    lbConfigs->clear();
    lbConfigs->addItems(ConfigList);

    FOptions = ParseStarterOptions(CmdLine);
    for (const QString& group : FOptions.Groups)
        for (int i = 0; i < lbConfigs->count(); ++i)
            if (lbConfigs->item(i)->text().compare(group, Qt::CaseInsensitive) == 0)
                lbConfigs->item(i)->setSelected(true);
    // The groups are what the list selects when the dialog closes.
    FOptions.Groups.clear();

    SetAction(ActionOf(FOptions));
    cbWritelog->setChecked(FOptions.WriteLog);
    cbLockScreen->setVisible(AShowLock);
    cbLockScreen->setChecked(AShowLock && FOptions.LockScreen);
    cbTerm->setChecked(FOptions.Term);
    // SetAction ran before the terminate box was filled from the options, so the rule is applied
    // again: a line that asks for termination with an action that does not allow it ends up
    // unticked.
    ActionChanged();

    // Only the label falls back to the settings folder. FOptions.IniPath stays empty, so Collect
    // adds no path that the line did not have.
    FIniPathText = FOptions.IniPath.isEmpty() ? QvGlobals().SettingsDir : FOptions.IniPath;
    ShowIniPath();
    edName->setFocus();
}

void TShortcutDialog::Collect(QString& AName, QString& CmdLine) const
{
    AName = edName->text();
    // Working on a copy keeps FOptions free of groups, so a second Collect would not add them
    // twice.
    TStarterOptions options = FOptions;
    for (int i = 0; i < lbConfigs->count(); ++i)
        if (lbConfigs->item(i)->isSelected())
            options.Groups << lbConfigs->item(i)->text();
    options.WriteLog = cbWritelog->isChecked();
    // isHidden tells whether the box itself was hidden by Setup. isVisible would be false as soon
    // as the dialog has closed, and the user's choice would be lost.
    options.LockScreen = !cbLockScreen->isHidden() && cbLockScreen->isChecked();
    options.Term = cbTerm->isEnabled() && cbTerm->isChecked();
    SetActionOptions(Action(), options);
    CmdLine = BuildStarterOptions(options);
}

bool TShortcutDialog::Execute(const QString& ATitle, const QString& ACaption, bool AShowLock,
                              const QStringList& ConfigList, QString& AName, QString& CmdLine, const QString& APrompt)
{
    Setup(ATitle, ACaption, AShowLock, ConfigList, AName, CmdLine, APrompt);
    if (exec() != QDialog::Accepted)
        return false;
    Collect(AName, CmdLine);
    return true;
}

TShortcutAction TShortcutDialog::Action() const
{
    // checkedId is -1 while no button is checked; that counts as None.
    return static_cast<TShortcutAction>(qMax(0, FActionButtons->checkedId()));
}

// setChecked does not raise idClicked, so ActionChanged is called by hand.
void TShortcutDialog::SetAction(TShortcutAction Value)
{
    FActionButtons->button(static_cast<int>(Value))->setChecked(true);
    ActionChanged();
}

void TShortcutDialog::ActionChanged()
{
    const bool allowed = TerminateAllowed(static_cast<int>(Action()));
    cbTerm->setEnabled(allowed);
    if (!allowed)
        cbTerm->setChecked(false);
}

void TShortcutDialog::accept()
{
    QString text;
    const TShortcutCheck check = CheckShortcutForm(static_cast<int>(lbConfigs->selectedItems().size()),
                                                   !edName->isHidden(), edName->text(), text);
    if (check == TShortcutCheck::Passed) {
        QDialog::accept();
        return;
    }
    ErrorDialog(text);
    if (check == TShortcutCheck::NoGroup)
        lbConfigs->setFocus();
    else
        edName->setFocus();
}

// The shortened path depends on the label's width, so it is worked out again from FIniPathText
// after a resize. Starting from the text already shown would lose the cut part for good.
void TShortcutDialog::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    ShowIniPath();
}

void TShortcutDialog::ShowIniPath()
{
    lbIniPath->setText(lbIniPath->fontMetrics().elidedText(FIniPathText, Qt::ElideMiddle, lbIniPath->width()));
}
