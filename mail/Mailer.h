#pragma once

#include "foundation/QvError.h"
#include "mail/SecTransfer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QSslSocket;
class TmMailer;

// Kind of the message body.
enum TContentType {
    ctAscii, // plain text, ISO-8859-1
    ctHtml,  // HTML, with the plain text as alternative when there is any
    ctUtf8   // plain text, UTF-8
};

// Priority of a message, written as "X-Priority" 1 (highest) to 5 (lowest).
enum TMessagePriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };

// Direction of a transfer reported by the progress events.
enum TWorkMode { wmRead, wmWrite };

enum TSendErrorType { seUnknown, seSmtp, seFailedRecipient, seNoSecure };

struct TSendError
{
    TSendErrorType ErrType = seUnknown;
    QString ErrMsg;
};
using TSendErrors = QList<TSendError>;

// Error of the SMTP dialogue: a refusal by the server, a socket or TLS failure, a time-out.
class ESmtpError : public EQvError
{
public:
    using EQvError::EQvError;
};

// The attachment list of a mailer: one file path per line, optionally followed by "|" and a content type.
class TAttachement
{
public:
    explicit TAttachement(TmMailer* Owner) : fOwner(Owner) {}
    const QStringList& AttachedFiles() const { return fAttachedFiles; }
    void SetAttachedFiles(const QStringList& Value) { fAttachedFiles = Value; }
    void Clear() { fAttachedFiles.clear(); }
    TmMailer* Owner() const { return fOwner; }

private:
    QStringList fAttachedFiles;
    TmMailer* fOwner;
};

// Builds a MIME message from its properties and sends it synchronously over SMTP, with SASL authentication (LOGIN,
// PLAIN, CRAM-MD5, CRAM-SHA1) and TLS (implicit or STARTTLS, version 1.2 or later, the server's certificate checked
// against the system's CAs plus the configured root file). Send never throws: every failure becomes an entry of
// ErrorList.
class TmMailer : public QObject
{
public:
    using TNotifyEvent = std::function<void(TmMailer* Sender)>;
    using TWorkBeginEvent = std::function<void(TmMailer* Sender, TWorkMode Mode, qint64 WorkCountMax)>;
    using TWorkEvent = std::function<void(TmMailer* Sender, TWorkMode Mode, qint64 WorkCount)>;
    using TWorkEndEvent = std::function<void(TmMailer* Sender, TWorkMode Mode)>;
    using TGetPassword = std::function<void(QString& APassword)>;

    // Path is the folder of the certificate files and ends with "/"; Root, Cert and Key are the file names of the
    // root certificate, the client certificate and its key, Pwd the key's password. TLS is usable only when all
    // three names are given, TLS is supported and the three files exist.
    TmMailer(QObject* AOwner, const QString& Path, const QString& Root, const QString& Cert, const QString& Key,
             const QString& Pwd);
    explicit TmMailer(QObject* AOwner = nullptr);
    ~TmMailer() override;

    bool Send();
    bool SaveToFile(const QString& AFilename);
    void ClearBody() { fBody.clear(); }
    void AddToBody(const QString& AText) { fBody.append(AText); }
    void ClearExtraHeaders() { fExtraHeaders.clear(); }
    void AddExtraHeader(const QString& fId, const QString& fContents);

    QString About() const;
    QStringList Body() const { return fBody; }
    void SetBody(const QStringList& Value) { fBody = Value; }
    QStringList HTMLBody() const { return fHTMLBody; }
    void SetHTMLBody(const QStringList& Value) { fHTMLBody = Value; }
    TAttachement& Attachments() { return fAttachments; }
    QString Host() const { return fHost; }
    void SetHost(const QString& Value) { fHost = Value; }
    int Port() const { return fPort; }
    void SetPort(int Value) { fPort = Value; }
    QString UserId() const { return fUserId; }
    void SetUserId(const QString& Value) { fUserId = Value; }
    QString Password() const { return fPassword; }
    void SetPassword(const QString& Value) { fPassword = Value; }
    QString HeloName() const { return fHeloName; }
    void SetHeloName(const QString& Value) { fHeloName = Value; }
    TMessagePriority Priority() const { return fPriority; }
    void SetPriority(TMessagePriority Value) { fPriority = Value; }
    // Addresses are "user@host" or "Display Name <user@host>".
    QString From() const { return fFrom; }
    void SetFrom(const QString& Value) { fFrom = Value; }
    QStringList Recipients() const { return fRecipients; }
    void SetRecipients(const QStringList& Value) { fRecipients = Value; }
    QStringList CCList() const { return fCC; }
    void SetCCList(const QStringList& Value) { fCC = Value; }
    QStringList BCCList() const { return fBCC; }
    void SetBCCList(const QStringList& Value) { fBCC = Value; }
    QString Subject() const { return fSubject; }
    void SetSubject(const QString& Value) { fSubject = Value; }
    TContentType ContentType() const { return fContentType; }
    void SetContentType(TContentType Value) { fContentType = Value; }
    void SetSecureTransfer(TSecTransfer Value) { fUseTLS = Value; }
    bool ContinueOnFailedRecipient() const { return fContinueOnFailedRecipient; }
    void SetContinueOnFailedRecipient(bool Value) { fContinueOnFailedRecipient = Value; }
    const TSendErrors& ErrorList() const { return fErrorList; }
    QString Logname() const { return fLogname; }
    void SetLogname(const QString& Value) { fLogname = Value; }
    void SetWriteLogFile(bool Value) { fWriteLogFile = Value; }
    // Time-outs of the connection and of each wait for the server, in milliseconds; 30000 each.
    int ConnectTimeout() const { return fConnectTimeout; }
    void SetConnectTimeout(int Value) { fConnectTimeout = Value; }
    int ReadTimeout() const { return fReadTimeout; }
    void SetReadTimeout(int Value) { fReadTimeout = Value; }

    TNotifyEvent OnConnected;
    TNotifyEvent OnDisconnected;
    TWorkEvent OnSending;
    TWorkBeginEvent OnBeginSend;
    TWorkEndEvent OnEndSend;
    TGetPassword OnSSLPassword;

private:
    struct TReply
    {
        int Code = 0;
        QStringList Lines;
        QString Text() const { return Lines.join(QLatin1Char(' ')); }
    };

    QByteArray BuildMessage();
    QByteArray BuildTextPart();
    QByteArray BuildAttachmentPart(const QString& Line);
    QByteArray EnvelopeAddress(const QString& Address) const;
    QString GetCertPassword();
    void DoFailedRecipient(const QString& Address, int Code, const QString& Text);
    void LogSslLoadErrors();
    void Log(const QString& Kind, const QString& Text);
    void Progress(qint64 WorkCount);

    void Dialogue(QSslSocket& Socket, const QByteArray& Message);
    void SetupTls(QSslSocket& Socket);
    void WaitEncrypted(QSslSocket& Socket);
    void WriteLine(QSslSocket& Socket, const QByteArray& Line, bool Masked = false);
    void WriteData(QSslSocket& Socket, const QByteArray& Data);
    TReply ReadReply(QSslSocket& Socket);
    TReply Command(QSslSocket& Socket, const QByteArray& Line, bool Masked = false);
    void Authenticate(QSslSocket& Socket, const QStringList& Offered, bool Encrypted);

    QString fHost;
    int fPort = 25;
    QString fUserId;
    QString fFrom;
    QStringList fRecipients, fCC, fBCC;
    QStringList fBody;
    QStringList fHTMLBody;
    QString fSubject;
    QList<QPair<QString, QString>> fExtraHeaders;
    QString fCertPwd;
    QString fPassword;
    QString fHeloName = QStringLiteral("Test");
    bool fTLSAvail = false;
    QString fRootFile, fCertFile, fKeyFile;
    TContentType fContentType = ctAscii;
    TMessagePriority fPriority = mpNormal;
    TAttachement fAttachments{this};
    TSecTransfer fUseTLS = stNone;
    bool fContinueOnFailedRecipient = false;
    TSendErrors fErrorList;
    QString fLogname;
    bool fWriteLogFile = false;
    int fConnectTimeout = 30000;
    int fReadTimeout = 30000;
    bool fStopSending = false;
};
