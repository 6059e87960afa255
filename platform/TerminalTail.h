#pragma once

// What a child writes on a terminal that we drive, kept only in its last part: prompts, messages and the lines
// a script writes stand at the end of it, while whatever runs before them (an account's login profile) may write
// without end. The text kept stays bounded however much arrives, and a search looks only at what just arrived.

#include <QByteArray>
#include <QByteArrayView>

class TTerminalTail
{
public:
    // Keep: how many of the last bytes are kept at least; at most twice as many are held, and the bytes of the
    // last Append besides.
    explicit TTerminalTail(qsizetype Keep = 8192);

    void Append(const char* Data, qsizetype Size);
    // How many times Text stands in the bytes of the last Append, also where it began before them: each time
    // Text is written, it is counted once, by the Append that completes it.
    qsizetype Arrivals(QByteArrayView Text) const;
    bool Arrived(QByteArrayView Text) const { return Arrivals(Text) > 0; }
    // All bytes appended so far, those no longer kept included.
    qint64 Total() const { return FDropped + FText.size(); }
    // The line not yet ended: the text after the last line end and after the first From bytes, without CR and
    // without blanks at its ends; only its last kept part when it is longer.
    QByteArray PendingLine(qint64 From) const;
    // The text kept: the last bytes appended.
    const QByteArray& Text() const { return FText; }

private:
    qsizetype FKeep;
    QByteArray FText;
    qint64 FDropped = 0;   // bytes dropped from the front of FText
    qint64 FLineStart = 0; // where the pending line starts, counted as Total
    qint64 FNewFrom = 0;   // where the last Append's bytes start, counted as Total
};
