#pragma once

// Contents of folder-backed test devices (platform/PortableDevices.h) that QString paths cannot make: entries
// whose names are bytes that are no UTF-8, as a stick written by another system holds them.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes such entries and removes them again when it goes, since neither QDir nor QTemporaryDir can: declare it
// after the QTemporaryDir that holds them. A folder it made must be empty by then.
class TRawNamedEntries
{
public:
    TRawNamedEntries() = default;
    TRawNamedEntries(const TRawNamedEntries&) = delete;
    TRawNamedEntries& operator=(const TRawNamedEntries&) = delete;
    ~TRawNamedEntries()
    {
        for (auto path = FPaths.crbegin(); path != FPaths.crend(); ++path)
            std::remove(path->constData());
    }

    // Makes the folder Folder + "/" + Name, Name being the bytes of its file name; the test fails where that
    // does not work.
    void MakeFolder(const QString& Folder, const QByteArray& Name)
    {
        const QByteArray path = QFile::encodeName(Folder) + '/' + Name;
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0) << path.constData();
        FPaths.append(path);
    }

    // Writes Bytes into the new file Folder + "/" + Name.
    void WriteFile(const QString& Folder, const QByteArray& Name, const QByteArray& Bytes)
    {
        const QByteArray path = QFile::encodeName(Folder) + '/' + Name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << path.constData();
        FPaths.append(path);
        const bool written = ::write(fd, Bytes.constData(), static_cast<size_t>(Bytes.size())) == Bytes.size();
        ::close(fd);
        ASSERT_TRUE(written) << path.constData();
    }

private:
    QList<QByteArray> FPaths;
};
