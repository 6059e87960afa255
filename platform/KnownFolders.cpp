/*
 * Maps CSIDL numbers to paths from QStandardPaths or the build's installation prefix, and locates
 * the session's runtime folder. Both runtime lookups start from RuntimeFolderPath, but only
 * PrivateRuntimeFolder checks owner and mode; NetworkPlacesFolder just asks whether its subfolder
 * is there. No result is kept between calls, so a runtime folder that appears later is found by
 * the next call.
 */
#include "platform/KnownFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

#include <unistd.h>

namespace {

QString Writable(QStandardPaths::StandardLocation Location)
{
    // cleanPath drops a trailing "/", so callers can append "/applications" without doubling it.
    return QDir::cleanPath(QStandardPaths::writableLocation(Location));
}

} // namespace

QString SpecialFolderPath(int CsidlValue)
{
    switch (CsidlValue) {
    case Csidl::Desktop:
    case Csidl::DesktopDirectory:
        return Writable(QStandardPaths::DesktopLocation);
    case Csidl::Programs:
        return Writable(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    case Csidl::Personal:
        return Writable(QStandardPaths::DocumentsLocation);
    case Csidl::Startup:
        return Writable(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    case Csidl::MyMusic:
        return Writable(QStandardPaths::MusicLocation);
    case Csidl::MyVideo:
        return Writable(QStandardPaths::MoviesLocation);
    case Csidl::Templates:
        return Writable(QStandardPaths::TemplatesLocation);
    case Csidl::AppData:
        return Writable(QStandardPaths::GenericConfigLocation);
    case Csidl::LocalAppData:
        return Writable(QStandardPaths::GenericDataLocation);
    case Csidl::ProgramFiles:
    case Csidl::ProgramFilesX86:
    case Csidl::ProgramFilesCommon:
    case Csidl::ProgramFilesCommonX86:
        return QDir::cleanPath(QStringLiteral(QV_INSTALL_PREFIX));
    case Csidl::MyPictures:
        return Writable(QStandardPaths::PicturesLocation);
    case Csidl::Profile:
        return Writable(QStandardPaths::HomeLocation);
    case Csidl::CommonDocuments:
        return Writable(QStandardPaths::PublicShareLocation);
    default:
        return QString();
    }
}

namespace {

// The user's runtime folder as the session names it, else where logind makes it.
QString RuntimeFolderPath()
{
    // Unset and set-but-empty both read as empty here, so either falls back, for uid 1000 to
    // /run/user/1000.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QStringLiteral("/run/user/") + QString::number(::getuid()) : runtime;
}

} // namespace

QString NetworkPlacesFolder()
{
    const QString places = RuntimeFolderPath() + QStringLiteral("/gvfs");
    return QFileInfo(places).isDir() ? places : QString();
}

QString PrivateRuntimeFolder()
{
    const QString runtime = RuntimeFolderPath();
    struct stat status
    {
    };
    // The order matters: status is valid only once stat has succeeded. A relative path is refused
    // because it would change meaning with the working directory. Mask 077 covers all group and
    // other bits: 0700 gives 0 and passes, 0750 gives 050 and is refused.
    if (!runtime.startsWith(u'/') || ::stat(QFile::encodeName(runtime).constData(), &status) != 0 ||
        !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
        return QString();
    return QDir::cleanPath(runtime);
}
