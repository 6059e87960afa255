#pragma once

// A child process with a name of the test's choosing: a copy of the system's "sleep" under that name in a
// temporary folder of the build tree, started with a long sleep and killed when the object goes. Kept in
// the header: the build-tree folder is known to the test programs only.

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

// Eight hexadecimal digits drawn anew in every run: process names built with them are not shared with
// another run of the suite on the same machine, which sees the same process table.
inline QString UniqueRunTag()
{
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

class TNamedSleeper
{
public:
    explicit TNamedSleeper(const QString& Name)
        : FDir(QStringLiteral(QV_TEST_BIN_DIR "/sleeper-XXXXXX")), FPath(FDir.filePath(Name))
    {
    }
    ~TNamedSleeper()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(3000);
        }
    }
    TNamedSleeper(const TNamedSleeper&) = delete;
    TNamedSleeper& operator=(const TNamedSleeper&) = delete;

    // Copies and starts the program; false with Error when that fails.
    bool Start(QString& Error)
    {
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        if (!FDir.isValid() || sleep.isEmpty() || !QFile::copy(sleep, FPath)) {
            Error = QStringLiteral("cannot copy \"sleep\" to ") + FPath;
            return false;
        }
        QFile::setPermissions(FPath, QFile::permissions(FPath) | QFile::ExeOwner);
        FProcess.start(FPath, {QStringLiteral("60")});
        if (!FProcess.waitForStarted(10000)) {
            Error = FProcess.errorString();
            return false;
        }
        return true;
    }

    qint64 Pid() const { return FProcess.processId(); }
    // The full path of the started copy.
    QString Path() const { return FPath; }

private:
    QTemporaryDir FDir;
    QString FPath;
    QProcess FProcess;
};
