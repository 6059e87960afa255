#include "qvstarter/gui/AppDialog.h"

#include "foundation/UnicodeIniFile.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/MisplacedControls.h"
#include "tests/fakes/TestFiles.h"
#include "tests/fakes/UnconnectedControls.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using QvStarter::TAppDialog;

namespace {

// A dialog whose password prompt answers Answer (empty: cancelled) and records its titles, and a program file
// in a folder whose name holds a blank.
class AppDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Program = Dir.filePath("my tools/viewer");
        WriteBytes(Program, "#!/bin/sh\n");
        QFile::setPermissions(Program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Dialog.AskPassword = [this](const QString& Title, QString& Pwd) {
            Prompts << Title;
            Pwd = Answer;
            return !Answer.isEmpty();
        };
    }

    QTemporaryDir Dir;
    QString Program;
    TAppDialog Dialog;
    QString Answer = "typed";
    QStringList Prompts;
};

// The group's password is used for the group's account only: an account changed in the dialog, or a group without
// a fixed password, is asked for; a cancelled prompt starts nothing; without an account nothing is asked.
TEST_F(AppDialogTest, PasswordIsAskedForAnotherAccountOrWithoutOne)
{
    struct Case
    {
        QString Given, Typed, Pwd, Answer;
        bool Result;
        QString ExpectedPwd, Prompt;
    };
    const Case cases[] = {
        {"dom\\bob", "dom\\bob", "fixed", "typed", true, "fixed", ""},
        {"dom\\bob", "DOM\\Bob", "fixed", "typed", true, "fixed", ""},
        {"dom\\bob", "alice", "fixed", "typed", true, "typed", "Password for user: alice"},
        {"bob", "bob", "", "typed", true, "typed", "Password for user: bob"},
        {"bob", "bob", "", "", false, "", "Password for user: bob"},
        {"bob", "", "fixed", "typed", true, "", ""},
    };
    for (const Case& c : cases) {
        Prompts.clear();
        Answer = c.Answer;
        Dialog.Setup(c.Given);
        EXPECT_EQ(Dialog.edAccount->text(), c.Given);
        Dialog.edAccount->setText(c.Typed);
        QString user = c.Given, pwd = c.Pwd, app;
        EXPECT_EQ(Dialog.Collect(user, pwd, app), c.Result) << c.Typed.toStdString();
        EXPECT_EQ(pwd, c.ExpectedPwd) << c.Typed.toStdString();
        EXPECT_EQ(Prompts.join(u'|'), c.Prompt) << c.Typed.toStdString();
        if (c.Result) {
            EXPECT_EQ(user, c.Typed);
        }
    }
}

// "Start" closes only for a program that exists; the file manager gets the account's home folder, the other
// application is started as typed (a quoted path with a blank and its arguments).
TEST_F(AppDialogTest, StartChecksTheProgram)
{
    struct Case
    {
        QPushButton* TAppDialog::*Button;
        QString FileMgr, App;
        bool Closes;
        QString Error, CommandLine;
    };
    const Case cases[] = {
        {&TAppDialog::bbStartFileMgr, Dir.filePath("nothing/fm"), "", false, "Please specify a file manager!", ""},
        {&TAppDialog::bbStartFileMgr, Program, "", true, "", "\"" + Program + "\" ."},
        {&TAppDialog::bbStartApp, Program, "\"" + Dir.filePath("my tools/none") + "\" -x", false,
         "Please specify an application!", ""},
        {&TAppDialog::bbStartApp, "", "\"" + Program + "\" --read-only \"a b\"", true, "",
         "\"" + Program + "\" --read-only \"a b\""},
        {&TAppDialog::bbStartApp, "", "sh -c true", true, "", "sh -c true"},
    };
    for (const Case& c : cases) {
        MessageBoxScript boxes;
        Dialog.Setup("bob");
        Dialog.edFileMgr->setText(c.FileMgr);
        Dialog.cbApp->setEditText(c.App);
        Dialog.setResult(QDialog::Rejected);
        Dialog.show();
        (Dialog.*c.Button)->click();
        const std::string what = (c.FileMgr + " / " + c.App).toStdString();
        EXPECT_EQ(!Dialog.isVisible(), c.Closes) << what;
        if (c.Closes) {
            EXPECT_EQ(Dialog.result(), QDialog::Accepted) << what;
            EXPECT_EQ(Dialog.CommandLine(), c.CommandLine) << what;
            EXPECT_TRUE(boxes.Texts().isEmpty()) << what;
        } else {
            EXPECT_EQ(boxes.Texts(), QStringList{c.Error}) << what;
        }
        Dialog.hide();
    }
}

TEST_F(AppDialogTest, CloseKeepsTheTextsAndStartsNothing)
{
    Dialog.Setup("bob");
    Dialog.show();
    Dialog.edAccount->setText("alice");
    Dialog.cbApp->setEditText("typed text");
    Dialog.CloseBtn->click();
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Dialog.edAccount->text(), "alice");
    EXPECT_EQ(Dialog.cbApp->currentText(), "typed text");
    EXPECT_TRUE(Prompts.isEmpty());
}

// The selection buttons fill the file manager, and put a program on top of the history quoted for the command
// line; the history, the file manager and the geometry come back from the section, and the rest of the file stays.
TEST_F(AppDialogTest, ProgramsAndHistorySurviveTheSettingsFile)
{
    const QString iniName = Dir.filePath("QvStarter.ini");
    {
        auto ini = TUnicodeIniFile::CreateForWrite(iniName, false);
        ini->WriteString("Task00", "Description", "Nightly");
        ini->WriteString("Applications", "App0", "/usr/bin/old");
        ini->WriteString("Applications", "App1", "/usr/bin/older");
        ini->WriteString("Applications", "App2", "/usr/bin/oldest");
        ini->Save();
    }
    Dialog.LoadFromIni(iniName, "Applications");
    EXPECT_EQ(Dialog.cbApp->count(), 3);
    QStringList titles;
    Dialog.SelectProgram = [&](const QString& Title, const QString&) {
        titles << Title;
        return Program;
    };
    Dialog.bbSelFileMgr->click();
    Dialog.bbSelApp->click();
    EXPECT_EQ(titles, (QStringList{"Select file manager", "Select application"}));
    EXPECT_EQ(Dialog.edFileMgr->text(), Program);
    EXPECT_EQ(Dialog.cbApp->itemText(0), "\"" + Program + "\"");
    Dialog.cbApp->removeItem(3);
    Dialog.setGeometry(40, 50, 500, 200);
    EXPECT_EQ(Dialog.SaveToIni(), "");

    TAppDialog again;
    again.LoadFromIni(iniName, "Applications");
    EXPECT_EQ(again.edFileMgr->text(), Program);
    ASSERT_EQ(again.cbApp->count(), 3);
    EXPECT_EQ(again.cbApp->itemText(0), "\"" + Program + "\"");
    EXPECT_EQ(again.cbApp->itemText(2), "/usr/bin/older");
    EXPECT_EQ(again.cbApp->currentText(), "\"" + Program + "\"");
    EXPECT_EQ(again.geometry(), QRect(40, 50, 500, 200));
    const auto ini = TUnicodeIniFile::CreateForRead(iniName);
    EXPECT_EQ(ini->ReadString("Task00", "Description", ""), "Nightly");
    EXPECT_FALSE(ini->ValueExists("Applications", "App3")) << "the shorter history leaves no entry behind";
}

TEST_F(AppDialogTest, LaidOutAndAnswered)
{
    Dialog.Setup("bob");
    Dialog.show();
    EXPECT_EQ(MisplacedControls(Dialog).join(u' ').toStdString(), "");
    EXPECT_EQ(UnconnectedControls(Dialog).join(u' ').toStdString(), "");
    Dialog.hide();
}

} // namespace
