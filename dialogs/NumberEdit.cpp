/*
 * Edits 64-bit integers as text in base 16, 8, 2 or 10, and steps them with a pair of arrows.
 * FormatNumText writes a value and ParseNumText reads it back, with underscores between the parts
 * when a number is shown byte by byte. In TNumberEdit the text leads: ReadText parses it, FValue
 * holds the last value set or read, and SetValue rewrites the text in normal form. TRangeEdit adds
 * limits and checks them when the focus leaves. TNumUpDown works on a sibling edit through
 * IncrementValue alone.
 */
#include "dialogs/NumberEdit.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace {

// What tells the bases apart in the text; both decimal modes share one entry without a prefix.
struct TModeInfo
{
    int Base;
    QChar Prefix; // the null character for none
    // Digits that the largest byte, 255, needs: FF, 377, 11111111 or 255.
    int ByteWidth;
};

TModeInfo ModeInfo(TNumMode Mode)
{
    switch (Mode) {
    case nmHex:
        return {16, u'$', 2};
    case nmOctal:
        return {8, u'%', 3};
    case nmBin:
        return {2, u'!', 8};
    case nmDecimal:
    case nmZeroDec:
        break;
    }
    return {10, QChar(), 3};
}

// Round(X) with halves going to even, for X = Num / Den (both above 0).
int RoundHalfEven(int Num, int Den)
{
    const int whole = Num / Den;
    // Doubling the remainder keeps the comparison with one half in integers. 68 / 8 is 8 with
    // remainder 4, a tie, and stays at the even 8; 76 / 8 is 9 with remainder 4 and goes up to 10.
    const int twiceRest = 2 * (Num % Den);
    if (twiceRest > Den || (twiceRest == Den && whole % 2 != 0))
        return whole + 1;
    return whole;
}

int ClampBits(int Bits)
{
    // Zero or a negative count means 32 bits, and more than 64 is cut to 64.
    return Bits <= 0 ? 32 : std::min(Bits, 64);
}

QString FormatInMode(int64_t Value, TNumMode Mode, int Width, int Group, bool Prefix)
{
    const TModeInfo info = ModeInfo(Mode);
    // The prefix comes on top of Width. The decimal modes have none, so asking for it changes
    // nothing there.
    const QString prefix = Prefix && !info.Prefix.isNull() ? QString(info.Prefix) : QString();
    switch (Mode) {
    case nmHex:
        // In bases 16, 8 and 2 a negative value is passed on as its two's complement bits, without
        // a sign.
        return prefix + IntToHexGrouped(static_cast<uint64_t>(Value), Width, Group);
    case nmOctal:
        return prefix + IntToOctGrouped(static_cast<uint64_t>(Value), Width, Group);
    case nmBin:
        return prefix + IntToBinGrouped(static_cast<uint64_t>(Value), Width, Group);
    case nmZeroDec:
        return IntToDecGrouped(Value, Width, true, Group);
    case nmDecimal:
        break;
    }
    return IntToDecGrouped(Value, Width, false, Group);
}

bool ConvertGroup(const QString& Group, TNumMode Mode, int64_t& Value)
{
    // A group arrives with its prefix character still in front, since ParseNumText does not strip
    // it.
    switch (Mode) {
    case nmHex:
        return TryHexToInt64(Group, Value);
    case nmOctal:
        return TryOctToInt64(Group, Value);
    case nmBin:
        return TryBinToInt64(Group, Value);
    case nmDecimal:
    case nmZeroDec:
        break;
    }
    // Decimal groups are read with the full 64 bits, so that every value the edit holds reads back.
    bool ok = false;
    // Blanks inside a number would make toLongLong fail, so they go first. A number beyond the
    // signed 64-bit range is reported as an error.
    Value = RemoveBlanks(Group).toLongLong(&ok, 10);
    return ok;
}

void ErrorBeep()
{
    QApplication::beep();
}

// While an edit takes the focus back after refusing its input, other edits do not check theirs; otherwise
// two fields with bad input would pull the focus from each other for ever.
bool RefocusingAfterError = false;

} // namespace

TNumMode NumModeOfPrefix(QChar C)
{
    if (C == u'$')
        return nmHex;
    if (C == u'%')
        return nmOctal;
    if (C == u'!')
        return nmBin;
    // Digits, signs and anything else count as decimal; nmZeroDec never results from a prefix.
    return nmDecimal;
}

int NumDigitWidth(TNumMode NumMode, int Bits, int Digits)
{
    // Plain decimal is not filled up, so 0 stays 0 there; in the other modes a given number of
    // digits wins over the one derived from Bits.
    if (NumMode == nmDecimal || Digits != 0)
        return Digits;
    Bits = ClampBits(Bits);
    // Digits of a Bits-wide number = Bits * ln 2 / ln base, plus one half, rounded half to even. For the
    // powers of two this is the exact fraction (2 * Bits + k) / 2k with k bits per digit, so exact halves
    // round as they should; for base 10 it never is a half.
    switch (NumMode) {
    case nmHex:
        // 32 bits give 68 / 8 = 8.5 and so 8 digits, 64 bits give 16.5 and so 16.
        return RoundHalfEven(2 * Bits + 4, 8);
    case nmOctal:
        // 32 bits give 67 / 6, about 11.2, so 11 digits; 64 bits give 131 / 6, about 21.8, so 22.
        return RoundHalfEven(2 * Bits + 3, 6);
    case nmBin:
        return RoundHalfEven(2 * Bits + 1, 2);
    case nmDecimal:
    case nmZeroDec:
        break;
    }
    // 32 bits give about 9.63 + 0.5, so 10 digits; 64 bits give about 19.27 + 0.5, so 20.
    return static_cast<int>(std::nearbyint(Bits * std::log10(2.0) + 0.5));
}

QString FormatNumText(int64_t Value, TNumMode NumMode, int Bits, int Digits, int GroupDigits, bool Prefix, bool Bytes)
{
    Bits = ClampBits(Bits);
    if (!Bytes)
        return FormatInMode(Value, NumMode, NumDigitWidth(NumMode, Bits, Digits), GroupDigits, Prefix);

    const int byteWidth = ModeInfo(NumMode).ByteWidth;
    QString text;
    // A started byte counts in full: 12 bits make 11 / 8 + 1 = 2 bytes. The loop begins with the
    // lowest byte and puts each further one in front, so 4660 at 16 bits in hex with prefixes
    // becomes first $34 and then $12_$34. Bits above the last byte are not shown.
    for (int i = 0; i < (Bits - 1) / 8 + 1; ++i) {
        const QString byte = FormatInMode(Value & 255, NumMode, byteWidth, GroupDigits, Prefix);
        text = text.isEmpty() ? byte : byte + u'_' + text;
        // An arithmetic shift, so that the bytes of a negative value are those of its two's complement.
        Value >>= 8;
    }
    return text;
}

int64_t ParseNumText(const QString& Text, bool Prefix, TNumMode InpNumMd, bool& ConvertError)
{
    ConvertError = false;
    QString rest = Text.trimmed();
    // An empty field or a lone sign is a number still being typed: it reads as 0 and is no error.
    if (rest == u"+" || rest == u"-" || rest.isEmpty())
        return 0;

    // The first character decides the base for all groups. Without prefixes the caller's mode
    // does.
    const TNumMode mode = Prefix ? NumModeOfPrefix(rest.at(0)) : InpNumMd;
    // Unsigned arithmetic: many groups wrap around instead of overflowing.
    uint64_t value = 0;
    while (!rest.isEmpty()) {
        const qsizetype sep = rest.indexOf(u'_');
        const QString group = sep < 0 ? rest : rest.left(sep);
        rest = sep < 0 ? QString() : rest.mid(sep + 1);
        int64_t groupValue = 0;
        // A group that cannot be read counts as 0 and sets the error, but the remaining groups are
        // still read.
        if (!ConvertGroup(group, mode, groupValue)) {
            groupValue = 0;
            ConvertError = true;
        }
        // Each group moves the earlier ones up by one byte: $12_$34 gives 18 * 256 + 52 = 4660. A
        // group is not limited to 255, so a larger one carries into the bytes before it.
        value = value * 256 + static_cast<uint64_t>(groupValue);
    }
    return static_cast<int64_t>(value);
}

bool IsNumKeyAllowed(QChar Key, TNumMode InpNumMd)
{
    const char16_t c = Key.unicode();
    // Control characters and the blank pass, so that Backspace, Enter and the clipboard shortcuts
    // reach the line edit.
    if (c < 33)
        return true;
    if (c > 255)
        return false;
    // Tests the character alone and not its place in the text; a prefix or sign in the wrong place
    // shows up later, in ParseNumText.
    switch (InpNumMd) {
    case nmHex:
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f') || c == u'$';
    case nmOctal:
        return (c >= u'0' && c <= u'7') || c == u'%';
    case nmBin:
        return c == u'0' || c == u'1' || c == u'!';
    case nmDecimal:
    case nmZeroDec:
        break;
    }
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-';
}

EUserRangeError::EUserRangeError(int64_t Min, int64_t Max, TNumMode NumMode)
    : EQvError([&] {
          // The message is built in a lambda because the base class needs it complete before this
          // constructor's body runs. The limits appear in the base of the edit, so that they look
          // like what the user types.
          QString range;
          const QChar prefix = ModeInfo(NumMode).Prefix;
          if (prefix.isNull())
              range = SafeFormat("%d .. %d", Min, Max);
          else
              range = prefix + FormatInMode(Min, NumMode, 1, 0, false) + QStringLiteral(" .. ") + prefix +
                      FormatInMode(Max, NumMode, 1, 0, false);
          return TrD("Range check error") + QStringLiteral(" (") + range + u')';
      }())
{
}

// --- TCustomNumEdit ---

TCustomNumEdit::TCustomNumEdit(QWidget* Parent) : QLineEdit(Parent) {}

void TCustomNumEdit::SetAlignment(TAlignment Value)
{
    if (Value == FAlignment)
        return;
    FAlignment = Value;
    // Qt mirrors the horizontal alignment by itself in a right-to-left layout.
    setAlignment(Value == taRightJustify ? Qt::AlignRight : Value == taCenter ? Qt::AlignHCenter : Qt::AlignLeft);
}

// The plain base class takes any key, and its IncrementValue does nothing; TNumberEdit has its own
// form of both.
bool TCustomNumEdit::KeyIsAllowed(QChar)
{
    return true;
}

void TCustomNumEdit::IncrementValue(int) {}

void TCustomNumEdit::keyPressEvent(QKeyEvent* Event)
{
    const QString text = Event->text();
    // Cursor and function keys carry no text and go straight on. One refused character drops the
    // whole event, which is accepted so that it does not travel on to the parent widget.
    for (const QChar c : text) {
        if (!KeyIsAllowed(c)) {
            ErrorBeep();
            Event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(Event);
}

// --- TNumberEdit ---

TNumberEdit::TNumberEdit(QWidget* Parent) : TCustomNumEdit(Parent)
{
    setText(QStringLiteral("0"));
}

int64_t TNumberEdit::ReadText()
{
    // Sets FConvertError anew on each reading but leaves FValue alone; callers decide whether to
    // store the result.
    const int64_t value = ParseNumText(text(), FPrefix, FInpNumMd, FConvertError);
    if (FConvertError)
        ErrorBeep();
    return value;
}

int64_t TNumberEdit::Value()
{
    // Reads the text as it stands now, not FValue, so a call can beep and change FConvertError.
    return ReadText();
}

void TNumberEdit::SetValue(int64_t Value)
{
    // Compared before FValue is overwritten.
    const bool changed = Value != FValue;
    FValue = Value;
    setText(FormatNumText(Value, FNumMode, FBits, FDigits, FGroupDigits, FPrefix, FBytes));
    deselect();
    setCursorPosition(static_cast<int>(text().size()));
    // Must follow setText, which clears the modified flag by itself. Writing the same value again
    // thus leaves the field unmodified.
    setModified(changed);
}

void TNumberEdit::Reformat()
{
    // Brings typed text into normal form; a part that could not be read appears as 0 afterwards.
    SetValue(ReadText());
}

bool TNumberEdit::KeyIsAllowed(QChar Key)
{
    const QString trimmed = text().trimmed();
    const bool allSelected = hasSelectedText() && selectedText() == text();
    // The text's first character sets the base, so F is accepted after $1. If the field is empty
    // or fully selected, the key will become the first character and decides itself: typing ! over
    // a selected $1F switches to binary.
    const QChar reference = !trimmed.isEmpty() && !allSelected ? trimmed.at(0) : Key;
    // This test also stores the typing mode, which later keys and, once prefixes are off, ReadText
    // depend on.
    if (FPrefix)
        FInpNumMd = NumModeOfPrefix(reference);
    return Key != u'_' && IsNumKeyAllowed(Key, FInpNumMd);
}

void TNumberEdit::IncrementValue(int Delta)
{
    // Adds as unsigned numbers, so a step beyond the largest value wraps to the smallest instead
    // of overflowing. It starts from FValue, which keyReleaseEvent keeps in step with the typing.
    SetValue(static_cast<int64_t>(static_cast<uint64_t>(FValue) + static_cast<uint64_t>(int64_t{Delta})));
}

void TNumberEdit::SetBits(int Value)
{
    // Clamped before the comparison, so that 0 and 32 count as the same setting.
    Value = ClampBits(Value);
    if (Value == FBits)
        return;
    FBits = Value;
    // Reading does not depend on the bits, digits or grouping, so these setters may store first
    // and read the text afterwards. SetPrefix and SetNumMode have to read first.
    Reformat();
}

void TNumberEdit::SetDigits(int Value)
{
    if (Value == FDigits)
        return;
    FDigits = Value;
    Reformat();
}

void TNumberEdit::SetGroupDigits(int Value)
{
    if (Value == FGroupDigits)
        return;
    FGroupDigits = Value;
    Reformat();
}

void TNumberEdit::SetPrefix(bool Value)
{
    if (Value == FPrefix)
        return;
    // The text is still in the old form: read it that way.
    const int64_t value = ReadText();
    FPrefix = Value;
    // Without prefixes the text is typed in the display base again, whatever a typed prefix chose.
    if (!Value)
        FInpNumMd = FNumMode;
    SetValue(value);
}

void TNumberEdit::SetBytes(bool Value)
{
    if (Value == FBytes)
        return;
    const int64_t value = ReadText();
    FBytes = Value;
    SetValue(value);
}

void TNumberEdit::SetNumMode(TNumMode Value)
{
    const bool changed = Value != FNumMode;
    // Read while the old mode still holds: decimal 31 has to become hex 1F, whereas the same text
    // read as hex would be 49.
    const int64_t value = changed ? ReadText() : 0;
    FNumMode = Value;
    // Set even when the mode is unchanged, because a typed prefix may have switched the typing
    // mode meanwhile.
    FInpNumMd = Value;
    if (changed)
        SetValue(value);
}

void TNumberEdit::keyReleaseEvent(QKeyEvent* Event)
{
    TCustomNumEdit::keyReleaseEvent(Event);
    // Follows the text after each key without rewriting it, so the cursor and half-typed input
    // stay as they are.
    FValue = ReadText();
}

void TNumberEdit::focusInEvent(QFocusEvent* Event)
{
    TCustomNumEdit::focusInEvent(Event);
    // With the left button down the click is placing the cursor, so the text is not selected.
    if (AutoSelect && !(QApplication::mouseButtons() & Qt::LeftButton))
        selectAll();
}

void TNumberEdit::focusOutEvent(QFocusEvent* Event)
{
    TCustomNumEdit::focusOutEvent(Event);
    // Another window (a message box, a menu) taking the focus is not leaving the field.
    if (Event->reason() == Qt::ActiveWindowFocusReason || Event->reason() == Qt::PopupFocusReason)
        return;
    Reformat();
}

// --- TRangeEdit ---

TRangeEdit::TRangeEdit(QWidget* Parent) : TNumberEdit(Parent) {}

void TRangeEdit::SetValue(int64_t Value)
{
    // Equal limits mean no range. The smaller one is taken as the lower bound because std::clamp
    // needs them in order, and setting the limits one after the other can reverse them for a
    // moment.
    if (FMinValue != FMaxValue)
        Value = std::clamp(Value, std::min(FMinValue, FMaxValue), std::max(FMinValue, FMaxValue));
    TNumberEdit::SetValue(Value);
}

void TRangeEdit::SetMinValue(int64_t Value)
{
    FMinValue = Value;
    // Fits the value to the limits at once. From limits 0 and 0 and a value of 15, setting the
    // minimum to 10 gives the range 0 to 10 and the value 10, and a maximum of 20 set next does
    // not bring 15 back. Set the value after both limits.
    SetValue(FValue);
}

void TRangeEdit::SetMaxValue(int64_t Value)
{
    FMaxValue = Value;
    SetValue(FValue);
}

bool TRangeEdit::InRange(int64_t Value)
{
    const bool result = FMinValue == FMaxValue || (FMinValue <= Value && Value <= FMaxValue);
    FRangeError = !result;
    return result;
}

void TRangeEdit::CheckInput()
{
    FValue = Value();
    // Tests the value as typed, before Reformat writes the text anew. When it throws, the refused
    // text is still in the field to be corrected.
    if (RangeCheck && !InRange(FValue))
        throw EUserRangeError(FMinValue, FMaxValue, NumMode());
    Reformat();
}

void TRangeEdit::focusOutEvent(QFocusEvent* Event)
{
    // Passes over TNumberEdit's handler on purpose: that one reformats, and the check must see the
    // typed text first.
    TCustomNumEdit::focusOutEvent(Event);
    if (Event->reason() == Qt::ActiveWindowFocusReason || Event->reason() == Qt::PopupFocusReason ||
        RefocusingAfterError)
        return;
    try {
        CheckInput();
    } catch (const EUserRangeError& E) {
        ErrorBeep();
        // setFocus delivers the focus events before it returns, so the flag covers exactly the
        // moment in which the other edit loses the focus again.
        RefocusingAfterError = true;
        setFocus(Qt::OtherFocusReason);
        RefocusingAfterError = false;
        // Shown after the focus is back. The message box then takes it with the active-window
        // reason, which returns early above and starts no second check.
        ErrorDialog(E.Message());
    }
}

// --- TNumUpDown ---

namespace {

constexpr int UpDownWidth = 16;
constexpr int UpDownHeight = 21;

} // namespace

TNumUpDown::TNumUpDown(QWidget* Parent) : QWidget(Parent)
{
    resize(UpDownWidth, UpDownHeight);
    // Reached with Tab only: a click on the arrows leaves the focus in the edit.
    setFocusPolicy(Qt::TabFocus);
}

void TNumUpDown::SetAssociate(QWidget* Edit)
{
    if (Edit && parentWidget()) {
        for (TNumUpDown* other : parentWidget()->findChildren<TNumUpDown*>(Qt::FindDirectChildrenOnly)) {
            // Looks among the direct children of the same parent. It runs before FAssociate is
            // touched, so a refused call leaves the old association in place.
            if (other != this && other->FAssociate == Edit)
                throw EQvError(
                    SafeFormat(TrD("%s is already associated with %s"), Edit->objectName(), other->objectName()));
        }
    }
    FAssociate = nullptr;
    auto* edit = qobject_cast<TCustomNumEdit*>(Edit);
    // Null, a widget of another type or one with a different parent ends without an association;
    // the positions of both are comparable only within one parent.
    if (edit && edit->parentWidget() == parentWidget()) {
        FAssociate = edit;
        AlignToEdit();
    }
}

void TNumUpDown::SetAlignButton(TUDAlignButton Value)
{
    FAlignButton = Value;
    AlignToEdit();
}

void TNumUpDown::AlignToEdit()
{
    if (!FAssociate)
        return;
    const QRect r = FAssociate->geometry();
    // Touches the edit without overlapping it: beside an edit at x = 100 that is 80 wide, the
    // arrows start at 180 on the right or at 84 on the left.
    const int left = FAlignButton == udRight ? r.left() + r.width() : r.left() - UpDownWidth;
    setGeometry(left, r.top(), UpDownWidth, r.height());
    update();
}

QRect TNumUpDown::UpRect() const
{
    QRect r = rect();
    // At height 21 this half has rows 0 to 10 and the lower one rows 10 to 20. They share row 10,
    // so that their frames meet in one line.
    r.setBottom(height() / 2 + 1 - 1); // QRect's bottom is the last pixel inside
    return r;
}

QRect TNumUpDown::DownRect() const
{
    QRect r = rect();
    r.setTop(height() / 2);
    return r;
}

void TNumUpDown::StepUp()
{
    // The edit changes before the signal, so a receiver already finds the new value. Without an
    // associate the signal is still sent.
    if (FAssociate)
        FAssociate->IncrementValue(Increment);
    Q_EMIT UpClick();
}

void TNumUpDown::StepDown()
{
    if (FAssociate)
        FAssociate->IncrementValue(-Increment);
    Q_EMIT DownClick();
}

void TNumUpDown::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto drawHalf = [&](QRect r, bool Down, QStyle::PrimitiveElement Arrow) {
        // Made a pixel larger on each side, so that the bevel's own edge falls outside the half;
        // the frames are drawn separately below.
        r.adjust(-1, -1, 1, 1);
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = r;
        option.state |= Down ? QStyle::State_Sunken : QStyle::State_Raised;
        if (!isEnabled())
            option.state &= ~QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
        style()->drawPrimitive(Arrow, &option, &painter, this);
    };
    drawHalf(UpRect(), FUpDown, QStyle::PE_IndicatorArrowUp);
    drawHalf(DownRect(), FDownDown, QStyle::PE_IndicatorArrowDown);

    painter.setPen(isEnabled() ? palette().color(QPalette::Dark) : palette().color(QPalette::Disabled, QPalette::Mid));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(UpRect().adjusted(0, 0, -1, -1));
    painter.drawRect(DownRect().adjusted(0, 0, -1, -1));
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void TNumUpDown::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton || !isEnabled())
        return;
    const QPoint p = Event->position().toPoint();
    // Pressing only marks the half and shows it sunken. The upper half is tested first and so owns
    // the shared row.
    if (UpRect().contains(p))
        FUpDown = true;
    else if (DownRect().contains(p))
        FDownDown = true;
    update();
}

void TNumUpDown::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    const QPoint p = Event->position().toPoint();
    const bool up = FUpDown;
    const bool down = FDownDown;
    // Copied and cleared before stepping, so the arrow is already up if a receiver of the signal
    // repaints or opens a window.
    FUpDown = false;
    FDownDown = false;
    update();
    // Steps only if the button is released over the half where it was pressed; sliding off it
    // cancels the click.
    if (UpRect().contains(p)) {
        if (up)
            StepUp();
    } else if (DownRect().contains(p) && down) {
        StepDown();
    }
}

void TNumUpDown::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Plus)
        StepUp();
    else if (Event->key() == Qt::Key_Minus)
        StepDown();
    else
        QWidget::keyPressEvent(Event);
}

void TNumUpDown::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    // The frame colour and the look of the arrows depend on isEnabled, so both need painting
    // again.
    if (Event->type() == QEvent::EnabledChange)
        update();
}
