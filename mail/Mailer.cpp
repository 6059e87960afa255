#include "mail/Mailer.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translate.h"
#include "foundation/WinApiUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QUuid>

namespace {

const QByteArray CRLF = QByteArrayLiteral("\r\n");
// SMTP limits a line to 998 bytes plus CRLF; longer lines cannot travel as 8bit.
constexpr qsizetype MaxLineLength = 998;

// Splits "Display Name <user@host>" into name and address; a bare address has no name.
void SplitAddress(const QString& Text, QString& Name, QString& Address)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(.*?)\\s*<([^<>]*)>\\s*$"));
    const auto m = re.match(Text);
    if (m.hasMatch()) {
        Name = m.captured(1);
        if (Name.size() >= 2 && Name.startsWith(QLatin1Char('"')) && Name.endsWith(QLatin1Char('"')))
            Name = Name.mid(1, Name.size() - 2);
        Address = m.captured(2).trimmed();
    } else {
        Name.clear();
        Address = Text.trimmed();
    }
}

bool IsPlainAscii(const QString& Text)
{
    for (QChar c : Text)
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    return true;
}

// A header text as it is, or as an RFC 2047 encoded word when it holds more than printable ASCII.
QByteArray EncodeHeaderText(const QString& Text)
{
    if (IsPlainAscii(Text))
        return Text.toLatin1();
    return "=?utf-8?B?" + Text.toUtf8().toBase64() + "?=";
}

QByteArray EncodeAddress(const QString& Text)
{
    QString name, address;
    SplitAddress(Text, name, address);
    if (name.isEmpty())
        return address.toUtf8();
    QByteArray encodedName = EncodeHeaderText(name);
    if (IsPlainAscii(name) && name.contains(QRegularExpression(QStringLiteral("[()<>\\[\\]:;@\\\\,.\"]"))))
        encodedName = '"' + name.toLatin1().replace('\\', "\\\\").replace('"', "\\\"") + '"';
    return encodedName + " <" + address.toUtf8() + '>';
}

QByteArray EncodeAddressList(const QStringList& List)
{
    QByteArrayList parts;
    for (const QString& a : List)
        parts.append(EncodeAddress(a));
    return parts.join(", ");
}

// Header values that hold an address keep it readable; anything else becomes an encoded word when needed.
QByteArray EncodeHeaderValue(const QString& Value)
{
    return Value.contains(QLatin1Char('<')) && Value.trimmed().endsWith(QLatin1Char('>')) ? EncodeAddress(Value)
                                                                                          : EncodeHeaderText(Value);
}

// Text with every line ending turned into CRLF.
QByteArray ToCrlf(const QByteArray& Data)
{
    QByteArray out;
    out.reserve(Data.size() + Data.size() / 32);
    for (qsizetype i = 0; i < Data.size(); ++i) {
        const char c = Data[i];
        if (c == '\r') {
            out += CRLF;
            if (i + 1 < Data.size() && Data[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += CRLF;
        } else {
            out += c;
        }
    }
    return out;
}

// Whether Data (with CRLF line ends) can travel as "8bit": no NUL and no line over the SMTP limit.
bool Fits8Bit(const QByteArray& Data)
{
    if (Data.contains('\0'))
        return false;
    qsizetype start = 0;
    while (start < Data.size()) {
        qsizetype end = Data.indexOf(CRLF, start);
        if (end < 0)
            end = Data.size();
        if (end - start > MaxLineLength)
            return false;
        start = end + 2;
    }
    return true;
}

QByteArray Base64Lines(const QByteArray& Data)
{
    const QByteArray b64 = Data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + CRLF;
    return out;
}

// One MIME entity: its headers, an empty line and the body. Text goes as 8bit when it fits, else as base64.
QByteArray TextEntity(const QByteArray& ContentType, const QByteArray& Text, const QByteArray& ExtraHeaders = {})
{
    QByteArray body = ToCrlf(Text);
    if (!body.endsWith(CRLF))
        body += CRLF;
    const bool as8Bit = Fits8Bit(body);
    return "Content-Type: " + ContentType + CRLF + "Content-Transfer-Encoding: " + (as8Bit ? "8bit" : "base64") + CRLF +
           ExtraHeaders + CRLF + (as8Bit ? body : Base64Lines(Text));
}

QByteArray NewBoundary()
{
    return "=_qv_" + QUuid::createUuid().toByteArray(QUuid::Id128);
}

QByteArray Multipart(const QByteArray& SubType, const QByteArrayList& Parts)
{
    const QByteArray boundary = NewBoundary();
    QByteArray out = "Content-Type: multipart/" + SubType + "; boundary=\"" + boundary + '"' + CRLF + CRLF;
    // The line break before a delimiter belongs to the delimiter, so each part's own last line break is kept by
    // adding one more.
    for (qsizetype i = 0; i < Parts.size(); ++i)
        out += (i == 0 ? QByteArray() : CRLF) + "--" + boundary + CRLF + Parts[i];
    out += CRLF + "--" + boundary + "--" + CRLF;
    return out;
}

// Lines in the ISO-8859-1 charset; text Latin-1 cannot hold goes as UTF-8 instead of losing characters.
QByteArray Latin1OrUtf8Entity(const char* SubType, const QStringList& Lines)
{
    const QString text = Lines.join(QLatin1Char('\n'));
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return TextEntity(QByteArray("text/") + SubType + "; charset=utf-8", text.toUtf8());
    return TextEntity(QByteArray("text/") + SubType + "; charset=iso-8859-1", text.toLatin1());
}

const char* const MaskedText = "*****";

} // namespace

TmMailer::TmMailer(QObject* AOwner, const QString& Path, const QString& Root, const QString& Cert, const QString& Key,
                   const QString& Pwd)
    : QObject(AOwner)
{
    fTLSAvail = !Root.isEmpty() && !Cert.isEmpty() && !Key.isEmpty() && QSslSocket::supportsSsl();
    if (fTLSAvail) {
        fRootFile = Path + Root;
        fCertFile = Path + Cert;
        fKeyFile = Path + Key;
        fTLSAvail = QFileInfo::exists(fRootFile) && QFileInfo::exists(fCertFile) && QFileInfo::exists(fKeyFile);
        fCertPwd = Pwd;
    }
    fLogname = GetTempFolder() + QStringLiteral("SmtpLog.txt");
}

TmMailer::TmMailer(QObject* AOwner) : TmMailer(AOwner, QString(), QString(), QString(), QString(), QString()) {}

TmMailer::~TmMailer() = default;

QString TmMailer::About() const
{
    return QStringLiteral("TmMailer 1.0");
}

void TmMailer::AddExtraHeader(const QString& fId, const QString& fContents)
{
    for (auto& header : fExtraHeaders)
        if (header.first.compare(fId, Qt::CaseInsensitive) == 0) {
            header.second = fContents;
            return;
        }
    fExtraHeaders.append({fId, fContents});
}

QByteArray TmMailer::BuildTextPart()
{
    switch (fContentType) {
    case ctUtf8:
        return TextEntity("text/plain; charset=utf-8", fBody.join(QLatin1Char('\n')).toUtf8());
    case ctHtml:
        if (fBody.isEmpty())
            return Latin1OrUtf8Entity("html", fHTMLBody);
        return Multipart("alternative", {Latin1OrUtf8Entity("plain", fBody), Latin1OrUtf8Entity("html", fHTMLBody)});
    case ctAscii:
        break;
    }
    return Latin1OrUtf8Entity("plain", fBody);
}

QByteArray TmMailer::BuildAttachmentPart(const QString& Line)
{
    const qsizetype bar = Line.indexOf(QLatin1Char('|'));
    const QString fileName = bar < 0 ? Line : Line.left(bar);
    QString type = bar < 0 ? QString() : Line.mid(bar + 1).trimmed();
    if (type.isEmpty())
        type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    else if (!type.contains(QLatin1Char('/')))
        type = QStringLiteral("application/") + type;

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQvError(file.errorString());
    const QByteArray data = file.readAll();

    const QByteArray name = EncodeHeaderText(QFileInfo(fileName).fileName()).replace('"', "'");
    const QByteArray headers = "Content-Type: " + type.toLatin1() + "; name=\"" + name + '"' + CRLF +
                               "Content-Disposition: attachment; filename=\"" + name + '"' + CRLF;
    // Plain text goes as 8bit when it can; a text file holding NULs (UTF-16, binary) would be corrupted that way.
    if (type.startsWith(QLatin1String("text/plain"))) {
        const QByteArray text = ToCrlf(data);
        if (Fits8Bit(text))
            return headers + "Content-Transfer-Encoding: 8bit" + CRLF + CRLF + text + (text.endsWith(CRLF) ? "" : CRLF);
    }
    return headers + "Content-Transfer-Encoding: base64" + CRLF + CRLF + Base64Lines(data);
}

QByteArray TmMailer::BuildMessage()
{
    QByteArray head;
    head += "From: " + EncodeAddress(fFrom) + CRLF;
    if (!fRecipients.isEmpty())
        head += "To: " + EncodeAddressList(fRecipients) + CRLF;
    if (!fCC.isEmpty())
        head += "Cc: " + EncodeAddressList(fCC) + CRLF;
    head += "Subject: " + EncodeHeaderText(fSubject) + CRLF;
    head += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + CRLF;
    if (fPriority != mpNormal)
        head += "X-Priority: " + QByteArray::number(int(fPriority) + 1) + CRLF;
    for (const auto& header : fExtraHeaders)
        head += header.first.toLatin1() + ": " + EncodeHeaderValue(header.second) + CRLF;
    head += "MIME-Version: 1.0" + CRLF;

    const QStringList& attached = fAttachments.AttachedFiles();
    if (attached.isEmpty())
        return head + BuildTextPart();
    QByteArrayList parts{BuildTextPart()};
    for (const QString& line : attached)
        if (!line.trimmed().isEmpty())
            parts.append(BuildAttachmentPart(line));
    return head + Multipart("mixed", parts);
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
    QString password = fCertPwd;
    if (OnSSLPassword)
        OnSSLPassword(password);
    return password;
}

void TmMailer::DoFailedRecipient(const QString& Address, int /*Code*/, const QString& Text)
{
    fStopSending = !fContinueOnFailedRecipient;
    QString message = Address;
    if (message.isEmpty())
        for (QChar c : Text)
            if (c.unicode() >= 32)
                message += c;
    fErrorList.append({seFailedRecipient, message});
}

void TmMailer::Log(const QString& Kind, const QString& Text)
{
    if (!fWriteLogFile || fLogname.isEmpty())
        return;
    QFile file(fLogname);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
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

void TmMailer::WriteData(QSslSocket& Socket, const QByteArray& Data)
{
    if (Socket.write(Data) != Data.size())
        throw ESmtpError(Socket.errorString());
    while (Socket.bytesToWrite() > 0)
        if (!Socket.waitForBytesWritten(fReadTimeout))
            throw ESmtpError(Socket.error() == QAbstractSocket::SocketTimeoutError ? Tr("Write timed out.")
                                                                                   : Socket.errorString());
}

TmMailer::TReply TmMailer::ReadReply(QSslSocket& Socket)
{
    TReply reply;
    for (;;) {
        while (!Socket.canReadLine())
            if (!Socket.waitForReadyRead(fReadTimeout)) {
                if (Socket.error() == QAbstractSocket::SocketTimeoutError)
                    throw ESmtpError(Tr("Read timed out."));
                throw ESmtpError(Socket.errorString());
            }
        const QString line = QString::fromUtf8(Socket.readLine()).trimmed();
        Log(QStringLiteral("Recv"), line);
        bool ok = false;
        const int code = line.left(3).toInt(&ok);
        if (!ok || line.size() < 3)
            throw ESmtpError(SafeFormat(Tr("Invalid reply from the server: %s"), line));
        reply.Code = code;
        reply.Lines.append(line.mid(4));
        if (line.size() < 4 || line[3] != QLatin1Char('-'))
            return reply;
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
    conf.setCaCertificates(
        QSslConfiguration::systemCaCertificates() +
        QSslCertificate::fromPath(fRootFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString));
    const auto certs = QSslCertificate::fromPath(fCertFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    QFile keyFile(fKeyFile);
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
    if (Socket.waitForEncrypted(fReadTimeout))
        return;
    QStringList errors;
    for (const QSslError& e : Socket.sslHandshakeErrors())
        errors.append(e.errorString());
    if (errors.isEmpty())
        errors.append(Socket.error() == QAbstractSocket::SocketTimeoutError ? Tr("Read timed out.")
                                                                            : Socket.errorString());
    throw ESmtpError(errors.join(QLatin1Char(' ')));
}

void TmMailer::Authenticate(QSslSocket& Socket, const QStringList& Offered, bool Encrypted)
{
    const QString failed = Tr("Authentication Failed");
    // LOGIN and PLAIN reveal the password to anyone listening; without TLS they are used only when the caller
    // asked for no TLS at all, not when TLS was wanted and the server did not offer it.
    const bool clearTextAllowed = Encrypted || fUseTLS == stNone;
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

    const QByteArray user = fUserId.toUtf8();
    const QByteArray password = fPassword.toUtf8();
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
    if (fPort < 1 || fPort > 65535)
        throw ESmtpError(SafeFormat(Tr("Invalid port: %d"), fPort));
    const auto expect = [](const TReply& Reply, std::initializer_list<int> Codes) {
        for (int c : Codes)
            if (Reply.Code == c)
                return;
        throw ESmtpError(Reply.Text());
    };

    if (fUseTLS == stImplicit) {
        SetupTls(Socket);
        Socket.connectToHostEncrypted(fHost, quint16(fPort));
    } else {
        Socket.connectToHost(fHost, quint16(fPort));
    }
    if (!Socket.waitForConnected(fConnectTimeout))
        throw ESmtpError(Socket.error() == QAbstractSocket::SocketTimeoutError ? Tr("Connect timed out.")
                                                                               : Socket.errorString());
    Log(QStringLiteral("Stat"), QStringLiteral("Connected."));
    if (OnConnected)
        OnConnected(this);

    try {
        if (fUseTLS == stImplicit)
            WaitEncrypted(Socket);
        expect(ReadReply(Socket), {220});
        const QByteArray helo = fHeloName.toUtf8();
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

        if ((fUseTLS == stExplicit || fUseTLS == stRequired) && !Socket.isEncrypted()) {
            if (caps.contains(QLatin1String("STARTTLS"))) {
                expect(Command(Socket, "STARTTLS"), {220});
                SetupTls(Socket);
                Socket.startClientEncryption();
                WaitEncrypted(Socket);
                ehlo = Command(Socket, "EHLO " + helo);
                expect(ehlo, {250});
                caps = capabilities();
            } else if (fUseTLS == stRequired) {
                throw ESmtpError(Tr("The server does not offer STARTTLS."));
            }
        }

        if (!fUserId.isEmpty() && !fPassword.isEmpty()) {
            QStringList offered;
            for (const QString& cap : caps)
                if (cap.startsWith(QLatin1String("AUTH ")) || cap.startsWith(QLatin1String("AUTH=")))
                    offered += cap.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            Authenticate(Socket, offered, Socket.isEncrypted());
        }

        const bool eightBit = caps.contains(QLatin1String("8BITMIME")) &&
                              std::any_of(Message.begin(), Message.end(), [](char c) { return uchar(c) > 127; });
        expect(Command(Socket, "MAIL FROM:" + EnvelopeAddress(fFrom) + (eightBit ? " BODY=8BITMIME" : "")), {250});
        int accepted = 0;
        for (const QString& to : fRecipients + fCC + fBCC) {
            const TReply reply = Command(Socket, "RCPT TO:" + EnvelopeAddress(to));
            if (reply.Code == 250 || reply.Code == 251) {
                ++accepted;
                continue;
            }
            QString name, address;
            SplitAddress(to, name, address);
            DoFailedRecipient(address, reply.Code, reply.Text());
            if (fStopSending)
                break;
        }
        // Without any recipient the server's refusal of DATA tells why; after refused ones nothing is left to send.
        if (!fStopSending && (accepted > 0 || fErrorList.isEmpty())) {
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
            constexpr qsizetype chunk = 32 * 1024;
            for (qsizetype pos = 0; pos < data.size(); pos += chunk) {
                WriteData(Socket, data.mid(pos, chunk));
                Progress(std::min(pos + chunk, data.size()));
            }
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
    if (Socket.state() != QAbstractSocket::UnconnectedState)
        Socket.waitForDisconnected(fReadTimeout);
    Log(QStringLiteral("Stat"), QStringLiteral("Disconnected."));
    if (OnDisconnected)
        OnDisconnected(this);
}

QByteArray TmMailer::EnvelopeAddress(const QString& Address) const
{
    QString name, address;
    SplitAddress(Address, name, address);
    return '<' + address.toUtf8() + '>';
}

bool TmMailer::Send()
{
    fErrorList.clear();
    fStopSending = false;
    if (fUseTLS != stNone && !fTLSAvail) {
        fErrorList.append({seNoSecure, Tr("Error creating SSL session.")});
        LogSslLoadErrors();
        return false;
    }
    try {
        const QByteArray message = BuildMessage();
        QSslSocket socket;
        Dialogue(socket, message);
    } catch (const ESmtpError& e) {
        fErrorList.append({seSmtp, e.Message()});
    } catch (...) {
        fErrorList.append({seUnknown, Tr("Unknown or other error: Can not determine owner, other error, or the "
                                         "error can not be revealed.")});
    }
    return fErrorList.isEmpty();
}
