#pragma once

// Edit controls for whole numbers: TNumberEdit holds a 64-bit value shown in decimal, hexadecimal, octal or
// binary, optionally with the prefix that names the base ("$", "%", "!"), with digit groups or as separate
// bytes joined by "_"; TRangeEdit adds a minimum and a maximum; TNumUpDown is a pair of arrow buttons bound
// to such an edit.
//
// The text handling needs no widgets and is available as plain functions below, which the edits use.

#include "foundation/NumberUtils.h"
#include "foundation/QvError.h"

#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>

// --- The text of a number ---

// The base a prefix character names: "$" hexadecimal, "%" octal, "!" binary, anything else decimal.
TNumMode NumModeOfPrefix(QChar C);

// Minimum number of digits of a whole value: Digits in nmDecimal mode; in the other modes Digits when it is
// not 0, else the digits of a Bits-wide number in the mode's base, rounded up from half a digit with halves
// going to even (Bits 32: 8 hexadecimal, 11 octal, 32 binary, 10 zero-padded decimal digits). Bits is taken
// as 1 .. 64.
int NumDigitWidth(TNumMode NumMode, int Bits, int Digits);

// Value as the edit shows it. Bytes: the lowest (Bits - 1) div 8 + 1 bytes, each in the mode's byte width
// (3, 2, 3, 8, 3 digits) with its own prefix, highest first, joined by "_". Otherwise the whole value at
// least NumDigitWidth digits wide: hexadecimal, octal and binary zero-padded with the prefix when Prefix is
// on, nmDecimal right-aligned with blanks, nmZeroDec zero-padded. GroupDigits > 0 separates groups of that
// many digits by a blank.
QString FormatNumText(int64_t Value, TNumMode NumMode, int Bits, int Digits, int GroupDigits, bool Prefix, bool Bytes);

// The value of an edit's text. The trimmed text is split at "_" into groups, each group read in the base of
// the text (with Prefix: the base its first character names; without: InpNumMd) and value := value * 256 +
// group. An empty text, or only "+" or "-", is 0. A group that is not a number in that base (or does not fit
// in 64 bits) counts as 0 and sets ConvertError; otherwise ConvertError is false.
int64_t ParseNumText(const QString& Text, bool Prefix, TNumMode InpNumMd, bool& ConvertError);

// Whether a typed character may go into a number of the base InpNumMd: control characters and the blank
// always; hexadecimal 0-9, A-F, a-f and "$"; octal 0-7 and "%"; binary 0, 1 and "!"; decimal 0-9, the blank,
// "+" and "-". "_" and characters above 255 never.
bool IsNumKeyAllowed(QChar Key, TNumMode InpNumMd);

// An input outside the limits of a TRangeEdit. The message is the translated "Range check error" followed by
// the range in the base of the edit: "Range check error (1 .. 99)", "($0 .. $FF)", "(%0 .. %17)", "(!0 .. !11)".
class EUserRangeError : public EQvError
{
public:
    EUserRangeError(int64_t Min, int64_t Max, TNumMode NumMode);
};

// --- The edits ---

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// The base of the numeric edits: an edit with an alignment, a key filter and a step.
class TCustomNumEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TCustomNumEdit(QWidget* Parent = nullptr);

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);

    // Whether Key may be typed; a refused key is dropped with the error beep.
    virtual bool KeyIsAllowed(QChar Key);
    // Adds Delta to the value (the up-down buttons' step).
    virtual void IncrementValue(int Delta);

protected:
    void keyPressEvent(QKeyEvent* Event) override;

    TAlignment FAlignment = taLeftJustify;
};

class TNumberEdit : public TCustomNumEdit
{
    Q_OBJECT

public:
    explicit TNumberEdit(QWidget* Parent = nullptr);

    // The value of the text as it stands (ParseNumText; an invalid group beeps and counts as 0).
    int64_t Value();
    // Stores Value and writes it in the display format, caret at the end; marks the edit modified when the
    // value changed.
    virtual void SetValue(int64_t Value);
    // Whether the last reading of the text met an invalid group.
    bool CheckError() const { return FConvertError; }

    bool KeyIsAllowed(QChar Key) override;
    void IncrementValue(int Delta) override;

    // The format; changing one of them writes the value anew. Bits 0 means 32, more than 64 means 64.
    int Bits() const { return FBits; }
    void SetBits(int Value);
    int Digits() const { return FDigits; }
    void SetDigits(int Value);
    int GroupDigits() const { return FGroupDigits; }
    void SetGroupDigits(int Value);
    bool Prefix() const { return FPrefix; }
    void SetPrefix(bool Value);
    bool Bytes() const { return FBytes; }
    void SetBytes(bool Value);
    TNumMode NumMode() const { return FNumMode; }
    // Also makes NumMode the base of typed text.
    void SetNumMode(TNumMode Value);
    // The base that the text being typed is read in (without Prefix, and as named by a typed prefix).
    TNumMode InputNumMode() const { return FInpNumMd; }

    // Entering the field selects the whole text (unless the left mouse button is down).
    bool AutoSelect = true;

protected:
    void keyReleaseEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    // Reads the text and writes it anew in the display format.
    void Reformat();

    int64_t FValue = 0;

private:
    int64_t ReadText();

    int FBits = 32;
    int FDigits = 0;
    int FGroupDigits = 0;
    bool FConvertError = false;
    bool FPrefix = true;
    bool FBytes = false;
    TNumMode FInpNumMd = nmDecimal;
    TNumMode FNumMode = nmDecimal;
};

// A number edit with limits: values set by code are clamped, and a typed value outside the limits is
// refused when the user leaves the field. Equal limits switch both off.
class TRangeEdit : public TNumberEdit
{
    Q_OBJECT

public:
    explicit TRangeEdit(QWidget* Parent = nullptr);

    void SetValue(int64_t Value) override;

    int64_t MinValue() const { return FMinValue; }
    void SetMinValue(int64_t Value);
    int64_t MaxValue() const { return FMaxValue; }
    void SetMaxValue(int64_t Value);
    bool RangeCheck = true;
    // Whether the last range test failed.
    bool RangeError() const { return FRangeError; }

    // What leaving the field does: reads the text and, with RangeCheck, tests it; a value outside the limits
    // raises EUserRangeError, else the value is written anew.
    void CheckInput();

protected:
    void focusOutEvent(QFocusEvent* Event) override;

private:
    bool InRange(int64_t Value);

    int64_t FMinValue = 0;
    int64_t FMaxValue = 100;
    bool FRangeError = false;
};

enum TUDAlignButton { udLeft, udRight };

// Two arrow buttons bound to a number edit of the same parent: a click on the upper half steps the edit's
// value up by Increment, one on the lower half down; so do "+" and "-" while it has the focus.
class TNumUpDown : public QWidget
{
    Q_OBJECT

public:
    explicit TNumUpDown(QWidget* Parent = nullptr);

    TCustomNumEdit* Associate() const { return FAssociate; }
    // Binds Edit when it is a number edit of the same parent and places the buttons beside it; anything else
    // clears the binding. An edit already bound to another up-down of this parent raises EQvError.
    void SetAssociate(QWidget* Edit);
    TUDAlignButton AlignButton() const { return FAlignButton; }
    void SetAlignButton(TUDAlignButton Value);
    int Increment = 1;

    // The halves: the upper one down to height div 2 + 1, the lower one from height div 2.
    QRect UpRect() const;
    QRect DownRect() const;

    void StepUp();
    void StepDown();

Q_SIGNALS:
    void UpClick();
    void DownClick();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void AlignToEdit();

    QPointer<TCustomNumEdit> FAssociate;
    TUDAlignButton FAlignButton = udRight;
    bool FUpDown = false;
    bool FDownDown = false;
};
