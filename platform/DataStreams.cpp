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
            const ssize_t got = size == 0 ? 0 : listxattr(path.constData(), names.data(), names.size());
            if (got >= 0) {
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
