#pragma once

// QvStarter's mail settings for the error mail of an unattended run: a record of its own (QvMail's mail record in
// mail/MailData.h has attachments and zip options instead of the log switch and the enable switch), kept in
// section [Mail] of the starter's settings file.

#include "mail/SecTransfer.h"

#include <QString>

class TMemIniFile;

namespace QvStarter {

struct TMailData
{
    QString SMTP;
    QString Username;
    // The password as the settings file keeps it (encrypted, crypto/Crypt.h); empty when none. It stays so in
    // memory and is decoded only where it is used. A text that does not decode (damaged, or written under another
    // key) is written back as it is until a new password is set, so that it is never erased unseen.
    QString StoredPwd;
    QString Sender; // an address, or a display name when it holds no "@"
    QString ReplyTo;
    QString Recipients; // comma text
    QString Subject;    // empty: the default subject of the error mail
    int Port = 25;
    TSecTransfer SecureMode = stNone;
    bool WriteLog = false; // write the SMTP protocol log; not stored
    bool Enabled = false;  // send error mails

    // The password in plain text (empty for none), in a string of the caller's own that the caller wipes
    // (platform/SecretMemory.h) once it is used. A stored text that does not decode is no password: empty.
    QString Password() const;
    // A new password (empty for none); it replaces an unreadable stored one.
    void SetPassword(const QString& APwd);
    // All texts empty, port 25, no TLS, no log, not enabled.
    static TMailData DefaultValues() { return TMailData(); }

    bool operator==(const TMailData&) const = default;
};

// The keys of Section in this order: SMTP, Port, Username, Password (the stored password string), Sender (default
// "QvStarter"), ReplyTo, Recipients, Subject (default the translated "QvStarter error report"), UseTLS (0-3),
// Enabled. A port outside 1-65535 and a UseTLS outside 0-3 read as the defaults; Enabled reads as false without
// a server or without recipients. MailData's other fields stay.
void LoadStarterMailData(const TMemIniFile& IniFile, const QString& Section, TMailData& MailData);
// Erases Section and writes the keys above.
void SaveStarterMailData(TMemIniFile& IniFile, const QString& Section, const TMailData& MailData);

} // namespace QvStarter
