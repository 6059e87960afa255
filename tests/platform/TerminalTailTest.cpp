// What a driven terminal's child wrote: bounded however much arrives, searched where the text arrived.

#include "platform/TerminalTail.h"

#include <gtest/gtest.h>

namespace {

void Append(TTerminalTail& Tail, QByteArrayView Text)
{
    Tail.Append(Text.data(), Text.size());
}

// A line that arrives in pieces is found once, in the piece that completes it, however the pieces fall.
TEST(TerminalTail, LineIsFoundWhereItArrives)
{
    const QByteArray text = "noise\n\001QV-START\nmore";
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        TTerminalTail tail(8);
        Append(tail, text.first(cut));
        const bool first = tail.Arrived("\001QV-START");
        Append(tail, text.sliced(cut));
        const bool second = tail.Arrived("\001QV-START");
        EXPECT_EQ(first, cut >= 15) << cut;
        EXPECT_EQ(second, cut < 15) << cut;
        EXPECT_EQ(tail.Total(), text.size());
    }
}

// Each time a line is written it is counted once, however the pieces fall, and no more once other text followed.
TEST(TerminalTail, EachArrivalIsCountedOnce)
{
    const QByteArray text = "\001QV-START\n\001QV-START\nx";
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        TTerminalTail tail(8);
        Append(tail, text.first(cut));
        qsizetype count = tail.Arrivals("\001QV-START");
        Append(tail, text.sliced(cut));
        count += tail.Arrivals("\001QV-START");
        EXPECT_EQ(count, 2) << cut;
        Append(tail, "y");
        EXPECT_EQ(tail.Arrivals("\001QV-START"), 0) << cut;
    }
}

// A flood keeps only the end: the prompt after it is still seen, the text held stays bounded, and the pending
// line starts after an answer given.
TEST(TerminalTail, FloodKeepsTheEnd)
{
    TTerminalTail tail(64);
    const QByteArray lines = QByteArray("y\n").repeated(512);
    for (int i = 0; i < 30 * 1024; ++i)
        Append(tail, lines);
    EXPECT_LE(tail.Text().size(), 2 * 64 + lines.size());
    EXPECT_EQ(tail.Total(), qint64(30) * 1024 * lines.size());
    Append(tail, "su: Authentication failure\r\nPass");
    Append(tail, "word: ");
    EXPECT_EQ(tail.PendingLine(0), "Password:");
    EXPECT_TRUE(tail.Text().endsWith("su: Authentication failure\r\nPassword: "));

    const qint64 answered = tail.Total();
    EXPECT_EQ(tail.PendingLine(answered), "");
    Append(tail, QByteArray(200, 'x') + "\r\nNew password: ");
    EXPECT_EQ(tail.PendingLine(answered), "New password:");
}

} // namespace
