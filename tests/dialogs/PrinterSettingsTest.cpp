/*
 * Checks the printer defaults and what an INI section changes in them. InitPrinterSettings sets
 * the defaults, and LoadPrinterSettings then reads one named section over them and makes the file
 * the one ViewerIniName returns.
 */
#include "dialogs/PrinterSettings.h"

#include "tests/fakes/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(PrinterSettings, DefaultsAndLoading)
{
    TPrinterSettings prt;
    // Feed is set beforehand to show that InitPrinterSettings leaves it alone.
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

    // This section has no Printer key, so the name "Office" from the first load is cleared, not
    // kept.
    LoadPrinterSettings(ini, "Other", prt);
    EXPECT_EQ(prt.Orientation, poPortrait); // 2 counts as 0
    EXPECT_EQ(prt.PrtName, "");

    // An empty file name clears ViewerIniName but leaves the settings as they were.
    prt.PrtName = "kept";
    LoadPrinterSettings(QString(), "Printer", prt);
    EXPECT_EQ(ViewerIniName(), "");
    EXPECT_EQ(prt.PrtName, "kept");
}

} // namespace
