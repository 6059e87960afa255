#pragma once

// The memory a benchmark holds, for the figures it prints beside its times.

#include <QByteArray>
#include <QFile>
#include <QIODevice>

// The figure of Key ("VmRSS:", "VmHWM:", ...) in /proc/self/status, in KiB; -1 where it cannot be read.
inline long StatusKiB(const char* Key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(Key))
            return line.mid(static_cast<qsizetype>(qstrlen(Key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The resident set of this process in KiB; -1 where it cannot be read.
inline long RssKiB()
{
    return StatusKiB("VmRSS:");
}
