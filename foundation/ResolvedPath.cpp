/*
 * Canonicalizes the existing leading folder of a path and reattaches the remainder.
 */
#include "foundation/ResolvedPath.h"

#include "foundation/PathUtils.h"

#include <QDir>
#include <QFileInfo>

QString ResolvedPath(const QString& Path)
{
    const QString path = QDir::cleanPath(Path);
    const QString dir = GetExistingDir(path, QString());
    const QString canonicalDir = dir.isEmpty() ? QString() : QFileInfo(dir).canonicalFilePath();
    if (canonicalDir.isEmpty())
        return path;
    // The slice needs dir to be a leading part of path; cleanPath drops a doubled delimiter.
    return QDir::cleanPath(canonicalDir + PathDelim + path.sliced(dir.size()));
}
