/*
 * Checks how the profile dialog lists, preselects and returns Thunderbird profiles, and when
 * SelectProfile asks the user at all. The dialog is first driven directly through Setup and
 * Collect, then through SelectProfile, whose modal dialog is answered by a callback queued
 * beforehand. With no profile or just one, the tests look at the recorded message boxes and at
 * what happens to the caller's profile string.
 */
#include "qvmail/gui/SelectProfileDialog.h"
#include "tests/fakes/MessageBoxScript.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace QvMail;

namespace {

TProfileList ThreeProfiles()
{
    TProfileList list;
    list.AddProfile("work", "Profiles/w.work", "/tb/Profiles/w.work", true, false);
    list.AddProfile("default-release", "Profiles/d.default-release", "/tb/Profiles/d.default-release", true, false);
    list.AddProfile("private", "/data/private", "/data/private", false, false);
    return list;
}

QStringList Entries(const QListWidget* List)
{
    QStringList texts;
    for (int i = 0; i < List->count(); ++i)
        texts << List->item(i)->text();
    return texts;
}

// Answers the profile dialog that is shown next: selects Row and presses OK, or Cancel for a negative row.
void AnswerWhenShown(int Row)
{
    // The zero timer fires only once an event loop runs, here that of the modal dialog, so this
    // must be called before the SelectProfile call that blocks on it.
    QTimer::singleShot(0, [Row] {
        auto* dlg = qobject_cast<TSelectProfileDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        if (Row < 0) {
            dlg->btCancel->click();
            return;
        }
        dlg->lbProfiles->setCurrentRow(Row);
        dlg->btOk->click();
    });
}

TEST(SelectProfileDialog, DefaultIsShownAndPreselected)
{
    TProfileList list = ThreeProfiles();
    TSelectProfileDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), "Multiple profiles found");

    dlg.Setup(QPoint(-1, -1), list, QString());
    // "default-release" is listed as "Default user", yet Collect below still returns the real
    // name.
    EXPECT_EQ(Entries(dlg.lbProfiles), QStringList({"work", "Default user", "private"}));
    EXPECT_EQ(dlg.lbProfiles->currentRow(), 1);
    EXPECT_EQ(dlg.Collect(), "default-release");

    struct Case
    {
        const char* Profile;
        int Row;
    };
    // Names match regardless of case, so "PRIVATE" gives row 2. An unknown name gives row 0, not
    // the default's row 1, which only an empty name selects.
    const Case cases[] = {{"PRIVATE", 2}, {"work", 0}, {"unknown", 0}};
    for (const Case& c : cases) {
        dlg.Setup(QPoint(40, 40), list, c.Profile);
        EXPECT_EQ(dlg.lbProfiles->currentRow(), c.Row) << c.Profile;
        // Repeated Setup calls on one dialog replace the entries; appending would give 6 here on
        // the first pass.
        EXPECT_EQ(dlg.lbProfiles->count(), 3) << c.Profile;
    }
    EXPECT_EQ(dlg.Collect(), "work");

    // Nothing selected: the first profile.
    dlg.lbProfiles->setCurrentRow(-1);
    EXPECT_EQ(dlg.Collect(), "work");
}

TEST(SelectProfileDialog, SelectProfileWithOneOrNoProfile)
{
    MessageBoxScript script;
    TProfileList empty;
    QString profile = "kept";
    EXPECT_FALSE(SelectProfile(QPoint(-1, -1), empty, profile));
    EXPECT_EQ(profile, "kept");
    EXPECT_TRUE(script.Texts().isEmpty());

    TProfileList single;
    single.AddProfile("solo", "Profiles/s", "/tb/Profiles/s", true, false);
    profile.clear();
    EXPECT_TRUE(SelectProfile(QPoint(10, 10), single, profile));
    EXPECT_EQ(profile, "solo");
    ASSERT_EQ(script.Shown().size(), 1);
    // The text names the profile asked for, and an empty request reads "Default user" even though
    // "solo" is what gets returned.
    EXPECT_EQ(script.Shown()[0].Text, "Single Thunderbird profile \"Default user\" found!");
    EXPECT_EQ(script.Shown()[0].Pos, QPoint(10, 10));

    // A profile asked for that is not there is named, but not taken.
    profile = "gone";
    EXPECT_FALSE(SelectProfile(QPoint(-1, -1), single, profile));
    EXPECT_EQ(profile, "gone");
    EXPECT_EQ(script.Texts().last(), "Single Thunderbird profile \"gone\" found!");
}

TEST(SelectProfileDialog, SelectProfileAsksAmongSeveral)
{
    MessageBoxScript script;
    TProfileList list = ThreeProfiles();
    QString profile;
    AnswerWhenShown(2);
    EXPECT_TRUE(SelectProfile(QPoint(-1, -1), list, profile));
    EXPECT_EQ(profile, "private");

    AnswerWhenShown(-1);
    EXPECT_FALSE(SelectProfile(QPoint(-1, -1), list, profile));
    // Cancel leaves the string as the previous answer set it.
    EXPECT_EQ(profile, "private");
    EXPECT_TRUE(script.Texts().isEmpty());
}

} // namespace
