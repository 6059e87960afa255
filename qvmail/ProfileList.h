#pragma once

// Thunderbird's profiles: where Thunderbird keeps them, reading its "profiles.ini" and "installs.ini", and the
// list of profiles with one default that QvMail works on.

#include <QList>
#include <QString>
#include <utility>

namespace QvMail {

// One profile as "profiles.ini" describes it.
struct TMailProfile
{
    QString ProfileName; // the name shown to the user: the profile's name, or "Default user" for the default
    QString Path;        // as "profiles.ini" has it: relative with "/" separators, or absolute
    QString FullPath;    // the absolute folder
    bool Default = false;
    bool Relative = true;
    int Section = -1; // n of the section "Profile<n>" the profile was read from, so its entry can be written back
};

// The profiles in file order, each under its name (the key used everywhere: job file names, command line).
// Names are compared without regard to case; the list itself does not refuse duplicates.
class TProfileList
{
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.isEmpty(); }
    // The name of the profile at Index (0 <= Index < Count).
    const QString& Name(int Index) const { return FItems[Index].first; }
    const TMailProfile& Profile(int Index) const { return FItems[Index].second; }
    // The index of the profile named Name (case ignored), -1 when it is not in the list.
    int IndexOf(const QString& Name) const;

    // Empties the list and its vanished profiles; DefProfile stays.
    void Clear()
    {
        FItems.clear();
        FVanished.clear();
    }
    // Adds a profile under Profile, its display name computed now; when DefProfile is empty and Default is
    // set, Profile becomes DefProfile. Returns its index.
    int AddProfile(const QString& Profile, const QString& Path, const QString& FullPath, bool Relative, bool Default,
                   int Section = -1);

    // Notes a profile that "profiles.ini" names but whose folder FullPath does not exist; it is not in the list.
    void AddVanished(const QString& Profile, const QString& FullPath) { FVanished.append({Profile, FullPath}); }
    // The folder of such a profile (case ignored); empty when Profile is no vanished one.
    QString VanishedDir(const QString& Profile) const;

    // The translated "Default user" for DefProfile (case ignored), else Name.
    QString DisplayName(const QString& Name) const;
    // Profile as the list spells it (the name found without regard to case); Profile itself when not in the list.
    QString ListedName(const QString& Profile) const;
    bool IsInList(const QString& Profile) const { return IndexOf(Profile) >= 0; }
    bool NotInList(const QString& Profile) const { return IndexOf(Profile) < 0; }
    // The name to show for Profile ("Default user" for the default one); Profile itself when not in the list.
    QString GetProfileName(const QString& Profile) const;
    // The profile's Path, preceded by "<Thunderbird>/" when it is relative; empty when not in the list.
    QString GetPathName(const QString& Profile) const;
    // The profile's folder; empty when not in the list.
    QString GetFullPath(const QString& Profile) const;

    // Gives the profile at Index another folder: Path as "profiles.ini" has it, FullPath and Relative.
    void SetFolder(int Index, const QString& Path, const QString& FullPath, bool Relative)
    {
        TMailProfile& profile = FItems[Index].second;
        profile.Path = Path;
        profile.FullPath = FullPath;
        profile.Relative = Relative;
    }

    // Makes Profile the default: when it is in the list, every other profile loses its Default flag and shows
    // its own name. DefProfile := Profile in any case.
    void SetDefault(const QString& Profile);
    // Picks the default and makes it so (SetDefault): empty for an empty list; the only profile; DefProfile
    // when set; "default-release"; "default"; the first whose Path has the extension ".default-release";
    // else the first profile.
    QString DefaultProfile();
    // SetDefault of the first profile whose Path names the same folder as Path (trailing "/" and case
    // ignored); nothing when none does.
    void SetDefaultFromPath(const QString& Path);

    // The name of the default profile; empty until known.
    QString DefProfile;

private:
    QList<std::pair<QString, TMailProfile>> FItems;
    QList<std::pair<QString, QString>> FVanished;
};

// The encoding "profiles.ini" was read in (TbEnc), so that it can be written back in the same one. Ansi is
// Windows-1252: a file without byte-order mark that is not valid UTF-8.
enum class TTbEncoding { Ansi, Utf8, Utf8Bom, Utf16LE };

// Thunderbird's folder, which holds "profiles.ini" and "installs.ini": the first one of ~/.thunderbird,
// ~/.var/app/org.mozilla.Thunderbird/.thunderbird (Flatpak) and ~/snap/thunderbird/common/.thunderbird (Snap),
// under the home folder of $HOME, that holds a "profiles.ini"; without any, the first that exists;
// ~/.thunderbird when none exists.
QString ThunderbirdDir();

// "Default" of section Section of the "installs.ini" FileName; empty when the file, the section or the key is
// missing.
QString ReadInstallDefault(const QString& FileName, const QString& Section);

// Reads "profiles.ini" of TbDir into List (which is cleared first): sections "Profile0" to "Profile9" with
// Name (default "default-release"), Path, IsRelative (default 1) and Default (default 0). A profile is taken
// only when it has a name and a path, its folder exists and its name is not yet in the list. The default
// named by the installation's entry of "installs.ini" is set afterwards. Returns false when "profiles.ini"
// could not be read (List stays empty); Encoding receives the encoding the file was read in. A "profiles.ini"
// that is no regular file (a pipe, a device, a folder) is not opened: false, and Error (when given) receives
// "Not a regular file: "<file>"".
bool ReadProfilesIni(const QString& TbDir, TProfileList& List, TTbEncoding& Encoding, QString* Error = nullptr);

// ReadProfilesIni; true when there is at least one profile, whose default then shows as "Default user".
// False when "profiles.ini" is missing or holds no usable profile.
bool FindProfiles(const QString& TbDir, TProfileList& List, TTbEncoding& Encoding, QString* Error = nullptr);

// Points the entry of Profile in TbDir's "profiles.ini" at the folder NewDir, in the section it was read from and
// in Encoding, the one it was read in: IsRelative and Path ("/"-separated, relative to TbDir when NewDir lies
// inside it, else NewDir itself); Name and Default stay. The installation defaults that named the profile's
// former Path (an "Install..." section of "profiles.ini", the sections of "installs.ini") name the new one, so
// that Thunderbird does not open the former place. Only those lines change: every other line, the line ends and
// the encoding stay as they were. Each file is replaced through a temporary file; when the second one cannot be
// written the first is put back as it was. A NewDir with a line break cannot be named in an ini line: false. On success
// List's entry follows and the result is true; otherwise both files stay as they were, Error receives the reason and
// the result is false. A section that no longer names Profile (the file was changed since it was read) is not written.
bool UpdateProfileEntry(const QString& TbDir, TTbEncoding Encoding, TProfileList& List, const QString& Profile,
                        const QString& NewDir, QString& Error);

} // namespace QvMail
