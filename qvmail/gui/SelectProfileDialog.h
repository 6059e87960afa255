#pragma once

// The choice of the Thunderbird profile to work on.

#include "qvmail/ProfileList.h"

#include <QDialog>
#include <QPoint>

class QLabel;
class QListWidget;
class QPushButton;

namespace QvMail {

// "Multiple profiles found": a list of the profiles by their display names.
class TSelectProfileDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TSelectProfileDialog(QWidget* Parent = nullptr);

    // Shows the dialog modally. True for OK (or a double click on an entry), and AProfile receives the name
    // of the chosen profile; false for Cancel, AProfile unchanged.
    bool Execute(const QPoint& APos, TProfileList& ProfList, QString& AProfile);

    // Fills the list and places the dialog: centred on the screen when a coordinate of APos is negative,
    // else at APos kept inside the work area. An empty AProfile stands for ProfList's default (which
    // DefaultProfile then sets); its entry is selected, else the first.
    void Setup(const QPoint& APos, TProfileList& ProfList, const QString& AProfile);
    // The name of the selected profile (of the first when none is selected); empty for an empty list.
    QString Collect() const;

    QLabel* lbSelect;
    QListWidget* lbProfiles;
    QPushButton* btOk;
    QPushButton* btCancel;

private:
    QStringList FNames; // the profiles' names, in the order of the list box's entries
};

// Lets the user choose the profile to work on. No profiles: false. The candidate is Profile, or the list's
// default when Profile is empty. With a single profile an information box at DialogPos names it and it is
// taken; with several, TSelectProfileDialog asks, and Cancel gives false. The chosen name must be in the list;
// then it becomes Profile and the result is true.
bool SelectProfile(const QPoint& DialogPos, TProfileList& ProfList, QString& Profile);

} // namespace QvMail
