#pragma once

// The input of a fuzz target as a file, for the readers that take a file name.

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

// Writes Data into the file Name of a temporary folder that lives as long as the target runs; the file's full
// name, or an empty text when it could not be written.
inline QString FuzzInputFile(const char* Name, const uint8_t* Data, size_t Size)
{
    static const QTemporaryDir dir;
    const QString fileName = dir.filePath(QString::fromUtf8(Name));
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(Data), static_cast<qint64>(Size)) != static_cast<qint64>(Size))
        return QString();
    return fileName;
}
