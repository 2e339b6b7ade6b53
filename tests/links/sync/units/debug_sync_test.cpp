// The clock's scale sent one command at a time (231), applied only under the emulator, and the emulator's speed
// and coordinate from the master (213).
#include "links/sync/units/debug_sync.h"

#include <cmath>

#include "../sync_fixture.h"
#include "drivers/emulator/train_emulator.h"
#include "facades/drivers.h"
#include "facades/rt.h"
#include "sensors/sensors.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(DebugSync);

namespace {

using links::CRTDbgCmdRcv;
using links::CRTDbgCmdSender;
using links::CRTEmyRcv;
using links::CRTEmySender;
using rt::makeCmdId;

// Sends the clock's scale and the emulated train's state from a master channel and applies them
// through the receivers in the same process. The scale, the emulator's switch and the coordinate
// are global, so a test changes roles to play both ends. A scale command waits in a queue until
// the one before it is acknowledged, whereas the emulator's state is made anew once its period is
// over.
class DebugSync : public kelvo::test::SyncFixture {
protected:
    void TearDown() override {
        sensors::setEmulation(false);
        TrainEmu::setActive(false);
        // A scale left at 2 would carry over into the timing of the next test.
        os::setTimeScale(1.0);
        SyncFixture::TearDown();
    }

    kelvo::test::SyncChannel master;
    kelvo::test::SyncChannel slave;
};

TEST_F(DebugSync, TheScaleTravelsIn1024thsWithinItsField) {
    const struct {
        double scale;
        rt::CmdId sent;
    } cases[] = {
        {2.0, makeCmdId(231, 0x00, 0x08, 0x00)},
        {0.3, makeCmdId(231, 0x33, 0x01, 0x00)},  // 307
        {0.0001, makeCmdId(231, 0x01, 0x00, 0x00)},
        {20000.0, makeCmdId(231, 0xFF, 0xFF, 0xFF)},
    };
    // 0.3 × 1024 is 307.2, sent as 307 = 0x000133 with the low byte first. 0.0001 × 1024 is about
    // 0.1 and is raised to 1, so a positive scale does not arrive as 0; 20000 × 1024 is beyond 24
    // bits and stops at 0xFFFFFF.
    for (const auto& c : cases) EXPECT_EQ(CRTDbgCmdSender::scaleCommand(c.scale), c.sent) << c.scale;
}

TEST_F(DebugSync, ScalesReachThePartnerInOrderOneAfterTheOtherAndAResetDropsTheRest) {
    workMode(10, rt::Role::Master);
    CRTDbgCmdSender& sender = CRTDbgCmdSender::instance();
    sender.registerUnit(master);
    // Of the six values 2, 3 and 4 enter the queue; the pass below acknowledges 2 and so brings 3
    // to the front.
    for (const double scale : {2.0, 3.0, std::nan(""), -1.0, 0.0, 4.0}) sender.sendTimeScale(scale);
    EXPECT_EQ(pass(master, slave), CRTDbgCmdSender::scaleCommand(2.0));
    EXPECT_EQ(master.next(), CRTDbgCmdSender::scaleCommand(3.0)) << "NaN, negative and 0 are not sent";
    EXPECT_EQ(master.next(), CRTDbgCmdSender::scaleCommand(3.0)) << "repeated until acknowledged";
    sender.reset({});
    EXPECT_EQ(master.next().code(), 144) << "the reset dropped 3 and 4";
}

TEST_F(DebugSync, TheFacadeSendsTheScaleOnlyWhileDistributedTractionIsOn) {
    workMode(10, rt::Role::Master);
    CRTDbgCmdSender::instance().registerUnit(master);
    rt::setOff();
    // Called while the traction is off, this must leave nothing behind: a queued scale would come
    // out at the first next() after setMaster().
    rt::setTimerScale(2.0);
    rt::setMaster();
    EXPECT_EQ(master.next().code(), 144);
    rt::setTimerScale(2.0);
    EXPECT_EQ(master.next(), CRTDbgCmdSender::scaleCommand(2.0));
}

TEST_F(DebugSync, TheReceiverAppliesAScaleOnlyUnderTheEmulatorAndNeverZero) {
    CRTDbgCmdRcv& receiver = CRTDbgCmdRcv::instance();
    EXPECT_FALSE(receiver.process(makeCmdId(230, 0, 8, 0)));
    // The return value tells only that the code is the receiver's own, not that the scale took
    // effect. Bytes 0, 8, 0 are 2048 / 1024, a scale of 2.
    EXPECT_TRUE(receiver.process(makeCmdId(231, 0, 8, 0)));
    EXPECT_DOUBLE_EQ(os::timeScale(), 1.0) << "consumed, not applied, without the emulator";
    TrainEmu::setActive(true);
    EXPECT_TRUE(receiver.process(makeCmdId(231, 0, 8, 0)));
    EXPECT_DOUBLE_EQ(os::timeScale(), 2.0);
    // A scale of 0 would make the clock stand still, so the command is consumed and the scale of 2
    // stays.
    EXPECT_TRUE(receiver.process(makeCmdId(231, 0, 0, 0)));
    EXPECT_DOUBLE_EQ(os::timeScale(), 2.0);
}

TEST_F(DebugSync, TheEmulatorsStateGoesEvery10SecondsAndMovesTheSlaveOnlyWhenFarOff) {
    workMode(10, rt::Role::Master);
    CRTEmySender::instance().registerUnit(master);
    EXPECT_EQ(master.next().code(), 144) << "the emulator is off";
    TrainEmu::setActive(true);
    sensors::dps::setX(10000.0, false);
    const rt::CmdId sent = master.next();
    EXPECT_EQ(sent.code(), 213);
    EXPECT_DOUBLE_EQ(sent.distance(), 10000.0);
    master.ack();
    os::delay(9.9);
    EXPECT_EQ(master.next().code(), 144);
    os::delay(0.2);
    EXPECT_EQ(master.next().code(), 213);

    rt::setSlave();
    CRTEmyRcv::instance().registerUnit(slave);
    // The command says 200 × 50 = 10000 m. A coordinate in 50 m steps can't place the train more
    // finely, so 40 m is left and 60 m is corrected.
    sensors::dps::setX(10040.0, false);
    slave.receive(makeCmdId(213, 36, 200, 0));  // 36 km/h at 200 × 50 m
    EXPECT_DOUBLE_EQ(sensors::dps::x(), 10040.0) << "40 m off is left alone";
    sensors::dps::setX(10060.0, false);
    slave.receive(makeCmdId(213, 36, 200, 0));
    EXPECT_DOUBLE_EQ(sensors::dps::x(), 10000.0);
    EXPECT_DOUBLE_EQ(TrainEmu::trainEmulator().getV(), 10.0);
}

TEST_F(DebugSync, AnEmulatorStateOlderThanItsPeriodIsNotDeliveredButThePresentOne) {
    workMode(10, rt::Role::Master);
    CRTEmySender::instance().registerUnit(master);
    TrainEmu::setActive(true);
    sensors::dps::setEmulation(true);
    // Each call takes the next command from the channel without acknowledging it, so the same
    // state stays in flight between calls. Byte 1 is the speed in whole km/h: 20 m/s × 3.6 = 72.
    const auto kmhSent = [&] {
        const rt::CmdId sent = master.next();
        EXPECT_EQ(sent.code(), 213);
        return int{sent.bytes[1]};
    };
    sensors::dps::emuSet(10000.0, 20.0, 0.0);
    EXPECT_EQ(kmhSent(), 72);

    // Not acknowledged: the link is cut while the train slows down.
    sensors::dps::emuSet(10200.0, 15.0, 0.0);
    os::delay(9.9);
    EXPECT_EQ(kmhSent(), 72) << "repeated unchanged within its period";
    os::delay(0.2);
    EXPECT_EQ(kmhSent(), 54) << "then the present speed";
    sensors::dps::emuSet(12500.0, 12.5, 0.0);
    os::delay(180.0);

    // The slave hears the master again: it takes the speed of now, not of 190 s before.
    rt::setSlave();
    CRTEmyRcv::instance().registerUnit(slave);
    // The command is taken only now, after the long silence, so it is built from 12.5 m/s = 45
    // km/h, which converts back without loss.
    slave.receive(master.next());
    EXPECT_DOUBLE_EQ(TrainEmu::trainEmulator().getV(), 12.5);
}

}  // namespace
