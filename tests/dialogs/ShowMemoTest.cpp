/*
 * Tests the text viewer, of which there is one at a time: ShowTextFile creates or reloads it,
 * TextViewer returns it and FreeTextViewer destroys it. A test writes a log with exact bytes into
 * a temporary folder, opens it at a line, and then checks the caret, the status line, the buttons
 * or the bytes left on disk. Boxes supplies the answers to questions, queued right before the
 * action that asks. Window settings are read when the viewer is created and written when it is
 * freed, so their test frees it before reading the file.
 */
#include "dialogs/ShowMemo.h"
#include "dialogs/ListSelectDlg.h"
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

const TShowDlgButtons AllButtons = TShowDlgButtons::fromInt(0xFF);

class ShowTextViewer : public ::testing::Test
{
protected:
    // Runs before the fixture's members are destroyed, so the viewer goes while its folder and
    // settings still exist, and the next test starts without one.
    void TearDown() override { FreeTextViewer(); }

    QString Log(const QString& Name, const QByteArray& Bytes)
    {
        // The bytes are written as given, since the tests depend on exact line ends and on
        // characters outside ASCII.
        const QString name = Dir.filePath(Name);
        WriteBytes(name, Bytes);
        return name;
    }

    // Opens File with the section and error markers that RunLog contains. Line counts from 1. The
    // viewer returned belongs to the module and is valid until FreeTextViewer.
    TShowTextDialog* Show(const QString& File, int Line, TShowDlgButtons Buttons = AllButtons,
                          const QString& Title = "Log")
    {
        TShowTextOptions options;
        options.Title = Title;
        options.TextFile = File;
        options.PrevSectionHint = "prev sect";
        options.NextSectionHint = "next sect";
        options.SectionMarker = "==> Run";
        options.PrevErrorHint = "prev err";
        options.NextErrorHint = "next err";
        options.ErrorMarker = "  *** ";
        options.Line = Line;
        options.Buttons = Buttons;
        options.PrtSettings = Settings;
        ShowTextFile(options);
        return TextViewer();
    }

    // Block numbers start at 0, the viewer's lines at 1.
    static int CaretLine(const TShowTextDialog* Viewer) { return Viewer->Memo->textCursor().block().blockNumber() + 1; }

    QTemporaryDir Dir;
    TPrinterSettings Settings;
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

    // 0, -1 and the number of the last line lead to the end of the text. The viewer is freed after
    // each so that the next one is created anew.
    for (int line : {0, -1, 7}) {
        viewer = Show(log, line);
        EXPECT_EQ(CaretLine(viewer), 8) << line; // after the last line
        EXPECT_EQ(viewer->StatusPanel(0), " Line: 8 of 8") << line;
        FreeTextViewer();
    }

    viewer = Show(Log("one.log", "only line"), 1);
    EXPECT_TRUE(viewer->Memo->textCursor().atEnd());
}

TEST_F(ShowTextViewer, PositionalParametersReachTheirPlaces)
{
    const QString log = Log("run.log", RunLog);
    Settings.PrtName = "Office";
    ShowTextFile("Log", log, "prev sect", "next sect", "==> Run", "prev err", "next err", "  *** ", "", QPoint(-1, -1),
                 5, stShow, AllButtons, Settings, 866);
    TShowTextDialog* viewer = TextViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->Title(), "Log");
    EXPECT_EQ(viewer->TextName(), log);
    EXPECT_EQ(CaretLine(viewer), 5);
    EXPECT_EQ(viewer->CodePage(), 866);
    EXPECT_EQ(viewer->PrevSectBtn->toolTip(), "prev sect");
    EXPECT_EQ(viewer->NextSectBtn->toolTip(), "next sect");
    EXPECT_EQ(viewer->PrevErrBtn->toolTip(), "prev err");
    EXPECT_EQ(viewer->NextErrBtn->toolTip(), "next err");
    viewer->PrevSection();
    EXPECT_EQ(viewer->Memo->textCursor().selectedText(), "==> Run");
    viewer->PrevError();
    EXPECT_EQ(viewer->Memo->textCursor().selectedText(), "  *** ");
}

TEST_F(ShowTextViewer, ToolBarShowsTheChosenButtons)
{
    // sbOpen brings both the open and the update button, sbError both error buttons.
    TShowTextDialog* viewer = Show(Log("a.log", "x"), 1, sbOpen | sbPrint | sbError);
    struct Expect
    {
        QPushButton* Button;
        bool Shown;
    };
    // Must be in the order of the tool bar, because the loop adds up the positions from left to
    // right.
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
        // Neighbours overlap by one pixel. Hidden buttons take no room, so the next visible one
        // moves up.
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

TEST_F(ShowTextViewer, FileThatCannotBeLoaded)
{
    QFile huge(Dir.filePath("huge.log"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over the limit. Resizing sets the length without writing the content. The error
    // then appears as the viewer's text, not in a box.
    ASSERT_TRUE(huge.resize(MaxViewerFileSize + 1));
    huge.close();
    TShowTextDialog* viewer = Show(huge.fileName(), 1);
    EXPECT_EQ(viewer->Memo->toPlainText(), "*** Error loading file: \"" + huge.fileName() + "\"");
}

TEST_F(ShowTextViewer, SecondCallReloadsTheVisibleViewer)
{
    TShowTextDialog* viewer = Show(Log("a.log", "first"), 1, AllButtons, "First");
    const QString second = Log("b.log", "second\r\n");
    // A visible viewer is used again: the file and the window caption change, while the title
    // "First" and the buttons stay from the first call. Line ends come out as a single \n.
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
    // A search without a result moves the caret to the end it was heading for and reports in the
    // status line. The next successful one clears that message.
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

    // Text from the find dialog replaces the marker for repeated searches, and then a miss is
    // reported in a box instead of the status line.
    viewer->FindDialog->SetFindText("absent");
    viewer->SearchAgain(false);
    EXPECT_EQ(Boxes.Texts(), QStringList{"\"absent\" not found!"});
}

TEST_F(ShowTextViewer, SearchOptions)
{
    TShowTextDialog* viewer = Show(Log("s.log", "Copy copying copy\r\n"), -1);
    // Line -1 put the caret at the end, so a downward search has to be started from the top.
    QTextCursor start(viewer->Memo->document());
    viewer->Memo->setTextCursor(start);
    EXPECT_TRUE(viewer->SearchMemo(false, "copy", false, frDown | frMatchCase | frWholeWord));
    // "Copy" at 0 fails on case and "copying" at 5 is no whole word, which leaves the last word at
    // 13. Without the two options the match is at 0.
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
    // Deleting without the key saves the text with a UTF-8 byte order mark in front; with the key
    // there is none. The \r\n line ends are kept in both.
    const Case cases[] = {{false, "\xEF\xBB\xBFone\r\nthree\r\n"}, {true, "one\r\nthree\r\n"}};
    for (const Case& c : cases) {
        const QString log = Log("d.log", "one\r\ntwo\r\nthree\r\n");
        TShowTextDialog* viewer = Show(log, 2);
        QTextCursor cursor = viewer->Memo->textCursor();
        cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor);
        viewer->Memo->setTextCursor(cursor);

        Boxes.Queue(mrNo);
        viewer->DeleteText(c.ByKey);
        EXPECT_EQ(ReadBytes(log), "one\r\ntwo\r\nthree\r\n") << c.ByKey;

        Boxes.Queue(mrYes);
        // No left the selection in place, so the same text is deleted now.
        viewer->DeleteText(c.ByKey);
        EXPECT_EQ(ReadBytes(log), c.Expected) << c.ByKey;
        EXPECT_TRUE(viewer->Memo->isReadOnly());
        FreeTextViewer();
    }
    EXPECT_EQ(Boxes.Texts().count("Delete selected text?"), 4);
}

TEST_F(ShowTextViewer, RefusingToDeleteTheFileStillClosesAModalViewer)
{
    const QString log = Log("m.log", "text\r\n");
    bool seen = false;
    // The modal call below blocks, so the click is queued first. If the viewer stayed open after
    // No, that call would not return.
    QTimer::singleShot(0, [&] {
        auto* viewer = qobject_cast<TShowTextDialog*>(QApplication::activeModalWidget());
        if (!viewer)
            return;
        seen = true;
        Boxes.Queue(mrNo);
        viewer->DeleteBtn->click();
    });
    ShowTextFile("Log", log, QPoint(-1, -1), stModal, AllButtons, Settings, true);
    // Shows that the timer really found the viewer; otherwise the checks that follow would prove
    // little.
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
    // The byte E4 is "ä" in Windows-1252 and "ф" in code page 866, so the text shows which one was
    // used.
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
    // The row is looked up by its number in brackets, so the test does not depend on the order of
    // the list.
    int row866 = -1;
    for (int i = 0; i < list->Count(); ++i)
        if (list->GetItem(i).endsWith("(866)"))
            row866 = i;
    ASSERT_GE(row866, 0);
    list->lbSelect->setCurrentRow(row866);
    // Calls the handler directly with the code page, in place of a user's choice in the list.
    list->OnSelect()(866);
    EXPECT_EQ(viewer->CodePage(), 866);
    EXPECT_EQ(viewer->Memo->toPlainText(), QString::fromUtf8("hф\n"));

    // UTF-8 cannot read the byte: the system's code page reads it, and stays chosen.
    viewer->ChangeCodePage(65001);
    EXPECT_EQ(Boxes.Texts(), QStringList{"Invalid code page - Windows default is used!"});
    EXPECT_EQ(viewer->CodePage(), SystemAnsiCodePage);
    EXPECT_EQ(viewer->Memo->toPlainText(), QString::fromUtf8("hä\n"));

    viewer->ChangeCodePage(0);
    EXPECT_EQ(viewer->Memo->toPlainText(), QString::fromUtf8("hä\n"));
    // 0 stands for automatic and is reported as such, not as the code page that was found.
    EXPECT_EQ(viewer->CodePage(), 0);
}

TEST_F(ShowTextViewer, WindowSettingsKeepTheFilesEncoding)
{
    const QString ini = Dir.filePath("Quorvane.ini");
    // The byte FC is not valid UTF-8. If the viewer rewrote the settings as UTF-8, this name in a
    // section it does not own would change.
    WriteBytes(ini, "[Main]\r\nName=M\xFCller\r\n[View]\r\nTop=40\r\nLeft=30\r\nHeight=300\r\nWidth=500\r\n"
                    "FontName=Monospace\r\nFontSize=12\r\nFontStyle=1\r\n");
    // The one call that names the settings file, so it has to come before the viewer is created
    // for the [View] values to apply.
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
    // Freeing the viewer writes its size and font back, so the file is read after this. FontStyle
    // was 1 for bold and becomes 2 for italic.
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
    // Takes the settings file out of use again, since it disappears with the temporary folder.
    LoadPrinterSettings(QString(), QString(), Settings);
}

TEST_F(ShowTextViewer, PrintsToPdf)
{
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "line " + QByteArray::number(i) + " with some words to print\r\n";
    TShowTextDialog* viewer = Show(Log("p.log", text), 1);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = Dir.filePath("out.pdf");
    // Set before printing, so the output goes to the PDF and no printer is needed.
    printer.setOutputFileName(pdf);
    viewer->PrintText(printer, false);
    // Checks the signature at the start, which proves that a PDF was written but says nothing of
    // its pages.
    EXPECT_TRUE(ReadBytes(pdf).startsWith("%PDF"));
}

} // namespace
