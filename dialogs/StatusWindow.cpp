/*
 * Keeps a progress window usable while its caller is busy in the main thread. ShowStatus sets up
 * each run: it clears Stopped, fits the height to the button and, for a hidden window, chooses the
 * bar and the place. SetStatus, SetInfo and SetProgress then update the contents. Cancel and
 * Escape merely raise Stopped, which the caller has to poll.
 */
#include "dialogs/StatusWindow.h"

#include "dialogs/NewProgressBar.h"
#include "foundation/Translate.h"
#include "foundation/gui/WinUtils.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace {

// The design in logical pixels.
constexpr int Margin = 10;
constexpr int BarTop = 45;
constexpr int BarWidth = 421;
constexpr int BarHeight = 11;
constexpr int ButtonTop = 70;
constexpr int ButtonWidth = 96;
constexpr int ButtonHeight = 31;

} // namespace

// CustomizeWindowHint with just the title hint asks for a title bar without a close button, so the
// user's way out is Cancel.
TStatusWindow::TStatusWindow(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(TrD("Status"));
    // Tahoma is no Linux font: the desktop's family at the design's size.
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);

    StatusLabel = new QLabel(this);
    StatusLabel->setTextFormat(Qt::PlainText);
    ProgLabel = new QLabel(this);
    ProgLabel->setTextFormat(Qt::PlainText);

    pbStatus = new TNewProgressBar(this);
    pbStatus->setGeometry(Margin, BarTop, BarWidth, BarHeight);
    pbStatus->SetBackColor(clBtnHighlight);
    pbStatus->SetBarWidth(50);
    pbStatus->SetBorder(0);
    pbStatus->SetInterval(10);
    pbStatus->SetTransparent(false);

    btnCancel = new QPushButton(TrD("Cancel"), this);
    btnCancel->setGeometry(0, ButtonTop, ButtonWidth, ButtonHeight);
    connect(btnCancel, &QPushButton::clicked, this, [this] { Stopped = true; });

    resize(BarWidth + 2 * Margin, ButtonTop + ButtonHeight + 5);
    // Qt holds back the resize event of a hidden widget until it is shown, so the first layout is
    // made directly.
    LayoutControls();
}

void TStatusWindow::ShowStatus(const QPoint& APos, const QString& Titel, const QString& Stat, bool AllowBreak,
                               int AInterval)
{
    const bool wasVisible = isVisible();
    Stopped = false;
    if (AllowBreak) {
        // QRect's bottom() is top + height - 1, hence the + 1: 70 + 31 - 1 = 100 gives a height of
        // 106. Without the button the window ends at its top edge, 70.
        resize(width(), btnCancel->geometry().bottom() + 1 + 5);
        btnCancel->show();
    } else {
        resize(width(), btnCancel->y());
        btnCancel->hide();
    }
    if (!wasVisible || !Titel.isEmpty())
        setWindowTitle(Titel);
    ProgLabel->clear();
    StatusLabel->setText(Stat);

    if (!wasVisible) {
        if (AInterval >= 1) {
            pbStatus->SetStyle(npsContinuous);
            pbStatus->show();
            pbStatus->SetInterval(AInterval);
        } else if (AInterval < 0) {
            pbStatus->SetStyle(npsNormal);
            pbStatus->SetPosition(0);
            pbStatus->show();
        } else {
            pbStatus->hide();
        }
        // Comes after the resize above, because centring needs the final height.
        PlaceFormAt(this, APos);
        CenterCancelButton();
    }

    // A busy caller may not return to the event loop soon; repaint() draws at once, where update()
    // would wait for it.
    if (wasVisible)
        repaint();
    else
        show();
}

QString TStatusWindow::FitText(const QLabel* Label, const QString& Text) const
{
    // LayoutControls gives the bar and both labels the same width, and a hidden bar keeps its
    // geometry, so this measure holds without a bar too.
    return QFontMetrics(Label->font()).elidedText(Text, Qt::ElideMiddle, pbStatus->width());
}

void TStatusWindow::SetStatus(const QString& Value)
{
    StatusLabel->setText(FitText(StatusLabel, Value));
}

void TStatusWindow::SetInfo(const QString& Value)
{
    ProgLabel->setText(FitText(ProgLabel, Value));
}

void TStatusWindow::SetProgress(int Value)
{
    pbStatus->SetPosition(std::max(pbStatus->Min(), std::min(Value, pbStatus->Max())));
}

void TStatusWindow::keyPressEvent(QKeyEvent* Event)
{
    // Escape works the Cancel button while it is there.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        // click() takes the same path as the mouse. Without the button, Escape is still swallowed.
        if (btnCancel->isVisible())
            btnCancel->click();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TStatusWindow::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    LayoutControls();
}

void TStatusWindow::LayoutControls()
{
    // The bar and the lines keep their margins on both sides, and the button stays in the middle.
    const int lineWidth = std::max(width() - 2 * Margin, 0);
    // In a window narrower than 20 pixels lineWidth is 0, not negative.
    pbStatus->setGeometry(Margin, BarTop, lineWidth, BarHeight);
    const int lineHeight = QFontMetrics(font()).height();
    StatusLabel->setGeometry(Margin, 10, lineWidth, lineHeight);
    ProgLabel->setGeometry(Margin, 28, lineWidth, lineHeight);
    CenterCancelButton();
}

void TStatusWindow::CenterCancelButton()
{
    // At the initial width this gives (441 - 96) / 2 = 172. The y must stay as it is: ShowStatus
    // derives the window's height from it.
    btnCancel->move((width() - btnCancel->width()) / 2, btnCancel->y());
}
