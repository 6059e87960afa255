/*
 * Checks how a monitoring filter becomes readable text, first through plain functions without a
 * window, then through the dialog. FilterLines splits a filter string, and FilterView turns a
 * TMonFilter into the lists and phrases to display. The last test feeds filters to one dialog
 * through Setup and Execute and reads the widgets back, so its steps build on the state left by
 * earlier ones and their order matters.
 */
#include "qvwatchdog/gui/ShowFilterDialog.h"
#include "tests/fakes/MisplacedControls.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace QvWatchdog;

namespace {

QStringList Entries(const QListWidget* List)
{
    QStringList texts;
    for (int i = 0; i < List->count(); ++i)
        texts << List->item(i)->text();
    return texts;
}

TEST(ShowFilterDialog, FilterLinesKeepBlanksInsideMasks)
{
    // Only the separator splits: the blank in "My Documents*.*" stays, and the empty piece between
    // the two bars is dropped, so four pieces give three entries.
    EXPECT_EQ(FilterLines("*.txt|My Documents*.*||b*", u'|'), QStringList({"*.txt", "My Documents*.*", "b*"}));
    EXPECT_EQ(FilterLines("a;b", u';'), QStringList({"a", "b"}));
    EXPECT_EQ(FilterLines("", u'|'), QStringList());
}

TEST(ShowFilterDialog, TaskWithoutFiltersShowsAllFiles)
{
    TMonFilter filter;
    const TFilterView view = FilterView(filter);
    EXPECT_EQ(view.FileFilter, QStringList({"All files"}));
    EXPECT_EQ(view.DirFilter, QStringList());
    EXPECT_FALSE(view.Regular);
    EXPECT_EQ(view.SubDirsText, "not included in this list");
    EXPECT_EQ(view.DirFilterText, "not matching these filter conditions");
    EXPECT_EQ(view.FileExtText, "not matching these file types");
}

TEST(ShowFilterDialog, ModesGiveTheirTexts)
{
    TMonFilter filter;
    filter.IncludeSubDirs = true;
    filter.IncludeExts = true;
    filter.SubDirFilter.SetMode(fmInclude);
    filter.SubDirFilter.SetFilter("temp|build*");
    filter.FileFilter.SetMode(fmInclude);
    filter.FileFilter.SetFilter("*.txt|Report 2024*.doc");
    TFilterView view = FilterView(filter);
    EXPECT_EQ(view.SubDirsText, "included in this list");
    EXPECT_EQ(view.DirFilterText, "matching these filter conditions");
    EXPECT_EQ(view.FileExtText, "matching these file types");
    EXPECT_EQ(view.DirFilter, QStringList({"temp", "build*"}));
    // The mode adds a heading as the first entry, so two masks make three lines.
    EXPECT_EQ(view.FileFilter, QStringList({"only :", "*.txt", "Report 2024*.doc"}));

    filter.FileFilter.SetMode(fmExclude);
    filter.FileFilter.SetRegular(true);
    filter.FileFilter.SetFilter("^~|\\.bak$");
    view = FilterView(filter);
    // The bar separates entries in regular mode too: "^~|\\.bak$" becomes two expressions below
    // the heading, not one alternation.
    EXPECT_EQ(view.FileFilter, QStringList({"all except :", "^~", "\\.bak$"}));
    EXPECT_TRUE(view.Regular);
}

TEST(ShowFilterDialog, SetupShowsTheRules)
{
    TMonFilter filter;
    filter.IncludeSubDirs = true;
    filter.SubDirList.SetCommaText("Projects,\"Old Mail\"");
    filter.ExtList.SetCommaText("doc,docx,odt,txt,xls,xlsx,pdf,png");
    filter.FileFilter.SetMode(fmInclude);
    filter.FileFilter.SetRegular(true);
    filter.FileFilter.SetFilter("report");

    TShowFilterDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), "Selection for subdirectories and files");
    dlg.Setup(filter);
    // Qt reports a child as visible only while its window is shown, so the visibility checks need
    // this call first.
    dlg.show();
    EXPECT_EQ(dlg.gbSubDirs->title(), "Monitor all subdirectories");
    EXPECT_EQ(dlg.gbFiles->title(), "Monitor all files");
    EXPECT_EQ(dlg.laSubDirs->text(), "included in this list");
    // The expected order is alphabetical, although the comma text names Projects first; the quotes
    // there keep "Old Mail" one entry.
    EXPECT_EQ(Entries(dlg.lbSubDirs), QStringList({"Old Mail", "Projects"}));
    EXPECT_EQ(Entries(dlg.lbFileFilt), QStringList({"only :", "report"}));
    EXPECT_EQ(dlg.lbFileExt->count(), 8);
    EXPECT_TRUE(dlg.laRegular->isVisible());
    EXPECT_EQ(MisplacedControls(dlg).join(u'|').toStdString(), "");

    // The file types fill five columns of the list's width.
    EXPECT_EQ(dlg.lbFileExt->gridSize().width(), dlg.lbFileExt->viewport()->width() / 5);

    // A second task in the same dialog replaces the first one's rules.
    dlg.Setup(TMonFilter());
    EXPECT_EQ(dlg.lbSubDirs->count(), 0);
    EXPECT_EQ(Entries(dlg.lbFileFilt), QStringList({"All files"}));
    EXPECT_FALSE(dlg.laRegular->isVisible());

    // Qt does not apply a change of modality to a window that is already visible, and the callback
    // below looks for the active modal widget.
    dlg.hide();
    // Queued before Execute, because Execute waits for the dialog to close and the click must come
    // from inside its event loop.
    QTimer::singleShot(0, [] {
        if (auto* shown = qobject_cast<TShowFilterDialog*>(QApplication::activeModalWidget()))
            shown->btClose->click();
    });
    dlg.Execute(filter);
    EXPECT_EQ(Entries(dlg.lbFileFilt), QStringList({"only :", "report"}));
    EXPECT_FALSE(dlg.isVisible());
}

} // namespace
