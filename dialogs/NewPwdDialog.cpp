/*
 * Asks for a new password and rates it while it is typed. Execute fills and sizes the dialog with
 * Setup, runs it modally and reads it back with Collect. Every change of the first field leads to
 * UpdateQuality, which stores the rating and paints it with DrawQualityBar into a pixmap. OK,
 * Cancel and Escape all end in done, the one place that can refuse to close. The panels are placed
 * by hand: LayoutPanels works from the current size, so it has to run after each change of size.
 */
#include "dialogs/NewPwdDialog.h"

#include "dialogs/NewProgressBar.h"
#include "dialogs/PasswordDialog.h"
#include "dialogs/PasswordStrength.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/Translate.h"
#include "foundation/gui/WinUtils.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {

// The design in logical pixels.
constexpr int DesignWidth = 360;
constexpr int Margin = 10;
// With the repeat panel the client is 56 + 50 + 46 = 152 high, without it 102.
constexpr int PwdHeight = 56;
constexpr int ConfirmHeight = 50;
constexpr int BottomHeight = 46;
constexpr int EditHeight = 24;
constexpr int ButtonWidth = 80;
constexpr int ButtonHeight = 28;
constexpr int BarWidth = 110;
constexpr int BarHeight = 18;

// One colour channel at Step of Steps between From and To, rounded half to even and kept in 0..255.
int Blend(int From, int To, int Step, int Steps)
{
    // Halfway from 0 to 255 is 127.5 and becomes 128. With no steps, as in a bar one pixel wide,
    // the start colour is kept instead of dividing by zero.
    const double value = Steps > 0 ? static_cast<double>(Step) * (To - From) / Steps + From : From;
    return std::clamp(static_cast<int>(std::nearbyint(value)), 0, 255);
}

QColor BlendColor(const QColor& From, const QColor& To, int Step, int Steps)
{
    return QColor(Blend(From.red(), To.red(), Step, Steps), Blend(From.green(), To.green(), Step, Steps),
                  Blend(From.blue(), To.blue(), Step, Steps));
}

} // namespace

void DrawQualityBar(QPainter& Canvas, const QRect& Rect, int Q, const QColor& StartColor, const QColor& MiddleColor,
                    const QColor& EndColor, const QColor& Background)
{
    const int w = Rect.width();
    // A bar 110 wide has its middle colour at column 55; the second ramp then covers columns 56 to
    // 109 as steps 1 to 54 of 55.
    const int h2 = w / 2;
    Canvas.save();
    // One column per pixel, only inside Rect; the second ramp ends at the end colour also for an odd width.
    for (int x = 0; x < w; ++x) {
        const QColor color =
            x <= h2 ? BlendColor(StartColor, MiddleColor, x, h2) : BlendColor(MiddleColor, EndColor, x - h2, h2);
        Canvas.fillRect(QRect(Rect.left() + x, Rect.top(), 1, Rect.height()), color);
    }
    // At width 110 a Q of 40 keeps columns 0 to 43 and covers the rest. Q = 0 covers the whole
    // gradient, Q = 100 lands beyond the right edge and covers nothing, and a negative Q is held
    // at the left edge.
    const int covered = std::max(Rect.left() + MulDiv(w, Q, 100), Rect.left());
    if (covered <= Rect.right())
        Canvas.fillRect(QRect(covered, Rect.top(), Rect.right() + 1 - covered, Rect.height()), Background);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(QPen(Qt::black, 1));
    // A pen one pixel wide draws a rectangle one pixel larger than its size, so it is reduced to
    // keep the frame inside Rect.
    Canvas.drawRect(Rect.adjusted(0, 0, -1, -1));
    Canvas.setBackgroundMode(Qt::TransparentMode);
    Canvas.drawText(QRect(Rect.left(), Rect.top(), 2 * h2, Rect.height()), Qt::AlignCenter,
                    QString::number(Q) + QLatin1Char('%'));
    Canvas.restore();
}

TNewPwdDialog::TNewPwdDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    paPwd = new QWidget(this);
    auto* lblPwd = new QLabel(TrD("Enter password:"), paPwd);
    lblPwd->setGeometry(Margin, 6, DesignWidth - 2 * Margin, 18);
    edtPwd = new QLineEdit(paPwd);
    edtPwd->setEchoMode(QLineEdit::Password);
    edtPwd->setPlaceholderText(TrD("Password"));
    lblPwd->setBuddy(edtPwd);
    btnShow = new QToolButton(paPwd);
    btnShow->setCheckable(true);
    btnShow->setToolTip(TrD("Show password"));
    btnShow->setIcon(QIcon::fromTheme(QStringLiteral("view-visible")));
    btnShow->setFocusPolicy(Qt::TabFocus);
    // edtRepPwd is created further down. That is allowed because the button cannot be toggled
    // before the constructor has finished.
    connect(btnShow, &QToolButton::toggled, this, [this](bool Down) {
        const QLineEdit::EchoMode mode = Down ? QLineEdit::Normal : QLineEdit::Password;
        edtPwd->setEchoMode(mode);
        edtRepPwd->setEchoMode(mode);
    });

    paConfirm = new QWidget(this);
    auto* lblRepPwd = new QLabel(TrD("Repeat password:"), paConfirm);
    lblRepPwd->setGeometry(Margin, 2, DesignWidth - 2 * Margin, 18);
    edtRepPwd = new QLineEdit(paConfirm);
    edtRepPwd->setEchoMode(QLineEdit::Password);
    edtRepPwd->setPlaceholderText(TrD("Confirm password"));
    lblRepPwd->setBuddy(edtRepPwd);
    paConfirm->resize(DesignWidth, ConfirmHeight);
    // Kept apart from the panel so that Setup can add it to the dialog's height when the repeat
    // field is wanted.
    hgt = paConfirm->height();

    paBottom = new QWidget(this);
    auto* lblQuality = new QLabel(TrD("Quality:"), paBottom);
    lblQuality->setGeometry(Margin, (BottomHeight - 18) / 2, 55, 18);
    imgBar = new QLabel(paBottom);
    imgBar->setGeometry(Margin + 55, (BottomHeight - BarHeight) / 2, BarWidth, BarHeight);
    OKBtn = new QPushButton(TrD("OK"), paBottom);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(TrD("Cancel"), paBottom);
    // Closes with mrOK, the value that both done and Collect test for.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOK); });
    connect(CancelBtn, &QPushButton::clicked, this, &TNewPwdDialog::reject);

    connect(edtPwd, &QLineEdit::textChanged, this, &TNewPwdDialog::UpdateQuality);
    connect(edtPwd, &QLineEdit::editingFinished, this, &TNewPwdDialog::UpdateQuality);

    resize(DesignWidth, PwdHeight + ConfirmHeight + BottomHeight);
    // Gives edtRepPwd and btnShow their widths, from which Setup works out the width of the first
    // field. That field itself is placed in Setup.
    LayoutPanels();
}

void TNewPwdDialog::LayoutPanels()
{
    const int w = width();
    paPwd->setGeometry(0, 0, w, PwdHeight);
    paConfirm->setGeometry(0, PwdHeight, w, hgt);
    // Hangs on the bottom edge, so it moves up to y = 56 when the dialog is 102 high and the
    // hidden repeat panel takes no room.
    paBottom->setGeometry(0, height() - BottomHeight, w, BottomHeight);
    edtRepPwd->setGeometry(Margin, 22, w - 2 * Margin, EditHeight);
    // Ends where the repeat field ends: 10 + 340 - 24 = 326, plus its width 24, is 350 in a dialog
    // 360 wide.
    btnShow->setGeometry(Margin + edtRepPwd->width() - EditHeight, 26, EditHeight, EditHeight);
    const int top = (BottomHeight - ButtonHeight) / 2;
    CancelBtn->setGeometry(w - Margin - ButtonWidth, top, ButtonWidth, ButtonHeight);
    OKBtn->setGeometry(CancelBtn->x() - 6 - ButtonWidth, top, ButtonWidth, ButtonHeight);
}

void TNewPwdDialog::Setup(const QPoint& APos, const QString& Title, const QString& Pwd, bool Confirm, bool Show,
                          int MinLen)
{
    setWindowTitle(Title);

    // The show button sits right of the first field, which gives up room for it.
    int editWidth = edtRepPwd->width();
    if (Show) {
        edtPwd->setText(Pwd);
        edtRepPwd->setText(Pwd);
        // A button of 24 takes 28 pixels: the field shrinks from 340 to 312 and ends at 322, four
        // pixels before the button.
        editWidth -= btnShow->width() * 12 / 10;
    } else {
        // Without the show button the old password is not filled in, and texts from an earlier run
        // of the same dialog are removed.
        edtPwd->clear();
        edtRepPwd->clear();
    }
    edtPwd->setGeometry(Margin, 26, editWidth, EditHeight);

    FConf = Confirm;
    FMinLen = MinLen;
    btnShow->setVisible(Show);

    paConfirm->setVisible(Confirm);
    // Keeps the hidden field out of the tab order.
    edtRepPwd->setFocusPolicy(Confirm ? Qt::StrongFocus : Qt::NoFocus);
    setFixedSize(width(), paPwd->height() + paBottom->height() + (Confirm ? hgt : 0));
    // The bottom panel is placed from the dialog's height, so this must follow setFixedSize.
    LayoutPanels();
    // Placed once the size is known, so that the whole dialog stays in the work area.
    PlaceFormAt(this, APos);
    edtPwd->setFocus();

    // Setting the texts above may already have rated them against the previous minimum length, and
    // an unchanged text sends no signal at all. This call rates the text by the new FMinLen.
    UpdateQuality();
}

bool TNewPwdDialog::Collect(int Result, QString& Pwd) const
{
    if (Result != mrOK)
        return false;
    Pwd = edtPwd->text();
    return true;
}

void TNewPwdDialog::UpdateQuality()
{
    const QString text = edtPwd->text();
    // The length is counted in UTF-16 units, here and in done, so a character outside the basic
    // plane counts as two.
    FQuality = text.size() < FMinLen ? 0 : GetPasswordQuality(text);
    const QColor background = palette().color(QPalette::Window);
    QPixmap image(imgBar->size());
    image.fill(background);
    QPainter canvas(&image);
    // A painter on a pixmap does not take over the dialog's font by itself.
    canvas.setFont(font());
    DrawQualityBar(canvas, image.rect(), FQuality, QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 128, 0),
                   background);
    // Painting has to end before the pixmap is passed on to the label.
    canvas.end();
    imgBar->setPixmap(image);
}

void TNewPwdDialog::done(int Result)
{
    // The checks belong to the repeat field. Without it OK closes with any text, and the minimum
    // length only shows as a rating of 0.
    if (Result == mrOK && FConf) {
        const QString text = edtPwd->text();
        // With a minimum of 8, two empty fields pass, "abc" twice brings the length message, and
        // two different texts whose first is long enough bring the mismatch message.
        const bool acceptable = text == edtRepPwd->text() && (text.isEmpty() || text.size() >= FMinLen);
        if (!acceptable) {
            if (text.size() < FMinLen) {
                ErrorDialog(SafeFormat(TrD("Minimum length of password is %u characters"), FMinLen));
                edtPwd->setFocus();
            } else {
                ErrorDialog(TrD("Passwords do not match!"));
                edtRepPwd->setFocus();
            }
            // Leaving without QDialog::done keeps the dialog open and exec running, with the focus
            // on the field to correct.
            return;
        }
    }
    QDialog::done(Result);
}

// Escape and closing the window arrive here as well as Cancel; mrCancel passes the checks in done.
void TNewPwdDialog::reject()
{
    done(mrCancel);
}

void TNewPwdDialog::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_F11) {
        ShowControlHint(focusWidget());
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool TNewPwdDialog::Execute(const QPoint& APos, const QString& Title, QString& Pwd, bool Confirm, bool Show, int MinLen)
{
    Setup(APos, Title, Pwd, Confirm, Show, MinLen);
    // The dialog may be destroyed while it is shown (its owner closing): then nothing was entered.
    QPointer<TNewPwdDialog> self(this);
    const int result = exec();
    // The pointer is tested first, because Collect reads a field of the dialog.
    return self && Collect(result, Pwd);
}

bool TNewPwdDialog::Execute(const QPoint& APos, const QString& Title, QByteArray& Pwd, bool Confirm, bool Show,
                            int MinLen)
{
    // Works on a decoded copy. Pwd is written back only after OK, so a cancelled dialog leaves its
    // bytes alone even if they are not valid UTF-8.
    QString text = QString::fromUtf8(Pwd);
    if (!Execute(APos, Title, text, Confirm, Show, MinLen))
        return false;
    Pwd = text.toUtf8();
    return true;
}

bool TNewPwdDialog::Execute(const QString& Title, QString& Pwd, bool Confirm, bool Show, int MinLen)
{
    return Execute(QPoint(-1, -1), Title, Pwd, Confirm, Show, MinLen);
}

bool TNewPwdDialog::Execute(const QString& Title, QByteArray& Pwd, bool Confirm, bool Show, int MinLen)
{
    return Execute(QPoint(-1, -1), Title, Pwd, Confirm, Show, MinLen);
}

bool InputNewPassword(const QPoint& APos, const QString& Title, QByteArray& Pwd, bool Confirm, bool Show, int MinLen)
{
    TNewPwdDialog dialog;
    return dialog.Execute(APos, Title, Pwd, Confirm, Show, MinLen);
}

bool InputNewPassword(const QPoint& APos, const QString& Title, QByteArray& Pwd)
{
    return InputNewPassword(APos, Title, Pwd, false, false, 8);
}

bool InputNewPassword(const QString& Title, QString& Pwd)
{
    TNewPwdDialog dialog;
    return dialog.Execute(Title, Pwd, false, false, 8);
}
