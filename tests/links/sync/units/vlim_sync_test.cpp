// The maximum speed in whole metres per second, and the next limit ahead of the master: its speed capped by the
// maximum, its beginning, the resend when it moves and the refresh of the compatibility mode.
#include "links/sync/units/vlim_sync.h"

#include "../../../storage/small_route.h"
#include "../sync_fixture.h"
#include "integrator/motion/motion.h"
#include "kernel/settings/ini_file.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(VlimSync);

namespace {

using links::CRTMaxVlimRcv;
using links::CRTMaxVlimSender;
using links::CRTNextVlimRcv;
using links::CRTNextVlimSender;
using links::CSyncSendMgr;
using rt::makeCmdId;
using storage::test::kmh;

// Master and slave are two channels over one process: the route, the maximum speed and the
// settings exist once, so what a receiver stores is also what the sender reads next.
class VlimSync : public kelvo::test::SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        sensors::dps::setEmulation(true);
        storage::construct(storage::test::smallRoute());
    }
    // The route goes before the sensor emulation, the reverse of the set-up. One test destroys the
    // route itself, so this call can be the second one.
    void TearDown() override {
        storage::destroy();
        sensors::setEmulation(false);
        SyncFixture::TearDown();
    }
    // Puts the train at `x` at 10 m/s. The emulated sensor and the current coordinate are both
    // set, so that the search for the next limit starts from there at once.
    static void at(double x) {
        sensors::dps::emuSet(x, 10.0, 0.0);
        sensors::dps::setX(x, false);
    }
    // Asks the sender's calculation directly, without a channel, so the speed and the coordinate
    // are seen before they are rounded into the bytes of a command.
    static void next(double& v, double& x) { CRTNextVlimSender::current(v, x); }

    kelvo::test::SyncChannel master;
    kelvo::test::SyncChannel slave;
};

TEST_F(VlimSync, TheMaximumSpeedTravelsInWholeMetresPerSecond) {
    workMode(10, rt::Role::Master);
    CRTMaxVlimSender::instance().registerUnit(master);
    CRTMaxVlimRcv::instance().registerUnit(slave);
    // 80 km/h is 22.22 m/s, which travels as 22. The receiver stores 22 m/s, and the setting, kept
    // in km/h, becomes 22 × 3.6 = 79.2.
    ASSERT_TRUE(storage::vlims::setMaxVLim(kmh(80.0)));
    const rt::CmdId sent = pass(master, slave);
    EXPECT_EQ(sent, makeCmdId(208, 22, 0, 0));
    EXPECT_DOUBLE_EQ(storage::vlims::getMaxVLim(), 22.0);
    EXPECT_NEAR(kernel::mainSettings().getDouble("controller", "MaxVelocity", 0.0), 79.2, 1e-9);
    // The receiver has just changed the maximum that the sender watches, from 22.22 to 22 m/s.
    // That must not start another command, or the two ends would keep answering each other.
    EXPECT_EQ(master.next(), rt::kNoCommand);

    // 0 is refused by the route database: the maximum stays.
    slave.receive(makeCmdId(208, 0, 0, 0));
    EXPECT_DOUBLE_EQ(storage::vlims::getMaxVLim(), 22.0);
    EXPECT_NE(log.text().find("[sync.maxvlim.recv] "), std::string::npos);
}

// The starting maximum of 90 km/h lies above the route's 80, so the route decides at first. The
// received 15 m/s, 54 km/h, lies below it and must take over.
TEST_F(VlimSync, TheSlavesSpeedCurvesFollowTheReceivedMaximum) {
    workMode(10, rt::Role::Slave);
    CRTMaxVlimRcv::instance().registerUnit(slave);
    const double x = storage::test::kShift + 7500.0;  // under the route's last 80 km/h
    at(x);
    ASSERT_TRUE(storage::vlims::setMaxVLim(kmh(90.0)));
    // The curves are computed by hand for the starting state only. After the command the test
    // makes no such call, so the new value at the same point shows that the receiver recomputes
    // them.
    storage::recalcIntegratorCurves(false, 0.0, 0.0);
    ASSERT_NEAR(integrator::getVelLimBrake(x), kmh(80.0), 1e-9) << "the route's own limit";

    slave.receive(makeCmdId(208, 15, 0, 0));
    EXPECT_NEAR(integrator::getVelLimBrake(x), 15.0, 1e-9) << "the curves were recomputed under 54 km/h";
    EXPECT_NEAR(kernel::mainSettings().getDouble("controller", "MaxVelocity", 0.0), 54.0, 1e-9);
}

TEST_F(VlimSync, TheNextLimitIsTheOneAheadCappedByTheMaximum) {
    // With 70 km/h as the maximum the limit of 60 ahead passes unchanged. With 50 the lower
    // maximum is reported in its place.
    ASSERT_TRUE(storage::vlims::setMaxVLim(kmh(70.0)));
    double v = 0.0, x = 0.0;
    at(5000.0);
    next(v, x);
    EXPECT_DOUBLE_EQ(v, kmh(60.0)) << "60 km/h from 7500 m";
    EXPECT_DOUBLE_EQ(x, 7500.0);

    ASSERT_TRUE(storage::vlims::setMaxVLim(kmh(50.0)));
    next(v, x);
    EXPECT_DOUBLE_EQ(v, kmh(50.0)) << "not above the maximum";

    // Having no limit ahead and having no limits at all are different answers: the first gives
    // `kNoLimitAhead`, the second, after the route is destroyed, a speed of 0. Both give the
    // coordinate 0.
    at(12000.0);  // past the last limit's beginning
    next(v, x);
    EXPECT_DOUBLE_EQ(v, links::kNoLimitAhead);
    EXPECT_DOUBLE_EQ(x, 0.0);

    storage::destroy();
    next(v, x);
    EXPECT_DOUBLE_EQ(v, 0.0) << "no limits at all";
    EXPECT_DOUBLE_EQ(x, 0.0);
}

TEST_F(VlimSync, AMovedLimitCancelsTheCommandInFlightAndTheSlaveKeepsTheLast) {
    workMode(10, rt::Role::Master);
    CRTNextVlimSender::instance().registerUnit(master);
    CRTNextVlimRcv::instance().registerUnit(slave);
    double v = 0.0, x = 0.0;
    // The receiver is asked before any command has arrived and must already give a usable answer,
    // not a speed of 0.
    CRTNextVlimRcv::instance().get(v, x);
    EXPECT_DOUBLE_EQ(v, links::kNoLimitAhead) << "before the first message";
    storage::vlims::setMaxVLim(kmh(90.0));

    at(5000.0);
    // The command is taken but deliberately not acknowledged, so it is still in flight when the
    // train moves. The coordinate goes low byte first in steps of 50 m: 7500 / 50 = 150, hence 150
    // and 0.
    const rt::CmdId first = master.next();
    EXPECT_EQ(first, makeCmdId(210, 60, 150, 0));  // 60 km/h at 150 × 50 m
    at(12000.0);
    // Past the last limit the command carries 200 km/h and the coordinate 0. It takes the place of
    // the unacknowledged one, so the slave never sees the limit at 7500 m.
    const rt::CmdId second = master.next();
    EXPECT_EQ(second, makeCmdId(210, 200, 0, 0)) << "the waiting command was cancelled for the new limit";
    EXPECT_NE(log.text().find("[sync.nextvlim] Next vlim changed during sending"), std::string::npos);
    slave.receive(second);
    master.ack();
    CRTNextVlimRcv::instance().get(v, x);
    EXPECT_DOUBLE_EQ(v, kmh(200.0));
    EXPECT_DOUBLE_EQ(x, 0.0);

    // The wait is longer than the 20 s refresh of the older protocols, and the train stands still,
    // so a command here could only be a refresh.
    os::delay(25.0);
    EXPECT_EQ(master.next(), rt::kNoCommand) << "from protocol 8 only a change is sent";
}

TEST_F(VlimSync, BelowProtocol8AnUnchangedLimitIsRefreshedEvery20Seconds) {
    workMode(7, rt::Role::Master);
    CRTNextVlimSender::instance().registerUnit(master);
    at(5000.0);
    // No receiver is registered on the slave's channel: the pass is there for its acknowledgement,
    // after which the sender has nothing in flight.
    pass(master, slave);
    EXPECT_EQ(master.next().code(), 144) << "nothing";
    os::delay(19.0);
    EXPECT_EQ(master.next().code(), 144);
    // 19.0 + 1.1 = 20.1 s since the first command, just beyond the period. Neither the limit nor
    // the position has changed, so the time alone brings the command back.
    os::delay(1.1);
    EXPECT_EQ(master.next().code(), 210);
}

}  // namespace
