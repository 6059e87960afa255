#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The bytes of Path as the system calls take them: the file-name encoding of the locale (UTF-8 here).
inline QByteArray NativePath(const QString& Path)
{
    return QFile::encodeName(Path);
}
