/*
 * Checks a viewer for one folder and what lies below it. Setup either loads the starting folder or
 * reports that it is missing. After that OpenItem goes down, DirUp and its button go up as far as
 * the starting folder, and the path, tool tip and button state have to follow. The column widths
 * are tested first, as plain numbers and then in a shown window.
 */
#include "dialogs/ShowFilesDlg.h"

#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Gives the index of a path in the dialog's model, as OpenItem expects it, or an invalid index if
// the list has no file system model.
QModelIndex IndexOf(TShowFilesDialog& Dlg, const QString& Path)
{
    auto* model = qobject_cast<QFileSystemModel*>(Dlg.lvFiles->model());
    return model ? model->index(Path) : QModelIndex();
}

TEST(ShowFilesDlg, ColumnWidthsFollowTheWindowWidth)
{
    struct Case
    {
        int Width;
        int Name;
    };
    // 32 at the design width, 75 more for every 475 pixels; never below 1.
    const Case cases[] = {{475, 32}, {950, 107}, {1425, 182}, {300, 4}, {200, 1}};
    // At 300 the window is 175 pixels below the design width, which takes about 28 off the 32 and
    // leaves 4. At 200 about 43 would come off, so the limit of 1 applies.
    for (const Case& c : cases)
        EXPECT_EQ(ShowFilesColumnWidths(c.Width), QList<int>({c.Name, 12, 13, 18})) << c.Width;

    TShowFilesDialog dlg;
    // Qt holds resize events back while a widget is hidden, so the dialog must be shown before the
    // sizes below have an effect.
    dlg.show();
    dlg.resize(475, 280);
    // Column widths count in widths of the letter X in the list's own font, which keeps the test
    // independent of the font.
    const int unit = dlg.lvFiles->fontMetrics().horizontalAdvance(QLatin1Char('X'));
    const int before = dlg.lvFiles->header()->sectionSize(0);
    EXPECT_EQ(before, 32 * unit);
    dlg.resize(950, 280);
    EXPECT_EQ(dlg.lvFiles->header()->sectionSize(0) - before, 75 * unit);
    EXPECT_EQ(dlg.lvFiles->header()->sectionSize(3), 18 * unit);
}

TEST(ShowFilesDlg, MissingFolderShowsTheErrorAndNoList)
{
    MessageBoxScript boxes;
    TShowFilesDialog dlg;
    // An empty title falls back to "Show files", even when the folder is missing.
    EXPECT_FALSE(dlg.Setup("", "/no/such/folder"));
    EXPECT_EQ(dlg.windowTitle(), "Show files");
    EXPECT_EQ(boxes.Texts(), QStringList({"Directory not found:\r\n/no/such/folder!"}));
    EXPECT_EQ(dlg.CurrentDir(), "");

    // Show returns at once without a window.
    ShowFiles("Backup", "/no/such/folder");
    // One box from Setup and a second one from ShowFiles.
    EXPECT_EQ(boxes.Texts().size(), 2);
}

TEST(ShowFilesDlg, UpNeverLeavesTheStartingFolder)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString root = temp.path() + "/start";
    WriteText(root + "/sub/inner/file.txt", "x");
    WriteText(temp.path() + "/outside/deep/file.txt", "y");
    // A link inside the starting folder to a folder outside it.
    ASSERT_TRUE(QFile::link(temp.path() + "/outside", root + "/link"));

    MessageBoxScript boxes;
    TShowFilesDialog dlg;
    ASSERT_TRUE(dlg.Setup("Backup", root));
    EXPECT_EQ(dlg.windowTitle(), "Backup");
    // RootName carries a trailing delimiter, while CurrentDir and the label at the top do not.
    EXPECT_EQ(dlg.RootName, root + "/");
    EXPECT_EQ(dlg.pnTop->text(), root);
    EXPECT_EQ(dlg.lvFiles->toolTip(), "Directory: " + root);
    EXPECT_FALSE(dlg.btnDirUp->isEnabled());

    dlg.OpenItem(IndexOf(dlg, root + "/sub"));
    EXPECT_EQ(dlg.CurrentDir(), root + "/sub");
    EXPECT_EQ(dlg.pnTop->text(), root + "/sub");
    EXPECT_TRUE(dlg.btnDirUp->isEnabled());
    // A file does not open.
    dlg.OpenItem(IndexOf(dlg, root + "/sub/inner/file.txt"));
    EXPECT_EQ(dlg.CurrentDir(), root + "/sub");

    dlg.btnDirUp->click();
    EXPECT_EQ(dlg.CurrentDir(), root);
    EXPECT_EQ(dlg.lvFiles->toolTip(), "Directory: " + root);
    EXPECT_FALSE(dlg.btnDirUp->isEnabled());

    // Through the link and back: up comes home to the starting folder, not to the link target's parents.
    dlg.OpenItem(IndexOf(dlg, root + "/link"));
    dlg.OpenItem(IndexOf(dlg, root + "/link/deep"));
    // The path stays as it was walked, through the link, and is not resolved to the outside
    // folder. Two steps up therefore pass link and end at the starting folder.
    EXPECT_EQ(dlg.CurrentDir(), root + "/link/deep");
    dlg.DirUp();
    dlg.DirUp();
    EXPECT_EQ(dlg.CurrentDir(), root);
    EXPECT_FALSE(dlg.btnDirUp->isEnabled());
    // At the starting folder a direct call must do nothing, as the disabled button guards clicks
    // alone.
    dlg.DirUp();
    EXPECT_EQ(dlg.CurrentDir(), root);

    // A starting folder given with a trailing delimiter is the same folder.
    TShowFilesDialog again;
    ASSERT_TRUE(again.Setup("", root + "/"));
    EXPECT_EQ(again.RootName, root + "/");
    EXPECT_FALSE(again.btnDirUp->isEnabled());
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

} // namespace
