/*
 * Exercises the memo dialog from its helper functions up to the modal call. Splitting into lines
 * and choosing a width are tested as plain functions, then a dialog is loaded with Setup and read
 * with Collect, without being shown. The last argument of both switches between plain text and
 * comma text, so each test passes the same value to the pair. The final test runs EditMemoText and
 * answers the dialog from a timer.
 */
#include "dialogs/MemoDialog.h"

#include "tests/fakes/TestLists.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(MemoDialog, LinesDropOnlyTheEmptyPlaceAfterAFinalBreak)
{
    // A break ends a line instead of separating two, so "a\n\n" gives "a" and one empty line, not
    // two.
    EXPECT_EQ(MemoLines(""), L({}));
    EXPECT_EQ(MemoLines("a"), L({"a"}));
    EXPECT_EQ(MemoLines("a\nb\n"), L({"a", "b"}));
    EXPECT_EQ(MemoLines("a\n\n"), L({"a", ""}));
    EXPECT_EQ(MemoLines("\n"), L({""}));
}

TEST(MemoDialog, ClientWidthGrowsToTheWidestLineWithinHalfTheWorkArea)
{
    EXPECT_EQ(MemoClientWidth(301, 100, 1920), 301);
    // The widest line gets a tenth on top: 500 becomes 550. For 100 the result of 110 is below the
    // current 301, and 1650 is cut to 1920 / 2 = 960.
    EXPECT_EQ(MemoClientWidth(301, 500, 1920), 550);
    EXPECT_EQ(MemoClientWidth(301, 1500, 1920), 960);
}

TEST(MemoDialog, PlainTextComesBackInLinesEndedByCrLf)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"", ""}, {"a\r\nb", "a\r\nb\r\n"}, {"a\r\nb\r\n", "a\r\nb\r\n"}, {"x\r\n\r\n", "x\r\n\r\n"}};
    for (const Case& c : cases) {
        TMemoDialog dlg;
        dlg.Setup(QPoint(-1, -1), "T", "D", c.in, false);
        const QString out = dlg.Collect(false);
        EXPECT_EQ(out, c.out) << c.in;
        // Fed back in, the text does not grow by another line each time.
        dlg.Setup(QPoint(-1, -1), "T", "D", out, false);
        EXPECT_EQ(dlg.Collect(false), out) << c.in;
    }
}

TEST(MemoDialog, CommaTextIsShownOnePerLine)
{
    TMemoDialog dlg;
    // A blank separates items just as a comma does, while the quotes keep the blank inside the
    // second one.
    dlg.Setup(QPoint(-1, -1), "Title", "Recipients", "a@x.org,\"Jo Doe <j@x.org>\" b@y.org", true);
    EXPECT_EQ(dlg.windowTitle(), "Title");
    EXPECT_EQ(dlg.Memo->toolTip(), "Recipients");
    EXPECT_EQ(dlg.Memo->toPlainText(), "a@x.org\nJo Doe <j@x.org>\nb@y.org");
    EXPECT_EQ(dlg.Memo->textCursor().position(), dlg.Memo->toPlainText().size());
    dlg.Memo->setPlainText("one\ntwo words\n");
    EXPECT_EQ(dlg.Collect(true), "one,\"two words\"");
}

TEST(MemoDialog, LongLinesWidenTheDialogUpToHalfTheWorkAreaAndWrap)
{
    const QString line(200, u'x');
    TMemoDialog dlg;
    dlg.Setup(QPoint(0, 0), "T", "D", line + "\r\n" + line, false);
    const int widest = dlg.Memo->fontMetrics().horizontalAdvance(line);
    const int half = QApplication::primaryScreen()->availableGeometry().width() / 2;
    EXPECT_EQ(dlg.width(), std::min(widest * 110 / 100, half));
    EXPECT_EQ(dlg.Memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST(MemoDialog, EditMemoTextReturnsTheEditedTextOnOk)
{
    QString text = "first";
    // Queued first, because EditMemoText blocks; the lambda runs inside its event loop.
    QTimer::singleShot(0, [] {
        if (auto* dlg = qobject_cast<TMemoDialog*>(QApplication::activeModalWidget())) {
            dlg->Memo->appendPlainText("second");
            dlg->OKBtn->click();
        }
    });
    EXPECT_TRUE(EditMemoText(QPoint(-1, -1), "T", "D", text));
    EXPECT_EQ(text, "first\r\nsecond\r\n");
}

} // namespace
