// The scheduler of simulated time: order of turns, the clock and its jumps, suspension and the deadlock report.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/simulation.h"
#include "platform/sync.h"
#include "platform/thread.h"

#if defined(__SANITIZE_ADDRESS__)
#define KELVO_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVO_TEST_LEAK_CHECK 1
#endif
#endif
#if defined(KELVO_TEST_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {
namespace {

constexpr double kLatency = sim::kWakeLatency;
// Simulated time is exact (integer nanoseconds); the tolerance only covers the conversion to seconds.
constexpr double kExact = 1e-9;

TEST(SimulatedClock, JumpsToTheEarliestDeadlineWhenEveryThreadWaits) {
    const double start = sim::now();
    sleepMs(90'000);
    EXPECT_NEAR(sim::now() - start, 90.0 + kLatency, kExact);
}

TEST(SimulatedClock, EachReadingCostsTheReadCost) {
    const double first = counterSeconds();
    const double second = counterSeconds();
    EXPECT_NEAR(second - first, sim::kClockReadCost, kExact);
    EXPECT_NEAR(sim::now(), second, kExact);  // the test hook itself costs nothing
}

TEST(SimulatedClock, APollingLoopOnTheClockMovesOn) {
    const double until = counterSeconds() + 0.01;
    int readings = 0;
    while (counterSeconds() < until) ++readings;
    // 10 ms of readings at 1 us each; the limit in floating point may fall on either side of the last one.
    EXPECT_NEAR(readings, 10'000, 1);
}

TEST(SimulatedClock, DeadlinesCountFromTheSimulatedNow) {
    const Deadline deadline = Deadline::afterMs(5);
    EXPECT_FALSE(deadline.hasPassed());
    sleepMs(4);
    EXPECT_FALSE(deadline.hasPassed());
    sleepMs(1);
    EXPECT_TRUE(deadline.hasPassed());
    EXPECT_TRUE(Deadline::afterMs(-1).isNever());
    EXPECT_TRUE(Deadline::afterMs(INT64_MAX).isNever());
    EXPECT_FALSE(Deadline::never().hasPassed());
}

TEST(SimulatedCalendar, StartsOnNewYearsMorningAndRunsWithTheClock) {
    const std::int64_t elapsed = static_cast<std::int64_t>(sim::now());  // since the program's start, s
    ASSERT_LT(elapsed, 3600) << "the calendar below assumes the first hour";
    const LocalTime atStart = localTime();
    EXPECT_EQ(atStart.year, 2026);
    EXPECT_EQ(atStart.month, 1);
    EXPECT_EQ(atStart.day, 1);
    EXPECT_EQ(atStart.dayOfWeek, 4);  // a Thursday
    EXPECT_EQ(atStart.hour, 8);
    EXPECT_EQ(atStart.minute * 60 + atStart.second, elapsed);
    EXPECT_EQ(calendarSeconds(), 1'767'254'400 + elapsed);  // 2026-01-01 08:00 UTC

    // On to 2026-01-02 00:02:03.500.
    const double target = (16 * 60 + 2) * 60 + 3.5;
    sleepMs(static_cast<std::int64_t>(std::ceil((target - sim::now()) * 1000)));
    const LocalTime later = localTime();
    EXPECT_EQ(later.day, 2);
    EXPECT_EQ(later.dayOfWeek, 5);
    EXPECT_EQ(later.hour, 0);
    EXPECT_EQ(later.minute, 2);
    EXPECT_EQ(later.second, 3);
    EXPECT_EQ(later.millisecond, 500);
    EXPECT_EQ(calendarSeconds(), 1'767'254'400 + (16 * 60 + 2) * 60 + 3);
}

/// Threads that append to one log; the log is shared without a lock because only one thread runs at a time.
struct Log {
    std::vector<std::string> lines;
    void add(std::string line) { lines.push_back(std::move(line)); }
};

TEST(SimulatedScheduler, ReadyThreadsTakeTurnsInTheOrderTheyStarted) {
    Log log;
    Thread a, b, c;
    auto body = [&log](const char* name) {
        return [&log, name] {
            for (int i = 0; i < 2; ++i) {
                log.add(name);
                yield();
            }
        };
    };
    a.start(body("a"), {"a"});
    b.start(body("b"), {"b"});
    c.start(body("c"), {"c"});
    EXPECT_TRUE(log.lines.empty()) << "a start is not a switch";
    a.join(-1);
    b.join(-1);
    c.join(-1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"a", "b", "c", "a", "b", "c"}));
}

TEST(SimulatedScheduler, TimersWakeInDeadlineOrderAndTiesInTheOrderTheyWereSet) {
    Log log;
    std::vector<Thread> threads(4);
    const std::pair<const char*, int> sleeps[] = {{"late", 30}, {"tie1", 20}, {"early", 10}, {"tie2", 20}};
    const double start = sim::now();
    for (std::size_t i = 0; i < threads.size(); ++i) {
        const auto [name, ms] = sleeps[i];
        threads[i].start(
            [&log, &start, name, ms] {
                sleepMs(ms);
                EXPECT_NEAR(sim::now() - start, ms * 1e-3 + kLatency, kExact) << name;
                log.add(name);
            },
            {name});
    }
    for (auto& t : threads) t.join(-1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"early", "tie1", "tie2", "late"}));
}

TEST(SimulatedScheduler, ThreadsHaveNamesAndSmallIds) {
    EXPECT_EQ(currentThreadName(), "main");
    std::string name;
    std::uint64_t id = 0;
    Thread t;
    t.start(
        [&] {
            name = currentThreadName();
            id = currentThreadId();
        },
        {"Worker"});
    EXPECT_TRUE(t.isStarted());
    EXPECT_FALSE(t.isEnded());
    ASSERT_TRUE(t.join(-1));
    EXPECT_EQ(name, "Worker");
    EXPECT_NE(id, currentThreadId());
    EXPECT_TRUE(t.isEnded());
    EXPECT_FALSE(t.isStarted());
    // The ids count the threads that the process has started: small, whatever number earlier tests started.
    std::uint64_t next = 0;
    Thread after;
    after.start([&] { next = currentThreadId(); }, {"After"});
    ASSERT_TRUE(after.join(-1));
    EXPECT_EQ(next, id + 1);
}

TEST(SimulatedScheduler, JoinWithALimitGivesUpAtTheDeadline) {
    Thread t;
    t.start([] { sleepMs(1000); }, {"sleeper"});
    const double start = sim::now();
    EXPECT_FALSE(t.join(100));
    EXPECT_NEAR(sim::now() - start, 0.1 + kLatency, kExact);
    EXPECT_TRUE(t.join(-1));
    EXPECT_NEAR(sim::now() - start, 1.0 + kLatency, kExact);
}

TEST(SimulatedScheduler, ThreadCanBeStartedAgainAfterItsEnd) {
    int runs = 0;
    Thread t;
    t.start([&] { ++runs; }, {"again"});
    t.join(-1);
    t.start([&] { ++runs; }, {"again"});
    t.join(-1);
    EXPECT_EQ(runs, 2);
}

TEST(SimulatedScheduler, SwitchCountCountsHandOvers) {
    Thread t;
    const std::uint64_t before = sim::switchCount();
    t.start(
        [] {
            for (int i = 0; i < 10; ++i) yield();
        },
        {"yielder"});
    for (int i = 0; i < 10; ++i) yield();
    t.join(-1);
    // Twenty yields alternate between the two; main's join hands over once more and the yielder's end once.
    EXPECT_EQ(sim::switchCount() - before, 22u);
}

TEST(SimulatedScheduler, AThreadFromOutsideIsAdoptedAndTakesItsTurns) {
    // Main must hold the baton before the outsider starts: otherwise whichever of the two calls in first is adopted
    // first, and the two run side by side until then.
    ASSERT_EQ(currentThreadName(), "main");
    Log log;
    Mutex lock("handshake");
    CondVar done("done");
    bool finished = false;
    std::thread outsider([&] {
        log.add("outsider " + currentThreadName());  // adopted here: it runs only when main waits
        sleepMs(10);
        log.add("outsider woke");
        std::unique_lock guard(lock);
        finished = true;
        done.notifyOne();
    });
    log.add("main");
    {
        std::unique_lock guard(lock);
        while (!finished) done.wait(lock);
    }
    outsider.join();  // it handed the baton on at its end
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], "main");
    EXPECT_EQ(log.lines[1].rfind("outsider ", 0), 0u);
    EXPECT_EQ(log.lines[2], "outsider woke");
}

TEST(SimulatedScheduler, ExceptionsBeingHandledAndErrnoStayWithTheirThread) {
    // Two threads wait inside their handlers, each with an exception of its own in hand and errno set, while the
    // other throws, catches and sets errno: each finds its own again, as on OS threads, whichever scheduler runs.
    Log log;
    auto body = [&log](int code) {
        return [&log, code] {
            try {
                throw std::runtime_error("from " + std::to_string(code));
            } catch (const std::exception&) {
                errno = code;
                sleepMs(1);
                log.add(std::to_string(errno));
                try {
                    throw;  // the exception in hand is still this thread's
                } catch (const std::runtime_error& again) {
                    log.add(again.what());
                }
                EXPECT_EQ(std::uncaught_exceptions(), 0);
            }
            EXPECT_FALSE(std::current_exception()) << "every handler has ended";
        };
    };
    Thread a, b;
    a.start(body(EDOM), {"a"});
    b.start(body(ERANGE), {"b"});
    a.join(-1);
    b.join(-1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{std::to_string(EDOM), "from " + std::to_string(EDOM),
                                                   std::to_string(ERANGE), "from " + std::to_string(ERANGE)}));
}

TEST(SimulatedScheduler, ThousandsOfThreadsComeAndGoWithoutExhaustingTheMachine) {
    // Each thread has a stack of megabytes: one that was not released at its end would soon use up the mappings.
    int ran = 0;
    for (int i = 0; i < 70'000; ++i) {
        Thread t;
        t.start([&ran] { ++ran; }, {"brief"});
        t.join(-1);
    }
    EXPECT_EQ(ran, 70'000);
}

TEST(SimulatedScheduler, EndingThreadsLeaveCleanlyUnderTheSanitizersCheckOfUsesAfterReturn) {
    // That check keeps the locals of each frame in frames of its own, and those of an ending thread go when it leaves
    // for good: its last switch away must not store into them. The check is chosen at a process's start, so the
    // death test's fresh process gets it; without the sanitizer the same threads simply come and go.
    const char* before = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(before != nullptr ? before : "") + ":detect_stack_use_after_return=1";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    EXPECT_EXIT(
        {
            int ran = 0;
            for (int i = 0; i < 3; ++i) {
                Thread t;
                t.start([&ran] { ++ran; }, {"brief"});
                t.join(-1);
            }
            std::_Exit(ran == 3 ? EXIT_SUCCESS : EXIT_FAILURE);
        },
        testing::ExitedWithCode(EXIT_SUCCESS), "");
    if (before != nullptr)
        setenv("ASAN_OPTIONS", before, 1);
    else
        unsetenv("ASAN_OPTIONS");
}

TEST(SimulatedScheduler, WhatAParkedThreadHoldsOnlyInItsOwnFramesIsNoLeak) {
#if !defined(KELVO_TEST_LEAK_CHECK)
    GTEST_SKIP() << "the leak check comes with the address sanitizer";
#else
    Thread holder;
    holder.start(
        [] {
            const auto held = std::make_unique<std::vector<int> >(1000, 7);
            sleepMs(1000);
            EXPECT_EQ(held->at(999), 7);
        },
        {"holder"});
    sleepMs(10);  // the holder is parked in its sleep, its vector known to nothing but its stack
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    holder.join(-1);
#endif
}

TEST(SimulatedScheduler, AnExceptionLeavingAThreadEndsTheProgram) {
    EXPECT_EXIT(
        {
            Thread t;
            t.start([] { throw std::runtime_error("boom"); }, {"Faulty"});
            t.join(-1);
        },
        testing::ExitedWithCode(EXIT_FAILURE), "Unhandled exception in thread Faulty: boom");
}

TEST(SimulatedSuspension, ParksAtTheNextWaitUntilResumedAndNests) {
    Log log;
    Thread t;
    t.start(
        [&] {
            for (int i = 0; i < 3; ++i) {
                sleepMs(10);
                log.add("step at " + std::to_string(static_cast<int>(sim::now() * 1000)));
            }
        },
        {"stepper"});
    const double start = sim::now();
    t.suspend();
    t.suspend();
    sleepMs(100);
    EXPECT_TRUE(log.lines.empty());
    t.resume();
    sleepMs(100);
    EXPECT_TRUE(log.lines.empty()) << "one resume of two suspends";
    t.resume();
    t.join(-1);
    ASSERT_EQ(log.lines.size(), 3u);
    // Parked before its first sleep; resumed after main's two sleeps of 100 ms.
    EXPECT_NEAR(sim::now() - start, 2 * (0.1 + kLatency) + 3 * (0.010 + kLatency), kExact);
}

/// Main joins a thread that waits for a condition nobody signals, while a third waits for a mutex main holds.
void runIntoDeadlock() {
    Mutex lock("Vlims");
    CondVar never("NeverSignalled");
    Thread waiter, blocked;
    waiter.start(
        [&] {
            lock.lock();
            never.wait(lock);
        },
        {"Waiter"});
    sleepMs(1);
    lock.lock();
    blocked.start([&] { lock.lock(); }, {"Blocked"});
    sleepMs(5);
    waiter.join(-1);
}

TEST(SimulatedDeadlock, NamesEveryThreadWithWhatItWaitsFor) {
    EXPECT_EXIT(runIntoDeadlock(), testing::ExitedWithCode(86),
                "no thread can run again(.|\n)*main: join \"Waiter\"(.|\n)*Waiter: condvar \"NeverSignalled\""
                "(.|\n)*Blocked: mutex \"Vlims\"");
}

TEST(SimulatedDeadlock, DescribeThreadsShowsStatesAndDeadlines) {
    Thread t;
    t.start([] { sleepMs(2000); }, {"Napper"});
    yield();
    const std::string text = sim::describeThreads();
    EXPECT_NE(text.find("main: running"), std::string::npos) << text;
    EXPECT_NE(text.find("Napper: sleep until "), std::string::npos) << text;
    t.cancel();
    t.join(-1);
}

}  // namespace
}  // namespace platform
