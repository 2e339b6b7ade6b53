// The modem's output side: requests and their bits, answers, ids, and the registration through which the rest of
// the system reaches it.
#include "groundlink/modem/out_device.h"

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "facades/groundlink.h"
#include "groundlink/modem/lork_io_device.h"
#include "kernel/logs/log_stream.h"

namespace groundlink {
namespace {

/// The output side without a process behind it.
struct Out : OutDevice {
    // Empty bodies leave the bookkeeping of requests and answers alone to be tested: nothing runs
    // in the background, so the state changes just through the calls a test makes.
    void init() override {}
    void start() override {}
    void sendEnergy(int) override {}
    int getEnergySEPPT(int) override { return 0; }
    // Hands out a copy of the bytes of the readiness message, which the class otherwise keeps to
    // itself and its subclasses.
    std::array<std::uint8_t, 8> ready() { return _ready; }
};

TEST(OutDevice, RequestsHoldTheirBitsAndTheStartAnswers) {
    Out out;
    std::int32_t s = 0, d = 0, t = 0, l = 0;
    out.getAnswers(s, d, t, l);
    EXPECT_EQ((std::array{s, d, t, l}), (std::array{1, 1, 1, 1})) << "answers start at 1";
    EXPECT_EQ(out.hasRequest(), 0);

    out.queryTrain(true, false);
    out.querySchedule(true, false);
    // The second identical call must neither toggle the bit nor add to it: train 0x20 and
    // timetable 0x08 still make 0x28.
    out.querySchedule(true, false);
    EXPECT_EQ(out.hasRequest(), 0x28);
    std::uint8_t answer = 0;
    out.getSchedAnswer(answer);
    EXPECT_EQ(answer, kAnswerStarted);

    out.querySchedule(false, false);
    EXPECT_FALSE(out.isScheduleRequested());
    out.getSchedAnswer(answer);
    EXPECT_EQ(answer, kAnswerStarted) << "closing keeps the answer";

    out.queryLimits(true);
    out.setTestRequest(true);
    // The train bit 0x20 is still set from above, as closing the timetable request removed its own
    // bit only.
    EXPECT_EQ(out.hasRequest(), 0x80 | 0x40 | 0x20);
    EXPECT_TRUE(out.isTestRequested());
    // Byte 6 of the readiness message follows the limits answer.
    EXPECT_EQ(out.ready()[6], kAnswerLimitsStarted);
}

TEST(OutDevice, CancellingAllClosesEachOpenRequestWithItsOwnAnswer) {
    Out out;
    out.setSchedAnswer(17);
    // Limits is the single open request here, so cancelling must leave the timetable answer 17 and
    // the train's start value 1 alone.
    out.queryLimits(true);
    out.cancelAllRequests();
    EXPECT_EQ(out.hasRequest(), 0);
    std::int32_t s = 0, d = 0, t = 0, l = 0;
    out.getAnswers(s, d, t, l);
    EXPECT_EQ(l, kAnswerLimitsCancelled);
    EXPECT_EQ(s, 17) << "a closed timetable request keeps its answer";
    EXPECT_EQ(t, 1);

    out.requestAll();
    // requestAll opens train, timetable and driver, but neither limits nor the test request.
    EXPECT_EQ(out.hasRequest(), 0x20 | 0x08 | 0x10);
    out.setTestRequest(true);
    // The test request has to fall with the others, although it has no answer to report.
    out.cancelAllRequests();
    EXPECT_EQ(out.hasRequest(), 0);
    out.getAnswers(s, d, t, l);
    EXPECT_EQ(s, kAnswerCancelled);
    EXPECT_EQ(t, kAnswerCancelled);
    EXPECT_EQ(d, 1) << "the driver request has no cancellation answer";
}

TEST(OutDevice, RequestIdsByKindAndTheirLogLines) {
    logs::get(logs::Sim).setThreshold(logs::All);
    Out out;
    kelvo::test::LogCapture capture;
    // Kinds count from 1 and the array from 0, so kind 2 fills ids[1].
    out.setRequestId(2, 17);
    // 0x105 is 261: the stored id keeps the low byte 0x05, while the log line shows the full
    // value.
    out.setRequestId(1, 0x105);
    out.setRequestId(6, 9);
    std::array<std::uint8_t, 5> ids{};
    out.getRequestIds(ids);
    EXPECT_EQ(ids, (std::array<std::uint8_t, 5>{0x05, 17, 0, 0, 0})) << "kind 6 changes nothing; values keep 8 bits";
    EXPECT_EQ(out.getSchedRequestId(), 0x05);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("ID_DRIVER=17"), std::string::npos);
    EXPECT_NE(lines[1].find("ID_SCHEDULE=261"), std::string::npos);
    // The unknown kind stores nothing but still leaves a log line with its value.
    EXPECT_EQ(lines[2].substr(lines[2].size() - 2), "=9");
}

TEST(OutDevice, TheSettersFillTheReadyBytes) {
    Out out;
    out.setLastReceivedSched(7);
    out.setSchedAnswer(2);
    out.setDriverAnswer(3);
    out.setTrainAnswer(5);
    // The order of the arguments is answer, then number: the 0 goes to byte 6 and the 9 to byte 5.
    // The other setters fill bytes 1 to 4, each with a different value, so that a swapped pair
    // would show.
    out.setLimitsAnswerAndNumber(0, 9);
    EXPECT_EQ(out.ready(), (std::array<std::uint8_t, 8>{1, 7, 2, 3, 5, 9, 0, 0}));
    EXPECT_EQ(out.getLimitsNumber(), 9);
    EXPECT_EQ(out.getLastArrivalEsr(), 0u);
    EXPECT_TRUE(out.getReadyFlag());
    out.setReadyFlag(false);
    EXPECT_FALSE(out.getReadyFlag());
}

TEST(ModemRegistration, WithoutADeviceBothSidesAreMissingAndTheFacadeAnswersAsNoModem) {
    // This holds as long as every test that registers a device withdraws it again, since the
    // registration is shared by the whole process.
    EXPECT_EQ(driver::LorkIODevice::instance(), nullptr);
    EXPECT_EQ(driver::LorkIODevice::in(), nullptr);
    EXPECT_EQ(driver::LorkIODevice::out(), nullptr);
    EXPECT_FALSE(hasModem());
    setScheduleState(5);
    // 99 shows that the facade writes the state even with no modem, instead of leaving the
    // caller's variable as it was.
    std::uint8_t state = 99;
    EXPECT_EQ(getScheduleState(state), 0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(getScheduleLoadFlag(), 0);
}

TEST(ModemRegistration, TheFacadeReachesTheRegisteredOutputSide) {
    struct Device : driver::IODevice {
        Device() : IODevice(nullptr, -1) {}
        std::string name() const override { return "test"; }
        OutDevice* output() override { return &out; }
        // A device may lack its input side: hasModem() is still true, yet in() gives null, so a
        // caller has to check the side it needs.
        InDevice* input() override { return nullptr; }
        Out out;
    } device;
    driver::LorkIODevice::setInstance(&device);
    EXPECT_TRUE(hasModem());
    setLastReceivedSchedule(7);
    setScheduleState(22);
    setLoadDataFlag(DataKind::Schedule, 3);
    std::uint8_t state = 0;
    // One call gives two values: it returns the number of the last received timetable, 7, and puts
    // the state 22 into its argument.
    EXPECT_EQ(getScheduleState(state), 7);
    EXPECT_EQ(state, 22);
    EXPECT_EQ(getScheduleLoadFlag(), 3);
    EXPECT_EQ(lastScheduleRequestNumber(), 7);
    EXPECT_EQ(driver::LorkIODevice::in(), nullptr);
    // The device lives on this test's stack, so it must be withdrawn before the scope ends or the
    // registration would dangle. The checks above are EXPECTs, so a failed one doesn't skip this
    // line.
    driver::LorkIODevice::setInstance(nullptr);
}

}  // namespace
}  // namespace groundlink
