/*
 * Checks the shortcut dialog as a two-way translator: Setup parses a command line into controls
 * and Collect builds a command line from them again. The first tests compare control states and
 * rebuilt lines without showing the window, while those on focus, fit and path shortening show it
 * first. Execute wraps the same path in a modal loop, so its test queues the user's actions
 * beforehand. Tests that set the global settings folder reset it at their end, since the other
 * tests share it.
 */
#include "qvstarter/gui/ShortcutDialog.h"

#include "foundation/QvSettings.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/MisplacedControls.h"
#include "tests/fakes/UnconnectedControls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The order matters: built command lines list groups in this order, and a test picks "Monthly" by
// its index 2. "Week end" holds a blank so that quoting is exercised.
const QStringList Groups = {"Daily", "Week end", "Monthly"};

// Returns names in list order, whatever order the command line gave them in.
QStringList SelectedGroups(const TShortcutDialog& Dialog)
{
    QStringList names;
    for (int i = 0; i < Dialog.lbConfigs->count(); ++i)
        if (Dialog.lbConfigs->item(i)->isSelected())
            names << Dialog.lbConfigs->item(i)->text();
    return names;
}

// Feeds a command line through Setup and straight back out of Collect, with no user action
// between, so a difference between input and result comes from the dialog's own parsing and
// building.
QString RoundTrip(const QString& CmdLine, bool ShowLock)
{
    TShortcutDialog dialog;
    dialog.Setup("Title", "Name:", ShowLock, Groups, "Name", CmdLine, QString());
    QString name;
    QString built;
    dialog.Collect(name, built);
    return built;
}

} // namespace

TEST(ShortcutDialogTest, CommandLineFillsTheControls)
{
    struct Case
    {
        QString CmdLine;
        bool ShowLock;
        QStringList Selected;
        TShortcutAction Action;
        bool Log, Term, Lock;
    };
    // Group names match without regard to case, so "monthly" selects "Monthly". When two actions
    // are given the last one wins: "/end:restart /e:logoff" ends as Logoff. The log box is cleared
    // by "/l:0" and by a missing option, but "/logmode:" with nothing after the colon checks it.
    const QList<Case> cases = {
        // Abbreviated options; "s" abbreviates "shutdown" only; an unknown group is dropped.
        {R"(Daily "Week end" Other /f /l:0 /e:s /t)",
         true,
         {"Daily", "Week end"},
         TShortcutAction::Shutdown,
         false,
         true,
         false},
        {"monthly /logmode:1 /suspend:hib /lockscreen",
         true,
         {"Monthly"},
         TShortcutAction::Hibernate,
         true,
         false,
         true},
        // Without the lock box the option is not read; poweroff shows as "Shutdown".
        {"daily /lockscreen /end:poweroff", false, {"Daily"}, TShortcutAction::Shutdown, false, false, false},
        // The terminate box is not offered with "Prompt", so it comes up unchecked.
        {"/prompt /term /logmode:", true, {}, TShortcutAction::Prompt, true, false, false},
        {"/end:restart /e:logoff", true, {}, TShortcutAction::Logoff, false, false, false},
        // An empty word selects no action.
        {"/suspend:", true, {}, TShortcutAction::None, false, false, false},
        {"", true, {}, TShortcutAction::None, false, false, false},
    };
    for (const Case& c : cases) {
        TShortcutDialog dialog;
        dialog.Setup("Create Desktop shortcut", "Name of shortcut:", c.ShowLock, Groups, "Nightly", c.CmdLine, "");
        const std::string line = c.CmdLine.toStdString();
        EXPECT_EQ(SelectedGroups(dialog), c.Selected) << line;
        EXPECT_EQ(dialog.Action(), c.Action) << line;
        EXPECT_EQ(dialog.cbWritelog->isChecked(), c.Log) << line;
        EXPECT_EQ(dialog.cbTerm->isChecked(), c.Term) << line;
        // Relies on the enum's numbering: None and Prompt must stay at 1 or below and the actions
        // that offer the terminate box above it. Reordering the enum breaks this line.
        EXPECT_EQ(dialog.cbTerm->isEnabled(), static_cast<int>(c.Action) > 1) << line;
        EXPECT_EQ(dialog.cbLockScreen->isChecked(), c.Lock) << line;
        // isHidden() is used because the dialog is not shown here; isVisible() would be false for
        // its controls whatever Setup did.
        EXPECT_EQ(dialog.cbLockScreen->isHidden(), !c.ShowLock) << line;
    }
}

TEST(ShortcutDialogTest, CollectBuildsTheCommandLineAndKeepsWhatNoControlShows)
{
    struct Case
    {
        QString CmdLine;
        bool ShowLock;
        QString Expected;
    };
    // Known groups come first in list order, then "/force", which no input here contains, then the
    // options. In the first row "Weekly" is not a known group and disappears. In the second, "week
    // END" takes the list's spelling, and the options without a control follow in their original
    // order, the ini path still quoted. With the lock box hidden, "/lockscreen" is lost, and
    // "poweroff" is written back as "shutdown".
    const QList<Case> cases = {
        {"Weekly Daily /logmode:1 /end:shutdown /term", true, "Daily /force /logmode:1 /end:shutdown /term"},
        {R"("/ini:/home/u/My Settings/" "week END" /erractions:12 /dark -x)", true,
         R"("Week end" /force "/ini:/home/u/My Settings/" /erractions:12 /dark -x)"},
        // The terminate box holds with every action that offers it.
        {"Monthly Daily /suspend:standby /term", true, "Daily Monthly /force /suspend:standby /term"},
        {"Daily /prompt /term", true, "Daily /force /prompt"},
        {"Daily /lockscreen /end:poweroff", false, "Daily /force /end:shutdown"},
        {"Daily /lockscreen", true, "Daily /force /lockscreen"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundTrip(c.CmdLine, c.ShowLock).toStdString(), c.Expected.toStdString()) << c.CmdLine.toStdString();
}

TEST(ShortcutDialogTest, CaptionsComeFromTheCallerAndThePathFromTheCommandLine)
{
    // Must be set before Setup: the path label falls back to this folder when the command line has
    // no "/ini:" option.
    QvGlobals().SettingsDir = "/home/u/.config/Quorvane6/";
    TShortcutDialog dialog;
    dialog.Setup("Edit Scheduled Task", "Name of task:", false, Groups, "Nightly", "Daily", "Next");
    EXPECT_EQ(dialog.windowTitle(), "Edit Scheduled Task");
    EXPECT_EQ(dialog.lbName->text(), "Name of task:");
    EXPECT_EQ(dialog.edName->text(), "Nightly");
    EXPECT_EQ(dialog.OKBtn->text(), "Next");
    // Showing the dialog activates its layout, which gives the path label the real width that the
    // shortening further down depends on.
    dialog.show();
    EXPECT_EQ(dialog.lbIniPath->text(), "/home/u/.config/Quorvane6/");
    EXPECT_EQ(dialog.focusWidget(), dialog.edName);

    dialog.Setup("Create Desktop shortcut", "Name of shortcut:", true, Groups, "", "/ini:/srv/starter.ini", "");
    // An empty caption falls back to "OK"; the first call passed "Next".
    EXPECT_EQ(dialog.OKBtn->text(), "OK");
    EXPECT_EQ(dialog.lbIniPath->text(), "/srv/starter.ini");
    // A path longer than the room it has is shortened in the middle.
    const QString longPath = "/srv/" + QString(400, QChar(u'x')) + "/starter.ini";
    dialog.Setup("T", "N", true, Groups, "", "/ini:" + longPath, "");
    EXPECT_TRUE(dialog.lbIniPath->text().startsWith("/srv/"));
    EXPECT_TRUE(dialog.lbIniPath->text().endsWith("starter.ini"));
    EXPECT_LT(dialog.lbIniPath->text().size(), longPath.size());
    // Fewer characters alone would not prove a fit, so the width the text needs is compared with
    // the width the label has.
    EXPECT_LE(dialog.lbIniPath->sizeHint().width(), dialog.lbIniPath->width());
    ResetQvGlobals();
}

TEST(ShortcutDialogTest, TerminateBoxFollowsTheAction)
{
    TShortcutDialog dialog;
    dialog.Setup("T", "N", true, Groups, "Nightly", "Daily /end:shutdown /term", "");
    ASSERT_TRUE(dialog.cbTerm->isChecked());
    const QList<QRadioButton*> actions = dialog.rgAction->findChildren<QRadioButton*>();
    // Guards the indexing below; the buttons are addressed by their position in the group.
    ASSERT_EQ(actions.size(), 7);
    // click() acts as the user would, so the handlers that update the terminate box run.
    actions[1]->click(); // "Prompt"
    EXPECT_FALSE(dialog.cbTerm->isEnabled());
    EXPECT_FALSE(dialog.cbTerm->isChecked());
    actions[2]->click(); // "Sleep"
    EXPECT_TRUE(dialog.cbTerm->isEnabled());
    // The earlier check is not remembered: "Prompt" cleared it, and "Sleep" only enables the box
    // again.
    EXPECT_FALSE(dialog.cbTerm->isChecked());
    actions[0]->click(); // "None"
    EXPECT_FALSE(dialog.cbTerm->isEnabled());
}

TEST(ShortcutDialogTest, OkClosesOnlyWithAGroupAndAValidName)
{
    struct Case
    {
        QString CmdLine, Name, Message;
        bool FocusOnList; // else on the name
    };
    const QList<Case> cases = {
        {"", "Nightly", "Please select at least one backup group!", true},
        {"Daily", "", "Please specify a name for this task!", false},
        {"Daily", "a:b", R"("a:b" contains invalid characters (* ? < > : " / \ |)!)", false},
    };
    for (const Case& c : cases) {
        TShortcutDialog dialog;
        dialog.Setup("T", "N", true, Groups, c.Name, c.CmdLine, "");
        dialog.show();
        // Has to exist before the click, as it takes the message box that the click raises.
        MessageBoxScript script;
        dialog.OKBtn->click();
        EXPECT_EQ(script.Texts(), QStringList{c.Message});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // The cast gives both branches of the conditional one common pointer type; a list and a
        // line edit have none by themselves.
        EXPECT_EQ(dialog.focusWidget(), c.FocusOnList ? static_cast<QWidget*>(dialog.lbConfigs) : dialog.edName)
            << c.Message.toStdString();
    }
    TShortcutDialog dialog;
    dialog.Setup("T", "N", true, Groups, "Nightly backup", "Monthly", "");
    dialog.show();
    MessageBoxScript script;
    dialog.OKBtn->click();
    EXPECT_TRUE(script.Shown().isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ShortcutDialogTest, ExecuteChangesNothingOnCancelAndReturnsTheNewValuesOnOk)
{
    TShortcutDialog dialog;
    QString name = "Nightly";
    QString cmdLine = "Daily /logmode:1";
    // Queued before Execute because Execute blocks until the dialog closes. The timer fires inside
    // its event loop, when the controls are already filled.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.edName->setText("Other");
        dialog.CancelBtn->click();
    });
    EXPECT_FALSE(dialog.Execute("T", "N", true, Groups, name, cmdLine, ""));
    EXPECT_EQ(name, "Nightly");
    EXPECT_EQ(cmdLine, "Daily /logmode:1");

    QTimer::singleShot(0, &dialog, [&] {
        dialog.edName->setText("Weekly run");
        // Adds "Monthly" to the "Daily" that Execute selected from the command line, hence both
        // names in the result.
        dialog.lbConfigs->item(2)->setSelected(true);
        dialog.OKBtn->click();
    });
    EXPECT_TRUE(dialog.Execute("T", "N", true, Groups, name, cmdLine, ""));
    EXPECT_EQ(name, "Weekly run");
    EXPECT_EQ(cmdLine, "Daily Monthly /force /logmode:1");
}

TEST(ShortcutDialogTest, EveryButtonAnswersAndEveryControlFits)
{
    QvGlobals().SettingsDir = "/home/u/.config/Quorvane6/";
    // Both states are laid out, since hiding the lock box changes the room the other controls get.
    for (const bool showLock : {true, false}) {
        TShortcutDialog dialog;
        dialog.Setup("Create Desktop shortcut", "Name of shortcut:", showLock, Groups, "Nightly", "Daily", "");
        dialog.show();
        EXPECT_EQ(UnconnectedControls(dialog).join(u' ').toStdString(), "");
        EXPECT_EQ(MisplacedControls(dialog).join(u' ').toStdString(), "");
    }
    ResetQvGlobals();
}
