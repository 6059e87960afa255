/*
 * Tests number entry from the text functions up to the controls built on them. Parsing,
 * formatting, key filtering and range messages are checked through tables of cases, and a round
 * trip ties formatting to parsing. The edit tests then type keys, change formats and leave fields,
 * where the text is the state from which the value is read back. Range edits add limits that clamp
 * values set by code but refuse typed ones, and the up-down button changes the value of the edit
 * it is bound to.
 */
#include "dialogs/NumberEdit.h"

#include "tests/fakes/MessageBoxScript.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(NumberText, ParsesGroupsPrefixesAndBadInput)
{
    struct Case
    {
        const char* Text;
        bool Prefix;
        TNumMode InpNumMd;
        int64_t Expected;
        bool Error;
    };
    // Groups joined by "_" are the bytes of one number, highest first: "12_34" is 12 * 256 + 34 =
    // 3106. In "1_x_2" the bad group counts as 0 and sets the error, yet the others keep their
    // places. A sign alone or an empty text is 0 without an error. Sixteen hexadecimal F digits
    // are taken as a bit pattern, hence -1.
    const Case cases[] = {
        {"$1F", true, nmDecimal, 31, false},
        {"12_34", true, nmDecimal, 3106, false},
        {"$0C_$22", true, nmDecimal, 3106, false},
        {"-", true, nmDecimal, 0, false},
        {" + ", true, nmDecimal, 0, false},
        {"", true, nmHex, 0, false},
        {" 1 234 ", true, nmDecimal, 1234, false},
        {"-5", true, nmDecimal, -5, false},
        {"%17", true, nmDecimal, 15, false},
        {"!101", true, nmDecimal, 5, false},
        {"1F", false, nmHex, 31, false},
        {"1F", true, nmHex, 0, true},        // with prefixes on, no prefix means decimal
        {"12_", true, nmDecimal, 12, false}, // the text ends with the separator
        {"1_x_2", true, nmDecimal, 1 * 65536 + 2, true},
        // Decimal groups are read with 64 bits, so a value beyond 32 bits reads back.
        {"3000000000", true, nmDecimal, 3000000000LL, false},
        {"99999999999999999999", true, nmDecimal, 0, true},
        {"$FFFFFFFFFFFFFFFF", true, nmDecimal, -1, false},
    };
    for (const Case& c : cases) {
        // Starts with the opposite of the expected flag, so a parser that left it unset would fail
        // in either direction.
        bool error = !c.Error;
        EXPECT_EQ(ParseNumText(c.Text, c.Prefix, c.InpNumMd, error), c.Expected) << c.Text;
        EXPECT_EQ(error, c.Error) << c.Text;
    }
}

TEST(NumberText, DigitWidthPerBase)
{
    struct Case
    {
        TNumMode Mode;
        int Bits;
        int Digits;
        int Expected;
    };
    // A Digits value other than 0 wins over the width derived from Bits, and 0 bits count as 32
    // for nmHex. The derived widths fit bits per digit plus a half, rounded half to even: 12 bits
    // in hexadecimal give 3.5 and so 4 digits, 31 binary bits give 31.5 and so 32, while 62 give
    // 62.5 and stay at 62. Plain decimal has no derived width.
    const Case cases[] = {
        {nmHex, 32, 0, 8},
        {nmOctal, 32, 0, 11},
        {nmBin, 32, 0, 32},
        {nmZeroDec, 32, 0, 10},
        {nmHex, 0, 0, 8},
        {nmHex, 12, 0, 4},
        {nmHex, 8, 0, 2},
        {nmBin, 31, 0, 32},
        // Exact halves round to even (floating point would round 42 octal bits and 62 binary up).
        {nmOctal, 42, 0, 14},
        {nmBin, 62, 0, 62},
        {nmOctal, 54, 0, 18},
        {nmBin, 58, 0, 58},
        // The full 64 bits.
        {nmHex, 64, 0, 16},
        {nmOctal, 64, 0, 22},
        {nmBin, 64, 0, 64},
        {nmZeroDec, 64, 0, 20},
        {nmDecimal, 32, 0, 0},
        {nmDecimal, 32, 5, 5},
        {nmHex, 32, 3, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumDigitWidth(c.Mode, c.Bits, c.Digits), c.Expected) << c.Mode << " " << c.Bits << " " << c.Digits;
}

TEST(NumberText, FormatsModesBytesAndGroups)
{
    struct Case
    {
        int64_t Value;
        TNumMode Mode;
        int Bits;
        int Digits;
        int Group;
        bool Prefix;
        bool Bytes;
        const char* Expected;
    };
    // With Bytes the number of groups follows Bits, and the prefix is repeated in each group: 3106
    // is $0C and $22. Decimal bytes are padded with blanks to three places, so 258 = 1 * 256 + 2
    // becomes "  1_  2". Group counts digits from the right, which leaves the short group in
    // front.
    const Case cases[] = {
        {31, nmHex, 32, 0, 0, true, false, "$0000001F"},
        {3106, nmHex, 16, 0, 0, false, true, "0C_22"},
        {3106, nmHex, 16, 0, 0, true, true, "$0C_$22"},
        {5, nmZeroDec, 32, 0, 0, true, false, "0000000005"},
        {5, nmDecimal, 32, 4, 0, true, false, "   5"},
        {5, nmOctal, 32, 0, 0, true, false, "%00000000005"},
        {5, nmBin, 8, 0, 4, true, false, "!0000 0101"},
        {1234567, nmDecimal, 32, 0, 3, true, false, "1 234 567"},
        {258, nmDecimal, 16, 0, 0, true, true, "  1_  2"},
        // The bytes of a negative value are those of its two's complement.
        {-257, nmHex, 16, 0, 0, false, true, "FE_FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumText(c.Value, c.Mode, c.Bits, c.Digits, c.Group, c.Prefix, c.Bytes), c.Expected)
            << c.Expected;
}

TEST(NumberText, EveryValueReadsBackInEveryMode)
{
    const int64_t values[] = {0,
                              1,
                              -1,
                              3000000000LL,
                              0x123456789ALL,
                              std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::max()};
    for (TNumMode mode : {nmDecimal, nmHex, nmOctal, nmBin, nmZeroDec}) {
        for (int group : {0, 4}) {
            for (int64_t v : values) {
                // 32 bits give a minimum width and cut nothing off, otherwise the larger values
                // could not come back. The text is always read as nmDecimal, so its prefix alone
                // has to select the base, and the blanks from grouping have to be skipped.
                const QString text = FormatNumText(v, mode, 32, 0, group, true, false);
                bool error = true;
                EXPECT_EQ(ParseNumText(text, true, nmDecimal, error), v) << text.toStdString();
                EXPECT_FALSE(error) << text.toStdString();
            }
        }
    }
}

TEST(NumberText, AllowedKeysPerBase)
{
    struct Case
    {
        TNumMode Mode;
        const char16_t* Allowed;
        const char16_t* Refused;
    };
    // Each base accepts its own digits, its own prefix and a blank. Signs belong to decimal alone,
    // and "_" cannot be typed in any of the four, although the parser reads it.
    const Case cases[] = {
        {nmHex, u"0123456789ABCDEFabcdef$ \b", u"gG%!+-_"},
        {nmOctal, u"01234567% ", u"89$!A+-_"},
        {nmBin, u"01! ", u"2$%a+-_"},
        {nmDecimal, u"0123456789 +-\t", u"aA$%!_."},
    };
    for (const Case& c : cases) {
        for (const char16_t* p = c.Allowed; *p; ++p)
            EXPECT_TRUE(IsNumKeyAllowed(QChar(*p), c.Mode)) << c.Mode << " " << int(*p);
        for (const char16_t* p = c.Refused; *p; ++p)
            EXPECT_FALSE(IsNumKeyAllowed(QChar(*p), c.Mode)) << c.Mode << " " << int(*p);
        // QChar::isDigit is true for this character, so a filter relying on it would let through a
        // digit outside the ASCII range.
        EXPECT_FALSE(IsNumKeyAllowed(QChar(0x0661), c.Mode)); // an Arabic-Indic digit
    }
}

TEST(NumberText, RangeErrorNamesTheLimitsInTheBase)
{
    struct Case
    {
        int64_t Min;
        int64_t Max;
        TNumMode Mode;
        const char* Expected;
    };
    // The limits carry the prefix of the base but no padding: 255 is $FF, not $000000FF. The
    // zero-padded decimal mode therefore reads like plain decimal.
    const Case cases[] = {
        {1, 99, nmDecimal, "Range check error (1 .. 99)"},
        {1, 99, nmZeroDec, "Range check error (1 .. 99)"},
        {0, 255, nmHex, "Range check error ($0 .. $FF)"},
        {0, 15, nmOctal, "Range check error (%0 .. %17)"},
        {0, 3, nmBin, "Range check error (!0 .. !11)"},
        {-1, 5000000000LL, nmDecimal, "Range check error (-1 .. 5000000000)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EUserRangeError(c.Min, c.Max, c.Mode).Message(), c.Expected);
}

// Delivers the event straight to Widget without moving the real focus, so no active window is
// needed. The default reason stands for leaving the field with Tab.
void SendFocusOut(QWidget* Widget, Qt::FocusReason Reason = Qt::TabFocusReason)
{
    QFocusEvent event(QEvent::FocusOut, Reason);
    QApplication::sendEvent(Widget, &event);
}

TEST(NumberEdit, TypingIsFilteredByTheBaseOfTheText)
{
    TNumberEdit edit;
    EXPECT_EQ(edit.text(), "0");
    edit.selectAll();
    // The selected "0" is replaced by the first digit. From then on the text is decimal, so "a",
    // "_" and "$" are dropped.
    QTest::keyClicks(&edit, "12a3_$");
    EXPECT_EQ(edit.text(), "123");
    EXPECT_EQ(edit.Value(), 123);

    // A typed "$" over the selected text starts a hexadecimal number.
    edit.selectAll();
    QTest::keyClicks(&edit, "$1fg_");
    EXPECT_EQ(edit.text(), "$1f");
    EXPECT_EQ(edit.InputNumMode(), nmHex);
    EXPECT_EQ(edit.Value(), 31);

    // Leaving the field writes the value in the display format.
    SendFocusOut(&edit);
    EXPECT_EQ(edit.text(), "31");

    // Without prefixes the display base is the typing base.
    edit.SetPrefix(false);
    edit.SetNumMode(nmBin);
    EXPECT_EQ(edit.text(), "00000000000000000000000000011111");
    edit.selectAll();
    // The 2 is refused as a binary digit, which leaves "101", or 5.
    QTest::keyClicks(&edit, "1021");
    EXPECT_EQ(edit.text(), "101");
    EXPECT_EQ(edit.Value(), 5);
}

TEST(NumberEdit, FormatChangesKeepTheValue)
{
    TNumberEdit edit;
    edit.SetValue(31);
    // A value set by code marks the edit as modified and puts the cursor at the end of the text.
    EXPECT_TRUE(edit.isModified());
    EXPECT_EQ(edit.cursorPosition(), edit.text().size());
    edit.SetNumMode(nmHex);
    EXPECT_EQ(edit.text(), "$0000001F");
    // Read in the old form before the prefix goes, so the value stays 31.
    edit.SetPrefix(false);
    EXPECT_EQ(edit.text(), "0000001F");
    // 16 bits limit the byte form to two groups; 31 is then 00 and 1F, or 0 and 31 in decimal.
    edit.SetBits(16);
    edit.SetBytes(true);
    EXPECT_EQ(edit.text(), "00_1F");
    edit.SetNumMode(nmDecimal);
    EXPECT_EQ(edit.text(), "  0_ 31");
    EXPECT_EQ(edit.Value(), 31);
    edit.SetBytes(false);
    EXPECT_EQ(edit.text(), "31");

    // The same value again does not mark the edit modified.
    edit.setModified(false);
    edit.SetValue(31);
    EXPECT_FALSE(edit.isModified());

    // A value beyond 32 bits survives reading back.
    edit.SetValue(3000000000LL);
    EXPECT_EQ(edit.Value(), 3000000000LL);
    EXPECT_FALSE(edit.CheckError());
    // setText goes past the key filter, so text that could not be typed gets in. It reads as 0,
    // and CheckError tells it from a real 0.
    edit.setText("abc");
    EXPECT_EQ(edit.Value(), 0);
    EXPECT_TRUE(edit.CheckError());
}

TEST(NumberEdit, KeyReleaseTakesTheTypedValueForSteps)
{
    TNumberEdit edit;
    edit.selectAll();
    QTest::keyClicks(&edit, "41");
    // The step starts from the 41 just typed, not from the 0 set before. A plain number edit has
    // no limits, so the next step may go below zero.
    edit.IncrementValue(1);
    EXPECT_EQ(edit.text(), "42");
    edit.IncrementValue(-50);
    EXPECT_EQ(edit.text(), "-8");
}

TEST(RangeEdit, ClampsValuesSetByCode)
{
    TRangeEdit edit;
    edit.SetMinValue(1);
    EXPECT_EQ(edit.text(), "1"); // 0 was clamped
    edit.SetMaxValue(99);
    edit.SetValue(150);
    EXPECT_EQ(edit.text(), "99");
    edit.SetValue(-5);
    EXPECT_EQ(edit.text(), "1");
    edit.SetValue(50);
    // Lowering the limit clamps the value already present, from 50 to 20.
    edit.SetMaxValue(20);
    EXPECT_EQ(edit.text(), "20");

    // Equal limits switch both clamping and the test off.
    edit.SetMinValue(5);
    edit.SetMaxValue(5);
    edit.SetValue(150);
    EXPECT_EQ(edit.text(), "150");
    // Text set directly is not clamped, and with equal limits CheckInput accepts it as well.
    edit.setText("-3");
    EXPECT_NO_THROW(edit.CheckInput());
    EXPECT_FALSE(edit.RangeError());
    EXPECT_EQ(edit.text(), "-3");
}

TEST(RangeEdit, CheckInputRefusesTypedValuesOutsideTheLimits)
{
    TRangeEdit edit;
    edit.SetMinValue(1);
    edit.SetMaxValue(99);
    // Entered through setText, because SetValue would clamp 150 to 99 and there would be nothing
    // to refuse.
    edit.setText("150");
    try {
        edit.CheckInput();
        ADD_FAILURE() << "no range error";
    } catch (const EUserRangeError& E) {
        EXPECT_EQ(E.Message(), "Range check error (1 .. 99)");
    }
    // The refused text stays in place for the user to correct, and RangeError remembers the failed
    // check.
    EXPECT_TRUE(edit.RangeError());
    EXPECT_EQ(edit.text(), "150");

    edit.RangeCheck = false;
    EXPECT_NO_THROW(edit.CheckInput());
    EXPECT_EQ(edit.text(), "99"); // written anew, clamped
    edit.RangeCheck = true;
    // The leading blank disappears because a successful check writes the value anew in the display
    // format.
    edit.setText(" 42");
    EXPECT_NO_THROW(edit.CheckInput());
    EXPECT_FALSE(edit.RangeError());
    EXPECT_EQ(edit.text(), "42");
}

TEST(RangeEdit, LeavingWithBadInputShowsTheErrorAndKeepsTheFocus)
{
    MessageBoxScript script;
    QWidget form;
    auto* first = new TRangeEdit(&form);
    auto* second = new TRangeEdit(&form);
    first->SetMinValue(1);
    first->SetMaxValue(99);
    second->SetMinValue(1);
    second->SetMaxValue(99);
    second->move(0, 40);
    form.show();
    form.activateWindow();
    // Real focus changes are tested here, and they need an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    first->setFocus(Qt::TabFocusReason);
    first->setText("150");
    // Leaving the first field runs its check, which shows the message and takes the focus back.
    second->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), first);
    ASSERT_EQ(script.Texts(), QStringList{"Range check error (1 .. 99)"});

    // Two fields with bad input do not pull the focus from each other: one box only.
    second->setText("0");
    first->setText("200");
    // The focus passes to the second field and back, so that field loses it with bad input too. A
    // check there would open another box; the count of 2 is the earlier message plus one.
    second->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(script.Texts().size(), 2);

    // Another window taking the focus is not leaving the field.
    SendFocusOut(first, Qt::ActiveWindowFocusReason);
    EXPECT_EQ(script.Texts().size(), 2);

    first->setText("7");
    second->setText("8");
    second->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), second);
    EXPECT_EQ(script.Texts().size(), 2);
}

// Sets up a number edit and an up-down button on the same parent, bound to each other, with a
// start value of 5. The object names matter, since the message about a double binding quotes them.
class NumUpDownTest : public ::testing::Test
{
protected:
    NumUpDownTest()
    {
        Edit = new TNumberEdit(&Form);
        Edit->setObjectName("edPort");
        Edit->setGeometry(10, 10, 50, 21);
        UpDown = new TNumUpDown(&Form);
        UpDown->setObjectName("udPort");
        UpDown->SetAssociate(Edit);
        Edit->SetValue(5);
    }

    // Owns both controls as their parent and deletes them, so the raw pointers below need no
    // delete.
    QWidget Form;
    TNumberEdit* Edit;
    TNumUpDown* UpDown;
};

TEST_F(NumUpDownTest, BindsBesideTheEdit)
{
    EXPECT_EQ(UpDown->Associate(), Edit);
    // Placed at the edit's right edge, 10 + 50 = 60, with its top and height. On the left side it
    // starts one button width before the edit, at 10 - 16 = -6.
    EXPECT_EQ(UpDown->geometry(), QRect(60, 10, 16, 21));
    UpDown->SetAlignButton(udLeft);
    EXPECT_EQ(UpDown->geometry(), QRect(-6, 10, 16, 21));
    // The halves overlap by the middle line.
    EXPECT_EQ(UpDown->UpRect(), QRect(0, 0, 16, 11));
    EXPECT_EQ(UpDown->DownRect(), QRect(0, 10, 16, 11));

    TNumUpDown second(&Form);
    second.setObjectName("udOther");
    try {
        second.SetAssociate(Edit);
        ADD_FAILURE() << "bound twice";
    } catch (const EQvError& E) {
        EXPECT_EQ(E.Message(), "edPort is already associated with udPort");
    }
    // The refused binding leaves the second button without an edit.
    EXPECT_EQ(second.Associate(), nullptr);

    // Only a number edit of the same parent is bound.
    QWidget otherParent;
    TNumberEdit foreign(&otherParent);
    // An unsuitable widget raises no error, but it does end the existing binding.
    UpDown->SetAssociate(&foreign);
    EXPECT_EQ(UpDown->Associate(), nullptr);
    QLineEdit plain(&Form);
    UpDown->SetAssociate(&plain);
    EXPECT_EQ(UpDown->Associate(), nullptr);
}

TEST_F(NumUpDownTest, ClicksAndKeysStepTheValue)
{
    QSignalSpy ups(UpDown, &TNumUpDown::UpClick);
    QSignalSpy downs(UpDown, &TNumUpDown::DownClick);
    // In a height of 21, y = 3 lies in the upper half and y = 18 in the lower one.
    QTest::mouseClick(UpDown, Qt::LeftButton, {}, QPoint(8, 3));
    EXPECT_EQ(Edit->text(), "6");
    QTest::keyClick(UpDown, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(Edit->text(), "5");
    QTest::keyClick(UpDown, Qt::Key_Plus);
    EXPECT_EQ(Edit->text(), "6");
    UpDown->Increment = 10;
    QTest::mouseClick(UpDown, Qt::LeftButton, {}, QPoint(8, 18));
    EXPECT_EQ(Edit->text(), "-4");
    // Keys count as clicks: one mouse click and one key press went each way. The size of Increment
    // does not change the number of signals.
    EXPECT_EQ(ups.count(), 2);
    EXPECT_EQ(downs.count(), 2);

    // Pressed on one half and released on the other: no step.
    QTest::mousePress(UpDown, Qt::LeftButton, {}, QPoint(8, 3));
    QTest::mouseRelease(UpDown, Qt::LeftButton, {}, QPoint(8, 18));
    EXPECT_EQ(Edit->text(), "-4");

    UpDown->setEnabled(false);
    QTest::mouseClick(UpDown, Qt::LeftButton, {}, QPoint(8, 3));
    EXPECT_EQ(Edit->text(), "-4");
}

TEST_F(NumUpDownTest, RangeEditStepsStayInRange)
{
    auto* range = new TRangeEdit(&Form);
    range->SetMinValue(2);
    range->SetMaxValue(12);
    // A separate button, as the one from the fixture stays bound to the plain number edit.
    TNumUpDown upDown(&Form);
    upDown.SetAssociate(range);
    range->SetValue(12);
    // The limits were given to the edit, not to the button, so a step past 12 or below 2 leaves
    // the value at the limit.
    upDown.StepUp();
    EXPECT_EQ(range->text(), "12");
    range->SetValue(2);
    upDown.StepDown();
    EXPECT_EQ(range->text(), "2");
}

} // namespace
