/*
 * Checks the raw bytes that BuildMailMessage produces from a TMailMessage filled in by hand, with
 * no server involved. The tests cover the header block, the choice between 8bit and base64 for
 * text, and the parts made from attached files. The expected strings are exact, down to header
 * order and CRLF line ends, so a change in the output's layout shows up here even where a mail
 * reader would accept it.
 */
#include "mail/MailMessage.h"

#include "foundation/QvError.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The header block: everything before the first empty line.
QByteArray Headers(const QByteArray& Message)
{
    // The + 2 keeps the CRLF that ends the last header and drops the one that forms the empty
    // line: for "A: 1\r\n\r\nx" the result is "A: 1\r\n".
    return Message.left(Message.indexOf("\r\n\r\n") + 2);
}

TEST(MailMessage, HeadersWithTheClocksDate)
{
    const TFakeClock clock(2031, 5, 6, 10, 30, 15);
    TMailMessage message;
    // The comma would otherwise separate two addresses, so the expected From has the name in
    // quotes.
    message.From = "Backup, Office <backup@example.org>";
    message.Recipients = {"a@example.org", "Jörg <joerg@example.org>"};
    message.CC = {"c@example.org"};
    message.Subject = "Sicherung fertig";
    message.Priority = mpHigh;
    message.ExtraHeaders = {{"Reply-To", "Jörg <joerg@example.org>"}, {"X-Run", "Grüße"}};
    message.Body = {"done"};

    // Built from local time, so the expected UTC offset follows the machine's time zone instead of
    // being fixed in the test.
    const QByteArray date = QDateTime(QDate(2031, 5, 6), QTime(10, 30, 15)).toString(Qt::RFC2822Date).toLatin1();
    EXPECT_TRUE(date.contains("06 May 2031 10:30:15")) << date.constData();
    EXPECT_EQ(Headers(BuildMailMessage(message)), "From: \"Backup, Office\" <backup@example.org>\r\n"
                                                  "To: a@example.org, =?utf-8?B?SsO2cmc=?= <joerg@example.org>\r\n"
                                                  "Cc: c@example.org\r\n"
                                                  "Subject: Sicherung fertig\r\n"
                                                  "Date: " +
                                                      date +
                                                      "\r\n"
                                                      "X-Priority: 2\r\n"
                                                      "Reply-To: =?utf-8?B?SsO2cmc=?= <joerg@example.org>\r\n"
                                                      "X-Run: =?utf-8?B?R3LDvMOfZQ==?=\r\n"
                                                      "MIME-Version: 1.0\r\n"
                                                      "Content-Type: text/plain; charset=iso-8859-1\r\n"
                                                      "Content-Transfer-Encoding: 8bit\r\n");

    // Normal priority writes no X-Priority, no recipients no To.
    message.Priority = mpNormal;
    message.Recipients.clear();
    const QByteArray headers = Headers(BuildMailMessage(message));
    EXPECT_FALSE(headers.contains("X-Priority"));
    // The leading CRLF ties the match to the start of a line; a bare "To:" would also be found in
    // the Reply-To header.
    EXPECT_FALSE(headers.contains("\r\nTo:"));
}

TEST(MailMessage, TextTravelsAs8BitOnlyWhenItFits)
{
    struct Case
    {
        const char* Name;
        QStringList Body;
        QByteArray Encoding;
    };
    const Case cases[] = {
        {"short lines", {"one", "two"}, "8bit"},
        {"a line over 998 bytes", {QString(999, 'x')}, "base64"},
        {"a NUL", {QString("a") + QChar(0) + "b"}, "base64"},
    };
    for (const Case& c : cases) {
        TMailMessage message;
        message.ContentType = ctUtf8;
        message.Body = c.Body;
        const QByteArray text = BuildMailMessage(message);
        EXPECT_TRUE(text.contains("Content-Transfer-Encoding: " + c.Encoding + "\r\n")) << c.Name;
        // Only 8bit leaves the body readable in the message, with a CRLF after each line, the last
        // included.
        if (c.Encoding == "8bit") {
            EXPECT_TRUE(text.endsWith("\r\n\r\none\r\ntwo\r\n")) << c.Name;
        }
    }
}

TEST(MailMessage, Attachments)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("run.log");
    WriteBytes(log, "line 1\nline 2");
    const QString utf16 = dir.filePath("wide.txt");
    // The explicit length is needed because the data holds NULs: without it the array would end
    // after 3 of the 8 bytes.
    WriteBytes(utf16, QByteArray("\xFF\xFEL\0o\0g\0", 8));

    TMailMessage message;
    message.Body = {"see attached"};
    message.AttachedFiles = {log + "|text/plain", "  ", utf16};
    const QByteArray text = BuildMailMessage(message);
    EXPECT_TRUE(text.contains("Content-Type: multipart/mixed; boundary=\""));
    // The file has a bare LF and no final line end; as 8bit text both lines come out ended by
    // CRLF.
    EXPECT_TRUE(text.contains("Content-Type: text/plain; name=\"run.log\"\r\n"
                              "Content-Disposition: attachment; filename=\"run.log\"\r\n"
                              "Content-Transfer-Encoding: 8bit\r\n\r\nline 1\r\nline 2\r\n"));
    // Text with NULs would be corrupted as 8bit.
    EXPECT_TRUE(text.contains("filename=\"wide.txt\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                              QByteArray("\xFF\xFEL\0o\0g\0", 8).toBase64() + "\r\n"));
    // Three entries give two parts, since the blank one is skipped.
    EXPECT_EQ(text.count("Content-Disposition: attachment"), 2);

    message.AttachedFiles = {dir.filePath("missing.log")};
    EXPECT_THROW(BuildMailMessage(message), EQvError);
}

} // namespace
