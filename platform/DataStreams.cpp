/*
 * Maps named streams onto a file's "user." extended attributes. Both readers ask for the size,
 * then fetch the data, and start over when ERANGE shows that it grew in between. Failures are
 * returned as the suite's error codes, but listing treats a file system without attributes as one
 * without streams.
 */
#include "platform/DataStreams.h"

#include "platform/WinErrors.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <sys/xattr.h>

int ReadDataStreams(const QString& FileName, QList<TDataStreamInfo>& Streams)
{
    Streams.clear();
    const QByteArray path = QFile::encodeName(FileName);
    QByteArray names;
    for (;;) {
        const ssize_t size = listxattr(path.constData(), nullptr, 0);
        if (size >= 0) {
            names.resize(size);
            // With size 0 the call would only report a length again, so an empty list is not
            // fetched.
            const ssize_t got = size == 0 ? 0 : listxattr(path.constData(), names.data(), names.size());
            if (got >= 0) {
                // Attributes may also have been removed between the calls, so the buffer is cut to
                // what arrived.
                names.resize(got);
                break;
            }
        }
        if (errno == ERANGE)
            continue; // attributes were added between the two calls
        if (errno == ENOTSUP)
            return WinError::Success;
        return WinErrorFromErrno(errno);
    }

    static const QByteArray userPrefix("user.");
    static const QByteArray attributesName("user.DOSATTRIB");
    // Each name ends in a zero byte: "user.a\0security.x\0" splits into "user.a", "security.x" and
    // an empty piece, and only stream "a" passes the prefix test.
    for (const QByteArray& name : names.split('\0')) {
        if (!name.startsWith(userPrefix) || name == attributesName)
            continue;
        const ssize_t size = getxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            continue; // removed meanwhile
        Streams.append({QFile::decodeName(name.mid(userPrefix.size())), static_cast<qint64>(size)});
    }
    return WinError::Success;
}

int ReadDataStream(const QString& FileName, const QString& Name, QByteArray& Data)
{
    Data.clear();
    const QByteArray path = QFile::encodeName(FileName);
    const QByteArray name = "user." + QFile::encodeName(Name);
    for (;;) {
        const ssize_t size = getxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            return LastWinError();
        Data.resize(size);
        // An empty stream skips the second call, which for a zero-sized buffer returns a length
        // without copying data.
        const ssize_t got = size == 0 ? 0 : getxattr(path.constData(), name.constData(), Data.data(), Data.size());
        if (got >= 0) {
            Data.resize(got);
            return WinError::Success;
        }
        if (errno != ERANGE) // else the stream grew between the two calls
            return LastWinError();
    }
}

int WriteDataStream(const QString& FileName, const QString& Name, const QByteArray& Data)
{
    const QByteArray name = "user." + QFile::encodeName(Name);
    // Flags of 0 allow both creating the attribute and replacing its whole value.
    if (setxattr(QFile::encodeName(FileName).constData(), name.constData(), Data.constData(), Data.size(), 0) != 0)
        return LastWinError();
    return WinError::Success;
}
