// The message counters of a link on simulated time: the numbering of sent messages, the windows of the two receive
// counters, the refusals that send the connection back to the syncro mode, and the first counted message that
// switches a slave to the work mode.
#include <string>

#include <gtest/gtest.h>

#include "addressed_link.h"
#include "counter_fixture.h"
#include "kernel/time/clock.h"
#include "rt/counters/sent_counter.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Counters);
KELVO_TEST_IN_OWN_PROCESS(TimedWindow);

namespace {

using kelvo::test::AddressedLink;
using rt::CRTConnection;

// The null-modem line's rhythm: a message every 1 s, 0.05 s early to 0.1 s late.
constexpr double kMinPeriod = 0.95;
constexpr double kMaxPeriod = 1.1;

using Counters = kelvo::test::CounterFixture;

TEST_F(Counters, TheSentCounterRunsThroughTwoHundredFortyEightValuesAndSkipsMessagesWithoutCounter) {
    rt::CRTMsgCntrSent counter("NullModem");
    EXPECT_EQ(counter.lastValue(), 247) << "nothing handed out yet";
    for (int expected = 0; expected < 248; ++expected) {
        ASSERT_EQ(counter.next(false), expected);
        ASSERT_EQ(counter.lastValue(), expected);
        EXPECT_EQ(counter.next(true), 0xFD) << "does not count";
    }
    EXPECT_EQ(counter.next(false), 0);
    EXPECT_EQ(counter.next(false), 1);

    counter.reset({});
    EXPECT_EQ(counter.lastValue(), 247);
    EXPECT_EQ(counter.next(false), 0);
}

// One second after the work mode began (window 1..11), the value last accepted is 247: the next value is 0.
struct TimedCase {
    std::uint8_t counter;
    bool accepted;
    const char* what;
};

class TimedWindow : public Counters, public testing::WithParamInterface<TimedCase> {};

TEST_P(TimedWindow, ASecondAfterTheWorkModeBeganTheSlavesCounterTakesOneToElevenAdvances) {
    const TimedCase& c = GetParam();
    AddressedLink link(false);
    rt::CRTMsgCntrRecvTimed counter("NullModem", kMinPeriod, kMaxPeriod);
    counter.attach(link);
    beginWorkMode();
    os::delay(1.0);

    EXPECT_EQ(accepts(counter, c.counter), c.accepted) << c.what;
    EXPECT_EQ(connection().isWorkMode(), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(counter.lastValue(), c.counter);
    } else {
        EXPECT_NE(log.text().find("[NullModem] Received msg with invalid cntr (new cntr " + std::to_string(c.counter) +
                                  " last 247 elapsed 1"),
                  std::string::npos);
        EXPECT_NE(log.text().find("Syncro mode because of invalid cntr"), std::string::npos);
        EXPECT_EQ(counter.lastValue(), 247) << "a refused value is not taken";
    }
}

INSTANTIATE_TEST_SUITE_P(Counters, TimedWindow,
                         testing::Values(TimedCase{0, true, "TheNextValue"}, TimedCase{5, true, "FiveLost"},
                                         TimedCase{10, true, "TheTopOfTheWindow"},
                                         TimedCase{11, false, "OneAboveTheWindow"},
                                         TimedCase{20, false, "FarAboveTheWindow"},
                                         TimedCase{247, false, "ARepeatOfTheLastValue"},
                                         TimedCase{246, false, "AnOlderValue"}),
                         [](const testing::TestParamInfo<TimedCase>& param) { return std::string(param.param.what); });

TEST_F(Counters, TheTimedWindowGrowsWithSilenceUntilAnyValueCountsAsLostAfterTheLastOne) {
    AddressedLink link(false);
    rt::CRTMsgCntrRecvTimed counter("NullModem", kMinPeriod, kMaxPeriod);
    counter.attach(link);
    beginWorkMode();

    // After 60 s of silence the window is (60 - 8) / 1.2 = 43.3 rounded down to (60 + 8) / 0.85 = 80 rounded up.
    os::delay(60.0);
    EXPECT_FALSE(accepts(counter, 41)) << "an advance of 42";
    beginWorkMode();
    os::delay(60.0);
    EXPECT_TRUE(accepts(counter, 42)) << "an advance of 43";
    EXPECT_TRUE(connection().isWorkMode());

    // After 700 s the window spans 576 to 833 messages, a whole turn of the counter: whatever comes is taken.
    os::delay(700.0);
    EXPECT_TRUE(accepts(counter, 42)) << "the same value";
    EXPECT_NE(log.text().find("[NullModem] Lost last cntr value (new cntr 42 last 42 elapsed 70"), std::string::npos);
    EXPECT_TRUE(connection().isWorkMode());
}

TEST_F(Counters, ARadioLinksTimedCounterWithoutALongestPeriodStillExpectsAtLeastOneAdvance) {
    AddressedLink link(false);
    const double forever = std::numeric_limits<double>::infinity();
    rt::CRTMsgCntrRecvTimed counter("sulrProcess", 1.95, forever);
    counter.attach(link);
    beginWorkMode();
    os::delay(2.0);
    // 1 .. (2 + 8) / 1.85 rounded up: 6.
    EXPECT_TRUE(accepts(counter, 5));
    os::delay(2.0);
    EXPECT_FALSE(accepts(counter, 5)) << "a repeat";
}

TEST_F(Counters, TheMastersCounterTakesUpToFiveAdvancesMoreThanItsOwnMessagesSinceTheLastValue) {
    AddressedLink link(true);
    rt::CRTMsgCntrRecvPolled counter("NullModem");
    counter.attach(link);
    beginWorkMode();
    os::delay(3600.0);  // time plays no part

    EXPECT_FALSE(accepts(counter, 5)) << "an advance of 6 with nothing sent";
    beginWorkMode();
    EXPECT_TRUE(accepts(counter, 4)) << "an advance of 5 with nothing sent";

    for (int i = 0; i < 3; ++i) counter.onSend();
    EXPECT_TRUE(accepts(counter, 12)) << "an advance of 8 after three messages";
    EXPECT_FALSE(accepts(counter, 18)) << "the count starts again at each accepted value";

    // A reset forgets the messages sent.
    beginWorkMode();
    for (int i = 0; i < 10; ++i) counter.onSend();
    beginWorkMode();
    EXPECT_FALSE(accepts(counter, 5));
}

TEST_F(Counters, OnlyTheCounterOfTheSideCheckesAndNoCounterHasAValueAbove247ExceptTheMarkOfNone) {
    AddressedLink master(true);
    rt::CRTMsgCntrRecvTimed timed("NullModem", kMinPeriod, kMaxPeriod);
    rt::CRTMsgCntrRecvPolled polled("NullModem");
    timed.attach(master);
    polled.attach(master);
    beginWorkMode();

    EXPECT_FALSE(accepts(timed, 0));
    EXPECT_NE(log.text().find("[NullModem] ProcessRecvCounter called for inactive receiver (cntr: 0)"),
              std::string::npos);

    for (const int invalid : {248, 250, 254, 255}) {
        EXPECT_FALSE(accepts(polled, static_cast<std::uint8_t>(invalid))) << invalid;
        EXPECT_NE(log.text().find("[NullModem] Unknown msg cntr value: " + std::to_string(invalid)), std::string::npos);
    }
    EXPECT_TRUE(connection().isWorkMode()) << "an unknown value is dropped, not a reason to resynchronise";

    bool withoutCounter = false;
    EXPECT_TRUE(polled.ProcessRecvCounter(0xFD, withoutCounter));
    EXPECT_TRUE(withoutCounter);
    EXPECT_TRUE(accepts(polled, 0)) << "the mark of none leaves the last value";
}

TEST_F(Counters, TheFirstCountedMessageSwitchesASlaveThatHeardItsMasterLongEnoughAndStartsItsWindow) {
    beSlave();
    AddressedLink link(false);
    rt::CRTMsgCntrRecvTimed counter("NullModem", kMinPeriod, kMaxPeriod);
    counter.attach(link);

    // In the syncro mode a message without counter is a syncro message.
    bool withoutCounter = false;
    EXPECT_TRUE(counter.ProcessRecvCounter(0xFD, withoutCounter));
    EXPECT_TRUE(withoutCounter);

    hearMaster();
    os::delay(1.0);
    hearMaster();
    const double lastSyncro = os::time();
    EXPECT_FALSE(accepts(counter, 0)) << "the master was first heard 1 s ago";
    EXPECT_NE(log.text().find("[NullModem] Nonsyncro msg in syncro mode (cntr: 0)"), std::string::npos);
    EXPECT_FALSE(connection().isWorkMode());

    // The switch resets the counter, and the window of its first value runs from the master's last syncro message,
    // 0.6 s ago: 1 .. (0.6 + 8) / 0.85 rounded up, 11 advances (from the switch itself it would be 10).
    os::delay(lastSyncro + 0.6 - os::time());
    EXPECT_TRUE(accepts(counter, 10));
    EXPECT_TRUE(connection().isWorkMode());
    EXPECT_NE(log.text().find("Work mode on slave"), std::string::npos);
    EXPECT_EQ(counter.lastValue(), 10);
}

}  // namespace
