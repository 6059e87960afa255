#pragma once

// The status popup that opens from the watchdog's notification-area icon: the monitored folders, the time to
// the next backup and the number of changed files, with buttons to list the changed files, to start a backup at
// once and to open the main window. The popup sizes itself to its text. It exists only while it is shown
// (ShowInfo); the one-second timer passes it the status lines while it is open (ShowInfoStatus).

#include "foundation/ShowMessageDlg.h"

#include <QDialog>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;
class TListSelectDialog;

namespace QvWatchdog {

// The result of the button that starts a backup at once.
constexpr TModalResult mrStartBackup = 11;

// Fills the list of changed files.
using TGetStrings = std::function<QStringList()>;

struct TShowInfoOptions
{
    QString Titel;
    QString InfoText;   // lines separated by CR LF
    QString ButtonText; // caption of the button that opens the main window
    // Where the popup goes: its top-left corner, with BottomRight its bottom-right corner; kept inside the work
    // area of its monitor. Both coordinates negative: centred on the screen.
    QPoint Pos{-1, -1};
    bool BottomRight = false;
    bool ShowDesktopBtn = false; // shows the button that opens the main window
    bool ShowStat = false;       // room for the two status lines
    TGetStrings GetFileList;     // unset: neither the file list nor the start button is offered
};

// The fixed parts of the popup's layout.
struct TInfoMetrics
{
    int DefaultWidth = 0; // the least client width
    int InfoLeft = 0;     // left edge of the text
    int InfoTop = 0;      // top edge of the text
    int BottomHeight = 0; // height of the button panel
    int ButtonsWidth = 0; // the width the buttons need side by side
    int FontHeight = 0;
    int Margin = 0;
};

struct TInfoLayout
{
    QSize Client;
    int InfoHeight; // the text's height: a margin and a line height per line
    int LineHeight; // a font height and a fifth
};
// The popup's layout for Lines lines of text, the widest TextWidth pixels wide; ShowStat adds two lines and a
// margin for the status lines. The popup is never narrower than its buttons.
TInfoLayout InfoLayout(const TInfoMetrics& Metrics, int Lines, int TextWidth, bool ShowStat);

class TShowInfoDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TShowInfoDialog(QWidget* Parent = nullptr);

    // Shows the popup modally and returns the result of the button that closed it: mrStartBackup, mrYes (the
    // button that opens the main window) or mrCancel (Close, Escape, closing the window).
    TModalResult Execute(const TShowInfoOptions& Options);
    // Everything Execute does before the popup is shown.
    void Setup(const TShowInfoOptions& Options);
    // The result Execute returns for the dialog's exec() code.
    static TModalResult Collect(int ExecResult);

    // Shows the two status lines below the text.
    void ShowStatus(const QString& TimeStatus, const QString& FileStatus);
    // Drops the list of changed files down beside the file list button.
    void ShowFileList();

    QWidget* pnTop;
    QLabel* imInfo;
    QLabel* laInfo;
    QLabel* laStatus;
    QLabel* laFiles;
    QWidget* pnBottom;
    QToolButton* btShowList;
    QToolButton* btStart;
    QPushButton* btOpen;
    QPushButton* btClose;
    TListSelectDialog* FileListDlg;
    int DefaultWidth;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TGetStrings FGetFileList;
    bool FShowStat = false;
};

// Makes the popup, shows it (TShowInfoDialog::Execute) and frees it. While a popup is open, another call only
// brings it to the front and returns mrCancel.
TModalResult ShowInfo(const TShowInfoOptions& Options);
// Passes the status lines to the open popup; nothing when none is open.
void ShowInfoStatus(const QString& TimeStatus, const QString& FileStatus);
// The open popup; nullptr when none is open.
TShowInfoDialog* InfoDialog();

} // namespace QvWatchdog
