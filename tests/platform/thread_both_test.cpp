// What every back end's threads, locks and waits promise: cancellation at any wait, suspension at the next wait,
// re-entrant mutexes, deadlines. Nothing here measures the wall clock, so it holds on simulated time as well.
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/thread_local.h"

namespace platform {
namespace {

constexpr std::int64_t kLongMs = 3'600'000;  // an hour: a wait that only a cancellation ends

/// A flag with its mutex and condition, for handshakes between the test and its threads.
struct Gate {
    Mutex mutex{"gate"};
    CondVar changed{"gate"};
    int value = 0;

    void set(int v) {
        std::unique_lock lock(mutex);
        value = v;
        changed.notifyAll();
    }
    void waitFor(int v) {
        std::unique_lock lock(mutex);  // a cancelled wait unwinds through the lock
        while (value < v) changed.wait(mutex);
    }
};

/// Polls, with short sleeps, until `done` holds under the mutex.
template <typename Done>
void waitUnderLock(Mutex& mutex, Done done) {
    for (;;) {
        mutex.lock();
        const bool ok = done();
        mutex.unlock();
        if (ok) return;
        sleepMs(1);
    }
}

/// Runs `wait` on a thread, cancels it once it is inside, and reports what the thread saw.
struct CancelOutcome {
    bool cancelled = false;
    bool otherException = false;
    bool returned = false;
};

template <typename Wait>
CancelOutcome cancelInside(Wait wait) {
    Gate entered;
    CancelOutcome outcome;
    Thread thread;
    thread.start(
        [&] {
            entered.set(1);
            try {
                wait();
                outcome.returned = true;
            } catch (const Cancelled&) {
                outcome.cancelled = true;
                throw;
            } catch (...) {
                outcome.otherException = true;
            }
        },
        {"waiter"});
    entered.waitFor(1);
    sleepMs(20);  // let the thread reach its wait (a cancel before it would be caught there as well)
    thread.cancel();
    EXPECT_TRUE(thread.join(-1));
    EXPECT_TRUE(thread.isEnded());
    return outcome;
}

TEST(PlatformThread, CancelEndsEveryKindOfWait) {
    Mutex held("held");
    CondVar never("never");
    const struct {
        const char* name;
        std::function<void()> wait;
    } cases[] = {
        {"sleep", [] { sleepMs(kLongMs); }},
        {"condition wait",
         [&] {
             Mutex m("m");
             m.lock();
             never.wait(m);
         }},
        {"condition wait with deadline",
         [&] {
             Mutex m("m");
             m.lock();
             never.waitUntil(m, Deadline::afterMs(kLongMs));
         }},
        {"mutex lockUntil", [&] { held.lockUntil(Deadline::never()); }},
    };
    held.lock();
    for (const auto& c : cases) {
        const CancelOutcome outcome = cancelInside(c.wait);
        EXPECT_TRUE(outcome.cancelled) << c.name;
        EXPECT_FALSE(outcome.returned) << c.name;
        EXPECT_FALSE(outcome.otherException) << c.name;
    }
    held.unlock();
}

TEST(PlatformThread, CancelledConditionWaitHoldsTheMutexWhileUnwinding) {
    Mutex m("m");
    CondVar cv("cv");
    bool heldInHandler = false;
    bool freeAfterEnd = false;
    const CancelOutcome outcome = cancelInside([&] {
        m.lock();
        try {
            cv.wait(m);
        } catch (const Cancelled&) {
            heldInHandler = m.isHeldByCurrentThread();
            m.unlock();
            throw;
        }
    });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(heldInHandler);
    freeAfterEnd = m.tryLock();
    EXPECT_TRUE(freeAfterEnd);
    m.unlock();
}

TEST(PlatformThread, CancellationSurvivesASwallowingHandler) {
    // A catch-all that forgets to rethrow cannot keep a cancelled thread alive: its next wait throws again.
    int swallowed = 0;
    const CancelOutcome outcome = cancelInside([&] {
        for (;;) {
            try {
                sleepMs(kLongMs);
            } catch (...) {
                ++swallowed;
                if (swallowed > 1) throw;
            }
        }
    });
    EXPECT_EQ(swallowed, 2);
    EXPECT_TRUE(outcome.cancelled);
}

TEST(PlatformThread, CancelBeforeTheWaitThrowsAtTheWait) {
    Gate go;
    std::atomic<bool> cancelled{false};
    Thread thread;
    thread.start(
        [&] {
            go.waitFor(1);  // cancel comes while the thread waits here, or just before its next wait
            try {
                sleepMs(kLongMs);
            } catch (const Cancelled&) {
                cancelled = true;
                throw;
            }
        },
        {"late"});
    thread.cancel();
    go.set(1);
    EXPECT_TRUE(thread.join(-1));
    // Either wait may have seen it first; what matters is that the thread ended without finishing its sleep.
    EXPECT_TRUE(thread.isEnded());
}

TEST(PlatformThread, RethrowIfCancelledPassesOnlyCancellation) {
    bool rethrown = false;
    try {
        try {
            throw Cancelled{};
        } catch (...) {
            rethrowIfCancelled();
            FAIL() << "a cancellation was swallowed";
        }
    } catch (const Cancelled&) {
        rethrown = true;
    }
    EXPECT_TRUE(rethrown);

    bool passedOver = false;
    try {
        throw std::runtime_error("x");
    } catch (...) {
        rethrowIfCancelled();
        passedOver = true;
    }
    EXPECT_TRUE(passedOver);
}

TEST(PlatformThread, SuspendedThreadDoesNotPassItsNextWaitUntilResumed) {
    Gate gate;
    std::atomic<int> steps{0};
    Thread thread;
    thread.start(
        [&] {
            for (int i = 1; i <= 3; ++i) {
                gate.waitFor(i);
                steps = i;
            }
        },
        {"stepper"});
    gate.set(1);
    while (steps < 1) sleepMs(1);

    thread.suspend();
    thread.suspend();  // nests
    gate.set(2);
    sleepMs(100);
    EXPECT_EQ(steps.load(), 1);
    thread.resume();
    sleepMs(100);
    EXPECT_EQ(steps.load(), 1) << "one resume of two suspends must not release the thread";
    thread.resume();
    while (steps < 2) sleepMs(1);
    gate.set(3);
    EXPECT_TRUE(thread.join(-1));
    EXPECT_EQ(steps.load(), 3);
}

TEST(PlatformThread, SuspendedSleeperStaysParkedAndCancelEndsIt) {
    std::atomic<bool> cancelled{false};
    std::atomic<int> steps{0};
    Thread thread;
    thread.start(
        [&] {
            try {
                for (;;) {
                    sleepMs(5);
                    ++steps;
                }
            } catch (const Cancelled&) {
                cancelled = true;
                throw;
            }
        },
        {"sleeper"});
    while (steps < 1) sleepMs(1);
    thread.suspend();
    sleepMs(50);  // it parks at the next sleep at the latest
    const int parkedAt = steps;
    sleepMs(50);
    EXPECT_EQ(steps.load(), parkedAt);
    thread.cancel();
    EXPECT_TRUE(thread.join(-1));
    EXPECT_TRUE(cancelled);
}

TEST(PlatformThread, JoinStatesAndRestart) {
    Thread thread;
    EXPECT_TRUE(thread.join(0)) << "a thread that never started counts as ended";
    EXPECT_FALSE(thread.isStarted());

    Gate gate;
    int runs = 0;
    auto body = [&] {
        ++runs;
        gate.waitFor(runs);
    };
    thread.start(body, {"again"});
    EXPECT_TRUE(thread.isStarted());
    EXPECT_FALSE(thread.join(10)) << "a blocked thread does not end by itself";
    EXPECT_FALSE(thread.isEnded());
    gate.set(1);
    EXPECT_TRUE(thread.join(-1));
    EXPECT_TRUE(thread.isEnded());
    EXPECT_FALSE(thread.isStarted());

    thread.start(body, {"again"});
    EXPECT_FALSE(thread.isEnded()) << "a new run is not ended";
    gate.set(2);
    EXPECT_TRUE(thread.join(-1));
    EXPECT_EQ(runs, 2);
}

TEST(PlatformThread, NamesAndIds) {
    EXPECT_EQ(currentThreadName(), "main");
    std::string seenName;
    std::uint64_t seenId = 0;
    bool current = false;
    Thread thread;
    thread.start(
        [&] {
            seenName = currentThreadName();
            seenId = currentThreadId();
            current = thread.isCurrent();
        },
        {"RtCtrlCmdQueueWriter", 3, 0x10000});
    ASSERT_TRUE(thread.join(-1));
    EXPECT_EQ(seenName, "RtCtrlCmdQueueWriter");
    EXPECT_EQ(thread.name(), "RtCtrlCmdQueueWriter");
    EXPECT_NE(seenId, 0u);
    EXPECT_NE(seenId, currentThreadId());
    EXPECT_TRUE(current);
    EXPECT_FALSE(thread.isCurrent());
}

TEST(PlatformThread, DestructorCancelsAndJoins) {
    std::atomic<bool> unwound{false};
    {
        Thread thread;
        thread.start(
            [&] {
                struct Flag {
                    std::atomic<bool>& f;
                    ~Flag() { f = true; }
                } flag{unwound};
                sleepMs(kLongMs);
            },
            {"owned"});
        sleepMs(10);
    }
    EXPECT_TRUE(unwound);
}

/// Counts how many values were made and destroyed, and keeps the owner's mark.
struct Tracked {
    static inline std::atomic<int> made{0}, destroyed{0};
    Tracked() { ++made; }
    ~Tracked() { ++destroyed; }
    int mark = 0;
};

TEST(PlatformThreadLocal, EachThreadHasItsOwnValueUntilItsEnd) {
    static ThreadLocal<Tracked> value;
    value->mark = -1;  // the test's own
    const int madeBefore = Tracked::made, destroyedBefore = Tracked::destroyed;
    Gate gate;
    std::atomic<int> seen[2] = {0, 0};
    Thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i].start(
            [&, i] {
                EXPECT_EQ(value->mark, 0) << "a new thread starts from a fresh value";
                value->mark = i + 1;
                gate.waitFor(1);  // both have written before either reads back
                seen[i] = value->mark;
            },
            {"owner" + std::to_string(i)});
    sleepMs(10);
    gate.set(1);
    for (Thread& t : threads) t.join(-1);
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[1], 2);
    EXPECT_EQ(value->mark, -1);
    EXPECT_EQ(Tracked::made - madeBefore, 2);
    EXPECT_EQ(Tracked::destroyed - destroyedBefore, 2) << "each thread's value goes with it";
}

TEST(PlatformMutex, IsReentrantAndCountsItsLocks) {
    Mutex m("m");
    m.lock();
    EXPECT_TRUE(m.tryLock());
    EXPECT_TRUE(m.isHeldByCurrentThread());

    auto otherCanTake = [&] {
        bool taken = false;
        Thread other;
        other.start(
            [&] {
                taken = m.tryLock();
                if (taken) m.unlock();
            },
            {"other"});
        other.join(-1);
        return taken;
    };
    m.unlock();
    EXPECT_TRUE(m.isHeldByCurrentThread());
    EXPECT_FALSE(otherCanTake()) << "one unlock of two locks keeps it";
    m.unlock();
    EXPECT_FALSE(m.isHeldByCurrentThread());
    EXPECT_TRUE(otherCanTake());
}

TEST(PlatformMutex, LockUntilGivesUpAtTheDeadlineAndTakesAFreedMutex) {
    Mutex m("m");
    Gate gate;
    bool first = true;
    bool second = false;
    Thread holder;
    holder.start(
        [&] {
            m.lock();
            gate.set(1);
            gate.waitFor(2);
            m.unlock();
        },
        {"holder"});
    gate.waitFor(1);
    first = m.lockUntil(Deadline::afterMs(20));
    gate.set(2);
    second = m.lockUntil(Deadline::never());
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    m.unlock();
    holder.join(-1);
}

TEST(PlatformCondVar, DeadlineWaitReturnsFalse) {
    Mutex m("m");
    CondVar cv("cv");
    m.lock();
    EXPECT_FALSE(cv.waitUntil(m, Deadline::afterMs(20)));
    EXPECT_TRUE(m.isHeldByCurrentThread());
    EXPECT_FALSE(cv.waitUntil(m, Deadline{0})) << "a passed deadline";
    m.unlock();
    EXPECT_TRUE(Deadline{0}.hasPassed());
    EXPECT_FALSE(Deadline::never().hasPassed());
    EXPECT_TRUE(Deadline::afterMs(-1).isNever());
}

TEST(PlatformCondVar, NotifyOneWakesOneAndNotifyAllTheRest) {
    Mutex m("m");
    CondVar cv("cv");
    int tokens = 0;
    int waiting = 0;
    std::atomic<int> woken{0};
    Thread threads[3];
    for (auto& t : threads) {
        t.start(
            [&] {
                m.lock();
                ++waiting;
                while (tokens == 0) cv.wait(m);
                --tokens;
                m.unlock();
                ++woken;
            },
            {"consumer"});
    }
    waitUnderLock(m, [&] { return waiting == 3; });
    m.lock();
    tokens = 1;
    cv.notifyOne();
    m.unlock();
    while (woken < 1) sleepMs(1);
    sleepMs(50);
    EXPECT_EQ(woken.load(), 1);
    m.lock();
    tokens = 2;
    cv.notifyAll();
    m.unlock();
    for (auto& t : threads) EXPECT_TRUE(t.join(-1));
    EXPECT_EQ(woken.load(), 3);
}

TEST(PlatformCondVar, CancelledWaiterPassesItsWakeUpOn) {
    // Two waiters, one notification, and the first waiter is cancelled before it has the mutex back: its wait must
    // throw, and the other waiter must still get the token. The cancellation may come before the notification, just
    // after it, or after the notified waiter has already left the condition and queued for the mutex, which the test
    // still holds.
    enum class Order { CancelFirst, NotifyFirst, NotifyThenPause };
    for (const Order order : {Order::CancelFirst, Order::NotifyFirst, Order::NotifyThenPause}) {
        SCOPED_TRACE("order " + std::to_string(static_cast<int>(order)));
        Mutex m("m");
        CondVar cv("cv");
        int waiting = 0;
        bool token = false;
        std::string takenBy;
        int cancelled = 0;
        auto body = [&] {
            m.lock();
            ++waiting;
            while (!token) {
                try {
                    cv.wait(m);
                } catch (const Cancelled&) {
                    ++cancelled;
                    m.unlock();
                    throw;
                }
            }
            token = false;
            takenBy = currentThreadName();
            m.unlock();
        };
        Thread first;
        Thread second;
        first.start(body, {"first"});
        waitUnderLock(m, [&] { return waiting == 1; });
        second.start(body, {"second"});
        waitUnderLock(m, [&] { return waiting == 2; });
        m.lock();
        token = true;
        if (order == Order::CancelFirst) first.cancel();
        cv.notifyOne();  // goes to the first waiter in line unless it has already left on its cancellation
        if (order == Order::NotifyThenPause) sleepMs(20);
        if (order != Order::CancelFirst) first.cancel();
        m.unlock();
        EXPECT_TRUE(first.join(-1));
        EXPECT_TRUE(second.join(-1));
        EXPECT_EQ(cancelled, 1);
        EXPECT_EQ(takenBy, "second");
    }
}

TEST(PlatformClock, SleepAndCounterAdvance) {
    const double before = counterSeconds();
    sleepMs(50);
    EXPECT_GE(counterSeconds() - before, 0.049);
    sleepMs(0);
    sleepMs(-5);
}

}  // namespace
}  // namespace platform
