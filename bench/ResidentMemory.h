#pragma once

// The memory a benchmark holds, for the figures it prints beside its times.

#include <QByteArray>
#include <QFile>
#include <QIODevice>

// The resident set of this process in KiB, as /proc/self/status says; -1 where it cannot be read.
inline long RssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}
