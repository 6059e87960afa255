#include "platform/TermSignals.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

TEST(TermSignalsTest, SignalsArriveInTheEventLoopAndTheFormerHandlingReturns)
{
    struct sigaction before = {};
    sigaction(SIGTERM, nullptr, &before);
    {
        TTermSignalWatch watch;
        QSignalSpy spy(&watch, &TTermSignalWatch::Terminated);
        EXPECT_FALSE(watch.Pending());
        // Without the watch each signal would end the test program.
        ASSERT_EQ(raise(SIGTERM), 0);
        ASSERT_EQ(raise(SIGINT), 0);
        ASSERT_EQ(raise(SIGHUP), 0);
        // Nothing is emitted inside the handler: only the event loop reports the signals. Work before it sees
        // that they came, and looking leaves them to the event loop.
        EXPECT_EQ(spy.count(), 0);
        EXPECT_TRUE(watch.Pending());
        EXPECT_TRUE(watch.Pending());
        ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 3; }, 30000));
        EXPECT_FALSE(watch.Pending());
        EXPECT_EQ(spy.at(0).at(0).toInt(), SIGTERM);
        EXPECT_EQ(spy.at(1).at(0).toInt(), SIGINT);
        EXPECT_EQ(spy.at(2).at(0).toInt(), SIGHUP);
    }
    struct sigaction after = {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

// A program started to outlive its terminal (nohup) keeps ignoring the hang-up.
TEST(TermSignalsTest, AnIgnoredHangUpStaysIgnored)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
    {
        TTermSignalWatch watch;
        QSignalSpy spy(&watch, &TTermSignalWatch::Terminated);
        struct sigaction during = {};
        sigaction(SIGHUP, nullptr, &during);
        EXPECT_EQ(during.sa_handler, SIG_IGN);
        ASSERT_EQ(raise(SIGHUP), 0);
        ASSERT_EQ(raise(SIGTERM), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, 30000));
        EXPECT_EQ(spy.at(0).at(0).toInt(), SIGTERM);
    }
    struct sigaction after = {};
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    sigaction(SIGHUP, &before, nullptr);
}

// Passed on, a signal gets the answer it had before the watch: the default one ends the program by that signal; one
// that was ignored lets the program go on, and the watch answers the next one again.
TEST(TermSignalsTest, ASignalPassedOnGetsItsFormerAnswer)
{
    EXPECT_EXIT(
        {
            TTermSignalWatch watch;
            TTermSignalWatch::RaiseAsBefore(SIGTERM);
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");

    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGINT, &ignore, &before), 0);
    {
        TTermSignalWatch watch;
        QSignalSpy spy(&watch, &TTermSignalWatch::Terminated);
        TTermSignalWatch::RaiseAsBefore(SIGINT);
        ASSERT_EQ(raise(SIGINT), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, 30000));
        EXPECT_EQ(spy.at(0).at(0).toInt(), SIGINT);
    }
    sigaction(SIGINT, &before, nullptr);
}

} // namespace
