/*
 * Checks the text viewer from the bottom up: first the functions that need no window (decoding,
 * loading, line positioning, printer settings, filter conversion, wrapping and page layout), then
 * the dialog itself. The dialog tests write a file into a temporary directory, open it with
 * ShowTextFile and examine the one viewer that TextViewer returns. That viewer and the ini name
 * set by LoadPrinterSettings outlive a single call, so tests free the one and clear the other.
 * Answers to questions are queued before the call that raises them.
 */
#include "dialogs/ListSelectDlg.h"
#include "dialogs/ShowMemo.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/TestFiles.h"

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Sets the eight low bits, so that no button is left out unless a test passes its own set.
const TShowDlgButtons AllButtons = TShowDlgButtons::fromInt(0xFF);

// ---- Without widgets -------------------------------------------------------------------------------------------

TEST(ShowText, DecodesBytes)
{
    struct Case
    {
        const char* Name;
        QByteArray Bytes;
        int CodePage;
        bool Ok;
        QString Text;
    };
    // Code page 0 means automatic detection. Byte arrays with embedded NULs need an explicit
    // length, because construction from a plain literal stops at the first NUL. In the last case
    // the result is false, yet the text is still filled, with the Windows-1252 reading of the
    // byte.
    const Case cases[] = {
        {"NULs removed, trailing too", QByteArray("a\0b\0c\0\0", 7), 0, true, "abc"},
        {"UTF-16 without mark", QByteArray("L\0o\0g\0", 6), 0, true, "Log"},
        {"UTF-16LE mark, ASCII text", Utf16LEFile("Log\r\nx"), 0, true, "Log\r\nx"},
        {"UTF-16BE mark", QByteArray("\xFE\xFF\0A\0\xE4", 6), 0, true, QString::fromUtf8("Aä")},
        {"UTF-8 mark skipped", "\xEF\xBB\xBFh\xC3\xA4", 0, true, QString::fromUtf8("hä")},
        {"not UTF-8: Windows-1252", "h\xE4", 0, true, QString::fromUtf8("hä")},
        {"code page 1252", "h\xE4", 1252, true, QString::fromUtf8("hä")},
        {"code page 866", "\xE4", 866, true, QString::fromUtf8("ф")},
        {"code page UTF-8 skips its mark", "\xEF\xBB\xBFx", 65001, true, "x"},
        {"invalid for the code page", "h\xE4", 65001, false, QString::fromUtf8("hä")},
    };
    for (const Case& c : cases) {
        QString text;
        EXPECT_EQ(DecodeViewerText(c.Bytes, c.CodePage, text), c.Ok) << c.Name;
        EXPECT_EQ(text, c.Text) << c.Name;
    }
}

TEST(ShowText, LoadRefusesMissingAndHugeFiles)
{
    QTemporaryDir dir;
    QString text;
    EXPECT_EQ(LoadViewerText(dir.filePath("missing.log"), 0, text), TTextLoad::Failed);

    // A sparse file: nothing of it is read.
    QFile huge(dir.filePath("huge.log"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that must be refused. Growing the file with
    // resize avoids writing the data.
    ASSERT_TRUE(huge.resize(MaxViewerFileSize + 1));
    huge.close();
    EXPECT_EQ(LoadViewerText(huge.fileName(), 0, text), TTextLoad::Failed);
}

// A line counts as a target only if it is at least 1 and less than the number of lines. With 10
// lines, 9 is accepted but 10 is not: a request for the last line is treated like one beyond the
// text, and the viewer then puts the caret at the end.
TEST(ShowText, GoesToLineOnlyInsideTheText)
{
    struct Case
    {
        int LPos, Lines;
        bool Expected;
    };
    const Case cases[] = {{1, 1, false}, {0, 10, false},  {-1, 10, false}, {1, 2, true},
                          {9, 10, true}, {10, 10, false}, {11, 10, false}};
    for (const Case& c : cases)
        EXPECT_EQ(GoesToLine(c.LPos, c.Lines), c.Expected) << c.LPos << " of " << c.Lines;
}

TEST(ShowText, PrinterSettings)
{
    TPrinterSettings prt;
    // A value set beforehand shows that InitPrinterSettings fills in margins and font but leaves
    // Feed alone.
    prt.Feed = 7;
    InitPrinterSettings(prt);
    EXPECT_EQ(prt.Feed, 7);
    EXPECT_EQ(prt.Margins.Top, 150);
    EXPECT_EQ(prt.Margins.Bottom, 150);
    EXPECT_EQ(prt.Margins.Left, 200);
    EXPECT_EQ(prt.Margins.Right, 100);
    EXPECT_EQ(prt.FontName, "Courier New");
    EXPECT_EQ(prt.FontSize, 10);

    QTemporaryDir dir;
    const QString ini = dir.filePath("Quorvane.ini");
    // BottomMargin and RightMargin are left out on purpose, so they must still be 150 and 100
    // after loading. FontStyle is 259 = 256 + 3, of which only the 3 may count.
    WriteText(ini, "[Printer]\r\nPrinter=Office\r\nTopMargin=100\r\nLeftMargin=250\r\nFontName=Mono\r\n"
                   "FontSize=12\r\nFontStyle=259\r\nOrientation=1\r\n[Other]\r\nOrientation=2\r\n");
    LoadPrinterSettings(ini, "Printer", prt);
    EXPECT_EQ(ViewerIniName(), ini);
    EXPECT_EQ(prt.PrtName, "Office");
    EXPECT_EQ(prt.Margins.Top, 100);
    EXPECT_EQ(prt.Margins.Bottom, 150);
    EXPECT_EQ(prt.Margins.Left, 250);
    EXPECT_EQ(prt.Margins.Right, 100);
    EXPECT_EQ(prt.FontName, "Mono");
    EXPECT_EQ(prt.FontSize, 12);
    EXPECT_EQ(prt.FontStyle, fsBold | fsItalic); // low byte 3
    EXPECT_EQ(prt.Orientation, poLandscape);

    // This section has no Printer key. The printer name becomes empty instead of keeping "Office"
    // from the load before.
    LoadPrinterSettings(ini, "Other", prt);
    EXPECT_EQ(prt.Orientation, poPortrait); // 2 counts as 0
    EXPECT_EQ(prt.PrtName, "");

    prt.PrtName = "kept";
    // An empty file name leaves the settings untouched but still replaces the remembered ini name.
    // That also keeps later tests from using a file in this temporary directory.
    LoadPrinterSettings(QString(), "Printer", prt);
    EXPECT_EQ(ViewerIniName(), "");
    EXPECT_EQ(prt.PrtName, "kept");
}

TEST(ShowText, FileDialogFilter)
{
    // Each description and its pattern become one Qt filter: the semicolons inside a pattern turn
    // into spaces, and ";;" separates the filters.
    EXPECT_EQ(FileDialogFilter("Log files|*.log;*.txt|All files|*.*"), "Log files (*.log *.txt);;All files (*.*)");
    EXPECT_EQ(FileDialogFilter(""), "");
}

// Ten units per character.
int CharWidth(const QString& Text)
{
    return 10 * static_cast<int>(Text.size());
}

TEST(ShowText, WrapsLongLines)
{
    struct Case
    {
        QString Line;
        int Available;
        QStringList Segments;
    };
    // A segment must stay narrower than the available width, so 100 units hold 9 characters, not
    // 10. The break comes after the last space, backslash or brace that fits, or else between two
    // characters. Continuations start with "* ", which counts towards the width: at 80 units "*
    // efgh}" has 7 characters and is full.
    const Case cases[] = {
        {"short", 100, {"short"}},
        {"", 100, {""}},
        {"aaaa bbbb cccc dddd", 100, {"aaaa ", "* bbbb ", "* cccc ", "* dddd"}},
        {"ab\\cd\\efgh}ijk", 80, {"ab\\cd\\", "* efgh}", "* ijk"}},
        {"abcdefghijklmn", 100, {"abcdefghi", "* jklmn"}},
        // Not even "* " fits: one character per segment, and the line ends.
        {"abc", 15, {"a", "* b", "* c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapPrintLine(c.Line, c.Available, CharWidth), c.Segments) << qPrintable(c.Line);
}

TEST(ShowText, LaysOutPagesWithHeaders)
{
    TPrintGeometry geometry;
    geometry.PageWidth = 1000;
    geometry.PageHeight = 400;
    geometry.Margins = {100, 50, 100, 50}; // left, top, right, bottom
    geometry.LineHeight = 30;              // lines 33 apart; the text starts at 136, the last line at 334
    QStringList lines;
    for (int i = 1; i <= 6; ++i)
        lines << QString("line %1").arg(i);
    // This line has 91 characters, 910 units, but only 800 lie between the margins. The first
    // segment takes "x " and 15 words with their spaces, 77 characters; a 16th word would need 810
    // units. The other three words go to the continuation.
    lines << "x aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp qqqq rrrr";
    // The second argument is ignored, so each text measures ten units per character whatever is
    // passed there.
    const auto width = [](const QString& Text, bool) { return CharWidth(Text); };
    const QList<TPrintPage> pages = LayoutPrintPages(lines, geometry, "Title", "/var/log/a.log", width);
    ASSERT_EQ(pages.size(), 2);

    const TPrintPage& first = pages[0];
    ASSERT_GE(first.size(), 4);
    // Each page begins with four header items in fixed order: title, page number, file name and
    // rule. The body starts at index 4, which the checks below rely on.
    EXPECT_EQ(first[0].Text, "Title");
    EXPECT_EQ(first[0].X, 100);
    EXPECT_EQ(first[0].Y, 50);
    EXPECT_TRUE(first[0].Bold);
    EXPECT_EQ(first[1].Kind, TPrintItem::pkRightText);
    EXPECT_EQ(first[1].Text, "Page: 1");
    // For right-aligned text X is the right edge: page width 1000 less the margin of 100.
    EXPECT_EQ(first[1].X, 900);
    EXPECT_EQ(first[2].Text, "File: /var/log/a.log");
    EXPECT_EQ(first[2].Y, 83);
    EXPECT_EQ(first[3].Kind, TPrintItem::pkRule);
    // The rule lies two line steps below the top margin, 50 + 2 * 33 = 116, and the text begins 20
    // units under it.
    EXPECT_EQ(first[3].Y, 116);
    EXPECT_EQ(first[3].X2, 900);
    EXPECT_EQ(first[4].Text, "line 1");
    EXPECT_EQ(first[4].Y, 136);
    EXPECT_FALSE(first[4].Bold);
    // Six lines and the long line's first segment fill the page (the last at 334, below the limit 350).
    ASSERT_EQ(first.size(), 4 + 7);
    EXPECT_EQ(first.last().Y, 334);
    EXPECT_TRUE(first.last().Text.startsWith("x aaaa"));

    // The continuation goes on with its own header and page number.
    const TPrintPage& second = pages[1];
    EXPECT_EQ(second[1].Text, "Page: 2");
    EXPECT_EQ(second[4].Y, 136);
    EXPECT_TRUE(second[4].Text.startsWith("* ")) << qPrintable(second[4].Text);
    // Header texts are skipped by their bold flag, so only body lines are measured against the 800
    // units between the margins.
    for (const TPrintItem& item : second)
        if (item.Kind == TPrintItem::pkText && !item.Bold) {
            EXPECT_LT(CharWidth(item.Text), 800) << qPrintable(item.Text);
        }
}

// ---- The viewer ------------------------------------------------------------------------------------------------

class ShowTextViewer : public ::testing::Test
{
protected:
    // Runs before the fixture's members are destroyed, so the viewer is gone while the directory,
    // the settings and the message box script still exist. Some tests have already freed the
    // viewer by then, so the call has to cope with there being none.
    void TearDown() override { FreeTextViewer(); }

    QString Log(const QString& Name, const QByteArray& Bytes)
    {
        const QString name = Dir.filePath(Name);
        WriteBytes(name, Bytes);
        return name;
    }

    TShowTextDialog* Show(const QString& File, int Line, TShowDlgButtons Buttons = AllButtons,
                          const QString& Title = "Log")
    {
        // The section marker "==> Run" and the error marker "  *** " match the lines of RunLog;
        // the texts around them are the buttons' tool tips. The viewer is opened modeless, so the
        // call returns at once and the test can work with it.
        ShowTextFile(Title, File, "prev sect", "next sect", "==> Run", "prev err", "next err", "  *** ", "",
                     QPoint(-1, -1), Line, stShow, Buttons, Settings);
        return TextViewer();
    }

    // Block numbers start at 0, while the viewer and its status line count from 1.
    static int CaretLine(const TShowTextDialog* Viewer) { return Viewer->Memo->textCursor().block().blockNumber() + 1; }

    QTemporaryDir Dir;
    TPrinterSettings Settings;
    // Returns the queued answers in place of real message boxes and collects the texts shown. Each
    // test gets its own, so the list starts empty.
    MessageBoxScript Boxes;
};

const QByteArray RunLog = "==> Run 1\r\n"
                          "  copy a\r\n"
                          "  *** error one\r\n"
                          "==> Run 2\r\n"
                          "  copy b\r\n"
                          "  *** error two\r\n"
                          "  done\r\n";

TEST_F(ShowTextViewer, PositionsAndStatusLine)
{
    const QString log = Log("run.log", RunLog);
    TShowTextDialog* viewer = Show(log, 3);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), "Log [" + log + "]");
    EXPECT_EQ(viewer->LineCount(), 7);
    EXPECT_EQ(CaretLine(viewer), 3);
    EXPECT_EQ(viewer->StatusPanel(0), " Line: 3 of 8");
    FreeTextViewer();

    for (int line : {0, -1, 7}) {
        viewer = Show(log, line);
        EXPECT_EQ(CaretLine(viewer), 8) << line; // after the last line
        EXPECT_EQ(viewer->StatusPanel(0), " Line: 8 of 8") << line;
        FreeTextViewer();
    }

    viewer = Show(Log("one.log", "only line"), 1);
    EXPECT_TRUE(viewer->Memo->textCursor().atEnd());
}

TEST_F(ShowTextViewer, ToolBarShowsTheChosenButtons)
{
    TShowTextDialog* viewer = Show(Log("a.log", "x"), 1, sbOpen | sbPrint | sbError);
    struct Expect
    {
        QPushButton* Button;
        bool Shown;
    };
    // The entries are in the order of the tool bar from left to right, because the loop below adds
    // up the positions. sbError stands for both error buttons, and UpdateBtn is visible too
    // although only three flags are set.
    const Expect expected[] = {{viewer->OpenBtn, true},    {viewer->UpdateBtn, true},    {viewer->FontBtn, false},
                               {viewer->EncBtn, false},    {viewer->PrintBtn, true},     {viewer->DeleteBtn, false},
                               {viewer->SearchBtn, false}, {viewer->PrevSectBtn, false}, {viewer->NextSectBtn, false},
                               {viewer->PrevErrBtn, true}, {viewer->NextErrBtn, true}};
    int x = 2;
    for (const Expect& e : expected) {
        EXPECT_EQ(e.Button->isVisible(), e.Shown) << qPrintable(e.Button->text() + e.Button->toolTip());
        if (!e.Shown)
            continue;
        EXPECT_EQ(e.Button->x(), x) << qPrintable(e.Button->text() + e.Button->toolTip());
        // Neighbouring buttons overlap by one pixel, and hidden ones leave no gap. A button 80
        // wide at x = 2 puts the next visible one at 81.
        x += e.Button->width() - 1;
    }
    EXPECT_EQ(viewer->NextErrBtn->toolTip(), "next err");
}

TEST_F(ShowTextViewer, MissingFileShowsAnErrorAndNoWindow)
{
    const QString missing = Dir.filePath("none.log");
    TShowTextDialog* viewer = Show(missing, 1);
    ASSERT_NE(viewer, nullptr); // the modeless viewer stays, hidden
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(Boxes.Texts(), QStringList{"File: \"" + missing + "\" not found!"});
}

// Unlike a missing file, one that exists but cannot be loaded puts its error message into the
// memo.
TEST_F(ShowTextViewer, FileThatCannotBeLoaded)
{
    QFile huge(Dir.filePath("huge.log"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(MaxViewerFileSize + 1));
    huge.close();
    TShowTextDialog* viewer = Show(huge.fileName(), 1);
    EXPECT_EQ(viewer->Memo->toPlainText(), "*** Error loading file: \"" + huge.fileName() + "\"");
}

TEST_F(ShowTextViewer, SecondCallReloadsTheVisibleViewer)
{
    TShowTextDialog* viewer = Show(Log("a.log", "first"), 1, AllButtons, "First");
    const QString second = Log("b.log", "second\r\n");
    // While the viewer is visible, a second call replaces only the text and the file name in the
    // caption. The title and the button set passed with it are ignored.
    EXPECT_EQ(Show(second, 1, sbOpen, "Second"), viewer);
    EXPECT_EQ(viewer->Memo->toPlainText(), "second\n");
    EXPECT_EQ(viewer->Title(), "First");
    EXPECT_EQ(viewer->windowTitle(), "First [" + second + "]");
    EXPECT_TRUE(viewer->DeleteBtn->isVisible()); // buttons as they were
}

TEST_F(ShowTextViewer, SectionAndErrorNavigation)
{
    TShowTextDialog* viewer = Show(Log("run.log", RunLog), 1);
    // The caret stands at the start of the first line, where the first section starts.
    viewer->NextSection();
    EXPECT_EQ(viewer->Memo->textCursor().selectedText(), "==> Run");
    EXPECT_EQ(CaretLine(viewer), 1);
    viewer->NextSection();
    EXPECT_EQ(CaretLine(viewer), 4);
    EXPECT_EQ(viewer->StatusPanel(0), " Line: 4 of 8");
    viewer->NextSection();
    // A failed marker search reports in the second status panel and moves the caret to the end of
    // the text in the search direction. The next successful search clears the panel.
    EXPECT_EQ(viewer->StatusPanel(1), "No further sections!");
    EXPECT_TRUE(viewer->Memo->textCursor().atEnd());

    viewer->PrevError();
    EXPECT_EQ(viewer->StatusPanel(1), "");
    EXPECT_EQ(CaretLine(viewer), 6);
    // F3 goes on upward with the marker.
    viewer->SearchAgain(false);
    EXPECT_EQ(CaretLine(viewer), 3);
    viewer->PrevError();
    EXPECT_EQ(viewer->StatusPanel(1), "No further errors!");
    EXPECT_TRUE(viewer->Memo->textCursor().atStart());
    viewer->SearchAgain(true); // Shift+F3: downward
    EXPECT_EQ(CaretLine(viewer), 3);
    EXPECT_TRUE(Boxes.Texts().isEmpty());

    // A new find text replaces the marker as the thing to repeat. Its failure is reported in a
    // message box, not in the status panel.
    viewer->FindDialog->SetFindText("absent");
    viewer->SearchAgain(false);
    EXPECT_EQ(Boxes.Texts(), QStringList{"\"absent\" not found!"});
}

TEST_F(ShowTextViewer, SearchOptions)
{
    TShowTextDialog* viewer = Show(Log("s.log", "Copy copying copy\r\n"), -1);
    QTextCursor start(viewer->Memo->document());
    viewer->Memo->setTextCursor(start);
    // "Copy" at 0 fails on case and "copying" at 5 on the whole word, so the match is at 13.
    // Without those two options the search stops at 0.
    EXPECT_TRUE(viewer->SearchMemo(false, "copy", false, frDown | frMatchCase | frWholeWord));
    EXPECT_EQ(viewer->Memo->textCursor().selectionStart(), 13);
    viewer->Memo->setTextCursor(start);
    EXPECT_TRUE(viewer->SearchMemo(false, "copy", false, frDown));
    EXPECT_EQ(viewer->Memo->textCursor().selectionStart(), 0);
    EXPECT_FALSE(viewer->SearchMemo(false, "copy", true, frDown)); // reversed: upward from the start
    EXPECT_FALSE(viewer->SearchMemo(false, "", false, frDown));
}

TEST_F(ShowTextViewer, DeletingTheSelection)
{
    struct Case
    {
        bool ByKey;
        QByteArray Expected;
    };
    // With ByKey false the file is written back as UTF-8 with its mark, with ByKey true without
    // one. Both ways restore the CR LF line ends.
    const Case cases[] = {{false, "\xEF\xBB\xBFone\r\nthree\r\n"}, {true, "one\r\nthree\r\n"}};
    for (const Case& c : cases) {
        const QString log = Log("d.log", "one\r\ntwo\r\nthree\r\n");
        TShowTextDialog* viewer = Show(log, 2);
        QTextCursor cursor = viewer->Memo->textCursor();
        cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor);
        viewer->Memo->setTextCursor(cursor);

        // No must leave both file and selection as they are, since the second DeleteText works on
        // the same selection.
        Boxes.Queue(mrNo);
        viewer->DeleteText(c.ByKey);
        EXPECT_EQ(ReadBytes(log), "one\r\ntwo\r\nthree\r\n") << c.ByKey;

        Boxes.Queue(mrYes);
        viewer->DeleteText(c.ByKey);
        EXPECT_EQ(ReadBytes(log), c.Expected) << c.ByKey;
        EXPECT_TRUE(viewer->Memo->isReadOnly());
        FreeTextViewer();
    }
    // Two questions in each of the two cases.
    EXPECT_EQ(Boxes.Texts().count("Delete selected text?"), 4);
}

TEST_F(ShowTextViewer, RefusingToDeleteTheFileStillClosesAModalViewer)
{
    const QString log = Log("m.log", "text\r\n");
    bool seen = false;
    // The modal call below does not return until the viewer closes, so the click has to come from
    // a timer that fires inside the dialog's own event loop. Capturing by reference works because
    // the locals live until that call returns.
    QTimer::singleShot(0, [&] {
        auto* viewer = qobject_cast<TShowTextDialog*>(QApplication::activeModalWidget());
        if (!viewer)
            return;
        seen = true;
        Boxes.Queue(mrNo);
        viewer->DeleteBtn->click();
    });
    ShowTextFile("Log", log, QPoint(-1, -1), stModal, AllButtons, Settings, true);
    // Proves that the timer found the viewer and clicked; otherwise the checks below would say
    // nothing about the button.
    EXPECT_TRUE(seen);
    EXPECT_EQ(TextViewer(), nullptr); // freed after the modal run
    EXPECT_TRUE(QFile::exists(log));
    EXPECT_EQ(Boxes.Texts(), QStringList{"Delete file \"" + log + "\"?"});

    // Yes deletes it; a modeless viewer stays open.
    TShowTextDialog* viewer = Show(log, 1);
    Boxes.Queue(mrYes);
    viewer->DeleteBtn->click();
    EXPECT_FALSE(QFile::exists(log));
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->Memo->toPlainText(), "");
}

TEST_F(ShowTextViewer, CodePages)
{
    const QString log = Log("cp.log", "h\xE4\r\n");
    TShowTextDialog* viewer = Show(log, 1);
    EXPECT_EQ(viewer->Memo->toPlainText(), QString::fromUtf8("hä\n"));

    viewer->ShowCodePages();
    TListSelectDialog* list = viewer->ListSelectDialog;
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->GetItem(0), " Automatic");
    EXPECT_EQ(list->lbSelect->currentRow(), 0);
    EXPECT_EQ(list->MinWidth(), viewer->width() / 4);
    EXPECT_LE(list->height(), viewer->Memo->height());
    // The row is looked up by the code page number at the end of the entry, so the test does not
    // depend on the order of the list. It stays -1 if there is no such entry.
    int row866 = -1;
    for (int i = 0; i < list->Count(); ++i)
        if (list->GetItem(i).endsWith("(866)"))
            row866 = i;
    ASSERT_GE(row866, 0);
    list->lbSelect->setCurrentRow(row866);
    // The callback is called directly, and its argument is the code page, not the row.
    list->OnSelect()(866);
    EXPECT_EQ(viewer->CodePage(), 866);
    EXPECT_EQ(viewer->Memo->toPlainText(), QString::fromUtf8("hф\n"));

    // UTF-8 cannot read the byte: the system's code page reads it, and stays chosen.
    viewer->ChangeCodePage(65001);
    EXPECT_EQ(Boxes.Texts(), QStringList{"Invalid code page - Windows default is used!"});
    EXPECT_EQ(viewer->CodePage(), SystemAnsiCodePage);
    EXPECT_EQ(viewer->Memo->toPlainText(), QString::fromUtf8("hä\n"));

    // The byte is not valid UTF-8, so detection falls back to Windows-1252. The choice itself
    // remains 0, not the page that was detected.
    viewer->ChangeCodePage(0);
    EXPECT_EQ(viewer->Memo->toPlainText(), QString::fromUtf8("hä\n"));
    EXPECT_EQ(viewer->CodePage(), 0);
}

TEST_F(ShowTextViewer, WindowSettingsKeepTheFilesEncoding)
{
    const QString ini = Dir.filePath("Quorvane.ini");
    WriteBytes(ini, "[Main]\r\nName=M\xFCller\r\n[View]\r\nTop=40\r\nLeft=30\r\nHeight=300\r\nWidth=500\r\n"
                    "FontName=Monospace\r\nFontSize=12\r\nFontStyle=1\r\n");
    // Must come before the viewer is created: it sets the ini name from which the viewer takes the
    // position, size and font in [View].
    LoadPrinterSettings(ini, "Printer", Settings);
    TShowTextDialog* viewer = Show(Log("v.log", "x"), 1);
    EXPECT_EQ(viewer->width(), 500);
    EXPECT_EQ(viewer->height(), 300);
    EXPECT_EQ(viewer->Memo->font().pointSize(), 12);
    EXPECT_TRUE(viewer->Memo->font().bold());
    viewer->resize(520, 310);
    QFont font = viewer->Memo->font();
    font.setBold(false);
    font.setItalic(true);
    viewer->Memo->setFont(font);
    // Freeing the viewer writes its current size and font to the ini file, so the file can be
    // checked only after this.
    FreeTextViewer();

    const QByteArray bytes = ReadBytes(ini);
    EXPECT_TRUE(bytes.contains("Name=M\xFCller")) << bytes.constData(); // still Windows-1252
    EXPECT_TRUE(bytes.contains("Width=520"));
    EXPECT_TRUE(bytes.contains("Height=310"));
    EXPECT_TRUE(bytes.contains("FontSize=12"));
    EXPECT_TRUE(bytes.contains("FontStyle=2"));

    // (0, -1) at creation skips the window settings.
    ShowTextFile("Log", Dir.filePath("v.log"), QPoint(0, -1), stShow, AllButtons, Settings, true);
    EXPECT_NE(TextViewer()->width(), 520);
    // Clears the ini name before TearDown frees the viewer, and for the tests that follow.
    LoadPrinterSettings(QString(), QString(), Settings);
}

TEST_F(ShowTextViewer, PrintsToPdf)
{
    QByteArray text;
    // 200 lines give the printing code a longer text than the layout test does.
    for (int i = 0; i < 200; ++i)
        text += "line " + QByteArray::number(i) + " with some words to print\r\n";
    TShowTextDialog* viewer = Show(Log("p.log", text), 1);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = Dir.filePath("out.pdf");
    printer.setOutputFileName(pdf);
    // The printer is passed in with its output file already set, so no real device is needed. Only
    // the PDF signature is checked, not the page contents.
    viewer->PrintText(printer, false);
    EXPECT_TRUE(ReadBytes(pdf).startsWith("%PDF"));
}

} // namespace
