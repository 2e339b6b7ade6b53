// The program clock read by one task while the host starts, stops and scales it: readers never see a mixed record,
// so program time never goes back.
#include <atomic>

#include <gtest/gtest.h>

#include "kernel/sync/event.h"
#include "kernel/time/clock.h"
#include "platform/thread.h"
#include "support/fixture.h"
#include "task_helpers.h"

namespace {

class ClockReaders : public kelvo::test::Fixture {};

TEST_F(ClockReaders, ProgramTimeNeverGoesBackWhileTheHostChangesTheClock) {
    std::atomic<bool> done{false};
    std::atomic<long> backwards{0};
    std::atomic<long> readings{0};
    kelvo::test::FunctionTask reader([&] {
        double last = os::time();
        while (!done) {
            const double t = os::time();
            if (t < last) ++backwards;
            last = t;
            ++readings;
            if (readings % 64 == 0) platform::yield();  // lets the host in on simulated time
        }
    });
    reader.start();
    for (int i = 0; i < 200; ++i) {
        os::setTimeScale(i % 2 ? 0.5 : 8.0);
        os::stopClock();
        os::delay(0.001);
        os::startClock();
        os::delay(0.001);
    }
    done = true;
    EXPECT_TRUE(reader.join(-1));
    EXPECT_GT(readings, 0);
    EXPECT_EQ(backwards, 0);
}

// The rest of a time span below a millisecond is slept out, on real time as well: no loop polls the clock through it.
TEST_F(ClockReaders, AWaitShorterThanAMillisecondLastsItsTime) {
    for (const double rest : {0.0009, 0.0002}) {
        const double begin = os::time();
        const double end = begin + rest;
        int waits = 0;
        while (os::time() < end) {
            os::delay(end - os::time());
            ++waits;
        }
        EXPECT_LE(waits, 2) << rest << " s";
        os::CEvent never;
        const double before = os::time();
        EXPECT_FALSE(never.waitFor(rest));
        EXPECT_GE(os::time() - before, rest) << rest << " s";
    }
}

}  // namespace
