/*
 * Tests the status popup in three ways: its size calculation as a plain function, the dialog
 * object set up and shown directly, and the program-wide calls ShowInfo, ShowInfoStatus and
 * InfoDialog. Options made by one helper decide which buttons and status lines appear and where
 * the popup stands. ShowInfo blocks until the popup closes, so the tests that use it queue a
 * callback first, which finds the open popup, acts on it and closes it. The layout tests work with
 * fixed metrics and need no window.
 */
#include "qvwatchdog/gui/ShowInfoDialog.h"
#include "dialogs/ListSelectDlg.h"
#include "tests/fakes/MisplacedControls.h"
#include "tests/fakes/UnconnectedControls.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace QvWatchdog;

namespace {

// Five lines parted by carriage return and line feed, long enough to test a popup that has to grow
// with its text.
const QString FiveLines = "1st Directory: /home/ann/Documents\r\n2nd Directory: /home/ann/Pictures\r\n3rd "
                          "Directory: /srv/projects\r\n4th Directory: /srv/mail\r\n5th Directory: /opt/data";

// Gives the texts and leaves the other options at their defaults, so a test sets just the ones it
// is about.
TShowInfoOptions Options(const QString& Text)
{
    TShowInfoOptions o;
    o.Titel = "QvWatchdog 3.2";
    o.InfoText = Text;
    o.ButtonText = "Edit monitoring";
    return o;
}

TEST(ShowInfoDialog, LayoutGrowsByALineHeightPerLine)
{
    TInfoMetrics m;
    m.DefaultWidth = 330;
    m.InfoLeft = 52;
    m.InfoTop = 12;
    m.BottomHeight = 40;
    m.ButtonsWidth = 200;
    m.FontHeight = 15; // a line is 18 high
    m.Margin = 10;
    // The text needs 100 + 52 + 20 = 172, less than the design width, so 330 stands; the height is
    // 15 + 40 + 12 + 28 = 95.
    const TInfoLayout one = InfoLayout(m, 1, 100, false);
    EXPECT_EQ(one.LineHeight, 18);
    EXPECT_EQ(one.InfoHeight, 10 + 18);
    EXPECT_EQ(one.Client, QSize(330, 15 + 40 + 12 + 28));
    // Five lines grow by five line heights; the status lines take two more and a margin.
    EXPECT_EQ(InfoLayout(m, 5, 100, false).Client.height(), one.Client.height() + 4 * 18);
    // With the status lines the height is 95 + 72 + 36 + 10 = 213.
    EXPECT_EQ(InfoLayout(m, 5, 100, true).Client.height(), one.Client.height() + 4 * 18 + 2 * 18 + 10);
    // A wide text widens the popup beyond its design width, and so do buttons that need more room.
    EXPECT_EQ(InfoLayout(m, 1, 400, false).Client.width(), 400 + 52 + 20);
    // The largest of three widths wins: 500 for the buttons beats the design width of 330 and the
    // 172 the text needs.
    m.ButtonsWidth = 500;
    EXPECT_EQ(InfoLayout(m, 1, 100, false).Client.width(), 500);
}

TEST(ShowInfoDialog, ButtonsShowForTheirArguments)
{
    struct Case
    {
        bool DesktopBtn;
        bool FileList;
    };
    // All four combinations are tried, each with a new dialog, so nothing carries over from the
    // case before.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        TShowInfoDialog dlg;
        TShowInfoOptions o = Options(FiveLines);
        o.ShowDesktopBtn = c.DesktopBtn;
        if (c.FileList)
            o.GetFileList = [] { return QStringList{"a.txt"}; };
        dlg.Setup(o);
        dlg.show();
        // Names the case in a failure message: "10" is the desktop button without a file list.
        const std::string which = std::to_string(c.DesktopBtn) + std::to_string(c.FileList);
        EXPECT_EQ(dlg.btOpen->isVisible(), c.DesktopBtn) << which;
        // A file list callback is what brings up both the list button and the start button;
        // neither has a flag of its own.
        EXPECT_EQ(dlg.btShowList->isVisible(), c.FileList) << which;
        EXPECT_EQ(dlg.btStart->isVisible(), c.FileList) << which;
        EXPECT_TRUE(dlg.btClose->isVisible());
        EXPECT_EQ(dlg.btOpen->text(), "Edit monitoring");
        EXPECT_EQ(dlg.windowTitle(), "QvWatchdog 3.2");
        EXPECT_EQ(MisplacedControls(dlg).join(u'|').toStdString(), "") << which;
        EXPECT_EQ(UnconnectedControls(dlg).join(u' ').toStdString(), "");
    }
}

TEST(ShowInfoDialog, StatusLinesAppearOnlyAfterTheFirstStatus)
{
    TShowInfoDialog dlg;
    TShowInfoOptions o = Options(FiveLines);
    o.ShowStat = true;
    o.ShowDesktopBtn = true;
    o.GetFileList = [] { return QStringList(); };
    dlg.Setup(o);
    dlg.show();
    EXPECT_FALSE(dlg.laStatus->isVisible());
    EXPECT_FALSE(dlg.laFiles->isVisible());
    // The first status turns the hidden lines visible while the popup is open, and the layout must
    // still hold with them.
    dlg.ShowStatus("Next backup: 1 h30 m", "2 files recognized as changed");
    EXPECT_TRUE(dlg.laStatus->isVisible());
    EXPECT_EQ(dlg.laStatus->text(), "Next backup: 1 h30 m");
    EXPECT_EQ(dlg.laFiles->text(), "2 files recognized as changed");
    EXPECT_EQ(MisplacedControls(dlg).join(u'|').toStdString(), "");

    // A popup without room for them leaves them hidden.
    TShowInfoDialog noStat;
    // ShowStat is not set here, so the later ShowStatus call must not push labels into a layout
    // that reserved no space for them.
    noStat.Setup(Options("One line"));
    noStat.show();
    noStat.ShowStatus("Next backup: 10 m", "No files");
    EXPECT_FALSE(noStat.laStatus->isVisible());
    EXPECT_EQ(MisplacedControls(noStat).join(u'|').toStdString(), "");
}

TEST(ShowInfoDialog, PlacedCentredOrInsideTheWorkArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    TShowInfoDialog centred;
    centred.Setup(Options(FiveLines));
    // Halving odd sizes rounds, so the two centres may differ by up to 2 pixels, horizontal and
    // vertical distance added together.
    EXPECT_LE((centred.frameGeometry().center() - area.center()).manhattanLength(), 2);

    // A bottom-right corner beyond the work area's corner: the popup ends up inside it.
    TShowInfoDialog corner;
    TShowInfoOptions o = Options(FiveLines);
    o.Pos = area.bottomRight() + QPoint(40, 40);
    o.BottomRight = true;
    corner.Setup(o);
    EXPECT_TRUE(area.contains(corner.frameGeometry())) << corner.x() << "," << corner.y();

    // Within the work area the point is its bottom-right corner.
    TShowInfoDialog inside;
    o.Pos = area.center() + QPoint(100, 100);
    inside.Setup(o);
    // QRect::bottomRight is the last pixel inside the rectangle: a frame at x 100 that is 50 wide
    // gives 149, and one more gives the edge at 150 that Pos means.
    EXPECT_EQ(inside.frameGeometry().bottomRight() + QPoint(1, 1), o.Pos);
}

TEST(ShowInfoDialog, ResultsOfTheButtons)
{
    struct Case
    {
        const char* Button;
        TModalResult Expected;
    };
    // The empty name stands for leaving without a button, which must give the same result as the
    // close button.
    const Case cases[] = {{"btStart", mrStartBackup}, {"btOpen", mrYes}, {"btClose", mrCancel}, {"", mrCancel}};
    for (const Case& c : cases) {
        TShowInfoOptions o = Options("Monitoring");
        o.ShowDesktopBtn = true;
        o.GetFileList = [] { return QStringList(); };
        // Capturing the case by reference works because ShowInfo below runs the callback in its
        // own event loop, before this pass of the loop ends.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<TShowInfoDialog*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            if (*c.Button == 0)
                dlg->reject(); // Escape or closing the window
            else
                dlg->findChild<QAbstractButton*>(c.Button)->click();
        });
        EXPECT_EQ(ShowInfo(o), c.Expected) << c.Button;
        // The popup must be gone once ShowInfo returns; a remaining one would make the next pass
        // only raise it instead of opening its own.
        EXPECT_EQ(InfoDialog(), nullptr);
    }
}

TEST(ShowInfoDialog, StatusGoesToTheOpenPopupOnly)
{
    // Without a popup there is nowhere to show it, and nothing happens.
    ShowInfoStatus("Next backup: 5 s", "No files");

    TShowInfoOptions o = Options(FiveLines);
    o.ShowStat = true;
    // Starts with a value that the nested call is not expected to return, so mrCancel at the end
    // proves that the call came back.
    TModalResult second = mrNone;
    QString status;
    QTimer::singleShot(0, [&] {
        TShowInfoDialog* dlg = InfoDialog();
        if (!dlg)
            return;
        ShowInfoStatus("Next backup: 5 s", "1 file recognized as changed");
        // Copied while the popup is open, because its labels cannot be read after ShowInfo has
        // returned.
        status = dlg->laStatus->text() + "|" + dlg->laFiles->text();
        // A second request while the popup is open only brings it to the front.
        second = ShowInfo(Options("Other"));
        // Ends the outer ShowInfo, which would otherwise keep waiting; the nested call has
        // returned by then without closing the popup.
        dlg->btClose->click();
    });
    EXPECT_EQ(ShowInfo(o), mrCancel);
    EXPECT_EQ(status, "Next backup: 5 s|1 file recognized as changed");
    EXPECT_EQ(second, mrCancel);
}

TEST(ShowInfoDialog, FileListDropsDownBesideItsButton)
{
    TShowInfoDialog dlg;
    TShowInfoOptions o = Options("Monitoring");
    // Deliberately not alphabetical, so a list that sorted its entries would fail the checks
    // below.
    o.GetFileList = [] { return QStringList{"z.txt", "sub/a.txt"}; };
    dlg.Setup(o);
    dlg.show();
    dlg.btShowList->click();
    ASSERT_TRUE(dlg.FileListDlg->isVisible());
    // In the order the callback gave them.
    EXPECT_EQ(dlg.FileListDlg->GetItem(0), "z.txt");
    EXPECT_EQ(dlg.FileListDlg->GetItem(1), "sub/a.txt");
    dlg.FileListDlg->hide();
}

} // namespace
