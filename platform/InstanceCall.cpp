#include "platform/InstanceCall.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

QString InstanceCallSocket(const QString& LockFile)
{
    // A digest of the lock file's full path: one socket per set of files, short enough for a socket's name.
    const QByteArray path = QFile::encodeName(QFileInfo(LockFile).absoluteFilePath());
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(32));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("qv-call-") + digest);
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
    QLocalServer::removeServer(name);
    return FServer->listen(name);
}

bool CallRunningInstance(const QString& LockFile, int TimeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceCallSocket(LockFile), QIODevice::ReadOnly);
    if (!socket.waitForConnected(TimeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}
