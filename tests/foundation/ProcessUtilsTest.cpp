/*
 * Runs real child processes and pins down what WaitForProcess makes of their end: 0 for success,
 * the exit code with 0x20000000 set for a failure, 258 for a time-out, or a WinError value when no
 * exit status can be had. Many tests start the fake main program through StartFake, which sets its
 * exit code, delay and signal first. The handle carries the state between calls: a finished wait
 * closes it, a time-out or a refusal leaves it open for another try. Unbounded waits (time-out 0)
 * run the event loop, and bounded ones do not.
 */
#include "foundation/ProcessUtils.h"

#include "foundation/CommandLine.h"
#include "foundation/ExtSysUtils.h"
#include "platform/WinErrors.h"
#include "tests/fakes/EventLoopProbe.h"
#include "tests/fakes/FakeMainProgram.h"
#include "tests/fakes/TestFiles.h"

#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

// The settings object is gone when this returns, while the child may still be running, so the
// child must have received its settings by the time StartProcess comes back.
TProcessHandle StartFake(int ExitCode, int SleepMs = 0, int Signal = 0)
{
    const TFakeMainProgramEnv env(ExitCode, SleepMs, Signal);
    return StartProcess(FakeMainProgramPath(), {}, {});
}

} // namespace

TEST(ProcessUtils, EndedProcessGivesZeroOrItsExitCodeWithTheFlag)
{
    struct Case
    {
        int exitCode;
        int signal;
        uint32_t expected;
    };
    // The flag is ORed onto the code: 255 gives 0x200000FF. A death by signal counts as 128 plus
    // the signal number, so SIGTERM (15) gives 143, or 0x2000008F, the same value as a plain exit
    // with 143.
    const Case cases[] = {
        {0, 0, 0},
        {1, 0, 0x20000001},
        {255, 0, 0x200000FF},
        // A crash is never success.
        {0, SIGTERM, 0x20000000 | (128 + SIGTERM)},
        {0, SIGSEGV, 0x20000000 | (128 + SIGSEGV)},
        // An exit code that reads like a death by signal, told apart by the signal.
        {128 + SIGTERM, 0, 0x20000000 | (128 + SIGTERM)},
    };
    for (const Case& c : cases) {
        TProcessHandle handle = StartFake(c.exitCode, 0, c.signal);
        // Starts at -1 so that a wait which does not write the signal fails also in the rows that
        // expect 0.
        int signal = -1;
        EXPECT_EQ(WaitForProcess(handle, 0, false, &signal), c.expected) << c.exitCode << " " << c.signal;
        EXPECT_EQ(signal, c.signal) << c.exitCode << " " << c.signal;
        EXPECT_FALSE(handle.IsOpen());
    }
    // A bounded wait on a process that ends in time gives the same result and closes the handle
    // too.
    TProcessHandle bounded = StartFake(1);
    EXPECT_EQ(WaitForProcess(bounded, 30000, false), 0x20000001u);
    EXPECT_FALSE(bounded.IsOpen());
}

TEST(ProcessUtils, BoundedTimeOutLeavesTheHandleOpenAlsoWithAlways)
{
    // Ten seconds outlast both 50 ms waits below by far, so they must time out.
    TProcessHandle handle = StartProcess("sleep 10", {});
    EXPECT_EQ(WaitForProcess(handle, 50, false), 258u);
    ASSERT_TRUE(handle.IsOpen());
    // A process that still runs is not an exit code (it would read as 259 | 0x20000000).
    EXPECT_EQ(WaitForProcess(handle, 50, true), 258u);
    ASSERT_TRUE(handle.IsOpen());

    // The process id is still valid because the time-outs left the handle open. SIGKILL is 9, so
    // the wait below gives 0x20000000 | 137.
    ASSERT_EQ(kill(handle.ProcessId(), SIGKILL), 0);
    EXPECT_EQ(WaitForProcess(handle, 0, true), 0x20000000u | (128 + SIGKILL));
    EXPECT_FALSE(handle.IsOpen());
}

TEST(ProcessUtils, UnboundedWaitKeepsTimersFiring)
{
    // The process runs until the timer has fired twice.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The gate must be in place before the child starts, or the child could end before the timer
    // has fired twice.
    const TFakeMainProgramGate gate(dir.filePath("gate"));
    TProcessHandle handle = StartFake(0);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Only the second tick opens the gate. A wait that ran no events would never get here, and
        // the child would go on waiting.
        if (++ticks == 2)
            gate.Open();
    });
    timer.start(20);
    EXPECT_EQ(WaitForProcess(handle, 0, false), 0u);
    EXPECT_GE(ticks, 2);
}

TEST(ProcessUtils, SecondUnboundedWaitFromAnEventHandlerIsRefused)
{
    // The outer process runs until the event handler below has started.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TFakeMainProgramGate gate(dir.filePath("gate"));
    TProcessHandle outer = StartFake(3);
    uint32_t nestedUnbounded = 1;
    // Starts at 1 so that a handler that never ran is not mistaken for the expected 0.
    uint32_t nestedBounded = 1;
    bool innerOpenAfterRefusal = false;
    // The timer can fire only inside the wait for the outer process, which is what makes the wait
    // in the handler a nested one.
    QTimer::singleShot(50, [&] {
        gate.Open();
        TProcessHandle inner = StartFake(0);
        nestedUnbounded = WaitForProcess(inner, 0, false);
        innerOpenAfterRefusal = inner.IsOpen();
        // A bounded wait runs no events and so cannot disturb the outer wait.
        nestedBounded = WaitForProcess(inner, 30000, false);
    });
    EXPECT_EQ(WaitForProcess(outer, 0, false), 0x20000003u);
    EXPECT_EQ(nestedUnbounded, static_cast<uint32_t>(WinError::Busy));
    EXPECT_TRUE(innerOpenAfterRefusal);
    EXPECT_EQ(nestedBounded, 0u);

    // The refusal holds only while another unbounded wait runs; once that has returned, a new one
    // is accepted.
    TProcessHandle later = StartFake(0);
    EXPECT_EQ(WaitForProcess(later, 0, false), 0u);
}

TEST(ProcessUtils, WaitThatCannotReadTheExitCodeReturnsAnErrorAtOnce)
{
    TProcessHandle none;
    EXPECT_EQ(WaitForProcess(none, 0, false), static_cast<uint32_t>(WinError::InvalidHandle));

    TProcessHandle handle = StartFake(0);
    // This wait closes the handle, so the next one is answered like a wait on a handle that was
    // never opened.
    EXPECT_EQ(WaitForProcess(handle, 0, false), 0u);
    EXPECT_EQ(WaitForProcess(handle, 0, false), static_cast<uint32_t>(WinError::InvalidHandle));

    // Someone else took the exit status: the wait must not loop.
    handle = StartFake(5);
    int status = 0;
    // Collects the child directly, without the handle knowing. The system hands out an exit status
    // once, so the code 5 is lost to the wait below.
    ASSERT_EQ(waitpid(handle.ProcessId(), &status, 0), handle.ProcessId());
    const TEventLoopProbe probe;
    EXPECT_EQ(WaitForProcess(handle, 0, false), static_cast<uint32_t>(WinError::WaitNoChildren));
    EXPECT_FALSE(probe.EventsRan()) << "the wait looped";
    EXPECT_FALSE(handle.IsOpen());
}

TEST(ProcessUtils, StartFailureRaisesTheSystemText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The spaces in the name make the command line form depend on JoinCommandLine's quoting; the
    // second form passes program and arguments separately. Both must fail with the same text.
    const QString missing = dir.filePath("no such program");
    for (const auto& start : {std::function<void()>([&] {
                                  StartProcess(JoinCommandLine({missing, "/x"}), {});
                              }),
                              std::function<void()>([&] { StartProcess(missing, {"/x"}, {}); })}) {
        try {
            start();
            ADD_FAILURE() << "no exception";
        } catch (const EProcessError& e) {
            EXPECT_EQ(e.Message(), SystemErrorMsg(WinError::FileNotFound));
        }
    }
}

TEST(ProcessUtils, FakeMainProgramRecordsItsArgumentsAndJobFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString jobPath = dir.filePath("my job.buj");
    const QString jobText = QStringLiteral("[Global]\r\nLogName=Zürich %taskname%.log\r\n");
    WriteBytes(jobPath, Utf16LEFile(jobText));

    const QString recordPath = dir.filePath("record.txt");
    // Spaces, quotes, shell characters and an empty last argument must reach the child unchanged:
    // nothing may be expanded, split or dropped.
    const QStringList args = {"/startapp:qvmail", jobPath, "/prompt:wait", "a \"b\" c", "$HOME;`id`|x", ""};
    uint32_t result = 1;
    {
        // Set up here and not through StartFake, which has no parameter for the record file.
        const TFakeMainProgramEnv env(0, 0, 0, recordPath);
        TProcessHandle handle = StartProcess(JoinCommandLine(QStringList{FakeMainProgramPath()} + args), dir.path());
        result = WaitForProcess(handle, 0, false);
    }
    EXPECT_EQ(result, 0u);
    // Read only after the wait, when the child has ended and its record is complete.
    const auto record = ReadFakeMainProgramRecord(recordPath);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->Args, args);
    EXPECT_EQ(record->Job, jobText);
}
