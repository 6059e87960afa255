/*
 * Tests plain list functions with tables of cases: splitting and joining delimited text, moving
 * selected rows by one place and choosing the row to select after a removal. The move functions
 * change the list in place and return the new rows of the selection, so each case checks both.
 */
#include "dialogs/ListEditing.h"

#include "tests/fakes/TestLists.h"

#include <gtest/gtest.h>

namespace {

TEST(ListEditing, DelimitedTextSplitsAtDelimiterBlanksAndQuotes)
{
    struct Case
    {
        const char* text;
        QStringList expected;
    };
    // Empty text gives no entry at all, yet a delimiter at the end gives an empty last one. Two
    // quotes inside a quoted entry stand for one, and an entry without its closing quote takes the
    // rest of the text.
    const Case cases[] = {
        {"", L({})},
        {"a,b,c", L({"a", "b", "c"})},
        {"  a , b  ", L({"a", "b"})},
        {"a b", L({"a", "b"})}, // a blank separates entries outside quotes
        {"\"a b\",c", L({"a b", "c"})},
        {"\"say \"\"hi\"\"\",x", L({"say \"hi\"", "x"})},
        {"a,,b", L({"a", "", "b"})},
        {"a,", L({"a", ""})},
        {"\"\"", L({""})},
        {"\"unclosed, text", L({"unclosed, text"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DelimitedTextToList(QString::fromUtf8(c.text), u',', u'"'), c.expected) << c.text;

    EXPECT_EQ(DelimitedTextToList("*.zip;'my file';x", u';', u'\''), L({"*.zip", "my file", "x"}));
}

TEST(ListEditing, DelimitedTextRoundTrips)
{
    struct Case
    {
        QStringList list;
        const char* text;
    };
    // A list with one empty entry is written as a pair of quotes, or it would read back as an
    // empty list. After other entries the comma is enough.
    const Case cases[] = {
        {L({}), ""},
        {L({""}), "\"\""},
        {L({"a", "b"}), "a,b"},
        {L({"a b", "c,d", "e\"f", ""}), "\"a b\",\"c,d\",\"e\"\"f\","},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListToCommaText(c.list), QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(CommaTextToList(ListToCommaText(c.list)), c.list) << c.text;
    }
}

TEST(ListEditing, MoveUpKeepsBlocksAtTheTop)
{
    struct Case
    {
        QList<int> selected;
        QStringList after;
        QList<int> moved;
    };
    // The order of the selection does not matter: {4, 2} gives the ascending rows {1, 3}. Rows
    // outside the list, like 7 and -1, move nothing and are missing from the result.
    const Case cases[] = {
        {{0, 1, 3}, L({"0", "1", "3", "2", "4"}), {0, 1, 2}},
        {{1, 2}, L({"1", "2", "0", "3", "4"}), {0, 1}},
        {{4, 2}, L({"0", "2", "1", "4", "3"}), {1, 3}},
        {{0}, L({"0", "1", "2", "3", "4"}), {0}},
        {{}, L({"0", "1", "2", "3", "4"}), {}},
        {{7, -1}, L({"0", "1", "2", "3", "4"}), {}},
    };
    for (const Case& c : cases) {
        QStringList items = L({"0", "1", "2", "3", "4"});
        EXPECT_EQ(MoveItemsUp(items, c.selected), c.moved);
        EXPECT_EQ(items, c.after);
    }
}

TEST(ListEditing, MoveDownKeepsBlocksAtTheBottom)
{
    struct Case
    {
        QList<int> selected;
        QStringList after;
        QList<int> moved; // descending: the first is the new current entry
    };
    // Rows 4 and 3 are a block at the bottom and stay, so only row 1 moves, to 2.
    const Case cases[] = {
        {{4, 3, 1}, L({"0", "2", "1", "3", "4"}), {4, 3, 2}},
        {{0, 2}, L({"1", "0", "3", "2", "4"}), {3, 1}},
        {{4}, L({"0", "1", "2", "3", "4"}), {4}},
    };
    for (const Case& c : cases) {
        QStringList items = L({"0", "1", "2", "3", "4"});
        EXPECT_EQ(MoveItemsDown(items, c.selected), c.moved);
        EXPECT_EQ(items, c.after);
    }
}

TEST(ListEditing, IndexAfterRemoval)
{
    // The second argument is the number of entries left after the removal, so -1 means an empty
    // list.
    EXPECT_EQ(IndexAfterRemoval(1, 3), 1);
    EXPECT_EQ(IndexAfterRemoval(3, 3), 2); // the last one was removed: the new last one
    EXPECT_EQ(IndexAfterRemoval(0, 0), -1);
}

} // namespace
