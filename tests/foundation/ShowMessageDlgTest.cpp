/*
 * Checks what message boxes ask and answer without showing a window. The module functions fill a
 * TMsgBox; a MessageBoxScript in scope records it and supplies the answer, and without one the box
 * goes to stderr and the log sink and answers with its default. Three helper functions that derive
 * result, caption and interval from a TMsgBox are tested directly. Script, log sink and unattended
 * delay are shared by the whole process, so each has to be taken back before the next test.
 */
#include "foundation/ShowMessageDlg.h"
#include "tests/fakes/EventLoopProbe.h"
#include "tests/fakes/MessageBoxScript.h"

#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Collects what an unattended box hands to the program's log, and removes the sink afterwards.
class LogSinkRecorder
{
public:
    // The sink keeps a pointer to this object, so the recorder must stay in place until its
    // destructor has run.
    LogSinkRecorder()
    {
        MessageBox::SetLogSink([this](const QString& Caption, const QString& Text) {
            Captions << Caption;
            Texts << Text;
        });
    }
    // A destructor body runs before the members are destroyed, so the sink is gone before the two
    // lists are.
    ~LogSinkRecorder() { MessageBox::SetLogSink({}); }
    QStringList Captions;
    QStringList Texts;
};

TEST(MsgDialogKinds, AnswerOfABoxLeftAlone)
{
    struct Case
    {
        TMsgDialogType Type;
        TMsgDlgBtn Default;
        int Delay;
        TModalResult Expected;
    };
    // The default counts only where the kind of box has such an answer: mbYes gives mrYes for
    // mdtConfirm, mrOK for mdtConfirmError and mrCancel for mdtConfirmRetry. mbCancel stands for
    // no default and gives what Esc gives.
    const Case cases[] = {
        {mdtInformation, mbYes, 0, mrCancel},   {mdtError, mbCancel, 0, mrCancel},
        {mdtConfirm, mbYes, 0, mrYes},          {mdtConfirm, mbNo, 0, mrNo},
        {mdtConfirm, mbCancel, 0, mrNo}, // no default: Esc, which is "No" here
        {mdtConfirmError, mbYes, 0, mrOK},      {mdtConfirmError, mbCancel, 0, mrCancel},
        {mdtConfirmRetry, mbYes, 0, mrCancel}, // how RetryDialog asks: no default, so no endless retrying
        {mdtConfirmRetry, mbRetry, 0, mrRetry}, {mdtConfirmCancel, mbYes, 0, mrYes},
        {mdtConfirmYesNo, mbNo, 0, mrNo},       {mdtConfirmYesNo, mbCancel, 0, mrCancel},
        {mdtConfirm, mbYes, 5, mrCancel}, // a box that closes by itself gives what its timer gives
        {mdtCustom, mbYes, 0, mrCancel},
    };
    for (const Case& c : cases) {
        TMsgBox box;
        box.Text = QStringLiteral("text");
        box.DlgType = c.Type;
        box.DefaultButton = c.Default;
        box.Delay = c.Delay;
        EXPECT_EQ(MsgDialogDefaultResult(box), c.Expected) << "kind " << c.Type << ", default " << c.Default;
    }
}

TEST(MsgDialogKinds, CaptionAndTimer)
{
    struct Case
    {
        TMsgDialogType Type;
        int Delay;
        int TextLength;
        const char* Caption;
        int Interval;
    };
    // Delay is in seconds and the interval in milliseconds, so 5 gives 5000. Without a delay
    // mdtCustom takes its time from the text, 10 * 120 + 2000 = 3200, but a delay of its own wins:
    // 2 gives 2000. A negative delay means no timer.
    const Case cases[] = {
        {mdtError, 0, 4, "Error", 0},
        {mdtError, 5, 4, "Information", 5000}, // every timed box says "Information"
        {mdtConfirmRetry, 0, 4, "Error", 0},
        {mdtConfirmYesNo, 0, 4, "Confirm", 0},
        {mdtWarning, 0, 4, "Warning", 0},
        {mdtCustom, 0, 10, "Information", 3200}, // 120 ms per character + 2000 ms
        {mdtCustom, 2, 10, "Information", 2000},
        {mdtInformation, -3, 4, "Information", 0},
        {mdtInformation, 0x7fffffff, 4, "Information", 0x7fffffff}, // capped, not overflowing
    };
    for (const Case& c : cases) {
        TMsgBox box;
        box.Text = QString(c.TextLength, QLatin1Char('x'));
        box.DlgType = c.Type;
        box.Delay = c.Delay;
        const int interval = MsgDialogInterval(box);
        EXPECT_EQ(interval, c.Interval) << "kind " << c.Type << ", delay " << c.Delay;
        // The caption depends on whether a timer runs, so the interval has to be worked out first.
        EXPECT_EQ(MsgDialogCaption(c.Type, interval > 0), QString::fromLatin1(c.Caption)) << "kind " << c.Type;
    }
}

TEST(MessageBoxUnattended, WritesCaptionAndTextAndReturnsTheDefaultAtOnce)
{
    LogSinkRecorder log;
    const TEventLoopProbe probe;
    testing::internal::CaptureStderr();
    const TModalResult error = ErrorDialog(QStringLiteral("Disk full\r\nStop the backup"));
    const bool confirmed = ConfirmDialog(QStringLiteral("Overwrite?"));
    const bool retried = RetryDialog(QStringLiteral("Insert the medium"));
    // The capture has to end before the next one starts, as googletest allows one stderr capture
    // at a time.
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(error, mrCancel);
    EXPECT_TRUE(confirmed);
    EXPECT_FALSE(retried);
    EXPECT_FALSE(probe.EventsRan()) << "a box without time-out must not wait";
    // For stderr the caption is put in front and CR LF becomes LF; the sink gets the text
    // unchanged, as the last check shows.
    EXPECT_NE(err.find("Error: Disk full\nStop the backup\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Confirm: Overwrite?\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Error: Insert the medium\n"), std::string::npos) << err;
    EXPECT_EQ(log.Captions, (QStringList{"Error", "Confirm", "Error"}));
    EXPECT_EQ(log.Texts.value(0), QStringLiteral("Disk full\r\nStop the backup"));
}

TEST(MessageBoxUnattended, TimedBoxWaitsItsDelayWhileEventsGoOn)
{
    LogSinkRecorder log;
    bool timerRan = false;
    // 100 ms falls well inside the one-second wait, so the timer fires only if the box keeps
    // handling events. It also fires before timerRan, held by reference, goes out of scope.
    QTimer::singleShot(100, [&] { timerRan = true; });
    QElapsedTimer clock;
    clock.start();
    testing::internal::CaptureStderr();
    // Timed and meant to be answered Yes: left alone it closes with Cancel after its delay.
    const TModalResult result = MsgDialog(QPoint(-1, -1), QStringLiteral("Go on?"), 1, mdtConfirm, mbYes, dmPrimary);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(result, mrCancel);
    // 950 instead of 1000 allows for Qt's coarse timers, which may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), 950);
    EXPECT_TRUE(timerRan) << "the program's events must be handled while the box waits";
    // The log names the kind, not the "Information" title of a timed box.
    EXPECT_NE(err.find("Confirm: Go on?"), std::string::npos) << err;
}

TEST(MessageBoxUnattended, EmptyTextShowsNothing)
{
    LogSinkRecorder log;
    testing::internal::CaptureStderr();
    // mrNone tells the caller that there was no box, which differs from the mrCancel of an
    // unattended error box.
    EXPECT_EQ(ErrorDialog(QString()), mrNone);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(log.Texts.isEmpty());

    MessageBoxScript script;
    // The answer is false although the default of ConfirmDialog is Yes: without a question nothing
    // is confirmed.
    EXPECT_FALSE(ConfirmDialog(QString()));
    EXPECT_TRUE(script.Shown().isEmpty());
}

TEST(MessageBoxScript, ModuleFunctionsAskForTheirKindOfBox)
{
    const QPoint at(120, 40);
    struct Case
    {
        const char* Name;
        std::function<void()> Call;
        TMsgBox Expected;
    };
    const QString t = QStringLiteral("text");
    const QPoint centred(-1, -1);
    // The functions without a position pass (-1, -1), mbYes and dmActiveForm. ErrorDialogAt and
    // InfoDialogAt pass mbCancel instead, and the confirming ones with a position hand on the
    // caller's default and monitor.
    const Case cases[] = {
        {"MessageDialog", [&] { MessageDialog(t, mdtWarning); }, {centred, t, 0, mdtWarning, mbYes, dmActiveForm}},
        {"ErrorDialog", [&] { ErrorDialog(t, 5); }, {centred, t, 5, mdtError, mbYes, dmActiveForm}},
        {"ErrorDialogAt", [&] { ErrorDialogAt(at, t, dmPrimary); }, {at, t, 0, mdtError, mbCancel, dmPrimary}},
        {"InfoDialog", [&] { InfoDialog(t, 3); }, {centred, t, 3, mdtInformation, mbYes, dmActiveForm}},
        {"InfoDialogAt", [&] { InfoDialogAt(at, t); }, {at, t, 0, mdtInformation, mbCancel, dmActiveForm}},
        {"ConfirmDialog", [&] { ConfirmDialog(t); }, {centred, t, 0, mdtConfirm, mbYes, dmActiveForm}},
        {"ConfirmDialogAt",
         [&] { ConfirmDialogAt(at, t, mbNo, dmMainForm); },
         {at, t, 0, mdtConfirm, mbNo, dmMainForm}},
        {"RetryDialog", [&] { RetryDialog(t); }, {centred, t, 0, mdtConfirmRetry, mbYes, dmActiveForm}},
        {"ConfirmYesNoDialogAt",
         [&] { ConfirmYesNoDialogAt(at, t, mbNo, dmDesktop); },
         {at, t, 0, mdtConfirmYesNo, mbNo, dmDesktop}},
    };
    for (const Case& c : cases) {
        MessageBoxScript script;
        c.Call();
        // ASSERT, not EXPECT, because first() must not be called on an empty list.
        ASSERT_EQ(script.Shown().size(), 1) << c.Name;
        const TMsgBox box = script.Shown().first();
        EXPECT_EQ(box.Pos, c.Expected.Pos) << c.Name;
        EXPECT_EQ(box.Text, c.Expected.Text) << c.Name;
        EXPECT_EQ(box.Delay, c.Expected.Delay) << c.Name;
        EXPECT_EQ(box.DlgType, c.Expected.DlgType) << c.Name;
        EXPECT_EQ(box.DefaultButton, c.Expected.DefaultButton) << c.Name;
        EXPECT_EQ(box.Monitor, c.Expected.Monitor) << c.Name;
    }
}

TEST(MessageBoxScript, YesAndRetryFunctionsTakeOnlyTheirAnswer)
{
    // The answers are used up in order, one per box, so the number in each text is the place of
    // its answer: box 3 gets mrOK.
    MessageBoxScript script({mrYes, mrNo, mrOK, mrCancel, mrRetry, mrCancel, mrYes});
    EXPECT_TRUE(ConfirmDialog(QStringLiteral("1")));
    EXPECT_FALSE(ConfirmDialog(QStringLiteral("2")));
    EXPECT_FALSE(ConfirmDialogAt(QPoint(1, 1), QStringLiteral("3"))); // mrOK is not Yes
    EXPECT_FALSE(ConfirmDialog(QStringLiteral("4")));
    EXPECT_TRUE(RetryDialog(QStringLiteral("5")));
    EXPECT_FALSE(RetryDialog(QStringLiteral("6")));
    EXPECT_FALSE(RetryDialog(QStringLiteral("7"))); // mrYes is not Retry
    EXPECT_EQ(script.Texts(), (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
}

TEST(MessageBoxScript, InnerScriptGivesBackToTheOuterOne)
{
    MessageBoxScript outer({mrNo});
    {
        // While it lives, the inner script takes the boxes; the outer one neither records them nor
        // uses up its mrNo.
        MessageBoxScript inner({mrYes});
        EXPECT_TRUE(ConfirmDialog(QStringLiteral("inner")));
    }
    EXPECT_FALSE(ConfirmDialog(QStringLiteral("outer")));
    EXPECT_EQ(outer.Texts(), QStringList{"outer"});
}

} // namespace

TEST(MessageBoxUnattended, UnattendedDelayClosesBoxesThatSomeoneCouldAnswer)
{
    MessageBox::SetUnattendedDelay(30);
    {
        // A script counts as someone who could answer, so boxes without a delay get the 30 seconds
        // and a delay of their own, 5 here, stays.
        MessageBoxScript script;
        ErrorDialog(QStringLiteral("no delay of its own"));
        InfoDialog(QStringLiteral("own delay"), 5);
        RetryDialog(QStringLiteral("insert medium"));
        ASSERT_EQ(script.Shown().size(), 3);
        EXPECT_EQ(script.Shown().at(0).Delay, 30);
        EXPECT_EQ(script.Shown().at(1).Delay, 5);
        EXPECT_EQ(script.Shown().at(2).Delay, 30);
    }
    // Nobody can see the box: it still answers at once instead of waiting out the delay.
    const TEventLoopProbe probe;
    ErrorDialog(QStringLiteral("headless"));
    EXPECT_FALSE(probe.EventsRan());
    // Back to 0, or boxes in later tests would become timed.
    MessageBox::SetUnattendedDelay(0);
    EXPECT_EQ(MessageBox::UnattendedDelay(), 0);
}
