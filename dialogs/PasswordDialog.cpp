/*
 * Asks the user for a password in a modal dialog, with a Skip button and a choice of AES depth
 * that the caller can switch on. The Execute overloads end in the QString one, which runs Setup to
 * fill and size the window, then exec, then Collect to copy the entries out. The byte array
 * variants wrap this and hand the password back as UTF-8. The InputPassword functions do the same
 * with a dialog that lives for a single call. Positions are computed by hand in LayoutPanels,
 * which relies on the heights and visibility that Setup has set before.
 */
#include "dialogs/PasswordDialog.h"

#include "foundation/Translate.h"
#include "foundation/WinUtils.h"
#include "foundation/gui/WinUtils.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <cstdlib>

namespace {

// The design in logical pixels.
constexpr int DesignWidth = 330;
// Serves as the side margin of the encryption box, the paste button and the button row too, so
// changing it moves more than the prompt.
constexpr int PromptLeft = 10;
constexpr int InputHeight = 38;
constexpr int EncryptHeight = 50;
constexpr int BottomHeight = 44;
constexpr int ButtonWidth = 80;
constexpr int ButtonHeight = 28;
constexpr int ButtonGap = 6;

} // namespace

// A line edit's placeholder takes precedence over its tooltip; a null control, or one with neither
// text, shows nothing.
void ShowControlHint(const QWidget* Control)
{
    if (Control == nullptr)
        return;
    QString text;
    if (const auto* edit = qobject_cast<const QLineEdit*>(Control))
        text = edit->placeholderText();
    if (text.isEmpty())
        text = Control->toolTip();
    if (!text.isEmpty())
        MessageDialog(text, mdtCustom);
}

TPasswordDialog::TPasswordDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    pnTop = new QWidget(this);
    lblPrompt = new QLabel(pnTop);
    lblPrompt->setTextFormat(Qt::PlainText);
    lblPrompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    pnInput = new QWidget(this);
    auto* lblPwd = new QLabel(TrD("Password:"), pnInput);
    lblPwd->setGeometry(PromptLeft, 10, 70, 20);
    edtPwd = new QLineEdit(pnInput);
    edtPwd->setEchoMode(QLineEdit::Password);
    edtPwd->setToolTip(TrD("Password"));
    edtPwd->setPlaceholderText(TrD("Password"));
    lblPwd->setBuddy(edtPwd);
    bbPaste = new QToolButton(pnInput);
    bbPaste->setIcon(QIcon::fromTheme(QStringLiteral("edit-paste"), style()->standardIcon(QStyle::SP_ArrowDown)));
    bbPaste->setToolTip(TrD("Paste from clipboard"));
    // Without focus on click the caret stays in the password field, so the user can go on typing
    // after pasting.
    bbPaste->setFocusPolicy(Qt::NoFocus);
    connect(bbPaste, &QToolButton::clicked, this, [this] {
        // Clearing first makes the clipboard text replace the entry instead of being inserted at
        // the caret.
        edtPwd->clear();
        edtPwd->paste();
    });

    gbEncrypt = new QGroupBox(TrD("AES encryption depth:"), this);
    rbEncAuto = new QRadioButton(TrD("Automatic"), gbEncrypt);
    rbEnc128 = new QRadioButton(TrD("128 bit"), gbEncrypt);
    rbEnc256 = new QRadioButton(TrD("256 bit"), gbEncrypt);
    rbEncAuto->setChecked(true);
    gbEncrypt->setFixedHeight(EncryptHeight);
    // Setup adds this height to the window and LayoutPanels gives it to the box, so both must use
    // the same value.
    Hgt = gbEncrypt->height();

    pnBottom = new QWidget(this);
    btnSkip = new QPushButton(TrD("Skip"), pnBottom);
    OKBtn = new QPushButton(TrD("OK"), pnBottom);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(TrD("Cancel"), pnBottom);
    // Skip ends with mrYes, not mrOK, so Collect leaves the caller's variables alone and the
    // caller can tell it from Cancel.
    connect(btnSkip, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOK); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });

    pnInput->setFixedHeight(InputHeight);
    pnBottom->setFixedHeight(BottomHeight);
    resize(DesignWidth, InputHeight + EncryptHeight + BottomHeight);
}

void TPasswordDialog::Setup(const QPoint& APos, const QString& Title, const QString& Prompt, bool Skip, bool Enc,
                            int EncMode)
{
    FEnc = Enc;
    setWindowTitle(Title);

    // The prompt gets a line of the font plus a gap per line, and the gap again above and below.
    const int w = MaxLineWidth(Prompt, QFontMetrics(lblPrompt->font()));
    const int a = ScaleForForm(2, this);
    const int fontHeight = std::abs(QFontInfo(lblPrompt->font()).pixelSize());
    // With a font of 13 pixels, a gap of 2 and two lines this gives 2 * 15 + 4 = 34, and the panel
    // below becomes 38 high.
    const int promptHeight = CountTextLines(Prompt) * (fontHeight + a) + 2 * a;
    QString shown = Prompt;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lblPrompt->setText(shown);
    lblPrompt->setGeometry(PromptLeft, a, w, promptHeight);
    pnTop->setFixedHeight(2 * a + promptHeight);

    edtPwd->clear();
    btnSkip->setVisible(Skip);
    gbEncrypt->setVisible(Enc);

    // Wide enough for the prompt with its margin on both sides.
    int clientWidth = width();
    // A prompt 400 wide widens the window to 420, while one of 300 needs 320 and leaves the
    // initial 330. The current width is the lower bound, so a reused dialog doesn't shrink again.
    if (clientWidth < 2 * PromptLeft + w)
        clientWidth = 2 * PromptLeft + w;
    int clientHeight = pnTop->height() + pnInput->height() + pnBottom->height();
    if (Enc)
        clientHeight += Hgt;
    setFixedSize(clientWidth, clientHeight);
    // Called directly because setting an unchanged size triggers no resize event, although the
    // prompt height or the box's visibility may have changed.
    LayoutPanels();

    switch (EncMode) {
    case EncMode128:
        rbEnc128->setChecked(true);
        break;
    case EncMode256:
        rbEnc256->setChecked(true);
        break;
    // Any value other than the two fixed depths selects Automatic.
    default:
        rbEncAuto->setChecked(true);
        break;
    }

    edtPwd->setFocus();
    PlaceFormAt(this, APos);
}

// Writes to the caller's variables only after OK, and to EncMode only when the choice was offered;
// otherwise they keep the values passed in.
void TPasswordDialog::Collect(TModalResult Result, QString& Pwd, int& EncMode) const
{
    if (Result != mrOK)
        return;
    Pwd = edtPwd->text();
    if (FEnc)
        EncMode = rbEncAuto->isChecked() ? EncModeAuto : rbEnc128->isChecked() ? EncMode128 : EncMode256;
}

TModalResult TPasswordDialog::Execute(const QPoint& APos, const QString& Title, const QString& Prompt, bool Skip,
                                      bool Enc, QString& Pwd, int& EncMode)
{
    Setup(APos, Title, Prompt, Skip, Enc, EncMode);
    // The dialog may be destroyed while it is shown (its owner closing): then nothing was entered.
    QPointer<TPasswordDialog> self(this);
    const TModalResult result = exec();
    if (!self)
        return mrCancel;
    Collect(result, Pwd, EncMode);
    return result;
}

TModalResult TPasswordDialog::Execute(const QPoint& APos, const QString& Title, const QString& Prompt, bool Skip, bool,
                                      QByteArray& Pwd, int& EncMode)
{
    QString text;
    const TModalResult result = Execute(APos, Title, Prompt, Skip, false, text, EncMode);
    if (result == mrOK)
        Pwd = text.toUtf8();
    return result;
}

TModalResult TPasswordDialog::Execute(const QPoint& APos, const QString& Title, const QString& Prompt, QByteArray& Pwd)
{
    int encMode = EncModeAuto;
    return Execute(APos, Title, Prompt, false, false, Pwd, encMode);
}

TModalResult TPasswordDialog::Execute(const QString& Title, const QString& Prompt, QByteArray& Pwd)
{
    return Execute(QPoint(-1, -1), Title, Prompt, Pwd);
}

// QDialog routes Escape here; ending with mrCancel gives it the same result as the Cancel button.
void TPasswordDialog::reject()
{
    done(mrCancel);
}

// F11 shows the hint of the focused control; other keys must reach QDialog, which handles Enter
// and Escape.
void TPasswordDialog::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_F11) {
        ShowControlHint(focusWidget());
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TPasswordDialog::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    LayoutPanels();
}

void TPasswordDialog::LayoutPanels()
{
    // The panels stack from the top, the buttons' panel at the bottom; each spans the width.
    const int w = width();
    int y = 0;
    pnTop->setGeometry(0, y, w, pnTop->height());
    y += pnTop->height();
    pnInput->setGeometry(0, y, w, InputHeight);
    y += InputHeight;
    // Tests isHidden rather than isVisible, because Setup lays out before the dialog is shown,
    // when no child counts as visible yet.
    if (!gbEncrypt->isHidden())
        gbEncrypt->setGeometry(PromptLeft, y, w - 2 * PromptLeft, Hgt);
    pnBottom->setGeometry(0, height() - BottomHeight, w, BottomHeight);

    const int editLeft = 80;
    const int pasteSize = 25;
    // At width 330 the edit is 211 wide and ends at 291, leaving a gap of 4 before the paste
    // button at 295.
    edtPwd->setGeometry(editLeft, 7, w - editLeft - PromptLeft - pasteSize - 4, 24);
    bbPaste->setGeometry(w - PromptLeft - pasteSize, 6, pasteSize, pasteSize);

    // Needs the box's new width, so it follows the setGeometry above. A box 310 wide gives 96 per
    // radio button, at 10, 106 and 202.
    const int radioWidth = (gbEncrypt->width() - 20) / 3;
    rbEncAuto->setGeometry(10, 20, radioWidth, 22);
    rbEnc128->setGeometry(10 + radioWidth, 20, radioWidth, 22);
    rbEnc256->setGeometry(10 + 2 * radioWidth, 20, radioWidth, 22);

    // The buttons aligned right: Skip (when shown), OK, Cancel.
    int x = w - PromptLeft - ButtonWidth;
    const int top = (BottomHeight - ButtonHeight) / 2;
    CancelBtn->setGeometry(x, top, ButtonWidth, ButtonHeight);
    x -= ButtonWidth + ButtonGap;
    OKBtn->setGeometry(x, top, ButtonWidth, ButtonHeight);
    x -= ButtonWidth + ButtonGap;
    // Leftmost of the three, so hiding it leaves no hole in the row: at width 330 Cancel is at
    // 240, OK at 154 and Skip at 68.
    btnSkip->setGeometry(x, top, ButtonWidth, ButtonHeight);
}

TModalResult InputPassword(const QPoint& APos, const QString& Title, const QString& Prompt, bool Skip, bool Enc,
                           QString& Pwd, int& EncMode)
{
    TPasswordDialog dialog;
    return dialog.Execute(APos, Title, Prompt, Skip, Enc, Pwd, EncMode);
}

TModalResult InputPassword(const QPoint& APos, const QString& Title, const QString& Prompt, bool Skip, bool Enc,
                           QByteArray& Pwd, int& EncMode)
{
    TPasswordDialog dialog;
    return dialog.Execute(APos, Title, Prompt, Skip, Enc, Pwd, EncMode);
}

TModalResult InputPassword(const QString& Title, const QString& Prompt, bool Skip, QByteArray& Pwd)
{
    int encMode = EncModeAuto;
    return InputPassword(QPoint(-1, -1), Title, Prompt, Skip, false, Pwd, encMode);
}

// True only for OK, which includes an empty password; on false Pwd is unchanged.
bool InputPassword(const QPoint& APos, const QString& Title, const QString& Prompt, QString& Pwd)
{
    int encMode = EncModeAuto;
    return InputPassword(APos, Title, Prompt, false, false, Pwd, encMode) == mrOK;
}
