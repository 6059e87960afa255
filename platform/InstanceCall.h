#pragma once

// A call from a second start of a program to the instance that already runs on the same files, so that the running
// one comes forward. The instance that holds the files' lock (platform/InstanceLock.h) listens on a local socket in
// the user's runtime folder, named after the lock file; a second start that finds the lock held calls it there.
// Nothing is read from or written to the connection: a connection is the call, so a peer can hand over nothing to
// be misread. Only the user's own processes can reach the socket (the runtime folder and the socket are his).
// Without a private runtime folder (platform/KnownFolders.h) there is no socket: the instance cannot be called,
// and nobody else can pose as it.

#include <QObject>
#include <QString>

class QLocalServer;

class TInstanceCallListener : public QObject
{
    Q_OBJECT

public:
    explicit TInstanceCallListener(QObject* Parent = nullptr);
    ~TInstanceCallListener() override;

    // Listens for calls about LockFile. Only the holder of its lock may listen: a socket left by an instance that
    // ended is replaced. False when the socket cannot be made; the program then runs without being called.
    bool Listen(const QString& LockFile);

Q_SIGNALS:
    // A second start called, in the event loop.
    void Called();

private:
    QLocalServer* FServer;
};

// Calls the instance that listens about LockFile; true when it took the call within TimeoutMs milliseconds.
bool CallRunningInstance(const QString& LockFile, int TimeoutMs = 3000);

// The socket of the calls about LockFile (for tests); empty without a private runtime folder.
QString InstanceCallSocket(const QString& LockFile);
