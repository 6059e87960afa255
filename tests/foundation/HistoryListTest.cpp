/*
 * Checks THistoryList, a newest-first list of texts with a length limit, in memory and through its
 * ini form. The first tests work on the list alone: order, limit, objects tied to entries and an
 * outside QStringList that mirrors the changes. The later ones save and load it, first through a
 * TMemIniFile and then through a real file in a temporary folder. The encoding tests write the
 * starting bytes themselves, save a history and compare the whole file byte for byte, so encoding,
 * line ends and foreign sections all count.
 */
#include "foundation/HistoryList.h"

#include "platform/MemIniFile.h"
#include "platform/WinErrors.h"
#include "tests/fakes/TestFiles.h"
#include "tests/fakes/TestLists.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QString Section = QStringLiteral("MailTo");

// googletest builds a new fixture for each test, so each starts with an empty folder of its own,
// which QTemporaryDir deletes afterwards. Passes of a loop inside one test share the same ini
// file.
class HistoryListFileTest : public ::testing::Test
{
protected:
    QTemporaryDir FDir;
    QString IniName() const { return FDir.filePath(QStringLiteral("Quorvane.ini")); }
};

} // namespace

TEST(HistoryList, KeepsOrderSpellingAndLimit)
{
    THistoryList list;
    EXPECT_EQ(list.MaxLen(), 15);
    // With the default limit of 15, adding 17 entries pushes out the two oldest, so entry 17 leads
    // and entry 3 comes last.
    for (int i = 1; i <= 17; ++i)
        list.AddString(QStringLiteral("entry %1").arg(i));
    EXPECT_EQ(list.Count(), 15);
    EXPECT_EQ(list.Strings().first(), QStringLiteral("entry 17"));
    EXPECT_EQ(list.Strings().last(), QStringLiteral("entry 3"));

    // The match ignores case: the old entry moves to the front in its new spelling instead of
    // being added a second time, so the count stays 15.
    list.AddString(QStringLiteral("ENTRY 10"));
    EXPECT_EQ(list.Count(), 15);
    EXPECT_EQ(list.Strings().first(), QStringLiteral("ENTRY 10"));
    EXPECT_EQ(list.IndexOf(QStringLiteral("entry 10")), 0);
    EXPECT_EQ(list.Strings().filter(QStringLiteral("entry 10"), Qt::CaseInsensitive).size(), 1);

    list.AddString(QString());
    EXPECT_EQ(list.Strings().first(), QStringLiteral("ENTRY 10"));

    // Limits out of range are ignored, not clamped: 101 leaves the 15 in place.
    for (const int ignored : {0, -1, 101})
        list.SetMaxLen(ignored);
    EXPECT_EQ(list.MaxLen(), 15);
    // A lower limit cuts the list at once, from its old end.
    list.SetMaxLen(3);
    EXPECT_EQ(list.Strings(), L({"ENTRY 10", "entry 17", "entry 16"}));

    list.RemString(QStringLiteral("Entry 17"));
    EXPECT_EQ(list.Strings(), L({"ENTRY 10", "entry 16"}));
    list.ClearAll();
    EXPECT_EQ(list.Count(), 0);
}

TEST(HistoryList, ObjectsMoveWithTheirEntries)
{
    THistoryList list;
    list.AddStringObject(QStringLiteral("a"), 1);
    list.AddStringObject(QStringLiteral("b"), 2);
    list.AddString(QStringLiteral("c"));
    // A replaces a together with its object, so 11 takes the place of 1 and the list is A, c, b
    // until b is removed.
    list.AddStringObject(QStringLiteral("A"), 11);
    list.RemString(QStringLiteral("b"));
    EXPECT_EQ(list.Strings(), L({"A", "c"}));
    EXPECT_EQ(list.Objects(0), QVariant(11));
    // An entry added without an object gives an invalid QVariant, and so does an index past the
    // end.
    EXPECT_FALSE(list.Objects(1).isValid());
    EXPECT_FALSE(list.Objects(5).isValid());
}

TEST(HistoryList, OutsideListFollowsEveryChange)
{
    QStringList outside = L({"fixed"});
    THistoryList list;
    list.AddString(QStringLiteral("a"));
    // Attaching appends the present entries behind what the outside list already holds. From then
    // on only that part is rewritten; "fixed" is never touched. The list is handed over by
    // pointer, so it has to live as long as it is attached.
    list.SetStrList(&outside);
    EXPECT_EQ(outside, L({"fixed", "a"}));
    list.AddString(QStringLiteral("b"));
    EXPECT_EQ(outside, L({"fixed", "b", "a"}));
    list.AssignList(L({"x", "y"}));
    EXPECT_EQ(outside, L({"fixed", "x", "y"}));
    list.ClearAll();
    EXPECT_EQ(outside, L({"fixed"}));
    // Detaching ends the mirroring: the entry added next no longer reaches the outside list.
    list.SetStrList(nullptr);
    list.AddString(QStringLiteral("c"));
    EXPECT_EQ(outside, L({"fixed"}));
}

TEST(HistoryList, IniFormKeepsABlankEntryAndReadsAtMostMaxLen)
{
    // The braces matter: with QString() this line would declare a function instead of an object.
    TMemIniFile ini(QString{});
    THistoryList list;
    // The blank entry is stored as a question mark and becomes a blank again on loading.
    list.AssignList(L({"one", " ", "three"}));
    list.SaveToIni(ini, Section, false);
    EXPECT_EQ(ini.ReadSectionValues(Section), L({"History0=one", "History1=?", "History2=three"}));

    THistoryList read;
    // Loading replaces the content, so this entry must be gone afterwards.
    read.AddString(QStringLiteral("stale"));
    read.SetMaxLen(2);
    read.LoadFromIni(ini, Section);
    EXPECT_EQ(read.Strings(), L({"one", " "}));
    // A missing section empties the list, unlike LoadHistory, which then keeps what it was given.
    read.LoadFromIni(ini, QStringLiteral("Missing"));
    EXPECT_EQ(read.Count(), 0);

    THistoryList assigned;
    assigned.SetMaxLen(2);
    assigned.AssignList(L({"1", "2", "3"}));
    EXPECT_EQ(assigned.Strings(), L({"1", "2"}));
}

// A list saved after entries were removed reads back without them, with or without erasing the section.
TEST_F(HistoryListFileTest, RemovedEntriesStayRemoved)
{
    // The second pass starts from the file the first one left, so erasing is tried on a section
    // that already exists.
    for (const bool erase : {false, true}) {
        THistoryList list;
        list.AssignList(L({"a", "b", "c", "d"}));
        ASSERT_EQ(list.SaveToIni(IniName(), Section, erase), WinError::Success);
        // The shorter list is written as History0 to History2. If the old History3=d stayed
        // behind, loading would give a, c, d, d.
        list.RemString(QStringLiteral("b"));
        ASSERT_EQ(list.SaveToIni(IniName(), Section, erase), WinError::Success);

        THistoryList read;
        read.LoadFromIni(IniName(), Section);
        EXPECT_EQ(read.Strings(), L({"a", "c", "d"})) << "erase " << erase;
    }
}

// The main program's settings file may be UTF-8, UTF-8 with a byte-order mark or UTF-16LE. A history saved into
// it is added in the file's own encoding; every byte already there stays as it was.
TEST_F(HistoryListFileTest, ForeignFileKeepsItsEncodingAndContent)
{
    struct Case
    {
        const char* name;
        // QStringEncoder writes no byte-order mark by default, so the mark is put in front by
        // hand, and only once: the added section must not bring a second one.
        QByteArray mark;
        QStringConverter::Encoding encoding;
    };
    const Case cases[] = {{"UTF-8", {}, QStringConverter::Utf8},
                          {"UTF-8 BOM", "\xEF\xBB\xBF", QStringConverter::Utf8},
                          {"UTF-16LE", "\xFF\xFE", QStringConverter::Utf16LE}};
    const QString content = QStringLiteral("[View]\r\nFont=Ünïcode Sans\r\nSize=9\r\n\r\n"
                                           "[Printer]\r\nName=Büro € 2\r\nMargins=10,10,10,10\r\n\r\n");
    for (const Case& c : cases) {
        QStringEncoder encoder(c.encoding);
        const QByteArray before = c.mark + QByteArray(encoder.encode(content));
        WriteBytes(IniName(), before);

        THistoryList list;
        list.AssignList(L({"anna@example.org", "jörg@example.org"}));
        ASSERT_EQ(list.SaveToIni(IniName(), Section, false), WinError::Success) << c.name;
        const QByteArray added = encoder.encode(
            QStringLiteral("[MailTo]\r\nHistory0=anna@example.org\r\nHistory1=jörg@example.org\r\n\r\n"));
        EXPECT_EQ(ReadBytes(IniName()), before + added) << c.name;

        // The remaining address moves up to History0 and the old History1 line disappears, while
        // everything before the section keeps its bytes.
        list.RemString(QStringLiteral("anna@example.org"));
        ASSERT_EQ(list.SaveToIni(IniName(), Section, false), WinError::Success) << c.name;
        const QByteArray shrunk = encoder.encode(QStringLiteral("[MailTo]\r\nHistory0=jörg@example.org\r\n\r\n"));
        EXPECT_EQ(ReadBytes(IniName()), before + shrunk) << c.name;
    }
}

// A settings file in Windows-1252 stays in it while every entry fits; an entry that does not fit turns the whole
// file into UTF-8 with a byte-order mark rather than losing a character.
TEST_F(HistoryListFileTest, Windows1252FileKeepsItsEncodingWhileEntriesFit)
{
    // The last five bytes have no character in Windows-1252 and must survive all the same. A hex
    // escape takes in every hex digit that follows, so the letter after each one here must not be
    // one.
    const QByteArray before = "[View]\r\nFont=S\xE4tze Sans\r\nSize=9\r\n\r\n"
                              "[Printer]\r\nName=B\xFCro \x80 2\r\nOdd=\x81\x8D\x8F\x90\x9D\r\n\r\n";
    WriteBytes(IniName(), before);

    THistoryList list;
    list.AssignList(L({"anna@example.org", "jörg@example.org"}));
    ASSERT_EQ(list.SaveToIni(IniName(), Section, false), WinError::Success);
    EXPECT_EQ(ReadBytes(IniName()),
              before + "[MailTo]\r\nHistory0=anna@example.org\r\nHistory1=j\xF6rg@example.org\r\n\r\n");

    // The Japanese characters have no Windows-1252 code. The new entry goes to the front, so the
    // two old ones are renumbered as well.
    list.AddString(QStringLiteral("zoë@例え.jp"));
    ASSERT_EQ(list.SaveToIni(IniName(), Section, false), WinError::Success);
    // Bytes are now converted by meaning: E4 becomes ä, 80 becomes the euro sign, and the five
    // unassigned bytes become the control characters of the same number.
    const QString after = QStringLiteral("[View]\r\nFont=Sätze Sans\r\nSize=9\r\n\r\n"
                                         "[Printer]\r\nName=Büro € 2\r\nOdd=\u0081\u008D\u008F\u0090\u009D\r\n\r\n"
                                         "[MailTo]\r\nHistory0=zoë@例え.jp\r\nHistory1=anna@example.org\r\n"
                                         "History2=jörg@example.org\r\n\r\n");
    EXPECT_EQ(ReadBytes(IniName()), "\xEF\xBB\xBF" + after.toUtf8());
}

TEST_F(HistoryListFileTest, UnreadableFileIsNotReplaced)
{
    // Permission bits do not stop root from reading, so the failure could not be produced.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    WriteBytes(IniName(), "[View]\r\nSize=9\r\n");
    // The file can still be written but not read. A save that took it for empty would wipe the
    // View section.
    QFile::setPermissions(IniName(), QFile::WriteOwner);
    THistoryList list;
    list.AddString(QStringLiteral("x"));
    EXPECT_EQ(list.SaveToIni(IniName(), Section, false), WinError::AccessDenied);
    // Reading is allowed again so that the content can be compared.
    QFile::setPermissions(IniName(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(ReadBytes(IniName()), QByteArray("[View]\r\nSize=9\r\n"));
}
