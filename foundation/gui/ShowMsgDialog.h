#pragma once

// The window of the suite's message box. Programs do not use it directly: they call the module functions
// of foundation/ShowMessageDlg.h (ErrorDialog, ConfirmDialog, ...), which show one of these windows per
// box once InstallMsgDialog (or PrepareDisplayPlatform) has connected them.

#include "foundation/ShowMessageDlg.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;

class TShowMsgDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TShowMsgDialog(QWidget* Parent = nullptr);

    // Shows the box modally and returns how it was closed. AHint is the text (lines separated by CR LF),
    // Delay the seconds after which the box closes by itself (0: never). An empty text shows nothing and
    // gives mrNone.
    TModalResult Execute(const QPoint& APos, const QString& AHint, int Delay, TMsgDialogType DlgType,
                         TMsgDlgBtn DefaultButton, TDefaultMonitor AMonitor);

    // Everything Execute does before the window is shown: buttons, icon, caption, timer, size and place.
    // False for an empty text. Show the window afterwards with open() or exec().
    bool Setup(const QPoint& APos, const QString& AHint, int Delay, TMsgDialogType DlgType, TMsgDlgBtn DefaultButton,
               TDefaultMonitor AMonitor);

    void done(int Result) override;
    // The title bar's close button and every other way of dismissing the box: mrCancel.
    void reject() override;

    QLabel* imgIcon;
    QScrollArea* sbInfo; // holds stInfo
    QLabel* stInfo;
    QPushButton* btLeft;
    QPushButton* btCenter;
    QPushButton* btClose;
    QTimer* Timer;
    // Whether the box closes by itself; any key then closes it.
    bool RunTimer = false;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    // Receiver: the control that has the focus.
    bool HandleKey(QObject* Receiver, int Key, Qt::KeyboardModifiers Modifiers, bool AutoRepeat);

    // What Esc gives: the result of the rightmost button.
    TModalResult FEscapeResult = mrCancel;
};

// Shows boxes in TShowMsgDialog windows when a display is there; see MessageBox in ShowMessageDlg.h.
class TMsgDialogPresenter : public MessageBoxHandler
{
public:
    // A QApplication on a real display (not the offscreen or minimal platform), asked on its GUI thread.
    bool CanShow() const override;
    // Shows one window of its own, modally, and frees it afterwards.
    TModalResult Answer(const TMsgBox& Box) override;
};

// Makes the module functions show their boxes in TShowMsgDialog windows.
void InstallMsgDialog();

// Closes the boxes and prompts that are open, as cancelled, the latest first: a program asked to end waits for
// nobody's answer.
void CloseOpenBoxes();

// A program that a signal asked to end asks nobody anything any more: CloseOpenBoxes, and every box asked for
// later is answered at once as if left alone (a question by its default button), its text on standard error.
void StopShowingBoxes();
