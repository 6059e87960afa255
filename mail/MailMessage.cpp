/*
 * Builds a complete mail as bytes in memory, first refusing header values that hold line breaks,
 * then writing the header lines and the body. The body is made of entities, each a byte string
 * with its own content headers, an empty line and its data, so an entity can follow the mail's
 * headers directly or be nested in a multipart. With attachments, the text entity becomes the
 * first part of a multipart/mixed. The header encoders do not look for line breaks themselves and
 * rely on the check made before them.
 */
#include "mail/MailMessage.h"

#include "foundation/Clock.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/QvError.h"
#include "foundation/Translate.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUuid>

namespace {

const QByteArray CRLF = QByteArrayLiteral("\r\n");
// SMTP limits a line to 998 bytes plus CRLF; longer lines cannot travel as 8bit.
constexpr qsizetype MaxLineLength = 998;

bool IsPlainAscii(const QString& Text)
{
    // A tab or other control character also counts as not plain, so such a text gets encoded.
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
    // "Ü" is C3 9C in UTF-8 and becomes "=?utf-8?B?w5w=?=".
    return "=?utf-8?B?" + Text.toUtf8().toBase64() + "?=";
}

QByteArray EncodeAddress(const QString& Text)
{
    QString name, address;
    SplitMailAddress(Text, name, address);
    if (name.isEmpty())
        return address.toUtf8();
    QByteArray encodedName = EncodeHeaderText(name);
    // Unquoted, the comma in "Doe, J. <j@host>" would end one address and start another. Only
    // plain names are quoted, since an encoded word inside quotes is not decoded by mail readers.
    // Backslashes are doubled before the quotes are escaped; the other order would double the
    // backslashes just added.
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
    // Encoding the whole of "Jürgen <j@host>" would hide the address, so only its name part is
    // encoded.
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
            // A CRLF pair counts as one line end, so "a\r\nb\rc\n" gets three CRLFs, not four.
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
        // The length leaves out the CRLF: 998 bytes pass, 999 do not. A last line without CRLF is
        // measured up to the end of the data.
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
    // MIME allows 76 characters in a base64 line, which carry 57 bytes. Empty data gives no line
    // at all.
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + CRLF;
    return out;
}

// One MIME entity: its headers, an empty line and the body. Text goes as 8bit when it fits, else as base64.
QByteArray TextEntity(const QByteArray& ContentType, const QByteArray& Text, const QByteArray& ExtraHeaders = {})
{
    // The 8bit test counts on CRLF line ends, so the conversion comes first. The body ends with a
    // line break even when Text is empty. ExtraHeaders, when given, must end with CRLF, because
    // the next CRLF is the empty line that closes the headers.
    QByteArray body = ToCrlf(Text);
    if (!body.endsWith(CRLF))
        body += CRLF;
    const bool as8Bit = Fits8Bit(body);
    return "Content-Type: " + ContentType + CRLF + "Content-Transfer-Encoding: " + (as8Bit ? "8bit" : "base64") + CRLF +
           ExtraHeaders + CRLF + (as8Bit ? body : Base64Lines(Text));
}

QByteArray NewBoundary()
{
    // "_" is not in the base64 alphabet, so a base64 body cannot contain the boundary. The fresh
    // UUID keeps the boundaries of nested multiparts apart, and with 32 hex digits the length is
    // 37, within MIME's limit of 70.
    return "=_qv_" + QUuid::createUuid().toByteArray(QUuid::Id128);
}

QByteArray Multipart(const QByteArray& SubType, const QByteArrayList& Parts)
{
    const QByteArray boundary = NewBoundary();
    // The quotes are needed because the boundary contains "=", which a bare parameter value may
    // not hold.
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
    // One character above U+00FF, such as the euro sign, switches the whole entity to UTF-8, since
    // an entity has a single charset.
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return TextEntity(QByteArray("text/") + SubType + "; charset=utf-8", text.toUtf8());
    return TextEntity(QByteArray("text/") + SubType + "; charset=iso-8859-1", text.toLatin1());
}

QByteArray BuildTextPart(const TMailMessage& Message)
{
    switch (Message.ContentType) {
    case ctUtf8:
        return TextEntity("text/plain; charset=utf-8", Message.Body.join(QLatin1Char('\n')).toUtf8());
    case ctHtml:
        if (Message.Body.isEmpty())
            return Latin1OrUtf8Entity("html", Message.HTMLBody);
        // The order matters: mail readers show the last alternative they can handle, so HTML comes
        // after the plain text.
        return Multipart("alternative",
                         {Latin1OrUtf8Entity("plain", Message.Body), Latin1OrUtf8Entity("html", Message.HTMLBody)});
    case ctAscii:
        break;
    }
    return Latin1OrUtf8Entity("plain", Message.Body);
}

QByteArray BuildAttachmentPart(const QString& Line)
{
    // The first bar ends the path. "a.bin|pdf" gives application/pdf, "a.bin|text/csv" is taken as
    // it stands, and "a.txt|" falls back to the type found by the extension.
    const qsizetype bar = Line.indexOf(QLatin1Char('|'));
    const QString fileName = bar < 0 ? Line : Line.left(bar);
    QString type = bar < 0 ? QString() : Line.mid(bar + 1).trimmed();
    if (type.isEmpty())
        type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    else if (!type.contains(QLatin1Char('/')))
        type = QStringLiteral("application/") + type;

    QFile file(fileName);
    // One unreadable attachment stops the whole message; it is not left out silently.
    if (!file.open(QIODevice::ReadOnly))
        throw EQvError(file.errorString());
    const QByteArray data = file.readAll();

    // The name is placed between double quotes below, and one inside it would end the value early.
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

} // namespace

void SplitMailAddress(const QString& Text, QString& Name, QString& Address)
{
    // The address may not contain angle brackets, so the last pair counts: "A <b> <c@d>" gives the
    // name "A <b>" and the address "c@d". "<c@d>" gives an empty name.
    static const QRegularExpression re(QStringLiteral("^\\s*(.*?)\\s*<([^<>]*)>\\s*$"));
    const auto m = re.match(Text);
    if (m.hasMatch()) {
        Name = m.captured(1);
        // A lone quote character both starts and ends with a quote; the size test keeps it as the
        // name.
        if (Name.size() >= 2 && Name.startsWith(QLatin1Char('"')) && Name.endsWith(QLatin1Char('"')))
            Name = Name.mid(1, Name.size() - 2);
        Address = m.captured(2).trimmed();
    } else {
        Name.clear();
        Address = Text.trimmed();
    }
}

QString LineBreakFault(const QString& What, const QString& Value)
{
    if (!Value.contains(QLatin1Char('\r')) && !Value.contains(QLatin1Char('\n')) && !Value.contains(QChar(0)))
        return {};
    // The value is shown with the characters made visible, so that the user sees where it breaks.
    QString shown = Value;
    shown.replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QChar(0), QLatin1String("\\0"));
    return SafeFormat(Tr("Invalid character (line break or NUL) in %s: %s"), What, shown);
}

QString LineBreakFault(const TMailMessage& Message)
{
    // The first fault in this order is the one reported. The body is left out, since line breaks
    // are normal there.
    QList<QPair<QString, QString>> values{{Tr("sender"), Message.From}, {Tr("subject"), Message.Subject}};
    for (const QString& a : Message.Recipients)
        values.append({Tr("recipient"), a});
    for (const QString& a : Message.CC)
        values.append({Tr("Cc recipient"), a});
    for (const auto& header : Message.ExtraHeaders) {
        // The name is checked before its value, so a broken name is reported as such and never
        // ends up in the label of the next entry.
        values.append({Tr("header name"), header.first});
        values.append({Tr("header") + QLatin1Char(' ') + header.first, header.second});
    }
    for (const QString& line : Message.AttachedFiles)
        values.append({Tr("attachment"), line});
    for (const auto& value : values)
        if (QString fault = LineBreakFault(value.first, value.second); !fault.isEmpty())
            return fault;
    return {};
}

QByteArray BuildMailMessage(const TMailMessage& Message)
{
    // Must come before any header is put together, as the values are joined into the lines below.
    if (const QString fault = LineBreakFault(Message); !fault.isEmpty())
        throw EQvError(fault);
    QByteArray head;
    head += "From: " + EncodeAddress(Message.From) + CRLF;
    // An address header needs at least one address, so an empty list writes no line.
    if (!Message.Recipients.isEmpty())
        head += "To: " + EncodeAddressList(Message.Recipients) + CRLF;
    if (!Message.CC.isEmpty())
        head += "Cc: " + EncodeAddressList(Message.CC) + CRLF;
    head += "Subject: " + EncodeHeaderText(Message.Subject) + CRLF;
    head += "Date: " + Clock::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + CRLF;
    // The enumerators count from 0: mpHighest gives 1 and mpLowest 5.
    if (Message.Priority != mpNormal)
        head += "X-Priority: " + QByteArray::number(int(Message.Priority) + 1) + CRLF;
    for (const auto& header : Message.ExtraHeaders)
        head += header.first.toLatin1() + ": " + EncodeHeaderValue(header.second) + CRLF;
    head += "MIME-Version: 1.0" + CRLF;

    const QStringList& attached = Message.AttachedFiles;
    // No empty line is added to head here: the entity begins with its Content-Type line, which
    // continues the mail's headers.
    if (attached.isEmpty())
        return head + BuildTextPart(Message);
    QByteArrayList parts{BuildTextPart(Message)};
    // Blank entries add no part, but a list of only blank ones still gives a multipart/mixed,
    // holding just the text.
    for (const QString& line : attached)
        if (!line.trimmed().isEmpty())
            parts.append(BuildAttachmentPart(line));
    return head + Multipart("mixed", parts);
}
