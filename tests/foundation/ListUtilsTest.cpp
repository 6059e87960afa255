/*
 * Checks the functions that keep a history in a plain QStringList and store it as numbered keys in
 * an ini section. AddToHistory changes the list in place, while SaveHistory and LoadHistory carry
 * it to and from a TMemIniFile. The key prefix is History unless another is given, so several
 * histories can share one section with each other and with unrelated keys. Saving therefore has to
 * remove exactly its own surplus keys, which is what the later tests guard.
 */
#include "foundation/ListUtils.h"

#include "platform/MemIniFile.h"
#include "tests/fakes/TestLists.h"

#include <gtest/gtest.h>

namespace {

const QString Section = QStringLiteral("Hist");

} // namespace

TEST(AddToHistory, KeepsOrderSpellingAndLimit)
{
    struct Case
    {
        QStringList before;
        const char* text;
        int maxCount;
        QStringList after;
    };
    // The match ignores case, and an old entry is taken out before the limit applies: c moves to
    // the front of a full list without pushing anything out. An empty text changes nothing.
    const Case cases[] = {
        {L({"a", "B", "c"}), "b", 50, L({"b", "a", "c"})}, // the new spelling wins
        {L({"a", "b", "c"}), "A", 50, L({"A", "b", "c"})},
        {L({"a", "b", "c"}), "d", 3, L({"d", "a", "b"})},
        {L({"a", "b", "c"}), "c", 3, L({"c", "a", "b"})}, // moving never drops an entry
        {L({"a", "b", "c"}), "", 3, L({"a", "b", "c"})},
        {L({"a", "b", "c", "d", "e"}), "x", 3, L({"x", "a", "b"})}, // an overlong list is cut to the limit
        {L({}), "x", 0, L({"x"})},                                  // no limit below one entry
        {L({"a"}), "x", -5, L({"x"})},
    };
    for (const Case& c : cases) {
        QStringList list = c.before;
        AddToHistory(list, QString::fromUtf8(c.text), c.maxCount);
        EXPECT_EQ(list, c.after) << c.text << " max " << c.maxCount;
    }
    // AddToHistoryList takes no limit and stops at 50, so 59 down to 10 remain.
    QStringList list;
    for (int i = 0; i < 60; ++i)
        AddToHistoryList(list, QString::number(i));
    EXPECT_EQ(list.size(), 50);
    EXPECT_EQ(list.first(), QStringLiteral("59"));
}

TEST(LoadHistory, MissingSectionKeepsTheListAndEmptyValuesAreSkipped)
{
    TMemIniFile ini(QString{});
    QStringList list = L({"old"});
    LoadHistory(ini, Section, QString(), list, 50, false);
    EXPECT_EQ(list, L({"old"}));

    ini.WriteString(Section, QStringLiteral("Other"), QStringLiteral("x"));
    LoadHistory(ini, Section, QString(), list, 50, false);
    EXPECT_TRUE(list.isEmpty()) << "an existing section without history clears the list";

    // The limit counts key numbers, not entries found: with 3, the keys 0 to 2 are read, the empty
    // one is skipped, and "three" is left out although the list holds only two entries.
    ini.WriteString(Section, QStringLiteral("History0"), QStringLiteral("zero"));
    ini.WriteString(Section, QStringLiteral("History1"), QString());
    ini.WriteString(Section, QStringLiteral("History2"), QStringLiteral("two"));
    ini.WriteString(Section, QStringLiteral("History3"), QStringLiteral("three"));
    ini.WriteString(Section, QStringLiteral("Address0"), QStringLiteral("a@b"));
    LoadHistory(ini, Section, QString(), list, 3, false);
    EXPECT_EQ(list, L({"zero", "two"}));
    // The prefix picks the keys, and the loaded entries replace the old ones.
    LoadHistory(ini, Section, QStringLiteral("Address"), list, 50, false);
    EXPECT_EQ(list, L({"a@b"}));
}

TEST(SaveHistory, QuotesAreStoredAsHashes)
{
    TMemIniFile ini(QString{});
    // The last argument turns the exchange on. Loading needs the same value to get the quotes
    // back.
    SaveHistory(ini, Section, QString(), false, L({"say \"hi\"", "plain"}), 50, true);
    EXPECT_EQ(ini.ReadString(Section, QStringLiteral("History0"), {}), QStringLiteral("say #hi#"));
    QStringList list;
    LoadHistory(ini, Section, QString(), list, 50, true);
    EXPECT_EQ(list, L({"say \"hi\"", "plain"}));
}

// A shorter list saved over a longer one must not leave old keys behind: they would bring removed entries back
// (and duplicates with them) on the next load. Other keys of the section keep their place.
TEST(SaveHistory, RemovedEntriesStayRemoved)
{
    TMemIniFile ini(QString{});
    ini.WriteString(Section, QStringLiteral("Top"), QStringLiteral("10"));
    SaveHistory(ini, Section, QStringLiteral("App"), false, L({"a", "b", "c", "d"}), 50, false);
    // Both keys begin with App but are never written by a save: one has no number, the other has
    // leading zeros. They must outlive the clean-up that removes App3.
    ini.WriteString(Section, QStringLiteral("Application"), QStringLiteral("keep"));
    ini.WriteString(Section, QStringLiteral("App007"), QStringLiteral("not ours"));
    SaveHistory(ini, Section, QStringLiteral("App"), false, L({"a", "c", "d"}), 50, false);

    EXPECT_EQ(ini.ReadSectionValues(Section),
              L({"Top=10", "App0=a", "App1=c", "App2=d", "Application=keep", "App007=not ours"}));
    QStringList list;
    LoadHistory(ini, Section, QStringLiteral("App"), list, 50, false);
    EXPECT_EQ(list, L({"a", "c", "d"}));
}

TEST(SaveHistory, MaxCountLimitsTheKeysAndEraseDropsTheSection)
{
    TMemIniFile ini(QString{});
    ini.WriteString(Section, QStringLiteral("Top"), QStringLiteral("10"));
    // A second section shows the effect of erasing: Hist is dropped and created anew, so it moves
    // from before After to behind it.
    ini.WriteString(QStringLiteral("After"), QStringLiteral("Key"), QStringLiteral("v"));
    const QStringList seven = L({"1", "2", "3", "4", "5", "6", "7"});
    // Without erasing, Top stays, and only the first five of the seven entries are written.
    SaveHistory(ini, Section, QString(), false, seven, 5, false);
    EXPECT_EQ(ini.ReadSection(Section), L({"Top", "History0", "History1", "History2", "History3", "History4"}));

    SaveHistory(ini, Section, QString(), true, L({"x"}), 5, false);
    EXPECT_EQ(ini.ReadSectionValues(Section), L({"History0=x"}));
    EXPECT_EQ(ini.ReadSections(), L({"After", "Hist"}));
}
