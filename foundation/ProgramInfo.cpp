/*
 * Keeps one version record for the whole process and derives the title, version and date texts
 * from it, next to look-ups of the user's folders. LoadProgramInfo fills the record that
 * ProgramVersionInfo and GetVersionText read, so texts requested earlier rest on its initial
 * contents.
 */
#include "foundation/ProgramInfo.h"

#include "foundation/LocaleDates.h"
#include "foundation/PathUtils.h"
#include "foundation/Translate.h"
#include "platform/KnownFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

TFileVersionInfo& VersionInfo()
{
    // Built on the first call, so use does not depend on the initialization order of other files.
    static TFileVersionInfo info;
    return info;
}

} // namespace

const TFileVersionInfo& ProgramVersionInfo()
{
    return VersionInfo();
}

QString GetAppDataDir()
{
    return SpecialFolderPath(Csidl::AppData);
}

QString GetDocumentsDir()
{
    return SpecialFolderPath(Csidl::Personal);
}

QString GetProgramFilesDir()
{
    return SpecialFolderPath(Csidl::ProgramFiles);
}

QString GetAppDataSubDir(const QString& Sub, bool Create)
{
    const QString appData = GetAppDataDir();
    if (appData.isEmpty())
        return ProgramDir();
    const QString dir = AddPathDelimiter(appData) + Sub;
    // mkpath also succeeds for an existing folder; without Create the path is returned unchecked.
    if (Create && !QDir().mkpath(dir))
        return ProgramDir();
    return dir;
}

QString VersionText(const QString& Version, int Parts)
{
    QString version = Version;
    if (Parts > 0)
        version = Version.section(u'.', 0, Parts - 1);
    return Tr("Version") + u' ' + version;
}

QString GetVersionText(int Parts, const QString& Default)
{
    const QString version = VersionInfo().Version;
    return VersionText(version.isEmpty() ? GetFileVersionShort(ProgramExePath(), Default) : version, Parts);
}

TProgramInfoTexts LoadProgramInfo(const QString& Name, const QString& Vers, const QString& Owner, int Parts)
{
    TFileVersionInfo& info = VersionInfo();
    if (ReadFileVersionInfo(ProgramExePath(), info)) {
        if (info.InternalName.isEmpty())
            info.InternalName = Name;
    } else {
        info.InternalName = Name;
        info.Version = Vers;
        info.Copyright = Owner;
    }
    // Must follow the filling above, because GetVersionText reads Version from this same record.
    info.Comments = GetVersionText(Parts, QStringLiteral("0.0.0.0"));
    const QDate built = QFileInfo(ProgramExePath()).lastModified().date();
    return {info.InternalName, QStringLiteral(" (") + info.Comments + u')', LocaleDateText(built)};
}

TProgramTitle InitProgramInfo(const QString& Name, const QString& Vers, const QString& Owner, int Parts)
{
    const TProgramInfoTexts texts = LoadProgramInfo(Name, Vers, Owner, Parts);
    return {texts.DisplayName + texts.VersionSuffix, texts.DateText};
}
