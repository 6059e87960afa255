#include "platform/TermSignals.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(TermSignalsTest, SignalsArriveInTheEventLoopAndTheFormerHandlingReturns)
{
    struct sigaction before = {};
    sigaction(SIGTERM, nullptr, &before);
    {
        TTermSignalWatch watch;
        QSignalSpy spy(&watch, &TTermSignalWatch::Terminated);
        // Without the watch either signal would end the test program.
        ASSERT_EQ(raise(SIGTERM), 0);
        ASSERT_EQ(raise(SIGINT), 0);
        // Nothing is emitted inside the handler: only the event loop reports the signals.
        EXPECT_EQ(spy.count(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 2; }, 30000));
        EXPECT_EQ(spy.at(0).at(0).toInt(), SIGTERM);
        EXPECT_EQ(spy.at(1).at(0).toInt(), SIGINT);
    }
    struct sigaction after = {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace
