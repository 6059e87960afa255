#pragma once

// Files for tests: their bytes and text, written together with the folders they need, and UTF-16LE text as the
// ini and job files hold it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The bytes of FileName; empty when it cannot be read.
inline QByteArray ReadBytes(const QString& FileName)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes Bytes to FileName, creating its folder; the test fails where that does not work.
inline void WriteBytes(const QString& FileName, const QByteArray& Bytes)
{
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(FileName);
    ASSERT_EQ(file.write(Bytes), Bytes.size()) << qPrintable(FileName);
}

// Size bytes that compress, but not to nothing: every third byte the same, the others pseudo-random.
inline QByteArray MixedBytes(int Size)
{
    QByteArray data(Size, '\0');
    uint32_t seed = 5;
    for (int i = 0; i < Size; ++i) {
        seed = seed * 1103515245u + 12345u;
        data[i] = static_cast<char>(i % 3 == 0 ? 'x' : static_cast<char>(seed >> 20));
    }
    return data;
}

// The text of a UTF-8 file; empty when it cannot be read.
inline QString ReadText(const QString& FileName)
{
    return QString::fromUtf8(ReadBytes(FileName));
}

// Writes Text to FileName in UTF-8, creating its folder.
inline void WriteText(const QString& FileName, const QString& Text)
{
    WriteBytes(FileName, Text.toUtf8());
}

// Writes Text to FileName as WriteText does and makes it a program anyone may run: whether both worked.
inline bool WriteScript(const QString& FileName, const QString& Text)
{
    WriteText(FileName, Text);
    return QFile::setPermissions(FileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// Text in UTF-16LE.
inline QByteArray Utf16LE(const QString& Text)
{
    return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

// Text as a UTF-16LE file holds it: the byte-order mark and the text.
inline QByteArray Utf16LEFile(const QString& Text)
{
    return "\xFF\xFE" + Utf16LE(Text);
}

// Makes a socket named FileName (closed again: only its entry is left), as a program that listens there leaves it.
inline void MakeSocketFile(const QString& FileName)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(FileName);
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path) << qPrintable(FileName);
    std::copy(path.cbegin(), path.cend(), address.sun_path);
    const int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(handle, 0);
    const int bound = ::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(handle);
    ASSERT_EQ(bound, 0) << qPrintable(FileName);
}
