#include "qvmail/gui/DesktopIconDialog.h"

#include "foundation/Translate.h"
#include "foundation/gui/QvIntegration.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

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
    edits->addRow(Tr("Name of desktop shortcut:"), edShortcut);
    edits->addRow(Tr("Description:"), edDescription);
    edits->addRow(Tr("Tasks to be executed:"), edTasks);
    main->addLayout(edits);

    auto* groups = new QHBoxLayout;
    rgStatus = new QGroupBox(Tr("Status window"), this);
    rgStatus->setObjectName(QStringLiteral("rgStatus"));
    FStatusGroup = new QButtonGroup(this);
    auto* status = new QVBoxLayout(rgStatus);
    int id = 0;
    for (const char* text :
         {QV_TR_NOOP("Not visible"), QV_TR_NOOP("Close automatically"), QV_TR_NOOP("Always wait for prompt"),
          QV_TR_NOOP("Wait for prompt only on errors"), QV_TR_NOOP("Show only on errors")}) {
        auto* b = new QRadioButton(Tr(text), rgStatus);
        FStatusGroup->addButton(b, id++);
        status->addWidget(b);
    }
    groups->addWidget(rgStatus);

    gbAction = new QGroupBox(Tr("Action after backup"), this);
    gbAction->setObjectName(QStringLiteral("gbAction"));
    FActionGroup = new QButtonGroup(this);
    auto* action = new QVBoxLayout(gbAction);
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
    rbLogoff = radio(QStringLiteral("rbLogoff"), Tr("Logoff"), saLogoff);
    rbRestart = radio(QStringLiteral("rbRestart"), Tr("Restart"), saRestart);
    rbShutdown = radio(QStringLiteral("rbShutdown"), Tr("Shutdown"), saShutdown);
    rbLockDown = radio(QStringLiteral("rbLockDown"), Tr("Lock and shutdown"), saLockDown);
    groups->addWidget(gbAction);
    main->addLayout(groups);

    cbSplash = new QCheckBox(Tr("No splash screen"), this);
    cbSplash->setObjectName(QStringLiteral("cbSplash"));
    main->addWidget(cbSplash);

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
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelp(QStringLiteral("qv-dlink.html")); });
}

void TDesktopIconDialog::Setup(const QString& Caption, const QString& Tasks, const TBackupShortcut& Shortcut)
{
    setWindowTitle(Caption);
    edShortcut->setText(Shortcut.Name);
    edDescription->setText(Shortcut.Description);
    edTasks->setText(Tasks);
    FOptions = ParseShortcutOptions(Shortcut.Options);
    FStatusGroup->button(FOptions.Status)->setChecked(true);
    // An action QvMail does not take is not offered; the shortcut then takes none.
    QAbstractButton* action = FActionGroup->button(FOptions.Action);
    (action ? action : rbNone)->setChecked(true);
    cbSplash->setChecked(FOptions.NoSplash);
}

TBackupShortcut TDesktopIconDialog::Collect() const
{
    TShortcutOptions options = FOptions;
    options.Status = FStatusGroup->checkedId();
    options.Action = static_cast<TShortcutAction>(FActionGroup->checkedId());
    options.NoSplash = cbSplash->isChecked();
    return {edShortcut->text().trimmed(), edDescription->text(), BuildShortcutOptions(options)};
}
