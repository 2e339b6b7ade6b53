// What tasks promise on every back end: start, join, restart, terminate from any wait, suspend at the next wait.
#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/process/process.h"
#include "kernel/sync/bounded_queue.h"
#include "kernel/sync/event.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "kernel/sync/readers_writer_mutex.h"
#include "kernel/sync/semaphore.h"
#include "kernel/time/clock.h"
#include "support/captured_output.h"
#include "support/fixture.h"
#include "task_helpers.h"

namespace {

using kelvo::test::FunctionProcess;
using kelvo::test::FunctionTask;

// It must also be long enough for a started thread to enter its body, since the tests read state
// right after this delay.
constexpr double kSettle = 0.2;  // s for another task to reach its wait

class Tasks : public kelvo::test::Fixture {};

TEST_F(Tasks, JoinOfATaskNeverStartedIsTrueAtOnce) {
    // There is no thread to wait for, so both a zero limit and -1, the value used below to wait
    // without a limit, must give true instead of blocking.
    FunctionTask task([] {});
    EXPECT_FALSE(task.isRunning());
    EXPECT_TRUE(task.join(0.0));
    EXPECT_TRUE(task.join(-1));
}

TEST_F(Tasks, RunsHooksInOrderAndShowsItsStateByEvents) {
    struct Hooked : Task {
        Hooked() : Task(0, "hooked") {}
        // The task has to end here, while trace and go still exist: body() may be blocked in
        // go.wait(), and both members are destroyed right after this destructor's body.
        ~Hooked() override {
            if (isRunning()) terminate();
        }
        void onStart() override { trace.push_back("start"); }
        void body() override {
            trace.push_back("body");
            go.wait();
        }
        void onEnd() override { trace.push_back("end"); }
        std::vector<std::string> trace;
        os::CEvent go;
    } task;
    task.start();
    os::delay(kSettle);
    EXPECT_TRUE(task.isRunning());
    // body() is still blocked in go.wait(), so the short limit runs out and join() reports false.
    EXPECT_FALSE(task.join(0.05));
    task.start();  // running: nothing happens
    task.go.set();
    EXPECT_TRUE(task.join(-1));
    EXPECT_FALSE(task.isRunning());
    // A second thread from the repeated start() would have left a second "start" here. Reading
    // trace without a lock is fine because join() has already seen the task end.
    EXPECT_EQ(task.trace, (std::vector<std::string>{"start", "body", "end"}));
}

// A task started again must not look ended while its new thread runs (the ended state used to stay set).
TEST_F(Tasks, StartingAnEndedTaskRunsItAgainOnANewThread) {
    std::atomic<int> runs{0};
    os::CEvent go;
    FunctionTask task([&] {
        ++runs;
        go.wait();
    });
    // With the event set beforehand, the first run passes go.wait() and ends by itself.
    go.set();
    task.start();
    ASSERT_TRUE(task.join(-1));
    // The reset must come before the second start(), or the second run could also pass the wait
    // and end before it is observed.
    go.reset();
    task.start();
    os::delay(kSettle);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(task.isRunning());
    EXPECT_FALSE(task.join(0.05)) << "the second run has not ended";
    go.set();
    EXPECT_TRUE(task.join(-1));
}

/// Terminates a task blocked in one kind of wait while it holds a mutex.
struct BlockedWait {
    const char* name;
    // Runs on the task's thread while that task holds a mutex. It must not return by itself, or
    // the returned flag below is set.
    std::function<void()> wait;
};

TEST_F(Tasks, TerminateEndsAnyWaitPromptlyAndReleasesWhatTheTaskHolds) {
    // Each object is put in a state that blocks its wait for good: the event is never set, the
    // semaphore starts at 0, one queue is empty, the other has its single place taken, and both
    // readers-writer mutexes are write-locked by the test thread.
    os::CEvent event;
    os::CSemaphore semaphore(0, 1);
    CBoundedQueue<int> empty(1);
    CBoundedQueue<int> full(1);
    full.put(0);
    ReadersWriterMutexRdPr readersFirst("rd");
    ReadersWriterMutexWrPr writersFirst("wr");
    readersFirst.lockWrite();
    writersFirst.lockWrite();
    os::CMutex taken;
    // Keeps the mutex locked from another thread for the whole loop, because the event it waits
    // for is never set. The six cases before "mutex wait" each settle for 0.2 s, so the lock is
    // taken long before it matters.
    FunctionTask holder([&] {
        os::Lock lock(taken);
        event.wait();
    });
    holder.start();
    const BlockedWait waits[] = {
        {"event", [&] { event.wait(); }},
        {"event with a limit", [&] { event.waitFor(3600.0); }},
        {"semaphore", [&] { semaphore.wait(); }},
        {"queue get", [&] { (void)empty.get(); }},
        {"queue put", [&] { full.put(1); }},
        {"delay", [] { os::delay(3600.0); }},
        {"mutex wait", [&] { taken.wait(); }},
        {"reader behind a writer, readers first", [&] { readersFirst.lockRead(); }},
        {"reader behind a writer, writers first", [&] { writersFirst.lockRead(); }},
        {"second writer, writers first", [&] { writersFirst.lockWrite(); }},
    };
    for (const BlockedWait& blocked : waits) {
        SCOPED_TRACE(blocked.name);
        // The mutex and the flag are declared outside the inner block so that they outlive the
        // task and can be checked after it is gone.
        os::CMutex held;
        std::atomic<bool> returned{false};
        kelvo::test::captureStderr();
        {
            FunctionTask task([&] {
                // Only unwinding the task's stack runs this lock's destructor, so finding the
                // mutex free afterwards shows that the thread was unwound and not just stopped.
                os::Lock lock(held);
                blocked.wait();
                returned = true;
            });
            task.start();
            os::delay(kSettle);
            ASSERT_TRUE(task.isRunning());
            const double before = os::time();
            task.terminate();
            EXPECT_LT(os::time() - before, 1.0) << "promptly";
            EXPECT_FALSE(task.isRunning());
            EXPECT_TRUE(task.join(0.0));
        }
        EXPECT_EQ(kelvo::test::capturedStderr(), "") << "a terminated task ends quietly";
        EXPECT_FALSE(returned);
        // A successful test() leaves the mutex locked by the test thread, hence the unlock() that
        // follows.
        EXPECT_TRUE(held.test()) << "the mutex was released as the task unwound";
        held.unlock();
    }
    // The terminated put(1) must not have stored its item; only the 0 put in at the start remains.
    EXPECT_EQ(full.size(), 1u);
    readersFirst.unlockWrite();
    writersFirst.unlockWrite();
    holder.terminate();
}

TEST_F(Tasks, TerminatedProcessSendsNoEndReport) {
    struct Listener : IProcessListener {
        void onProcessEvent(const ProcessEvent&) override { ++events; }
        // Atomic because a report could come from the process's own thread while the test thread
        // reads the count.
        std::atomic<int> events{0};
    } listener;
    // The step blocks for an hour, so terminate() catches the process inside its first step. The
    // listener is declared earlier and therefore outlives the process.
    FunctionProcess<LoopProcess> process([] { os::delay(3600.0); }, 0, "looping");
    process.addListener(&listener);
    process.start();
    os::delay(kSettle);
    process.terminate();
    EXPECT_FALSE(process.isRunning());
    EXPECT_EQ(listener.events, 0);
}

TEST_F(Tasks, SuspendParksAtTheNextWaitAndStartResumesEveryPendingSuspend) {
    std::atomic<int> steps{0};
    // An endless loop with a wait of 10 ms in each round: steps keeps growing while the task runs,
    // and each round offers a place to park.
    FunctionTask task([&] {
        for (;;) {
            ++steps;
            os::delay(0.01);
        }
    });
    task.start();
    os::delay(kSettle);
    // Two suspends are left pending so that the single start() below has to undo both.
    task.suspend();
    task.suspend();
    EXPECT_TRUE(task.isSuspended());
    os::delay(kSettle);  // it parks at its next wait
    const int parked = steps;
    os::delay(kSettle);
    EXPECT_EQ(steps, parked);
    task.start();  // resumes: both suspends undone
    EXPECT_FALSE(task.isSuspended());
    os::delay(kSettle);
    EXPECT_GT(steps, parked);
    task.suspend();
    task.terminate();  // also from a parked wait
    EXPECT_FALSE(task.isRunning());
}

}  // namespace
