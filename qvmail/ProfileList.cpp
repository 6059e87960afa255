#include "qvmail/ProfileList.h"

#include "qvmail/ForeignIniFile.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translate.h"
#include "platform/FileHandles.h"
#include "platform/MemIniFile.h"
#include "platform/WinErrors.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace QvMail {

namespace {

// The highest n of the sections "Profile<n>" that are read.
constexpr int MaxProfileSection = 9;

QString WithoutTrailingDelimiters(const QString& Path)
{
    QString p = Path;
    while (p.size() > 1 && p.endsWith(PathDelim))
        p.chop(1);
    return p;
}

} // namespace

int TProfileList::IndexOf(const QString& Name) const
{
    for (qsizetype i = 0; i < FItems.size(); ++i)
        if (FItems[i].first.compare(Name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

int TProfileList::AddProfile(const QString& Profile, const QString& Path, const QString& FullPath, bool Relative,
                             bool Default, int Section)
{
    TMailProfile profile;
    profile.ProfileName = DisplayName(Profile);
    profile.Path = Path;
    profile.FullPath = FullPath;
    profile.Default = Default;
    profile.Relative = Relative;
    profile.Section = Section;
    FItems.append({Profile, profile});
    if (DefProfile.isEmpty() && Default)
        DefProfile = Profile;
    return Count() - 1;
}

QString TProfileList::DisplayName(const QString& Name) const
{
    return Name.compare(DefProfile, Qt::CaseInsensitive) == 0 ? Tr("Default user") : Name;
}

QString TProfileList::VanishedDir(const QString& Profile) const
{
    for (const auto& [name, dir] : FVanished)
        if (name.compare(Profile, Qt::CaseInsensitive) == 0)
            return dir;
    return QString();
}

QString TProfileList::ListedName(const QString& Profile) const
{
    const int index = IndexOf(Profile);
    return index < 0 ? Profile : FItems[index].first;
}

QString TProfileList::GetProfileName(const QString& Profile) const
{
    const int index = IndexOf(Profile);
    return index < 0 ? Profile : DisplayName(FItems[index].second.ProfileName);
}

QString TProfileList::GetPathName(const QString& Profile) const
{
    const int index = IndexOf(Profile);
    if (index < 0)
        return QString();
    const TMailProfile& profile = FItems[index].second;
    return profile.Relative ? QStringLiteral("<Thunderbird>/") + profile.Path : profile.Path;
}

QString TProfileList::GetFullPath(const QString& Profile) const
{
    const int index = IndexOf(Profile);
    return index < 0 ? QString() : FItems[index].second.FullPath;
}

void TProfileList::SetDefault(const QString& Profile)
{
    const int index = IndexOf(Profile);
    if (index >= 0) {
        for (auto& [name, profile] : FItems) {
            profile.ProfileName = name;
            profile.Default = false;
        }
        auto& [name, profile] = FItems[index];
        // Computed with the former default: the chosen profile shows as "Default user" once it stays the
        // default (GetProfileName applies the new one).
        profile.ProfileName = DisplayName(name);
        profile.Default = true;
    }
    DefProfile = Profile;
}

QString TProfileList::DefaultProfile()
{
    QString result;
    if (Count() == 1) {
        result = Name(0);
    } else if (Count() > 1) {
        // A default whose profile has gone is not offered again.
        int index = DefProfile.isEmpty() ? -1 : IndexOf(DefProfile);
        if (index < 0)
            index = IndexOf(QStringLiteral("default-release"));
        if (index < 0)
            index = IndexOf(QStringLiteral("default"));
        for (int i = 0; index < 0 && i < Count(); ++i)
            if (GetExtension(FItems[i].second.Path).compare(QLatin1String("default-release"), Qt::CaseInsensitive) == 0)
                index = i;
        result = Name(index < 0 ? 0 : index);
    }
    SetDefault(result);
    return result;
}

void TProfileList::SetDefaultFromPath(const QString& Path)
{
    const QString wanted = WithoutTrailingDelimiters(Path);
    for (const auto& [name, profile] : FItems) {
        if (WithoutTrailingDelimiters(profile.Path).compare(wanted, Qt::CaseInsensitive) == 0) {
            SetDefault(name);
            return;
        }
    }
}

QString ThunderbirdDir()
{
    const QString home = QDir::homePath();
    const QString candidates[] = {AddPath(home, QStringLiteral(".thunderbird")),
                                  AddPath(home, QStringLiteral(".var/app/org.mozilla.Thunderbird/.thunderbird")),
                                  AddPath(home, QStringLiteral("snap/thunderbird/common/.thunderbird"))};
    // A folder without "profiles.ini" (an old installation's remains) must not hide the one in use.
    for (const QString& dir : candidates)
        if (QFileInfo::exists(AddPath(dir, QStringLiteral("profiles.ini"))))
            return dir;
    for (const QString& dir : candidates)
        if (QFileInfo(dir).isDir())
            return dir;
    return candidates[0];
}

QString ReadInstallDefault(const QString& FileName, const QString& Section)
{
    const TMemIniFile ini(FileName);
    return ini.ReadString(Section, QStringLiteral("Default"), QString());
}

bool ReadProfilesIni(const QString& TbDir, TProfileList& List, TTbEncoding& Encoding, QString* Error)
{
    List.Clear();
    Encoding = TTbEncoding::Utf8;
    const QString fileName = AddPath(TbDir, QStringLiteral("profiles.ini"));
    // Opening a pipe waits for a writer, a device may never end: only a regular file is read.
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile()) {
        if (Error)
            *Error = SafeFormat(Tr("Not a regular file: \"%s\""), fileName);
        return false;
    }
    QByteArray bytes;
    if (ReadRegularFile(fileName, bytes) != WinError::Success)
        return false;

    // A file without byte-order mark is read line by line as UTF-8 or, where a line is not, Windows-1252.
    TIniEncoding read = TIniEncoding::Utf8;
    const QString text = DecodeTextBytes(bytes, &read);
    switch (read) {
    case TIniEncoding::Utf16LE:
        Encoding = TTbEncoding::Utf16LE;
        break;
    case TIniEncoding::Utf8Bom:
        Encoding = TTbEncoding::Utf8Bom;
        break;
    case TIniEncoding::Utf8:
        Encoding = TTbEncoding::Utf8;
        break;
    case TIniEncoding::Cp1252:
        Encoding = TTbEncoding::Ansi;
        break;
    }
    TMemIniFile ini{QString()};
    ini.SetStrings(text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))));

    // The installation's section "Install<key>" leads to its default profile in "installs.ini".
    QString installDefault;
    for (const QString& section : ini.ReadSections()) {
        if (section.startsWith(QLatin1String("install"), Qt::CaseInsensitive)) {
            installDefault = ReadInstallDefault(AddPath(TbDir, QStringLiteral("installs.ini")), section.mid(7));
            break;
        }
    }

    for (int n = 0; n <= MaxProfileSection; ++n) {
        const QString section = QStringLiteral("Profile") + QString::number(n);
        if (!ini.SectionExists(section))
            continue;
        const QString name = ini.ReadString(section, QStringLiteral("Name"), QStringLiteral("default-release"));
        const QString path = ini.ReadString(section, QStringLiteral("Path"), QString());
        const bool relative = ini.ReadBool(section, QStringLiteral("IsRelative"), true);
        const bool isDefault = ini.ReadBool(section, QStringLiteral("Default"), false);
        // Without a path the folder would be Thunderbird's own, which holds every profile; without a name the
        // profile could not be named in a job or on the command line.
        if (name.isEmpty() || path.isEmpty())
            continue;
        const QString fullPath = relative ? AddPath(TbDir, path) : path;
        if (!IsAbsolutePath(fullPath) || List.IsInList(name))
            continue;
        if (!QFileInfo(fullPath).isDir()) {
            // Noted, so that a run for it can say that its folder is gone rather than that it is unknown.
            List.AddVanished(name, fullPath);
            continue;
        }
        List.AddProfile(name, path, fullPath, relative, isDefault, n);
    }

    if (!installDefault.isEmpty())
        List.SetDefaultFromPath(installDefault);
    return true;
}

bool FindProfiles(const QString& TbDir, TProfileList& List, TTbEncoding& Encoding, QString* Error)
{
    if (!ReadProfilesIni(TbDir, List, Encoding, Error) || List.IsEmpty())
        return false;
    // Once more, so that the default shows as "Default user".
    List.DefaultProfile();
    return true;
}

namespace {

// Sets every Default=OldPath of the sections of Ini that Wanted accepts to NewPath; true when one was set.
template <typename Pred>
bool RepointDefaults(TForeignIniFile& Ini, const QString& OldPath, const QString& NewPath, Pred Wanted)
{
    bool changed = false;
    for (const QString& section : Ini.ReadSections()) {
        if (!Wanted(section))
            continue;
        const QString value = WithoutTrailingDelimiters(Ini.ReadString(section, QStringLiteral("Default"), QString()));
        if (!value.isEmpty() && value.compare(OldPath, Qt::CaseInsensitive) == 0) {
            // A path with a line break was refused for the profile's entry already.
            changed = Ini.WriteString(section, QStringLiteral("Default"), NewPath) || changed;
        }
    }
    return changed;
}

} // namespace

bool UpdateProfileEntry(const QString& TbDir, TTbEncoding Encoding, TProfileList& List, const QString& Profile,
                        const QString& NewDir, QString& Error)
{
    const int index = List.IndexOf(Profile);
    const QString profilesIni = AddPath(TbDir, QStringLiteral("profiles.ini"));
    const QString notFound = SafeFormat(Tr("Profile \"%s\" not found!"), Profile);
    if (index < 0 || List.Profile(index).Section < 0) {
        Error = notFound;
        return false;
    }
    const TMailProfile& old = List.Profile(index);
    const QString tbDir = WithoutTrailingDelimiters(TbDir);
    const QString newDir = WithoutTrailingDelimiters(NewDir);
    const bool relative = newDir == tbDir || newDir.startsWith(tbDir + PathDelim);
    const QString path = relative ? newDir.mid(tbDir.size() + 1) : newDir;

    // Thunderbird's files change only in the lines of the entry: every other line, the line ends and the
    // encoding stay as Thunderbird (or the user) wrote them.
    TForeignIniFile profiles(profilesIni);
    if (profiles.LoadError() != WinError::Success) {
        Error = SystemErrorMsg(profiles.LoadError()) + QStringLiteral(": ") + profilesIni;
        return false;
    }
    profiles.SetAnsi(Encoding == TTbEncoding::Ansi);
    const QString section = QStringLiteral("Profile") + QString::number(old.Section);
    if (profiles.ReadString(section, QStringLiteral("Name"), QStringLiteral("default-release"))
            .compare(List.Name(index), Qt::CaseInsensitive) != 0) {
        Error = notFound;
        return false;
    }
    // An ini line cannot hold a line break: such a folder cannot be named there.
    if (!profiles.WriteString(section, QStringLiteral("Path"), path)) {
        Error = SystemErrorMsg(WinError::InvalidName) + QStringLiteral(": ") + newDir;
        return false;
    }
    profiles.WriteString(section, QStringLiteral("IsRelative"), relative ? QStringLiteral("1") : QStringLiteral("0"));
    const QString oldPath = WithoutTrailingDelimiters(old.Path);
    RepointDefaults(profiles, oldPath, path, [](const QString& Section) {
        return Section.startsWith(QLatin1String("install"), Qt::CaseInsensitive);
    });

    // "installs.ini" first, kept beside itself, so that a failed "profiles.ini" can put it back byte for byte.
    const QString installsIni = AddPath(TbDir, QStringLiteral("installs.ini"));
    QString kept;
    if (QFileInfo::exists(installsIni)) {
        TForeignIniFile installs(installsIni);
        installs.SetAnsi(Encoding == TTbEncoding::Ansi);
        if (installs.LoadError() == WinError::Success &&
            RepointDefaults(installs, oldPath, path, [](const QString&) { return true; })) {
            kept = AddPath(TbDir, QStringLiteral(".installs.ini.qvmail"));
            QFile::remove(kept);
            if (!QFile::copy(installsIni, kept)) {
                Error = SystemErrorMsg(WinError::AccessDenied) + QStringLiteral(": ") + installsIni;
                return false;
            }
            if (const int error = installs.UpdateFile()) {
                QFile::remove(kept);
                Error = SystemErrorMsg(error) + QStringLiteral(": ") + installsIni;
                return false;
            }
        }
    }
    if (const int error = profiles.UpdateFile()) {
        if (!kept.isEmpty())
            FileHandles::ReplaceFile(kept, installsIni);
        Error = SystemErrorMsg(error) + QStringLiteral(": ") + profilesIni;
        return false;
    }
    if (!kept.isEmpty())
        QFile::remove(kept);
    List.SetFolder(index, path, newDir, relative);
    return true;
}

} // namespace QvMail
