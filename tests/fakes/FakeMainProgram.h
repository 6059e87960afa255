#pragma once

// The fake main backup program for tests (fake_quorvane, see FakeMainProgram.cpp for the environment
// variables that control it) and readers of the record and the times it writes.

#include "tests/fakes/ScopedEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>

inline QString FakeMainProgramPath()
{
    return QStringLiteral(QV_TEST_BIN_DIR "/fake_quorvane");
}

// Sets the fake's environment variables for the processes started while it lives (0 or an empty path leaves
// a variable unset) and removes them again afterwards.
class TFakeMainProgramEnv
{
public:
    explicit TFakeMainProgramEnv(int ExitCode, int SleepMs = 0, int Signal = 0, const QString& RecordPath = {})
    {
        Set("QV_FAKE_EXIT", ExitCode != 0 ? QByteArray::number(ExitCode) : QByteArray());
        Set("QV_FAKE_SLEEP_MS", SleepMs != 0 ? QByteArray::number(SleepMs) : QByteArray());
        Set("QV_FAKE_SIGNAL", Signal != 0 ? QByteArray::number(Signal) : QByteArray());
        Set("QV_FAKE_RECORD", QFile::encodeName(RecordPath));
    }
    ~TFakeMainProgramEnv()
    {
        for (const char* name : {"QV_FAKE_EXIT", "QV_FAKE_SLEEP_MS", "QV_FAKE_SIGNAL", "QV_FAKE_RECORD"})
            qunsetenv(name);
    }
    TFakeMainProgramEnv(const TFakeMainProgramEnv&) = delete;
    TFakeMainProgramEnv& operator=(const TFakeMainProgramEnv&) = delete;

private:
    static void Set(const char* Name, const QByteArray& Value)
    {
        if (Value.isEmpty())
            qunsetenv(Name);
        else
            qputenv(Name, Value);
    }
};

// While it lives, the fake main programs started hold after their start until the gate is opened (at most 30 s),
// so that a test acts while they run however slowly the machine goes. Path: a file name unique to the test.
class TFakeMainProgramGate
{
public:
    explicit TFakeMainProgramGate(const QString& Path) : FPath(Path), FEnv("QV_FAKE_GATE", Path) { Close(); }
    ~TFakeMainProgramGate() { Close(); }
    TFakeMainProgramGate(const TFakeMainProgramGate&) = delete;
    TFakeMainProgramGate& operator=(const TFakeMainProgramGate&) = delete;

    void Open() const
    {
        QFile gate(FPath);
        EXPECT_TRUE(gate.open(QIODevice::WriteOnly)) << qPrintable(FPath);
    }
    // Holds the programs started from now on again.
    void Close() const { QFile::remove(FPath); }

private:
    QString FPath;
    TScopedEnvVar FEnv;
};

// The number of processes whose command line names Text (a task file in a folder of the test's own): fake main
// programs that still run.
inline int ProcessesNaming(const QString& Text)
{
    int count = 0;
    QDirIterator procs(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (procs.hasNext()) {
        QFile cmdline(procs.next() + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(Text.toUtf8()))
            ++count;
    }
    return count;
}

struct TFakeMainProgramRecord
{
    QStringList Args; // without the program itself
    QString Job;      // decoded text of the job or task file; empty when there was none
};

// The record that fake_quorvane wrote to Path; none when it did not run with that record path.
inline std::optional<TFakeMainProgramRecord> ReadFakeMainProgramRecord(const QString& Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    const QString argsHead = QStringLiteral("[args]\n");
    if (!text.startsWith(argsHead))
        return std::nullopt;
    // One argument per line up to the "[job]" line; the job text is everything after it.
    TFakeMainProgramRecord record;
    qsizetype pos = argsHead.size();
    for (;;) {
        const qsizetype eol = text.indexOf(u'\n', pos);
        if (eol < 0)
            return std::nullopt;
        const QString line = text.mid(pos, eol - pos);
        pos = eol + 1;
        if (line == u"[job]")
            break;
        record.Args.append(line);
    }
    record.Job = text.mid(pos);
    return record;
}

// When a fake_quorvane began and ended, from the file that QV_FAKE_TIMES named (nanoseconds of the monotonic
// clock, which all processes share); none when the file is missing or lacks either line.
struct TFakeMainProgramTimes
{
    qint64 Start;
    qint64 End;
};

inline std::optional<TFakeMainProgramTimes> ReadFakeMainProgramTimes(const QString& Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<qint64> start, end;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2 && words[0] == "start")
            start = words[1].toLongLong();
        else if (words.size() == 2 && words[0] == "end")
            end = words[1].toLongLong();
    }
    if (!start || !end)
        return std::nullopt;
    return TFakeMainProgramTimes{*start, *end};
}
