#include "foundation/NumberedEntries.h"

#include "foundation/NumberUtils.h"
#include "platform/MemIniFile.h"
#include "tests/fakes/RunToEnd.h"
#include "tests/fakes/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString FileKey(int Index)
{
    return QStringLiteral("File%1").arg(Index, 3, 10, QChar(u'0'));
}

QString TaskSection(int Index)
{
    return QStringLiteral("Task") + ZeroPaddedStr(2, Index);
}

struct Case
{
    const char* Text;
    QList<int> Indexes;
    bool Damaged;
    int LeftOut = 0;
};

// Reads Text as a file of the test folder and gives its entries, keys of [List] or sections [TaskNN].
TNumberedEntries Read(const QTemporaryDir& Dir, const Case& C, bool Sections)
{
    const QString name = Dir.filePath(QStringLiteral("list.ini"));
    WriteBytes(name, C.Text);
    TNumberedEntries entries;
    RunToEnd(C.Text, [&] {
        const TMemIniFile ini(name);
        entries = Sections ? ReadNumberedSections(ini, QStringLiteral("List"), QStringLiteral("Count"), TaskSection)
                           : ReadNumberedKeys(ini, QStringLiteral("List"), QStringLiteral("Count"),
                                              QStringLiteral("List"), FileKey);
    });
    return entries;
}

} // namespace

// Entries are the names the writer makes, below the count. Entries beyond the count are stale and entries missing
// below it are skipped, without a word; only a count that is there but no count is damage, and then every entry
// is left out and counted.
TEST(NumberedEntries, KeysAreTheFilesOwnBelowTheCount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Case cases[] = {
        {"[List]\nCount=3\nFile000=a\nFile001=b\nFile002=c\n", {0, 1, 2}, false},
        {"[List]\nCount=2000000000\nFile001=b\nfile000=a\n", {0, 1}, false},
        // A gap before the last entry is no damage: an entry may be empty or missing.
        {"[List]\nCount=3\nFile002=c\n", {2}, false},
        {"[List]\nCount=2\nFile000=a\nFile005=f\n", {0}, false},
        // Names the writer never makes: no padding, a sign, blanks, digits beyond any int, other prefixes.
        {"[List]\nCount=2000000000\nFile7=x\nFile+01=x\nFile-01=x\nFile 01=x\nFile00000000001=x\nFile99999999999=x\n"
         "File2147483648=x\nFolder001=x\nCount=1\n",
         {},
         false},
        // A count that is there but no count of entries leaves out every entry, and says so.
        {"[List]\nCount=3x\nFile000=a\nFile001=b\nFile002=c\nFile7=x\n", {}, true, 3},
        {"[List]\nCount=-4\nFile000=a\n", {}, true, 1},
        {"[List]\nCount=\n", {}, true},
        // Without a count the list is empty, and what it held before is stale.
        {"[List]\nFile000=a\n", {}, false},
        {"[List]\nCount=1\nFile000=a\nFile001=b\nFile002=c\n", {0}, false},
        {"[List]\nCount=0\n", {}, false},
        {"[Other]\nFile000=a\n", {}, false},
    };
    for (const Case& c : cases) {
        const TNumberedEntries entries = Read(dir, c, false);
        EXPECT_EQ(entries.Indexes, c.Indexes) << c.Text;
        EXPECT_EQ(!entries.Damage.isEmpty(), c.Damaged) << c.Text;
        EXPECT_EQ(entries.LeftOut, c.LeftOut) << c.Text;
    }
}

TEST(NumberedEntries, SectionsAndTheLineForADamagedCount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("list.ini"));
    struct Line
    {
        Case C;
        QString Damage;
    };
    const Line cases[] = {
        {{"[List]\nCount=2000000000\n[Task00]\n[Task999999999]\n[Other]\n", {0, 999999999}, false}, QString()},
        {{"[List]\nCount=2\n[Task00]\n[task01]\n[Task2]\n", {0, 1}, false}, QString()},
        // The section at the count is beyond it; so are the sections a shorter list left behind.
        {{"[List]\nCount=2000000000\n[Task00]\n[Task2000000000]\n", {0}, false}, QString()},
        {{"[List]\nCount=1\n[Task00]\n[Task01]\n[Task02]\n", {0}, false}, QString()},
        // A section missing below the count is skipped.
        {{"[List]\nCount=2\n[Task01]\n", {1}, false}, QString()},
        {{"[List]\nCount=3x\n[Task00]\n[Task01]\n[Task02]\n", {}, true, 3},
         "The file \"" + file +
             "\" is damaged: [List] Count=3x is not a valid count. The 3 entries that the file holds are left out."},
        // A damaged value is cut in the line.
        {{"[List]\nCount=0123456789012345678901234567890123456789-and-on\n", {}, true},
         "The file \"" + file +
             "\" is damaged: [List] Count=0123456789012345678901234567890123456789 is not a valid count."},
    };
    for (const Line& l : cases) {
        const TNumberedEntries entries = Read(dir, l.C, true);
        EXPECT_EQ(entries.Indexes, l.C.Indexes) << l.C.Text;
        EXPECT_EQ(entries.LeftOut, l.C.LeftOut) << l.C.Text;
        EXPECT_EQ(entries.Damage.toStdString(), l.Damage.toStdString()) << l.C.Text;
    }
}
