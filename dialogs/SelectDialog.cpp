/*
 * Asks a question with a variable number of answer buttons and turns the click into a number.
 * Execute runs the whole cycle: Setup rebuilds the buttons and computes the layout from the
 * message text, exec shows the dialog, and Collect joins the clicked index with the check box.
 * Selection carries the answer between these steps: a click stores the button's tag there, while
 * reject resets it to -1. The labels, icon and check box live as long as the dialog, but the
 * buttons are made anew by each Setup. ShowSelectDialog wraps all this for a single question.
 */
#include "dialogs/SelectDialog.h"

#include "foundation/NumberUtils.h"
#include "foundation/Translate.h"
#include "foundation/WinUtils.h"
#include "foundation/gui/ScreenReader.h"
#include "foundation/gui/WinUtils.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <cmath>
#include <cstdlib>

namespace {

// The design in 96-dpi pixels.
constexpr int IconLeft = 5;
constexpr int IconTop = 15;
constexpr int IconSize = 32;
constexpr int CaptionTop = 15;
// Used when Setup is given a button width of 0.
constexpr int DefaultButtonWidth = 105;
constexpr int ButtonGap = 5;

// Name of the dynamic property that holds a button's result; Setup writes it and the click handler
// reads it.
const char* const TagProperty = "tag";

} // namespace

// Kinds without a case of their own leave the switch and get the information icon. Setup hides the
// icon for mtCustom and does not ask for a pixmap then.
QStyle::StandardPixmap MsgDlgTypePixmap(TMsgDlgType DlgType)
{
    switch (DlgType) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtConfirmation:
        return QStyle::SP_MessageBoxQuestion;
    case mtInformation:
    case mtCustom:
        break;
    }
    return QStyle::SP_MessageBoxInformation;
}

// Makes the parts that stay for the dialog's lifetime; the buttons follow in Setup. With
// CustomizeWindowHint the title bar has just the parts named here: a title and a close button.
TSelectDialog::TSelectDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint)
{
    imgIcon = new QLabel(this);
    imgIcon->setGeometry(IconLeft, IconTop, IconSize, IconSize);

    stCaption = new QLabel(this);
    // Without this the label would guess the format, and a message that looks like HTML would be
    // shown as rich text.
    stCaption->setTextFormat(Qt::PlainText);
    stCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stCaption->move(ScaleForForm(50, this), CaptionTop);

    cbOption = new QCheckBox(this);
    cbOption->hide();

    // Asked once per dialog; Setup bases focus and tab order on this answer.
    ActiveScreenReader = IsScreenReaderActive();
}

void TSelectDialog::ClearButtons()
{
    // Walked from the last to the first, as the buttons were made.
    for (qsizetype i = Buttons.size() - 1; i >= 0; --i)
        delete Buttons[i];
    Buttons.clear();
    // It pointed to one of the deleted buttons, and showEvent would otherwise use it.
    FFocusButton = nullptr;
}

void TSelectDialog::Setup(const QPoint& APos, const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType,
                          TFontStyles ACaptionFormat, const QStringList& AButtons, const QString& AOption,
                          int ButtonWidth, int PreSelection, const QString& DefaultButton)
{
    ClearButtons();
    setWindowTitle(ATitle);
    const int bw = ScaleForForm(ButtonWidth == 0 ? DefaultButtonWidth : ButtonWidth, this);
    // Room for three buttons plus the space around them: 70 + 3 * 105 = 385 at 96 dpi. A wider
    // message enlarges this further down.
    int clientWidth = ScaleForForm(70, this) + 3 * bw;
    const int textLeft = ScaleForForm(50, this);
    const int margin = ScaleForForm(10, this);

    // A long message wraps (a path after a "/") so that the dialog takes about two thirds of its monitor's work
    // area at most, never less than its buttons. It is measured in the plain font; a bold one needs a quarter more.
    const bool bold = ACaptionFormat.testFlag(fsBold);
    const QRect area = PlacementWorkArea(this, APos);
    // With no known work area the width is practically unlimited, and the message keeps its long
    // lines.
    int room = QWIDGETSIZE_MAX;
    if (!area.isEmpty()) {
        // On a work area 1920 wide: 1280 - 50 - 10 = 1220 for the text, against 385 - 60 = 325 as
        // the lower limit. Bold text gets 4/5 of it, 976, so that the quarter added to the
        // measured width below leads back to 1220 at most.
        room = std::max(area.width() * 2 / 3 - textLeft - margin, clientWidth - textLeft - margin);
        if (bold)
            room = MulDiv(room, 4, 5);
    }
    const QStringList wrapped = WrapTextLines(ACaption, QFontMetrics(font()), room);
    int textWidth = MaxLineWidth(wrapped.join(QLatin1String("\r\n")), QFontMetrics(font()));
    if (bold)
        textWidth = MulDiv(textWidth, 5, 4);
    const int lines = static_cast<int>(wrapped.size());

    QFont captionFont = font();
    captionFont.setBold(bold);
    captionFont.setItalic(ACaptionFormat.testFlag(fsItalic));
    captionFont.setUnderline(ACaptionFormat.testFlag(fsUnderline));
    captionFont.setStrikeOut(ACaptionFormat.testFlag(fsStrikeOut));
    stCaption->setFont(captionFont);
    stCaption->setText(wrapped.join(u'\n'));
    const int fontHeight = std::abs(QFontInfo(captionFont).pixelSize());
    // Each line takes 1.2 times the font's pixel size: two lines at 15 pixels need 2 * 18, plus
    // the margin of 10, so 46.
    const int captionHeight = MulDiv(fontHeight, 12, 10) * lines + margin;

    // The wider of the two decides. With a client width of 385, a text of 200 is stretched to 325,
    // while a text of 500 widens the dialog to 560.
    if (clientWidth - textLeft - margin > textWidth)
        textWidth = clientWidth - textLeft - margin;
    else
        clientWidth = textLeft + textWidth + margin;
    stCaption->setGeometry(textLeft, CaptionTop, textWidth, captionHeight);

    int y = stCaption->y() + stCaption->height() + margin;
    const int bh = MulDiv(std::abs(QFontInfo(font()).pixelSize()), 24, 10);
    // Distance between the tops of two button rows, in the proportion 30 to 26: buttons 26 high
    // repeat every 30 pixels.
    const int rowPitch = MulDiv(bh, 30, 26);
    // The message can be read with the Tab key only by a screen reader's user.
    stCaption->setFocusPolicy(ActiveScreenReader ? Qt::TabFocus : Qt::NoFocus);

    // Clears a tick left from an earlier run before PreSelection is applied.
    cbOption->setChecked(false);
    if (AOption.isEmpty()) {
        cbOption->hide();
    } else {
        cbOption->setText(AOption);
        cbOption->setGeometry(textLeft, y - 5, clientWidth - textLeft - 10, cbOption->sizeHint().height());
        y += cbOption->height();
        // Zero and negative values leave the box unticked. The sign test matters because a
        // negative number such as -1 has bit 8 set as well.
        if (PreSelection > 0)
            cbOption->setChecked((PreSelection & SelectOptionChecked) != 0);
        cbOption->show();
    }

    if (DlgType == mtCustom) {
        imgIcon->hide();
    } else {
        imgIcon->setPixmap(style()->standardIcon(MsgDlgTypePixmap(DlgType)).pixmap(IconSize, IconSize));
        imgIcon->show();
    }

    // The answers in rows of three; the last row holds the rest and Cancel, aligned right.
    const int count = static_cast<int>(AButtons.size());
    const int fullRows = count / 3;
    // Cancel is counted in, so this row has one to three buttons. Four answers give one full row,
    // then the fourth answer and Cancel; three answers leave Cancel alone in the second row.
    const int lastRow = count % 3 + 1;
    // Left edge of the first of three columns. For 385 and buttons of 105 it is 385 - 330 - 5 =
    // 50; the columns start at 50, 160 and 270, and the last one ends 10 before the right edge.
    const int x0 = clientWidth - 3 * (bw + ButtonGap) - ButtonGap;
    auto makeButton = [&](int Index, int Left, int Top) {
        auto* button = new QPushButton(this);
        button->setGeometry(Left, Top, bw, bh);
        // Qt makes push buttons in a dialog auto-default unless told otherwise; this keeps a
        // focused button from becoming the dialog's default button.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        // The index after the last answer stands for Cancel. Its tag of -1 is the cancel result
        // itself, so its click can go through accept like the others.
        if (Index == count) {
            button->setText(DefaultButton.isEmpty() ? TrD("Cancel") : DefaultButton);
            button->setProperty(TagProperty, -1);
        } else {
            button->setText(AButtons[Index]);
            button->setProperty(TagProperty, Index);
        }
        connect(button, &QPushButton::clicked, this, [this, button] {
            Selection = button->property(TagProperty).toInt();
            accept();
        });
        button->show();
        Buttons.append(button);
    };
    for (int r = 0; r < fullRows; ++r) {
        for (int c = 0; c < 3; ++c)
            makeButton(3 * r + c, x0 + c * (bw + ButtonGap), y);
        y += rowPitch;
    }
    // Empty columns are skipped on the left: with two buttons the first has c = 0 and lands in
    // column 1, the second in column 2.
    for (int c = 0; c < lastRow; ++c)
        makeButton(3 * fullRows + c, x0 + (3 - lastRow + c) * (bw + ButtonGap), y);

    setFixedSize(clientWidth, y + rowPitch + 5);
    Selection = -1;

    // Tab order: the message (for a screen reader), the buttons, and the check box after them; a screen
    // reader's user meets the check box right after the message.
    QList<QWidget*> order;
    if (ActiveScreenReader)
        order << stCaption;
    if (ActiveScreenReader && !AOption.isEmpty())
        order << cbOption;
    for (QPushButton* button : Buttons)
        order << button;
    if (!ActiveScreenReader && !AOption.isEmpty())
        order << cbOption;
    // Qt sets the tab order in pairs, so each widget is linked to its predecessor in the list.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Removes the check box bit, leaving the index: 257 becomes 1 and 256 becomes 0. With two
    // answers, 5 is too high and turns into -1.
    if (PreSelection > 0) {
        PreSelection &= 0xFF;
        if (PreSelection > count)
            PreSelection = -1;
    }
    // The index stays within the list, since Cancel sits at position count even when there are no
    // answers. In that case 0 also means Cancel.
    FFocusButton = ActiveScreenReader ? nullptr : Buttons[PreSelection < 0 ? count : PreSelection];
    if (FFocusButton)
        FFocusButton->setFocus();

    PlaceFormAt(this, APos);
}

int TSelectDialog::Collect() const
{
    // Answer 2 with the box ticked gives 258. A cancel stays -1, because adding 256 to it would
    // give 255 and look like an answer.
    return Selection >= 0 && cbOption->isChecked() ? Selection + SelectOptionChecked : Selection;
}

int TSelectDialog::Execute(const QPoint& APos, const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType,
                           TFontStyles ACaptionFormat, const QStringList& AButtons, const QString& AOption,
                           int ButtonWidth, int PreSelection, const QString& DefaultButton)
{
    Setup(APos, ATitle, ACaption, DlgType, ACaptionFormat, AButtons, AOption, ButtonWidth, PreSelection, DefaultButton);
    // The dialog may be destroyed while it is shown (its owner closing): then nothing was chosen.
    QPointer<TSelectDialog> self(this);
    exec();
    // After destruction no member may be touched, so this check has to come before Collect and
    // ClearButtons.
    if (!self)
        return -1;
    const int result = Collect();
    // The buttons are freed once exec has returned, when the click handler of the pressed one has
    // finished.
    ClearButtons();
    return result;
}

void TSelectDialog::reject()
{
    // Escape and the window's close button are a cancel, whatever the check box says.
    Selection = -1;
    QDialog::reject();
}

// Setup sets the focus while the dialog is still hidden; this repeats it each time the dialog
// appears. With a screen reader there is no focus button, and Qt's own choice stands.
void TSelectDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    if (FFocusButton)
        FFocusButton->setFocus();
}

int ShowSelectDialog(const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType, TFontStyles ACaptionFormat,
                     const QStringList& AButtons, const QString& AOption, int ButtonWidth, int PreSelection,
                     const QString& DefaultButton)
{
    // Without a parent and on the stack, so the dialog ends with this call.
    TSelectDialog dialog;
    return dialog.Execute(QPoint(-1, -1), ATitle, ACaption, DlgType, ACaptionFormat, AButtons, AOption, ButtonWidth,
                          PreSelection, DefaultButton);
}
