#pragma once

// The MIME message of a mail, built from its parts without any connection: headers (addresses and texts
// encoded where they hold more than printable ASCII, the Date from the clock), the text part by content type
// and the attached files. The mailer sends what this builds; tests read it directly.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Kind of the message body.
enum TContentType {
    ctAscii, // plain text, ISO-8859-1
    ctHtml,  // HTML, with the plain text as alternative when there is any
    ctUtf8   // plain text, UTF-8
};

// Priority of a message, written as "X-Priority" 1 (highest) to 5 (lowest).
enum TMessagePriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };

struct TMailMessage
{
    // Addresses are "user@host" or "Display Name <user@host>".
    QString From;
    QStringList Recipients;
    QStringList CC;
    QString Subject;
    TMessagePriority Priority = mpNormal;
    // Name and value, in the order they were added.
    QList<QPair<QString, QString>> ExtraHeaders;
    QStringList Body;
    QStringList HTMLBody;
    TContentType ContentType = ctAscii;
    // One file path per entry, optionally followed by "|" and a content type; blank entries are skipped.
    QStringList AttachedFiles;
};

// A CR, LF or NUL in an address or a header text would end the header line or the SMTP command early and let the
// rest pass as headers or commands of their own. LineBreakFault gives the error text for Value, which What names
// ("sender", ...), when it holds one of them, and an empty text otherwise; the second form checks every address,
// header and attachment line of Message.
QString LineBreakFault(const QString& What, const QString& Value);
QString LineBreakFault(const TMailMessage& Message);

// The whole message, headers and body, with CRLF line ends. Throws EQvError with the system's text when an
// attached file cannot be read or an address or header holds a line break (LineBreakFault).
QByteArray BuildMailMessage(const TMailMessage& Message);

// Splits "Display Name <user@host>" into name and address; a bare address has no name.
void SplitMailAddress(const QString& Text, QString& Name, QString& Address);
