#pragma once

// The suite's message box: its kinds, buttons and results, the short functions that every program calls
// (MsgDialog, ErrorDialog, ConfirmDialog, ...), and the facade that decides who answers a box.
//
// A box is answered, in this order, by:
//  1. the script a test installed (MessageBox::Install, see tests/fakes/MessageBoxScript.h);
//  2. the dialog window (TShowMsgDialog, foundation/gui/ShowMsgDialog.h), when the program installed it
//     (PrepareDisplayPlatform does) and it can show a window: a QApplication runs on a real display and the
//     box is asked for on the GUI thread;
//  3. otherwise nobody can answer it (an unattended run started by a timer without a display, the offscreen
//     or minimal platform, a program without QApplication, a worker thread): the box writes its caption and
//     text to standard error and to the log sink, waits its time-out (none when it has none) and returns the
//     answer it would give if left alone (MsgDialogDefaultResult).
// Widget tests run on the offscreen platform, so the functions below take the third way there unless a
// script is installed; tests of the window itself construct TShowMsgDialog directly.
//
// Every box is a call of its own: nothing is shared between two boxes, so a box opened while another one
// is still open (from a timer or a wait loop) is simply a second box.

#include "foundation/DefaultMonitor.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <functional>

enum TMsgDialogType {
    mdtInformation,
    mdtWarning,
    mdtError,
    mdtConfirm,
    mdtConfirmError,
    mdtConfirmRetry,
    mdtConfirmCancel,
    mdtConfirmYesNo,
    mdtCustom
};

// The button meant as the default answer.
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry };

// How a dialog was closed.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOK = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

// A box as asked for. Pos: top-left corner on the screen, a negative coordinate centres the box. Text:
// lines separated by CR LF. Delay: seconds after which the box closes by itself (0: never).
struct TMsgBox
{
    QPoint Pos{-1, -1};
    QString Text;
    int Delay = 0;
    TMsgDialogType DlgType = mdtInformation;
    TMsgDlgBtn DefaultButton = mbYes;
    TDefaultMonitor Monitor = dmActiveForm;
};

// The glyphs of the buttons.
enum TMsgGlyph { mgClose, mgCancel, mgYes, mgNo, mgRetry };
// The icons of the kinds.
enum TMsgIcon { miNone = -1, miWarning, miError, miInformation, miQuestion };

// One visible button of a box.
struct TMsgButton
{
    QString Caption; // translated, with its "&" accelerator
    TModalResult Result = mrNone;
    TMsgGlyph Glyph = mgClose;
    bool Default = false;
};

// The buttons of a kind, left to right; the last one is the one that Esc presses. Empty for mdtCustom.
QList<TMsgButton> MsgDialogButtons(TMsgDialogType DlgType, TMsgDlgBtn DefaultButton);
TMsgIcon MsgDialogIcon(TMsgDialogType DlgType);
// The translated caption: "Information" for every box that closes by itself, else the kind's own.
QString MsgDialogCaption(TMsgDialogType DlgType, bool Timed);
// The time in milliseconds after which the box closes by itself: Delay seconds, for mdtCustom without a
// delay 120 ms per character plus 2000 ms; 0 for a box that waits for its answer.
int MsgDialogInterval(const TMsgBox& Box);
// The answer of a box that nobody touches: mrCancel for a box that closes by itself; else the result of its
// default button; without a default button the result of Esc (mrNo for mdtConfirm, mrCancel otherwise).
TModalResult MsgDialogDefaultResult(const TMsgBox& Box);

// Something that answers boxes: the dialog window, or a test's script.
class MessageBoxHandler
{
public:
    virtual ~MessageBoxHandler() = default;
    // Whether this handler can answer now (the dialog: whether a window can be shown).
    virtual bool CanShow() const { return true; }
    virtual TModalResult Answer(const TMsgBox& Box) = 0;
};

// Receives the caption and text of every box that nobody could answer, for the program's log.
using TMsgLogSink = std::function<void(const QString& Caption, const QString& Text)>;

class MessageBox
{
public:
    // Answers Box as described at the top; an empty text shows nothing and gives mrNone.
    static TModalResult Show(const TMsgBox& Box);

    // The test seam: an installed instance answers every box until the returned one is installed again;
    // nullptr removes it.
    static MessageBoxHandler* Install(MessageBoxHandler* Instance);

    // The dialog window, installed once by the program (PrepareDisplayPlatform).
    static void SetDialog(MessageBoxHandler* Dialog);

    // Where the boxes of an unattended run go besides standard error; an empty function for none.
    static void SetLogSink(TMsgLogSink Sink);

    // An unattended run (/force) must never wait for nobody, also when a display is there: while this is above
    // 0, every box without a delay of its own closes by itself after that many seconds. 0 turns it off.
    static void SetUnattendedDelay(int Seconds);
    static int UnattendedDelay();
};

// The module functions. Each shows one box of its own and returns how it was closed.
TModalResult MsgDialog(const QPoint& APos, const QString& Text, int Delay, TMsgDialogType DlgType,
                       TMsgDlgBtn DefaultButton, TDefaultMonitor AMonitor);
TModalResult MessageDialog(const QString& Text, TMsgDialogType DlgType);
TModalResult ErrorDialog(const QString& Text, int Delay = 0);
TModalResult ErrorDialogAt(const QPoint& APos, const QString& Text, TDefaultMonitor AMonitor = dmActiveForm);
TModalResult InfoDialog(const QString& Text, int Delay = 0);
TModalResult InfoDialogAt(const QPoint& APos, const QString& Text, TDefaultMonitor AMonitor = dmActiveForm);
// True when the answer is Yes.
bool ConfirmDialog(const QString& Text);
bool ConfirmDialogAt(const QPoint& APos, const QString& Text, TMsgDlgBtn DefaultButton = mbYes,
                     TDefaultMonitor AMonitor = dmActiveForm);
// Retry or Cancel, neither of them the default; true for Retry.
bool RetryDialog(const QString& Text);
// Yes, No or Cancel: mrYes, mrNo or mrCancel.
TModalResult ConfirmYesNoDialogAt(const QPoint& APos, const QString& Text, TMsgDlgBtn DefaultButton = mbYes,
                                  TDefaultMonitor AMonitor = dmActiveForm);
