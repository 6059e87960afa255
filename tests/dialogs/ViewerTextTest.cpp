/*
 * Runs the viewer's text functions on small inputs: decoding bytes, loading files, checking a line
 * jump and converting a file filter. The tables are checked with EXPECT, so a failing row is
 * reported with its name or numbers and the later rows still run.
 */
#include "dialogs/ViewerText.h"

#include "tests/fakes/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(ViewerText, DecodesBytes)
{
    struct Case
    {
        const char* Name;
        QByteArray Bytes;
        int CodePage;
        bool Ok;
        QString Text;
    };
    // Rows holding NUL bytes give their length, since QByteArray would end a plain literal at the
    // first NUL.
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
        // Compared for the refused row too: 0xE4 alone is not valid UTF-8, so 65001 returns false,
        // yet the text must still arrive as "hä".
        EXPECT_EQ(text, c.Text) << c.Name;
    }
}

TEST(ViewerText, LoadRefusesMissingHugeAndSpecialFiles)
{
    QTemporaryDir dir;
    QString text;
    EXPECT_EQ(LoadViewerText(dir.filePath("missing.log"), 0, text), TTextLoad::Failed);
    // A FIFO under a log's name is refused at once instead of waiting for a writer.
    const QString fifo = dir.filePath("fifo.log");
    // An ASSERT, because without the FIFO the load would fail as for a missing file and prove
    // nothing.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(LoadViewerText(fifo, 0, text), TTextLoad::Failed);

    // A sparse file: nothing of it is read.
    QFile huge(dir.filePath("huge.log"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over the limit.
    ASSERT_TRUE(huge.resize(MaxViewerFileSize + 1));
    huge.close();
    EXPECT_EQ(LoadViewerText(huge.fileName(), 0, text), TTextLoad::Failed);
}

TEST(ViewerText, GoesToLineOnlyInsideTheText)
{
    struct Case
    {
        int LPos, Lines;
        bool Expected;
    };
    // Accepted are 1 to Lines - 1: of 10 lines, 9 passes and 10 does not, so a single line allows
    // no jump.
    const Case cases[] = {{1, 1, false}, {0, 10, false},  {-1, 10, false}, {1, 2, true},
                          {9, 10, true}, {10, 10, false}, {11, 10, false}};
    for (const Case& c : cases)
        EXPECT_EQ(GoesToLine(c.LPos, c.Lines), c.Expected) << c.LPos << " of " << c.Lines;
}

TEST(ViewerText, FileDialogFilter)
{
    // Names and patterns alternate between bars; semicolons inside a pattern become spaces, and
    // ";;" separates Qt's entries.
    EXPECT_EQ(FileDialogFilter("Log files|*.log;*.txt|All files|*.*"), "Log files (*.log *.txt);;All files (*.*)");
    EXPECT_EQ(FileDialogFilter(""), "");
}

} // namespace
