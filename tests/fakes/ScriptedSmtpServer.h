#pragma once

// An SMTP server that misbehaves on cue, for the mail tests: a thread of its own takes one connection on a port that
// the system picks and plays a script on it with blocking calls, while the mailer waits on it in the test's thread.
// Header only, as SmtpTestServer.h: only the test programs that link Qt's network module use it.

#include <QByteArray>
#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>

class TScriptedSmtpServer : public QThread
{
public:
    // Plays the server's part on Peer. A script that could run for ever bounds itself (a count of lines, of bytes),
    // so that a client that never gives up meets an end too, and stops once Send fails.
    using TScript = std::function<void(TScriptedSmtpServer& Server, QSslSocket& Peer)>;

    explicit TScriptedSmtpServer(TScript Script) : FScript(std::move(Script)) {}
    ~TScriptedSmtpServer() override
    {
        FStop = true;
        wait();
    }

    // Starts listening on 127.0.0.1; the port, or 0 when none could be had.
    quint16 Start()
    {
        start();
        FReady.acquire();
        return FPort;
    }
    // Waits until the script has ended; false after 30 s, a bound against a hang only.
    bool Finish() { return wait(QDeadlineTimer(30000)); }

    // For scripts: the next line from Peer without its CRLF, or nothing when Peer is gone or sent no line in 30 s.
    std::optional<QByteArray> ReadLine(QSslSocket& Peer)
    {
        const QDeadlineTimer deadline(30000);
        while (!Peer.canReadLine()) {
            if (FStop || deadline.hasExpired() ||
                (!Peer.waitForReadyRead(100) && Peer.state() != QAbstractSocket::ConnectedState))
                return std::nullopt;
        }
        QByteArray line = Peer.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return line;
    }
    // For scripts: writes Data and waits until it is sent; false once Peer is gone or the test is over.
    bool Send(QSslSocket& Peer, const QByteArray& Data)
    {
        Peer.write(Data);
        while (Peer.bytesToWrite() > 0 && !FStop && Peer.state() == QAbstractSocket::ConnectedState)
            Peer.waitForBytesWritten(100);
        return !FStop && Peer.state() == QAbstractSocket::ConnectedState;
    }
    // For scripts: answers each command after PauseMs ms until Peer is gone: EhloReply to EHLO, 235 to AUTH, 354 to
    // DATA and 250 once the message has come, 221 to QUIT, 250 to anything else. Commands, when given, receives
    // each command line (not the message's lines).
    void AnswerCommands(QSslSocket& Peer, int PauseMs = 0, const QByteArray& EhloReply = "250 ok\r\n",
                        QByteArrayList* Commands = nullptr)
    {
        bool inData = false;
        while (const std::optional<QByteArray> line = ReadLine(Peer)) {
            if (inData) {
                inData = *line != ".";
                if (!inData && !Send(Peer, "250 queued\r\n"))
                    return;
                continue;
            }
            if (Commands)
                Commands->append(*line);
            Pause(PauseMs);
            inData = *line == "DATA";
            const QByteArray reply = line->startsWith("EHLO")   ? EhloReply
                                     : line->startsWith("AUTH") ? QByteArray("235 welcome\r\n")
                                     : inData                   ? QByteArray("354 go on\r\n")
                                     : *line == "QUIT"          ? QByteArray("221 bye\r\n")
                                                                : QByteArray("250 ok\r\n");
            if (!Send(Peer, reply))
                return;
        }
    }
    // For scripts: waits Ms milliseconds, less when the test is over.
    void Pause(int Ms) const
    {
        const QDeadlineTimer deadline(Ms);
        while (!FStop && !deadline.hasExpired())
            QThread::msleep(std::min<qint64>(20, std::max<qint64>(deadline.remainingTime(), 0)));
    }

protected:
    void run() override
    {
        TListener listener;
        if (listener.listen(QHostAddress::LocalHost, 0))
            FPort = listener.serverPort();
        FReady.release();
        if (FPort == 0)
            return;
        const QDeadlineTimer deadline(30000);
        while (!FStop && !deadline.hasExpired() && !listener.hasPendingConnections())
            listener.waitForNewConnection(100);
        if (auto* peer = qobject_cast<QSslSocket*>(listener.nextPendingConnection())) {
            FScript(*this, *peer);
            peer->abort();
        }
    }

private:
    // Hands out QSslSockets, so that a script can start TLS.
    class TListener : public QTcpServer
    {
    protected:
        void incomingConnection(qintptr Descriptor) override
        {
            auto* socket = new QSslSocket(this);
            if (socket->setSocketDescriptor(Descriptor))
                addPendingConnection(socket);
            else
                delete socket;
        }
    };

    TScript FScript;
    QSemaphore FReady;
    quint16 FPort = 0;
    std::atomic<bool> FStop = false;
};
