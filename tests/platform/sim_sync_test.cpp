// Mutexes and conditions as points of switching on simulated time.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/simulation.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace platform {
namespace {

// Simulated time a timed wait takes beyond its deadline: a wait of 250 ms returns 250 ms plus this
// after it began.
constexpr double kLatency = sim::kWakeLatency;
constexpr double kExact = 1e-9;

// Main holds the mutex while t0, t1 and t2 queue for it in the order they started; each unlock
// then passes it to the next in line.
TEST(SimulatedMutex, WaitersTakeTheMutexInTheOrderTheyCame) {
    Mutex lock("shared");
    std::vector<std::string> order;
    std::vector<Thread> threads(3);
    lock.lock();
    for (std::size_t i = 0; i < threads.size(); ++i) {
        threads[i].start(
            [&, i] {
                lock.lock();
                order.push_back("t" + std::to_string(i));
                yield();  // holds it across a switch: the others stay queued
                lock.unlock();
            },
            {"t" + std::to_string(i)});
    }
    sleepMs(1);  // all three queue up
    // If the unlock merely marked the mutex free, main's tryLock could take it ahead of the three
    // that queued first.
    lock.unlock();
    EXPECT_FALSE(lock.tryLock()) << "handed straight to the first waiter";
    for (auto& t : threads) t.join(-1);
    EXPECT_EQ(order, (std::vector<std::string>{"t0", "t1", "t2"}));
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
}

TEST(SimulatedMutex, IsReentrantAndNeedsOneUnlockPerLock) {
    Mutex lock("re");
    bool otherGotIt = false;
    lock.lock();
    lock.lock();
    // The third hold: a successful tryLock by the owner counts like a lock, so three unlocks must
    // follow.
    EXPECT_TRUE(lock.tryLock());
    EXPECT_TRUE(lock.isHeldByCurrentThread());
    Thread other;
    // This has to be tryLock: main joins while it holds the mutex, so a blocking lock here would
    // never return.
    other.start([&] { otherGotIt = lock.tryLock(); }, {"other"});
    other.join(-1);
    EXPECT_FALSE(otherGotIt);
    lock.unlock();
    lock.unlock();
    EXPECT_TRUE(lock.isHeldByCurrentThread());
    lock.unlock();
    EXPECT_FALSE(lock.isHeldByCurrentThread());
}

TEST(SimulatedMutex, LockUntilGivesUpAtTheDeadlineAndLeavesTheQueue) {
    Mutex lock("busy");
    Thread holder;
    holder.start(
        [&] {
            lock.lock();
            sleepMs(50);
            lock.unlock();
        },
        {"holder"});
    // Starting a thread does not switch to it; this yield lets the holder take the mutex and begin
    // its sleep before main tries.
    yield();
    const double start = sim::now();
    EXPECT_FALSE(lock.lockUntil(Deadline::afterMs(10)));
    EXPECT_NEAR(sim::now() - start, 0.010 + kLatency, kExact);
    // This limit falls about 110 ms after the start, well past the holder's unlock at 50 ms, so
    // the handover ends the wait.
    EXPECT_TRUE(lock.lockUntil(Deadline::afterMs(100)));
    EXPECT_NEAR(sim::now() - start, 0.050 + kLatency, 1e-6);
    lock.unlock();
    holder.join(-1);
}

TEST(SimulatedCondVar, NotifyWakesWaitersInOrderAndTheyRelockTheMutex) {
    Mutex lock("queue");
    CondVar ready("ready");
    int tickets = 0;
    std::vector<std::string> served;
    std::vector<Thread> threads(3);
    for (std::size_t i = 0; i < threads.size(); ++i) {
        threads[i].start(
            [&, i] {
                lock.lock();
                while (tickets == 0) ready.wait(lock);
                EXPECT_TRUE(lock.isHeldByCurrentThread());
                --tickets;
                served.push_back("w" + std::to_string(i));
                lock.unlock();
            },
            {"w" + std::to_string(i)});
    }
    // All three must be waiting before a ticket exists; a thread that found one at its first check
    // would never wait.
    sleepMs(1);
    lock.lock();
    tickets = 1;
    ready.notifyOne();
    lock.unlock();
    sleepMs(1);
    EXPECT_EQ(served, (std::vector<std::string>{"w0"}));
    lock.lock();
    // One ticket for each remaining waiter: w1 leaves 1 and w2 leaves 0. With fewer, a waiter
    // would go back to waiting and its join would not return.
    tickets = 2;
    ready.notifyAll();
    lock.unlock();
    for (auto& t : threads) t.join(-1);
    EXPECT_EQ(served, (std::vector<std::string>{"w0", "w1", "w2"}));
}

TEST(SimulatedCondVar, WaitUntilReportsTheTimeOutLatencyAfterItsDeadline) {
    Mutex lock("m");
    CondVar never("never");
    lock.lock();
    lock.lock();  // held twice: the wait releases both and takes both back
    const double start = sim::now();
    EXPECT_FALSE(never.waitUntil(lock, Deadline::afterMs(250)));
    EXPECT_NEAR(sim::now() - start, 0.250 + kLatency, kExact);
    // A deadline that has passed still ends the wait a latency later, so that polling moves on.
    EXPECT_FALSE(never.waitUntil(lock, Deadline{0}));
    EXPECT_NEAR(sim::now() - start, 0.250 + 2 * kLatency, kExact);
    // Still held after one unlock: the timed-out waits restored both levels, not just one.
    lock.unlock();
    EXPECT_TRUE(lock.isHeldByCurrentThread());
    lock.unlock();
    EXPECT_FALSE(lock.isHeldByCurrentThread());
}

TEST(SimulatedCondVar, ANotifyBeforeTheDeadlineWins) {
    Mutex lock("m");
    CondVar signal("signal");
    bool flag = false;
    Thread notifier;
    notifier.start(
        [&] {
            sleepMs(5);
            lock.lock();
            flag = true;
            signal.notifyOne();
            lock.unlock();
        },
        {"notifier"});
    // Taken before the notifier first runs. The wait releases it, which lets the notifier lock it
    // at about 5 ms and signal, far ahead of the 1000 ms limit.
    lock.lock();
    const double start = sim::now();
    EXPECT_TRUE(signal.waitUntil(lock, Deadline::afterMs(1000)));
    EXPECT_TRUE(flag);
    EXPECT_LT(sim::now() - start, 0.006);
    lock.unlock();
    notifier.join(-1);
}

}  // namespace
}  // namespace platform
