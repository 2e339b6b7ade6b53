// The program clock on simulated time: start, stop, scale, waits and the time of day, to the program second.
#include "kernel/time/clock.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/sync/bounded_queue.h"
#include "kernel/sync/event.h"
#include "kernel/sync/semaphore.h"
#include "platform/simulation.h"
#include "platform/thread.h"
#include "support/fixture.h"
#include "support/fresh_process.h"
#include "task_helpers.h"

namespace {

// A clock reading and the end of a wait each cost a few simulated microseconds.
constexpr double kReadingCost = 1e-3;  // s

// The clock is one per program: these start from a clock never run, each in a process of its own, whatever ran before.
TEST(ClockBeforeStart, ReadsZeroAndDelaysStillFollowTheScale) {
    kelvo::test::inFreshProcess([] {
        EXPECT_EQ(os::time(), 0.0);
        os::setTimeScale(2.0);
        const double before = platform::sim::now();
        os::delay(10.0);
        EXPECT_NEAR(platform::sim::now() - before, 5.0, kReadingCost);
        EXPECT_EQ(os::time(), 0.0);
    });
}

TEST(ClockBeforeStart, FirstStartAtScaleOneGivesTheRawClockAbove600Seconds) {
    kelvo::test::inFreshProcess([] {
        os::startClock();
        const double t = os::time();
        EXPECT_GE(t, 600.0);
        EXPECT_NEAR(t, 600.0 + platform::sim::now(), kReadingCost);
    });
}

TEST(ClockBeforeStart, DayTimeSetBeforeTheStartHoldsFromTheStart) {
    kelvo::test::inFreshProcess([] {
        os::setDayTime(500.0);
        os::delay(3.0);  // the clock is not running yet: the time of day waits for it
        os::startClock();
        EXPECT_NEAR(os::dayTime(), 500.0, kReadingCost);
        os::delay(2.0);
        EXPECT_NEAR(os::dayTime(), 502.0, kReadingCost);
    });
}

class Clock : public kelvo::test::Fixture {};

TEST_F(Clock, StopFreezesTheTimeAndStartGoesOnFromIt) {
    os::delay(5.0);
    os::stopClock();
    const double frozen = os::time();
    os::delay(10.0);
    EXPECT_EQ(os::time(), frozen);
    os::stopClock();  // stopped already: nothing
    EXPECT_EQ(os::time(), frozen);
    os::startClock();
    EXPECT_NEAR(os::time(), frozen, kReadingCost) << "not frozen + 10";
    os::startClock();  // running already: nothing
    EXPECT_NEAR(os::time(), frozen, kReadingCost);
}

TEST_F(Clock, ScaleChangeIsContinuousAndSetsTheRate) {
    const double before = os::time();
    os::setTimeScale(10.0);
    EXPECT_NEAR(os::time(), before, kReadingCost);
    const double real = platform::sim::now();
    os::delay(10.0);
    EXPECT_NEAR(platform::sim::now() - real, 1.0, kReadingCost) << "10 program seconds sleep 1 real second";
    EXPECT_NEAR(os::time() - before, 10.0, 10 * kReadingCost);
}

TEST_F(Clock, ScaleThatIsNotAPositiveNumberIsIgnored) {
    os::setTimeScale(2.0);
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        os::setTimeScale(bad);
        EXPECT_EQ(os::timeScale(), 2.0) << bad;
    }
    const double real = platform::sim::now();
    os::delay(1.0);
    EXPECT_NEAR(platform::sim::now() - real, 0.5, kReadingCost);
}

TEST_F(Clock, SetDayTimeHoldsAtTheCallAfterScaleChangesAndStops) {
    os::setTimeScale(10.0);
    os::delay(100.0);
    os::setDayTime(3600.0);
    EXPECT_NEAR(os::dayTime(), 3600.0, 10 * kReadingCost);
    os::delay(10.0);
    EXPECT_NEAR(os::dayTime(), 3610.0, 10 * kReadingCost) << "runs on with the program clock";
    os::stopClock();
    os::setDayTime(100.0);
    EXPECT_EQ(os::dayTime(), 100.0);
}

TEST_F(Clock, DayTimeWrapsAboveOneDayButKeeps86400) {
    os::stopClock();
    const struct {
        double set, expected;
    } cases[] = {{86400.0, 86400.0}, {86400.5, 0.5}, {2 * 86400.0 + 7.0, 7.0}, {43200.25, 43200.25}};
    for (const auto& c : cases) {
        os::setDayTime(c.set);
        EXPECT_DOUBLE_EQ(os::dayTime(), c.expected) << c.set;
    }
}

TEST_F(Clock, SplitDayTimeGivesMillisecondsSinceMidnight) {
    os::stopClock();
    const struct {
        double dayTime;
        std::uint32_t ms;
    } cases[] = {{0.0, 0}, {3661.25, 3661250}, {86399.5, 86399500}, {86400.0, 0}};
    for (const auto& c : cases) {
        os::setDayTime(c.dayTime);
        EXPECT_EQ(os::splitDayTime(), c.ms) << c.dayTime;
    }
}

TEST_F(Clock, WrapDayTimeGivesTheDifferenceWithinHalfADay) {
    const struct {
        double a, b, expected;
    } cases[] = {{100, 86300, 200},  {86300, 100, -200}, {43200, 0, -43200},
                 {0, 43200, -43200}, {1000, 1000, 0},    {10 * 86400.0 + 5, 0, 5}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(os::wrapDayTime(c.a, c.b), c.expected) << c.a << " - " << c.b;
    EXPECT_TRUE(std::isinf(os::wrapDayTime(std::numeric_limits<double>::infinity(), 0))) << "and returns";
}

TEST_F(Clock, WaitLimitsBecomeRealMillisecondsByTheScale) {
    EXPECT_EQ(os::waitMilliseconds(0.0015), 1);
    EXPECT_EQ(os::waitMilliseconds(-1.0), -1);
    EXPECT_TRUE(os::isNonNegative(0.0));
    EXPECT_FALSE(os::isNonNegative(-0.5));
    EXPECT_FALSE(os::isNonNegative(std::numeric_limits<double>::quiet_NaN()));
    os::setTimeScale(4.0);
    EXPECT_EQ(os::waitMilliseconds(1.0), 250);

    os::CEvent never;
    const double real = platform::sim::now();
    EXPECT_FALSE(never.waitFor(2.0));
    EXPECT_NEAR(platform::sim::now() - real, 0.5, kReadingCost);
}

// A task that waits out the rest of a time span, less than a millisecond, sleeps it out in one wait; before, the wait
// ended at once and the task read the clock until the span had passed, while no other task ran.
TEST_F(Clock, AWaitShorterThanAMillisecondSleepsAndLetsTheOthersRun) {
    bool done = false;
    long turns = 0;
    kelvo::test::FunctionTask other([&] {
        while (!done) {
            ++turns;
            (void)os::time();  // moves the simulated clock on
            platform::yield();
        }
    });
    other.start();
    while (turns == 0) platform::yield();
    for (const double rest : {0.0009, 0.0005, 0.00005}) {
        const long before = turns;
        const double end = os::time() + rest;
        int waits = 0;
        while (os::time() < end) {
            os::delay(end - os::time());
            ++waits;
        }
        EXPECT_EQ(waits, 1) << rest << " s";
        EXPECT_GT(turns, before) << rest << " s: the other task ran meanwhile";
        os::CEvent never;
        const double real = platform::sim::now();
        EXPECT_FALSE(never.waitFor(rest));
        EXPECT_GE(platform::sim::now() - real, rest) << "an event's wait lasts its time too";
    }
    done = true;
    EXPECT_TRUE(other.join(-1));
}

TEST_F(Clock, TimedWaitsExpireAtTheirProgramSeconds) {
    os::CEvent never;
    double start = os::time();
    EXPECT_FALSE(never.waitFor(0.0015));
    EXPECT_NEAR(os::time() - start, 0.001, 1e-4) << "1.5 ms is truncated to 1 ms";

    CBoundedQueue<int> queue(1);
    int item = 0;
    start = os::time();
    EXPECT_FALSE(queue.getFor(item, 2.5));
    EXPECT_NEAR(os::time() - start, 2.5, kReadingCost);
    queue.put(1);
    start = os::time();
    EXPECT_FALSE(queue.putFor(2, 1.25));
    EXPECT_NEAR(os::time() - start, 1.25, kReadingCost);
    EXPECT_EQ(queue.get(), 1);
}

// A wait begun at one scale ends when its program seconds have passed, whatever the scale did meanwhile: a 0.5 s
// wait begun at 0.5 and left to its real second after a change to 20 would last 18 program seconds, long enough for
// the user interface's watchdog to end the program. Each kind of wait, with the scale raised and lowered under it.
// A waiter suspended as it begins parks at its wait after its last look at the scale, so the change comes between
// that look and its blocking: it too must wait out its program seconds at the new scale.
TEST_F(Clock, AChangeOfScaleReachesTheWaitsUnderWay) {
    struct Case {
        const char* wait;
        double from, to;
        bool parked = false;  ///< suspended at its wait while the scale changes
    } cases[] = {{"delay", 0.5, 20.0},           {"event", 0.5, 20.0},           {"semaphore", 0.5, 20.0},
                 {"queue get", 0.5, 20.0},       {"queue put", 0.5, 20.0},       {"delay", 20.0, 0.5},
                 {"event", 20.0, 0.5},           {"semaphore", 20.0, 0.5},       {"queue get", 20.0, 0.5},
                 {"queue put", 20.0, 0.5},       {"delay", 0.5, 20.0, true},     {"event", 0.5, 20.0, true},
                 {"semaphore", 0.5, 20.0, true}, {"queue get", 0.5, 20.0, true}, {"queue put", 0.5, 20.0, true}};
    constexpr double kWait = 0.5;         // program s
    constexpr double kChangeAfter = 0.1;  // program s into the wait
    // A real millisecond at the faster scale, which the re-armed wait may lose to truncation, and the readings.
    constexpr double kTolerance = 20.0e-3 + kReadingCost;  // program s
    for (const auto& c : cases) {
        os::setTimeScale(c.from);
        os::CEvent never;
        os::CSemaphore empty(0, 1);
        CBoundedQueue<int> emptyQueue(1), fullQueue(1);
        fullQueue.put(1);
        double begun = 0.0, ended = 0.0;
        kelvo::test::FunctionTask waiter([&] {
            begun = os::time();
            const std::string_view wait = c.wait;
            int item = 0;
            if (wait == "delay")
                os::delay(kWait);
            else if (wait == "event")
                EXPECT_FALSE(never.waitFor(kWait));
            else if (wait == "semaphore")
                EXPECT_FALSE(empty.waitFor(kWait));
            else if (wait == "queue get")
                EXPECT_FALSE(emptyQueue.getFor(item, kWait));
            else
                EXPECT_FALSE(fullQueue.putFor(2, kWait));
            ended = os::time();
        });
        waiter.start();
        if (c.parked) waiter.suspend();
        os::delay(kChangeAfter);
        os::setTimeScale(c.to);
        if (c.parked) waiter.resume();
        waiter.join(-1);
        EXPECT_NEAR(ended - begun, kWait, kTolerance)
            << c.wait << " at " << c.from << ", then " << c.to << (c.parked ? ", parked" : "");
    }
}

// A thread sleeps on the same sleeper every time, and its timed waits on events hear of the scale through it: the
// change of scale that woke one of its waits must neither cut its later waits short nor leave them at the old scale,
// a change heard between two waits does no harm, and an event whose wait has ended hears of no change.
TEST_F(Clock, AThreadsLaterWaitsLastTheirProgramSecondsAfterAChangeOfScale) {
    constexpr double kWait = 0.5;  // program s
    constexpr double kTolerance = 20.0e-3 + kReadingCost;
    for (const std::string_view wait : {"delay", "event"}) {
        os::setTimeScale(0.5);
        std::vector<double> lengths;
        kelvo::test::FunctionTask sleeper([&] {
            for (int i = 0; i < 4; ++i) {
                const double begun = os::time();
                if (wait == "delay") {
                    os::delay(kWait);
                } else {
                    const auto never = std::make_unique<os::CEvent>();  // gone before the next change
                    EXPECT_FALSE(never->waitFor(kWait));
                }
                lengths.push_back(os::time() - begun);
                os::delay(0.01);  // between two waits
            }
        });
        sleeper.start();
        os::delay(0.1);
        os::setTimeScale(20.0);  // in the first wait
        os::delay(0.55);
        os::setTimeScale(2.0);  // between waits or in the second
        sleeper.join(-1);
        ASSERT_EQ(lengths.size(), 4u);
        for (std::size_t i = 0; i < lengths.size(); ++i) EXPECT_NEAR(lengths[i], kWait, kTolerance) << wait << " " << i;
    }
}

TEST_F(Clock, DelayUntilSleepsToTheGivenTimeOrNotAtAll) {
    const double target = os::time() + 7.5;
    os::delayUntil(target);
    EXPECT_NEAR(os::time(), target, kReadingCost);
    const double real = platform::sim::now();
    os::delayUntil(target - 1.0);
    EXPECT_NEAR(platform::sim::now(), real, kReadingCost);
}

}  // namespace
