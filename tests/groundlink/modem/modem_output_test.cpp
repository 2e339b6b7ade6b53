// The modem output on the demo node: what goes out each second without a route, the minute and twenty-minute
// ticks, the energy block in its "COUNTER" frames, the arrival and its repeat, the request time-outs and "RES_A".
#include <gtest/gtest.h>

#include "facades/sensors.h"
#include "groundlink/modem/lork_out.h"
#include "groundlink/modem/modem_fixture.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"
#include "support/bitwise_crc.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(ModemOutput);

namespace groundlink {
namespace {

using test::Bytes;

class ModemOutput : public test::ModemOnNode {
protected:
    // Makes the node's record of sent frames available under a short name; each entry is the data
    // of one frame, oldest first.
    std::vector<Bytes> sent(std::uint32_t index) { return sentOn(index); }
    /// The energy block reassembled from a run of 14 "COUNTER" frames starting at `first`.
    std::vector<std::uint8_t> block(const std::vector<Bytes>& frames, std::size_t first) {
        // Byte 0 of a frame is its number and the other seven are data, so 14 frames give 98
        // bytes. The caller must make sure that `frames` holds 14 entries from `first` on, because
        // the index is not checked here.
        std::vector<std::uint8_t> b;
        for (std::size_t k = 0; k < 14; ++k) {
            EXPECT_EQ(frames[first + k][0], k) << "frame numbers count up from 0";
            b.insert(b.end(), frames[first + k].begin() + 1, frames[first + k].end());
        }
        return b;
    }
};

TEST_F(ModemOutput, WithoutARouteReadyAndTravelGoOutEverySecondAndTheRequestsEveryFifthStepFromTheSixth) {
    startModem();
    // The half second keeps each look between two steps, so the counts don't depend on whether a
    // step due at that very moment has already run.
    os::delay(5.5);
    EXPECT_EQ(sent(0x18C7).size(), 5u);
    EXPECT_TRUE(sent(0x18C1).empty());
    os::delay(1.0);
    ASSERT_EQ(sent(0x18C1).size(), 1u) << "step 6";
    os::delay(5.0);
    EXPECT_EQ(sent(0x18C1).size(), 2u) << "step 11";
    os::delay(5.0);
    EXPECT_EQ(sent(0x18C1).size(), 3u) << "step 16";
    // The four answers, in bytes 2, 3, 4 and 6, still have their start value 1, as no request has
    // been made.
    EXPECT_EQ(sent(0x18C7).back(), (Bytes{0x43, 0, 1, 1, 1, 0, 1, 0}));
    EXPECT_EQ(sent(0x18C5).back(), (Bytes{0, 0, 0, 0, 0x0C, 0, 0, 0})) << "standstill, cab signal unknown";
    EXPECT_EQ(sent(0x18C1).back(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(sent(0x18C3).empty()) << "no block position without a route";
    EXPECT_TRUE(sent(0x18CC).empty());
    EXPECT_TRUE(sent(0x18C4).empty()) << "no minute tick yet";
}

TEST_F(ModemOutput, TheMinuteAndTwentyMinuteTicks) {
    // Both numbers are set so that the missing train message below can't be put down to a missing
    // number.
    kernel::setTableNumber(0x123456);
    kernel::setTrainNumber(2345);
    startModem();
    os::delay(61.5);
    EXPECT_TRUE(sent(0x18C4).empty()) << "the train goes with a route only";
    EXPECT_TRUE(sent(0x18C6).empty());
    // This brings the total to 1201.5 s, just past the tick at which the twenty-minute reports
    // fall due.
    os::delay(1140.0);
    ASSERT_EQ(sent(0x18C6).size(), 1u) << "the first minute tick after 1200 s";
    EXPECT_EQ(sent(0x18C6)[0], (Bytes{5, 3, 2, 2, 0, 0, 0, 0})) << "the build text \"-------\" gives no digits";
    EXPECT_EQ(sent(0x18C9).size(), 1u);
    EXPECT_EQ(sent(0x18CA).size(), 1u);
    const std::vector<Bytes> frames = sent(0x18C8);
    ASSERT_EQ(frames.size(), 14u);
    // The block has 93 bytes: a 3-byte head, four channels of 22 bytes and a 2-byte checksum. The
    // 14 frames have room for 98, which leaves five bytes of filler.
    const std::vector<std::uint8_t> b = block(frames, 0);
    EXPECT_EQ(b[0], 0x5D);
    EXPECT_EQ(b[1], 0x00);
    EXPECT_EQ(b[2], 1) << "the first periodic reports after the start";
    // Each channel section opens with its number, 8 to 11, at offsets 3, 25, 47 and 69; the last
    // one ends at byte 90.
    for (int channel = 0; channel < 4; ++channel) EXPECT_EQ(b[3 + 22 * channel], 8 + channel);
    // The checksum covers everything before it, bytes 0 to 90, and is stored low byte first.
    const std::uint16_t crc = kelvo::test::bitwiseCrc16(b.data(), 91);
    EXPECT_EQ(b[91], crc & 0xFF);
    EXPECT_EQ(b[92], crc >> 8);
    EXPECT_EQ((Bytes(b.begin() + 93, b.end())), (Bytes(5, 0xFF))) << "frame 13 ends in five FF";
}

TEST_F(ModemOutput, TravelCarriesTheRoundedSpeedAndTheCabSignalAndTheEnergyGoesOnMovingOffAndStopping) {
    // Emulation is switched on before the modem starts, so that its first step already reads the
    // emulated speed and light.
    sensors::dps::setEmulation(true);
    sensors::alsn::setEmulation(true);
    startModem();
    struct Case {
        double v;  // m/s
        sensors::alsn::Light light;
        std::uint8_t byte3, byte4;
    };
    // The speed goes out in whole km/h: 0.138 m/s is 0.497 and rounds to 0, 0.139 is 0.5004 and
    // rounds to 1. 75 m/s is 270, or 0x10E, so its ninth bit lands in bit 0 of byte 4 beside the
    // light: 0x04 for red-yellow becomes 0x05.
    for (const Case c : {Case{0.138, sensors::alsn::White, 0, 0x00},
                         {0.139, sensors::alsn::Red, 1, 0x02},
                         {75.0, sensors::alsn::RedYellow, 0x0E, 0x05},
                         {10.0, sensors::alsn::Yellow, 36, 0x06},
                         {0.0, sensors::alsn::Green, 0, 0x08}}) {
        sensors::dps::emuSet(sensors::dps::x(), c.v, 0.0);
        sensors::alsn::emuSetLight(c.light);
        // One step of the output falls into each second, so the last travel message belongs to
        // this case.
        os::delay(1.0);
        const Bytes travel = sent(0x18C5).back();
        EXPECT_EQ(travel[3], c.byte3) << c.v << " m/s";
        EXPECT_EQ(travel[4], c.byte4) << c.v << " m/s";
    }
    std::vector<int> reasons;
    const std::vector<Bytes> frames = sent(0x18C8);
    // Every 14 frames are one report, and byte 2 of the block is its reason. The speed changes
    // between moving off and stopping must add no report.
    for (std::size_t at = 0; at + 14 <= frames.size(); at += 14) reasons.push_back(block(frames, at)[2]);
    EXPECT_EQ(reasons, (std::vector<int>{4, 5})) << "once on moving off at 1 km/h, once on stopping";
}

TEST_F(ModemOutput, ThePeriodicEnergyReasonIsOneThriceThenTheNoRouteReason) {
    // The process isn't started, so all the frames come from these direct calls.
    for (int call = 0; call < 4; ++call) out().sendEnergy(10);
    const std::vector<Bytes> frames = sent(0x18C8);
    ASSERT_EQ(frames.size(), 56u);
    for (const auto& [first, reason] : {std::pair{0, 1}, {14, 1}, {28, 1}, {42, 11}})
        EXPECT_EQ(block(frames, static_cast<std::size_t>(first))[2], reason) << "report at frame " << first;
    // A reason other than the periodic one passes through unchanged, even after the periodic
    // reason has switched to 11. Frame 56 is the first one behind the four earlier reports.
    out().sendEnergy(4);
    EXPECT_EQ(block(sent(0x18C8), 56)[2], 4);
}

TEST_F(ModemOutput, AnArrivalCarriesItsTimeOfDayAndIsRepeatedAtEveryMinuteTickUnchanged) {
    startModem();
    // One second before the minute changes: a repeat that took the time anew would no longer carry
    // 13:07.
    os::setDayTime(13 * 3600 + 7 * 60 + 59);
    reportStationPassed(0x1203, 123456);
    // There is no delay before this check, so the arrival must go out within the reporting call
    // and not at the next step.
    ASSERT_EQ(sent(0x18C2).size(), 1u);
    // 123456 is 0x01E240 and goes out low byte first; of the id 0x1203 just 0x03 is kept, and the
    // seconds are not sent.
    const Bytes arrival{0x03, 0x40, 0xE2, 0x01, 13, 7, 0, 0};
    EXPECT_EQ(sent(0x18C2)[0], arrival) << "the low byte of the id, the code, hour and minute";
    EXPECT_EQ(out().getLastArrivalEsr(), 123456u);
    // The loop waits for the tick itself and gives up after 62 s, so the test needn't know how far
    // away the next one is.
    for (int waited = 0; sent(0x18C2).size() == 1 && waited < 62; ++waited) os::delay(1.0);
    ASSERT_EQ(sent(0x18C2).size(), 2u) << "the first minute tick repeats it";
    os::delay(121.5);
    const std::vector<Bytes> repeats = sent(0x18C2);
    EXPECT_EQ(repeats.size(), 4u) << "two more minute ticks";
    for (const Bytes& r : repeats) EXPECT_EQ(r, arrival);
}

TEST_F(ModemOutput, ARequestTimesOutAfterMoreThan122sFromItsFirstLook) {
    out().querySchedule(true, false);
    // These 100 s must not count. If the time ran from the request, the look at 121.9 s below
    // would find it 221.9 s old and close it.
    os::delay(100.0);
    out().checkRequestTimeouts();  // the first look
    os::delay(121.9);
    out().checkRequestTimeouts();
    EXPECT_TRUE(out().isScheduleRequested());
    os::delay(0.5);
    out().checkRequestTimeouts();
    EXPECT_FALSE(out().isScheduleRequested());
    std::uint8_t answer = 0;
    out().getSchedAnswer(answer);
    EXPECT_EQ(answer, kAnswerTimedOut);

    out().queryLimits(true);
    out().queryTrain(true, false);
    out().queryDriver(true);
    // The first look at the newly opened requests starts their time; without it the look after 123
    // s would be the first and close nothing.
    out().checkRequestTimeouts();
    os::delay(123.0);
    out().checkRequestTimeouts();
    EXPECT_EQ(out().hasRequest(), kRequestDriver) << "the driver request has no time-out";
    std::int32_t s = 0, d = 0, t = 0, l = 0;
    out().getAnswers(s, d, t, l);
    EXPECT_EQ(t, kAnswerTimedOut);
    EXPECT_EQ(l, kAnswerTimedOut);
}

TEST_F(ModemOutput, TheRequestsMessageReportsTheShownNumberForARejectedTimetable) {
    out().setShownSched(5);
    out().setRequestId(1, 9);
    // The two ids come back in "RES_A" at the byte of their kind, 9 in byte 1 and 33 in byte 4.
    out().setRequestId(4, 33);
    out().querySched(true);
    out().queryTrain(true, false);
    struct Case {
        std::uint8_t answer, byte1;
    };
    startModem();
    os::delay(1.5);  // "RES_A" goes at steps 6, 11, 16
    // Answers 22 and 18 put the shown number 5 into byte 1 in place of the request id, while 21
    // leaves the id 9 there. Byte 0 is 0x28 throughout: timetable 0x08 and train 0x20.
    for (const Case c : {Case{22, 5}, {18, 5}, {21, 9}}) {
        out().setSchedAnswer(c.answer);
        // After the first 1.5 s each look falls at 6.5, 11.5 or 16.5 s, half a second behind a
        // fresh "RES_A" that already carries the new answer.
        os::delay(5.0);
        const Bytes res = sent(0x18C1).back();
        EXPECT_EQ(res[0], 0x28);
        EXPECT_EQ(res[1], c.byte1) << "answer " << int{c.answer};
        EXPECT_EQ(res[4], 33);
    }
}

TEST_F(ModemOutput, QuerySchedActsOnlyOnAChangeAndLeavesTheAnswer) {
    out().setSchedAnswer(17);
    out().querySched(true);
    // The repeated call must change nothing. Unlike querySchedule, which sets the started answer,
    // this one moves the request bit alone and so keeps 17.
    out().querySched(true);
    EXPECT_TRUE(out().isScheduleRequested());
    std::uint8_t answer = 0;
    out().getSchedAnswer(answer);
    EXPECT_EQ(answer, 17);
    out().querySched(false);
    EXPECT_FALSE(out().isScheduleRequested());
}

TEST_F(ModemOutput, TheDeviceNamesItselfAndHandsOutBothSides) {
    EXPECT_EQ(device->name(), "Lork Input&Output");
    // The registered pointers must be the fixture's own two objects, since the facades reach the
    // modem through them.
    EXPECT_EQ(driver::LorkIODevice::in(), &in());
    EXPECT_EQ(driver::LorkIODevice::out(), &out());
    EXPECT_TRUE(hasModem());
    EXPECT_EQ(in().getPriority(), -1);
    EXPECT_EQ(out().getPriority(), -1);
    EXPECT_EQ(driver::LorkDriver::instance().driver(), nullptr) << "the modem's own link is never built";
}

}  // namespace
}  // namespace groundlink
