#include "platform/InstanceCall.h"

#include "platform/KnownFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

QString InstanceCallSocket(const QString& LockFile)
{
    // In a folder that others share, another user could take the socket's name first and be called instead.
    const QString runtime = PrivateRuntimeFolder();
    if (runtime.isEmpty())
        return QString();
    // A digest of the lock file's full path: one socket per set of files, short enough for a socket's name.
    const QByteArray path = QFile::encodeName(QFileInfo(LockFile).absoluteFilePath());
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(32));
    return QDir(runtime).filePath(QStringLiteral("qv-call-") + digest);
}

TInstanceCallListener::TInstanceCallListener(QObject* Parent) : QObject(Parent), FServer(new QLocalServer(this))
{
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* caller = FServer->nextPendingConnection()) {
            caller->disconnectFromServer();
            caller->deleteLater();
            Q_EMIT Called();
        }
    });
}

TInstanceCallListener::~TInstanceCallListener() = default;

bool TInstanceCallListener::Listen(const QString& LockFile)
{
    const QString name = InstanceCallSocket(LockFile);
    FServer->close();
    if (name.isEmpty())
        return false;
    QLocalServer::removeServer(name);
    return FServer->listen(name);
}

bool CallRunningInstance(const QString& LockFile, int TimeoutMs)
{
    const QString name = InstanceCallSocket(LockFile);
    if (name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::ReadOnly);
    if (!socket.waitForConnected(TimeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}
