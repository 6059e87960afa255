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

// Entries are the names the writer makes, below the count; a count beyond the last of them is damage.
TEST(NumberedEntries, KeysAreTheFilesOwnBelowTheCount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Case cases[] = {
        {"[List]\nCount=3\nFile000=a\nFile001=b\nFile002=c\n", {0, 1, 2}, false},
        {"[List]\nCount=2000000000\nFile001=b\nfile000=a\n", {0, 1}, true},
        // A gap before the last entry is no damage: an entry may be empty or missing.
        {"[List]\nCount=3\nFile002=c\n", {2}, false},
        {"[List]\nCount=2\nFile000=a\nFile005=f\n", {0}, true},
        // Names the writer never makes: no padding, a sign, blanks, digits beyond any int, other prefixes.
        {"[List]\nCount=2000000000\nFile7=x\nFile+01=x\nFile-01=x\nFile 01=x\nFile00000000001=x\nFile99999999999=x\n"
         "Folder001=x\nCount=1\n",
         {},
         true},
        {"[List]\nCount=-4\nFile000=a\n", {}, false},
        {"[List]\nCount=x\nFile000=a\n", {}, false},
        {"[List]\nFile000=a\n", {}, false},
    };
    for (const Case& c : cases) {
        const TNumberedEntries entries = Read(dir, c, false);
        EXPECT_EQ(entries.Indexes, c.Indexes) << c.Text;
        EXPECT_EQ(!entries.Damage.isEmpty(), c.Damaged) << c.Text;
    }
}

TEST(NumberedEntries, SectionsAndTheLineForADamagedCount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Case cases[] = {
        {"[List]\nCount=2000000000\n[Task00]\n[Task999999999]\n[Task2000000000]\n[Other]\n", {0, 999999999}, true},
        {"[List]\nCount=2\n[Task00]\n[task01]\n[Task2]\n", {0, 1}, false},
    };
    for (const Case& c : cases) {
        const TNumberedEntries entries = Read(dir, c, true);
        EXPECT_EQ(entries.Indexes, c.Indexes) << c.Text;
        EXPECT_EQ(!entries.Damage.isEmpty(), c.Damaged) << c.Text;
    }
    EXPECT_EQ(
        Read(dir, cases[0], true).Damage,
        QStringLiteral("The file \"%1\" is damaged: [List] Count=2000000000, but it holds only 2 of these entries.")
            .arg(dir.filePath(QStringLiteral("list.ini"))));
}
