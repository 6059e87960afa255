#include "qvmail/BackupJob.h"

#include "foundation/ProgramInfo.h"
#include "foundation/UnicodeIniFile.h"
#include "foundation/WinApiUtils.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/ScopedLanguage.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace QvMail;

namespace {

// The data files are kept as UTF-8 text with LF line ends; a job file holds the same lines in UTF-16LE with a
// byte-order mark and CR LF line ends.
QByteArray JobBytes(const QString& Text)
{
    QString text = Text;
    text.replace(u'\n', QStringLiteral("\r\n"));
    return Utf16LEFile(text);
}

QByteArray DataFileAsJob(const char* Name)
{
    return JobBytes(QString::fromUtf8(ReadBytes(QStringLiteral(QV_TEST_DATA_DIR "/qvmail/") + QLatin1String(Name))));
}

// The window's state behind the golden files.
TMailJobSettings SampleSettings()
{
    TMailJobSettings s;
    s.ProfileDir = QStringLiteral("/home/anna/.thunderbird/x1y2z3.default-release/");
    s.Destination = QStringLiteral(":BACKUP:/Mail/%date%");
    s.MailMode = mmError;
    s.MailData.SMTP = QStringLiteral("smtp.example.org");
    s.MailData.Port = 587;
    s.MailData.Username = QStringLiteral("anna");
    s.MailData.Sender = QStringLiteral("Anna");
    s.MailData.Recipients = QStringLiteral("anna@example.org,#admin@example.org");
    s.MailData.Subject = QStringLiteral("Backup %taskname%");
    s.MailData.SecureMode = stExplicit;
    s.MailData.LogMode = mmAlways;
    s.MailData.ZipMode = zmYes;
    s.MailData.Attachments = QStringLiteral("/tmp/a.txt,,/tmp/b.txt");
    s.Calendar = false;
    s.NoCompression = true;
    s.Encrypt = true;
    s.CryptMode = 2;
    s.LogKind = 1;
    s.SyncMode = 1;
    s.UseRecycler = true;
    return s;
}

// Command-line values that an attended run must ignore (/backupdir:, /logmode:) and those it uses.
TQvMailOptions SampleOptions()
{
    TQvMailOptions o;
    o.BuDir = QStringLiteral("/media/other");
    o.LogMode = 0;
    o.LogDir = QStringLiteral("/var/log/qv");
    o.ExcludedDirs = QStringLiteral("temp,old");
    return o;
}

class BackupJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TFileVersionInfo version;
        version.Version = QStringLiteral("4.6.2.0");
        SetOwnVersionInfo(ProgramExePath(), version);
    }
    void TearDown() override { SetOwnVersionInfo(ProgramExePath(), {}); }

    QString Job(const QString& Name = QStringLiteral("tb-anna.buj")) const { return FDir.filePath(Name); }

    TScopedLanguage FLanguage; // untranslated texts and the template "Drv?"
    QTemporaryDir FDir;
    MessageBoxScript FBoxes;
};

TEST_F(BackupJobTest, NewJobMatchesGoldenFile)
{
    TMailJobSettings settings = SampleSettings();
    ASSERT_TRUE(WriteBackupJob(Job(), settings, false, SampleOptions()));
    EXPECT_EQ(ReadBytes(Job()), DataFileAsJob("golden-new.buj"));
    // The window keeps the default note it was given.
    EXPECT_EQ(settings.Note, QStringLiteral("#Thunderbird mail backup#"));
    EXPECT_TRUE(FBoxes.Shown().isEmpty());
}

TEST_F(BackupJobTest, ExistingJobKeepsForeignKeysAndMovesMailToTheEnd)
{
    WriteBytes(Job(), DataFileAsJob("existing.buj"));
    TMailJobSettings settings = SampleSettings();
    settings.Note = QStringLiteral("Anna's \"daily\" backup");
    settings.DriveId = QStringLiteral("Lw?");
    ASSERT_TRUE(WriteBackupJob(Job(), settings, false, SampleOptions()));
    // Also: the masks beyond the new Count (Mask008, Mask009) are gone, the other [DirFilter] key stays.
    EXPECT_EQ(ReadBytes(Job()), DataFileAsJob("golden-existing.buj"));
}

TEST_F(BackupJobTest, CommandLineValuesReachTheJob)
{
    struct Case
    {
        bool Unattended;
        QString BuDir;
        int LogMode;
        QString LogDir;
        QString Exclude;
        QString Destination;
        int LogFile;
        QString LogName;
        QStringList Masks;
    };
    const QStringList base = QStringLiteral("*cache*,log*,crash*,calendar-data,backup,datareporting").split(u',');
    const QString typed = QStringLiteral("/typed/%date%");
    const Case cases[] = {
        {true, "/media/usb", 0, "/logs/", "", "/media/usb", 0, "/logs/%taskname%.log", base},
        {true, "", 7, "", "temp,,old", typed, 7, "%taskname%.log", base + QStringList{"temp", "", "old"}},
        {true, "", -1, "", "", typed, 2, "%taskname%.log", base},
        {false, "/media/usb", 3, "", "", typed, 2, "%taskname%.log", base},
    };
    for (const Case& c : cases) {
        TMailJobSettings settings = SampleSettings();
        settings.Destination = typed;
        TQvMailOptions options;
        options.BuDir = c.BuDir;
        options.LogMode = c.LogMode;
        options.LogDir = c.LogDir;
        options.ExcludedDirs = c.Exclude;
        QFile::remove(Job());
        ASSERT_TRUE(WriteBackupJob(Job(), settings, c.Unattended, options));
        const auto ini = TUnicodeIniFile::CreateForRead(Job());
        const QString name = c.BuDir + u'|' + QString::number(c.LogMode) + u'|' + c.Exclude;
        EXPECT_EQ(ini->ReadString("Global", "Destination", "?"), c.Destination) << name.toStdString();
        EXPECT_EQ(ini->ReadInteger("Global", "LogFile", -9), c.LogFile) << name.toStdString();
        EXPECT_EQ(ini->ReadString("Global", "LogName", "?"), c.LogName) << name.toStdString();
        QStringList masks;
        for (int i = 0; i < ini->ReadInteger("DirFilter", "Count", 0); ++i)
            masks << ini->ReadString("DirFilter", QStringLiteral("Mask%1").arg(i, 3, 10, QChar(u'0')), "?");
        EXPECT_EQ(masks, c.Masks) << name.toStdString();
        EXPECT_EQ(ini->ReadString("Dir000", "DirFilter", "?"), c.Masks.join(u',')) << name.toStdString();
    }
}

TEST_F(BackupJobTest, JobReadsBackWhatWasWritten)
{
    TMailJobSettings written = SampleSettings();
    written.Note = QStringLiteral("Anna's \"daily\" backup");
    written.DriveId = QStringLiteral("Lw?");
    written.MailData.Password = QStringLiteral("mail-pässword");
    written.MailData.ZipMode = zmEncrypt;
    written.MailData.CryptKey = "zip-key";
    written.MailData.Attachments = QStringLiteral("/tmp/a.txt,/tmp/b.txt");
    written.FixPassword = true;
    // Longer than the padding of the stored form: it must come back whole, not cut to 64 bytes.
    written.CryptPwd = QByteArray(70, 'x') + "ünd-mehr";
    ASSERT_TRUE(WriteBackupJob(Job(), written, false, SampleOptions()));

    TMailJobSettings read;
    read.ProfileDir = written.ProfileDir; // the window's own values, not held by the job
    read.Destination = written.Destination;
    read.Calendar = written.Calendar;
    ASSERT_TRUE(LoadJobSettings(Job(), read));
    EXPECT_EQ(read.BackupCount, 1); // the main program keeps the counter; none yet
    EXPECT_EQ(read, written);

    // Written again, the note keeps its stored form.
    ASSERT_TRUE(WriteBackupJob(Job(), read, false, SampleOptions()));
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(Job())->ReadString("Global", "Note", "?"),
              QStringLiteral("Anna's #daily# backup"));
}

TEST_F(BackupJobTest, MissingJobLeavesSettingsAlone)
{
    TMailJobSettings settings = SampleSettings();
    EXPECT_FALSE(LoadJobSettings(Job(), settings));
    EXPECT_FALSE(LoadJobSettings(FDir.path(), settings)); // a folder is no job
    EXPECT_EQ(settings, SampleSettings());
}

TEST_F(BackupJobTest, UnusableValuesReadAsDefaults)
{
    struct Case
    {
        const char* Global; // lines of [Global]
        const char* Mail;   // lines of [Mail]
        TMailJobSettings Expected;
    };
    auto expect = [](auto Change) {
        TMailJobSettings s;
        s.DriveId = QStringLiteral("Drv?");
        Change(s);
        return s;
    };
    const char* mailServer = "SMTP=smtp.example.org\nRecipients=a@example.org\n";
    const Case cases[] = {
        {"", "", expect([](TMailJobSettings&) {})},
        {"LogFile=0\nBackupCount=-4\nCompress=x\nEncrypt=-2\n", "", expect([](TMailJobSettings&) {})},
        {"LogFile=3\nSyncMode=-1\nUseRecycler=1\n", "", expect([](TMailJobSettings&) {})},
        // FixPassword without Encrypt is off; a password that does not decode is none
        {"LogFile=-2147483648\nFixPassword=1\nPassword=not-a-stored-string\n", "", expect([](TMailJobSettings&) {})},
        {"LogFile=2\nBackupCount=12\nCompress=0\nSendMail=2\n", "", expect([](TMailJobSettings& s) {
             s.LogKind = 1;
             s.BackupCount = 12;
             s.NoCompression = true;
         })},
        {"SendMail=7\n", mailServer, expect([](TMailJobSettings& s) {
             s.MailData.SMTP = QStringLiteral("smtp.example.org");
             s.MailData.Recipients = QStringLiteral("a@example.org");
         })},
        {"SendMail=1\nEncrypt=3\nSyncMode=2\nUseRecycler=1\nDriveId=\nNote=#x#\n", mailServer,
         expect([](TMailJobSettings& s) {
             s.MailData.SMTP = QStringLiteral("smtp.example.org");
             s.MailData.Recipients = QStringLiteral("a@example.org");
             s.MailMode = mmAlways;
             s.Encrypt = true;
             s.CryptMode = 3;
             s.SyncMode = 2;
             s.UseRecycler = true;
             s.DriveId.clear();
             s.Note = QStringLiteral("\"x\"");
         })},
    };
    for (const Case& c : cases) {
        WriteBytes(Job(), JobBytes(QStringLiteral("[Global]\n%1\n[Mail]\n%2").arg(c.Global, c.Mail)));
        TMailJobSettings read;
        read.Note = QStringLiteral("window note"); // replaced by the job's (empty) note
        ASSERT_TRUE(LoadJobSettings(Job(), read));
        EXPECT_EQ(read, c.Expected) << c.Global << c.Mail;
    }
}

TEST_F(BackupJobTest, JobThatIsNotUtf16StillReads)
{
    const struct
    {
        const char* Name;
        QByteArray Bytes;
    } files[] = {
        {"UTF-8", QByteArray("[Global]\r\nNote=Sicherung f\xC3\xBCr #Anna#\r\nLogFile=2\r\n")},
        {"Windows-1252", QByteArray("[Global]\nNote=Sicherung f\xFCr #Anna#\nLogFile=2\n")},
    };
    for (const auto& f : files) {
        WriteBytes(Job(), f.Bytes);
        TMailJobSettings read;
        ASSERT_TRUE(LoadJobSettings(Job(), read)) << f.Name;
        EXPECT_EQ(read.Note, QStringLiteral("Sicherung für \"Anna\"")) << f.Name;
        EXPECT_EQ(read.LogKind, 1) << f.Name;
    }
    // Written over, the job becomes UTF-16LE.
    TMailJobSettings settings = SampleSettings();
    ASSERT_TRUE(WriteBackupJob(Job(), settings, false, SampleOptions()));
    EXPECT_TRUE(ReadBytes(Job()).startsWith("\xFF\xFE[\0U\0"));
}

TEST_F(BackupJobTest, JobInUnusableFolderReportsErrorOnce)
{
    WriteBytes(FDir.filePath("plain"), "no folder");
    const QString job = FDir.filePath("plain/tb-anna.buj");
    TMailJobSettings settings = SampleSettings();
    EXPECT_FALSE(WriteBackupJob(job, settings, false, SampleOptions()));
    const QString text =
        QStringLiteral("Error saving task \"%1\"!\r\nError writing to \"%1\". Not a directory (ENOTDIR)").arg(job);
    EXPECT_EQ(FBoxes.Texts(), QStringList{text});
    EXPECT_EQ(FBoxes.Shown().value(0).DlgType, mdtError);

    // The window's own error box takes the text instead when it is given.
    QStringList reported;
    EXPECT_FALSE(WriteBackupJob(job, settings, true, SampleOptions(), [&](const QString& T) { reported << T; }));
    EXPECT_EQ(reported, QStringList{text});
    EXPECT_EQ(FBoxes.Shown().size(), 1);
}

// A write that fails half-way (here: the file-size limit, which holds for every account) leaves the former job.
TEST_F(BackupJobTest, FailedWriteKeepsFormerJob)
{
    const QByteArray former = DataFileAsJob("existing.buj");
    WriteBytes(Job(), former);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit oldLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    rlimit limit = oldLimit;
    limit.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    TMailJobSettings settings = SampleSettings();
    const bool written = WriteBackupJob(Job(), settings, false, SampleOptions());
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(
        FBoxes.Texts(),
        QStringList{
            QStringLiteral("Error saving task \"%1\"!\r\nError writing to \"%1\". File too large (EFBIG)").arg(Job())});
    EXPECT_EQ(ReadBytes(Job()), former);
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("tb-anna.buj")});
}

// A job that stores a password (the fixed one, the mail login, the zip key) is for its owner's eyes only: the
// built-in key decodes any stored password. A job without one keeps the usual mode.
TEST_F(BackupJobTest, JobWithAStoredPasswordIsPrivate)
{
    const mode_t oldMask = ::umask(022);
    struct Case
    {
        const char* Name;
        std::function<void(TMailJobSettings&)> Set;
        mode_t Mode;
    };
    const Case cases[] = {
        {"none", [](TMailJobSettings&) {}, 0644},
        {"fixed", [](TMailJobSettings& S) { S.CryptPwd = "fixed secret"; }, 0600},
        {"mail login", [](TMailJobSettings& S) { S.MailData.Password = QStringLiteral("login"); }, 0600},
        {"zip key", [](TMailJobSettings& S) { S.MailData.CryptKey = "zip key"; }, 0600},
    };
    for (const Case& c : cases) {
        const QString job = Job(QString::fromLatin1(c.Name) + QStringLiteral(".buj"));
        TMailJobSettings settings = SampleSettings();
        c.Set(settings);
        ASSERT_TRUE(WriteBackupJob(job, settings, false, SampleOptions())) << c.Name;
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(job).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.Mode) << c.Name;
    }
    ::umask(oldMask);
}

// A job folder that others may write can hold a link named like the job: it is replaced by the job, never written
// or read through. In a folder of the user's own the link is the user's and is followed.
TEST_F(BackupJobTest, LinkNamedLikeTheJobIsFollowedOnlyInTheUsersOwnFolder)
{
    for (const bool shared : {true, false}) {
        const QString folder = FDir.filePath(shared ? "shared" : "own");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), shared ? 01777 : 0700), 0);
        const QString target = FDir.filePath(shared ? "victim" : "kept-elsewhere.buj");
        WriteBytes(target, "[Global]\r\nBackupCount=7\r\n");
        const QString job = folder + "/tb-anna.buj";
        ASSERT_TRUE(QFile::link(target, job));

        TMailJobSettings read;
        ASSERT_TRUE(LoadJobSettings(job, read));
        EXPECT_EQ(read.BackupCount, shared ? 1 : 7) << shared;
        TMailJobSettings settings = SampleSettings();
        ASSERT_TRUE(WriteBackupJob(job, settings, false, SampleOptions())) << shared;
        EXPECT_EQ(QFileInfo(job).isSymLink(), !shared);
        EXPECT_EQ(ReadBytes(target) == "[Global]\r\nBackupCount=7\r\n", shared);
    }
}

// A stored password that does not decode is an empty one, and nothing is said: a job that does not use it is
// written as any other, and one that encrypts with it is one without its fixed password.
TEST_F(BackupJobTest, APasswordThatDoesNotDecodeIsNone)
{
    WriteBytes(Job(), JobBytes(QStringLiteral("[Global]\nEncrypt=1\nFixPassword=1\nPassword=garbled~~\n")));
    TMailJobSettings settings = SampleSettings();
    ASSERT_TRUE(LoadJobSettings(Job(), settings));
    EXPECT_TRUE(settings.CryptPwd.isEmpty());
    EXPECT_TRUE(MissingFixedPassword(settings));

    WriteBytes(Job(), JobBytes(QStringLiteral("[Global]\nEncrypt=0\nFixPassword=0\nPassword=garbled~~\nSendMail=1\n"
                                              "[Mail]\nSMTP=smtp.example.org\nRecipients=a@example.org\n"
                                              "Password=garbled~~\nEncrypt=garbled~~\n")));
    ASSERT_TRUE(LoadJobSettings(Job(), settings));
    EXPECT_TRUE(settings.CryptPwd.isEmpty());
    EXPECT_TRUE(settings.MailData.Password.isEmpty());
    EXPECT_TRUE(settings.MailData.CryptKey.isEmpty());
    EXPECT_FALSE(MissingFixedPassword(settings));
    ASSERT_TRUE(WriteBackupJob(Job(), settings, true, SampleOptions()));
    EXPECT_EQ(FBoxes.Texts(), QStringList());
    TMailJobSettings read = SampleSettings();
    ASSERT_TRUE(LoadJobSettings(Job(), read));
    EXPECT_EQ(read.MailData.SMTP, "smtp.example.org");
    EXPECT_TRUE(read.MailData.Password.isEmpty());
}

TEST(BackupJobFileName, InvalidCharactersBecomeUnderscores)
{
    const struct
    {
        const char* Dir;
        QString Profile;
        const char* Expected;
    } cases[] = {
        {"/jobs", "a:b", "/jobs/tb-a_b.buj"},
        {"/jobs/", "default-release", "/jobs/tb-default-release.buj"},
        {"/jobs", "x*y?\"z\"", "/jobs/tb-x_y__z_.buj"},
        {"/jobs", "a/b\\c|d<e>f", "/jobs/tb-a_b_c_d_e_f.buj"},
        {"/jobs", QStringLiteral("tab\there") + QChar(0x1F), "/jobs/tb-tab_here_.buj"},
        {"/jobs", "Ärger #1 (neu)", "/jobs/tb-Ärger #1 (neu).buj"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetJobFileName(c.Dir, c.Profile), QString::fromUtf8(c.Expected)) << c.Profile.toStdString();
}

} // namespace
