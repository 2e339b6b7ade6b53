// On simulated time the kernel's tasks run in one fixed order: a set of processes of mixed periods that share locks and
// a queue goes through an hour of program time twice with the same order of events. A deadlock is reported with the
// names of the tasks, not left to hang.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/process/process.h"
#include "kernel/process/watched_process.h"
#include "kernel/sync/bounded_queue.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "kernel/sync/readers_writer_mutex.h"
#include "kernel/time/clock.h"
#include "support/fixture.h"
#include "task_helpers.h"

namespace {

using kelvo::test::FunctionProcess;
using kelvo::test::FunctionTask;

constexpr double kHour = 3600.0;           // s
constexpr double kProducerPeriod = 0.1;    // s
constexpr double kSamplerPeriod = 0.2531;  // s
constexpr double kSlowPeriod = 7.307;      // s

/// One hour of a producer, a sampler, a consumer with its watchdog and a slow task that holds the log lock a while.
std::vector<std::string> runOneHour() {
    os::CMutex logLock("log");
    std::vector<std::string> log;
    const auto note = [&](const std::string& line) {
        os::Lock lock(logLock);
        log.push_back(line);
    };
    ReadersWriterMutexWrPr valueLock("value");
    int value = 0;
    CBoundedQueue<int> queue(4);
    WatchedProcess watchdog(0, "consumer-watch");

    FunctionProcess<DiscrProcess> producer(
        [&] {
            int v;
            {
                os::WriteLock lock(valueLock);
                v = ++value;
            }
            if (!queue.tryPut(v)) note(fmt::format("full {}", v));
        },
        0, "producer", kProducerPeriod);
    FunctionProcess<IntervalProcess> sampler(
        [&] {
            os::ReadLock lock(valueLock);
            note(fmt::format("sample {}", value));
        },
        0, "sampler", kSamplerPeriod);
    FunctionProcess<LoopProcess> consumer(
        [&] {
            int item = 0;
            if (!queue.getFor(item, 1.0)) return;
            watchdog.resetWatchdog();
            note(fmt::format("got {}", item));
            if (item % 7 == 0) os::delay(0.6);  // falls behind now and then, so the queue fills
        },
        0, "consumer");
    FunctionProcess<DiscrProcess> slow(
        [&] {
            os::Lock lock(logLock);
            log.push_back("slow");
            os::delay(0.05);
        },
        0, "slow", kSlowPeriod);

    for (Task* task : std::initializer_list<Task*>{&watchdog, &producer, &sampler, &consumer, &slow}) task->start();
    os::delay(kHour);
    for (Process* process : std::initializer_list<Process*>{&producer, &sampler, &consumer, &slow}) process->stop();
    for (Task* task : std::initializer_list<Task*>{&producer, &sampler, &consumer, &slow}) EXPECT_TRUE(task->join(-1));
    watchdog.terminate();
    return log;
}

/// Takes two locks one after the other, giving another task time to take the second first.
void crossLocks(os::CMutex& a, os::CMutex& b) {
    os::Lock one(a);
    os::delay(1.0);
    os::Lock two(b);
}

/// Where a test's child process leaves the log of its run for the parent.
std::filesystem::path childLog(pid_t parent, int run) {
    return std::filesystem::temp_directory_path() / fmt::format("kelvo-hour-{}-{}.log", parent, run);
}

class Determinism : public kelvo::test::Fixture {};

// The hour runs twice, each in a child process from the start of a fresh program: the same input must give the same
// events in the same order. Neither run moves this process's simulated time on by an hour.
TEST_F(Determinism, AnHourOfMixedTasksRunsTwiceInTheSameOrder) {
    std::vector<std::string> runs[2];
    for (int run = 0; run < 2; ++run) {
        EXPECT_EXIT(
            {
                std::ofstream out(childLog(getppid(), run));
                for (const std::string& line : runOneHour()) out << line << '\n';
                out.close();
                std::_Exit(out ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
        const std::filesystem::path path = childLog(getpid(), run);
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) runs[run].push_back(line);
        std::filesystem::remove(path);
    }
    const std::vector<std::string>& child = runs[0];
    const std::vector<std::string>& here = runs[1];

    const auto count = [&](const std::string& prefix) {
        return std::count_if(here.begin(), here.end(), [&](const std::string& s) { return s.starts_with(prefix); });
    };
    EXPECT_NEAR(count("sample"), kHour / kSamplerPeriod, 2);
    EXPECT_NEAR(count("slow"), kHour / kSlowPeriod, 1);
    EXPECT_GT(count("full"), 0) << "the queue filled now and then";
    EXPECT_GT(count("got"), 30000);
    ASSERT_EQ(child.size(), here.size());
    for (std::size_t i = 0; i < here.size(); ++i) ASSERT_EQ(child[i], here[i]) << "event " << i;
}

TEST_F(Determinism, DeadlockIsReportedWithTheTasksNames) {
    EXPECT_EXIT(
        {
            os::CMutex first("first");
            os::CMutex second("second");
            FunctionTask a([&] { crossLocks(first, second); }, "dead-a");
            FunctionTask b([&] { crossLocks(second, first); }, "dead-b");
            a.start();
            b.start();
            a.join(-1);
        },
        testing::ExitedWithCode(86), "dead-a(.|\n)*dead-b|dead-b(.|\n)*dead-a");
}

}  // namespace
