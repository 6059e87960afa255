#include "mail/Mailer.h"

#include "foundation/Clock.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LocaleDates.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/WinApiUtils.h"
#include "platform/FolderFiles.h"
#include "platform/SecretMemory.h"
#include "platform/WinErrors.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {

// Each mail's server, outcome and refusals; at debug level also the dialogue with the server as the protocol log
// has it, credentials masked.
Q_LOGGING_CATEGORY(lcSmtp, "qv.mail.smtp", QtWarningMsg)

const QByteArray CRLF = QByteArrayLiteral("\r\n");
const char* const MaskedText = "*****";

} // namespace

TmMailer::TmMailer(QObject* AOwner, const QString& Path, const QString& Root, const QString& Cert, const QString& Key,
                   const QString& Pwd)
    : QObject(AOwner)
{
    // TLS needs only Qt's TLS backend: the server is checked against the system's CAs, plus the root file where one
    // exists, and the client certificate is offered only where its certificate and key files exist (see SetupTls).
    FTLSAvail = QSslSocket::supportsSsl();
    if (!Root.isEmpty())
        FRootFile = Path + Root;
    if (!Cert.isEmpty() && !Key.isEmpty()) {
        FCertFile = Path + Cert;
        FKeyFile = Path + Key;
    }
    FCertPwd = Pwd;
    FLogname = GetTempFolder() + QStringLiteral("SmtpLog.txt");
}

TmMailer::TmMailer(QObject* AOwner) : TmMailer(AOwner, QString(), QString(), QString(), QString(), QString()) {}

TmMailer::~TmMailer()
{
    WipeSecret(FPassword);
}

QString TmMailer::About() const
{
    return QStringLiteral("TmMailer 1.0");
}

void TmMailer::AddExtraHeader(const QString& AId, const QString& AContents)
{
    for (auto& header : FMessage.ExtraHeaders)
        if (header.first.compare(AId, Qt::CaseInsensitive) == 0) {
            header.second = AContents;
            return;
        }
    FMessage.ExtraHeaders.append({AId, AContents});
}

TMailMessage TmMailer::Message() const
{
    TMailMessage message = FMessage;
    message.AttachedFiles = FAttachments.AttachedFiles();
    return message;
}

QByteArray TmMailer::BuildMessage() const
{
    return BuildMailMessage(Message());
}

void TmMailer::CheckLineBreaks() const
{
    QString fault = LineBreakFault(Message());
    for (const QString& bcc : FBCC)
        if (fault.isEmpty())
            fault = LineBreakFault(Tr("Bcc recipient"), bcc);
    if (fault.isEmpty())
        fault = LineBreakFault(Tr("HELO name"), FHeloName);
    if (!fault.isEmpty())
        throw ESmtpError(fault);
}

bool TmMailer::SaveToFile(const QString& AFilename)
{
    try {
        const QByteArray message = BuildMessage();
        QFile file(AFilename);
        return file.open(QIODevice::WriteOnly) && file.write(message) == message.size() && file.flush();
    } catch (...) {
        return false;
    }
}

QString TmMailer::GetCertPassword()
{
    QString password = FCertPwd;
    if (OnSSLPassword)
        OnSSLPassword(password);
    return password;
}

void TmMailer::DoFailedRecipient(const QString& Address, int /*Code*/, const QString& Text)
{
    FStopSending = !FContinueOnFailedRecipient;
    QString message = Address;
    if (message.isEmpty())
        for (QChar c : Text)
            if (c.unicode() >= 32)
                message += c;
    FErrorList.append({seFailedRecipient, message});
}

void TmMailer::Log(const QString& Kind, const QString& Text)
{
    qCDebug(lcSmtp, "%s %s", qUtf8Printable(Kind), qUtf8Printable(Text));
    if (!FWriteLogFile || FLogname.isEmpty())
        return;
    // The log lies in the temporary folder or in a log folder the user chose: a link is followed only in a folder
    // nobody else may write.
    int handle = -1;
    if (FolderFiles::OpenForAppend(FLogname, handle) != WinError::Success)
        return;
    QFile file;
    if (!file.open(handle, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, QFileDevice::AutoCloseHandle))
        return;
    const QDateTime now = Clock::currentDateTime();
    const QString stamp = LocaleDateText(now.date()) + u' ' + now.time().toString(QStringLiteral("HH:mm:ss"));
    file.write((Kind + QLatin1Char(' ') + stamp + QStringLiteral(": ") + Text + QLatin1Char('\n')).toUtf8());
}

void TmMailer::LogSslLoadErrors()
{
    // Qt names no functions it failed to load, so only the failure itself is logged.
    Log(QStringLiteral("Error"), Tr("Error creating SSL session."));
}

void TmMailer::Progress(qint64 WorkCount)
{
    if (OnSending)
        OnSending(this, wmWrite, WorkCount);
    else
        // Keeps windows painted; user input waits so that no second send starts inside this one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TmMailer::WriteLine(QSslSocket& Socket, const QByteArray& Line, bool Masked)
{
    QString shown = QString::fromUtf8(Line);
    if (Masked) {
        // "AUTH PLAIN <credentials>" keeps its verb and mechanism; a bare SASL answer is hidden whole.
        const QStringList words = shown.split(QLatin1Char(' '));
        shown = words.size() > 2 && words[0].compare(QLatin1String("AUTH"), Qt::CaseInsensitive) == 0
                    ? words[0] + QLatin1Char(' ') + words[1] + QLatin1Char(' ') + QLatin1String(MaskedText)
                    : QLatin1String(MaskedText);
    }
    Log(QStringLiteral("Sent"), shown);
    WriteData(Socket, Line + CRLF);
}

TmMailer::TWait TmMailer::NextWait(const QDeadlineTimer& Timeout, const QString& TimedOut, QDeadlineTimer Reply)
{
    TWait wait{static_cast<int>(std::clamp<qint64>(Timeout.remainingTime(), 0, INT_MAX)), TimedOut};
    const auto cut = [&wait](const QDeadlineTimer& Deadline, const QString& Text) {
        const qint64 left = Deadline.remainingTime(); // -1 for none
        if (left >= 0 && left <= wait.Ms)
            wait = {static_cast<int>(left), Text};
    };
    cut(Reply, Tr("The server's reply took too long."));
    cut(FSession, Tr("The mail session took too long."));
    if (OnWaiting)
        cut(OnWaiting(this), Tr("The mail was cut short."));
    return wait;
}

QString TmMailer::WaitFailure(const QSslSocket& Socket, const TWait& Wait)
{
    return Wait.Ms <= 0 || Socket.error() == QAbstractSocket::SocketTimeoutError ? Wait.Expired : Socket.errorString();
}

void TmMailer::WaitStep(QSslSocket& Socket, const TWait& Wait, bool (QSslSocket::*Fn)(int))
{
    if (Wait.Ms <= 0)
        throw ESmtpError(Wait.Expired);
    const int step = std::min(Wait.Ms, WaitStepMs);
    if ((Socket.*Fn)(step))
        return;
    // A wait that ran out leaves the connection open; any other failure closes it.
    if (step < Wait.Ms && Socket.state() == QAbstractSocket::ConnectedState &&
        Socket.error() == QAbstractSocket::SocketTimeoutError)
        return;
    throw ESmtpError(WaitFailure(Socket, Wait));
}

void TmMailer::WaitConnected(QSslSocket& Socket)
{
    const QDeadlineTimer timeout(FConnectTimeout);
    if (!OnWaiting) {
        const TWait wait = NextWait(timeout, Tr("Connect timed out."));
        if (wait.Ms <= 0 || !Socket.waitForConnected(wait.Ms))
            throw ESmtpError(WaitFailure(Socket, wait));
        return;
    }
    // The socket's own wait for the connection gives the connection up when it runs out, so it cannot be taken in
    // steps: the connection's events are handled in a loop of our own instead.
    QEventLoop loop;
    QTimer step;
    step.setSingleShot(true);
    QObject::connect(&step, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&Socket, &QAbstractSocket::stateChanged, &loop, &QEventLoop::quit);
    QObject::connect(&Socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    for (;;) {
        // Every wait looks at the socket after NextWait, since OnWaiting may handle the socket's events too.
        const TWait wait = NextWait(timeout, Tr("Connect timed out."));
        if (Socket.state() == QAbstractSocket::ConnectedState)
            return;
        if (Socket.state() == QAbstractSocket::UnconnectedState)
            throw ESmtpError(Socket.errorString());
        if (wait.Ms <= 0)
            throw ESmtpError(wait.Expired);
        step.start(std::min(wait.Ms, WaitStepMs));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

void TmMailer::WriteData(QSslSocket& Socket, const QByteArray& Data)
{
    if (Socket.write(Data) != Data.size())
        throw ESmtpError(Socket.errorString());
    // Each wait gives the server the write time-out to take more of the data.
    qint64 left = Socket.bytesToWrite();
    QDeadlineTimer idle(FReadTimeout);
    for (;;) {
        const TWait wait = NextWait(idle, Tr("Write timed out."));
        const qint64 now = Socket.bytesToWrite();
        if (now == 0)
            return;
        if (now != left) {
            left = now;
            idle = QDeadlineTimer(FReadTimeout);
            continue;
        }
        WaitStep(Socket, wait, &QSslSocket::waitForBytesWritten);
    }
}

TmMailer::TReply TmMailer::ReadReply(QSslSocket& Socket)
{
    const QDeadlineTimer deadline(FReplyTimeout);
    TReply reply;
    for (;;) {
        QByteArray raw;
        // Each wait gives the server the read time-out to send more, however the bytes came in.
        qsizetype seen = 0;
        QDeadlineTimer idle(FReadTimeout);
        for (;;) {
            const TWait wait = NextWait(idle, Tr("Read timed out."), deadline);
            // The end of a line is looked for within the longest line allowed: the rest of an endless line stays
            // in the socket, and each wait adds no more than one read to it.
            const QByteArray head = Socket.peek(MaxReplyLine + 2);
            const qsizetype end = head.indexOf('\n');
            if (end >= 0) {
                raw = Socket.read(end + 1);
                break;
            }
            if (head.size() > MaxReplyLine + 1)
                throw ESmtpError(SafeFormat(Tr("Protocol error: a reply line of the server is longer than %d bytes."),
                                            MaxReplyLine));
            if (head.size() != seen) {
                seen = head.size();
                idle = QDeadlineTimer(FReadTimeout);
                continue;
            }
            WaitStep(Socket, wait, &QSslSocket::waitForReadyRead);
        }
        // The server's text goes on into the protocol log, the errors and from there into the run's log and onto
        // standard error: its control characters and direction marks are written visibly, so that it stays one
        // line and cannot pass for a line of ours.
        const QString line = VisibleName(QString::fromUtf8(raw).trimmed());
        Log(QStringLiteral("Recv"), line);
        bool ok = false;
        const int code = line.left(3).toInt(&ok);
        if (!ok || line.size() < 3)
            throw ESmtpError(SafeFormat(Tr("Invalid reply from the server: %s"), line));
        reply.Code = code;
        reply.Lines.append(line.mid(4));
        if (line.size() < 4 || line[3] != QLatin1Char('-'))
            return reply;
        if (reply.Lines.size() >= MaxReplyLines)
            throw ESmtpError(
                SafeFormat(Tr("Protocol error: a reply of the server has more than %d lines."), MaxReplyLines));
    }
}

TmMailer::TReply TmMailer::Command(QSslSocket& Socket, const QByteArray& Line, bool Masked)
{
    WriteLine(Socket, Line, Masked);
    return ReadReply(Socket);
}

void TmMailer::SetupTls(QSslSocket& Socket)
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
    if (!FRootFile.isEmpty())
        cas += QSslCertificate::fromPath(FRootFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    conf.setCaCertificates(cas);
    const auto certs = FCertFile.isEmpty() ? QList<QSslCertificate>()
                                           : QSslCertificate::fromPath(FCertFile, QSsl::Pem,
                                                                       QSslCertificate::PatternSyntax::FixedString);
    QFile keyFile(FKeyFile);
    if (!certs.isEmpty() && keyFile.open(QIODevice::ReadOnly)) {
        const QByteArray keyData = keyFile.readAll();
        const QByteArray pass = GetCertPassword().toUtf8();
        // The client certificate is offered only when its key can be read; servers rarely ask for one.
        for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
            QSslKey key(keyData, algorithm, QSsl::Pem, QSsl::PrivateKey, pass);
            if (!key.isNull()) {
                conf.setLocalCertificate(certs.first());
                conf.setPrivateKey(key);
                break;
            }
        }
    }
    Socket.setSslConfiguration(conf);
}

void TmMailer::WaitEncrypted(QSslSocket& Socket)
{
    const QDeadlineTimer timeout(FReadTimeout);
    try {
        for (;;) {
            const TWait wait = NextWait(timeout, Tr("Read timed out."));
            if (Socket.isEncrypted())
                return;
            WaitStep(Socket, wait, &QSslSocket::waitForEncrypted);
        }
    } catch (const ESmtpError&) {
        QStringList errors;
        for (const QSslError& e : Socket.sslHandshakeErrors())
            errors.append(e.errorString());
        if (!errors.isEmpty())
            throw ESmtpError(
                SafeFormat(Tr("The server's certificate was refused: %s"), errors.join(QStringLiteral("; "))));
        throw;
    }
}

void TmMailer::Authenticate(QSslSocket& Socket, const QStringList& Offered, bool Encrypted)
{
    const QString failed = Tr("Authentication Failed");
    // LOGIN and PLAIN reveal the password to anyone listening; without TLS they are used only when the caller
    // asked for no TLS at all, not when TLS was wanted and the server did not offer it.
    const bool clearTextAllowed = Encrypted || FUseTLS == stNone;
    QString mechanism;
    for (const char* m : {"LOGIN", "PLAIN", "CRAM-MD5", "CRAM-SHA1"}) {
        const QString name = QLatin1String(m);
        if (Offered.contains(name) && (clearTextAllowed || name.startsWith(QLatin1String("CRAM")))) {
            mechanism = name;
            break;
        }
    }
    if (mechanism.isEmpty())
        throw ESmtpError(failed);

    const QByteArray user = FUserId.toUtf8();
    QByteArray password = FPassword.toUtf8();
    const auto wipe = qScopeGuard([&password] { WipeSecret(password); });
    TReply reply;
    if (mechanism == QLatin1String("LOGIN")) {
        reply = Command(Socket, "AUTH LOGIN");
        if (reply.Code == 334)
            reply = Command(Socket, user.toBase64(), true);
        if (reply.Code == 334)
            reply = Command(Socket, password.toBase64(), true);
    } else if (mechanism == QLatin1String("PLAIN")) {
        reply = Command(Socket, "AUTH PLAIN " + ('\0' + user + '\0' + password).toBase64(), true);
    } else {
        const bool md5 = mechanism == QLatin1String("CRAM-MD5");
        reply = Command(Socket, "AUTH " + mechanism.toLatin1());
        if (reply.Code == 334) {
            const QByteArray challenge = QByteArray::fromBase64(reply.Lines.value(0).toLatin1());
            const QByteArray digest = QMessageAuthenticationCode::hash(
                challenge, password, md5 ? QCryptographicHash::Md5 : QCryptographicHash::Sha1);
            reply = Command(Socket, (user + ' ' + digest.toHex()).toBase64(), true);
        }
    }
    if (reply.Code != 235)
        throw ESmtpError(failed);
}

void TmMailer::Dialogue(QSslSocket& Socket, const QByteArray& Message)
{
    if (FPort < 1 || FPort > 65535)
        throw ESmtpError(SafeFormat(Tr("Invalid port: %d"), FPort));
    const auto expect = [](const TReply& Reply, std::initializer_list<int> Codes) {
        for (int c : Codes)
            if (Reply.Code == c)
                return;
        throw ESmtpError(Reply.Text());
    };
    FSession = QDeadlineTimer(FSessionTimeout + Message.size() * 1000 / (64 * 1024));

    if (FUseTLS == stImplicit) {
        SetupTls(Socket);
        Socket.connectToHostEncrypted(FHost, quint16(FPort));
    } else {
        Socket.connectToHost(FHost, quint16(FPort));
    }
    WaitConnected(Socket);
    Log(QStringLiteral("Stat"), QStringLiteral("Connected."));
    if (OnConnected)
        OnConnected(this);

    try {
        if (FUseTLS == stImplicit)
            WaitEncrypted(Socket);
        expect(ReadReply(Socket), {220});
        const QByteArray helo = FHeloName.toUtf8();
        TReply ehlo = Command(Socket, "EHLO " + helo);
        if (ehlo.Code != 250)
            expect(Command(Socket, "HELO " + helo), {250});
        auto capabilities = [&ehlo] {
            QStringList list;
            for (qsizetype i = 1; i < ehlo.Lines.size(); ++i)
                list.append(ehlo.Lines[i].toUpper());
            return list;
        };
        QStringList caps = capabilities();

        if ((FUseTLS == stExplicit || FUseTLS == stRequired) && !Socket.isEncrypted()) {
            if (caps.contains(QLatin1String("STARTTLS"))) {
                expect(Command(Socket, "STARTTLS"), {220});
                // Bytes sent before the handshake cannot be protected, but would be read as replies over TLS: a
                // man in the middle could answer in the server's place.
                if (Socket.bytesAvailable() > 0)
                    throw ESmtpError(Tr("Protocol error: the server sent data after its reply to STARTTLS, before "
                                        "the TLS handshake."));
                SetupTls(Socket);
                Socket.startClientEncryption();
                WaitEncrypted(Socket);
                ehlo = Command(Socket, "EHLO " + helo);
                expect(ehlo, {250});
                caps = capabilities();
            } else if (FUseTLS == stRequired) {
                throw ESmtpError(Tr("The server does not offer STARTTLS."));
            }
        }

        if (!FUserId.isEmpty() && !FPassword.isEmpty()) {
            QStringList offered;
            for (const QString& cap : caps)
                if (cap.startsWith(QLatin1String("AUTH ")) || cap.startsWith(QLatin1String("AUTH=")))
                    offered += cap.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            Authenticate(Socket, offered, Socket.isEncrypted());
        }

        const bool eightBit = caps.contains(QLatin1String("8BITMIME")) &&
                              std::any_of(Message.begin(), Message.end(), [](char c) { return uchar(c) > 127; });
        expect(Command(Socket, "MAIL FROM:" + EnvelopeAddress(FMessage.From) + (eightBit ? " BODY=8BITMIME" : "")),
               {250});
        int accepted = 0;
        for (const QString& to : FMessage.Recipients + FMessage.CC + FBCC) {
            const TReply reply = Command(Socket, "RCPT TO:" + EnvelopeAddress(to));
            if (reply.Code == 250 || reply.Code == 251) {
                ++accepted;
                continue;
            }
            QString name, address;
            SplitMailAddress(to, name, address);
            DoFailedRecipient(address, reply.Code, reply.Text());
            if (FStopSending)
                break;
        }
        // Without any recipient the server's refusal of DATA tells why; after refused ones nothing is left to send.
        if (!FStopSending && (accepted > 0 || FErrorList.isEmpty())) {
            expect(Command(Socket, "DATA"), {354});
            QByteArray data = Message;
            if (data.startsWith('.'))
                data.prepend('.');
            data.replace("\r\n.", "\r\n..");
            if (!data.endsWith(CRLF))
                data += CRLF;
            data += ".\r\n";
            Log(QStringLiteral("Sent"), QStringLiteral("<message of %1 bytes>").arg(data.size()));
            if (OnBeginSend)
                OnBeginSend(this, wmWrite, Message.size());
            // The server has nothing to say until the message is complete: what it sends meanwhile stays in the
            // system's buffers (and holds the server back once they are full) instead of filling our memory.
            Socket.setReadBufferSize(MaxReplyLine + 2);
            constexpr qsizetype chunk = 32 * 1024;
            for (qsizetype pos = 0; pos < data.size(); pos += chunk) {
                WriteData(Socket, data.mid(pos, chunk));
                Progress(std::min(pos + chunk, data.size()));
            }
            Socket.setReadBufferSize(0);
            if (OnEndSend)
                OnEndSend(this, wmWrite);
            expect(ReadReply(Socket), {250});
        }
        // The mail is delivered or refused by now; a server that drops the connection on QUIT changes nothing.
        try {
            Command(Socket, "QUIT");
        } catch (const ESmtpError&) {
        }
    } catch (...) {
        Socket.abort();
        Log(QStringLiteral("Stat"), QStringLiteral("Disconnected."));
        if (OnDisconnected)
            OnDisconnected(this);
        throw;
    }
    Socket.disconnectFromHost();
    // The mail is delivered: a server that keeps the connection open is left when the wait runs out.
    const QDeadlineTimer closing(FReadTimeout);
    for (;;) {
        const int ms = std::min(NextWait(closing, QString()).Ms, WaitStepMs);
        if (Socket.state() == QAbstractSocket::UnconnectedState || ms <= 0 ||
            (!Socket.waitForDisconnected(ms) && Socket.error() != QAbstractSocket::SocketTimeoutError))
            break;
    }
    Log(QStringLiteral("Stat"), QStringLiteral("Disconnected."));
    if (OnDisconnected)
        OnDisconnected(this);
}

QByteArray TmMailer::EnvelopeAddress(const QString& Address) const
{
    QString name, address;
    SplitMailAddress(Address, name, address);
    return '<' + address.toUtf8() + '>';
}

bool TmMailer::Send()
{
    FErrorList.clear();
    FStopSending = false;
    qCInfo(lcSmtp, "Sending a mail to %s:%d (secure connection mode %d, %s)", qUtf8Printable(FHost), FPort,
           static_cast<int>(FUseTLS), FUserId.isEmpty() ? "no logon" : qUtf8Printable("user " + FUserId));
    const auto outcome = [this] {
        // In the order of TSendErrorType.
        static const char* const kinds[] = {"Failed", "SMTP error", "Recipient refused", "No TLS"};
        for (const TSendError& error : FErrorList)
            qCInfo(lcSmtp, "%s: %s", kinds[error.ErrType], qUtf8Printable(error.ErrMsg));
        if (FErrorList.isEmpty())
            qCInfo(lcSmtp, "The mail was delivered to %s", qUtf8Printable(FHost));
        return FErrorList.isEmpty();
    };
    if (FUseTLS != stNone && !FTLSAvail) {
        FErrorList.append({seNoSecure, Tr("Error creating SSL session.")});
        LogSslLoadErrors();
        return outcome();
    }
    try {
        CheckLineBreaks();
        const QByteArray message = BuildMessage();
        QSslSocket socket;
        Dialogue(socket, message);
    } catch (const ESmtpError& e) {
        FErrorList.append({seSmtp, e.Message()});
    } catch (...) {
        FErrorList.append({seUnknown, Tr("Unknown or other error: Can not determine owner, other error, or the "
                                         "error can not be revealed.")});
    }
    // The protocol log ends with what ended the session.
    if (!FErrorList.isEmpty() && FErrorList.last().ErrType != seFailedRecipient)
        Log(QStringLiteral("Error"), FErrorList.last().ErrMsg);
    return outcome();
}
