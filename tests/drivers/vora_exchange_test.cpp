// The command exchange with the locomotive control system, stepped by the test on the demo dictionary: the hello,
// the switch into automatic mode, the set-points with their counters, the errors and the decoded state.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "drivers/emulator/train_emulator.h"
#include "drivers/vora/vora_speed.h"
#include "drivers/vora_bench.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"
#include "support/fixture.h"
#include "support/own_process.h"

// The unit drivers leave their state in the driver layer's singletons, which later tests of the process find: a
// process of its own.
KELVO_TEST_IN_OWN_PROCESS(VoraExchange);

namespace driver {
namespace {

using kelvo::test::Bytes;
using Record = CVORACmdExch::Record;

// The exchange is brought to an open request or to the working mode. reachWorking leaves its
// set-point staged but not yet sent: the next step() sends it with command counter 2, and a
// further set-point gets kBusy until an answer carrying that counter has been taken in. A test
// that needs a free exchange therefore steps, answers and steps again first.
class VoraExchange : public kelvo::test::VoraBench {
protected:
    /// No relay-group unit is on this bench to connect the control devices: the request is opened while the
    /// emulated devices answer for them, and the exchange leaves emulation again at once.
    int openRequest() {
        TrainEmu::activate(true);
        const int status = exchange->startRequest();
        // Emulation must be off before the next step(), which sends no record while it is on. The
        // status is held in a local so that it can be returned after the switch.
        TrainEmu::activate(false);
        return status;
    }
    /// From the start to the working mode: hello answered, request open, a set-point staged, automatic confirmed.
    void reachWorking() {
        reachReady();
        ASSERT_EQ(openRequest(), CVORACmdExch::kOk);
        // The set-point is accepted before automatic mode is reached and waits: the request to
        // enter automatic goes out ahead of it and takes command counter 1.
        ASSERT_EQ(exchange->setCurrentTraction(250.7, 3, 10.0, false), CVORACmdExch::kOk);
        step();  // ready: to the request
        const Bytes request = step();
        ASSERT_EQ(request[0], CVORACmdExch::kEnterAuto);
        // The state record and the answer are both delivered before the step that must end in the
        // working mode. The answer repeats the request's command counter from byte 5.
        reportAuto();
        answer(0x1B, 0x80, request[5], 0x00);
        step();
        ASSERT_EQ(exchange->mode(), CVORACmdExch::kWorking);
    }
};

// Byte 4 is the send counter and rises by one a step, while the command counter in byte 5 stays 0.
// The wrong answer carries a new sequence byte like the right one, so it is byte 7 that keeps the
// exchange state at 0.
TEST_F(VoraExchange, TheHelloRepeatsWithARisingSendCounterUntilAnswered) {
    EXPECT_EQ(step(), (Bytes{0x3F, 0x19, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(step(), (Bytes{0x3F, 0x19, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(step(), (Bytes{0x3F, 0x19, 0, 0, 2, 0, 0, 0}));
    answer(0x3F, 0, 0, 0x00);  // byte 7 must be 0xFF in the answer to the hello
    step();
    EXPECT_EQ(exchange->getExchangeState(), 0);
    answerHello();
    step();
    EXPECT_EQ(exchange->getExchangeState(), 1);
}

TEST_F(VoraExchange, ASetPointGoesOutAfterTheAutomaticModeIsConfirmed) {
    reachWorking();
    // The current is sent low byte first: 250 is 0x00FA and goes out as FA 00. Byte 4, the send
    // counter, is compared with itself and so left unchecked, since it depends on the number of
    // steps taken before.
    const Bytes record = step();
    // 250.7 A truncated, operation 3, 10 m/s = 36 km/h; command counter 2 after the request's 1.
    EXPECT_EQ(record, (Bytes{0x2F, 0xFA, 0x00, 0x03, record[4], 2, 0x24, 0x00}));
    EXPECT_EQ(exchange->setTraction(100.0, 0), CVORACmdExch::kBusy) << "not acknowledged yet";

    answer(0x2F, 0x80, 2, 0x00);
    step();
    EXPECT_EQ(exchange->getCmdState(), 0);
    EXPECT_EQ(exchange->setTraction(100.0, 0), CVORACmdExch::kOk);
    EXPECT_EQ(step()[5], 3) << "the command counter rises per set-point";
}

TEST_F(VoraExchange, ControlOffEndsAutomaticModeWithCommand26) {
    reachWorking();
    step();
    // The set-point has been sent but not answered. The stop does not wait for that
    // acknowledgement: the very next record is the command to leave automatic.
    exchange->stopRequest();
    EXPECT_EQ(step()[0], CVORACmdExch::kLeaveAuto);
    EXPECT_EQ(exchange->getLastCommandKind(), CVORACmdExch::kKindLeave);
}

TEST_F(VoraExchange, SetPointsThatAreNotNumbersAreRefusedAndOthersHeldToTheirField) {
    reachWorking();
    // The set-point staged by reachWorking is sent and acknowledged first. While it is open a new
    // one gets kBusy, and the kOk expected below could not come.
    step();
    answer(0x2F, 0x80, 2, 0x00);
    step();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(exchange->setCurrentTraction(nan, 0, 10.0, true), CVORACmdExch::kInvalidArg);
    EXPECT_EQ(exchange->setCurrentRecuperation(100.0, std::numeric_limits<double>::infinity(), 50.0, true),
              CVORACmdExch::kInvalidArg);
    EXPECT_EQ(CVORACmdExch::statusText(CVORACmdExch::kInvalidArg), "INVALID_ARG");
    EXPECT_EQ(CVORACmdExch::statusText(7), "UNKOWN");

    // -1 A would wrap to 65535 A in a 16-bit field; 400 km/h and 70000 A are held at the fields' ends.
    EXPECT_EQ(exchange->setCurrentRecuperation(-1.0, 400.0, 70000.0, true), CVORACmdExch::kOk);
    const Bytes record = step();
    // The current -1 becomes 0 in bytes 1 and 2, the speed 400 becomes 255 in byte 3, and 70000
    // becomes 65535 in bytes 6 and 7. Command counter 3 follows directly on the 2 of the staged
    // set-point, so the two refused calls used up none.
    EXPECT_EQ(record, (Bytes{0x32, 0x00, 0x00, 0xFF, record[4], 3, 0xFF, 0xFF}));
}

TEST_F(VoraExchange, ALostLinkStaysVisibleUntilTheHelloIsAnswered) {
    reachWorking();
    // The refusal shows that the set-point from reachWorking is still open when the link goes
    // quiet. After the loss the same call returns kError instead.
    ASSERT_EQ(exchange->setTraction(0.0, 0), CVORACmdExch::kBusy);
    for (int i = 0; i < 31; ++i) step();  // 3.1 s without a new answer
    EXPECT_EQ(exchange->getCurExchError(), 1);
    EXPECT_EQ(exchange->getLastExchError(), 1);
    EXPECT_EQ(exchange->setTraction(100.0, 0), CVORACmdExch::kError);
    EXPECT_EQ(step(), (Bytes{0x3F, 0x19, 0, 0, 0, 0, 0, 0})) << "the hello restarts, with both counters at 0";
    EXPECT_EQ(exchange->getCurExchError(), 1);
    answerHello();
    step();
    EXPECT_EQ(exchange->getCurExchError(), 0);
    EXPECT_EQ(exchange->getExchangeState(), 1);
}

TEST_F(VoraExchange, TheRequestStoppedBeforeAutomaticModeDropsAStagedSetPoint) {
    step();
    answerHello();
    step();
    ASSERT_EQ(openRequest(), CVORACmdExch::kOk);
    ASSERT_EQ(exchange->setTraction(200.0, 0), CVORACmdExch::kOk);
    // The stop comes before any step, so the accepted set-point has not been sent. It must be
    // discarded with the request: if it stayed staged, the set-point after the second openRequest
    // would get kBusy.
    exchange->stopRequest();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(step()[0], CVORACmdExch::kHello) << "nothing switches to automatic";
    EXPECT_EQ(exchange->setTraction(200.0, 0), CVORACmdExch::kControlOff);
    ASSERT_EQ(openRequest(), CVORACmdExch::kOk);
    EXPECT_EQ(exchange->setTraction(200.0, 0), CVORACmdExch::kOk) << "not left busy";
}

TEST_F(VoraExchange, AHelloThatIsNeverAnsweredRightRestartsAfter5Seconds) {
    step();
    const double start = os::time();
    // The first hello had send counter 0, so the loop ends when byte 4 is 0 again, which marks the
    // restart. Counting alone would need 256 steps, or 25.6 s, to bring the byte back to 0, well
    // past the 10 s bound. The new sequence byte in each answer keeps the shorter answer time-out
    // from firing first, hence error 2 and not 1.
    do answer(0x3F, 0, 0, 0x00);  // answers keep coming, but none is a valid answer to the hello
    while (step()[4] != 0 && os::elapsed(start) < 10.0);
    EXPECT_GT(os::elapsed(start), CVORACmdExch::kHelloTimeout);
    EXPECT_LT(os::elapsed(start), CVORACmdExch::kHelloTimeout + 0.3);
    EXPECT_EQ(exchange->getCurExchError(), 2);
}

TEST_F(VoraExchange, ASilentControlSystemRestartsTheHelloAfter3Seconds) {
    step();
    const double start = os::time();
    while (step()[4] != 0 && os::elapsed(start) < 10.0) {
    }
    // The start is read after the first step, so the restart may come slightly earlier than the
    // full time-out on this clock. The lower bound leaves room for that.
    EXPECT_GT(os::elapsed(start), CVORACmdExch::kAnswerTimeout - 0.3) << "the answer time-out runs from the start";
    EXPECT_LT(os::elapsed(start), CVORACmdExch::kAnswerTimeout + 0.3);
    EXPECT_EQ(exchange->getLastExchError(), 1);
}

TEST_F(VoraExchange, TheStateRecordIsDecodedFieldByField) {
    struct Case {
        Record record;
        int position, code67, scheme;
        bool zeroSpeed;
        std::uint8_t vip;
        double limit;
    };
    // In byte 0, bits 0 to 4 give the position as bit number plus one: 0x06 has bits 1 and 2 set
    // and gives 2, 0x10 gives 5. The high half of byte 3 is the VIP mask, and byte 4 counts tens
    // of amperes, so 70 is 700 A.
    const Case cases[] = {
        {{0x06, 0, 0, 0, 0, 0, 0, 0}, 2, 0, 0, false, 0, 0.0},     // the lowest set bit wins
        {{0x20, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, true, 0, 0.0},      // zero speed alone
        {{0xC0, 0, 0, 0, 0, 0, 0, 0}, 0, 1, 0, false, 0, 0.0},     // bit 6 before bit 7
        {{0x80, 0, 0, 0x06, 0, 0, 0, 0}, 0, 2, 2, false, 0, 0.0},  // the traction scheme
        {{0x10, 0, 0, 0xF0, 70, 0, 0, 0}, 5, 0, 0, false, 0x0F, 700.0},
    };
    // One state object takes all the records in turn, so a field that kept its value from the
    // record before would fail: zero speed, set by the second case, must be false again in the
    // third.
    for (const Case& c : cases) {
        state->receive(c.record);
        EXPECT_EQ(state->getControllerPosition(), c.position);
        EXPECT_EQ(state->getBits67Code(), c.code67);
        EXPECT_EQ(state->getElectroBrakeScheme(), c.scheme);
        EXPECT_EQ(state->isZeroSpeed(), c.zeroSpeed);
        EXPECT_EQ(state->getVipOffMask(), c.vip);
        EXPECT_DOUBLE_EQ(state->getArmatureCurrentLimit(), c.limit);
    }
}

TEST_F(VoraExchange, TheProtectionBitsRiseOnlyAfterHalfASecondSetAndFallAtOnce) {
    const Record gv{0, 0x01, 0, 0, 0, 0, 0, 0};
    const Record protection{0, 0x02, 0, 0, 0, 0, 0, 0};
    // The records arrive at 0, 0.2 and 0.4 s, all within the half second, and the one after the
    // loop arrives at 0.6 s.
    for (int i = 0; i < 3; ++i) {
        state->receive(gv);
        EXPECT_FALSE(state->isGV()) << "after " << i * 0.2 << " s";
        os::delay(0.2);
    }
    state->receive(gv);  // 0.6 s after the first
    EXPECT_TRUE(state->isGV());
    EXPECT_FALSE(state->isGeneralProtection());
    // This record lacks the GV bit, which clears that flag at once, and it starts the wait of the
    // other bit.
    state->receive(protection);
    EXPECT_FALSE(state->isGV());
    os::delay(0.6);
    state->receive(gv);
    EXPECT_FALSE(state->isGV()) << "a new wait begins";
    EXPECT_FALSE(state->isGeneralProtection()) << "cleared by the record without its bit";
}

TEST_F(VoraExchange, TheStateIsFreshFor3SecondsAfterTheLastRecord) {
    // A record without a single bit set is enough: freshness depends on its arrival, not on its
    // content.
    state->receive({});
    os::delay(2.95);
    EXPECT_TRUE(state->isDataFresh());
    os::delay(0.1);
    EXPECT_FALSE(state->isDataFresh());
}

TEST_F(VoraExchange, InEmulationNothingIsSentAndSetPointsDriveTheEmulatedDevices) {
    TrainEmu::activate(true);
    EXPECT_EQ(step(), Bytes{});
    EXPECT_EQ(exchange->getExchangeState(), 3);
    EXPECT_EQ(exchange->setTraction(250.5, 2), CVORACmdExch::kOk) << "no request needed";
    // The emulated devices get 250.5 rounded to 251, whereas the record on the bus carries a
    // truncated current, 250 for 250.7.
    EXPECT_DOUBLE_EQ(TrainEmu::trainEmulator().traction().target(), 251.0) << "rounded half up";
    EXPECT_EQ(state->getElectroBrakeScheme(), 2);
    EXPECT_EQ(exchange->setTraction(-5.0, 2), CVORACmdExch::kOk);
    EXPECT_DOUBLE_EQ(TrainEmu::trainEmulator().traction().target(), 0.0) << "held at the field's end";
    EXPECT_EQ(exchange->setCurrentRecuperation(0.0, 50.0, 0.0, true), CVORACmdExch::kOk);
    EXPECT_EQ(state->getElectroBrakeScheme(), 3) << "a regenerative set-point assembles the regenerative scheme";
    exchange->stopRequest();
    EXPECT_EQ(state->getElectroBrakeScheme(), 2);
    EXPECT_EQ(step(), Bytes{});
    EXPECT_EQ(exchange->getCmdState(), 0);
    TrainEmu::activate(false);
}

TEST_F(VoraExchange, TheEmulatedRegenerativeBrakeGivesCurrentOnly10SecondsAfterItsSchemeIsAssembled) {
    TrainEmu::init();
    TrainEmu::trainEmulator().setActive(true);
    TrainEmu::trainEmulator().onTrainChanged(2.0e6);
    os::delay(1.6);
    ASSERT_EQ(exchange->setCurrentRecuperation(200.0, 50.0, 300.0, true), CVORACmdExch::kOk);
    ASSERT_EQ(state->getElectroBrakeScheme(), 3);
    // This stops half a second short of the 10 s assembly time. The further 4 s bring the total to
    // 13.5 s, so the currents have been rising for about 3.5 s when they are read.
    os::delay(9.5);
    EXPECT_EQ(sensors::current::IarmMax(), 0.0) << "the circuit is still being assembled";
    os::delay(4.0);
    // Then the armature current rises at 18.75 A/s and the field current at 50 A/s.
    const double armature = sensors::current::IarmMax();
    // At 18.75 A/s, 3.5 s give about 66 A, inside the limits of 37.5 and 76 A.
    EXPECT_GT(armature, 18.75 * 2.0);
    EXPECT_LT(armature, 18.75 * 4.0 + 1.0);
    EXPECT_GT(sensors::current::IfldMax(), 50.0 * 2.0);
    double traction = 0.0, braking = 0.0;
    TrainEmu::getPartsForces(traction, braking);
    EXPECT_EQ(traction, 0.0);
    TrainEmu::shutdown();
}

class VoraSpeedValues : public kelvo::test::Fixture {};

TEST_F(VoraSpeedValues, DistanceAndAccelerationStepAtMostEveryHalfSecond) {
    VORASpeed speed;
    speed.update(10.0);
    os::delay(0.6);
    speed.update(12.0);
    // The distance is the mean of the old and new speed times the interval: 11 m/s over 0.6 s is
    // 6.6 m.
    EXPECT_NEAR(speed.getDistance(), (10.0 + 12.0) * 0.6 * 0.5, 1e-3);
    // The raw change is 2 / 0.6 = 3.33 m/s², and one step takes over a third of it, 1.11.
    EXPECT_NEAR(speed.getAcceleration(), (2.0 / 0.6) / 3.0, 1e-3);
    os::delay(0.2);
    speed.update(30.0);
    EXPECT_DOUBLE_EQ(speed.getSpeed(), 30.0);
    EXPECT_NEAR(speed.getDistance(), 6.6, 1e-3) << "0.2 s is too soon for a step";
    os::delay(0.4);
    // Now 0.6 s have passed since the last step, so this update does step. Zero speed sets the
    // acceleration to exactly 0 instead of smoothing towards it.
    speed.update(0.0);
    EXPECT_EQ(speed.getAcceleration(), 0.0) << "a standing train does not accelerate";
}

TEST_F(VoraSpeedValues, TheRawSpeedIsInTenthsOfKilometresPerHour) {
    VORASpeed speed;
    // takeSpeed and vora::speed() name no object, so this one must be published before they can
    // reach it. 360 is 36.0 km/h, or 10 m/s.
    speed.publish();
    VORASpeedReceiver::takeSpeed(360);
    EXPECT_DOUBLE_EQ(speed.getSpeed(), 10.0);
    VORASpeedReceiver::takeSpeed(720);
    EXPECT_DOUBLE_EQ(vora::speed(), 20.0);
    speed.stop();
}

}  // namespace
}  // namespace driver
