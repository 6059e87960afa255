/*
 * Runs the name filter through the shared tables and then checks its state handling. For each row
 * a filter is set up in the order kind, mode, text, and then asked about names; rows with bad text
 * must raise EFilterError and leave a filter that matches all non-empty names. The remaining tests
 * cover what Reset and Assign change, and that the mask text and the expression are kept apart.
 */
#include "transfer/TextFilter.h"

#include "tests/transfer/TextFilterCases.h"

#include <gtest/gtest.h>

namespace {

// Labels a failed check with its table row, since many rows and names go through the same few
// assertions.
std::string Describe(const TTextFilterCase& c)
{
    return QStringLiteral("%1 filter, %2 \"%3\", mode %4")
        .arg(c.FileFilter ? "file" : "folder", c.Regular ? "expression" : "masks", c.Filter)
        .arg(int(c.Mode))
        .toStdString();
}

TEST(TextFilter, TableOfFiltersAndNames)
{
    for (const TTextFilterCase& c : TextFilterCases()) {
        TTextFilter filter(c.FileFilter, c.IgnoreCase);
        // The kind has to be chosen before the text: SetFilter stores and checks its argument as
        // masks or as an expression depending on what is set at that moment.
        filter.SetRegular(c.Regular);
        filter.SetMode(c.Mode);
        // An exception here would leave the filter on its fallback text, so the test stops instead
        // of comparing names against it.
        ASSERT_NO_THROW(filter.SetFilter(c.Filter)) << Describe(c);
        EXPECT_EQ(filter.Filter(), c.ReadBack) << Describe(c);
        for (const QString& name : c.Passes)
            EXPECT_TRUE(filter.MatchesFilter(name)) << Describe(c) << ": " << name.toStdString();
        for (const QString& name : c.Rejects)
            EXPECT_FALSE(filter.MatchesFilter(name)) << Describe(c) << ": " << name.toStdString();
    }
}

TEST(TextFilter, BadTextRaisesAndFallsBackToMatchAll)
{
    for (const TBadFilterCase& c : BadFilterCases()) {
        const std::string what = c.Filter.toStdString();
        TTextFilter filter(c.FileFilter, true);
        filter.SetRegular(c.Regular);
        filter.SetMode(fmInclude);
        // A working, narrow text goes in first. If a refused text left it in place, "other.txt"
        // and "README" would be rejected below, so the fallback cannot be confused with keeping
        // the old filter.
        filter.SetFilter(c.Regular ? QStringLiteral("^keep") : QStringLiteral("keep"));
        try {
            filter.SetFilter(c.Filter);
            // Reached only if nothing was thrown. ADD_FAILURE records that and lets the remaining
            // rows run.
            ADD_FAILURE() << what << ": no error";
        } catch (const EFilterError& e) {
            EXPECT_EQ(e.Message(), c.Error) << what;
        }
        // Checked after the catch, because the fallback must already be in place when the
        // exception leaves SetFilter.
        EXPECT_EQ(filter.Filter(), c.ReadBack) << what;
        EXPECT_EQ(filter.Filter(), filter.MatchAll()) << what;
        for (const char* name : {"keep", "other.txt", "README"})
            EXPECT_TRUE(filter.MatchesFilter(QString::fromUtf8(name))) << what << ": " << name;
    }
}

TEST(TextFilter, CreatedResetAndMatchAll)
{
    TTextFilter filter(true, true);
    EXPECT_FALSE(filter.Regular());
    EXPECT_EQ(filter.Mode(), fmOff);
    EXPECT_EQ(filter.Filter(), "*");
    EXPECT_EQ(filter.MatchAll(), "*");
    EXPECT_EQ(filter.Separator(), u'|');

    // Every property is moved away from its initial value, so that the checks after Reset show
    // which ones it restores.
    filter.SetRegular(true);
    filter.SetMode(fmExclude);
    filter.SetSeparator(u';');
    filter.SetFilter(QStringLiteral("^x"));
    // The match-all text depends on the kind: "." for expressions, "*" for masks.
    EXPECT_EQ(filter.MatchAll(), ".");
    filter.Reset();
    EXPECT_FALSE(filter.Regular());
    EXPECT_EQ(filter.Mode(), fmOff);
    EXPECT_EQ(filter.Filter(), "*");
    // The expression and the separator outlive a reset.
    EXPECT_EQ(filter.Separator(), u';');
    // Switching the kind back brings up the stored expression without another SetFilter call.
    filter.SetRegular(true);
    EXPECT_EQ(filter.Filter(), "^x");
}

TEST(TextFilter, SeparatorSplitsTheList)
{
    TTextFilter filter(true, true);
    filter.SetSeparator(u';');
    filter.SetMode(fmInclude);
    filter.SetFilter(QStringLiteral("*.jpg;doc"));
    // The text is split at ";" and each mask is completed by itself, so "doc" becomes "doc.*"
    // while "*.jpg" stays. The new separator is also used when the list is joined again.
    EXPECT_EQ(filter.Filter(), "*.jpg;doc.*");
    EXPECT_TRUE(filter.MatchesFilter(QStringLiteral("a.JPG")));
    EXPECT_TRUE(filter.MatchesFilter(QStringLiteral("doc.txt")));
    EXPECT_FALSE(filter.MatchesFilter(QStringLiteral("a.png")));
}

TEST(TextFilter, AssignTakesTheExpressionToo)
{
    TTextFilter source(true, true);
    source.SetRegular(true);
    source.SetMode(fmInclude);
    source.SetSeparator(u',');
    source.SetFilter(QStringLiteral("^abc"));

    // A filter of its own case rule: the expression is taken over, the case rule is kept.
    TTextFilter caseSensitive(false, false);
    caseSensitive.Assign(source);
    EXPECT_TRUE(caseSensitive.Regular());
    EXPECT_EQ(caseSensitive.Mode(), fmInclude);
    EXPECT_EQ(caseSensitive.Separator(), u',');
    EXPECT_EQ(caseSensitive.Filter(), "^abc");
    EXPECT_TRUE(caseSensitive.MatchesFilter(QStringLiteral("abcd")));
    EXPECT_FALSE(caseSensitive.MatchesFilter(QStringLiteral("ABCD")));
    EXPECT_FALSE(caseSensitive.IsFileFilter());

    // Changing the copy leaves the source alone.
    TTextFilter copy(true, true);
    copy.Assign(source);
    // This copy ignores case, so the same expression that refused "ABCD" above accepts it here.
    EXPECT_TRUE(copy.MatchesFilter(QStringLiteral("ABCD")));
    copy.SetFilter(QStringLiteral("^x"));
    EXPECT_EQ(source.Filter(), "^abc");
    EXPECT_TRUE(source.MatchesFilter(QStringLiteral("abc")));

    // Assigning a second time must replace the copy's kind and text. The include mode carries over
    // as well, otherwise "abc.doc" would not be rejected.
    source.SetRegular(false);
    source.SetFilter(QStringLiteral("*.txt"));
    copy.Assign(source);
    EXPECT_FALSE(copy.Regular());
    EXPECT_EQ(copy.Filter(), "*.txt");
    EXPECT_FALSE(copy.MatchesFilter(QStringLiteral("abc.doc")));
}

} // namespace
