/*
 * Sizes, fills and runs the modal status popup and keeps track of the one that is open. ShowInfo
 * creates the window, Execute prepares it through Setup and then blocks in exec(), and the code
 * passed to done() comes back through Collect as the result. While that event loop runs,
 * ShowInfoStatus finds the same window in GInfo and hands it new status lines. Setup has to come
 * before the window is shown, because it decides texts, visible buttons, size and position, and
 * ShowStatus only fills the room that Setup reserved.
 */
#include "qvwatchdog/gui/ShowInfoDialog.h"

#include "dialogs/ListSelectDlg.h"
#include "foundation/Translate.h"
#include "foundation/gui/WinUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

namespace QvWatchdog {

namespace {

// The design in 96-dpi pixels.
constexpr int DesignWidth = 330;
constexpr int IconLeft = 10;
constexpr int IconTop = 12;
constexpr int IconSize = 32;
constexpr int InfoLeft = 52;
constexpr int InfoTop = 12;
constexpr int Margin = 10;
// The space the top panel keeps below its texts.
constexpr int TopPadding = 15;
constexpr int PanelPadding = 8;

// Becomes null by itself when the window is destroyed, so ShowInfoStatus and InfoDialog do not
// reach a freed popup.
QPointer<TShowInfoDialog> GInfo;

} // namespace

// Adds up the heights from top to bottom and takes the largest of three widths. With a font height
// of 15, a margin of 10, InfoTop 12, a button panel of 40 and 3 lines, a line is 18 high, the text
// 10 + 54 = 64 and the window 15 + 40 + 12 + 64 = 131; the status lines add 36 + 10, which makes
// 177. A text 300 wide at InfoLeft 52 needs 300 + 52 + 20 = 372 and so exceeds a default width of
// 330.
TInfoLayout InfoLayout(const TInfoMetrics& Metrics, int Lines, int TextWidth, bool ShowStat)
{
    // Multiplying before dividing keeps the fifth in whole numbers: 16 gives 192 / 10 = 19, the
    // fraction dropped.
    const int lineHeight = Metrics.FontHeight * 12 / 10;
    const int infoHeight = Metrics.Margin + Lines * lineHeight;
    int height = TopPadding + Metrics.BottomHeight + Metrics.InfoTop + infoHeight;
    if (ShowStat)
        height += 2 * lineHeight + Metrics.Margin;
    const int width =
        std::max({Metrics.DefaultWidth, TextWidth + Metrics.InfoLeft + 2 * Metrics.Margin, Metrics.ButtonsWidth});
    return {QSize(width, height), infoHeight, lineHeight};
}

// Only the button panel gets a layout; the labels in the top panel stay without a final place
// until Setup has measured the text.
TShowInfoDialog::TShowInfoDialog(QWidget* Parent) : QDialog(Parent)
{
    pnTop = new QWidget(this);
    pnTop->setAutoFillBackground(true);
    QPalette top = pnTop->palette();
    top.setColor(QPalette::Window, top.color(QPalette::Base));
    pnTop->setPalette(top);
    imInfo = new QLabel(pnTop);
    const int iconSize = ScaleForForm(IconSize, this);
    imInfo->setGeometry(ScaleForForm(IconLeft, this), ScaleForForm(IconTop, this), iconSize, iconSize);
    imInfo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(iconSize));
    laInfo = new QLabel(pnTop);
    laInfo->setTextFormat(Qt::PlainText);
    laInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    laStatus = new QLabel(pnTop);
    laStatus->setTextFormat(Qt::PlainText);
    laFiles = new QLabel(pnTop);
    laFiles->setTextFormat(Qt::PlainText);

    pnBottom = new QWidget(this);
    btShowList = new QToolButton(pnBottom);
    btShowList->setObjectName(QStringLiteral("btShowList"));
    btShowList->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView, nullptr, this));
    btShowList->setToolTip(Tr("Show files"));
    btShowList->setAccessibleName(btShowList->toolTip());
    btStart = new QToolButton(pnBottom);
    btStart->setObjectName(QStringLiteral("btStart"));
    btStart->setIcon(style()->standardIcon(QStyle::SP_MediaPlay, nullptr, this));
    btStart->setToolTip(Tr("Start immediate backup"));
    btStart->setAccessibleName(btStart->toolTip());
    btOpen = new QPushButton(pnBottom);
    btOpen->setObjectName(QStringLiteral("btOpen"));
    btClose = new QPushButton(Tr("Close"), pnBottom);
    btClose->setObjectName(QStringLiteral("btClose"));
    // Enter presses Close unless another push button has the focus, so a stray key press does not
    // open the main window.
    btClose->setDefault(true);
    auto* buttons = new QHBoxLayout(pnBottom);
    const int padding = ScaleForForm(PanelPadding, this);
    buttons->setContentsMargins(padding, padding, padding, padding);
    buttons->addWidget(btShowList);
    buttons->addWidget(btStart);
    buttons->addStretch();
    buttons->addWidget(btOpen);
    buttons->addWidget(btClose);

    FileListDlg = new TListSelectDialog(this);
    FileListDlg->SetBakColor(palette().color(QPalette::ToolTipBase));
    FileListDlg->SetSorted(false);
    DefaultWidth = ScaleForForm(DesignWidth, this);

    // The code given to done() ends exec() and becomes its return value; reject() ends it with
    // QDialog::Rejected, which Collect translates.
    connect(btShowList, &QToolButton::clicked, this, &TShowInfoDialog::ShowFileList);
    connect(btStart, &QToolButton::clicked, this, [this] { done(mrStartBackup); });
    connect(btOpen, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TShowInfoDialog::Setup(const TShowInfoOptions& Options)
{
    setWindowTitle(Options.Titel);
    QString text = Options.InfoText;
    // Leaves one line feed per line break, so the count further down gives the number of lines:
    // two lines hold one line feed, and an empty text still counts as one line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    laInfo->setText(text);
    // Both status lines stay hidden until ShowStatus delivers their first texts, even when room is
    // kept for them.
    laStatus->hide();
    laFiles->hide();
    btOpen->setText(Options.ButtonText);
    btOpen->setVisible(Options.ShowDesktopBtn);
    FGetFileList = Options.GetFileList;
    // One callback decides about both buttons, the file list and the immediate backup.
    const bool fileList = bool(FGetFileList);
    btShowList->setVisible(fileList);
    btStart->setVisible(fileList);
    FShowStat = Options.ShowStat;

    TInfoMetrics metrics;
    metrics.DefaultWidth = DefaultWidth;
    metrics.InfoLeft = ScaleForForm(InfoLeft, this);
    metrics.InfoTop = ScaleForForm(InfoTop, this);
    // Measured only after the caption and the visibility of the buttons are set, since a hidden
    // button takes no room in the layout and a longer caption needs more.
    const QSize buttons = pnBottom->layout()->sizeHint();
    metrics.BottomHeight = buttons.height();
    metrics.ButtonsWidth = buttons.width();
    metrics.FontHeight = QFontMetrics(laInfo->font()).height();
    metrics.Margin = ScaleForForm(Margin, this);
    const TInfoLayout layout =
        InfoLayout(metrics, int(text.count(u'\n')) + 1, laInfo->sizeHint().width(), Options.ShowStat);

    const QSize client = layout.Client;
    // The size is fixed because the panels and labels are placed by hand here and would not follow
    // a resize.
    setFixedSize(client);
    pnTop->setGeometry(0, 0, client.width(), client.height() - metrics.BottomHeight);
    pnBottom->setGeometry(0, pnTop->height(), client.width(), metrics.BottomHeight);
    const int textWidth = client.width() - metrics.InfoLeft - metrics.Margin;
    laInfo->setGeometry(metrics.InfoLeft, metrics.InfoTop, textWidth, layout.InfoHeight);
    // With the numbers from InfoLayout the status lines start at 12 + 64 + 10 = 86 and end at 86 +
    // 36 = 122, which leaves the 15 pixels of TopPadding above the button panel at 137.
    const int statusTop = laInfo->y() + laInfo->height() + metrics.Margin;
    laStatus->setGeometry(metrics.InfoLeft, statusTop, textWidth, layout.LineHeight);
    laFiles->setGeometry(metrics.InfoLeft, statusTop + layout.LineHeight, textWidth, layout.LineHeight);

    // One negative coordinate alone is a valid place on a monitor left of or above the primary
    // one, so centring takes two.
    if (Options.Pos.x() < 0 && Options.Pos.y() < 0) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    } else {
        // For a frame of 372 by 177 and a bottom-right corner at (1900, 1040) the window moves to
        // (1528, 863).
        QPoint pos = Options.Pos;
        if (Options.BottomRight)
            pos -= QPoint(frameGeometry().width(), frameGeometry().height());
        move(pos);
        KeepFormInWorkArea(this);
    }
}

// Rejected is the only code that needs translating; the codes the buttons pass to done() go
// through unchanged.
TModalResult TShowInfoDialog::Collect(int ExecResult)
{
    return ExecResult == QDialog::Rejected ? mrCancel : ExecResult;
}

TModalResult TShowInfoDialog::Execute(const TShowInfoOptions& Options)
{
    Setup(Options);
    // exec() runs its own event loop, in which the popup can be deleted; the guarded pointer is
    // then null and the call ends as cancelled.
    const QPointer<TShowInfoDialog> self(this);
    const int result = exec();
    return self ? Collect(result) : mrCancel;
}

void TShowInfoDialog::ShowStatus(const QString& TimeStatus, const QString& FileStatus)
{
    laStatus->setText(TimeStatus);
    laFiles->setText(FileStatus);
    // Only a popup that kept room for the status lines shows them.
    laStatus->setVisible(FShowStat);
    laFiles->setVisible(FShowStat);
    update();
}

void TShowInfoDialog::ShowFileList()
{
    // The method is public and can be called without the button, and calling an unset
    // std::function throws.
    if (!FGetFileList)
        return;
    // Emptied and filled again on each click, so the list shows what the callback returns at that
    // moment.
    FileListDlg->Clear();
    FileListDlg->AddList(FGetFileList(), QString());
    FileListDlg->ShowList(TopRightPosOffset(btShowList, ScaleXYForForm(5, -15, this)), 0);
}

void TShowInfoDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    raise();
    activateWindow();
}

TModalResult ShowInfo(const TShowInfoOptions& Options)
{
    // Execute keeps the event loop running, so a second call can arrive while the first has not
    // returned; it must not open a second popup.
    if (GInfo) {
        GInfo->raise();
        GInfo->activateWindow();
        return mrCancel;
    }
    // Stored before Execute starts, so that status lines arriving during exec() find the popup.
    GInfo = new TShowInfoDialog();
    const TModalResult result = GInfo->Execute(Options);
    // Does nothing if the popup was already destroyed during exec(), as the pointer is null by
    // then.
    delete GInfo.data();
    GInfo = nullptr;
    return result;
}

void ShowInfoStatus(const QString& TimeStatus, const QString& FileStatus)
{
    if (GInfo)
        GInfo->ShowStatus(TimeStatus, FileStatus);
}

TShowInfoDialog* InfoDialog()
{
    return GInfo.data();
}

} // namespace QvWatchdog
