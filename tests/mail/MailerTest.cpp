#include "mail/Mailer.h"

#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/ScriptedSmtpServer.h"
#include "tests/fakes/SmtpTestServer.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");
const QString DataDir = QStringLiteral(QV_TEST_DATA_DIR "/mail/");

// The program's key password; the test client key is encrypted with it.
const QString KeyPassword = QStringLiteral("Glimmerfoxtail");

// The certificates of make_certs.py in Folder: a test CA, server certificates for localhost from it and from an
// unknown CA, a client certificate from the test CA.
bool MakeCertificates(const QString& Folder)
{
    return QProcess::execute(Python, {DataDir + "make_certs.py", Folder, KeyPassword}) == 0;
}

// A part's decoded bytes; Python hands text parts back with LF line ends.
QByteArray Payload(const QJsonObject& Part)
{
    return QByteArray::fromBase64(Part["payload"].toString().toLatin1());
}

// Whether Log shows a command of ours starting with Command.
bool LogShowsSent(const QByteArray& Log, const char* Command)
{
    return QString::fromUtf8(Log).contains(QRegularExpression(QStringLiteral("Sent [^\\n]*: ") + Command));
}

class MailerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Certs = std::make_unique<QTemporaryDir>();
        CertsOk = MakeCertificates(Certs->path());
    }
    static void TearDownTestSuite() { Certs.reset(); }

    void SetUp() override
    {
        if (!HaveAiosmtpd())
            GTEST_SKIP() << "python3-aiosmtpd is not installed";
        ASSERT_TRUE(CertsOk);
    }

    // Starts the server and points Mailer at it with a simple message.
    void Prepare(TmMailer& Mailer, const QStringList& Options)
    {
        ASSERT_TRUE(Server.Start(Options));
        Mailer.SetHost("127.0.0.1");
        Mailer.SetPort(Server.Port);
        Mailer.SetFrom("Sender <sender@example.org>");
        Mailer.SetRecipients({"rcpt@example.org"});
        Mailer.SetSubject("Test");
        Mailer.AddToBody("Hello");
    }

    // A mailer made as the program makes it, with the certificate folder in place of the program's. Root names the
    // root file ("ca.pem" or the program's "quorvroot.pem", which does not exist here); with ClientCert it offers the
    // client certificate, else it looks for the program's "quorv.crt" and "quorv.key", which do not exist either.
    static std::unique_ptr<TmMailer> TlsMailer(const char* Root, bool ClientCert)
    {
        return std::make_unique<TmMailer>(nullptr, Certs->path() + "/", Root, ClientCert ? "client.crt" : "quorv.crt",
                                          ClientCert ? "client.key" : "quorv.key", KeyPassword);
    }
    static QString CertFile(const char* Name) { return Certs->path() + "/" + Name; }

    static inline std::unique_ptr<QTemporaryDir> Certs;
    static inline bool CertsOk = false;
    TSmtpTestServer Server;
    QTemporaryDir Temp;
};

TEST_F(MailerTest, PlainSendCarriesTextAndAttachments)
{
    const QByteArray logText = "line one\n.dot line\nGrüße\n";
    const QByteArray binary = QByteArray("\x00\x01\xff\r\n\x00 binary", 14);
    WriteBytes(Temp.filePath("run.log"), logText);
    WriteBytes(Temp.filePath("x.dat"), binary);
    WriteBytes(Temp.filePath("utf16.txt"), QByteArray("a\0b\0\n\0", 6));

    TmMailer mailer;
    Prepare(mailer, {});
    mailer.SetContentType(ctUtf8);
    mailer.SetSubject("Prüfung ✓");
    mailer.SetCCList({"Copy Person <cc@example.org>"});
    mailer.SetBCCList({"hidden@example.org"});
    mailer.ClearBody();
    mailer.AddToBody("Grüße aus Köln");
    mailer.AddToBody(".leading dot");
    mailer.Attachments().SetAttachedFiles({Temp.filePath("run.log") + "|text/plain",
                                           Temp.filePath("x.dat") + "|octet-stream",
                                           Temp.filePath("utf16.txt") + "|text/plain"});
    qint64 announced = -1;
    mailer.OnBeginSend = [&](TmMailer*, TWorkMode, qint64 Max) { announced = Max; };

    ASSERT_TRUE(mailer.Send()) << qPrintable(mailer.ErrorList().value(0).ErrMsg);
    EXPECT_GT(announced, 0);
    ASSERT_EQ(Server.Messages().size(), 1);

    const QJsonObject mail = ParseTestMail(Server.Messages().first());
    EXPECT_EQ(mail["subject"].toString(), QString("Prüfung ✓"));
    EXPECT_EQ(mail["to"].toString(), QString("rcpt@example.org"));
    EXPECT_FALSE(QJsonDocument(mail).toJson().contains("hidden@example.org"));
    const QJsonArray parts = mail["parts"].toArray();
    ASSERT_EQ(parts.size(), 5);
    EXPECT_EQ(parts[0].toObject()["type"].toString(), QString("multipart/mixed"));
    const QJsonObject text = parts[1].toObject();
    EXPECT_EQ(text["type"].toString(), QString("text/plain"));
    EXPECT_EQ(text["charset"].toString(), QString("utf-8"));
    EXPECT_EQ(text["cte"].toString(), QString("8bit"));
    EXPECT_EQ(QString::fromUtf8(Payload(text)), QString("Grüße aus Köln\n.leading dot\n"));

    const QJsonObject log = parts[2].toObject();
    EXPECT_EQ(log["type"].toString(), QString("text/plain"));
    EXPECT_EQ(log["cte"].toString(), QString("8bit"));
    EXPECT_EQ(log["filename"].toString(), QString("run.log"));
    EXPECT_EQ(Payload(log), QByteArray("line one\n.dot line\nGrüße\n"));

    const QJsonObject dat = parts[3].toObject();
    EXPECT_EQ(dat["type"].toString(), QString("application/octet-stream"));
    EXPECT_EQ(dat["filename"].toString(), QString("x.dat"));
    EXPECT_EQ(Payload(dat), binary);

    // A "text/plain" file holding NULs would be destroyed as 8bit; it travels as base64, byte for byte.
    const QJsonObject utf16 = parts[4].toObject();
    EXPECT_EQ(utf16["cte"].toString(), QString("base64"));
    EXPECT_EQ(Payload(utf16), QByteArray("a\0b\0\n\0", 6));
}

TEST_F(MailerTest, AuthenticationAndMaskedLog)
{
    struct Case
    {
        const char* mechanism;
        const char* password;
        bool ok;
    };
    const Case cases[] = {{"LOGIN", "s3cret-Pw", true},     {"LOGIN", "wrong-Pw", false},
                          {"PLAIN", "s3cret-Pw", true},     {"PLAIN", "wrong-Pw", false},
                          {"CRAM-MD5", "s3cret-Pw", true},  {"CRAM-MD5", "wrong-Pw", false},
                          {"CRAM-SHA1", "s3cret-Pw", true}, {"CRAM-SHA1", "wrong-Pw", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mechanism) + " " + c.password);
        TSmtpTestServer server;
        ASSERT_TRUE(server.Start({"--auth", "mailuser:s3cret-Pw", "--mechanism", c.mechanism}));
        const QString logName = Temp.filePath(QString("smtp-%1-%2.log").arg(c.mechanism, c.password));
        TmMailer mailer;
        mailer.SetHost("127.0.0.1");
        mailer.SetPort(server.Port);
        mailer.SetFrom("sender@example.org");
        mailer.SetRecipients({"rcpt@example.org"});
        mailer.AddToBody("Hello");
        mailer.SetUserId("mailuser");
        mailer.SetPassword(c.password);
        mailer.SetLogname(logName);
        mailer.SetWriteLogFile(true);

        EXPECT_EQ(mailer.Send(), c.ok);
        EXPECT_EQ(server.Messages().size(), c.ok ? 1 : 0);
        if (!c.ok) {
            ASSERT_EQ(mailer.ErrorList().size(), 1);
            EXPECT_EQ(mailer.ErrorList()[0].ErrType, seSmtp);
            EXPECT_EQ(mailer.ErrorList()[0].ErrMsg, QString("Authentication Failed"));
        }
        const QByteArray log = ReadBytes(logName);
        EXPECT_TRUE(LogShowsSent(log, c.mechanism == QByteArray("PLAIN") ? "AUTH PLAIN \\*{5}" : "AUTH"))
            << log.constData();
        const QByteArray pw(c.password);
        for (const QByteArray& secret :
             {pw, pw.toBase64(), (QByteArray("\0mailuser\0", 10) + pw).toBase64(), QByteArray("mailuser").toBase64()})
            EXPECT_FALSE(log.contains(secret)) << secret.constData() << "\n" << log.constData();
    }
}

// The protocol log lies in the temporary folder, which everybody may write: a link of its name put there is not
// followed, and the mail goes all the same. In a folder nobody else may write, a link there is the user's own and
// leads to where the user keeps the log.
TEST_F(MailerTest, ProtocolLogFollowsALinkOnlyInAFolderNobodyElseWrites)
{
    struct Case
    {
        const char* Folder;
        mode_t Mode;
        bool Followed;
    };
    const Case cases[] = {{"shared", 01777, false}, {"own", 0700, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder);
        const QString folder = Temp.filePath(c.Folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.Mode), 0);
        const TScopedEnvVar tmpDir{"TMPDIR", folder};
        const QString victim = Temp.filePath(QStringLiteral("log of %1").arg(c.Folder));
        WriteBytes(victim, "kept");
        ASSERT_TRUE(QFile::link(victim, folder + "/SmtpLog.txt"));
        // A server of its own for each case: the fixture's starts once.
        TSmtpTestServer server;
        ASSERT_TRUE(server.Start({}));
        TmMailer mailer;
        mailer.SetHost("127.0.0.1");
        mailer.SetPort(server.Port);
        mailer.SetFrom("sender@example.org");
        mailer.SetRecipients({"rcpt@example.org"});
        mailer.AddToBody("Hello");
        mailer.SetWriteLogFile(true);
        EXPECT_TRUE(mailer.Send());
        EXPECT_EQ(server.Messages().size(), 1);
        const QByteArray log = ReadBytes(victim);
        EXPECT_TRUE(log.startsWith("kept"));
        EXPECT_EQ(log.size() > 4, c.Followed) << log.constData();
    }
}

TEST_F(MailerTest, NoAuthenticationWithoutPassword)
{
    // With a user name but no password nothing is tried, so a server that requires AUTH refuses the mail.
    TmMailer mailer;
    Prepare(mailer, {"--auth", "mailuser:pw"});
    mailer.SetUserId("mailuser");
    mailer.SetLogname(Temp.filePath("smtp.log"));
    mailer.SetWriteLogFile(true);
    EXPECT_FALSE(mailer.Send());
    EXPECT_FALSE(LogShowsSent(ReadBytes(Temp.filePath("smtp.log")), "AUTH"));
    ASSERT_EQ(mailer.ErrorList().size(), 1);
    EXPECT_EQ(mailer.ErrorList()[0].ErrType, seSmtp);
    EXPECT_TRUE(Server.Messages().isEmpty());
}

TEST_F(MailerTest, TlsModes)
{
    struct Case
    {
        const char* name;
        TSecTransfer mode;
        const char* serverTls;  // "--starttls", "--implicit" or "" for none
        const char* serverCert; // "server" (from the test CA) or "stranger" (from an unknown CA)
        const char* host;
        const char* root;
        bool clientCert;   // the mailer has a client certificate and the server requires one
        const char* error; // a part of the error text, or nullptr when the mail goes
    };
    const char* const refused = "The server's certificate was refused: ";
    const Case cases[] = {
        {"starttls", stRequired, "--starttls", "server", "localhost", "ca.pem", false, nullptr},
        {"starttls if offered", stExplicit, "--starttls", "server", "localhost", "ca.pem", false, nullptr},
        {"implicit", stImplicit, "--implicit", "server", "localhost", "ca.pem", false, nullptr},
        {"starttls, client certificate", stRequired, "--starttls", "server", "localhost", "ca.pem", true, nullptr},
        {"implicit, client certificate", stImplicit, "--implicit", "server", "localhost", "ca.pem", true, nullptr},
        {"starttls, unknown CA", stRequired, "--starttls", "stranger", "localhost", "ca.pem", false, refused},
        {"implicit, unknown CA", stImplicit, "--implicit", "stranger", "localhost", "ca.pem", false, refused},
        {"test CA without root file", stImplicit, "--implicit", "server", "localhost", "quorvroot.pem", false, refused},
        {"host name not in certificate", stImplicit, "--implicit", "server", "127.0.0.1", "ca.pem", false, "host name"},
        {"required but not offered", stRequired, "", "server", "localhost", "ca.pem", false,
         "The server does not offer STARTTLS."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSmtpTestServer server;
        QStringList options{"--auth", "mailuser:s3cret-Pw"};
        if (*c.serverTls)
            options << c.serverTls << CertFile(c.serverCert) + ".pem" << CertFile(c.serverCert) + ".key";
        if (c.clientCert)
            options << "--client-ca" << CertFile("ca.pem");
        ASSERT_TRUE(server.Start(options));
        auto mailer = TlsMailer(c.root, c.clientCert);
        mailer->SetHost(c.host);
        mailer->SetPort(server.Port);
        mailer->SetFrom("sender@example.org");
        mailer->SetRecipients({"rcpt@example.org"});
        mailer->AddToBody("Hello");
        mailer->SetUserId("mailuser");
        mailer->SetPassword("s3cret-Pw");
        mailer->SetSecureTransfer(c.mode);
        mailer->SetReadTimeout(5000);
        const QString logName = Temp.filePath(QString("smtp-%1.log").arg(c.name));
        mailer->SetLogname(logName);
        mailer->SetWriteLogFile(true);

        EXPECT_EQ(mailer->Send(), !c.error) << qPrintable(mailer->ErrorList().value(0).ErrMsg);
        EXPECT_EQ(server.Messages().size(), c.error ? 0 : 1);
        if (c.error) {
            ASSERT_EQ(mailer->ErrorList().size(), 1);
            EXPECT_EQ(mailer->ErrorList()[0].ErrType, seSmtp);
            EXPECT_TRUE(mailer->ErrorList()[0].ErrMsg.contains(c.error)) << qPrintable(mailer->ErrorList()[0].ErrMsg);
        }
        const QByteArray log = ReadBytes(logName);
        for (const QByteArray& secret : {QByteArray("s3cret-Pw"), QByteArray("s3cret-Pw").toBase64()})
            EXPECT_FALSE(log.contains(secret)) << log.constData();
    }
}

TEST_F(MailerTest, ExplicitTlsNotOfferedKeepsPasswordOffTheWire)
{
    // TLS was wanted but the server offers no STARTTLS: LOGIN would send the password in clear, so it is not used.
    auto mailer = TlsMailer("ca.pem", false);
    Prepare(*mailer, {"--auth", "mailuser:pw", "--mechanism", "LOGIN"});
    mailer->SetSecureTransfer(stExplicit);
    mailer->SetUserId("mailuser");
    mailer->SetPassword("pw");
    mailer->SetLogname(Temp.filePath("smtp.log"));
    mailer->SetWriteLogFile(true);
    EXPECT_FALSE(mailer->Send());
    ASSERT_EQ(mailer->ErrorList().size(), 1);
    EXPECT_EQ(mailer->ErrorList()[0].ErrMsg, QString("Authentication Failed"));
    EXPECT_FALSE(LogShowsSent(ReadBytes(Temp.filePath("smtp.log")), "AUTH"));
}

TEST_F(MailerTest, RefusedRecipient)
{
    for (bool continueOnFailure : {true, false}) {
        SCOPED_TRACE(continueOnFailure);
        TSmtpTestServer server;
        ASSERT_TRUE(server.Start({}));
        TmMailer mailer;
        mailer.SetHost("127.0.0.1");
        mailer.SetPort(server.Port);
        mailer.SetFrom("sender@example.org");
        mailer.SetRecipients({"Nobody <refused@example.org>", "rcpt@example.org"});
        mailer.AddToBody("Hello");
        mailer.SetContinueOnFailedRecipient(continueOnFailure);
        EXPECT_FALSE(mailer.Send());
        ASSERT_EQ(mailer.ErrorList().size(), 1);
        EXPECT_EQ(mailer.ErrorList()[0].ErrType, seFailedRecipient);
        EXPECT_EQ(mailer.ErrorList()[0].ErrMsg, QString("refused@example.org"));
        EXPECT_EQ(server.Messages().size(), continueOnFailure ? 1 : 0);
    }
}

// Cases that need no SMTP server of Python's.
class MailerLocalTest : public ::testing::Test
{
protected:
    QTemporaryDir Temp;
};

TEST_F(MailerLocalTest, FailuresBeforeConnecting)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    struct Case
    {
        const char* attachment;
        int port;
        TSendErrorType type;
        QString message;
    };
    const Case cases[] = {
        {"/nonexistent/run.log", listener.serverPort(), seUnknown,
         "Unknown or other error: Can not determine owner, other error, or the error can not be revealed."},
        // A port beyond 16 bits is refused instead of being cut down to another port.
        {nullptr, 65536 + listener.serverPort(), seSmtp,
         QString("Invalid port: %1").arg(65536 + listener.serverPort())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        TmMailer mailer;
        mailer.SetHost("127.0.0.1");
        mailer.SetPort(c.port);
        mailer.SetRecipients({"rcpt@example.org"});
        if (c.attachment)
            mailer.Attachments().SetAttachedFiles({c.attachment});
        EXPECT_FALSE(mailer.Send());
        ASSERT_EQ(mailer.ErrorList().size(), 1);
        EXPECT_EQ(mailer.ErrorList()[0].ErrType, c.type);
        EXPECT_EQ(mailer.ErrorList()[0].ErrMsg, c.message);
    }
    EXPECT_FALSE(listener.waitForNewConnection(200));
}

TEST_F(MailerLocalTest, LineBreaksInAddressesAndHeadersAreRefused)
{
    // CR, LF or NUL would end a command or a header early and let the rest pass as commands or headers of its own.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const QString file = Temp.filePath("run.log");
    WriteText(file, "log");
    const QString nul(QChar(0));
    struct Case
    {
        std::function<void(TmMailer&)> set;
        QString what;
        QString shown;
        bool inMessage; // part of the message, so that SaveToFile refuses it too
    };
    const Case cases[] = {
        {[](TmMailer& M) { M.SetFrom("sender@example.org\r\nRCPT TO:<x@evil.example>"); }, "sender",
         "sender@example.org\\r\\nRCPT TO:<x@evil.example>", true},
        {[](TmMailer& M) {
             M.SetRecipients({"rcpt@example.org", "a@example.org\r\nRCPT TO:<x@evil.example>"});
         },
         "recipient", "a@example.org\\r\\nRCPT TO:<x@evil.example>", true},
        {[](TmMailer& M) { M.SetCCList({"Copy <c@example.org>\n"}); }, "Cc recipient", "Copy <c@example.org>\\n", true},
        {[&nul](TmMailer& M) { M.SetBCCList({"b@example.org" + nul}); }, "Bcc recipient", "b@example.org\\0", false},
        {[](TmMailer& M) { M.SetSubject("Report\r\nBcc: x@evil.example"); }, "subject",
         "Report\\r\\nBcc: x@evil.example", true},
        {[](TmMailer& M) { M.AddExtraHeader("Reply-To", "r@example.org\nBcc: x@evil.example"); }, "header Reply-To",
         "r@example.org\\nBcc: x@evil.example", true},
        {[](TmMailer& M) { M.AddExtraHeader("X-Run\r\nBcc", "x@evil.example"); }, "header name", "X-Run\\r\\nBcc",
         true},
        {[&file](TmMailer& M) { M.Attachments().SetAttachedFiles({file + "|text/plain\r\nBcc: x@evil.example"}); },
         "attachment", file + "|text/plain\\r\\nBcc: x@evil.example", true},
        {[](TmMailer& M) { M.SetHeloName("host\r\nRCPT TO:<x@evil.example>"); }, "HELO name",
         "host\\r\\nRCPT TO:<x@evil.example>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        TmMailer mailer;
        mailer.SetHost("127.0.0.1");
        mailer.SetPort(listener.serverPort());
        mailer.SetFrom("sender@example.org");
        mailer.SetRecipients({"rcpt@example.org"});
        mailer.AddToBody("Hello");
        mailer.SetReadTimeout(700);
        c.set(mailer);
        EXPECT_FALSE(mailer.Send());
        ASSERT_EQ(mailer.ErrorList().size(), 1);
        EXPECT_EQ(mailer.ErrorList()[0].ErrType, seSmtp);
        EXPECT_EQ(mailer.ErrorList()[0].ErrMsg.toStdString(),
                  QString("Invalid character (line break or NUL) in %1: %2").arg(c.what, c.shown).toStdString());
        const QString saved = Temp.filePath("saved.eml");
        EXPECT_EQ(mailer.SaveToFile(saved), !c.inMessage);
        EXPECT_EQ(QFileInfo::exists(saved), !c.inMessage);
        QFile::remove(saved);
    }
    EXPECT_FALSE(listener.waitForNewConnection(200));
}

TEST_F(MailerLocalTest, SilentServerTimesOut)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    TmMailer mailer;
    mailer.SetHost("127.0.0.1");
    mailer.SetPort(listener.serverPort());
    mailer.SetRecipients({"rcpt@example.org"});
    mailer.SetReadTimeout(700);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(mailer.Send());
    EXPECT_LT(timer.elapsed(), 10000);
    ASSERT_EQ(mailer.ErrorList().size(), 1);
    EXPECT_EQ(mailer.ErrorList()[0].ErrType, seSmtp);
    EXPECT_EQ(mailer.ErrorList()[0].ErrMsg, QString("Read timed out."));
}

// The protocol log's last line: "Error <date> <time>: <Text>".
bool LogEndsWithError(const QByteArray& Log, const QString& Text)
{
    const QStringList lines = QString::fromUtf8(Log).split(u'\n', Qt::SkipEmptyParts);
    return !lines.isEmpty() && lines.last().startsWith("Error ") && lines.last().endsWith(": " + Text);
}

// Servers that stall or flood: each session ends on its own with the error that says why, at the end of the
// protocol log. Every script bounds itself, so that a client without deadlines and bounds ends too, with another
// error; the deadlines are far apart from the server's pace, so that no verdict rests on the machine's speed.
TEST_F(MailerLocalTest, StallingOrFloodingServerEndsTheSession)
{
    using TScript = TScriptedSmtpServer::TScript;
    struct Case
    {
        const char* name;
        TScript script;
        int replyTimeout;
        int sessionTimeout;
        int recipients;
        QString error; // empty when the mail goes
    };
    const QString tooLong = "Protocol error: a reply line of the server is longer than 4096 bytes.";
    const QString tooMany = "Protocol error: a reply of the server has more than 100 lines.";
    const Case cases[] = {
        // Each line comes long before the read time-out, but the reply never ends.
        {"slow continuation lines",
         [](TScriptedSmtpServer& S, QSslSocket& P) {
             for (int i = 0; i < 150 && S.Send(P, "220-still here\r\n"); ++i)
                 S.Pause(200);
         },
         1000, 600000, 1, "The server's reply took too long."},
        // Every reply is quick enough, the whole dialogue is not.
        {"slow dialogue",
         [](TScriptedSmtpServer& S, QSslSocket& P) {
             if (S.Send(P, "220 ready\r\n"))
                 S.AnswerCommands(P, 100);
         },
         20000, 1000, 100, "The mail session took too long."},
        {"endless line",
         [](TScriptedSmtpServer& S, QSslSocket& P) {
             const QByteArray chunk(64 * 1024, 'x');
             for (int i = 0; i < 256 && S.Send(P, i == 0 ? "220 " + chunk : chunk); ++i) {
             }
         },
         20000, 600000, 1, tooLong},
        {"endless continuation lines",
         [](TScriptedSmtpServer& S, QSslSocket& P) {
             QByteArray lines;
             for (int i = 0; i < 1000; ++i)
                 lines += "220-" + QByteArray(60, 'x') + "\r\n";
             for (int i = 0; i < 200 && S.Send(P, lines); ++i) {
             }
         },
         20000, 600000, 1, tooMany},
        // The longest line and the most lines that are accepted.
        {"longest reply",
         [](TScriptedSmtpServer& S, QSslSocket& P) {
             QByteArray greeting = "220-" + QByteArray(4092, 'x') + "\r\n";
             for (int i = 2; i < 100; ++i)
                 greeting += "220-more\r\n";
             if (S.Send(P, greeting + "220 ready\r\n"))
                 S.AnswerCommands(P);
         },
         20000, 600000, 1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedSmtpServer server(c.script);
        const quint16 port = server.Start();
        ASSERT_NE(port, 0);
        TmMailer mailer;
        mailer.SetHost("127.0.0.1");
        mailer.SetPort(port);
        mailer.SetFrom("sender@example.org");
        QStringList recipients;
        for (int i = 0; i < c.recipients; ++i)
            recipients.append(QString("rcpt%1@example.org").arg(i));
        mailer.SetRecipients(recipients);
        mailer.AddToBody("Hello");
        mailer.SetReadTimeout(20000);
        mailer.SetReplyTimeout(c.replyTimeout);
        mailer.SetSessionTimeout(c.sessionTimeout);
        const QString logName = Temp.filePath(QString("smtp-%1.log").arg(c.name));
        mailer.SetLogname(logName);
        mailer.SetWriteLogFile(true);

        EXPECT_EQ(mailer.Send(), c.error.isEmpty());
        if (!c.error.isEmpty()) {
            EXPECT_EQ(mailer.ErrorList().size(), 1);
            EXPECT_EQ(mailer.ErrorList().value(0).ErrType, seSmtp);
            EXPECT_EQ(mailer.ErrorList().value(0).ErrMsg.toStdString(), c.error.toStdString());
            const QByteArray log = ReadBytes(logName);
            EXPECT_TRUE(LogEndsWithError(log, c.error)) << log.right(600).constData();
        }
        EXPECT_TRUE(server.Finish());
    }
}

// A caller that has to end while the server keeps it waiting moves its deadline near (OnWaiting): the wait under way
// notices it within a step and the session ends at that deadline, long before the server's time-outs would end it,
// whether the server says nothing, keeps a reply going line by line, or leaves the TLS handshake unanswered.
TEST_F(MailerLocalTest, TheCallersDeadlineCutsAWaitingSessionShort)
{
    struct Case
    {
        const char* Name;
        TSecTransfer Tls;
        std::function<void(TScriptedSmtpServer&, QSslSocket&, std::atomic<bool>& Cut)> Script;
    };
    const Case cases[] = {
        {"silent server", stNone,
         [](TScriptedSmtpServer& S, QSslSocket&, std::atomic<bool>& Cut) {
             Cut = true;
             S.Pause(30000);
         }},
        {"a line every half second", stNone,
         [](TScriptedSmtpServer& S, QSslSocket& P, std::atomic<bool>& Cut) {
             for (int i = 0; i < 120 && S.Send(P, "220-still here\r\n"); ++i) {
                 if (i == 2)
                     Cut = true;
                 S.Pause(500);
             }
         }},
        {"unanswered TLS handshake", stImplicit,
         [](TScriptedSmtpServer& S, QSslSocket&, std::atomic<bool>& Cut) {
             Cut = true;
             S.Pause(30000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Tls != stNone && !QSslSocket::supportsSsl())
            continue;
        std::atomic<bool> cut = false;
        TScriptedSmtpServer server([&](TScriptedSmtpServer& S, QSslSocket& P) { c.Script(S, P, cut); });
        const quint16 port = server.Start();
        ASSERT_NE(port, 0);
        TmMailer mailer;
        mailer.SetHost("127.0.0.1");
        mailer.SetPort(port);
        mailer.SetSecureTransfer(c.Tls);
        mailer.SetFrom("sender@example.org");
        mailer.SetRecipients({"rcpt@example.org"});
        mailer.SetReadTimeout(20000);
        int asked = 0;
        QDeadlineTimer deadline(QDeadlineTimer::Forever);
        mailer.OnWaiting = [&](TmMailer*) {
            ++asked;
            if (cut && deadline.isForever())
                deadline = QDeadlineTimer(300);
            return deadline;
        };
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(mailer.Send());
        EXPECT_LT(timer.elapsed(), 10000) << "the server's time-outs ended the session";
        ASSERT_EQ(mailer.ErrorList().size(), 1);
        EXPECT_EQ(mailer.ErrorList()[0].ErrType, seSmtp);
        EXPECT_EQ(mailer.ErrorList()[0].ErrMsg.toStdString(), "The mail was cut short.");
        EXPECT_GT(asked, 1);
    }
}

// A server's text goes on into the errors and the protocol log, and from there into a program's log and onto
// standard error: its control characters and direction marks are written visibly, so that it stays one line and
// cannot forge a line of the log (here a run's end line, wiped and moved up by terminal codes).
TEST_F(MailerLocalTest, ServerTextsWithControlCharactersStayOneVisibleLine)
{
    const QByteArray forged = QByteArray("refused\r  ==> End: 01.01.2000 00:00:00\x1b[2K\x1b[1A\x0b") +
                              QByteArray("forged\0nul", 10) + QByteArray("\u202Egnp.exe");
    const std::string shown =
        "refused\\r  ==> End: 01.01.2000 00:00:00\\x1B[2K\\x1B[1A\\x0Bforged\\x00nul\\u202Egnp.exe";
    struct Case
    {
        const char* Step;
        QByteArray Reply; // to the greeting, or to MAIL FROM after a proper greeting
        std::string Error;
    };
    const Case cases[] = {
        {"greeting", "554 " + forged, shown},
        {"MAIL FROM", "550 " + forged, shown},
        {"no reply code", "\x1b]0;" + forged, "Invalid reply from the server: \\x1B]0;" + shown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Step);
        TScriptedSmtpServer server([&](TScriptedSmtpServer& S, QSslSocket& P) {
            if (QByteArray(c.Step) != "MAIL FROM") {
                S.Send(P, c.Reply + "\r\n");
                return;
            }
            if (!S.Send(P, "220 ready\r\n"))
                return;
            while (const std::optional<QByteArray> line = S.ReadLine(P))
                if (!S.Send(P, line->startsWith("MAIL FROM") ? c.Reply + "\r\n" : "250 ok\r\n"))
                    return;
        });
        const quint16 port = server.Start();
        ASSERT_NE(port, 0);
        const QString protocol = Temp.filePath(QString::fromLatin1(c.Step) + ".log");
        TmMailer mailer;
        mailer.SetHost("127.0.0.1");
        mailer.SetPort(port);
        mailer.SetFrom("sender@example.org");
        mailer.SetRecipients({"rcpt@example.org"});
        mailer.SetLogname(protocol);
        mailer.SetWriteLogFile(true);

        EXPECT_FALSE(mailer.Send());
        EXPECT_TRUE(server.Finish());
        ASSERT_EQ(mailer.ErrorList().size(), 1);
        EXPECT_EQ(mailer.ErrorList()[0].ErrType, seSmtp);
        EXPECT_EQ(mailer.ErrorList()[0].ErrMsg.toStdString(), c.Error);
        // Each line of the protocol log is one of ours, begun by its kind; none holds a control character.
        const QByteArray log = ReadBytes(protocol);
        for (const QByteArray& line : log.split('\n')) {
            if (line.isEmpty())
                continue;
            EXPECT_TRUE(line.startsWith("Sent ") || line.startsWith("Recv ") || line.startsWith("Stat ") ||
                        line.startsWith("Error "))
                << line.constData();
            EXPECT_FALSE(std::any_of(line.begin(), line.end(), [](char ch) { return uchar(ch) < 0x20; }))
                << line.constData();
        }
        EXPECT_TRUE(log.contains(QByteArray::fromStdString(c.Error))) << log.constData();
    }
}

// A server that floods replies while a large message goes to it fills no more than the system's socket buffers:
// the mailer takes in no more than one reply line meanwhile, and the server's writes stall. (Unbounded, the mailer
// would read the whole flood into its memory while it waits to write.) The server reads nothing of the message
// until its flood stalls for a second or is sent.
TEST_F(MailerLocalTest, RepliesFloodedDuringTheMessageStayInTheSystemsBuffers)
{
    constexpr qint64 flood = qint64(64) << 20;
    std::atomic<qint64> pushed = 0;
    TScriptedSmtpServer server([&](TScriptedSmtpServer& S, QSslSocket& P) {
        if (!S.Send(P, "220 ready\r\n"))
            return;
        while (const std::optional<QByteArray> line = S.ReadLine(P)) {
            const bool data = *line == "DATA";
            if (!S.Send(P, data ? "354 go on\r\n" : "250 ok\r\n"))
                return;
            if (data)
                break;
        }
        P.setReadBufferSize(64 * 1024);
        const QByteArray chunk(64 * 1024, 'x');
        qint64 written = 0;
        QElapsedTimer stalled;
        stalled.start();
        while (written < flood && !stalled.hasExpired(1000) && P.state() == QAbstractSocket::ConnectedState) {
            if (P.bytesToWrite() < chunk.size()) {
                P.write(chunk);
                written += chunk.size();
            }
            if (P.waitForBytesWritten(100))
                stalled.restart();
        }
        pushed = written - P.bytesToWrite();
        P.setReadBufferSize(0);
        while (const std::optional<QByteArray> line = S.ReadLine(P))
            if (*line == ".")
                break;
    });
    const quint16 port = server.Start();
    ASSERT_NE(port, 0);
    const QString attachment = Temp.filePath("large.bin");
    WriteBytes(attachment, QByteArray(16 << 20, 'a'));
    TmMailer mailer;
    mailer.SetHost("127.0.0.1");
    mailer.SetPort(port);
    mailer.SetFrom("sender@example.org");
    mailer.SetRecipients({"rcpt@example.org"});
    mailer.AddToBody("Hello");
    mailer.Attachments().SetAttachedFiles({attachment});
    mailer.SetReadTimeout(20000);

    EXPECT_FALSE(mailer.Send());
    EXPECT_TRUE(server.Finish());
    ASSERT_EQ(mailer.ErrorList().size(), 1);
    EXPECT_EQ(mailer.ErrorList()[0].ErrMsg.toStdString(),
              "Protocol error: a reply line of the server is longer than 4096 bytes.");
    // The system's buffers of a connection hold a few MiB.
    EXPECT_LT(pushed.load(), flood / 2) << "the mailer took in " << pushed.load() << " bytes of the flood";
}

// A man in the middle cannot take part in TLS, but he can put plain replies behind the server's 220 to STARTTLS:
// read after the handshake they would pass as the server's. The session ends before the handshake instead.
TEST_F(MailerLocalTest, RepliesBeforeTheTlsHandshakeEndTheSession)
{
    if (!QFileInfo::exists(Python))
        GTEST_SKIP() << "no /usr/bin/python3";
    ASSERT_TRUE(MakeCertificates(Temp.path()));
    bool handshake = false;
    QByteArrayList overTls;
    TScriptedSmtpServer server([&](TScriptedSmtpServer& S, QSslSocket& P) {
        if (!S.Send(P, "220 ready\r\n") || !S.ReadLine(P) || !S.Send(P, "250-localhost\r\n250 STARTTLS\r\n") ||
            S.ReadLine(P) != "STARTTLS")
            return;
        // One write: the replies to EHLO, MAIL, RCPT, DATA and the message come in the packet of the 220.
        if (!S.Send(P, "220 go ahead\r\n250 ok\r\n250 ok\r\n250 ok\r\n354 go on\r\n250 delivered\r\n"))
            return;
        QFile key(Temp.filePath("server.key"));
        if (!key.open(QIODevice::ReadOnly))
            return;
        P.setLocalCertificate(QSslCertificate::fromPath(Temp.filePath("server.pem")).value(0));
        P.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
        P.startServerEncryption();
        handshake = P.waitForEncrypted(10000);
        while (const std::optional<QByteArray> line = S.ReadLine(P)) {
            overTls.append(*line);
            if (!S.Send(P, "550 refused\r\n"))
                return;
        }
    });
    const quint16 port = server.Start();
    ASSERT_NE(port, 0);
    TmMailer mailer(nullptr, Temp.path() + "/", "ca.pem", "quorv.crt", "quorv.key", KeyPassword);
    mailer.SetHost("localhost");
    mailer.SetPort(port);
    mailer.SetFrom("sender@example.org");
    mailer.SetRecipients({"rcpt@example.org"});
    mailer.AddToBody("Hello");
    mailer.SetSecureTransfer(stRequired);
    mailer.SetReadTimeout(20000);
    mailer.SetLogname(Temp.filePath("smtp.log"));
    mailer.SetWriteLogFile(true);

    EXPECT_FALSE(mailer.Send());
    EXPECT_TRUE(server.Finish());
    const QString error = "Protocol error: the server sent data after its reply to STARTTLS, before the TLS handshake.";
    ASSERT_EQ(mailer.ErrorList().size(), 1);
    EXPECT_EQ(mailer.ErrorList()[0].ErrMsg, error);
    EXPECT_FALSE(handshake) << "nothing is sent after the reply to STARTTLS";
    EXPECT_TRUE(overTls.isEmpty()) << overTls.join('|').constData();
    const QByteArray log = ReadBytes(Temp.filePath("smtp.log"));
    EXPECT_TRUE(LogEndsWithError(log, error)) << log.constData();
    EXPECT_FALSE(log.mid(log.indexOf("220 go ahead")).contains("Sent ")) << log.constData();
}

TEST_F(MailerLocalTest, SavedBodyStructureByContentType)
{
    if (!QFileInfo::exists(Python))
        GTEST_SKIP() << "no /usr/bin/python3";
    struct Case
    {
        TContentType type;
        QStringList plain;
        QStringList types;
        const char* charset;
    };
    const Case cases[] = {
        {ctAscii, {"Grüße"}, {"text/plain"}, "iso-8859-1"},
        {ctUtf8, {"Grüße"}, {"text/plain"}, "utf-8"},
        {ctHtml, {"Grüße"}, {"multipart/alternative", "text/plain", "text/html"}, "iso-8859-1"},
        {ctHtml, {}, {"text/html"}, "iso-8859-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.types.join(",").toStdString());
        TmMailer mailer;
        mailer.SetFrom("sender@example.org");
        mailer.SetRecipients({"rcpt@example.org"});
        mailer.SetContentType(c.type);
        mailer.SetBody(c.plain);
        mailer.SetHTMLBody({"<p>Grüße</p>"});
        mailer.AddExtraHeader("Reply-To", "Old <old@example.org>");
        mailer.AddExtraHeader("reply-to", "Jörg <joerg@example.org>");
        const QString file = Temp.filePath("saved.eml");
        ASSERT_TRUE(mailer.SaveToFile(file));
        const QByteArray raw = ReadBytes(file);
        EXPECT_EQ(raw.count("Reply-To:") + raw.count("reply-to:"), 1);
        const QJsonArray parts = ParseTestMail(file)["parts"].toArray();
        ASSERT_EQ(parts.size(), c.types.size());
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QJsonObject part = parts[i].toObject();
            EXPECT_EQ(part["type"].toString(), c.types[i]);
            if (part["type"].toString().startsWith("text/")) {
                EXPECT_EQ(part["charset"].toString(), QString(c.charset));
                EXPECT_EQ(part["cte"].toString(), QString("8bit"));
                const QByteArray expected = QByteArray(c.charset) == "utf-8" ? QByteArray("Grüße")
                                                                             : QByteArray("Gr\xfc\xdf"
                                                                                          "e");
                EXPECT_TRUE(Payload(part).contains(expected)) << Payload(part).toHex().constData();
            }
        }
    }
    EXPECT_FALSE(TmMailer().SaveToFile(Temp.filePath("missing/dir/x.eml")));
}

} // namespace
