/*
 * Moves the mail settings between a TMailData record and one section of a settings file. The
 * password travels in its stored form both ways; only Password and SetPassword convert it. Loading
 * replaces unusable numbers by defaults, while saving writes the fields as they are.
 */
#include "qvstarter/StarterMailData.h"

#include "crypto/Crypt.h"
#include "foundation/Translate.h"
#include "platform/MemIniFile.h"

namespace QvStarter {

QString TMailData::Password() const
{
    // A text that fails to decode gives the same empty result as no password, and StoredPwd is
    // left untouched.
    return TryDecodeStoredPasswordText(StoredPwd).value_or(QString());
}

void TMailData::SetPassword(const QString& APwd)
{
    StoredPwd = EncodeStoredPasswordText(APwd);
}

void LoadStarterMailData(const TMemIniFile& IniFile, const QString& Section, TMailData& MailData)
{
    const auto read = [&](const char* Ident, const QString& Default = QString()) {
        return IniFile.ReadString(Section, QString::fromLatin1(Ident), Default);
    };
    MailData.SMTP = read("SMTP");
    const int port = IniFile.ReadInteger(Section, QStringLiteral("Port"), 25);
    // 587 stays, while 0 or 70000 becomes 25.
    MailData.Port = port >= 1 && port <= 65535 ? port : 25;
    MailData.Username = read("Username");
    MailData.StoredPwd = read("Password");
    MailData.Sender = read("Sender", QStringLiteral("QvStarter"));
    MailData.ReplyTo = read("ReplyTo");
    MailData.Recipients = read("Recipients");
    MailData.Subject = read("Subject", Tr("QvStarter error report"));
    const int secure = IniFile.ReadInteger(Section, QStringLiteral("UseTLS"), stNone);
    // The range is checked on the integer before the cast, so a 7 in the file becomes stNone and
    // not a value outside the enumeration.
    MailData.SecureMode = secure >= stNone && secure <= stImplicit ? static_cast<TSecTransfer>(secure) : stNone;
    // Needs SMTP and Recipients from the reads above, so it must stay after them.
    MailData.Enabled = IniFile.ReadBool(Section, QStringLiteral("Enabled"), false) && !MailData.SMTP.isEmpty() &&
                       !MailData.Recipients.isEmpty();
}

void SaveStarterMailData(TMemIniFile& IniFile, const QString& Section, const TMailData& MailData)
{
    // Clears keys that are not written below, so no outdated entry survives in the section.
    IniFile.EraseSection(Section);
    const auto write = [&](const char* Ident, const QString& Value) {
        IniFile.WriteString(Section, QString::fromLatin1(Ident), Value);
    };
    write("SMTP", MailData.SMTP);
    IniFile.WriteInteger(Section, QStringLiteral("Port"), MailData.Port);
    write("Username", MailData.Username);
    write("Password", MailData.StoredPwd);
    write("Sender", MailData.Sender);
    write("ReplyTo", MailData.ReplyTo);
    write("Recipients", MailData.Recipients);
    write("Subject", MailData.Subject);
    IniFile.WriteInteger(Section, QStringLiteral("UseTLS"), MailData.SecureMode);
    IniFile.WriteBool(Section, QStringLiteral("Enabled"), MailData.Enabled);
}

} // namespace QvStarter
