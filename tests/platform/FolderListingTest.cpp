/*
 * Checks how folder listings treat hidden names, links and paths that cannot be listed, on real
 * files in a temporary folder of each test's own. The tree is built first and then read, with the
 * error code and the resulting names compared together.
 */
#include "platform/FolderListing.h"

#include "platform/WinErrors.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(FolderListing, NamesHoldEveryEntryButTheDotsAndFollowNoLink)
{
    QTemporaryDir dir;
    WriteBytes(dir.filePath(QStringLiteral("top/file")), "x");
    WriteBytes(dir.filePath(QStringLiteral("top/.hidden")), "h");
    WriteBytes(dir.filePath(QStringLiteral("top/sub/inner")), "i");
    WriteBytes(dir.filePath(QStringLiteral("elsewhere/far")), "f");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), dir.filePath(QStringLiteral("top/link"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("nowhere"), dir.filePath(QStringLiteral("top/dangling"))));

    QStringList names;
    ASSERT_EQ(FolderListing::ReadNames(dir.filePath(QStringLiteral("top")), names), WinError::Success);
    // Sorted because the listing promises no order; the dot sorts before letters, so .hidden comes
    // first.
    names.sort();
    EXPECT_EQ(names.join(u' '), QStringLiteral(".hidden dangling file link sub"));

    // The stale name shows that a failed read empties the list instead of leaving the caller's old
    // content.
    names = QStringList{QStringLiteral("stale")};
    EXPECT_EQ(FolderListing::ReadNames(dir.filePath(QStringLiteral("missing")), names), WinError::FileNotFound);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(FolderListing::ReadNames(dir.filePath(QStringLiteral("top/file")), names), WinError::PathNotFound);
}

TEST(FolderListing, HasEntries)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("empty")));
    WriteBytes(dir.filePath(QStringLiteral("hidden/.only")), "x");
    struct Case
    {
        const char* folder;
        bool expected;
    };
    // A lone dot file counts as an entry, while a missing folder and a plain file give false, not
    // an error.
    const Case cases[] = {{"empty", false}, {"hidden", true}, {"", true}, {"missing", false}, {"hidden/.only", false}};
    for (const Case& c : cases)
        EXPECT_EQ(FolderListing::HasEntries(dir.filePath(QLatin1String(c.folder))), c.expected) << c.folder;
}

} // namespace
