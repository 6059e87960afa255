/*
 * Shows a hint in a non-modal window that can close itself after a delay. ShowHintWindow creates
 * one shared window on first use and reuses it afterwards, so a new hint replaces the one on
 * display. Execute fills in icon and text, lets HintLayout compute the sizes from the measured
 * widgets, places the window and starts the timer. Button, Escape and timer all end in reject,
 * which hides the window but keeps it for the next hint.
 */
#include "qvwatchdog/gui/ShowHint.h"

#include "foundation/Translate.h"
#include "foundation/gui/WinUtils.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <algorithm>

namespace QvWatchdog {

namespace {

// The design in 96-dpi pixels.
constexpr int IconLeft = 10;
constexpr int IconSize = 32;
constexpr int TextLeft = 52;
constexpr int TextTop = 10;
constexpr int Margin = 10;

// Becomes null by itself if the window is deleted elsewhere, so the next hint creates a new one.
QPointer<TfrmShowHint> GHint;

} // namespace

// Text of 200 x 16 with an icon height of 32, a button of 80 x 24, margin and top 10 and text left
// 52 gives a text height of 42, a window of 272 x 96 and the button at (182, 62).
THintLayout HintLayout(const QSize& TextSize, const THintMetrics& Metrics, bool Custom)
{
    const int least = Custom ? 2 * Metrics.TextTop : Metrics.TextTop + Metrics.IconHeight;
    const int textHeight = std::max(TextSize.height(), least);
    const int width =
        std::max(TextSize.width(), Metrics.Button.width() + Metrics.TextLeft) + 2 * Metrics.TextTop + Metrics.TextLeft;
    const int height = textHeight + 3 * Metrics.Margin + Metrics.Button.height();
    const QPoint button(width - Metrics.Margin - Metrics.Button.width(), Metrics.TextTop + textHeight + Metrics.Margin);
    return {QSize(width, height), textHeight, button};
}

TfrmShowHint::TfrmShowHint(QWidget* Parent) : QDialog(Parent)
{
    imgIcon = new QLabel(this);
    imgIcon->setGeometry(ScaleForForm(IconLeft, this), ScaleForForm(TextTop, this), ScaleForForm(IconSize, this),
                         ScaleForForm(IconSize, this));
    stInfo = new QLabel(this);
    stInfo->setTextFormat(Qt::PlainText);
    stInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btClose = new QPushButton(TrD("Close"), this);
    btClose->setDefault(true);
    Timer = new QTimer(this);
    Timer->setSingleShot(true);

    // Escape closes the dialog as Close does.
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(Timer, &QTimer::timeout, this, &QDialog::reject);
}

void TfrmShowHint::Execute(const QPoint& APos, TMsgDlgType HintType, const QString& ATitle, const QString& AHint,
                           int Delay)
{
    // An empty hint leaves a window already on display untouched, including its running delay.
    if (AHint.isEmpty())
        return;
    // A reused window must not close early because of the former hint's delay.
    Timer->stop();
    setWindowTitle(ATitle);
    const bool custom = HintType == mtCustom;
    if (custom) {
        imgIcon->hide();
    } else {
        const int size = ScaleForForm(IconSize, this);
        imgIcon->setPixmap(style()->standardIcon(MsgDlgTypePixmap(HintType), nullptr, this).pixmap(size, size));
        imgIcon->show();
    }

    QString text = AHint;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    stInfo->setText(text);
    btClose->resize(btClose->sizeHint());
    THintMetrics metrics;
    metrics.TextLeft = ScaleForForm(TextLeft, this);
    metrics.TextTop = ScaleForForm(TextTop, this);
    metrics.IconHeight = imgIcon->height();
    metrics.Button = btClose->size();
    metrics.Margin = ScaleForForm(Margin, this);
    const THintLayout layout = HintLayout(stInfo->sizeHint(), metrics, custom);
    stInfo->setGeometry(metrics.TextLeft, metrics.TextTop, layout.Client.width() - metrics.TextLeft - metrics.TextTop,
                        layout.TextHeight);
    btClose->move(layout.Button);
    setFixedSize(layout.Client);
    PlaceFormAt(this, APos);

    // The delay is in seconds; zero or less leaves the window open until the user closes it.
    if (Delay > 0)
        Timer->start(Delay * 1000);
    show();
    raise();
}

bool TfrmShowHint::ClosesBySelf() const
{
    return Timer->isActive();
}

void ShowHintWindow(const QPoint& APos, TMsgDlgType HintType, const QString& ATitle, int Delay, const QString& AHint)
{
    if (!GHint) {
        GHint = new TfrmShowHint();
        // The window has no parent to delete it, so it is freed when the application is about to
        // quit, while Qt can still destroy widgets.
        if (qApp)
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, GHint.data(), [] { FreeHintWindow(); });
    }
    GHint->Execute(APos, HintType, ATitle, AHint, Delay);
}

TfrmShowHint* HintWindow()
{
    return GHint.data();
}

// May be called without a window, as deleting null does nothing; a later ShowHintWindow creates a
// new one.
void FreeHintWindow()
{
    delete GHint.data();
    GHint = nullptr;
}

} // namespace QvWatchdog
