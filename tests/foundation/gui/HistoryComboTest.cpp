/*
 * Tests the history of combo boxes at two levels: free routines that load, extend and save a plain
 * QComboBox, and THistoryCombo, which does this by itself on focus changes and on destruction. The
 * fixture gives each test its own ini file, which WriteHistory fills and ReadHistory reads back
 * without a combo box. Entries run from newest to oldest, so the tests compare whole lists, order
 * included. Focus changes are sent as events, so no window has to be shown.
 */
#include "foundation/gui/HistoryCombo.h"

#include "foundation/gui/ListUtils.h"
#include "platform/MemIniFile.h"
#include "platform/WinErrors.h"
#include "tests/fakes/TestLists.h"

#include <QApplication>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString Section = QStringLiteral("SmtpServer");

QStringList Items(const QComboBox& Combo)
{
    QStringList items;
    for (int i = 0; i < Combo.count(); ++i)
        items.append(Combo.itemText(i));
    return items;
}

void Focus(QWidget& Widget, QEvent::Type Type, Qt::FocusReason Reason = Qt::TabFocusReason)
{
    // sendEvent delivers at once, so the combo box has reacted when this returns.
    QFocusEvent event(Type, Reason);
    QApplication::sendEvent(&Widget, &event);
}

class HistoryComboTest : public ::testing::Test
{
protected:
    QTemporaryDir FDir;
    QString IniName() const { return FDir.filePath(QStringLiteral("Quorvane.ini")); }

    void WriteHistory(const QStringList& Entries)
    {
        TMemIniFile ini(IniName());
        // SaveHistory changes the ini object in memory; UpdateFile then writes it to disk, where
        // the code under test reads it. A failed ASSERT here leaves this helper but not the
        // calling test.
        SaveHistory(ini, Section, QString(), true, Entries, 50, false);
        ASSERT_EQ(ini.UpdateFile(), WinError::Success);
    }
    QStringList ReadHistory() const
    {
        QStringList entries;
        LoadHistoryFromFile(IniName(), Section, QString(), entries, 50, false);
        return entries;
    }
};

} // namespace

TEST_F(HistoryComboTest, LoadHistoryComboSelectsTheNewestAndPicksTheStyle)
{
    struct Case
    {
        QStringList stored;
        TComboStyle style;
    };
    const Case cases[] = {{L({"one"}), TComboStyle::Simple}, {L({"one", "two"}), TComboStyle::DropDown}};
    for (const Case& c : cases) {
        WriteHistory(c.stored);
        QComboBox combo;
        combo.setEditable(true);
        // The limit -1 stands for the combo box's own count of visible items, as the next test
        // shows with a count of 4.
        LoadHistoryCombo(IniName(), Section, &combo, -1, false);
        EXPECT_EQ(Items(combo), c.stored);
        EXPECT_EQ(combo.currentText(), QStringLiteral("one"));
        EXPECT_EQ(ComboStyle(&combo), c.style) << c.stored.size();
    }
}

TEST_F(HistoryComboTest, ComboRoutinesLimitToTheDropDownCount)
{
    WriteHistory(L({"1", "2", "3", "4", "5", "6", "7"}));
    QComboBox combo;
    combo.setEditable(true);
    combo.setMaxVisibleItems(4);
    LoadHistoryCombo(IniName(), Section, &combo, -1, false);
    EXPECT_EQ(Items(combo), L({"1", "2", "3", "4"}));

    // The new entry goes to the front and the oldest, "4", drops out to keep the limit of 4.
    AddToHistoryCombo(&combo, QStringLiteral("new"));
    EXPECT_EQ(Items(combo), L({"new", "1", "2", "3"}));
    // An entry already in the list moves to the front instead of appearing twice, so nothing drops
    // out this time.
    AddToHistoryCombo(&combo, QStringLiteral("2"));
    EXPECT_EQ(Items(combo), L({"2", "new", "1", "3"}));
    EXPECT_EQ(combo.currentText(), QStringLiteral("2"));

    // Added directly to the combo box, past its limit. The explicit limit 5 saves it; the second
    // save with -1 writes four entries and must also remove the fifth key from the file.
    combo.addItem(QStringLiteral("extra"));
    ASSERT_EQ(SaveHistoryCombo(IniName(), Section, false, &combo, 5, false), WinError::Success);
    EXPECT_EQ(ReadHistory(), L({"2", "new", "1", "3", "extra"}));
    ASSERT_EQ(SaveHistoryCombo(IniName(), Section, false, &combo, -1, false), WinError::Success);
    EXPECT_EQ(ReadHistory(), L({"2", "new", "1", "3"})) << "no key of the longer list is left";

    QComboBox single;
    AddToHistoryCombo(&single, QStringLiteral("only"));
    EXPECT_EQ(ComboStyle(&single), TComboStyle::Simple);
}

TEST_F(HistoryComboTest, UpdateListKeepsTheTextAndPicksTheStyle)
{
    THistoryCombo combo;
    QSignalSpy edits(&combo, &QComboBox::editTextChanged);
    combo.setEditText(QStringLiteral("typed"));
    // Drops the signal caused by setEditText above, so the later count of 0 speaks for AddItem and
    // UpdateList alone.
    edits.clear();
    combo.UpdateList();
    EXPECT_EQ(ComboStyle(&combo), TComboStyle::Simple);

    combo.AddItem(QStringLiteral("one"));
    EXPECT_EQ(Items(combo), L({"one"}));
    EXPECT_EQ(combo.currentText(), QStringLiteral("typed"));
    EXPECT_EQ(edits.count(), 0) << "renewing the items is no edit";
    // One entry is enough for DropDown here, while the free routines give Simple for a single
    // entry.
    EXPECT_EQ(ComboStyle(&combo), TComboStyle::DropDown);

    // Read-only forces Simple even though the list has an entry.
    combo.SetReadOnly(true);
    EXPECT_EQ(ComboStyle(&combo), TComboStyle::Simple);
    combo.SetReadOnly(false);

    combo.AssignList(L({"Alpha", "beta", "alps"}));
    // The search ignores case and takes the first entry that begins with the text: "alp" finds
    // Alpha at 0, but "alps" fits only the entry at 2.
    EXPECT_EQ(combo.FindItem(QStringLiteral("AL")), 0);
    EXPECT_EQ(combo.FindItem(QStringLiteral("alp")), 0);
    EXPECT_EQ(combo.FindItem(QStringLiteral("alps")), 2);
    EXPECT_EQ(combo.FindItem(QStringLiteral("gamma")), -1);
    combo.DeleteItem(QStringLiteral("BETA"));
    EXPECT_EQ(Items(combo), L({"Alpha", "alps"}));

    // Lowering the limit cuts the list at once, from the old end.
    combo.SetMaxItems(1);
    EXPECT_EQ(Items(combo), L({"Alpha"}));
}

TEST_F(HistoryComboTest, LeavingTheFieldRecordsTheText)
{
    THistoryCombo combo;
    combo.AssignList(L({"old.example.org"}));
    combo.setEditText(QStringLiteral("old.example.org"));

    // Entering the field remembers its text; leaving compares the current text with it.
    Focus(combo, QEvent::FocusIn);
    combo.setEditText(QStringLiteral("OLD.example.org"));
    Focus(combo, QEvent::FocusOut);
    EXPECT_FALSE(combo.Modified()) << "a change of case only is no change";
    EXPECT_EQ(Items(combo), L({"old.example.org"}));

    Focus(combo, QEvent::FocusIn);
    combo.setEditText(QStringLiteral("new.example.org"));
    // Opening the drop-down list and coming back is no leaving and entering.
    Focus(combo, QEvent::FocusOut, Qt::PopupFocusReason);
    // If this counted as entering, the new text would become the remembered one and the real
    // leaving below would see no change.
    Focus(combo, QEvent::FocusIn, Qt::PopupFocusReason);
    EXPECT_EQ(Items(combo), L({"old.example.org"}));
    Focus(combo, QEvent::FocusOut);
    EXPECT_TRUE(combo.Modified());
    EXPECT_EQ(Items(combo), L({"new.example.org", "old.example.org"}));

    // While Modified is set, entering again keeps the text remembered first.
    Focus(combo, QEvent::FocusIn);
    // Back to the text remembered first, so Modified must be cleared although the field last held
    // new.example.org.
    combo.setEditText(QStringLiteral("old.example.org"));
    Focus(combo, QEvent::FocusOut);
    EXPECT_FALSE(combo.Modified());

    // Without automatic update, leaving still sets Modified but does not add the text to the list.
    combo.SetAutoUpdate(false);
    Focus(combo, QEvent::FocusIn);
    combo.setEditText(QStringLiteral("third"));
    Focus(combo, QEvent::FocusOut);
    EXPECT_TRUE(combo.Modified());
    EXPECT_EQ(combo.HistoryList().IndexOf(QStringLiteral("third")), -1);

    combo.SetAutoUpdate(true);
    combo.setEditText(QString());
    Focus(combo, QEvent::FocusIn);
    Focus(combo, QEvent::FocusOut);
    // The two are the old and new host names: neither "third" nor the empty text got in.
    EXPECT_EQ(combo.HistoryList().Count(), 2) << "an empty text is not recorded";
}

// Loaded after the form set the names, saved when destroyed; entries deleted in between stay deleted although
// the section is not erased.
TEST_F(HistoryComboTest, HistoryLivesInTheIniFile)
{
    WriteHistory(L({"a", "b", "c", "d"}));
    {
        THistoryCombo combo;
        combo.SetIniFileName(IniName());
        combo.SetIniSection(Section);
        // Reads the file, so the file name and the section must be set before it.
        combo.Loaded();
        EXPECT_EQ(Items(combo), L({"a", "b", "c", "d"}));
        combo.DeleteItem(QStringLiteral("b"));
        // Moves "d" to the front. With "b" deleted the saved order has to be d, a, c, which is
        // read back after the closing brace has destroyed the combo box and so saved it.
        combo.AddItem(QStringLiteral("d"));
    }
    EXPECT_EQ(ReadHistory(), L({"d", "a", "c"}));

    const QString missing = FDir.filePath(QStringLiteral("new.ini"));
    {
        THistoryCombo combo;
        // A file that does not exist gives an empty list, but its name is kept, so the destructor
        // creates it with the first entry.
        combo.LoadFromIni(missing, Section);
        EXPECT_EQ(combo.IniFileName(), missing);
        EXPECT_EQ(combo.count(), 0);
        combo.AddItem(QStringLiteral("first"));
    }
    QStringList created;
    LoadHistoryFromFile(missing, Section, QString(), created, 50, false);
    EXPECT_EQ(created, L({"first"}));

    {
        // Without a section nothing is loaded or saved.
        THistoryCombo combo;
        combo.LoadFromIni(IniName(), QString());
        EXPECT_EQ(combo.count(), 0);
        combo.AddItem(QStringLiteral("lost"));
    }
    // Same content as before the last block, so the combo box without a section wrote nothing.
    EXPECT_EQ(ReadHistory(), L({"d", "a", "c"}));
}
