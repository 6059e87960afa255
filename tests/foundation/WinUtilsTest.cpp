/*
 * Tests window placement, monitor choice, line counting, the code page list and the shutdown
 * helpers. The first four are plain calls checked against tables or rules. The shutdown tests run
 * against a mock logind started for each test: a helper is called, then TakeActions tells what
 * reached the mock. Where a prompt matters, MessageBoxScript supplies the answers and records the
 * boxes shown.
 */
#include "foundation/WinUtils.h"
#include "platform/Power.h"
#include "platform/WinErrors.h"
#include "tests/fakes/LogindMock.h"
#include "tests/fakes/MessageBoxScript.h"

#include <gtest/gtest.h>

namespace {

TEST(WinUtilsWorkArea, KeepInWorkAreaMovesInRightLeftBottomTopOrder)
{
    struct Case
    {
        const char* Name;
        QRect WorkArea;
        int Left, Top, Height, Width;
        int ExpectedLeft, ExpectedTop;
    };
    const QRect area(0, 0, 1000, 800);
    // A window that must move keeps a gap of 20 to the left, right or top edge and 30 to the
    // bottom; one that fits stays put even inside that gap. The order of moves matters for "larger
    // than the area": 10 + 1200 passes 1000, giving 1000 - 1200 - 20 = -220, and the left check
    // that follows turns this into 20. "Touching" ends at exactly 700 + 300 = 1000, so
    // QRect::right(), which returns 999, would be the wrong limit.
    const Case cases[] = {
        {"inside", area, 100, 100, 200, 300, 100, 100},
        {"touching the right edge", area, 700, 100, 200, 300, 700, 100},
        {"right edge beyond", area, 900, 100, 200, 300, 1000 - 300 - 20, 100},
        {"left of the area", area, -50, 100, 200, 300, 20, 100},
        {"below the bottom", area, 100, 700, 200, 300, 100, 800 - 200 - 30},
        {"above the top", area, 100, -5, 200, 300, 100, 20},
        // Height comes before Width: a tall, narrow window must not be judged by its height.
        {"height before width", area, 600, 100, 500, 100, 600, 100},
        {"wide and low", area, 600, 100, 100, 500, 1000 - 500 - 20, 100},
        {"larger than the area", area, 10, 10, 900, 1200, 20, 20},
        {"second monitor", QRect(1920, 0, 1280, 984), 3100, 900, 100, 200, 3200 - 200 - 20, 984 - 100 - 30},
        {"monitor left of the primary", QRect(-1280, 0, 1280, 1024), -1300, 10, 100, 200, -1260, 10},
    };
    for (const Case& c : cases) {
        // KeepInWorkArea changes both coordinates in place, so it works on copies.
        int left = c.Left;
        int top = c.Top;
        KeepInWorkArea(c.WorkArea, left, top, c.Height, c.Width);
        EXPECT_EQ(left, c.ExpectedLeft) << c.Name;
        EXPECT_EQ(top, c.ExpectedTop) << c.Name;
    }
}

TEST(WinUtilsWorkArea, NearestMonitor)
{
    const QList<QRect> monitors{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024), QRect(-1280, 200, 1280, 800)};
    struct Case
    {
        QPoint Point;
        int Expected;
    };
    // Points outside all monitors go to the closest one. (1925, 1050) lies about 6 to the right of
    // monitor 0 but 27 below monitor 1, so 0 wins; (2000, 1070) is about 81 from monitor 0 and 47
    // from monitor 1, so 1 wins.
    const Case cases[] = {{{10, 10}, 0},   {{1919, 1079}, 0}, {{1920, 0}, 1},   {{5000, 500}, 1},   {{-10, 300}, 2},
                          {{-10, 100}, 0}, {{2000, 1070}, 1}, {{100, -500}, 0}, {{-2000, 1500}, 2}, {{1925, 1050}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(NearestMonitor(monitors, c.Point), c.Expected) << c.Point.x() << "," << c.Point.y();
    // With no monitors there is no valid index, and callers have to expect -1.
    EXPECT_EQ(NearestMonitor({}, QPoint(0, 0)), -1);
}

TEST(WinUtilsText, CountTextLines)
{
    struct Case
    {
        const char* Text;
        int Lines;
    };
    // The count is the number of CR LF pairs plus one, so a trailing pair opens another, empty
    // line. A lone CR or LF does not break a line.
    const Case cases[] = {{"", 1},         {"one", 1},        {"one\r\ntwo", 2}, {"one\r\n", 2},
                          {"\r\n\r\n", 3}, {"lone\nfeed", 1}, {"cr\ronly", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CountTextLines(QString::fromLatin1(c.Text)), c.Lines) << c.Text;
}

TEST(WinUtilsCodePages, ListIsSortedWithTheFirstEntryOnTop)
{
    // A leftover entry shows that the list is replaced: its text lacks the " - (42)" ending that
    // the loop below demands.
    QList<TCodePageEntry> list{{QStringLiteral("old entry"), 42}};
    ASSERT_TRUE(GetCodePageList(list, QStringLiteral("Automatic")));
    ASSERT_GT(list.size(), 10);
    // The leading blank makes the entry sort before the others. Its code page 0 marks it, which is
    // why no later entry may have 0.
    EXPECT_EQ(list.first().Text, QStringLiteral(" Automatic"));
    EXPECT_EQ(list.first().CodePage, 0u);
    for (qsizetype i = 1; i < list.size(); ++i) {
        EXPECT_NE(list[i].CodePage, 0u) << list[i].Text.toStdString();
        EXPECT_LE(QString::compare(list[i - 1].Text, list[i].Text, Qt::CaseInsensitive), 0)
            << list[i].Text.toStdString();
        EXPECT_TRUE(list[i].Text.endsWith(QStringLiteral(" - (%1)").arg(list[i].CodePage)))
            << list[i].Text.toStdString();
        EXPECT_FALSE(CodePageIconvName(list[i].CodePage).isEmpty());
    }
    // Looks for the page number first and then compares the text, so both a missing page and a
    // wrong name give false.
    auto has = [&](unsigned page, const char* text) {
        for (const TCodePageEntry& e : list)
            if (e.CodePage == page)
                return e.Text == QString::fromLatin1(text);
        return false;
    };
    EXPECT_TRUE(has(1252, "ANSI - Latin I - (1252)"));
    EXPECT_TRUE(has(65001, "UTF-8 - (65001)"));
    EXPECT_TRUE(has(850, "OEM - Multilingual Latin I - (850)"));

    // An empty first text adds no entry, so the list is one shorter and starts with a real code
    // page.
    QList<TCodePageEntry> plain;
    ASSERT_TRUE(GetCodePageList(plain, QString()));
    EXPECT_EQ(plain.size(), list.size() - 1);
    EXPECT_NE(plain.first().CodePage, 0u);
}

// The shutdown helpers against a mock logind: the real one is never asked.
class WinUtilsShutdown : public ::testing::Test
{
protected:
    // The session name given here is the one that a log off must pass to TerminateSession.
    void SetUp() override { StartLogindForTest(Logind, QStringLiteral("c3")); }

    TLogindMock Logind;
};

TEST_F(WinUtilsShutdown, ActionsWithoutPrompt)
{
    // Given no answers, since an empty prompt text must not open a box; Shown proves that at the
    // end.
    MessageBoxScript script;
    const unsigned planned = 0x80000000u;
    EXPECT_TRUE(DoExitWindows(QString(), ExitFlags::LogOff | ExitFlags::ForceIfHung, planned));
    // TakeActions also empties the record: each later check expects just the action of the call
    // before it. The False in the power actions is logind's interactive argument, so logind asks
    // for no authorization.
    EXPECT_EQ(Logind.TakeActions(), "TerminateSession \"c3\"");
    EXPECT_TRUE(DoShutdownSystem(QString(), false, planned));
    EXPECT_EQ(Logind.TakeActions(), "PowerOff False");
    EXPECT_TRUE(DoShutdownSystem(QString(), true, planned));
    EXPECT_EQ(Logind.TakeActions(), "Reboot False");
    EXPECT_TRUE(DoExitWindows(QString(), ExitFlags::Reboot | ExitFlags::Force, planned));
    EXPECT_EQ(Logind.TakeActions(), "Reboot False");
    EXPECT_TRUE(DoExitWindows(QString(), ExitFlags::PowerOff, planned));
    EXPECT_EQ(Logind.TakeActions(), "PowerOff False");
    EXPECT_TRUE(script.Shown().isEmpty()) << "no prompt, no box";
}

TEST_F(WinUtilsShutdown, PromptAnsweredNoDoesNothing)
{
    // Answers are used in the order of the calls: two refusals, then a consent.
    MessageBoxScript script({mrNo, mrNo, mrYes});
    EXPECT_FALSE(DoShutdownSystem(QStringLiteral("Shut down now?"), false, 0));
    EXPECT_FALSE(DoExitWindows(QStringLiteral("Log off now?"), ExitFlags::LogOff, 0));
    EXPECT_EQ(Logind.TakeActions(), "");

    EXPECT_TRUE(DoShutdownSystem(QStringLiteral("Restart now?"), true, 0));
    EXPECT_EQ(Logind.TakeActions(), "Reboot False");
    // The element access below needs at least one entry, so a wrong count must end the test here.
    ASSERT_EQ(script.Shown().size(), 3);
    EXPECT_EQ(script.Shown()[0].DlgType, mdtConfirm);
    EXPECT_EQ(script.Texts(), (QStringList{"Shut down now?", "Log off now?", "Restart now?"}));
}

TEST_F(WinUtilsShutdown, RefusalIsReportedWithTheSystemText)
{
    // Replaces the mock's PowerOff, which takes one boolean, with a version that raises an access
    // error.
    ASSERT_TRUE(Logind.AddMethod(QStringLiteral("PowerOff"), QStringLiteral("b"), QString(),
                                 QStringLiteral("raise dbus.exceptions.DBusException('Not allowed', "
                                                "name='org.freedesktop.DBus.Error.AccessDenied')")));
    TPowerResult failure;
    EXPECT_FALSE(DoShutdownSystem(QString(), false, 0, &failure));
    // The D-Bus refusal arrives as PrivilegeNotHeld, not as AccessDenied, and the message text is
    // passed on unchanged.
    EXPECT_EQ(failure.Error, WinError::PrivilegeNotHeld);
    EXPECT_EQ(failure.Text, QStringLiteral("Not allowed"));
}

} // namespace
