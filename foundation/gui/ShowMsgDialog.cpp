#include "foundation/gui/ShowMsgDialog.h"

#include "foundation/gui/WinUtils.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {

// The design in 96-dpi pixels: the icon at (5, 15), the text at (45, 15), the buttons 87 and (the rightmost)
// 112 pixels wide along the bottom right.
constexpr int IconLeft = 5;
constexpr int IconSize = 32;
constexpr int TextLeft = 45;
constexpr int TextTop = 15;
constexpr int ButtonWidth = 87;
constexpr int CloseButtonWidth = 112;
constexpr int ButtonHeight = 25;
constexpr int ButtonGap = 6;
constexpr int Margin = 10;

const char* const ResultProperty = "modalResult";

QStyle::StandardPixmap IconPixmap(TMsgIcon Icon)
{
    switch (Icon) {
    case miWarning:
        return QStyle::SP_MessageBoxWarning;
    case miError:
        return QStyle::SP_MessageBoxCritical;
    case miQuestion:
        return QStyle::SP_MessageBoxQuestion;
    case miInformation:
    case miNone:
        break;
    }
    return QStyle::SP_MessageBoxInformation;
}

QStyle::StandardPixmap GlyphPixmap(TMsgGlyph Glyph)
{
    switch (Glyph) {
    case mgCancel:
        return QStyle::SP_DialogCancelButton;
    case mgYes:
        return QStyle::SP_DialogYesButton;
    case mgNo:
        return QStyle::SP_DialogNoButton;
    case mgRetry:
        return QStyle::SP_BrowserReload;
    case mgClose:
        break;
    }
    return QStyle::SP_DialogCloseButton;
}

} // namespace

TShowMsgDialog::TShowMsgDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    imgIcon = new QLabel(this);
    imgIcon->setGeometry(IconLeft, TextTop, IconSize, IconSize);

    // The text in a frameless area that scrolls only when the text is taller than the box may be.
    sbInfo = new QScrollArea(this);
    sbInfo->setFrameShape(QFrame::NoFrame);
    sbInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbInfo->setFocusPolicy(Qt::NoFocus);
    stInfo = new QLabel;
    stInfo->setTextFormat(Qt::PlainText);
    stInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The text can be selected with the mouse and copied (an address or a path to use elsewhere); the label is
    // still reached with Tab, for a screen reader.
    stInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stInfo->setFocusPolicy(Qt::TabFocus);
    sbInfo->setWidget(stInfo);

    btLeft = new QPushButton(this);
    btCenter = new QPushButton(this);
    btClose = new QPushButton(this);
    for (QPushButton* button : {btLeft, btCenter, btClose}) {
        // Only the button of the kind's table is the default; Qt must not pick one by itself.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this,
                [this, button] { done(button->property(ResultProperty).toInt()); });
    }

    Timer = new QTimer(this);
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, [this] { done(mrCancel); });

    // Every key reaches the box first, whichever control has the focus.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool TShowMsgDialog::Setup(const QPoint& APos, const QString& AHint, int Delay, TMsgDialogType DlgType,
                           TMsgDlgBtn DefaultButton, TDefaultMonitor AMonitor)
{
    if (AHint.isEmpty())
        return false;
    const TMsgBox box{APos, AHint, Delay, DlgType, DefaultButton, AMonitor};

    // Buttons from the right: the last one of the table is btClose.
    const QList<TMsgButton> buttons = MsgDialogButtons(DlgType, DefaultButton);
    const QList<QPushButton*> order{btClose, btCenter, btLeft};
    for (QPushButton* button : order) {
        button->hide();
        button->setDefault(false);
    }
    for (qsizetype i = 0; i < buttons.size() && i < order.size(); ++i) {
        const TMsgButton& spec = buttons[buttons.size() - 1 - i];
        QPushButton* button = order[i];
        button->setText(spec.Caption);
        button->setIcon(style()->standardIcon(GlyphPixmap(spec.Glyph)));
        button->setProperty(ResultProperty, spec.Result);
        button->setDefault(spec.Default);
        button->show();
    }
    FEscapeResult = buttons.isEmpty() ? mrCancel : buttons.last().Result;

    const TMsgIcon icon = MsgDialogIcon(DlgType);
    imgIcon->setVisible(icon != miNone);
    if (icon != miNone)
        imgIcon->setPixmap(style()->standardIcon(IconPixmap(icon)).pixmap(IconSize, IconSize));

    const int interval = MsgDialogInterval(box);
    RunTimer = interval > 0;
    Timer->setInterval(interval);
    setWindowTitle(MsgDialogCaption(DlgType, RunTimer));

    // Size: the text and the buttons decide the width, the text and the icon the height.
    const int margin = ScaleForForm(Margin, this);
    for (QPushButton* button : order) {
        const int design = button == btClose ? CloseButtonWidth : ButtonWidth;
        const QSize hint = button->sizeHint();
        button->resize(std::max(ScaleForForm(design, this), hint.width()),
                       std::max(ScaleForForm(ButtonHeight, this), hint.height()));
    }
    int buttonsWidth = btCenter->width() + btClose->width();
    if (DlgType == mdtConfirmYesNo)
        buttonsWidth += btLeft->width();
    const int minTextHeight = DlgType == mdtCustom ? 2 * TextTop : TextTop + IconSize;

    // The text is wrapped so that the box takes about two thirds of its monitor's work area at most, and never
    // less than its buttons need; a text taller than two thirds of the work area scrolls.
    const QRect area = PlacementWorkArea(this, APos, AMonitor);
    const int chrome = 2 * TextTop + TextLeft;
    const int maxTextWidth = std::max(area.isEmpty() ? QWIDGETSIZE_MAX : area.width() * 2 / 3 - chrome, buttonsWidth);
    const QFontMetrics metrics(stInfo->font());
    const QStringList lines = WrapTextLines(AHint, metrics, maxTextWidth);
    int linesWidth = 0;
    for (const QString& line : lines)
        linesWidth = std::max(linesWidth, metrics.horizontalAdvance(line));
    int textWidth = std::max(linesWidth, buttonsWidth);
    const int textHeight = std::max(static_cast<int>(lines.size()) * metrics.height(), minTextHeight);
    const int maxViewHeight = area.isEmpty() ? textHeight : std::max(minTextHeight, area.height() * 2 / 3);
    const int viewHeight = std::min(textHeight, maxViewHeight);
    stInfo->setText(lines.join(u'\n'));
    stInfo->resize(textWidth, textHeight);
    sbInfo->setVerticalScrollBarPolicy(viewHeight < textHeight ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int scrollBar = viewHeight < textHeight ? sbInfo->verticalScrollBar()->sizeHint().width() : 0;
    sbInfo->setGeometry(TextLeft, TextTop, textWidth + scrollBar, viewHeight);
    textWidth += scrollBar;
    const int clientWidth = chrome + textWidth;
    const int clientHeight = viewHeight + 3 * margin + btClose->height();
    setFixedSize(clientWidth, clientHeight);

    int right = clientWidth - margin;
    for (QPushButton* button : order) {
        button->move(right - button->width(), clientHeight - margin - button->height());
        right -= button->width() + ButtonGap;
    }

    PlaceFormAt(this, APos, false, AMonitor);
    stInfo->setFocus();
    return true;
}

TModalResult TShowMsgDialog::Execute(const QPoint& APos, const QString& AHint, int Delay, TMsgDialogType DlgType,
                                     TMsgDlgBtn DefaultButton, TDefaultMonitor AMonitor)
{
    if (!Setup(APos, AHint, Delay, DlgType, DefaultButton, AMonitor))
        return mrNone;
    // The box may be destroyed while it is shown (its owner closing): then it was not answered.
    QPointer<TShowMsgDialog> self(this);
    const int result = exec();
    return self ? result : mrCancel;
}

void TShowMsgDialog::done(int Result)
{
    Timer->stop();
    QDialog::done(Result);
}

void TShowMsgDialog::reject()
{
    done(mrCancel);
}

void TShowMsgDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    stInfo->setFocus();
    if (RunTimer)
        Timer->start();
}

bool TShowMsgDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::ShortcutOverride) {
        // A box that closes by itself lets no accelerator answer it, and F11 always closes: both arrive as
        // plain key presses instead of shortcuts.
        const auto* key = static_cast<QKeyEvent*>(Event);
        if (RunTimer || key->key() == Qt::Key_F11) {
            Event->accept();
            return true;
        }
    } else if (Event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(Event);
        if (HandleKey(Watched, key->key(), key->modifiers(), key->isAutoRepeat()))
            return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

bool TShowMsgDialog::HandleKey(QObject* Receiver, int Key, Qt::KeyboardModifiers Modifiers, bool AutoRepeat)
{
    if (Key == Qt::Key_F11) {
        done(mrCancel);
        return true;
    }
    if (RunTimer) {
        // A key still held from typing when the box appeared repeats; only a fresh press closes the box, so
        // that it is not gone before anyone saw it.
        if (!AutoRepeat)
            done(mrCancel);
        return true;
    }
    if (Key == Qt::Key_Escape && Modifiers == Qt::NoModifier) {
        done(FEscapeResult);
        return true;
    }
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        // Enter presses the focused button, else the default button, else nothing.
        if (auto* focused = qobject_cast<QPushButton*>(Receiver); focused && !focused->isHidden()) {
            focused->click();
            return true;
        }
        for (QPushButton* button : {btLeft, btCenter, btClose})
            if (button->isDefault() && !button->isHidden()) {
                button->click();
                break;
            }
        return true;
    }
    return false;
}

bool TMsgDialogPresenter::CanShow() const
{
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

TModalResult TMsgDialogPresenter::Answer(const TMsgBox& Box)
{
    // A window of its own for every box, so that a box opened while another is shown cannot disturb it.
    QPointer<TShowMsgDialog> dialog = new TShowMsgDialog;
    const TModalResult result =
        dialog->Execute(Box.Pos, Box.Text, Box.Delay, Box.DlgType, Box.DefaultButton, Box.Monitor);
    delete dialog.data();
    return result;
}

void InstallMsgDialog()
{
    static TMsgDialogPresenter presenter;
    MessageBox::SetDialog(&presenter);
}

void CloseOpenBoxes()
{
    QWidget* closed = nullptr;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == closed)
            break;
        modal->close();
        closed = modal;
    }
}

void StopShowingBoxes()
{
    CloseOpenBoxes();
    MessageBox::SetDialog(nullptr);
}
