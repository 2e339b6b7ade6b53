// The questions about the partner train as the following and the leading train answer them from the partner's last
// state message and make-up, the neutral answers, the mode's restoring, the send rate and the cab signal that the
// follower emulates from the rear of the train ahead.
#include <cmath>
#include <limits>
#include <list>

#include "facades/storage.h"
#include "integrator/train/train.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/util/cp1251.h"
#include "partner.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/loading/database.h"
#include "storage/loading/route_list.h"
#include "storage/queries/route_queries.h"
#include "support/own_process.h"
#include "virtrt/coupling/coupling.h"
#include "virtrt/coupling/train_make_up.h"
#include "virtrt/coupling/virtual_communicator.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(VirtualFacade);
// The derived fixture gives its tests a suite name of their own, so it needs its own registration
// beside that of its base.
KELVO_TEST_IN_OWN_PROCESS(VirtualAlsn);

namespace {

using kelvo::test::partnerSends;
using virtrt::CVirtualRtCommunicator;
using virtrt::CVirtualRtState;

// Stands for a train that is not known: plus infinity ahead, and with a minus sign behind.
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr double kmh(double v) {
    return v / 3.6;
}

// Gives the tests a partner in two halves: its state goes straight to the communicator through
// partnerSends, its make-up through the channel held here. A test restores mode 1 to be the
// leading train or mode 2 to be the follower.
class VirtualFacade : public kelvo::test::SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        // Without this the partner's positions would read as infinite, since these tests send no
        // route identity.
        rt::setRouteCheck(false);  // routes count as equal
    }
    void TearDown() override {
        // Switching the mode off leaves the communicator in place, so it has to be taken away
        // separately on the next line.
        virtrt::restoreMode(0);
        rt::setCommunicator(nullptr);
        sensors::alsn::setEmulation(false);
        rt::setRouteCheck(true);
        SyncFixture::TearDown();
    }

    // The weight is in kg and a conditional coach counts 14 m, so 50 coaches make a consist of 700
    // m.
    void partnerMakeUp(double weight, int conditionalCoaches, int sections) {
        kelvo::test::partnerMakeUp(partner, weight, conditionalCoaches, sections);
    }

    kelvo::test::SyncChannel partner;
};

// The neutral answers describe an empty line ahead: infinite distance, no traction and a limit of
// 200 km/h, so a caller can use them without asking for the mode first. The distance behind is 0
// instead.
TEST_F(VirtualFacade, WithTheModeOffEveryAnswerIsNeutral) {
    EXPECT_FALSE(virtrt::virtrtmode());
    EXPECT_EQ(virtrt::forwardTrainX(), kInf);
    EXPECT_EQ(virtrt::forwardTrainDist(), kInf);
    EXPECT_EQ(virtrt::backwordTrainDist(), 0.0);
    EXPECT_TRUE(virtrt::isForwardTrainNoTraction());
    EXPECT_EQ(virtrt::forwardTrainKkmPos(), sensors::kkm::Running);
    EXPECT_NEAR(virtrt::forwardTrainMaxVLim(), kmh(200), 1e-12);
    EXPECT_EQ(virtrt::forwardTrainPtStep(), 0.0);
    EXPECT_EQ(virtrt::forwardTrainFMax(), 0.0);
    EXPECT_EQ(virtrt::forwardTrainLastKnownDist(), kInf);
    EXPECT_TRUE(virtrt::forwardTrainDynVlims().empty());
    // A number outside the known control modes gives a placeholder and does not throw.
    EXPECT_EQ(virtrt::ctrlModeName(5), "????????");
    EXPECT_EQ(virtrt::ctrlModeName(2), std::string("автовед."_cp));
}

// A leading train has nobody ahead, yet the brake step, force and lap time are not the zeros of
// the switched-off mode: 70000 Pa is its own step of 0.7 bar.
TEST_F(VirtualFacade, TheLeadingTrainAnswersTheForwardQuestionsWithTheirNeutralsAndItsOwnSettings) {
    virtrt::restoreMode(1);
    EXPECT_TRUE(virtrt::virtrtmaster());
    EXPECT_EQ(rt::communicator(), &CVirtualRtCommunicator::instance());
    EXPECT_EQ(CVirtualRtCommunicator::instance().netAddress().kind, rt::kMasterKind);
    EXPECT_EQ(virtrt::forwardTrainPtStep(), 70000.0);
    EXPECT_EQ(virtrt::forwardTrainFMax(), 900000.0);
    EXPECT_EQ(virtrt::forwardTrainIUst(), 0.0);
    EXPECT_EQ(virtrt::forwardTrainPtMinLapTime(), 3.0);
}

// A refused mode must leave the former one in force: after the throw on 3 the train is still the
// follower of mode 2. Mode 0 then ends the coupling, but the address 77 and the slave kind stay
// readable.
TEST_F(VirtualFacade, AnUnknownModeThrowsAndOffLeavesTheCommunicatorAndItsAddress) {
    kernel::mainSettings().setInt("VirtRT", "Address", 77);
    virtrt::restoreMode(2);
    EXPECT_THROW(virtrt::restoreMode(3), kernel::Error);
    EXPECT_TRUE(virtrt::virtrtslave());
    virtrt::restoreMode(0);
    EXPECT_FALSE(virtrt::virtrtmode());
    EXPECT_EQ(rt::communicator(), &CVirtualRtCommunicator::instance());
    const rt::NetAddress address = CVirtualRtCommunicator::instance().netAddress();
    EXPECT_EQ(address.address, 77);
    EXPECT_EQ(address.kind, rt::kSlaveKind);
}

// The gap runs from the own coordinate to the partner's rear, which is its coordinate less its
// length. Here 12000 - 735.004 - 10000 = 1264.996 m.
TEST_F(VirtualFacade, TheFollowerMeasuresTheGapToTheRearOfTheTrainAhead) {
    virtrt::restoreMode(2);
    EXPECT_EQ(CVirtualRtCommunicator::instance().exchangeRate(), 10) << "nothing known of the partner";
    kernel::setCoord(10000.0, false);
    // The weight is chosen to overflow its field: 20000 t is more than the 16383 t that fit. The
    // length comes to 50 x 14 = 700 m plus 35.004 m for two sections.
    partnerMakeUp(20000e3, 50, 2);
    CVirtualRtState ahead;
    ahead.x = 12000.0;
    ahead.v = 20.0;
    // A negative force is what makes the partner count as braking electrically.
    ahead.f = -200e3;
    partnerSends(ahead);

    EXPECT_DOUBLE_EQ(virtrt::forwardTrainLen(), 735.004) << "700 m of consist and two sections";
    EXPECT_NEAR(virtrt::forwardTrainDist(), 1264.996, 1e-9);
    EXPECT_NEAR(virtrt::forwardTrainLastKnownDist(), 1264.996, 1e-9);
    EXPECT_DOUBLE_EQ(virtrt::forwardConsistWeight(), 16383e3) << "20000 t is clamped to the field";
    // The train's weight adds the locomotive to the clamped consist, 96 t for a section.
    EXPECT_DOUBLE_EQ(virtrt::forwardTrainWeight(), 16383e3 + 192000.0);
    EXPECT_EQ(virtrt::forwardLocoSectNum(), 2);
    EXPECT_NEAR(virtrt::forwardTrainV(), 20.0, 1e-9);
    EXPECT_TRUE(virtrt::isForwardTrainElBraking());
    EXPECT_EQ(CVirtualRtCommunicator::instance().exchangeRate(), 100) << "nearer than 4000 m";
    EXPECT_EQ(virtrt::backwordTrainX(), kInf) << "the follower has no train behind";
    EXPECT_EQ(virtrt::backwordTrainV(), 0.0);

    // The own train moves past the partner's rear at 11264.996 m without a new message. The live
    // distance would be -1235.004 m and is held at 0, while the last known one is recomputed on a
    // message.
    kernel::setCoord(12500.0, false);
    EXPECT_EQ(virtrt::forwardTrainDist(), 0.0) << "overlapping by the numbers";
    EXPECT_NEAR(virtrt::forwardTrainLastKnownDist(), 1264.996, 1e-9) << "as it stood at the message";

    ahead.x = 16000.0;
    partnerSends(ahead);
    // The new message is measured against the moved own coordinate: 2764.996 m, still under 4000
    // m, so the rate stays at 100.
    EXPECT_NEAR(virtrt::forwardTrainLastKnownDist(), 16000.0 - 735.004 - 12500.0, 1e-9);
    EXPECT_EQ(CVirtualRtCommunicator::instance().exchangeRate(), 100);
    // Now the gap is 18500 - 735.004 - 12500 = 5264.996 m, beyond the 4000 m limit, and the rate
    // drops to 70.
    ahead.x = 18500.0;
    partnerSends(ahead);
    EXPECT_EQ(CVirtualRtCommunicator::instance().exchangeRate(), 70);

    // A coordinate means something only on a shared route, so position and distance fall back to
    // infinity at once, without another message.
    rt::setRouteCheck(true);  // no route identity of the partner yet
    EXPECT_EQ(virtrt::forwardTrainX(), kInf);
    EXPECT_EQ(virtrt::forwardTrainLastKnownDist(), kInf);
    EXPECT_NEAR(virtrt::forwardTrainV(), 20.0, 1e-9) << "the speed does not wait for the route";
}

TEST_F(VirtualFacade, ThePartnersDataAreRecentForFifteenSeconds) {
    virtrt::restoreMode(2);
    EXPECT_FALSE(virtrt::isForwardTrainInfoActual());
    partnerSends(CVirtualRtState{});
    os::delay(14.9);
    EXPECT_TRUE(virtrt::isForwardTrainInfoActual());
    os::delay(0.1);
    EXPECT_FALSE(virtrt::isForwardTrainInfoActual());
    EXPECT_FALSE(virtrt::isBackwordTrainInfoActual());
}

// The roles are mirrored: the own length is subtracted, not the partner's, because the follower's
// head faces the leader's rear. The length is asked of the train model, so the test does not
// depend on the configured train.
TEST_F(VirtualFacade, TheLeaderSeesTheTrainBehindFromItsOwnRear) {
    virtrt::restoreMode(1);
    kernel::setCoord(20000.0, false);
    // The sign is opposite to the forward distance, and the rate depends on it: a leader that has
    // heard nothing sends at 100, a follower in the same state at 10.
    EXPECT_EQ(virtrt::backwordTrainLastKnownDist(), -kInf) << "before any message";
    EXPECT_EQ(CVirtualRtCommunicator::instance().exchangeRate(), 100) << "minus infinity counts as near";
    CVirtualRtState behind;
    behind.x = 15000.0;
    behind.kkmPos = sensors::kkm::Emergency;
    partnerSends(behind);
    const double ownLength = integrator::train::main().getLength();
    EXPECT_NEAR(virtrt::backwordTrainDist(), 20000.0 - ownLength - 15000.0, 1e-9);
    EXPECT_TRUE(virtrt::isBackwordTrainEmergency());
    EXPECT_FALSE(virtrt::isForwardTrainEmergency());
    EXPECT_EQ(virtrt::forwardTrainX(), kInf);
}

// Adds a real route to the coupling, since the emulated light needs signals to divide the line
// into blocks. The tables must exist before the database is loaded, and the route before its
// signals are read.
class VirtualAlsn : public VirtualFacade {
protected:
    void SetUp() override {
        VirtualFacade::SetUp();
        putDemoDatabase();
        data_loader::createTables();
        data_loader::loadDatabase();
        storage::RouteListItem item;
        item.source = storage::RouteListItem::Database;
        item.first = 1;
        item.second = 1;
        storage::loadRoute(item, false);
        for (const auto& s : storage::svetofor::getList()) signals.push_back(s.x);
    }
    // Signal coordinates in m, in the order of the route's list; the test takes neighbouring
    // entries as the two ends of a block.
    std::vector<double> signals;
};

// The own train stands 100 m before signals[1]. A rear in the same block gives red, in the next
// block red-yellow, with one free block between yellow, and with three free blocks green.
TEST_F(VirtualAlsn, TheFollowerShowsTheLightThatTheBlocksToTheTrainAheadGive) {
    ASSERT_GE(signals.size(), 5u);
    virtrt::restoreMode(2);
    sensors::alsn::setEmulation(true);
    const double own = signals[1] - 100.0;
    kernel::setCoord(own, false);
    const struct {
        double tail;  // m, the rear of the train ahead
        sensors::alsn::Light light;
    } cases[] = {
        {signals[1] - 50.0, sensors::alsn::Red},
        {signals[1] + 50.0, sensors::alsn::RedYellow},
        {signals[2] + 50.0, sensors::alsn::Yellow},
        {signals[4] + 50.0, sensors::alsn::Green},
    };
    // The order matters: the last case leaves the light green, and the check after the loop
    // expects to find it so.
    for (const auto& c : cases) {
        CVirtualRtState ahead;
        ahead.x = c.tail;  // no make-up received: the train ahead is 0 m long
        partnerSends(ahead);
        EXPECT_EQ(sensors::alsn::light(), c.light) << "rear at " << c.tail << ", own " << own;
    }

    // The rear goes back into the own block, which gave red in the first case, so a green light
    // proves that the message no longer changes it.
    virtrt::setAlsnByVirtrt(false);
    CVirtualRtState ahead;
    ahead.x = signals[1] - 50.0;
    partnerSends(ahead);
    EXPECT_EQ(sensors::alsn::light(), sensors::alsn::Green) << "the option off leaves the light";
    // TearDown does not reset this option, so the test puts it back itself.
    virtrt::setAlsnByVirtrt(true);
}

}  // namespace
