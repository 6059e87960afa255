/*
 * Routes message boxes to whoever can answer them and derives their buttons, icon, caption,
 * closing time and default answer from the box type. The helpers at the end fill a TMsgBox and
 * pass it to MessageBox::Show, which tries the installed script handler, then a dialog that can
 * show, and otherwise writes the message to standard error and the log sink and answers by itself.
 * Handlers and delay are atomics and the sink is guarded by a mutex, so each can be read while
 * another thread replaces it.
 */
#include "foundation/ShowMessageDlg.h"

#include "foundation/Translate.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>

namespace {

std::atomic<MessageBoxHandler*> ScriptInstance{nullptr};
std::atomic<MessageBoxHandler*> DialogInstance{nullptr};
std::atomic<int> UnattendedDelaySeconds{0};

// The function-local static is built on first use, so a message raised during static
// initialization still finds it.
QMutex& LogSinkMutex()
{
    static QMutex mutex;
    return mutex;
}

TMsgLogSink& LogSink()
{
    static TMsgLogSink sink;
    return sink;
}

TMsgButton Button(const char* Caption, TModalResult Result, TMsgGlyph Glyph, bool Default)
{
    return TMsgButton{TrD(Caption), Result, Glyph, Default};
}

// Waits Ms milliseconds as a shown box would: the thread's events go on being handled meanwhile.
void WaitLikeABox(int Ms)
{
    // The timer and the event loop need an application object and an event dispatcher in this
    // thread; without them the thread just sleeps.
    if (QCoreApplication::instance() && QThread::currentThread()->eventDispatcher()) {
        QEventLoop loop;
        QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
    }
}

// No one can look at the box: it goes to standard error and the program's log, keeps the program waiting
// only as long as a shown box would close by itself, and gives the answer of a box left alone.
TModalResult AnswerUnattended(const TMsgBox& Box)
{
    // The log names the kind of the message even for a box that would close by itself.
    const QString caption = MsgDialogCaption(Box.DlgType, false);
    QString text = Box.Text;
    // Only the standard error line gets plain line feeds; the sink receives Box.Text unchanged.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QByteArray line = (caption + QLatin1String(": ") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
    TMsgLogSink sink;
    {
        // The sink is copied under the lock and called after its release. QMutex is not recursive,
        // so a sink that shows a message itself or calls SetLogSink would otherwise deadlock.
        QMutexLocker lock(&LogSinkMutex());
        sink = LogSink();
    }
    if (sink)
        sink(caption, Box.Text);
    if (const int interval = MsgDialogInterval(Box); interval > 0)
        WaitLikeABox(interval);
    return MsgDialogDefaultResult(Box);
}

} // namespace

// The order matters beyond display: when no button matches DefaultButton, MsgDialogDefaultResult
// takes the last one, so the refusing button stands at the end. mbCancel matches no button here
// and thus leads to that fallback.
QList<TMsgButton> MsgDialogButtons(TMsgDialogType DlgType, TMsgDlgBtn DefaultButton)
{
    switch (DlgType) {
    case mdtInformation:
    case mdtWarning:
    case mdtError:
        return {Button(QV_TR_NOOP("&Close"), mrCancel, mgClose, true)};
    case mdtConfirm:
        return {Button(QV_TR_NOOP("&Yes"), mrYes, mgYes, DefaultButton == mbYes),
                Button(QV_TR_NOOP("&No"), mrNo, mgNo, DefaultButton == mbNo)};
    case mdtConfirmError:
        // This "Yes" gives mrOK, not mrYes, so callers of mdtConfirmError must compare with mrOK.
        return {Button(QV_TR_NOOP("&Yes"), mrOK, mgYes, DefaultButton == mbYes),
                Button(QV_TR_NOOP("Cancel"), mrCancel, mgCancel, false)};
    case mdtConfirmRetry:
        return {Button(QV_TR_NOOP("&Retry"), mrRetry, mgRetry, DefaultButton == mbRetry),
                Button(QV_TR_NOOP("Cancel"), mrCancel, mgCancel, false)};
    case mdtConfirmCancel:
        return {Button(QV_TR_NOOP("&Yes"), mrYes, mgYes, DefaultButton == mbYes),
                Button(QV_TR_NOOP("Cancel"), mrCancel, mgCancel, false)};
    case mdtConfirmYesNo:
        return {Button(QV_TR_NOOP("&Yes"), mrYes, mgYes, DefaultButton == mbYes),
                Button(QV_TR_NOOP("&No"), mrNo, mgNo, DefaultButton == mbNo),
                Button(QV_TR_NOOP("Cancel"), mrCancel, mgCancel, false)};
    case mdtCustom:
        break;
    }
    return {};
}

TMsgIcon MsgDialogIcon(TMsgDialogType DlgType)
{
    switch (DlgType) {
    case mdtInformation:
        return miInformation;
    case mdtWarning:
        return miWarning;
    case mdtError:
    case mdtConfirmError:
    case mdtConfirmRetry:
        return miError;
    case mdtConfirm:
    case mdtConfirmCancel:
    case mdtConfirmYesNo:
        return miQuestion;
    case mdtCustom:
        break;
    }
    return miNone;
}

QString MsgDialogCaption(TMsgDialogType DlgType, bool Timed)
{
    // Timed wins over the type: an error box that closes by itself is captioned "Information".
    if (Timed)
        return TrD("Information");
    switch (DlgType) {
    case mdtWarning:
        return TrD("Warning");
    case mdtError:
    case mdtConfirmError:
    case mdtConfirmRetry:
        return TrD("Error");
    case mdtConfirm:
    case mdtConfirmCancel:
    case mdtConfirmYesNo:
        return TrD("Confirm");
    case mdtInformation:
    case mdtCustom:
        break;
    }
    return TrD("Information");
}

// Milliseconds until the box closes by itself, 0 when it waits for an answer. A Delay of 5 gives
// 5000; a custom box without delay gets reading time by length, so 50 characters give 50 * 120 +
// 2000 = 8000.
int MsgDialogInterval(const TMsgBox& Box)
{
    // Computed wide and capped, so that a huge delay or text cannot overflow the timer's milliseconds.
    qint64 ms = 0;
    if (Box.Delay > 0)
        ms = qint64(Box.Delay) * 1000;
    else if (Box.DlgType == mdtCustom)
        ms = qint64(Box.Text.size()) * 120 + 2000;
    return int(std::min<qint64>(ms, std::numeric_limits<int>::max()));
}

TModalResult MsgDialogDefaultResult(const TMsgBox& Box)
{
    // A box that times out counts as cancelled, whatever its default button: a confirmation with
    // Delay 10 gives mrCancel, while the same box without delay and with mbNo gives mrNo.
    if (MsgDialogInterval(Box) > 0)
        return mrCancel;
    const QList<TMsgButton> buttons = MsgDialogButtons(Box.DlgType, Box.DefaultButton);
    for (const TMsgButton& button : buttons)
        if (button.Default)
            return button.Result;
    return buttons.isEmpty() ? mrCancel : buttons.last().Result;
}

TModalResult MessageBox::Show(const TMsgBox& Box)
{
    // An empty text reaches no handler and no log; the confirm and retry helpers turn this mrNone
    // into false.
    if (Box.Text.isEmpty())
        return mrNone;
    // A box that someone could answer gets the unattended run's delay; one that nobody can see answers at once.
    TMsgBox answerable = Box;
    if (answerable.Delay <= 0 && UnattendedDelaySeconds.load() > 0)
        answerable.Delay = UnattendedDelaySeconds.load();
    // Each pointer is loaded once into a local, so the handler tested is the one called even if it
    // is replaced meanwhile. It must outlive the call, since nothing here owns it.
    if (MessageBoxHandler* script = ScriptInstance.load())
        return script->Answer(answerable);
    if (MessageBoxHandler* dialog = DialogInstance.load(); dialog && dialog->CanShow())
        return dialog->Answer(answerable);
    return AnswerUnattended(Box);
}

MessageBoxHandler* MessageBox::Install(MessageBoxHandler* Instance)
{
    // Hands back the previous handler, so a caller can reinstall it later; null lets the dialog or
    // the unattended answer take over again.
    return ScriptInstance.exchange(Instance);
}

void MessageBox::SetDialog(MessageBoxHandler* Dialog)
{
    DialogInstance.store(Dialog);
}

void MessageBox::SetUnattendedDelay(int Seconds)
{
    // Negative values become 0, which leaves boxes without a delay of their own untimed.
    UnattendedDelaySeconds.store(qMax(0, Seconds));
}

int MessageBox::UnattendedDelay()
{
    return UnattendedDelaySeconds.load();
}

void MessageBox::SetLogSink(TMsgLogSink Sink)
{
    QMutexLocker lock(&LogSinkMutex());
    LogSink() = std::move(Sink);
}

TModalResult MsgDialog(const QPoint& APos, const QString& Text, int Delay, TMsgDialogType DlgType,
                       TMsgDlgBtn DefaultButton, TDefaultMonitor AMonitor)
{
    return MessageBox::Show(TMsgBox{APos, Text, Delay, DlgType, DefaultButton, AMonitor});
}

TModalResult MessageDialog(const QString& Text, TMsgDialogType DlgType)
{
    return MsgDialog(QPoint(-1, -1), Text, 0, DlgType, mbYes, dmActiveForm);
}

TModalResult ErrorDialog(const QString& Text, int Delay)
{
    return MsgDialog(QPoint(-1, -1), Text, Delay, mdtError, mbYes, dmActiveForm);
}

TModalResult ErrorDialogAt(const QPoint& APos, const QString& Text, TDefaultMonitor AMonitor)
{
    // mbCancel has no effect on an error box, whose single Close button is marked as default
    // regardless.
    return MsgDialog(APos, Text, 0, mdtError, mbCancel, AMonitor);
}

TModalResult InfoDialog(const QString& Text, int Delay)
{
    return MsgDialog(QPoint(-1, -1), Text, Delay, mdtInformation, mbYes, dmActiveForm);
}

TModalResult InfoDialogAt(const QPoint& APos, const QString& Text, TDefaultMonitor AMonitor)
{
    return MsgDialog(APos, Text, 0, mdtInformation, mbCancel, AMonitor);
}

bool ConfirmDialog(const QString& Text)
{
    // With nobody to answer, this untimed box gives its default, mrYes, and so returns true. Use
    // ConfirmDialogAt with mbNo where silence must mean no.
    return MsgDialog(QPoint(-1, -1), Text, 0, mdtConfirm, mbYes, dmActiveForm) == mrYes;
}

bool ConfirmDialogAt(const QPoint& APos, const QString& Text, TMsgDlgBtn DefaultButton, TDefaultMonitor AMonitor)
{
    return MsgDialog(APos, Text, 0, mdtConfirm, DefaultButton, AMonitor) == mrYes;
}

bool RetryDialog(const QString& Text)
{
    // mbYes matches neither Retry nor Cancel, so an unattended run falls back to the last button,
    // mrCancel. This ends a caller's retry loop; mbRetry would keep it going forever.
    return MsgDialog(QPoint(-1, -1), Text, 0, mdtConfirmRetry, mbYes, dmActiveForm) == mrRetry;
}

TModalResult ConfirmYesNoDialogAt(const QPoint& APos, const QString& Text, TMsgDlgBtn DefaultButton,
                                  TDefaultMonitor AMonitor)
{
    // The result is returned as it is, because a bool could not tell mrNo from mrCancel.
    return MsgDialog(APos, Text, 0, mdtConfirmYesNo, DefaultButton, AMonitor);
}
