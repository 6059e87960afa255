#pragma once

// Whether another process has put a handler of its own in place for a signal, for tests that send a program a
// signal and must not send it before the program answers it (the default answer would just end the program).

#include <QFile>
#include <QString>

// Whether the process Pid catches Signal, from the mask "SigCgt" of its status in /proc; false when that cannot be
// read (the process has ended).
inline bool CatchesSignal(qint64 Pid, int Signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(Pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask >> (Signal - 1) & 1) != 0;
        }
    }
    return false;
}
