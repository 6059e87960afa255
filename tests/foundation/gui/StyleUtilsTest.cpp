/*
 * Switches the application between its start-up style and a dark one and checks that style,
 * palette and colour look-ups change together. Setting the dark name only chooses the target;
 * SetStyleMode or ApplyWindowsStyleMode makes the switch, so the name has to come first. The style
 * belongs to the whole process, which is why the fixture puts it back after each test.
 */
#include "foundation/gui/StyleUtils.h"

#include "platform/gui/DarkStyle.h"
#include "tests/fakes/FakeColorScheme.h"
#include "tests/fakes/LogCapture.h"

#include <QApplication>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

// Asks the application anew on each call, so a test that needs the start-up name must store it
// before it switches.
QString ActiveStyle()
{
    return StyleName(QApplication::style());
}

// Every test starts and ends with the start-up style active and both names pointing at it.
class StyleUtilsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Dark mode goes off first: only then does ActiveStyle() give the start-up name. In the
        // other order the dark style's own name would be stored again.
        SetStyleMode(false);
        SetDarkStyleName(ActiveStyle());
    }
};

TEST(ColorDistanceTest, FollowsTheRootMeanSquareOfTheChannels)
{
    struct Case
    {
        TColor a, b;
        int expected;
    };
    // The results are rounded, not cut: 1.73 gives 2. A system colour against a plain one gives
    // 255 whatever the two would look like.
    const Case cases[] = {
        {0x000000, 0x000000, 0},      {0x000000, 0xFFFFFF, 255}, {0x000000, 0x000003, 2}, // sqrt(9/3) = 1.73
        {0x000000, 0x0000FF, 147},                                                        // sqrt(255^2/3) = 147.2
        {0x102030, 0x112233, 2},                                                          // sqrt((9 + 4 + 1)/3) = 2.16
        {0x000000, 0x050505, 5},      {0xA07000, 0x353535, 77}, // sqrt((53^2 + 59^2 + 107^2)/3) = 76.9
        {clBtnFace, 0xF0F0F0, 255},                             // exactly one system colour
        {0xF0F0F0, clHighlight, 255}, {clBtnFace, clBtnFace, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorDistance(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
}

TEST_F(StyleUtilsTest, DarkBeforeAnyDarkNameKeepsTheStartupStyle)
{
    const QString startup = ActiveStyle();
    QStyle* style = QApplication::style();
    SetStyleMode(true);
    EXPECT_EQ(ActiveStyle(), startup);
    EXPECT_EQ(QApplication::style(), style);
    EXPECT_TRUE(IsPlainStyleActive());
}

TEST_F(StyleUtilsTest, SwitchesToTheDarkStyleAndBack)
{
    const QString startup = ActiveStyle();
    // Taken before the switch, which replaces the palette, to prove at the end that the old one is
    // back.
    const QColor startupWindow = QApplication::palette().color(QPalette::Window);
    SetDarkStyleName(QStringLiteral("Windows10 Dark"));

    SetStyleMode(true);
    EXPECT_EQ(ActiveStyle(), QStringLiteral("Windows10 Dark"));
    EXPECT_FALSE(IsPlainStyleActive());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x35, 0x35, 0x35));
    // The second argument is the colour returned while the plain style is active; 0x123456 is none
    // of the dark colours, so the result shows which way was taken.
    EXPECT_EQ(GetStyleColor(TStyleColor::scPanel, 0x123456), 0x353535);
    EXPECT_EQ(GetStyleColor(TStyleColor::scHintGradientEnd, 0x123456), 0xDA822A); // #2a82da as BGR
    EXPECT_EQ(GetStyleFontColor(TStyleFont::sfComboBoxItemDisabled, 0x123456), 0x7F7F7F);
    EXPECT_EQ(GetStyleSystemColor(clBtnFace), 0x353535);
    EXPECT_EQ(GetStyleSystemColor(0x00A07000), 0x00A07000);
    // Different system colours are as far apart as the dark palette draws them: highlight #2a82da against
    // button #353535.
    EXPECT_EQ(ColorDistance(clHighlight, clBtnFace), 105);

    // The name is compared without regard to case: no second style is made.
    QStyle* dark = QApplication::style();
    SetDarkStyleName(QStringLiteral("WINDOWS10 DARK"));
    SetStyleMode(true);
    EXPECT_EQ(QApplication::style(), dark);

    SetStyleMode(false);
    EXPECT_EQ(ActiveStyle(), startup);
    EXPECT_TRUE(IsPlainStyleActive());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), startupWindow);
    EXPECT_EQ(GetStyleColor(TStyleColor::scPanel, 0x123456), 0x123456);
    EXPECT_EQ(GetStyleFontColor(TStyleFont::sfListItemTextNormal, 0x800000), 0x800000);
    // In plain mode the system colour comes back as its own code, not resolved to a palette
    // colour.
    EXPECT_EQ(GetStyleSystemColor(clBtnFace), clBtnFace);
}

TEST_F(StyleUtilsTest, AnUnknownStyleLeavesTheActiveOneAndWarns)
{
    QStringList warnings;
    const QString startup = ActiveStyle();
    {
        const TLogCapture log;
        SetDarkStyleName(QStringLiteral("No Such Style"));
        SetStyleMode(true);
        warnings = log.Warnings();
    }

    EXPECT_EQ(ActiveStyle(), startup);
    // Stops the test here if there is no warning, since first() needs a list that is not empty.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("No Such Style")));
}

TEST_F(StyleUtilsTest, FollowsTheDesktopColourScheme)
{
    struct Case
    {
        int scheme;
        bool dark;
    };
    const Case cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (const Case& c : cases) {
        TFakeColorScheme portal(c.scheme);
        EXPECT_EQ(IsWindowsDarkMode(), c.dark) << c.scheme;
    }

    // Without this name the dark mode would lead to the start-up style, which TearDown leaves as
    // the dark name.
    SetDarkStyleName(QStringLiteral("Windows10 Dark"));
    {
        TFakeColorScheme portal(1);
        ApplyWindowsStyleMode();
        EXPECT_EQ(ActiveStyle(), QStringLiteral("Windows10 Dark"));
    }
    {
        // Relies on the block above having left the dark style active, so this is a real switch
        // back.
        TFakeColorScheme portal(-1);
        ApplyWindowsStyleMode();
        EXPECT_TRUE(IsPlainStyleActive());
    }
}

TEST(TColorTest, ConvertsBgrAndResolvesSystemColours)
{
    // The lowest byte is red: 0xF0CAA6 is blue F0, green CA, red A6.
    EXPECT_EQ(TColorToQColor(0xF0CAA6), QColor(0xA6, 0xCA, 0xF0));
    EXPECT_EQ(QColorToTColor(QColor(0xA6, 0xCA, 0xF0)), 0xF0CAA6);
    EXPECT_EQ(TColorToQColor(clHighlight), QApplication::palette().color(QPalette::Highlight));
    EXPECT_EQ(TColorToQColor(clGrayText), QApplication::palette().color(QPalette::Disabled, QPalette::Text));
}

} // namespace
