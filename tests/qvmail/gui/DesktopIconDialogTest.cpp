#include "qvmail/gui/DesktopIconDialog.h"

#include "foundation/CommandLine.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/MisplacedControls.h"
#include "tests/fakes/UnconnectedControls.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace QvMail;

namespace {

const TBackupShortcut Seed = {"Backup tb-work", "Thunderbird mail backup: work",
                              " /prompt:delay /wait:5 /status:normal /hide /force"};

// The options the dialog writes, one per entry.
QStringList Written(const TDesktopIconDialog& Dialog)
{
    return SplitCommandLine(Dialog.Collect().Options);
}

// Every control the dialog can show is shown whole, and every button it shows answers.
TEST(DesktopIconDialog, ShowsItsControlsWhole)
{
    for (const QStringList& tasks : {QStringList{"work"}, QStringList{"a", "b", "c"}}) {
        TDesktopIconDialog dialog;
        dialog.Setup("Create Desktop shortcut to start backup", tasks, {"1: Daily", "2: Weekly"}, Seed);
        dialog.show();
        QApplication::processEvents();
        EXPECT_EQ(MisplacedControls(dialog).join(u' ').toStdString(), "") << tasks.size();
        EXPECT_EQ(UnconnectedControls(dialog).join(u' ').toStdString(), "") << tasks.size();
    }
}

// F11 names the focused control as the main window does: a field by its label, a choice by its group.
TEST(DesktopIconDialog, F11NamesTheFocusedControl)
{
    TDesktopIconDialog dialog;
    dialog.Setup("Shortcut", {"work"}, {}, Seed);
    dialog.show();
    const std::pair<QWidget*, const char*> cases[] = {{dialog.edShortcut, "Name of desktop shortcut:"},
                                                      {dialog.rbNone, "Action after backup"}};
    for (const auto& [control, hint] : cases) {
        control->setFocus();
        MessageBoxScript script;
        QTest::keyClick(&dialog, Qt::Key_F11);
        EXPECT_EQ(script.Texts(), QStringList{hint});
    }
}

// OK closes the dialog only with a name that can be the desktop entry's file name: an empty one would write a hidden
// "Desktop/.desktop", one with "/" a folder below the desktop.
TEST(DesktopIconDialog, OkRefusesANameThatIsNoFileName)
{
    struct Case
    {
        const char* Name;
        const char* Error; // empty: accepted
    };
    const Case cases[] = {
        {"", "Please specify a name for this task!"},
        {"   ", "Please specify a name for this task!"},
        {"Mail/Work", "\"Mail/Work\" contains invalid characters (* ? < > : \" / \\ |)!"},
        {"a:b", "\"a:b\" contains invalid characters (* ? < > : \" / \\ |)!"},
        {"Backup work mail", ""},
    };
    for (const Case& c : cases) {
        MessageBoxScript boxes;
        TDesktopIconDialog dialog;
        dialog.Setup("Shortcut", {"work"}, {}, Seed);
        dialog.show();
        dialog.edShortcut->setText(c.Name);
        dialog.btnOk->setFocus();
        dialog.btnOk->click();
        if (*c.Error == 0) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.Name;
            EXPECT_TRUE(boxes.Shown().isEmpty()) << c.Name;
            EXPECT_EQ(dialog.Collect().Name, c.Name);
            continue;
        }
        EXPECT_TRUE(dialog.isVisible()) << c.Name;
        EXPECT_NE(dialog.result(), QDialog::Accepted) << c.Name;
        EXPECT_EQ(boxes.Texts(), QStringList{c.Error}) << c.Name;
        EXPECT_EQ(boxes.Shown().value(0).DlgType, mdtError) << c.Name;
        EXPECT_EQ(dialog.focusWidget(), dialog.edShortcut) << c.Name;
    }
}

// What QvMail's run cannot carry out is shown, marked and cannot be chosen: a hybrid shutdown, which a shortcut
// that asks for one does not keep, and an action that the user may change afterwards.
TEST(DesktopIconDialog, WhatCannotRunHereIsMarkedAndRefused)
{
    TDesktopIconDialog dialog;
    dialog.Setup("Shortcut", {"work"}, {}, {Seed.Name, Seed.Description, " /end:hybrid /prompt:quiet"});
    EXPECT_EQ(dialog.rbHybridDown->text(), "Hybrid shutdown (cannot run on this system)");
    EXPECT_FALSE(dialog.rbHybridDown->isEnabled());
    EXPECT_TRUE(dialog.rbNone->isChecked());
    EXPECT_EQ(dialog.cbAction->text(), "Action changeable by user (cannot run on this system)");
    EXPECT_FALSE(dialog.cbAction->isEnabled());
    EXPECT_FALSE(dialog.cbAction->isChecked());
    EXPECT_TRUE(dialog.cbAction->isVisibleTo(&dialog));
    EXPECT_EQ(Written(dialog), (QStringList{"/prompt:quiet", "/hide", "/noaction"}));
}

// "Action handling on errors" answers once an action is chosen, for that action, and its mask is written with it.
TEST(DesktopIconDialog, ErrorActionsOfTheChosenAction)
{
    TDesktopIconDialog dialog;
    dialog.Setup("Shortcut", {"work"}, {}, Seed);
    QStringList asked;
    int answer = 0;
    dialog.EditErrorActions = [&](const QString& SubAction, int& Mask) {
        asked << SubAction + "|" + QString::number(Mask);
        if (answer < 0)
            return false;
        Mask = answer;
        return true;
    };
    EXPECT_FALSE(dialog.bbErrorAction->isEnabled());
    dialog.bbErrorActionClick();
    EXPECT_TRUE(asked.isEmpty()) << "nothing to spare without an action";

    dialog.rbRestart->click();
    EXPECT_TRUE(dialog.bbErrorAction->isEnabled());
    EXPECT_EQ(dialog.bbErrorAction->toolTip(), "Disable Restart on errors");
    answer = 5;
    dialog.bbErrorAction->click();
    answer = -1; // Cancel keeps the mask
    dialog.bbErrorAction->click();
    EXPECT_EQ(asked, (QStringList{"Restart|0", "Restart|5"}));
    EXPECT_EQ(Written(dialog), (QStringList{"/prompt:delay", "/hide", "/noaction", "/end:restart", "/erractions:5",
                                            "/wait:5", "/status:normal", "/force"}));
    // Choosing "None" leaves the button as it was; no action, no mask.
    dialog.rbNone->click();
    EXPECT_TRUE(dialog.bbErrorAction->isEnabled());
    EXPECT_EQ(Written(dialog),
              (QStringList{"/prompt:delay", "/hide", "/noaction", "/wait:5", "/status:normal", "/force"}));
}

// Several tasks show as their number with the list in the hint, and may run in parallel, which takes the place of
// "Action changeable by user"; a single task shows itself, blanks and all.
TEST(DesktopIconDialog, SeveralTasksMayRunInParallel)
{
    TDesktopIconDialog dialog;
    dialog.Setup("Shortcut", {"work mail"}, {}, Seed);
    EXPECT_EQ(dialog.edTasks->text(), "work mail");
    EXPECT_FALSE(dialog.cbParallel->isVisibleTo(&dialog));

    dialog.Setup("Shortcut", {"Daily", "Weekly files", "Photos"}, {"1: ignored"}, Seed);
    EXPECT_EQ(dialog.edTasks->text(), "3 selected tasks");
    EXPECT_EQ(dialog.edTasks->toolTip(), "Daily\nWeekly files\nPhotos");
    EXPECT_FALSE(dialog.btAutoTask->isVisibleTo(&dialog)) << "automatic backups belong to a single task";
    ASSERT_TRUE(dialog.cbParallel->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.cbParallel->isChecked());
    dialog.cbParallel->click();
    EXPECT_FALSE(dialog.cbAction->isVisibleTo(&dialog));
    EXPECT_EQ(Written(dialog),
              (QStringList{"/prompt:delay", "/parallel", "/hide", "/wait:5", "/status:normal", "/force"}));
    dialog.cbParallel->click();
    EXPECT_TRUE(dialog.cbAction->isVisibleTo(&dialog));
}

// The automatic-task list of a single task: its heading, all backups by request, the task's own and "None"; a
// chosen one names the shortcut's tasks and description, "None" brings back the task.
TEST(DesktopIconDialog, AutomaticTaskList)
{
    TDesktopIconDialog dialog;
    dialog.Setup("Shortcut", {"Documents"}, {"3: Daily at 12:00", "Weekly"}, Seed);
    ASSERT_TRUE(dialog.btAutoTask->isVisibleTo(&dialog));
    QStringList entries;
    for (const QAction* entry : dialog.cbAutoTask->actions())
        entries << entry->text();
    EXPECT_EQ(entries,
              (QStringList{"Automatic backups:", "0: All \"By request\"", "3: Daily at 12:00", "Weekly", "None"}));
    EXPECT_FALSE(dialog.cbAutoTask->actions().first()->isEnabled());

    struct Case
    {
        int Index;
        int Number;
        const char* Tasks;
        bool ActionBox;
    };
    const Case cases[] = {
        {2, 3, "Automatic backup 3: Daily at 12:00", false},
        {1, 0, "Automatic backups: All \"By request\"", false},
        {3, 1, "Automatic backup 1: Weekly", false}, // without a number: the first
        {4, -1, "Documents", true},
    };
    for (const Case& c : cases) {
        dialog.cbAutoTask->actions().at(c.Index)->trigger();
        EXPECT_EQ(dialog.AutoTaskNr, c.Number) << c.Index;
        EXPECT_EQ(dialog.edTasks->text().toStdString(), c.Tasks) << c.Index;
        const QString description = c.Number < 0 ? Seed.Description : QString::fromUtf8(c.Tasks);
        EXPECT_EQ(dialog.edDescription->text(), description) << c.Index;
        EXPECT_EQ(dialog.cbAction->isVisibleTo(&dialog), c.ActionBox) << c.Index;
    }
}

} // namespace
