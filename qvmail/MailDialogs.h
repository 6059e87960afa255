#pragma once

// The dialogs with widgets that a restore and a move of QvMail ask through, and the check that Thunderbird is
// closed, which both need. The window gives the real dialogs; tests give their own answers. A dialog that is
// not given answers as its Cancel button.

#include <QString>
#include <QStringList>
#include <functional>

namespace QvMail {

class TBackupRun;

// The bit of a choice's result that carries its check box's state.
constexpr int ChoiceOptionChecked = 256;

// A choice box: Text with one button per answer and Cancel, and a check box Option (none when empty).
struct TMailChoice
{
    QString Title;
    QString Text;
    QStringList Buttons;
    QString Option;
    int Focused = 0;            // the index of the button that has the focus
    bool OptionChecked = false; // the check box's state when the box opens
};

struct TMailDialogs
{
    // The folder picker with the caption Title and the home folder HomeDir; Dir is the folder it starts at and
    // receives the chosen one. False for Cancel.
    std::function<bool(const QString& Title, const QString& HomeDir, QString& Dir)> SelectFolder;
    // The index of the chosen button, plus ChoiceOptionChecked when the check box is ticked; -1 for Cancel.
    std::function<int(const TMailChoice& Choice)> Choose;

    bool CallSelectFolder(const QString& Title, const QString& HomeDir, QString& Dir) const
    {
        return SelectFolder && SelectFolder(Title, HomeDir, Dir);
    }
    int CallChoose(const TMailChoice& Choice) const { return Choose ? Choose(Choice) : -1; }
};

// Whether Thunderbird runs: a process "thunderbird" or "thunderbird-bin".
bool IsThunderbirdRunning();

// Goes on only while Thunderbird is closed. When it runs, the choice box titled Caption asks to close it, with
// the single button "Continue", the text ending in ToDo; Cancel gives false. When it still runs then, the
// error box says "Thunderbird is still running - " followed by Refusal and the result is false.
bool ThunderbirdClosed(const TBackupRun& Run, const TMailDialogs& Dialogs, const QString& Caption, const QString& ToDo,
                       const QString& Refusal);

} // namespace QvMail
