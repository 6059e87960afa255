#pragma once

#include "mail/SecTransfer.h"

#include <QByteArray>
#include <QString>

class TMemIniFile;

// When a backup job sends its mail report, and when the log goes with it.
enum TMailMode { mmNone, mmAlways, mmError };

// How the attached log is packed: not at all, as a zip file, as an encrypted zip file.
enum TZipMode { zmNo, zmYes, zmEncrypt };

// The mail-report settings of a backup job. The report is sent by the main program from the job's [Mail] section;
// these settings are only kept here.
struct TMailData
{
    QString SMTP;     // mail server host
    QString Username; // login user
    QString Password; // login password
    QString Sender;   // an address, or a display name when it holds no "@"
    QString ReplyTo;
    // Comma list; an entry starting with "#" receives mail only after errors, one starting with "*" none.
    QString Recipients;
    QString Subject;     // may hold placeholders
    QString Attachments; // comma list of further files, at most 10
    QByteArray CryptKey; // password of the encrypted zip of the log
    int Port = 25;
    TSecTransfer SecureMode = stNone;
    TMailMode LogMode = mmNone;
    TZipMode ZipMode = zmNo;

    bool operator==(const TMailData&) const = default;
};

void InitMailData(TMailData& MailData);

// Reads the settings from Section: keys SMTP, Port, Username, Password, Sender, ReplyTo, Recipients, Subject,
// UseTLS (0-3), AttachLog (0-2), SendLog, AsZip (0-2), Encrypt and Attachment0 .. Attachment9. The two passwords are
// stored password strings (crypto/Crypt.h). Numbers outside their range read as the defaults; a true SendLog
// (older files) without AttachLog means mmAlways; an encrypted zip without a password becomes a plain zip. A
// stored password that does not decode reads as empty.
void LoadMailData(const TMemIniFile& IniFile, const QString& Section, TMailData& MailData);
// Erases Section and writes the keys in the order above (without SendLog), one AttachmentN per non-empty item of
// Attachments.
void SaveMailData(TMemIniFile& IniFile, const QString& Section, const TMailData& MailData);
