/*
 * Exercises TUnicodeIniFile on real files: reading several encodings, rewriting as UTF-16LE with
 * CRLF line ends, and failing without harm to what is on disk. Objects opened for reading change
 * only in memory, while objects opened for writing reach the disk through Save or, if changes are
 * still unsaved, through their destructor. The tests therefore put objects into inner blocks or
 * reset them, so that the destructor has run before the bytes are compared. Those that provoke
 * failures change permissions or process limits and put them back before reading the result.
 */
#include "foundation/UnicodeIniFile.h"

#include "tests/fakes/LogCapture.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// QV_TEST_DATA_DIR must expand to a string literal, because the compiler joins it to the text
// after it.
QString Fixture(const char* Name)
{
    return QStringLiteral(QV_TEST_DATA_DIR "/foundation/") + QString::fromUtf8(Name);
}

// Each test gets a new fixture object and so a temporary folder of its own, which QTemporaryDir
// removes afterwards. Tests may therefore use the same file names without meeting each other's
// files.
class UnicodeIniFileTest : public ::testing::Test
{
protected:
    QTemporaryDir FDir;

    // A copy of a fixture in the temporary folder.
    QString CopyOf(const char* Name)
    {
        const QString target = FDir.filePath(QString::fromUtf8(Name));
        EXPECT_TRUE(QFile::copy(Fixture(Name), target));
        // QFile::copy carries the permissions over, so a fixture from a read-only source tree
        // would give a copy that the tests could not rewrite.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }
    // Hidden files are listed too, so a temporary file left behind under a dot name would also
    // make the comparison fail.
    QStringList FilesInDir() const { return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden); }
};

} // namespace

TEST(UnicodeIniFileRead, DetectsTheEncodingOfEachFile)
{
    // The four files hold the same two values. The euro sign separates Windows-1252 from Latin-1,
    // which has no such character, and the two spellings of the section name show that lookups
    // ignore case.
    for (const char* name : {"ini-cp1252.ini", "ini-utf8.ini", "ini-utf8-bom.ini", "ini-utf16le.ini"}) {
        const auto ini = TUnicodeIniFile::CreateForRead(Fixture(name));
        EXPECT_EQ(ini->ReadString("settings", "name", ""), u"Müller"_qs) << name;
        EXPECT_EQ(ini->ReadString("Settings", "Price", ""), u"5 €"_qs) << name;
    }
    // A missing file still gives a usable object, which is simply empty.
    EXPECT_TRUE(TUnicodeIniFile::CreateForRead(Fixture("missing.ini"))->ReadSections().isEmpty());
}

TEST_F(UnicodeIniFileTest, RewritesAnAnsiFileAsUtf16KeepingAllSections)
{
    const QString fileName = CopyOf("ini-cp1252.ini");
    // Nothing is changed between opening and saving, so the conversion must come from Save itself
    // and not depend on an edit.
    TUnicodeIniFile::CreateForWrite(fileName, false)->Save();
    EXPECT_EQ(ReadBytes(fileName), ReadBytes(Fixture("ini-cp1252-saved.ini")));
    // The list holds just the file itself, so the save left no temporary file beside it.
    EXPECT_EQ(FilesInDir(), QStringList{"ini-cp1252.ini"});
}

TEST_F(UnicodeIniFileTest, MarksTheFileAsUtf16)
{
    // The fixture claims Encoding=UTF-8 in its first section; it is written as UTF-16LE, so the mark follows.
    const QString fileName = CopyOf("ini-utf16le.ini");
    {
        const auto ini = TUnicodeIniFile::CreateForWrite(fileName, false);
        ini->WriteProgramInfo("Version", "4.6.2.0");
        ini->Save();
    }
    // The Encoding line is corrected in place and the program lines follow it in the same section.
    // Every section ends with an empty line.
    EXPECT_EQ(ReadBytes(fileName),
              Utf16LEFile(u"[Unicode]\r\nEncoding=UTF-16LE\r\nProgram=QvMail\r\nVersion=4.6.2.0\r\n"
                          u"\r\n[Settings]\r\nName=Müller\r\nPrice=5 €\r\n\r\n"_qs));

    // With true the existing entries are dropped instead of loaded. Only the encoding mark is
    // left, and Save writes it even though there are no other entries.
    TUnicodeIniFile::CreateForWrite(fileName, true)->Save();
    EXPECT_EQ(ReadBytes(fileName), Utf16LEFile("[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n"));
}

TEST(UnicodeIniFileValues, ReadInt64AcceptsDecimalAndPrefixedHexOnly)
{
    struct Case
    {
        const char* text;
        qint64 expected;
    };
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    // The expected value -1 is also the default passed below, so it marks text that is refused.
    // Leading zeros neither mean octal (010 is 10) nor count towards the size of a hex number, but
    // 0x10000000000000000 needs 65 bits and is refused. A sign is accepted before decimal digits
    // but not before 0x.
    const Case cases[] = {
        {"0x1F", 31},
        {"0X1f", 31},
        {"12", 12},
        {"abc", -1},
        {"", -1},
        {"0x", -1},
        {"0xZZ", -1},
        {"0x1G", -1},
        {"$1F", -1},
        {"010", 10},
        {"-5", -5},
        {"+5", 5},
        {"12a", -1},
        {"1e3", -1},
        {"-0x1F", -1},
        {"9223372036854775807", max},
        {"9223372036854775808", -1},
        {"-9223372036854775808", min},
        {"-9223372036854775809", -1},
        {"0x7FFFFFFFFFFFFFFF", max},
        {"0xFFFFFFFFFFFFFFFF", -1},
        {"0x0000000000000000001", 1},
        {"0x10000000000000000", -1},
    };
    // An empty file name gives an object without a file behind it, so the values below live in
    // memory only.
    const auto ini = TUnicodeIniFile::CreateForRead(QString());
    for (const Case& c : cases) {
        ini->WriteString("S", "K", QString::fromUtf8(c.text));
        EXPECT_EQ(ini->ReadInt64("S", "K", -1), c.expected) << c.text;
    }
    // In the table 0xFFFFFFFFFFFFFFFF gives -1, which could be either the value or the default.
    // Here the default is 0, so -2 proves that sixteen hex digits are taken as the bits of a
    // signed number.
    ini->WriteString("S", "K", "0xFFFFFFFFFFFFFFFE");
    EXPECT_EQ(ini->ReadInt64("S", "K", 0), -2);
    for (const qint64 value : {min, max, qint64(0), qint64(-1)}) {
        ini->WriteInt64("S", "K", value);
        EXPECT_EQ(ini->ReadString("S", "K", ""), QString::number(value));
        // The default 7 is none of the values written, so falling back to it would be noticed.
        EXPECT_EQ(ini->ReadInt64("S", "K", 7), value);
    }
}

TEST_F(UnicodeIniFileTest, EraseSectionValuesKeepsTheEmptySectionInPlace)
{
    const QString fileName = FDir.filePath("e.ini");
    WriteBytes(fileName, "[A]\r\na=1\r\n[B]\r\nb=1\r\nc=2\r\n[C]\r\nc=1\r\n");
    {
        const auto ini = TUnicodeIniFile::CreateForWrite(fileName, false);
        // Saving first clears the modified state. The check below then shows that erasing a
        // section that does not exist does not count as a change.
        ini->Save();
        ini->EraseSectionValues("Missing");
        EXPECT_FALSE(ini->Modified());
        // The lower-case name finds [B]. There is no Save after this, so the destructor at the end
        // of the block writes the result.
        ini->EraseSectionValues("b");
    }
    // [B] stays between its neighbours without its keys. The file had no [Unicode] section, so the
    // mark is added at the end.
    EXPECT_EQ(ReadBytes(fileName),
              Utf16LEFile("[A]\r\na=1\r\n\r\n[B]\r\n\r\n[C]\r\nc=1\r\n\r\n[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n"));
}

TEST_F(UnicodeIniFileTest, ReadIniBoolReadsOneValue)
{
    const QString fileName = FDir.filePath("Quorvane.cfg");
    WriteBytes(fileName, "[Options]\nDarkMode=1\nOff=0\nText=yes\n");
    // For DarkMode and Off the default is the opposite of the stored value, so the right answer
    // can only come from the file.
    EXPECT_TRUE(TUnicodeIniFile::ReadIniBool(fileName, "Options", "DarkMode", false));
    EXPECT_FALSE(TUnicodeIniFile::ReadIniBool(fileName, "Options", "Off", true));
    EXPECT_TRUE(TUnicodeIniFile::ReadIniBool(fileName, "Options", "Text", true));
    EXPECT_FALSE(TUnicodeIniFile::ReadIniBool(fileName, "Options", "Missing", false));
    // A file that does not exist gives the default, just as a missing key does.
    EXPECT_TRUE(TUnicodeIniFile::ReadIniBool(FDir.filePath("missing.cfg"), "Options", "DarkMode", true));
}

TEST_F(UnicodeIniFileTest, DestructorWritesOnlyUnsavedChangesOfWritableObjects)
{
    const QString fileName = CopyOf("ini-utf8.ini");
    const QByteArray original = ReadBytes(fileName);
    {
        const auto reader = TUnicodeIniFile::CreateForRead(fileName);
        reader->WriteString("Settings", "Name", "changed");
        // On an object opened for reading, Save leaves the file alone. The destructor must do the
        // same although a value was changed, which the comparison after the block covers.
        reader->Save();
    }
    EXPECT_EQ(ReadBytes(fileName), original);

    {
        const auto writer = TUnicodeIniFile::CreateForWrite(fileName, false);
        writer->WriteString("Settings", "Name", "saved");
        writer->Save();
        // Changed on disk after the save: the destructor has nothing left to write and must not overwrite it.
        WriteBytes(fileName, "[Settings]\nName=outside\n");
    }
    EXPECT_EQ(ReadBytes(fileName), "[Settings]\nName=outside\n");

    {
        // This object loads the text written from outside, which has no Price key. That is why
        // Price is absent from the result below, although the fixture was copied with it.
        const auto writer = TUnicodeIniFile::CreateForWrite(fileName, false);
        writer->WriteString("Settings", "Name", "by destructor");
    }
    EXPECT_EQ(ReadBytes(fileName),
              Utf16LEFile("[Settings]\r\nName=by destructor\r\n\r\n[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n"));
}

TEST_F(UnicodeIniFileTest, UnwritableFileRaisesWithItsFullName)
{
    // A regular file stands where the path needs a folder. Opening anything below it fails with
    // ENOTDIR for every account, so this test works for root as well.
    WriteBytes(FDir.filePath("plain"), "x");
    const QString fileName = FDir.filePath("plain/settings.ini");
    const QString expected =
        QString("Error writing to \"%1\". Not a directory (ENOTDIR)").arg(QFileInfo(fileName).absoluteFilePath());
    auto ini = TUnicodeIniFile::CreateForWrite(fileName, false);
    try {
        ini->Save();
        ADD_FAILURE() << "no error raised";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), expected);
    }
    // The failure was reported once: the destructor neither writes again nor logs a second error.
    const TLogCapture warnings;
    // The captured log covers only what happens from here on, which is the destructor running
    // after a failed Save.
    ini.reset();
    EXPECT_EQ(warnings.Warnings(), QStringList());
    EXPECT_EQ(ReadBytes(FDir.filePath("plain")), "x");

    // Without a save the destructor is the only writer, and a failure is logged.
    ini = TUnicodeIniFile::CreateForWrite(fileName, false);
    ini.reset();
    ASSERT_EQ(warnings.Warnings().size(), 1);
    // Only the beginning is compared, so the log line may carry more text after the message.
    EXPECT_TRUE(warnings.Warnings()[0].startsWith(expected)) << qPrintable(warnings.Warnings()[0]);
}

// A save that fails says why in the system's words, after the file's name; a file that could not be read is kept,
// and the save says that it could not be read, and why.
TEST_F(UnicodeIniFileTest, FailedSaveSaysItsCause)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QString locked = FDir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString fifo = FDir.filePath("fifo.ini");
    // A plain blocking open of a pipe for reading waits until someone opens it for writing. Nobody
    // does so here, so the file type has to be noticed without such a wait.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString unreadable = FDir.filePath("unreadable.ini");
    WriteBytes(unreadable, "[Kept]\r\nKey=1\r\n");
    // The owner may write the file but not read it, so blindly overwriting it would succeed and
    // lose the [Kept] section.
    ASSERT_TRUE(QFile::setPermissions(unreadable, QFile::WriteOwner));
    // Without the write permission no file can be created in this folder, while entering it
    // remains possible.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    struct Case
    {
        QString Name;
        const char* Cause;
    };
    // The first case has no file to read and fails while writing. The others fail while reading,
    // which puts the longer text in front of the cause.
    const Case cases[] = {
        {locked + "/settings.ini", "Permission denied (EACCES)"},
        {FDir.path(), "The file cannot be read: Not a regular file (0x000000de)"},
        {fifo, "The file cannot be read: Not a regular file (0x000000de)"},
        {unreadable, "The file cannot be read: Permission denied (EACCES)"},
    };
    for (const Case& c : cases) {
        // Opening does not raise even if the file cannot be read. The cause is kept and comes out
        // in Save.
        auto ini = TUnicodeIniFile::CreateForWrite(c.Name, false);
        ini->WriteString("S", "K", "V");
        try {
            ini->Save();
            ADD_FAILURE() << "no error raised: " << qPrintable(c.Name);
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message(), "Error writing to \"" + c.Name + "\". " + c.Cause);
        }
    }
    ASSERT_TRUE(QFile::setPermissions(unreadable, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(ReadBytes(unreadable), "[Kept]\r\nKey=1\r\n");
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(UnicodeIniFileTest, FolderInPlaceOfTheFileIsNeverReplaced)
{
    const QString fileName = FDir.filePath("folder.ini");
    ASSERT_TRUE(QDir(FDir.path()).mkdir("folder.ini"));
    // The file inside shows whether the folder was emptied or swapped for another one.
    WriteBytes(fileName + "/inside", "kept");
    // With clearEntries the former content is not wanted, yet that must not become permission to
    // remove the folder.
    for (const bool clearEntries : {false, true}) {
        auto ini = TUnicodeIniFile::CreateForWrite(fileName, clearEntries);
        ini->WriteString("S", "K", "V");
        EXPECT_THROW(ini->Save(), EWriteError) << clearEntries;
        const TLogCapture warnings;
        // The failed Save has already raised, so the destructor must stay silent.
        ini.reset();
        EXPECT_EQ(warnings.Warnings(), QStringList()) << clearEntries;
    }
    EXPECT_TRUE(QFileInfo(fileName).isDir());
    EXPECT_EQ(ReadBytes(fileName + "/inside"), "kept");
}

// A link named like the file in a folder others may write is not read, and writing replaces it by the file: the
// file it points to stays as it was. In the user's own folder a link is followed.
TEST_F(UnicodeIniFileTest, LinkInASharedFolderIsReplacedNotFollowed)
{
    const QString victim = FDir.filePath("authorized_keys");
    WriteBytes(victim, "[Victim]\r\nKey=kept\r\n");
    const QString fileName = FDir.filePath("bu-profiles.ini");
    ASSERT_TRUE(QFile::link(victim, fileName));

    // Without TFilePlace::Shared the link is followed and the values of its target are found.
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(fileName)->ReadString("Victim", "Key", ""), "kept");
    {
        const TLogCapture warnings;
        const auto read = TUnicodeIniFile::CreateForRead(fileName, TFilePlace::Shared);
        // In a shared folder the link counts as an empty file, and the refusal is logged once.
        EXPECT_EQ(read->ReadSections(), QStringList());
        EXPECT_EQ(warnings.Warnings().size(), 1);
    }
    {
        const TLogCapture quiet;
        const auto ini = TUnicodeIniFile::CreateForWrite(fileName, false, TFilePlace::Shared);
        ini->WriteString("My Mails", "Path", "/home/me/.thunderbird/x1");
        ini->Save();
    }
    EXPECT_EQ(ReadBytes(victim), "[Victim]\r\nKey=kept\r\n");
    EXPECT_FALSE(QFileInfo(fileName).isSymLink());
    const auto written = TUnicodeIniFile::CreateForRead(fileName, TFilePlace::Shared);
    // Victim is missing because the target of the link was never loaded. Unicode comes first here
    // because the object began empty.
    EXPECT_EQ(written->ReadSections(), QStringList({"Unicode", "My Mails"}));
}

TEST_F(UnicodeIniFileTest, FileThatCannotBeReadIsNotOverwritten)
{
    const QString fileName = CopyOf("ini-cp1252.ini");
    const QByteArray original = ReadBytes(fileName);
    // Each hex digit of these Qt permissions covers one class of users, with 4 for read, 2 for
    // write and 1 for execute. 0x7777 opens the folder to everyone, and 0x2222 below leaves the
    // file writable but unreadable.
    ASSERT_TRUE(QFile::setPermissions(FDir.path(), QFileDevice::Permissions(0x7777)));
    ASSERT_TRUE(QFile::setPermissions(fileName, QFileDevice::Permissions(0x2222)));
    // Anyone may replace the file, but no one may read it.
    const auto scenario = [&] {
        // The scenario answers true if Save refuses with EWriteError and false if it goes through.
        const auto ini = TUnicodeIniFile::CreateForWrite(fileName, false);
        ini->WriteString("S", "K", "V");
        try {
            ini->Save();
            return false;
        } catch (const EWriteError&) {
            return true;
        }
    };
    // The child process reports by exit code: 0 for a refused save, 1 for one that went through, 2
    // if it could not give up root. It changes the group before the user, because after setuid it
    // would no longer have the right to change the group.
    if (geteuid() != 0) {
        EXPECT_TRUE(scenario());
    } else {
        // Root reads everything: run the scenario in a child process as an ordinary account.
        EXPECT_EXIT(
            {
                const TLogCapture quiet;
                if (setgid(65534) != 0 || setuid(65534) != 0)
                    _exit(2);
                _exit(scenario() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    // The test needs the read permission back before it can compare the bytes.
    QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(ReadBytes(fileName), original);
}

TEST_F(UnicodeIniFileTest, FailedWriteKeepsTheFormerFile)
{
    const QString fileName = CopyOf("ini-utf16le.ini");
    const QByteArray original = ReadBytes(fileName);
    const auto ini = TUnicodeIniFile::CreateForWrite(fileName, false);
    // 100000 characters take 200000 bytes in UTF-16, far more than the limit of 4096 bytes set
    // below.
    ini->WriteString("Settings", "Notes", QString(100000, u'n'));

    // The file-size limit makes the temporary file fail half-way, as a full disk would (root is not exempt).
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. When it is ignored, the write returns EFBIG instead and
    // the class can report it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary account may
    // raise the soft one again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        ini->Save();
    } catch (const EWriteError& e) {
        raised = true;
        EXPECT_EQ(e.Message(), QString("Error writing to \"%1\". File too large (EFBIG)").arg(fileName));
    }
    // The limit and the signal handler are restored before the checks, because the second Save
    // below must be able to write the whole file.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(raised);
    EXPECT_EQ(ReadBytes(fileName), original);
    EXPECT_EQ(FilesInDir(), QStringList{"ini-utf16le.ini"});
    // The object keeps its entries after a failed save, so the same object can simply be saved
    // again.
    ini->Save();
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(fileName)->ReadString("Settings", "Notes", "").size(), 100000);
}

TEST_F(UnicodeIniFileTest, HostileAndHugeValuesRoundTrip)
{
    const QString fileName = FDir.filePath("v.ini");
    // About a million euro signs make 2 MiB in UTF-16, a size that a fixed line buffer would cut.
    const QString huge(1024 * 1024, u'€');
    {
        const auto ini = TUnicodeIniFile::CreateForWrite(fileName, true);
        ini->WriteString("Job", "Empty", "");
        ini->WriteString("Job", "Huge", huge);
        // Written as it stands, this value would begin a section [Global] when the file is read
        // again. Each line break inside becomes one space and the one at the end disappears; the
        // key below is treated alike.
        ini->WriteString("Job", "Notes", "line 1\r\n[Global]\r\nDestination=/tmp\r\n");
        ini->WriteString("Job", "Key\n[Global]", "x");
        ini->Save();
    }
    const auto ini = TUnicodeIniFile::CreateForRead(fileName);
    EXPECT_EQ(ini->ReadSections(), QStringList({"Unicode", "Job"}));
    // The default "-" tells a key stored with an empty value from a key that is missing.
    EXPECT_EQ(ini->ReadString("Job", "Empty", "-"), "");
    EXPECT_EQ(ini->ReadString("Job", "Huge", ""), huge);
    EXPECT_EQ(ini->ReadString("Job", "Notes", ""), "line 1 [Global] Destination=/tmp");
    EXPECT_EQ(ini->ReadSection("Job"), QStringList({"Empty", "Huge", "Notes", "Key [Global]"}));
}
