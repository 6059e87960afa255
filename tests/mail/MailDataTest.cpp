/*
 * Moves mail settings between a TMailData record and a section of an INI file and checks both
 * directions: saving against a stored sample file, loading against known values, and one after the
 * other for equality. Loading also tidies what it reads, so old keys, impossible numbers and
 * passwords that do not decode end up as values that can be saved again. Stored passwords are
 * compared only after decoding, never by their stored text.
 */
#include "mail/MailData.h"

#include "crypto/Crypt.h"
#include "platform/MemIniFile.h"
#include "tests/fakes/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString Fixture(const char* Name)
{
    return QStringLiteral(QV_TEST_DATA_DIR "/mail/") + QString::fromUtf8(Name);
}

// Carriage returns are dropped so that files with either kind of line end compare equal. A final
// line break yields one empty last item, and a file that cannot be opened yields an empty list.
QStringList FileLines(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    text.remove(u'\r');
    return text.split(u'\n');
}

QString Decoded(const QString& Stored)
{
    return QString::fromUtf8(DecodeStoredPassword(Stored));
}

// Every field set here differs from its default, so a field that a reset or a load forgets shows
// up in a comparison. The accented letter in the password makes its UTF-8 form longer than its
// character count.
TMailData SampleRecord()
{
    TMailData data;
    data.SMTP = QStringLiteral("smtp.example.org");
    data.Port = 587;
    data.Username = QStringLiteral("backup@example.org");
    data.Password = QStringLiteral("s3crét");
    data.Sender = QStringLiteral("Backup Server");
    data.ReplyTo = QStringLiteral("admin@example.org");
    data.Recipients = QStringLiteral("#ops@example.org,*old@example.org,boss@example.org");
    data.Subject = QStringLiteral("Backup %taskname% finished");
    data.SecureMode = stRequired;
    data.LogMode = mmError;
    data.ZipMode = zmEncrypt;
    data.CryptKey = "zip-key";
    data.Attachments = QStringLiteral("/var/log/a.log,,/home/u/b c.txt");
    return data;
}

class MailDataTest : public ::testing::Test
{
protected:
    // Each test gets a directory of its own, removed with the fixture; the file in it does not
    // exist until a test writes it.
    QTemporaryDir FDir;
    QString FileName() const { return FDir.filePath(QStringLiteral("job.buj")); }
};

} // namespace

TEST(MailDataDefaults, InitMailDataResetsEveryField)
{
    TMailData data = SampleRecord();
    InitMailData(data);
    EXPECT_TRUE(data.SMTP.isEmpty() && data.Password.isEmpty() && data.Attachments.isEmpty());
    EXPECT_TRUE(data.CryptKey.isEmpty());
    EXPECT_EQ(data.Port, 25);
    EXPECT_EQ(data.SecureMode, stNone);
    EXPECT_EQ(data.LogMode, mmNone);
    EXPECT_EQ(data.ZipMode, zmNo);
}

// The section is written anew at the end of the file, keys in their fixed order, SendLog and old attachments
// gone, an empty attachment item skipped, and the two passwords stored as password strings.
TEST_F(MailDataTest, SaveWritesTheHandWrittenLayout)
{
    // The old section stands between two others and holds keys that the new record lacks, so
    // writing over single keys would leave both its place and its leftovers wrong.
    WriteText(FileName(), QStringLiteral("[Global]\r\nSendMail=1\r\n\r\n"
                                         "[Mail]\r\nSMTP=old.example.org\r\nSendLog=1\r\nAttachment5=/old.txt\r\n\r\n"
                                         "[Other]\r\nKey=Value\r\n\r\n"));
    {
        TMemIniFile ini(FileName());
        // A change in another section made before saving must reach the file as well, with its
        // umlaut intact.
        ini.WriteString(QStringLiteral("Global"), QStringLiteral("Name"), QStringLiteral("Täglich"));
        SaveMailData(ini, QStringLiteral("Mail"), SampleRecord());
        // The file is read back below, which makes sense only after a successful write, reported
        // as 0.
        ASSERT_EQ(ini.UpdateFile(), 0);
    }
    QStringList lines = FileLines(FileName());
    const QStringList golden = FileLines(Fixture("mail-saved.ini"));
    // Each password line is first checked by decoding the text after its key, then replaced by the
    // placeholder that the sample file holds. After that the whole file can be compared line by
    // line, which also covers the order of sections and keys.
    for (QString& line : lines) {
        for (const auto& [key, plain] : {std::pair{QStringLiteral("Password="), QStringLiteral("s3crét")},
                                         std::pair{QStringLiteral("Encrypt="), QStringLiteral("zip-key")}}) {
            if (!line.startsWith(key))
                continue;
            EXPECT_EQ(Decoded(line.sliced(key.size())), plain) << line.toStdString();
            line = key + QStringLiteral("<stored>");
        }
    }
    EXPECT_EQ(lines, golden);
}

TEST_F(MailDataTest, ReadsAFileOfTheMainProgram)
{
    const TMemIniFile ini(Fixture("job-mail.ini"));
    TMailData data;
    LoadMailData(ini, QStringLiteral("Mail"), data);
    EXPECT_EQ(data.SMTP, QStringLiteral("mail.example.com"));
    EXPECT_EQ(data.Port, 465);
    EXPECT_EQ(data.Username, QStringLiteral("jo"));
    EXPECT_EQ(data.Password, QStringLiteral("s3crét"));
    EXPECT_EQ(data.Sender, QStringLiteral("jo@example.com"));
    EXPECT_TRUE(data.ReplyTo.isEmpty());
    EXPECT_EQ(data.Recipients, QStringLiteral("#a@example.com,*b@example.com,c@example.com"));
    EXPECT_EQ(data.Subject, QStringLiteral("Report %date%"));
    EXPECT_EQ(data.SecureMode, stImplicit);
    // SendLog of older files without AttachLog: always.
    EXPECT_EQ(data.LogMode, mmAlways);
    // An encrypted zip without a password is a plain zip.
    EXPECT_EQ(data.ZipMode, zmYes);
    EXPECT_TRUE(data.CryptKey.isEmpty());
    // Attachment0 .. Attachment9 only, gaps closed.
    EXPECT_EQ(data.Attachments, QStringLiteral("/tmp/one.txt,/tmp/three.txt"));

    TMailData encrypted;
    LoadMailData(ini, QStringLiteral("Encrypted"), encrypted);
    EXPECT_EQ(encrypted.LogMode, mmError) << "AttachLog wins over SendLog";
    EXPECT_EQ(encrypted.ZipMode, zmEncrypt);
    // The zip password is kept as bytes, unlike the mail password, which is a QString.
    EXPECT_EQ(encrypted.CryptKey, QByteArray("zip-key"));
    EXPECT_EQ(encrypted.Port, 25);
}

TEST_F(MailDataTest, LegacySectionIsWrittenBackWithoutSendLog)
{
    TMailData data;
    // The record is loaded from the old sample and saved into a new file, so whatever is found
    // there was written by SaveMailData.
    LoadMailData(TMemIniFile(Fixture("job-mail.ini")), QStringLiteral("Mail"), data);
    TMemIniFile ini(FileName());
    SaveMailData(ini, QStringLiteral("Mail"), data);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Mail"), QStringLiteral("SendLog")));
    // The default of -1 is never stored for these modes, so a missing key cannot pass for a value.
    // Always logging and a plain zip are both written as 1.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Mail"), QStringLiteral("AttachLog"), -1), 1);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Mail"), QStringLiteral("AsZip"), -1), 1);
    TMailData again;
    LoadMailData(ini, QStringLiteral("Mail"), again);
    // Loading has already turned the old keys into current values, so a second pass must change
    // nothing more.
    EXPECT_EQ(again, data);
}

// Passwords of every length come back whole, also beyond the 64 bytes to which shorter ones are padded.
TEST_F(MailDataTest, PasswordsSurviveTheRoundTrip)
{
    // The lengths lie on both sides of each limit: 63 and 64 characters at the padding, 222 and
    // 223 at the prefix. Limits count bytes, not characters: the 40 euro signs at the end take 3
    // bytes each in UTF-8, 120 in all, and so pass the padding size although the text is short.
    const QString passwords[] = {QString(),
                                 QStringLiteral("x"),
                                 QString(63, u'a'),
                                 QString(64, u'b'),
                                 QStringLiteral("SG.") + QString(66, u'k'),
                                 QStringLiteral("pässwörd€ with blanks"),
                                 QString(222, u'y'), // the last length with a 1-byte prefix
                                 QString(223, u'w'), // the first with a 2-byte prefix
                                 QString(300, u'z'),
                                 QString(40, QChar(0x20AC))};
    for (const QString& password : passwords) {
        TMailData data = SampleRecord();
        data.Password = password;
        data.CryptKey = password.toUtf8();
        TMemIniFile ini(QString{});
        SaveMailData(ini, QStringLiteral("Mail"), data);
        TMailData read;
        LoadMailData(ini, QStringLiteral("Mail"), read);
        EXPECT_EQ(read.Password, password) << password.size();
        EXPECT_EQ(read.CryptKey, password.toUtf8()) << password.size();
        // The sample record asks for an encrypted zip, but with an empty password it comes back as
        // a plain one.
        EXPECT_EQ(read.ZipMode, password.isEmpty() ? zmYes : zmEncrypt);
    }
}

TEST_F(MailDataTest, DamagedValuesReadAsDefaults)
{
    struct Case
    {
        const char* key;
        const char* value;
    };
    // One damaged key at a time: text where a number belongs, ports outside 1 to 65535, modes
    // beyond the known ones, and passwords that cannot be decoded.
    const Case cases[] = {{"Port", "abc"},  {"Port", "0"},       {"Port", "70000"},    {"Port", "-25"},
                          {"UseTLS", "9"},  {"UseTLS", "-1"},    {"UseTLS", "x"},      {"AttachLog", "3"},
                          {"AsZip", "7"},   {"Password", "!!!"}, {"Password", "~~~~"}, {"Encrypt", "zzzzz"},
                          {"SendLog", "?"}, {"AttachLog", ""}};
    for (const Case& c : cases) {
        TMemIniFile ini(QString{});
        ini.WriteString(QStringLiteral("Mail"), QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        // Starts from a filled record on purpose: LoadMailData must also reset the fields whose
        // keys are absent, or the sample's values would remain and the comparison with a fresh
        // record would fail.
        TMailData data = SampleRecord();
        LoadMailData(ini, QStringLiteral("Mail"), data);
        // A password that does not decode is none.
        EXPECT_EQ(data, TMailData()) << c.key << "=" << c.value;
    }
    // A damaged zip password leaves a plain zip, not an encrypted one without a key.
    TMemIniFile ini(QString{});
    // Here the mode itself is valid and only the password is damaged, so the fall back to a plain
    // zip comes from the missing key and not from a bad AsZip value.
    ini.WriteString(QStringLiteral("Mail"), QStringLiteral("AsZip"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("Mail"), QStringLiteral("Encrypt"), QStringLiteral("garbage"));
    TMailData data;
    LoadMailData(ini, QStringLiteral("Mail"), data);
    EXPECT_EQ(data.ZipMode, zmYes);
    EXPECT_TRUE(data.CryptKey.isEmpty());
}
