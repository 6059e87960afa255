#include "platform/TerminalTail.h"

TTerminalTail::TTerminalTail(qsizetype Keep) : FKeep(qMax<qsizetype>(Keep, 1)) {}

void TTerminalTail::Append(const char* Data, qsizetype Size)
{
    FNewFrom = Total();
    const QByteArrayView bytes(Data, Size);
    const qsizetype eol = bytes.lastIndexOf('\n');
    if (eol >= 0)
        FLineStart = FNewFrom + eol + 1;
    FText.append(bytes);
    // Dropping only once twice the bound is held moves the kept text once per Keep bytes, not once per Append;
    // the bytes just appended and Keep before them stay, for Arrived.
    if (FText.size() > 2 * FKeep) {
        const qsizetype drop = FText.size() - FKeep - Size;
        if (drop > 0) {
            FText.remove(0, drop);
            FDropped += drop;
        }
    }
}

qsizetype TTerminalTail::Arrivals(QByteArrayView Text) const
{
    qsizetype count = 0;
    qsizetype at = static_cast<qsizetype>(qMax(FNewFrom - Text.size() + 1, FDropped) - FDropped);
    while (!Text.isEmpty() && (at = FText.indexOf(Text, at)) >= 0) {
        ++count;
        at += Text.size();
    }
    return count;
}

QByteArray TTerminalTail::PendingLine(qint64 From) const
{
    const qint64 start = qMax(qMax(FLineStart, From), FDropped);
    return FText.mid(static_cast<qsizetype>(qMin(start, Total()) - FDropped)).replace('\r', QByteArray()).trimmed();
}
