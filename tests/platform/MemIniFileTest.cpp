#include "platform/MemIniFile.h"

#include "platform/WinErrors.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(MemIniFile, ParsesFileSyntaxLeniently)
{
    TMemIniFile ini(QString{});
    ini.SetStrings({
        "Orphan=before any section",
        "  [ Main ]  ",
        "; Comment=not a key",
        "",
        "  Width =  640  ",
        "NoEqualsSign",
        "=no name",
        "width=second wins not",
        "Path=a=b",
        "[x=looks like a section",
        "[Other]",
        "Key=1",
        "[MAIN]",
        "Height=480",
        "[Empty]",
    });
    EXPECT_EQ(ini.ReadSections(), QStringList({"Main", "Other", "Empty"}));
    EXPECT_EQ(ini.ReadSection("main"), QStringList({"Width", "Path", "[x", "Height"}));
    EXPECT_EQ(ini.ReadString("MAIN", "WIDTH", "-"), "640");
    EXPECT_EQ(ini.ReadString("Main", "Path", "-"), "a=b");
    EXPECT_EQ(ini.ReadString("Main", "Orphan", "-"), "-");
    EXPECT_EQ(ini.ReadString("Main", "; Comment", "-"), "-");
    EXPECT_EQ(ini.ReadSectionValues("Main"),
              QStringList({"Width=640", "Path=a=b", "[x=looks like a section", "Height=480"}));
    EXPECT_TRUE(ini.SectionExists("empty"));
    EXPECT_TRUE(ini.ReadSection("Empty").isEmpty());
    EXPECT_FALSE(ini.ValueExists("Main", "NoEqualsSign"));
}

TEST(MemIniFile, NamesCompareCaseInsensitivelyWithoutLocale)
{
    TMemIniFile ini(QString{});
    ini.WriteString("Straße", "ÄÖÜ", "1");
    ini.WriteString("STRASSE", "äöü", "2");
    ini.WriteString("i", "Key", "3");
    // Per-character folding: "ß" does not become "SS", and the dotless/dotted i of Turkish plays no part.
    EXPECT_EQ(ini.ReadString("STRAßE", "äöü", "-"), "1");
    EXPECT_EQ(ini.ReadString("strasse", "ÄÖÜ", "-"), "2");
    EXPECT_EQ(ini.ReadString("I", "KEY", "-"), "3");
    EXPECT_EQ(ini.ReadSections(), QStringList({"Straße", "STRASSE", "i"}));
    // A rewrite keeps the spelling the key was first written with.
    ini.WriteString("straße", "äöü", "4");
    EXPECT_EQ(ini.ReadSectionValues("Straße"), QStringList({"ÄÖÜ=4"}));
}

TEST(MemIniFile, ReadsIntegersAsTheOriginalPlatformDoes)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"12", 12},
        {"-7", -7},
        {"+7", 7},
        {"010", 10},
        {"$1F", 31},
        {"0x1f", 31},
        {"0X1F", 31},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -99},
        {"$FFFFFFFF", -1},
        {"$100000000", -99},
        {"", -99},
        {"abc", -99},
        {"12a", -99},
        {"0x", -99},
        {"$", -99},
        {"-", -99},
        {"1 2", -99},
        {"0xZZ", -99},
        {"1.5", -99},
    };
    TMemIniFile ini(QString{});
    for (const Case& c : cases) {
        ini.WriteString("S", "K", QString::fromUtf8(c.text));
        EXPECT_EQ(ini.ReadInteger("S", "K", -99), c.expected) << c.text;
    }
    EXPECT_EQ(ini.ReadInteger("S", "Missing", -99), -99);
}

TEST(MemIniFile, BooleansAreIntegers)
{
    struct Case
    {
        const char* text;
        bool expected;
    };
    const Case cases[] = {{"1", true}, {"0", false}, {"2", true}, {"-1", true}, {"$0", false}, {"true", false}};
    TMemIniFile ini(QString{});
    for (const Case& c : cases) {
        ini.WriteString("S", "K", QString::fromUtf8(c.text));
        EXPECT_EQ(ini.ReadBool("S", "K", false), c.expected) << c.text;
    }
    ini.WriteString("S", "K", "yes");
    EXPECT_TRUE(ini.ReadBool("S", "K", true));
    ini.WriteBool("S", "On", true);
    ini.WriteBool("S", "Off", false);
    ini.WriteInteger("S", "N", -42);
    EXPECT_EQ(ini.ReadSectionValues("S"), QStringList({"K=yes", "On=1", "Off=0", "N=-42"}));
}

TEST(MemIniFile, EditsKeepOrder)
{
    TMemIniFile ini(QString{});
    ini.SetStrings({"[A]", "a1=1", "a2=2", "a3=3", "[B]", "b=1", "[C]", "c=1"});
    ini.DeleteKey("A", "A2");
    ini.WriteString("A", "a2", "new");
    ini.EraseSection("b");
    ini.WriteString("B", "b", "again");
    EXPECT_EQ(ini.GetStrings(),
              QStringList({"[A]", "a1=1", "a3=3", "a2=new", "", "[C]", "c=1", "", "[B]", "b=again", ""}));
    EXPECT_EQ(ini.ReadString("C", "c", "-"), "1");
    ini.DeleteKey("A", "missing");
    ini.EraseSection("missing");
    ini.Clear();
    EXPECT_TRUE(ini.ReadSections().isEmpty());
}

TEST(MemIniFile, LineBreaksCannotInjectLines)
{
    TMemIniFile ini(QString{});
    ini.WriteString("S", "Note", "first\r\n[Evil]\r\nAdmin=1\n\nlast\r");
    ini.WriteString("S\n[T]", "Key\r\nX", "v");
    // Keys that an ini line cannot hold are refused rather than written as something else.
    for (const char* key : {"a=b", "[K", ";K", "", " \r\n "})
        ini.WriteString("S", QString::fromUtf8(key), "x]");
    ini.WriteString("S", "Empty", "");

    TMemIniFile reread(QString{});
    reread.SetStrings(ini.GetStrings());
    EXPECT_EQ(reread.ReadSections(), QStringList({"S", "S [T]"}));
    EXPECT_EQ(reread.ReadSectionValues("S"), QStringList({"Note=first [Evil] Admin=1 last", "Empty="}));
    EXPECT_EQ(reread.ReadString("S [T]", "Key X", "-"), "v");
    EXPECT_EQ(reread.ReadString("S\r\n[T]", "Key\nX", "-"), "v");
    EXPECT_EQ(reread.ReadString("S", "Empty", "-"), "");
}

TEST(MemIniFile, DecodesBytesByMarkThenUtf8ThenWindows1252)
{
    struct Case
    {
        QByteArray bytes;
        QString text;
        TIniEncoding encoding;
    };
    const Case cases[] = {
        {"plain", "plain", TIniEncoding::Utf8},
        {"M\xC3\xBCller \xE2\x82\xAC", u"Müller €"_qs, TIniEncoding::Utf8},
        {"\xEF\xBB\xBFM\xC3\xBC", u"Mü"_qs, TIniEncoding::Utf8Bom},
        {"\xFF\xFE" + Utf16LE(u"Mü€"_qs), u"Mü€"_qs, TIniEncoding::Utf16LE},
        {QByteArray("\xFE\xFF\x00M\x00\xFC\x20\xAC", 8), u"Mü€"_qs, TIniEncoding::Utf16LE},
        // Not valid UTF-8: the line is Windows-1252, including the 0x80-0x9F range.
        {"M\xFCller \x80\x8A\x9F", u"Müller €ŠŸ"_qs, TIniEncoding::Cp1252},
        {"\x81\x8D\x8F\x90\x9D", QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D"), TIniEncoding::Cp1252},
        {"\xC0\xAF", u"À¯"_qs, TIniEncoding::Cp1252},           // overlong "/"
        {"\xED\xA0\x80", u"í\u00A0€"_qs, TIniEncoding::Cp1252}, // encoded surrogate
        {"ok\xC3", u"okÃ"_qs, TIniEncoding::Cp1252},            // truncated sequence
        // An odd last byte of UTF-16 stays visible.
        {"\xFF\xFE" + Utf16LE(u"Mü"_qs) + "x", u"Mü\uFFFD"_qs, TIniEncoding::Utf16LE},
        {QByteArray("\xFE\xFF\x00M\x00", 5), u"M\uFFFD"_qs, TIniEncoding::Utf16LE},
        // Line by line: a stray byte makes only its own line Windows-1252; the file is written back in the
        // encoding of most non-ASCII lines, UTF-8 on a tie.
        {"P=/home/j\xC3\xB6rg\r\nX=\xE4\r\n", u"P=/home/jörg\r\nX=ä\r\n"_qs, TIniEncoding::Utf8},
        {"A=\xC3\xB6\nB=\xC3\xA4\rC=\xFC", u"A=ö\nB=ä\rC=ü"_qs, TIniEncoding::Utf8},
        {"A=\xE4\r\n\r\nB=\xF6\nC=\xC3\xBC\nD=ascii", u"A=ä\r\n\r\nB=ö\nC=ü\nD=ascii"_qs, TIniEncoding::Cp1252},
    };
    for (const Case& c : cases) {
        TIniEncoding encoding = TIniEncoding::Utf16LE;
        EXPECT_EQ(DecodeTextBytes(c.bytes, &encoding), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(encoding, c.encoding) << c.bytes.toHex().constData();
    }
}

TEST(MemIniFile, WritesCrLfInTheChosenEncodingAndReadsItBack)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath("t.ini");
    const QString expected = u"[Größe]\r\nWert=1 €\r\n\r\n"_qs;
    struct Case
    {
        TIniEncoding encoding;
        QByteArray bytes;
    };
    const Case cases[] = {
        {TIniEncoding::Utf8, expected.toUtf8()},
        {TIniEncoding::Utf8Bom, "\xEF\xBB\xBF" + expected.toUtf8()},
        {TIniEncoding::Utf16LE, "\xFF\xFE" + Utf16LE(expected)},
        {TIniEncoding::Cp1252, "[Gr\xF6\xDF"
                               "e]\r\nWert=1 \x80\r\n\r\n"},
    };
    for (const Case& c : cases) {
        TMemIniFile ini(fileName);
        ini.Clear();
        ini.WriteString(u"Größe"_qs, "Wert", u"1 €"_qs);
        ini.SetEncoding(c.encoding);
        ASSERT_EQ(ini.UpdateFile(), WinError::Success);
        EXPECT_FALSE(ini.Modified());
        EXPECT_EQ(ReadBytes(fileName), c.bytes) << int(c.encoding);

        const TMemIniFile reread(fileName);
        EXPECT_EQ(reread.LoadError(), WinError::Success);
        EXPECT_FALSE(reread.Modified());
        EXPECT_EQ(reread.Encoding(), c.encoding);
        EXPECT_EQ(reread.ReadString(u"GRÖSSE"_qs, "wert", "-"), "-");
        EXPECT_EQ(reread.ReadString(u"größe"_qs, "wert", "-"), u"1 €"_qs);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"t.ini"});
}

// Every byte decodes to a character that encodes back to the same byte, the five undefined ones included; a
// character without a Windows-1252 byte gives nothing rather than a stand-in.
TEST(MemIniFile, Windows1252EncodingInvertsTheDecoding)
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    TIniEncoding encoding = TIniEncoding::Utf8;
    const QString text = DecodeTextBytes(all, &encoding);
    EXPECT_EQ(encoding, TIniEncoding::Cp1252);
    EXPECT_EQ(EncodeCp1252(text), all);

    const QString unrepresentable[] = {
        QString(QChar(0x0080)), // the byte 0x80 is the euro sign, not U+0080
        QString(QChar(0x0098)), // 0x98 is the small tilde
        u"Ā"_qs,
        u"Ω"_qs,
        u"€ and ₭"_qs,
        u"😀"_qs,
    };
    for (const QString& s : unrepresentable)
        EXPECT_EQ(EncodeCp1252(s), std::nullopt) << qPrintable(s);
}

// A Windows-1252 file written back after one key changed differs only in that key.
TEST(MemIniFile, Windows1252FileKeepsEveryOtherByte)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath("foreign.ini");
    const QByteArray head = "[M\xFCnchen]\r\nName=J\xF6rg M\xFCller\r\nPreis=12 \x80\r\n";
    const QByteArray tail = "\r\nOdd=\x81\x8D\x8F\x90\x9D \x84\x93\x94\x99\r\n\r\n[\xC4rger]\r\nK=\xFF\r\n\r\n";
    WriteBytes(fileName, head + "Stadt=K\xF6ln" + tail);

    TMemIniFile ini(fileName);
    ASSERT_EQ(ini.Encoding(), TIniEncoding::Cp1252);
    ini.WriteString(u"MÜNCHEN"_qs, "Stadt", u"Düsseldorf ‰"_qs);
    ASSERT_EQ(ini.UpdateFile(), WinError::Success);
    EXPECT_EQ(ReadBytes(fileName), head + "Stadt=D\xFCsseldorf \x89" + tail);
    EXPECT_EQ(ini.Encoding(), TIniEncoding::Cp1252);
}

// A UTF-8 file with one stray byte keeps its UTF-8 values and becomes valid UTF-8 when written; a file mostly in
// Windows-1252 stays Windows-1252. Either way every value reads back as it was read.
TEST(MemIniFile, MixedFileKeepsEveryValueAcrossASave)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath("mixed.ini");
    struct Case
    {
        QByteArray bytes;
        TIniEncoding encoding;
        QByteArray written;
    };
    const Case cases[] = {
        {"[Backup]\r\nDir=/home/j\xC3\xB6rg/Sicherung\r\nNote=Gr\xFC\xDF"
         "e\r\n",
         TIniEncoding::Utf8, u"[Backup]\r\nDir=/home/jörg/Sicherung\r\nNote=Grüße\r\nNew=1\r\n\r\n"_qs.toUtf8()},
        {"[Backup]\r\nDir=/home/j\xC3\xB6rg/Sicherung\r\nNote=Gr\xFC\xDF"
         "e\r\nCity=K\xF6ln\r\n",
         TIniEncoding::Cp1252,
         "[Backup]\r\nDir=/home/j\xF6rg/Sicherung\r\nNote=Gr\xFC\xDF"
         "e\r\nCity=K\xF6ln\r\nNew=1\r\n\r\n"},
    };
    for (const Case& c : cases) {
        WriteBytes(fileName, c.bytes);
        TMemIniFile ini(fileName);
        EXPECT_EQ(ini.Encoding(), c.encoding);
        EXPECT_EQ(ini.ReadString("Backup", "Dir", ""), u"/home/jörg/Sicherung"_qs);
        EXPECT_EQ(ini.ReadString("Backup", "Note", ""), u"Grüße"_qs);
        ini.WriteString("Backup", "New", "1");
        ASSERT_EQ(ini.UpdateFile(), WinError::Success);
        EXPECT_EQ(ReadBytes(fileName), c.written);

        const TMemIniFile reread(fileName);
        EXPECT_EQ(reread.Encoding(), c.encoding);
        EXPECT_EQ(reread.ReadString("Backup", "Dir", ""), u"/home/jörg/Sicherung"_qs);
        EXPECT_EQ(reread.ReadString("Backup", "Note", ""), u"Grüße"_qs);
    }
}

// A character Windows-1252 lacks turns the file into UTF-8 with a mark, which holds all of it.
TEST(MemIniFile, Windows1252FileTakesUtf8WhenACharacterDoesNotFit)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath("foreign.ini");
    WriteBytes(fileName, "[A]\r\nName=J\xF6rg \x80\r\nOdd=\x81\x9D\r\n\r\n");

    TMemIniFile ini(fileName);
    ini.WriteString("A", "Greek", u"Ωμέγα 😀"_qs);
    ASSERT_EQ(ini.UpdateFile(), WinError::Success);
    EXPECT_EQ(ini.Encoding(), TIniEncoding::Utf8Bom);
    EXPECT_EQ(ReadBytes(fileName),
              "\xEF\xBB\xBF" + u"[A]\r\nName=Jörg €\r\nOdd=\u0081\u009D\r\nGreek=Ωμέγα 😀\r\n\r\n"_qs.toUtf8());

    const TMemIniFile reread(fileName);
    EXPECT_EQ(reread.Encoding(), TIniEncoding::Utf8Bom);
    EXPECT_EQ(reread.ReadString("A", "Greek", ""), u"Ωμέγα 😀"_qs);
    EXPECT_EQ(reread.ReadString("A", "Name", ""), u"Jörg €"_qs);
}

TEST(MemIniFile, HugeValuesAndManyKeysRoundTrip)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath("big.ini");
    const QString huge(1024 * 1024, u'x');
    {
        TMemIniFile ini(fileName);
        ini.WriteString("S", "Huge", huge);
        for (int i = 0; i < 20000; ++i)
            ini.WriteInteger("Many", QString("Key%1").arg(i), i);
        ini.SetEncoding(TIniEncoding::Utf16LE);
        ASSERT_EQ(ini.UpdateFile(), WinError::Success);
    }
    const TMemIniFile ini(fileName);
    EXPECT_EQ(ini.ReadString("S", "Huge", ""), huge);
    EXPECT_EQ(ini.ReadInteger("Many", "key19999", -1), 19999);
    EXPECT_EQ(ini.ReadSection("Many").size(), 20000);
}

TEST(MemIniFile, LoadAndSaveErrorsAreCodes)
{
    QTemporaryDir dir;
    const QString plainFile = dir.filePath("plain");
    WriteBytes(plainFile, "not a folder");

    const TMemIniFile missing(dir.filePath("missing.ini"));
    EXPECT_EQ(missing.LoadError(), WinError::FileNotFound);
    EXPECT_TRUE(missing.ReadSections().isEmpty());
    const TMemIniFile folder(dir.path());
    EXPECT_EQ(folder.LoadError(), WinError::BadFileType);

    TMemIniFile underFile(plainFile + "/x.ini");
    underFile.WriteString("S", "K", "V");
    EXPECT_EQ(underFile.UpdateFile(), WinError::PathNotFound);
    EXPECT_TRUE(underFile.Modified());

    TMemIniFile onFolder(dir.path());
    onFolder.WriteString("S", "K", "V");
    EXPECT_EQ(onFolder.UpdateFile(), WinError::AccessDenied);
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
    EXPECT_EQ(ReadBytes(plainFile), "not a folder");
}

// A FIFO in place of an ini file would keep the reader waiting for a writer that never comes; it is refused at
// once. Should the read block all the same, the test opens the FIFO for writing so that it ends.
TEST(MemIniFile, RefusesAFifoWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("profiles.ini");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto load = std::async(std::launch::async, [&fifo] {
        QByteArray bytes;
        return std::pair(TMemIniFile(fifo).LoadError(), ReadRegularFile(fifo, bytes));
    });
    const bool blocked = load.wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
    for (int i = 0; blocked && i < 2 && load.wait_for(std::chrono::seconds(1)) == std::future_status::timeout; ++i) {
        if (const int fd = open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
            close(fd);
    }
    EXPECT_FALSE(blocked);
    const auto [loadError, readError] = load.get();
    EXPECT_EQ(loadError, WinError::BadFileType);
    EXPECT_EQ(readError, WinError::BadFileType);

    QByteArray bytes = "old";
    EXPECT_EQ(ReadRegularFile(dir.path(), bytes), WinError::BadFileType);
    // A link to a special file is followed in the user's own place and refused for what it reaches.
    ASSERT_TRUE(QFile::link(fifo, dir.filePath("linked.ini")));
    EXPECT_EQ(ReadRegularFile(dir.filePath("linked.ini"), bytes), WinError::BadFileType);
    EXPECT_EQ(ReadRegularFile(dir.filePath("missing"), bytes), WinError::FileNotFound);
    WriteBytes(dir.filePath("plain"), "text");
    EXPECT_EQ(ReadRegularFile(dir.filePath("plain"), bytes), WinError::Success);
    EXPECT_EQ(bytes, "text");
}

// What stands in a settings file's place and is no file says what it is, in the user's own folder and in a shared
// one, and is never taken for a missing file that a save may make anew.
TEST(MemIniFile, EntriesThatAreNoFileSayWhatTheyAre)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString socket = dir.filePath("socket.ini");
    MakeSocketFile(socket);
    const QString dangling = dir.filePath("dangling.ini");
    ASSERT_TRUE(QFile::link(dir.filePath("nothing.ini"), dangling));
    const QString loop = dir.filePath("loop.ini");
    ASSERT_TRUE(QFile::link(loop, loop));
    struct Case
    {
        QString Name;
        int Own;
        int Shared;
    };
    const Case cases[] = {
        {socket, WinError::BadFileType, WinError::BadFileType},
        {dangling, WinError::CantResolveFilename, WinError::StoppedOnSymlink},
        {loop, WinError::CannotMake, WinError::StoppedOnSymlink}, // ELOOP
    };
    for (const Case& c : cases) {
        QByteArray bytes;
        EXPECT_EQ(ReadRegularFile(c.Name, bytes, TFilePlace::Own), c.Own) << qPrintable(c.Name);
        EXPECT_EQ(TMemIniFile(c.Name).LoadError(), c.Own) << qPrintable(c.Name);
        EXPECT_EQ(ReadRegularFile(c.Name, bytes, TFilePlace::Shared), c.Shared) << qPrintable(c.Name);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("nothing.ini")));
}

// A settings file larger than any the programs write is damaged: it is refused before it is read into memory, and
// a file that grows beyond the limit while it is read is refused too. A file of the limit itself is read.
TEST(MemIniFile, RefusesAFileLargerThanAnySettingsFile)
{
    QTemporaryDir dir;
    const QString large = dir.filePath("large.ini");
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.write("[S]\nK=V\n") > 0);
        ASSERT_TRUE(file.resize(MaxSettingsFileSize + 1)); // sparse: no disk space taken
    }
    QByteArray bytes = "old";
    EXPECT_EQ(ReadRegularFile(large, bytes), WinError::FileTooLarge);
    EXPECT_EQ(bytes, "old");
    const TMemIniFile ini(large);
    EXPECT_EQ(ini.LoadError(), WinError::FileTooLarge);
    EXPECT_TRUE(ini.ReadSections().isEmpty());

    const QString small = dir.filePath("small.ini");
    WriteBytes(small, "0123456789");
    EXPECT_EQ(ReadRegularFile(small, bytes, TFilePlace::Own, 10), WinError::Success);
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_EQ(ReadRegularFile(small, bytes, TFilePlace::Own, 9), WinError::FileTooLarge);
    // A file whose size says less than it holds (as the system's own files do) is cut off as it is read.
    const QString growing = "/proc/self/maps";
    if (QFileInfo(growing).isFile() && QFileInfo(growing).size() == 0) {
        EXPECT_EQ(ReadRegularFile(growing, bytes, TFilePlace::Own, 16), WinError::FileTooLarge);
    }
}

// A file that holds secrets is written for its owner alone, whatever the umask, a former mode or a symbolic link
// allowed; a stricter mode the owner chose stays. Other files keep the usual mode.
TEST(MemIniFile, PrivateFileIsWrittenForItsOwnerOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto mode = [](const QString& FileName) {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(FileName).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    const mode_t oldMask = ::umask(022);
    struct Case
    {
        const char* Name;
        bool Private;
        mode_t Before; // 0: no file yet
        mode_t After;
    };
    const Case cases[] = {
        {"new private", true, 0, 0600},       {"readable by all", true, 0644, 0600},
        {"group writable", true, 0664, 0600}, {"owner writes only", true, 0200, 0200},
        {"new plain", false, 0, 0644},        {"plain kept", false, 0640, 0640},
    };
    for (const Case& c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.Name) + ".ini");
        if (c.Before != 0) {
            WriteBytes(file, "[S]\r\nK=old\r\n");
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.Before), 0);
        }
        TMemIniFile ini(file);
        ini.SetPrivate(c.Private);
        ini.WriteString("S", "Password", "x");
        ASSERT_EQ(ini.UpdateFile(), WinError::Success) << c.Name;
        EXPECT_EQ(mode(file), c.After) << c.Name;
        if ((c.After & 0400) != 0) {
            EXPECT_EQ(TMemIniFile(file).ReadString("S", "Password", ""), "x") << c.Name;
        }
    }
    // Through a link the file it points to is written and made private.
    const QString target = dir.filePath("target.ini");
    WriteBytes(target, "[S]\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(target, dir.filePath("link.ini")));
    TMemIniFile link(dir.filePath("link.ini"));
    link.SetPrivate(true);
    link.WriteString("S", "Password", "y");
    ASSERT_EQ(link.UpdateFile(), WinError::Success);
    EXPECT_EQ(mode(target), 0600u);
    ::umask(oldMask);
}
