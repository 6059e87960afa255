/*
 * Fills a table of callbacks through which the main window opens the small windows, so that it
 * needs none of their classes. Dialogs for a choice or a filter live only for the length of one
 * call, while the splash window outlives its call and is remembered between ShowSplash and
 * CloseSplash.
 */
#include "qvwatchdog/gui/WatchdogWindows.h"

#include "qvwatchdog/gui/ClkProgress.h"
#include "qvwatchdog/gui/SelectListItemDialog.h"
#include "qvwatchdog/gui/ShowFilterDialog.h"
#include "qvwatchdog/gui/ShowHint.h"
#include "qvwatchdog/gui/ShowInfoDialog.h"
#include "qvwatchdog/gui/StartScreen.h"

#include <QPointer>

namespace QvWatchdog {

namespace {

// Colours in the controls' BGR form.
TColor ToTColor(const QColor& C)
{
    // Red goes into the lowest byte: red 255, green 128, blue 0 gives 0x0080FF.
    return static_cast<TColor>((C.blue() << 16) | (C.green() << 8) | C.red());
}

} // namespace

TWatchdogWindows WatchdogWindows()
{
    // Static, so the callbacks can use it after this function has returned. Closing the splash
    // deletes it (WA_DeleteOnClose), which sets this pointer to null, so a second CloseSplash does
    // nothing.
    static QPointer<TStartScreen> splash;
    TWatchdogWindows w;
    w.SelectItem = [](const QPoint& Pos, const QString& Title, const QString& Desc, const QStringList& Items) {
        TSelectListItemDialog dialog;
        return dialog.Execute(Pos, Title, Desc, Items);
    };
    w.ShowFilter = [](const TMonFilter& Filter, const QString&) {
        TShowFilterDialog dialog;
        dialog.Execute(Filter);
    };
    w.ShowSplash = [](const QString& Version) {
        splash = new TStartScreen;
        splash->setAttribute(Qt::WA_DeleteOnClose);
        splash->ShowMsg(Version);
    };
    w.CloseSplash = [] {
        if (splash)
            splash->close();
    };
    w.ShowHint = [](const QString& Title, const QString& Text) {
        // The negative position centres the hint, and the delay of 0 keeps it open until the user
        // closes it.
        ShowHintWindow(QPoint(-1, -1), mtError, Title, 0, Text);
    };
    w.ShowStatusPopup = [](const TStatusPopup& Popup) {
        TShowInfoOptions options;
        options.Titel = Popup.Title;
        options.InfoText = Popup.Text;
        options.ButtonText = Popup.ButtonText;
        options.Pos = Popup.BottomRight;
        options.BottomRight = true;
        options.ShowDesktopBtn = true;
        options.ShowStat = true;
        options.GetFileList = Popup.PendingFiles;
        // Blocks until the popup is closed. A call made while a popup is already open gets
        // mrCancel and so ends as spCancel.
        const TModalResult result = ShowInfo(options);
        return result == mrStartBackup ? spStartBackup : result == mrYes ? spEdit : spCancel;
    };
    w.UpdateStatusPopup = ShowInfoStatus;
    w.RaiseStatusPopup = [] {
        if (TShowInfoDialog* dialog = InfoDialog()) {
            dialog->raise();
            dialog->activateWindow();
        }
    };
    w.CreateClock = [](QWidget* Parent) {
        auto* clock = new TClkProgress(Parent);
        clock->SetBackColor(0xFFFFFF);
        clock->SetProgressStatus(psNudge);
        return static_cast<QWidget*>(clock);
    };
    w.SetClock = [](QWidget* Clock, int Interval, int Position, const QColor& Fore) {
        // The cast is unchecked, so Clock has to be a widget that CreateClock made.
        auto* clock = static_cast<TClkProgress*>(Clock);
        clock->SetInterval(Interval);
        clock->SetForeColor(ToTColor(Fore));
        if (Position == 0)
            clock->Reset();
        clock->SetPosition(Position);
    };
    return w;
}

} // namespace QvWatchdog
