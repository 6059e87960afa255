/*
 * Settles which Thunderbird profile to work on and hands its name back through a reference that
 * changes only on success. SelectProfile needs no dialog for an empty or single-entry list;
 * otherwise it calls Execute, which fills the dialog with Setup, runs it modally and reads the
 * choice with Collect. Setup keeps FNames parallel to the list box rows, so that a row number
 * leads back to a profile name.
 */
#include "qvmail/gui/SelectProfileDialog.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/Translate.h"
#include "foundation/gui/WinUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace QvMail {

TSelectProfileDialog::TSelectProfileDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(Tr("Multiple profiles found"));
    lbSelect = new QLabel(Tr("Select Thunderbird profile:"), this);
    lbProfiles = new QListWidget(this);
    lbSelect->setBuddy(lbProfiles);
    btOk = new QPushButton(Tr("OK"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(Tr("Cancel"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbSelect);
    layout->addWidget(lbProfiles);
    layout->addLayout(buttons);

    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The double click has already made its entry the current one, so Collect finds it by the
    // current row.
    connect(lbProfiles, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void TSelectProfileDialog::Setup(const QPoint& APos, TProfileList& ProfList, const QString& AProfile)
{
    // The default is settled first, so that it shows as "Default user".
    const QString profile = AProfile.isEmpty() ? ProfList.DefaultProfile() : AProfile;
    lbProfiles->clear();
    // Emptied together with the list box: names left from an earlier Setup would shift the rows
    // against their names.
    FNames.clear();
    for (int i = 0; i < ProfList.Count(); ++i) {
        lbProfiles->addItem(ProfList.GetProfileName(ProfList.Name(i)));
        FNames << ProfList.Name(i);
    }
    // The entry is found by its name, not by its text, as two entries may show the same text.
    const int index = ProfList.IndexOf(profile);
    if (lbProfiles->count() > 0)
        lbProfiles->setCurrentRow(index < 0 ? 0 : index);
    lbProfiles->setFocus();

    // The centring below uses the frame's size, so the dialog is sized first.
    adjustSize();
    if (APos.x() < 0 || APos.y() < 0) {
        const QWidget* active = QApplication::activeWindow();
        const QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    } else {
        PlaceFormAt(this, APos);
    }
}

QString TSelectProfileDialog::Collect() const
{
    if (FNames.isEmpty())
        return QString();
    const int row = lbProfiles->currentRow();
    // With three names, row 2 gives the third, while rows -1 and 3 fall back to the first.
    return FNames[row < 0 || row >= FNames.size() ? 0 : row];
}

bool TSelectProfileDialog::Execute(const QPoint& APos, TProfileList& ProfList, QString& AProfile)
{
    Setup(APos, ProfList, AProfile);
    // The dialog may be destroyed while it is shown (its owner closing): then nothing was chosen.
    QPointer<TSelectProfileDialog> self(this);
    // exec() comes first in the condition, so self is tested after the dialog has ended and before
    // a member is touched.
    if (exec() != QDialog::Accepted || !self)
        return false;
    AProfile = Collect();
    return true;
}

bool SelectProfile(const QPoint& DialogPos, TProfileList& ProfList, QString& Profile)
{
    if (ProfList.IsEmpty())
        return false;
    // A working copy, so that Cancel or an unlisted name leaves the caller's Profile as it was.
    QString chosen = Profile.isEmpty() ? ProfList.DefaultProfile() : Profile;
    if (ProfList.Count() < 2) {
        InfoDialogAt(DialogPos,
                     SafeFormat(Tr("Single Thunderbird profile \"%s\" found!"), ProfList.GetProfileName(chosen)));
    } else {
        TSelectProfileDialog dialog;
        if (!dialog.Execute(DialogPos, ProfList, chosen))
            return false;
    }
    // With a single profile, a name passed in by the caller gets here without having been matched
    // against the list.
    if (ProfList.NotInList(chosen))
        return false;
    Profile = chosen;
    return true;
}

} // namespace QvMail
