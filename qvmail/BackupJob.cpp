/*
 * Translates the settings of a mail backup between memory and an INI task file. For writing,
 * WriteBackupJob opens the file, WriteJob fills its sections, decides whether the file must be
 * private and saves it, and any exception on that way ends as one reported error. For reading,
 * LoadJobSettings and NewJobSettings both go through ReadJobSettings, one with the file and one
 * with an empty INI, so a missing key and a new job get the same defaults. Some values are stored
 * in another form than they have in memory, so a change to a writer needs the matching change in
 * ReadJobSettings.
 */
#include "qvmail/BackupJob.h"

#include "crypto/Crypt.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramInfo.h"
#include "foundation/QvIntegration.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/UnicodeIniFile.h"
#include "platform/FolderFiles.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace QvMail {

namespace {

const QString UnicodeSect = QStringLiteral("Unicode");
const QString GlobalSect = QStringLiteral("Global");
const QString MailSect = QStringLiteral("Mail");
const QString DirFilterSect = QStringLiteral("DirFilter");
// The two folder sections of a job: the profile itself and its calendar folder. WriteJob stores
// their number as DirCount, which must grow with any further section.
const QString ProfileSect = QStringLiteral("Dir000");
const QString CalendarSect = QStringLiteral("Dir001");

// Folders of a profile that hold caches, logs and data that Thunderbird rebuilds by itself.
const QString DefaultDirMasks = QStringLiteral("*cache*,log*,crash*,calendar-data,backup,datareporting");
// Also one of the masks in DefaultDirMasks: the profile's section leaves this folder out, and it
// is backed up only through its own section.
const QString CalendarDir = QStringLiteral("calendar-data");
// The log kinds of the "Log file" group: "Short" and "Long".
constexpr int LogKindCount = 2;

// The main program reads a double quote in a note as the end of the value, so the note keeps "#" in its place.
QString EncodeNote(const QString& Note)
{
    return ReplaceChar(Note, u'"', u'#');
}

QString DecodeNote(const QString& Note)
{
    // Every "#" becomes a quote, so the default note, stored between two "#", is shown in double
    // quotes.
    return ReplaceChar(Note, u'#', u'"');
}

QString OwnFileVersion()
{
    TFileVersionInfo info;
    ReadFileVersionInfo(ProgramExePath(), info);
    return info.Version;
}

QString WithoutTrailingDelimiter(const QString& Path)
{
    // Trimming the root "/" leaves nothing, which would no longer name a folder, so the delimiter
    // is put back. An empty path stays empty.
    const QString dir = TrimTrailingChar(Path, PathDelim);
    return dir.isEmpty() && !Path.isEmpty() ? QString(PathDelim) : dir;
}

void WriteGlobalFirstGroup(TUnicodeIniFile& Ini, const TMailJobSettings& Settings, bool Unattended,
                           const TQvMailOptions& Options)
{
    Ini.WriteBool(GlobalSect, QStringLiteral("FtpBackup"), false);
    // The override goes into the file only; Settings.Destination keeps what the user typed.
    const bool otherDest = Unattended && !Options.BuDir.isEmpty();
    Ini.WriteString(GlobalSect, QStringLiteral("Destination"), otherDest ? Options.BuDir : Settings.Destination);
    Ini.WriteString(GlobalSect, QStringLiteral("Note"), EncodeNote(Settings.Note));
    Ini.WriteString(GlobalSect, QStringLiteral("DriveId"),
                    Settings.DriveId.isEmpty() ? GetDriveTemplate() : Settings.DriveId);
    Ini.WriteInteger(GlobalSect, QStringLiteral("SendMail"), Settings.MailMode);
}

void WriteGlobalSecondGroup(TUnicodeIniFile& Ini, const TMailJobSettings& Settings, bool Unattended,
                            const TQvMailOptions& Options)
{
    const auto writeInt = [&](const char* Ident, int Value) {
        Ini.WriteInteger(GlobalSect, QString::fromLatin1(Ident), Value);
    };
    // The constants in this group are written on every save, so a different value in an existing
    // job is replaced. BackupCount is not written here, which leaves the main program's counter in
    // an existing job alone.
    writeInt("DeleteFile", 0);
    writeInt("DeleteDirs", 0);
    writeInt("Verify", 0);
    writeInt("UseVss", 0);
    writeInt("Compress", Settings.NoCompression ? 0 : 1);
    writeInt("CompressAsZip", 1);
    Ini.WriteString(GlobalSect, QStringLiteral("NoCompTypes"), QString::fromLatin1(DefaultNoCompTypes));
    // One key holds both the switch and the mode: 0 is off, a positive number is the mode. Encrypt
    // with CryptMode 2 writes 2 and is read back as both; CryptMode 0 would be read back as no
    // encryption, so a caller that sets Encrypt must also set a mode.
    writeInt("Encrypt", Settings.Encrypt ? Settings.CryptMode : 0);
    writeInt("FixPassword", Settings.FixPassword ? 1 : 0);
    Ini.WriteString(GlobalSect, QStringLiteral("Password"), EncodeStoredPassword(Settings.CryptPwd));
    // The file counts log kinds from 1, the window from 0: LogKind 1 is stored as 2.
    // Options.LogMode is already in the file's numbering and is written unchanged; a negative one
    // means no override.
    writeInt("LogFile", Unattended && Options.LogMode >= 0 ? Options.LogMode : Settings.LogKind + 1);
    Ini.WriteString(GlobalSect, QStringLiteral("LogName"),
                    AddPathDelimiter(Options.LogDir) + QStringLiteral("%taskname%") + QStringLiteral(".log"));
    writeInt("Timespan", 2);
    writeInt("IgnoreDst", 1);
    writeInt("AllowJunctions", 0);
    writeInt("FollowJunctions", 0);
    writeInt("ScanDirectories", 0);
    writeInt("NoWriteCache", 0);
    writeInt("TimestampFile", 0);
    writeInt("SkipUnavailDir", 0);
    writeInt("DestMode", 0);
    writeInt("SyncMode", Settings.SyncMode);
    // Stored as it is even when SyncMode is 0; ReadJobSettings then ignores it.
    writeInt("UseRecycler", Settings.UseRecycler ? 1 : 0);
    writeInt("CopySummary", 0);
    writeInt("CopyPermissions", 0);
    writeInt("CreationTime", 1);
    writeInt("EmptyDirs", 1);
    writeInt("ClearDest", 0);
    writeInt("ArchBit", 0);
    writeInt("UseArch", 0);
    writeInt("OnlyArch", 0);
}

// Writes the masks as Mask000, Mask001, ... and their Count. Masks of a longer former list are removed, so that
// no reader that overlooks Count excludes folders the user no longer asked for.
void WriteDirFilter(TUnicodeIniFile& Ini, const QStringList& Masks)
{
    // The number has at least three digits. The six default masks become Mask000 to Mask005 with
    // Count 6.
    for (qsizetype i = 0; i < Masks.size(); ++i)
        Ini.WriteString(DirFilterSect, QStringLiteral("Mask%1").arg(i, 3, 10, QChar(u'0')), Masks[i]);
    Ini.WriteInteger(DirFilterSect, QStringLiteral("Count"), static_cast<int>(Masks.size()));
    static const QRegularExpression maskKey(QStringLiteral("^Mask(\\d{3,})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const QString& key : Ini.ReadSection(DirFilterSect)) {
        const QRegularExpressionMatch match = maskKey.match(key);
        bool ok = false;
        const qsizetype index = match.hasMatch() ? match.captured(1).toLongLong(&ok) : -1;
        // With Count 6, a leftover Mask006 goes because its index 6 is past the end. A number too
        // large to convert goes too, while keys that do not match the pattern, such as Count,
        // stay.
        if (match.hasMatch() && (!ok || index >= Masks.size()))
            Ini.DeleteKey(DirFilterSect, key);
    }
}

// The keys of a [DirNNN] section from Enabled to SubCount; Filter only where FilterText is given.
void WriteDirSection(TUnicodeIniFile& Ini, const QString& Section, bool Enabled, const QString& Source, int FilterMode,
                     const QString* FilterText, const QString& Exclude, const QString& DirFilter)
{
    const auto writeInt = [&](const char* Ident, int Value) {
        Ini.WriteInteger(Section, QString::fromLatin1(Ident), Value);
    };
    writeInt("Enabled", Enabled ? 1 : 0);
    Ini.WriteString(Section, QStringLiteral("Source"), Source);
    Ini.WriteString(Section, QStringLiteral("Volume"), QString());
    writeInt("Regular", 0);
    writeInt("FilterMode", FilterMode);
    // A null FilterText differs from an empty one: nothing is written, and a Filter key already in
    // the section keeps its value.
    if (FilterText)
        Ini.WriteString(Section, QStringLiteral("Filter"), *FilterText);
    writeInt("ExtRegular", 0);
    writeInt("ExtFilterMode", 0);
    Ini.WriteString(Section, QStringLiteral("ExtFilter"), QStringLiteral("*"));
    writeInt("Attributes", 0);
    writeInt("SyncCount", 0);
    writeInt("BackupMode", 1);
    Ini.WriteString(Section, QStringLiteral("Exclude"), Exclude);
    Ini.WriteString(Section, QStringLiteral("DirFilter"), DirFilter);
    writeInt("IncludeDirs", 0);
    writeInt("SubCount", 0);
}

void WriteJob(TUnicodeIniFile& Ini, const TMailJobSettings& Settings, bool Unattended, const TQvMailOptions& Options)
{
    Ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Quorvane"));
    Ini.WriteProgramInfo(QStringLiteral("Version"), OwnFileVersion());
    WriteGlobalFirstGroup(Ini, Settings, Unattended, Options);
    SaveMailData(Ini, MailSect, Settings.MailData);
    WriteGlobalSecondGroup(Ini, Settings, Unattended, Options);

    QString dirMasks = DefaultDirMasks;
    // The user's folders are added to the built-in masks and never replace them. The joined text
    // is used twice: split into single keys for the DirFilter section, and whole in the profile's
    // section.
    if (!Options.ExcludedDirs.isEmpty())
        dirMasks += u',' + Options.ExcludedDirs;
    WriteDirFilter(Ini, dirMasks.split(u','));
    Ini.WriteInteger(GlobalSect, QStringLiteral("DirCount"), 2);

    // Names in the Filter value are separated by "|", so "parent.lock,global-messages-db.sqlite"
    // is stored as "parent.lock|global-messages-db.sqlite".
    const QString filter = ReplaceChar(Settings.ExcludedFiles, u',', u'|');
    WriteDirSection(Ini, ProfileSect, true, WithoutTrailingDelimiter(Settings.ProfileDir), 2, &filter,
                    Settings.ExcludedTypes, dirMasks);
    // Without calendar data the section is still written, with Enabled 0, so that DirCount stays
    // right.
    WriteDirSection(Ini, CalendarSect, Settings.Calendar, AddPathDelimiter(Settings.ProfileDir) + CalendarDir, 0,
                    nullptr, QString(), QStringLiteral("backup"));
    // The built-in key decodes every stored password: a job that holds one is for its owner's eyes only.
    const auto holds = [&](const QString& Section, const char* Ident) {
        return !Ini.ReadString(Section, QString::fromLatin1(Ident), QString()).isEmpty();
    };
    // This looks at the values now in the INI, not at Settings, so it must follow SaveMailData and
    // both global groups, and it must precede Save. A job without any of these values passes
    // false.
    Ini.SetPrivate(holds(GlobalSect, "Password") || holds(MailSect, "Password") || holds(MailSect, "Encrypt"));
    Ini.Save();
}

// The values of a job that the window shows, from Ini; a value that Ini lacks or that is unusable gives its
// default.
void ReadJobSettings(const TMemIniFile& Ini, TMailJobSettings& Settings)
{
    Settings.Note = DecodeNote(Ini.ReadString(GlobalSect, QStringLiteral("Note"), QString()));
    Settings.DriveId = Ini.ReadString(GlobalSect, QStringLiteral("DriveId"), GetDriveTemplate());
    const int backupCount = Ini.ReadInteger(GlobalSect, QStringLiteral("BackupCount"), 1);
    // 0 is a valid count and is kept; only a negative one becomes 1.
    Settings.BackupCount = backupCount >= 0 ? backupCount : 1;
    Settings.NoCompression = !Ini.ReadBool(GlobalSect, QStringLiteral("Compress"), true);

    LoadMailData(Ini, MailSect, Settings.MailData);
    const int sendMail = Ini.ReadInteger(GlobalSect, QStringLiteral("SendMail"), mmNone);
    // A report needs a server and a recipient. Without both, the mode falls back to mmNone
    // whatever SendMail says, which is why the mail data is loaded first.
    const bool canSend = !Settings.MailData.SMTP.isEmpty() && !Settings.MailData.Recipients.isEmpty();
    Settings.MailMode =
        canSend && sendMail >= mmNone && sendMail <= mmError ? static_cast<TMailMode>(sendMail) : mmNone;

    Settings.CryptMode = qMax(0, Ini.ReadInteger(GlobalSect, QStringLiteral("Encrypt"), 0));
    Settings.Encrypt = Settings.CryptMode > 0;
    Settings.FixPassword = Settings.Encrypt && Ini.ReadBool(GlobalSect, QStringLiteral("FixPassword"), false);
    // Read whether or not encryption is on, so a job saved with encryption off still keeps its
    // password.
    Settings.CryptPwd = DecodeStoredPassword(Ini.ReadString(GlobalSect, QStringLiteral("Password"), QString()));

    const int logFile = Ini.ReadInteger(GlobalSect, QStringLiteral("LogFile"), 1);
    // 1 and 2 become 0 and 1. Any other number, such as a 0 that an unattended run stored from
    // LogMode, gives 0, the short log.
    Settings.LogKind = logFile >= 1 && logFile <= LogKindCount ? logFile - 1 : 0;
    Settings.SyncMode = qMax(0, Ini.ReadInteger(GlobalSect, QStringLiteral("SyncMode"), 0));
    Settings.UseRecycler = Settings.SyncMode != 0 && Ini.ReadBool(GlobalSect, QStringLiteral("UseRecycler"), false);
}

} // namespace

bool MissingFixedPassword(const TMailJobSettings& Settings)
{
    return Settings.Encrypt && Settings.FixPassword && Settings.CryptPwd.isEmpty();
}

QString MissingPasswordText(const QString& JobFile)
{
    return SafeFormat(Tr("Task \"%s\" encrypts with a fixed password, but no password is set!"), JobFile);
}

QString GetJobFileName(const QString& JobDir, const QString& ProfileName)
{
    return AddPathDelimiter(JobDir) + QStringLiteral("tb-") + MakeValidFileName(ProfileName, u'_') +
           QStringLiteral(".buj");
}

bool WriteBackupJob(const QString& JobFile, TMailJobSettings& Settings, bool Unattended, const TQvMailOptions& Options,
                    const TJobErrorReporter& ReportError)
{
    // Set in the caller's Settings before the file is opened, so the note stays there even when
    // the write fails.
    if (Settings.Note.isEmpty())
        Settings.Note = u'#' + Tr("Thunderbird mail backup") + u'#';
    QString cause;
    try {
        const auto ini = TUnicodeIniFile::CreateForWrite(JobFile, false, FolderFiles::PlaceOfFile(JobFile));
        WriteJob(*ini, Settings, Unattended, Options);
        return true;
    } catch (const EQvError& e) {
        // The write error's text says why: reported below.
        cause = QStringLiteral("\r\n") + e.Message();
    } catch (...) {
        // Anything else that opening and filling the file raised: reported below.
    }
    const QString text = SafeFormat(Tr("Error saving task \"%s\"!"), JobFile) + cause;
    if (ReportError)
        ReportError(text);
    else
        ErrorDialog(text);
    return false;
}

bool LoadJobSettings(const QString& JobFile, TMailJobSettings& Settings)
{
    // A missing file or a folder of that name ends here, before any field is touched.
    if (!QFileInfo(JobFile).isFile())
        return false;
    // The temporary INI object lives until the end of this statement, long enough for the call
    // that reads from it.
    ReadJobSettings(*TUnicodeIniFile::CreateForRead(JobFile, FolderFiles::PlaceOfFile(JobFile)), Settings);
    return true;
}

void NewJobSettings(TMailJobSettings& Settings)
{
    // Every lookup misses, so each field that is read gets its fallback, such as BackupCount 1.
    // The profile folder, the destination, the calendar switch and the exclusion lists keep their
    // values.
    ReadJobSettings(TMemIniFile(QString()), Settings);
}

} // namespace QvMail
