/*
 * Checks that a match list stays sorted and free of duplicates, both in its default mode, which
 * ignores case, and in the case-sensitive one.
 */
#include "qvwatchdog/MonTask.h"

#include "tests/fakes/TestLists.h"

#include <gtest/gtest.h>

using namespace QvWatchdog;

namespace {

TEST(MatchList, TypedListsIgnoreCaseAndKeepTheFirstSpelling)
{
    TMatchList list;
    EXPECT_TRUE(list.Add(QStringLiteral("jpg")));
    EXPECT_TRUE(list.Add(QStringLiteral("Bak")));
    EXPECT_FALSE(list.Add(QStringLiteral("JPG")));
    EXPECT_TRUE(list.Add(QStringLiteral("aVi")));
    EXPECT_EQ(list.Items(), L({"aVi", "Bak", "jpg"}));
    EXPECT_TRUE(list.Contains(QStringLiteral("BAK")));
    EXPECT_TRUE(list.Remove(QStringLiteral("JPG")));
    EXPECT_FALSE(list.Remove(QStringLiteral("jpg")));
    EXPECT_EQ(list.Items(), L({"aVi", "Bak"}));

    // The text replaces the former items. A blank separates like a comma unless quoted, the empty
    // entry between two commas is skipped, and the later mp3 and Ogg are dropped as duplicates.
    list.SetCommaText(QStringLiteral(" mp3, FLAC ,,\"a b\" ogg,mp3,Ogg"));
    EXPECT_EQ(list.Items(), L({"a b", "FLAC", "mp3", "ogg"}));
}

TEST(MatchList, ChangedFilesKeepNamesThatDifferInCaseOnly)
{
    // Two files of this system that only an unwary list would merge: both need their backup.
    TMatchList files(Qt::CaseSensitive);
    for (const char* name : {"b.txt", "a.txt", "Sub/x", "A.txt", "a.txt"})
        files.Add(QString::fromUtf8(name));
    // Case still doesn't drive the order: "b.txt" precedes "Sub/x", and only names equal but for
    // case put upper case first.
    EXPECT_EQ(files.Items(), L({"A.txt", "a.txt", "b.txt", "Sub/x"}));
    EXPECT_TRUE(files.Contains(QStringLiteral("A.txt")));
    EXPECT_FALSE(files.Contains(QStringLiteral("B.TXT")));
    EXPECT_TRUE(files.Remove(QStringLiteral("A.txt")));
    EXPECT_EQ(files.Items(), L({"a.txt", "b.txt", "Sub/x"}));
}

} // namespace
