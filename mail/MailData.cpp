/*
 * Moves the mail-report settings between an ini section and a TMailData. Loading fills the
 * structure field by field and then settles values that depend on each other: the log mode on the
 * old key, the zip mode on its password. Saving erases the section and writes it anew. Attachments
 * are one comma list in memory but numbered keys in the file, and both passwords pass through the
 * stored-password coding in each direction.
 */
#include "mail/MailData.h"

#include "crypto/Crypt.h"
#include "platform/MemIniFile.h"

namespace {

constexpr int MaxAttachments = 10;

// A stored password that does not decode is none.
QByteArray ReadPassword(const TMemIniFile& IniFile, const QString& Section, const QString& Ident)
{
    return DecodeStoredPassword(IniFile.ReadString(Section, Ident, QString()));
}

// The value of Ident when it lies in 0..Max, else 0.
int ReadChoice(const TMemIniFile& IniFile, const QString& Section, const QString& Ident, int Max)
{
    const int value = IniFile.ReadInteger(Section, Ident, 0);
    return value >= 0 && value <= Max ? value : 0;
}

} // namespace

void InitMailData(TMailData& MailData)
{
    MailData = TMailData();
}

void LoadMailData(const TMemIniFile& IniFile, const QString& Section, TMailData& MailData)
{
    const auto read = [&](const char* Ident) { return IniFile.ReadString(Section, QString::fromLatin1(Ident), {}); };
    MailData.SMTP = read("SMTP");
    const int port = IniFile.ReadInteger(Section, QStringLiteral("Port"), 25);
    MailData.Port = port >= 1 && port <= 65535 ? port : 25;
    MailData.Username = read("Username");
    // The login password is text and goes through UTF-8 both here and in SaveMailData; CryptKey
    // stays as raw bytes.
    MailData.Password = QString::fromUtf8(ReadPassword(IniFile, Section, QStringLiteral("Password")));
    MailData.Sender = read("Sender");
    MailData.ReplyTo = read("ReplyTo");
    MailData.Recipients = read("Recipients");
    MailData.Subject = read("Subject");
    MailData.SecureMode = static_cast<TSecTransfer>(ReadChoice(IniFile, Section, QStringLiteral("UseTLS"), stImplicit));
    MailData.LogMode = static_cast<TMailMode>(ReadChoice(IniFile, Section, QStringLiteral("AttachLog"), mmError));
    // AttachLog missing, 0 or out of range all arrive here as mmNone, so SendLog decides for each:
    // AttachLog=7 with SendLog=1 gives mmAlways, while AttachLog=2 stays mmError.
    if (MailData.LogMode == mmNone && IniFile.ReadBool(Section, QStringLiteral("SendLog"), false))
        MailData.LogMode = mmAlways;
    MailData.ZipMode = static_cast<TZipMode>(ReadChoice(IniFile, Section, QStringLiteral("AsZip"), zmEncrypt));
    MailData.CryptKey = ReadPassword(IniFile, Section, QStringLiteral("Encrypt"));
    // Needs both ZipMode and CryptKey to be read already.
    if (MailData.CryptKey.isEmpty() && MailData.ZipMode == zmEncrypt)
        MailData.ZipMode = zmYes;
    QStringList attachments;
    // Gaps are allowed: Attachment0 and Attachment3 alone give a list of two, which saving
    // renumbers to 0 and 1.
    for (int i = 0; i < MaxAttachments; ++i) {
        const QString file = IniFile.ReadString(Section, QStringLiteral("Attachment%1").arg(i), QString());
        if (!file.isEmpty())
            attachments.append(file);
    }
    MailData.Attachments = attachments.join(u',');
}

void SaveMailData(TMemIniFile& IniFile, const QString& Section, const TMailData& MailData)
{
    // Without this, a shorter attachment list would leave old AttachmentN keys behind, and a
    // leftover SendLog would turn a saved mmNone into mmAlways on the next load.
    IniFile.EraseSection(Section);
    const auto write = [&](const QString& Ident, const QString& Value) { IniFile.WriteString(Section, Ident, Value); };
    write(QStringLiteral("SMTP"), MailData.SMTP);
    IniFile.WriteInteger(Section, QStringLiteral("Port"), MailData.Port);
    write(QStringLiteral("Username"), MailData.Username);
    write(QStringLiteral("Password"), EncodeStoredPassword(MailData.Password.toUtf8()));
    write(QStringLiteral("Sender"), MailData.Sender);
    write(QStringLiteral("ReplyTo"), MailData.ReplyTo);
    write(QStringLiteral("Recipients"), MailData.Recipients);
    write(QStringLiteral("Subject"), MailData.Subject);
    IniFile.WriteInteger(Section, QStringLiteral("UseTLS"), MailData.SecureMode);
    IniFile.WriteInteger(Section, QStringLiteral("AttachLog"), MailData.LogMode);
    IniFile.WriteInteger(Section, QStringLiteral("AsZip"), MailData.ZipMode);
    write(QStringLiteral("Encrypt"), EncodeStoredPassword(MailData.CryptKey));
    // Counts only the items written: "a.txt, ,b.txt" gives Attachment0=a.txt and
    // Attachment1=b.txt.
    int n = 0;
    for (const QString& item : MailData.Attachments.split(u',')) {
        const QString file = item.trimmed();
        if (!file.isEmpty())
            write(QStringLiteral("Attachment%1").arg(n++), file);
    }
}
