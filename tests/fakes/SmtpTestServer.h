#pragma once

// The local SMTP server of the mail tests (tests/data/mail/smtp_server.py on aiosmtpd): it binds a port that the
// system picks, reports it, and saves every message it accepts as a file of its own folder. Kept in the header:
// the data folder is known to the test programs only.

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

inline const QString SmtpTestPython = QStringLiteral("/usr/bin/python3");

// Whether the server can run here.
inline bool HaveAiosmtpd()
{
    return QProcess::execute(SmtpTestPython, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")}) == 0;
}

// The aiosmtpd server of smtp_server.py, saving the messages it accepts into its own folder.
class TSmtpTestServer
{
public:
    ~TSmtpTestServer()
    {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
        FProcess.waitForFinished(2000);
    }
    // Starts the server, which reports the port the system gave it.
    bool Start(const QStringList& Options)
    {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(
            SmtpTestPython,
            QStringList{QStringLiteral(QV_TEST_DATA_DIR "/mail/smtp_server.py"), "--folder", FFolder.path()} + Options);
        QElapsedTimer timer;
        timer.start();
        while (!FProcess.canReadLine() && timer.elapsed() < 15000)
            FProcess.waitForReadyRead(500);
        const QList<QByteArray> ready = FProcess.readLine().trimmed().split(' ');
        bool ok = false;
        Port = ready.size() == 2 && ready[0] == "READY" ? ready[1].toUShort(&ok) : 0;
        return ok && Port != 0;
    }
    // Files of the accepted messages.
    QStringList Messages() const
    {
        QStringList files;
        for (const QString& f : QDir(FFolder.path()).entryList({"*.eml"}, QDir::Files, QDir::Name))
            files.append(FFolder.filePath(f));
        return files;
    }
    quint16 Port = 0;

private:
    QProcess FProcess;
    QTemporaryDir FFolder;
};

// The structure of a MIME file as Python's email package reads it (tests/data/mail/parse_mail.py): the decoded
// subject, "from", "to" and the parts with their decoded payloads in base64.
inline QJsonObject ParseTestMail(const QString& FileName)
{
    QProcess parser;
    parser.start(SmtpTestPython, {QStringLiteral(QV_TEST_DATA_DIR "/mail/parse_mail.py"), FileName});
    parser.waitForFinished(15000);
    return QJsonDocument::fromJson(parser.readAllStandardOutput()).object();
}
