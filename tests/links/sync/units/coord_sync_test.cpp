// The coordinate unit (the master's coordinate on the slave, less its distance and the SAUT zero, never before the
// route) and the currents unit (12-bit whole amperes, streamed both ways until zeros are acknowledged).
#include "links/sync/units/coord_sync.h"

#include "../sync_fixture.h"
#include "integrator/train/train.h"
#include "rt/messages/train_make_up.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(CoordSync);

namespace {

using links::CRTCoordRcv;
using links::CRTCoordSender;
using links::CRTCurrentsRcv;
using links::CRTCurrentsSender;
using links::CSyncRecvMgr;
using links::CSyncSendMgr;
using rt::makeCmdId;

// Runs the master's and the slave's ends of the coordinate and currents units in one process,
// joined by two channels. A command is taken from the master with next() and handed to the slave
// with receive(), or moved and acknowledged in one step by pass(). Both ends share the same
// sensors and train singletons, so a coordinate that the slave takes overwrites the one the master
// was reading, and the role has to be switched with rt::setSlave() before the slave's part.
class CoordSync : public kelvo::test::SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        sensors::dps::setEmulation(true);
    }
    void TearDown() override {
        sensors::setEmulation(false);
        SyncFixture::TearDown();
    }
    static void at(double x, double v) {
        // The emulated sensor and the system's own coordinate are set together, so that the sender
        // sees one position whichever it reads.
        sensors::dps::emuSet(x, v, 0.0);
        sensors::dps::setX(x, false);
    }

    kelvo::test::SyncChannel master;
    kelvo::test::SyncChannel slave;
};

TEST_F(CoordSync, TheMastersCoordinateGoesInStepsOf50MetresAndTheSlaveTakesItLessItsDistance) {
    workMode(10, rt::Role::Master);
    CRTCoordSender::instance().registerUnit(master);
    at(123456.0, 0.0);
    const rt::CmdId sent = master.next();
    // 123456 / 50 is 2469.12, cut to 2469 = 0x09A5, with the low byte first.
    EXPECT_EQ(sent, makeCmdId(152, 0xA5, 0x09, 0)) << "2469 steps; byte 3 is 0 from protocol 8";
    master.ack();
    EXPECT_FALSE(CSyncSendMgr::instance().isChanged(152));

    rt::setSlave();
    CRTCoordRcv::instance().registerUnit(slave);
    rt::CTrainRT::slave().setMasterDistance(300.0);
    slave.receive(sent);
    // 2469 steps are 123450 m, and less the 300 m this gives 123150 m; the 6 m below a whole step
    // are lost on the way.
    EXPECT_DOUBLE_EQ(sensors::dps::x(), 123150.0);
    EXPECT_DOUBLE_EQ(rt::CTrainRT::slave().masterRecord().distance, 300.0) << "from protocol 8 not the unit's";

    // Never into the stretch before the route.
    slave.receive(makeCmdId(152, 40, 0, 0));  // 2000 m - 300 m
    // 40 steps less the distance would be 1700 m; half of dataBaselengthPre() is set in its place.
    EXPECT_DOUBLE_EQ(sensors::dps::x(), storage::dataBaselengthPre() / 2.0);
}

TEST_F(CoordSync, TheMasterResendsAfterALongRunAndWhenTheTrainMovesOff) {
    workMode(10, rt::Role::Master);
    CRTCoordSender::instance().registerUnit(master);
    at(10000.0, 10.0);
    // The acknowledged coordinate, 10000 m, becomes the point from which the next 5 km are
    // measured.
    pass(master, slave);  // pending from registration
    EXPECT_EQ(master.next(), rt::kNoCommand);

    at(15000.0, 10.0);
    EXPECT_EQ(master.next(), rt::kNoCommand) << "5000 m exactly is not more than 5 km";
    at(15000.1, 10.0);
    EXPECT_EQ(master.next().code(), 152);
    master.ack();

    // Only 99.9 m from the last acknowledged point, so the distance cannot cause a command here
    // and the speed alone decides.
    at(15100.0, 0.0);
    EXPECT_EQ(master.next(), rt::kNoCommand) << "standing";
    at(15101.0, 0.5);
    EXPECT_EQ(master.next().code(), 152) << "moved off after the standstill";
    master.ack();
    // One standstill gives one command: once it is acknowledged, moving on at the same speed asks
    // for no other.
    EXPECT_EQ(master.next(), rt::kNoCommand);
}

TEST_F(CoordSync, BelowProtocol8TheSlaveDerivesItsDistanceFromTheMastersCoaches) {
    workMode(7, rt::Role::Master);
    CRTCoordSender::instance().registerUnit(master);
    at(20000.0, 0.0);
    const rt::CmdId sent = master.next();
    ASSERT_EQ(sent.code(), 152);
    // Below protocol 8 the command also carries the master's coach count, from which the slave
    // works out the distance itself.
    EXPECT_EQ(sent.tag(), integrator::train::single().getUslVagonCount());
    master.ack();

    rt::setSlave();
    CRTCoordRcv::instance().registerUnit(slave);
    slave.receive(makeCmdId(152, 0x90, 0x01, 10));  // 400 × 50 m, 10 coaches
    // Each coach counts as 14 m, so 10 coaches make 140 m, and the locomotive's own length is
    // added.
    const double distance = 10 * 14.0 + integrator::train::single().getLoco().getLength();
    EXPECT_DOUBLE_EQ(rt::CTrainRT::slave().masterRecord().distance, distance);
    EXPECT_DOUBLE_EQ(sensors::dps::x(), 20000.0 - distance);
}

TEST_F(CoordSync, AWhiteCabSignalOnTheSlaveAsksForTheCoordinate) {
    workMode(10, rt::Role::Slave);
    CRTCoordRcv::instance().registerUnit(slave);
    // The coordinate is marked as received first, so that the need seen at the end can come only
    // from the white light.
    CSyncRecvMgr::instance().onReceived(152);
    sensors::alsn::setEmulation(true);
    sensors::alsn::emuSetLight(sensors::alsn::Green);
    EXPECT_FALSE(CSyncRecvMgr::instance().isNeeded(152));
    sensors::alsn::emuSetLight(sensors::alsn::White);
    EXPECT_TRUE(CSyncRecvMgr::instance().isNeeded(152));
}

TEST_F(CoordSync, CurrentsAreWholeAmperesOf12Bits) {
    const struct {
        double armature, field;
        int sentArmature, sentField;
    } cases[] = {{-612.4, -3.0, 612, 0}, {5000.0, 4095.6, 4095, 4095}, {0.4, 0.5, 0, 1}, {1234.5, 567.0, 1235, 567}};
    // The armature current loses its sign (-612.4 gives 612) but a negative field current becomes
    // 0. Both round to the nearest ampere, halves upward, and stop at 4095, the largest 12-bit
    // number.
    for (const auto& c : cases) {
        const links::Currents sent = links::Currents::of(c.armature, c.field);
        EXPECT_EQ(sent.armature, c.sentArmature) << c.armature;
        EXPECT_EQ(sent.field, c.sentField) << c.field;
        const links::Currents back = links::Currents::of(sent.command());
        EXPECT_EQ(back.armature, c.sentArmature);
        EXPECT_EQ(back.field, c.sentField);
    }
    // The two 12-bit numbers share the middle byte: 0x123 puts 0x23 in byte 1 and its 1 in the low
    // half of byte 2, 0x456 puts its 6 in the high half of byte 2 and 0x45 in byte 3.
    EXPECT_EQ((links::Currents{0x123, 0x456}.command()), makeCmdId(146, 0x23, 0x61, 0x45));
}

TEST_F(CoordSync, CurrentsStopOnceZerosAreAcknowledgedAndTheMasterPausesTwoSeconds) {
    workMode(10, rt::Role::Master);
    CRTCurrentsSender::instance().registerUnit(master);
    CRTCurrentsRcv::instance().registerUnit(slave);
    const auto currents = [](double armature, double field) {
        sensors::current::setIarm(armature, 1, 1);
        sensors::current::setIfld(field, 1, 1);
    };
    currents(800.0, 300.0);

    pass(master, slave);
    EXPECT_DOUBLE_EQ(CRTCurrentsRcv::instance().armatureCurrent(), 800.0);
    EXPECT_DOUBLE_EQ(CRTCurrentsRcv::instance().fieldCurrent(), 300.0);
    EXPECT_EQ(master.next(), rt::kNoCommand) << "within 2 s of the acknowledgement";
    os::delay(2.1);
    currents(0.0, 0.0);
    EXPECT_EQ(pass(master, slave), makeCmdId(146, 0, 0, 0));
    // The wait is longer than the pause, so the silence that follows comes from the acknowledged
    // zeros and not from the 2 s.
    os::delay(2.1);
    EXPECT_EQ(master.next(), rt::kNoCommand) << "the partner has the zeros";

    // A reset sends the zeros once more.
    CRTCurrentsSender::instance().reset({});
    EXPECT_EQ(master.next(), makeCmdId(146, 0, 0, 0));
}

}  // namespace
