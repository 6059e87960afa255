/*
 * Exercises the folder picker and its helper functions on a real temporary tree, with a fake mount
 * table where the file system matters. The fixture points the user's documents, desktop and trash
 * into that tree, so creating and deleting folders works on disk but stays inside it. Tests call
 * Setup first, then press keys, click buttons or call methods, and compare the tree's folder, its
 * root, the text field and the history. The last two tests follow the history into the settings
 * file and from one SelectDirectory call to the next.
 */
#include "dialogs/ShellDirDlg.h"

#include "foundation/UnicodeIniFile.h"
#include "tests/fakes/FakeMountTable.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// A temporary tree with the user's folders of its own: documents and desktop (through user-dirs.dirs), the
// trash (XDG_DATA_HOME) and folders to pick.
class ShellDirDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come first: without a temporary folder Root would be empty and the paths below
        // would start at the top of the file system.
        ASSERT_TRUE(Temp.isValid());
        Root = Temp.path();
        QDir().mkpath(Root + "/Docs");
        QDir().mkpath(Root + "/Desk");
        QDir().mkpath(Root + "/tree/a/b");
        QDir().mkpath(Root + "/tree/c");
        // Names the documents and desktop folders the dialog is to find; ConfigHome already points
        // to this config folder.
        WriteText(Root + "/config/user-dirs.dirs",
                  QString("XDG_DOCUMENTS_DIR=\"%1/Docs\"\nXDG_DESKTOP_DIR=\"%1/Desk\"\n").arg(Root));
    }

    QString Path(const QString& Rel) const { return Root + "/" + Rel; }

    // Must stay ahead of ConfigHome and DataHome, whose initialisers call Temp.path(): members are
    // initialised in the order they are declared. Root is still empty then, which is why they do
    // not use it. On the way out both variables go before the folder is removed.
    QTemporaryDir Temp;
    QString Root;
    TScopedEnvVar ConfigHome{"XDG_CONFIG_HOME", Temp.path() + "/config"};
    TScopedEnvVar DataHome{"XDG_DATA_HOME", Temp.path() + "/data"};
    MessageBoxScript Boxes;
};

TEST_F(ShellDirDlgTest, StartFolderAndRoot)
{
    TFakeMountTable mounts;
    mounts.Add("/", "ext4");
    mounts.Add(Path("tree/c"), "nfs4");

    struct Case
    {
        QString Dir;
        QString Default;
        TDirRoot Root;
        QString Path;
    };
    // With nothing given the desktop is taken, without a path. An empty folder gives way to the
    // default. A given folder wins over the default and loses its trailing slash. A missing one
    // leads to the documents folder, and one on an nfs4 mount to the network root.
    const Case cases[] = {
        {"", "", drDesktop, ""},
        {"", Path("tree/a"), drComputer, Path("tree/a")},
        {Path("tree/a/b/"), Path("tree/c"), drComputer, Path("tree/a/b")},
        {Path("missing"), "", drComputer, Path("Docs")},
        {Path("tree/c"), "", drNetwork, Path("tree/c")},
    };
    for (const Case& c : cases) {
        const TDirTarget target = ChooseDirTarget(c.Dir, c.Default);
        EXPECT_EQ(target.Root, c.Root) << qPrintable(c.Dir);
        EXPECT_EQ(target.Path, c.Path) << qPrintable(c.Dir);
    }
    // A network folder is shown from its own mount point.
    EXPECT_EQ(DirRootPath(drNetwork, Path("tree/c")), Path("tree/c"));
    // Documents and computer have fixed root folders, whatever path is passed; the network root is
    // the one that depends on it.
    EXPECT_EQ(DirRootPath(drDocuments, QString()), Path("Docs"));
    EXPECT_EQ(DirRootPath(drComputer, Path("tree/a")), "/");

    // Without documents folder the current folder stands in.
    QDir(Path("Docs")).removeRecursively();
    EXPECT_EQ(ChooseDirTarget(Path("missing"), "").Path, QDir::currentPath());
}

TEST_F(ShellDirDlgTest, HistoryKeepsFifteenNewestAndMovesRepeatsToTop)
{
    QStringList history;
    for (int i = 0; i < 16; ++i)
        AddDirHistory(history, QString("/d%1").arg(i));
    // Sixteen folders went in, /d0 to /d15, each at the front. The limit of 15 pushed out the
    // oldest, /d0, so /d1 is now last.
    ASSERT_EQ(history.size(), 15);
    EXPECT_EQ(history.first(), "/d15");
    EXPECT_EQ(history.last(), "/d1");

    // A repeat is moved, not added, so the length stays 15 and nothing drops off the end.
    AddDirHistory(history, "/d7");
    EXPECT_EQ(history.size(), 15);
    EXPECT_EQ(history.first(), "/d7");
    EXPECT_EQ(history.count("/d7"), 1);

    // Folders that differ in case are different folders here.
    AddDirHistory(history, "/D7");
    EXPECT_EQ(history.mid(0, 2), QStringList({"/D7", "/d7"}));
    AddDirHistory(history, "");
    // The empty path was ignored, so the top entry is still the one before.
    EXPECT_EQ(history.first(), "/D7");
}

TEST_F(ShellDirDlgTest, ProtectedFoldersAndFreeSpace)
{
    TFakeMountTable mounts;
    mounts.Add("/", "ext4");
    mounts.Add(Path("tree/c"), "ext4");
    // The text below is made from the first and third numbers, 2048 and 1024; the 1500 in the
    // middle does not show up in it.
    mounts.Spaces["/"] = TDiskSpace{2048, 1500, 1024};

    // The top folder, the home folder (trailing slash or not) and mount points are protected.
    // tree/c counts because the fake table mounts something there; tree/a is an ordinary folder.
    EXPECT_TRUE(IsProtectedFolder("/"));
    EXPECT_TRUE(IsProtectedFolder(QDir::homePath() + "/"));
    EXPECT_TRUE(IsProtectedFolder(Path("tree/c")));
    EXPECT_FALSE(IsProtectedFolder(Path("tree/a")));

    // tree/a has no mount of its own, so the sizes of "/" apply.
    EXPECT_EQ(FreeSpaceText(Path("tree/a")), "1.00 KiB free of 2.00 KiB");
    // No sizes for the file system, or no folder: no text.
    EXPECT_EQ(FreeSpaceText(Path("tree/c")), "");
    EXPECT_EQ(FreeSpaceText(""), "");
}

TEST_F(ShellDirDlgTest, FilePaneColumnWidths)
{
    // The last three columns are fixed and take 44. The first gets the rest less 4: 100 - 44 - 4 =
    // 52. For 55 that would leave 7, and the column stops at 12 instead.
    EXPECT_EQ(ShellListColumnWidths(100), QList<int>({52, 12, 15, 17}));
    EXPECT_EQ(ShellListColumnWidths(55), QList<int>({12, 12, 15, 17}));
}

TEST_F(ShellDirDlgTest, SetupChoosesRootSelectionAndButtons)
{
    // A table without the root folder, as in a chroot: the folders lie on the root file system all the same.
    TFakeMountTable mounts;
    mounts.Spaces["/"] = TDiskSpace{2048, 1500, 1024};
    {
        // Nothing given: the desktop, no folder selected.
        TShellDirDialog dlg;
        dlg.Setup("Pick", false, false, true, "", "");
        EXPECT_EQ(dlg.windowTitle(), "Pick");
        EXPECT_EQ(dlg.Root(), drDesktop);
        EXPECT_TRUE(dlg.spbDesktop->isChecked());
        EXPECT_FALSE(dlg.ShellTreeView->currentIndex().isValid());
        // With no folder selected, TreePath gives the folder of the root itself.
        EXPECT_EQ(dlg.TreePath(), Path("Desk"));
        // The home button needs a default folder, and the box for the file pane needs the third
        // argument of Setup; neither is given here.
        EXPECT_TRUE(dlg.spbHome->isHidden());
        EXPECT_TRUE(dlg.cbxFiles->isHidden());
    }
    {
        // A missing folder: the documents folder under the computer.
        TShellDirDialog dlg;
        // The default folder exists but does not stand in for the missing one. It serves the home
        // button and its tool tip, while the tree goes to the documents folder.
        dlg.Setup("Pick", false, true, true, Path("tree"), Path("gone"));
        EXPECT_EQ(dlg.Root(), drComputer);
        EXPECT_TRUE(dlg.spbComputer->isChecked());
        EXPECT_EQ(dlg.TreePath(), Path("Docs"));
        EXPECT_FALSE(dlg.spbHome->isHidden());
        EXPECT_EQ(dlg.spbHome->toolTip(), "Default: " + Path("tree"));
        EXPECT_FALSE(dlg.cbxFiles->isHidden());
    }
    {
        TShellDirDialog dlg;
        // The trailing slash is dropped for the tree and the text field, and Collect puts it back.
        dlg.Setup("Pick", false, false, true, "", Path("tree/a/"));
        EXPECT_EQ(dlg.TreePath(), Path("tree/a"));
        EXPECT_EQ(dlg.cbxSelectedDir->currentText(), Path("tree/a"));
        EXPECT_TRUE(dlg.btbOK->isEnabled());
        EXPECT_EQ(dlg.laVolHint->text(), "1.00 KiB free of 2.00 KiB");
        EXPECT_EQ(dlg.Collect(), Path("tree/a/"));
    }
}

// The folder given at the start is in view once the tree has read the folders around it, however many come
// before it.
TEST_F(ShellDirDlgTest, PreselectedFolderIsScrolledIntoView)
{
    // Numbers are padded to three digits so that d140 sorts behind the 140 folders d000 to d139.
    // Without padding it would stand near the top and need little scrolling.
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(QDir().mkpath(Path(QString("many/d%1/sub").arg(i, 3, 10, QChar('0')))));
    TShellDirDialog dlg;
    dlg.Setup("Pick", false, false, true, "", Path("many/d140/sub"));
    // The window must be shown and too low for 150 rows, or the folder would be in view without
    // scrolling.
    dlg.resize(500, 400);
    dlg.show();
    QTreeView* tree = dlg.ShellTreeView;
    // True when the whole row of the selected folder lies inside the visible area. A row that is
    // not laid out has an invalid rectangle and counts as out of view.
    const auto inView = [tree] {
        const QRect rect = tree->visualRect(tree->currentIndex());
        return rect.isValid() && tree->viewport()->rect().contains(rect);
    };
    // Reading happens in the background: wait for the rows before the selection to be there.
    ASSERT_TRUE(QTest::qWaitFor(
        [tree] { return tree->model()->rowCount(tree->currentIndex().parent().parent()) == 150; }, 20000));
    // The row count was taken two levels up, at "many", above d140 and sub. Scrolling may come
    // after the rows have arrived, so it is waited for as well.
    EXPECT_TRUE(QTest::qWaitFor(inView, 20000));
    // Saves a picture when the variable names a folder; the outcome of the test does not depend on
    // it.
    if (const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !dir.isEmpty())
        dlg.grab().save(dir + "/ShellDirDlg-preselected.png");
    EXPECT_EQ(dlg.TreePath(), Path("many/d140/sub"));
}

TEST_F(ShellDirDlgTest, TypingGoesOnlyToExistingFolders)
{
    TShellDirDialog dlg;
    dlg.Setup("Pick", false, false, true, "", Path("tree/c"));
    QLineEdit* edit = dlg.cbxSelectedDir->lineEdit();
    // Empties the field so that the path is typed from its first character and passes through the
    // unfinished steps.
    edit->clear();
    // Each step of a typed path that names no folder leaves the tree and the text alone.
    QTest::keyClicks(edit, Path("tree/a/"));
    // The slash just typed must stay in the field even though the tree names the same folder
    // without it; rewriting the text would disturb the typing.
    EXPECT_EQ(dlg.cbxSelectedDir->currentText(), Path("tree/a/"));
    EXPECT_EQ(dlg.TreePath(), Path("tree/a"));
    EXPECT_TRUE(dlg.btbOK->isEnabled());

    // tree/a/x does not exist: the tree stays at tree/a, but OK is disabled and the free space
    // text is cleared, since both go by the typed folder.
    QTest::keyClicks(edit, "x");
    EXPECT_EQ(dlg.cbxSelectedDir->currentText(), Path("tree/a/x"));
    EXPECT_EQ(dlg.TreePath(), Path("tree/a"));
    EXPECT_FALSE(dlg.btbOK->isEnabled());
    EXPECT_TRUE(dlg.laVolHint->text().isEmpty());

    // Enter does not close with a folder that OK would not take.
    dlg.open();
    // open() returns at once, unlike exec(), so the key can be sent from here.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());

    // Takes away the "x", leaving "tree/a/", so the "b" that follows completes an existing folder
    // and enables OK again.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "b");
    EXPECT_EQ(dlg.TreePath(), Path("tree/a/b"));
    EXPECT_TRUE(dlg.btbOK->isEnabled());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Collect(), Path("tree/a/b/"));
    // Only the OK button adds to the history.
    EXPECT_TRUE(dlg.History().isEmpty());
}

TEST_F(ShellDirDlgTest, ControlKeysPressTheButtons)
{
    TShellDirDialog dlg;
    dlg.Setup("Pick", false, false, true, Path("tree"), Path("tree/a/b"));
    // Ctrl+U goes one folder up, D to the documents, T to the desktop, H to the default folder and
    // C to the computer. Ctrl+D is sent to the text field to show that the keys work there as well
    // as in the tree.
    QTest::keyClick(dlg.ShellTreeView, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(dlg.TreePath(), Path("tree/a"));
    QTest::keyClick(dlg.cbxSelectedDir->lineEdit(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(dlg.Root(), drDocuments);
    EXPECT_TRUE(dlg.spbMyFiles->isChecked());
    EXPECT_EQ(dlg.cbxSelectedDir->currentText(), Path("Docs"));
    QTest::keyClick(dlg.ShellTreeView, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(dlg.Root(), drDesktop);
    QTest::keyClick(dlg.ShellTreeView, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(dlg.Root(), drComputer);
    // Going to the default folder also changes the root: tree does not lie under the desktop, so
    // the computer has to be the root.
    EXPECT_EQ(dlg.TreePath(), Path("tree"));
    QTest::keyClick(dlg.ShellTreeView, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(dlg.spbComputer->isChecked());
}

TEST_F(ShellDirDlgTest, OneFolderUpFromDocumentsLeavesForTheComputer)
{
    QDir().mkpath(Path("Docs/letters"));
    TShellDirDialog dlg;
    dlg.Setup("Pick", false, false, true, "", Path("tree/a"));
    dlg.SetRoot(drDocuments);
    EXPECT_EQ(dlg.TreePath(), Path("Docs"));
    // The documents folder itself: up goes to its parent under the computer.
    dlg.OneFolderUp();
    EXPECT_EQ(dlg.Root(), drComputer);
    // Root is the fixture's temporary folder here, the parent of Docs; dlg.Root() above is the
    // kind of root the tree shows.
    EXPECT_EQ(dlg.TreePath(), Root);
}

TEST_F(ShellDirDlgTest, MissingDefaultFolderLeavesTheHistory)
{
    TShellDirDialog dlg;
    dlg.SetHistory({Path("gone"), Path("tree/a")});
    // The default folder is missing and also stands first in the history, so both the button and
    // the history entry point nowhere.
    dlg.Setup("Pick", false, false, true, Path("gone"), Path("tree/c"));
    dlg.spbHome->click();
    EXPECT_EQ(Boxes.Texts(), QStringList({"Directory not found:\r\n" + Path("gone") + "!"}));
    EXPECT_EQ(dlg.History(), QStringList({Path("tree/a")}));
    // Once the missing folder has left the history, the field shows the newest entry remaining,
    // tree/a, and not the tree/c chosen by Setup.
    EXPECT_EQ(dlg.cbxSelectedDir->currentText(), Path("tree/a"));
}

TEST_F(ShellDirDlgTest, CreateFolder)
{
    TShellDirDialog dlg;
    dlg.Setup("Pick", false, false, true, "", Path("tree/c"));
    // The name is taken relative to the folder selected in the tree. Missing folders in between
    // are made too, and the deepest one becomes the selection.
    EXPECT_TRUE(dlg.CreateFolder("new/deep"));
    EXPECT_TRUE(QFileInfo(Path("tree/c/new/deep")).isDir());
    EXPECT_EQ(dlg.TreePath(), Path("tree/c/new/deep"));

    // A plain file in the place of a folder makes the creation below fail.
    WriteText(Path("tree/c/file"), "x");
    // The tree stands at new/deep after the first creation, so tree/c has to be selected again for
    // the relative name.
    dlg.SelectPath(Path("tree/c"));
    EXPECT_FALSE(dlg.CreateFolder("file/sub"));
    EXPECT_EQ(Boxes.Texts(), QStringList({"Could not create directory:\r\n" + Path("tree/c/file/sub") + "!"}));
}

TEST_F(ShellDirDlgTest, DeleteFolderForGoodAndToTheTrash)
{
    WriteText(Path("tree/a/b/f1"), "1");
    // Gives the counts in the message: b and b/sub are the two directories, f1 and f2 the two
    // files. The chosen folder is counted too.
    WriteText(Path("tree/a/b/sub/f2"), "2");
    TShellDirDialog dlg;
    dlg.Setup("Pick", false, false, true, "", Path("tree/a/b"));
    // The folder chosen is deleted, not the one the tree moved up to.
    EXPECT_TRUE(dlg.DeleteFolder(dlg.TreePath(), false));
    EXPECT_FALSE(QFileInfo::exists(Path("tree/a/b")));
    EXPECT_TRUE(QFileInfo(Path("tree/a")).isDir());
    EXPECT_EQ(dlg.TreePath(), Path("tree/a"));
    EXPECT_EQ(Boxes.Texts().last(), "2 directories with 2 files deleted!");

    WriteText(Path("tree/c/keep"), "k");
    dlg.SelectPath(Path("tree/c"));
    EXPECT_TRUE(dlg.DeleteFolder(dlg.TreePath(), true));
    EXPECT_FALSE(QFileInfo::exists(Path("tree/c")));
    // The trash lies under XDG_DATA_HOME, which the fixture has set to the data folder. The folder
    // arrives there whole, under its own name.
    EXPECT_EQ(ReadText(Path("data/Trash/files/c/keep")), "k");
    EXPECT_EQ(Boxes.Texts().last(), Path("tree/c") + " moved to the trash!");

    // The top of the file system is never deleted, whatever was confirmed.
    EXPECT_FALSE(dlg.DeleteFolder("/", false));
    EXPECT_EQ(Boxes.Texts().last(), "Error deleting directory:\r\n/!");
}

TEST_F(ShellDirDlgTest, FailedMoveToTrashKeepsTheFolder)
{
    // A trash that cannot be made: its parent is a file.
    WriteText(Path("blocker"), "x");
    // Covers the fixture's value for this test alone. No folder can be made below a plain file, so
    // the trash cannot be created.
    TScopedEnvVar dataHome("XDG_DATA_HOME", Path("blocker/data"));
    WriteText(Path("tree/a/b/f1"), "1");
    TShellDirDialog dlg;
    dlg.Setup("Pick", false, false, true, "", Path("tree/a/b"));
    // A failed move must not turn into a deletion for good: the result is false and the file
    // inside keeps its content.
    EXPECT_FALSE(dlg.DeleteFolder(Path("tree/a/b"), true));
    EXPECT_EQ(ReadText(Path("tree/a/b/f1")), "1");
    EXPECT_EQ(Boxes.Texts(), QStringList({"Error deleting directory:\r\n" + Path("tree/a/b") + "!"}));
}

TEST_F(ShellDirDlgTest, FilePaneFollowsTheTree)
{
    WriteText(Path("tree/a/file.txt"), "x");
    TShellDirDialog dlg;
    dlg.Setup("Pick", true, true, true, "", Path("tree/a"));
    EXPECT_TRUE(dlg.PanelRight->isHidden());
    // The pane is closed at first even though Setup allows it, and a closed pane has no folder.
    EXPECT_EQ(dlg.ListPath(), "");
    // Kept to show that closing the pane gives back exactly the width that opening it added.
    const int narrow = dlg.width();

    dlg.cbxFiles->setChecked(true);
    dlg.ShowFilePane(true);
    EXPECT_FALSE(dlg.PanelRight->isHidden());
    EXPECT_GT(dlg.width(), narrow);
    EXPECT_EQ(dlg.ListPath(), Path("tree/a"));
    dlg.SelectPath(Path("tree/c"));
    EXPECT_EQ(dlg.ListPath(), Path("tree/c"));

    dlg.ShowFilePane(false);
    EXPECT_TRUE(dlg.PanelRight->isHidden());
    EXPECT_EQ(dlg.ListPath(), "");
    EXPECT_EQ(dlg.width(), narrow);
}

TEST_F(ShellDirDlgTest, SettingsSectionIsReadAndRewritten)
{
    const QString ini = Path("QvMail.ini");
    {
        auto file = TUnicodeIniFile::CreateForWrite(ini, false);
        file->WriteString("Other", "Key", "kept");
        file->WriteString("Directories", "History0", Path("tree/a"));
        // An empty entry is skipped in reading and the later ones move up, so tree/c, stored as
        // History2, becomes the second entry.
        file->WriteString("Directories", "History1", "");
        file->WriteString("Directories", "History2", Path("tree/c"));
        // A key the dialog does not know; it must be gone once the section has been rewritten.
        file->WriteString("Directories", "Stale", "x");
        file->WriteInteger("Directories", "Top", 120);
        file->WriteInteger("Directories", "Left", 130);
        file->WriteInteger("Directories", "Height", 500);
        file->WriteBool("Directories", "Fileview", true);
        file->Save();
    }
    TShellDirDialog dlg;
    dlg.LoadFromIni(ini, "Directories");
    EXPECT_EQ(dlg.History(), QStringList({Path("tree/a"), Path("tree/c")}));
    EXPECT_TRUE(dlg.cbxFiles->isChecked());
    EXPECT_EQ(dlg.pos(), QPoint(130, 120));
    EXPECT_EQ(dlg.height(), 500);

    dlg.Setup("Pick", false, false, true, "", Path("tree/c"));
    // OK puts the chosen folder at the top of the history and writes the section, with no separate
    // call to save.
    dlg.btbOK->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.History(), QStringList({Path("tree/c"), Path("tree/a")}));

    // Opened after the click, so it reads what the dialog wrote. The section was replaced as a
    // whole: Stale and History2 are gone and the keys stand in the dialog's own order.
    auto file = TUnicodeIniFile::CreateForRead(ini);
    EXPECT_EQ(file->ReadSection("Directories"),
              QStringList({"History0", "History1", "Top", "Left", "Height", "DirWidth", "FileWidth", "Fileview"}));
    EXPECT_EQ(file->ReadString("Directories", "History0", ""), Path("tree/c"));
    EXPECT_EQ(file->ReadString("Directories", "History1", ""), Path("tree/a"));
    EXPECT_EQ(file->ReadInteger("Directories", "Top", 0), 120);
    EXPECT_EQ(file->ReadInteger("Directories", "Left", 0), 130);
    // Fileview stays true although this Setup did not offer the file pane.
    EXPECT_TRUE(file->ReadBool("Directories", "Fileview", false));
    EXPECT_EQ(file->ReadString("Other", "Key", ""), "kept");
}

TEST_F(ShellDirDlgTest, SelectDirectoryKeepsTheHistoryBetweenCalls)
{
    const QString ini = Path("QvMail.ini");
    SetDirDialogIni(ini, "Directories");
    // Queues a click for the next dialog and has to be called before SelectDirectory, which blocks
    // until the dialog closes. The assertion ends the timer function, not the test.
    auto answer = [](bool Ok) {
        QTimer::singleShot(0, [Ok] {
            auto* dlg = qobject_cast<TShellDirDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            if (Ok)
                dlg->btbOK->click();
            else
                dlg->btbCancel->click();
        });
    };
    QString dir = Path("tree/a");
    answer(true);
    EXPECT_TRUE(SelectDirectory("Pick", false, false, "", dir));
    // dir goes in as the start folder and comes back with a trailing slash after OK; cancelling,
    // as further down, leaves it as it was.
    EXPECT_EQ(dir, Path("tree/a/"));
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(ini)->ReadString("Directories", "History0", ""), Path("tree/a"));

    // Without a settings file the history still lasts from one call to the next.
    SetDirDialogIni("", "");
    dir = Path("tree/c");
    answer(true);
    EXPECT_TRUE(SelectDirectory("Pick", false, false, "", dir));
    QStringList seen;
    // seen is captured by reference, which works because SelectDirectory returns after the timer
    // has run and before seen goes out of scope.
    QTimer::singleShot(0, [&seen] {
        auto* dlg = qobject_cast<TShellDirDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        seen = dlg->History();
        dlg->btbCancel->click();
    });
    dir = Path("tree");
    EXPECT_FALSE(SelectDirectory("Pick", false, false, "", dir));
    EXPECT_EQ(dir, Path("tree"));
    // tree/a comes from the first call, made while the settings file was in use, so dropping the
    // file did not empty the history.
    EXPECT_EQ(seen, QStringList({Path("tree/c"), Path("tree/a")}));
}

} // namespace
