#pragma once

#include "foundation/QvError.h"
#include "mail/MailMessage.h"
#include "mail/SecTransfer.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QSslSocket;
class TmMailer;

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
    explicit TAttachement(TmMailer* Owner) : FOwner(Owner) {}
    const QStringList& AttachedFiles() const { return FAttachedFiles; }
    void SetAttachedFiles(const QStringList& Value) { FAttachedFiles = Value; }
    void Clear() { FAttachedFiles.clear(); }
    TmMailer* Owner() const { return FOwner; }

private:
    QStringList FAttachedFiles;
    TmMailer* FOwner;
};

// Builds a MIME message from its properties (see mail/MailMessage.h) and sends it synchronously over SMTP, with SASL
// authentication (LOGIN, PLAIN, CRAM-MD5, CRAM-SHA1) and TLS (implicit or STARTTLS, version 1.2 or later, the server's
// certificate checked against the system's CAs plus the configured root file). Send never throws: every failure becomes
// an entry of ErrorList.
//
// A server cannot hold a send for ever nor fill the memory: each wait has a time-out, each reply (all its lines) a
// deadline and the whole session one more; a reply line longer than MaxReplyLine bytes, a reply of more than
// MaxReplyLines lines, and any byte that the server sent after its reply to STARTTLS before the TLS handshake are
// protocol errors. Each of them ends the session at once, with a line "Error" in the protocol log. A caller that may
// have to end while the server keeps it waiting sets a deadline of its own (OnWaiting).
//
// With OnWaiting set, every wait on the server blocks for WaitStepMs at most before OnWaiting is asked again; the
// connection, whose own wait cannot be taken in steps, is then made with the thread's events other than user input
// handled (the server's name looked up included), as while the message goes (see OnSending).
class TmMailer : public QObject
{
public:
    using TNotifyEvent = std::function<void(TmMailer* Sender)>;
    using TWorkBeginEvent = std::function<void(TmMailer* Sender, TWorkMode Mode, qint64 WorkCountMax)>;
    using TWorkEvent = std::function<void(TmMailer* Sender, TWorkMode Mode, qint64 WorkCount)>;
    using TWorkEndEvent = std::function<void(TmMailer* Sender, TWorkMode Mode)>;
    using TGetPassword = std::function<void(QString& APassword)>;
    using TDeadlineEvent = std::function<QDeadlineTimer(TmMailer* Sender)>;

    // Path is the folder of the certificate files and ends with "/"; Root, Cert and Key are the file names of the
    // root certificate, the client certificate and its key, Pwd the key's password. TLS is usable whenever Qt has a
    // TLS backend; the root file, where it exists, is trusted besides the system's CAs, and the client certificate
    // is offered only where its certificate and key files exist.
    TmMailer(QObject* AOwner, const QString& Path, const QString& Root, const QString& Cert, const QString& Key,
             const QString& Pwd);
    explicit TmMailer(QObject* AOwner = nullptr);
    ~TmMailer() override;

    bool Send();
    bool SaveToFile(const QString& AFilename);
    void ClearBody() { FMessage.Body.clear(); }
    void AddToBody(const QString& AText) { FMessage.Body.append(AText); }
    void ClearExtraHeaders() { FMessage.ExtraHeaders.clear(); }
    void AddExtraHeader(const QString& AId, const QString& AContents);

    QString About() const;
    QStringList Body() const { return FMessage.Body; }
    void SetBody(const QStringList& Value) { FMessage.Body = Value; }
    QStringList HTMLBody() const { return FMessage.HTMLBody; }
    void SetHTMLBody(const QStringList& Value) { FMessage.HTMLBody = Value; }
    TAttachement& Attachments() { return FAttachments; }
    QString Host() const { return FHost; }
    void SetHost(const QString& Value) { FHost = Value; }
    int Port() const { return FPort; }
    void SetPort(int Value) { FPort = Value; }
    QString UserId() const { return FUserId; }
    void SetUserId(const QString& Value) { FUserId = Value; }
    QString Password() const { return FPassword; }
    void SetPassword(const QString& Value) { FPassword = Value; }
    QString HeloName() const { return FHeloName; }
    void SetHeloName(const QString& Value) { FHeloName = Value; }
    TMessagePriority Priority() const { return FMessage.Priority; }
    void SetPriority(TMessagePriority Value) { FMessage.Priority = Value; }
    // Addresses are "user@host" or "Display Name <user@host>".
    QString From() const { return FMessage.From; }
    void SetFrom(const QString& Value) { FMessage.From = Value; }
    QStringList Recipients() const { return FMessage.Recipients; }
    void SetRecipients(const QStringList& Value) { FMessage.Recipients = Value; }
    QStringList CCList() const { return FMessage.CC; }
    void SetCCList(const QStringList& Value) { FMessage.CC = Value; }
    QStringList BCCList() const { return FBCC; }
    void SetBCCList(const QStringList& Value) { FBCC = Value; }
    QString Subject() const { return FMessage.Subject; }
    void SetSubject(const QString& Value) { FMessage.Subject = Value; }
    TContentType ContentType() const { return FMessage.ContentType; }
    void SetContentType(TContentType Value) { FMessage.ContentType = Value; }
    void SetSecureTransfer(TSecTransfer Value) { FUseTLS = Value; }
    bool ContinueOnFailedRecipient() const { return FContinueOnFailedRecipient; }
    void SetContinueOnFailedRecipient(bool Value) { FContinueOnFailedRecipient = Value; }
    const TSendErrors& ErrorList() const { return FErrorList; }
    QString Logname() const { return FLogname; }
    void SetLogname(const QString& Value) { FLogname = Value; }
    void SetWriteLogFile(bool Value) { FWriteLogFile = Value; }
    // Time-outs of the connection and of each wait for the server, in milliseconds; 30000 each.
    int ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(int Value) { FConnectTimeout = Value; }
    int ReadTimeout() const { return FReadTimeout; }
    void SetReadTimeout(int Value) { FReadTimeout = Value; }
    // The deadline of one whole reply of the server, in milliseconds; 60000.
    int ReplyTimeout() const { return FReplyTimeout; }
    void SetReplyTimeout(int Value) { FReplyTimeout = Value; }
    // The deadline of the whole session from the connection to QUIT, in milliseconds: 180000, and one second more
    // for each 64 KiB of the message, so that large attachments over a slow line still go.
    int SessionTimeout() const { return FSessionTimeout; }
    void SetSessionTimeout(int Value) { FSessionTimeout = Value; }

    // The longest reply line that is accepted, without its CRLF, and the most lines of one reply.
    static constexpr qsizetype MaxReplyLine = 4096;
    static constexpr qsizetype MaxReplyLines = 100;
    // The longest stretch of a wait on the server before OnWaiting is asked again, in milliseconds.
    static constexpr int WaitStepMs = 100;

    TNotifyEvent OnConnected;
    TNotifyEvent OnDisconnected;
    TWorkEvent OnSending;
    TWorkBeginEvent OnBeginSend;
    TWorkEndEvent OnEndSend;
    TGetPassword OnSSLPassword;
    // Asked before each wait on the server and at least every WaitStepMs while one lasts: the time by which Send must
    // be over, or QDeadlineTimer::Forever. A session still under way then is given up with the error "The mail was
    // cut short.". The caller may handle its events in it (a signal that asks it to end, say), and may move the time
    // nearer from one call to the next.
    TDeadlineEvent OnWaiting;

private:
    struct TReply
    {
        int Code = 0;
        QStringList Lines;
        QString Text() const { return Lines.join(QLatin1Char(' ')); }
    };

    // The message with the attachment list as it stands now.
    TMailMessage Message() const;
    QByteArray BuildMessage() const;
    // Throws ESmtpError naming the first address, header, attachment line or HELO name that holds CR, LF or NUL,
    // before anything is built or sent.
    void CheckLineBreaks() const;
    QByteArray EnvelopeAddress(const QString& Address) const;
    QString GetCertPassword();
    void DoFailedRecipient(const QString& Address, int Code, const QString& Text);
    void LogSslLoadErrors();
    void Log(const QString& Kind, const QString& Text);
    void Progress(qint64 WorkCount);

    // How long the next wait on the server may take: what is left of Timeout, cut down to what is left of Reply, of
    // the session and of the caller's deadline (OnWaiting); Expired is the error when the wait runs out.
    struct TWait
    {
        int Ms;
        QString Expired;
    };
    TWait NextWait(const QDeadlineTimer& Timeout, const QString& TimedOut,
                   QDeadlineTimer Reply = QDeadlineTimer(QDeadlineTimer::Forever));
    // The error of a wait that failed: Wait's own when it ran out, else the socket's.
    static QString WaitFailure(const QSslSocket& Socket, const TWait& Wait);
    // One step of a wait on the server: Socket's wait Fn for WaitStepMs of Wait at most. Returns when Fn saw what it
    // waits for, or when the step ran out on an open connection while Wait has time left, so that the caller looks
    // again (at NextWait, then at the socket); throws when Wait ran out or the connection failed.
    static void WaitStep(QSslSocket& Socket, const TWait& Wait, bool (QSslSocket::*Fn)(int));

    void Dialogue(QSslSocket& Socket, const QByteArray& Message);
    void WaitConnected(QSslSocket& Socket);
    void SetupTls(QSslSocket& Socket);
    void WaitEncrypted(QSslSocket& Socket);
    void WriteLine(QSslSocket& Socket, const QByteArray& Line, bool Masked = false);
    void WriteData(QSslSocket& Socket, const QByteArray& Data);
    TReply ReadReply(QSslSocket& Socket);
    TReply Command(QSslSocket& Socket, const QByteArray& Line, bool Masked = false);
    void Authenticate(QSslSocket& Socket, const QStringList& Offered, bool Encrypted);

    QString FHost;
    int FPort = 25;
    QString FUserId;
    TMailMessage FMessage; // everything but the attachments, which TAttachement holds
    QStringList FBCC;
    QString FCertPwd;
    QString FPassword;
    QString FHeloName = QStringLiteral("Test");
    bool FTLSAvail = false;
    QString FRootFile, FCertFile, FKeyFile;
    TAttachement FAttachments{this};
    TSecTransfer FUseTLS = stNone;
    bool FContinueOnFailedRecipient = false;
    TSendErrors FErrorList;
    QString FLogname;
    bool FWriteLogFile = false;
    int FConnectTimeout = 30000;
    int FReadTimeout = 30000;
    int FReplyTimeout = 60000;
    int FSessionTimeout = 180000;
    QDeadlineTimer FSession; // of the session under way
    bool FStopSending = false;
};
