// Braking with the tail unit: the brake valve mirrored onto the unit, the brake controller's commands forwarded to it,
// and the guards around both.
#include "drivers/bhv/bhv_kkm_braking.h"
#include "kernel/util/cp1251.h"
#include "tail_unit.h"

namespace driver::bhv::test {
namespace {

using sensors::kkm::Position;
using Order = KkmMirror::Order;
using Orders = std::vector<Order>;

// Charge pressure that the helper passes into each step. The entry braking order in these tests is
// 55000 Pa lower, 500000 - 55000 = 445000.
constexpr double kPzar = 500000.0;  // Pa

// Gives the mirror one look at the valve and returns the orders that look produced. The mirror
// keeps its previous position and target between calls, so a test is a sequence: swapping two
// calls changes the later results.
Orders at(KkmMirror& mirror, Position position, double pers, bool emergencyOn = true) {
    return mirror.step({position, pers, 0.0, kPzar, emergencyOn});
}

// The first look orders nothing because there is no earlier position to compare it with. The move
// to Service then sends the entry step, and further looks in the same position go on sending as
// the reservoir falls.
TEST(KkmMirror, TheFirstStepIsHalfAnAtmosphereBelowTheChargeAndFollowsTheReservoirDown) {
    KkmMirror mirror;
    EXPECT_EQ(at(mirror, sensors::kkm::Running, 500000.0), Orders{}) << "no release from no data";
    EXPECT_EQ(at(mirror, sensors::kkm::Service, 500000.0), (Orders{{ServiceBraking, 445000.0}}));
    EXPECT_DOUBLE_EQ(mirror.targetPressure(), 445000.0);
    EXPECT_TRUE(mirror.isFollowing());
    // The last target was 445000, so the follow-up limit is 445000 - 30000 = 415000. A reservoir
    // exactly on the limit sends nothing; 1000 Pa lower, its own pressure is sent.
    EXPECT_EQ(at(mirror, sensors::kkm::Service, 415000.0), Orders{}) << "strictly below Plc - 0.3 atm";
    EXPECT_EQ(at(mirror, sensors::kkm::Service, 414000.0), (Orders{{ServiceBraking, 414000.0}}));
}

TEST(KkmMirror, AnEntryStepAboveTheReservoirIsSkippedAndTheFollowUpSendsTheReservoir) {
    KkmMirror mirror;
    at(mirror, sensors::kkm::Running, 500000.0);
    // The release puts the target back to the charge pressure, from which the next braking is
    // measured. The later 460000 lies more than 30000 below 500000, so the reservoir's own value
    // is what goes out.
    EXPECT_EQ(at(mirror, sensors::kkm::Release, 500000.0), (Orders{{Release, 0.0}}));
    EXPECT_DOUBLE_EQ(mirror.targetPressure(), kPzar);
    EXPECT_EQ(at(mirror, sensors::kkm::Service, 460000.0), (Orders{{ServiceBraking, 460000.0}}));
}

// Lap sends at most one order and ends the following, even when nothing is sent. The target before
// it is 445000. A reservoir of 420000 gives 415000, which is the target less 30000; 410000 is
// already lower and goes out unchanged; 430000, a gap of 15000, sends nothing; 450000, above the
// target, is sent as it is.
TEST(KkmMirror, LapAlignsTheTailWithTheReservoir) {
    struct Case {
        double pers;
        Orders expected;
    };
    // Plc 4.45 atm after the entry step.
    for (const Case& c : {Case{420000.0, {{ServiceBraking, 415000.0}}}, Case{410000.0, {{ServiceBraking, 410000.0}}},
                          Case{430000.0, {}}, Case{450000.0, {{ServiceBraking, 450000.0}}}}) {
        // Every case needs a fresh mirror, since a step moves the target that the next case would
        // start from.
        KkmMirror mirror;
        at(mirror, sensors::kkm::Running, 500000.0);
        at(mirror, sensors::kkm::Service, 500000.0);
        EXPECT_EQ(at(mirror, sensors::kkm::Lap, c.pers), c.expected) << c.pers;
        EXPECT_FALSE(mirror.isFollowing());
    }
}

TEST(KkmMirror, ReleasesOnceAndTheEmergencyPositionBrakesAsItsSwitchSays) {
    KkmMirror mirror;
    at(mirror, sensors::kkm::Running, 500000.0);
    EXPECT_EQ(at(mirror, sensors::kkm::Release, 500000.0), (Orders{{Release, 0.0}}));
    EXPECT_EQ(at(mirror, sensors::kkm::Running, 500000.0), Orders{}) << "released already at 1";
    // A gap in the data neither orders anything nor replaces the remembered position. If it did,
    // the return to Running below would look like a change and release a second time.
    EXPECT_EQ(at(mirror, sensors::kkm::NoData, 500000.0), Orders{});
    EXPECT_EQ(at(mirror, sensors::kkm::Running, 500000.0), Orders{}) << "no data between is no change";
    // The emergency order carries no target, hence 0.0, and ends the following. It also cancels
    // the released state, so the next Running has to send a release again.
    EXPECT_EQ(at(mirror, sensors::kkm::Emergency, 500000.0), (Orders{{EmergencyBraking, 0.0}}));
    EXPECT_FALSE(mirror.isFollowing());
    EXPECT_EQ(at(mirror, sensors::kkm::Running, 500000.0), (Orders{{Release, 0.0}}));

    // With the last argument false, the emergency position is treated like Service: the same entry
    // step to 445000, with the mirror following the reservoir afterwards.
    KkmMirror serviceOnly;
    at(serviceOnly, sensors::kkm::Running, 500000.0, false);
    EXPECT_EQ(at(serviceOnly, sensors::kkm::Emergency, 500000.0, false), (Orders{{ServiceBraking, 445000.0}}));
    EXPECT_TRUE(serviceOnly.isFollowing());
}

// Both switches are set through free functions and do not belong to the unit a test creates, so
// they are turned on before each test instead of relying on what the last one left.
class Braking : public TailUnitFixture {
protected:
    void SetUp() override {
        TailUnitFixture::SetUp();
        setBhvBrakingEnabled(true);
        setBhvEmergencyEnabled(true);
    }
    /// The valve in a position for a few looks of the task.
    void valve(Position position) {
        sensors::kkm::emuSetPosition(position);
        // Without the wait, two positions set in a row could both fall between looks of the task,
        // and the change from one to the other would go unseen.
        os::delay(0.35);
    }
};

TEST_F(Braking, TheValveIsMirroredOntoTheUnitWithTheCorrection) {
    auto unit = startUnit();
    os::delay(0.5);
    // Running has to be seen first: it is the known position from which the move to Service counts
    // as a change.
    valve(sensors::kkm::Running);
    valve(sensors::kkm::Service);
    ASSERT_TRUE(unit->waitForCommands(1, 2.0));
    EXPECT_EQ(unit->sent()[0].kind, ServiceBraking);
    EXPECT_NEAR(unit->sent()[0].pressure, 425000.0, 1e-6) << "4.45 atm less the tail's offset of 0.2 atm";
    valve(sensors::kkm::Emergency);
    ASSERT_TRUE(unit->waitForCommands(2, 2.0));
    EXPECT_EQ(unit->sent()[1].kind, EmergencyBraking);
    valve(sensors::kkm::Running);
    ASSERT_TRUE(unit->waitForCommands(3, 2.0));
    EXPECT_EQ(unit->sent()[2].kind, Release);
}

TEST_F(Braking, TheCorrectionIsTheReservoirsLeadWithinItsWindowLessTheOffset) {
    // This check has to come before startUnit(). With no unit the result is plain zero, not the
    // bare offset of -0.2 atm.
    EXPECT_DOUBLE_EQ(bhvPressureCorrection(), 0.0) << "no unit";
    auto unit = startUnit();
    for (const auto& [urTm, expected] : {std::pair{0.10, -0.2}, {0.25, -0.1}, {0.50, 0.0}}) {
        loco.urTm.store(urTm * kAtm);
        EXPECT_NEAR(bhvPressureCorrection(), expected * kAtm, 1e-6) << urTm;
    }
}

// Three guards are tried in turn: the open circuit, the brake valve away from Running, and the
// pre-trip test. The condition before is restored each time, so a refusal can come from one guard
// alone and each log line and counter must show exactly one.
TEST_F(Braking, ForwardedCommandsAreRefusedByTheirGuardsAndCounted) {
    kelvo::test::LogCapture capture;
    auto unit = startUnit();
    os::delay(0.5);
    const condevs::PneumoCmd step{condevs::PneumoCmd::Step, 420000.0};
    loco.connected.store(false);
    forwardPbcToBhv(step);
    loco.connected.store(true);
    sensors::kkm::emuSetPosition(sensors::kkm::Service);
    forwardPbcToBhv(step);
    sensors::kkm::emuSetPosition(sensors::kkm::Running);
    loco.pretripTest.store(true);
    forwardPbcToBhv(step);
    EXPECT_EQ(linesWith(capture, "PBC command rejected (Circuit)").size(), 1u);
    EXPECT_EQ(linesWith(capture, "PBC command rejected (KKM)").size(), 1u);
    EXPECT_EQ(linesWith(capture, "PBC command rejected (BeforeRun)").size(), 1u);
    EXPECT_EQ(bhvStatistics().get("events", "Отбр PBC (цепи)"_cp), 1);
    EXPECT_EQ(bhvStatistics().get("events", "Отбр PBC (ККМ)"_cp), 1);
    EXPECT_EQ(bhvStatistics().get("events", "Отбр PBC (тест)"_cp), 1);
    // A refused command leaves no trace in the unit: nothing is pending, and the command in force
    // is still the release it began with.
    double posted = 0.0;
    EXPECT_FALSE(unit->isCommandPending());
    EXPECT_EQ(unit->getCommand(posted), Release);
}

TEST_F(Braking, ForwardedCommandsBecomeBrakingsOrReleasesByKind) {
    auto unit = startUnit();
    // The reservoir is set apart from the 4.2 atm of the forwarded commands, so the result shows
    // which was used. A step gives 4.2 - 0.2 = 4.0 from the command; a lap gives 4.6 - 0.2 = 4.4
    // from the reservoir.
    sensors::pressure::emuSetPers(4.6 * kAtm);
    struct Case {
        std::int32_t kind;
        int expectedKind;
        double expectedPressure;
    };
    // With the correction of -0.2 atm.
    for (const Case c :
         {Case{condevs::PneumoCmd::Step, ServiceBraking, 4.0}, Case{condevs::PneumoCmd::QuietStep, 1, 4.0},
          Case{condevs::PneumoCmd::Lap, ServiceBraking, 4.4}, Case{condevs::PneumoCmd::Release, 0, 0.0},
          Case{condevs::PneumoCmd::QuietRelease, 0, 0.0}, Case{condevs::PneumoCmd::Running, 0, 0.0}}) {
        unit->submitCommand(EmergencyBraking, 0.0);  // to see what the command changes
        forwardPbcToBhv({c.kind, 4.2 * kAtm});
        double pressure = -1.0;
        EXPECT_EQ(unit->getCommand(pressure), c.expectedKind) << c.kind;
        EXPECT_NEAR(pressure, c.expectedPressure * kAtm, 1e-6) << c.kind;
    }
    // Kinds that carry only text, and the unknown 42, must leave the command in force alone, so
    // the emergency posted before each is read back unchanged.
    for (const std::int32_t kind :
         {std::int32_t{condevs::PneumoCmd::TextOnly3}, std::int32_t{condevs::PneumoCmd::TextOnly4}, 42}) {
        unit->submitCommand(EmergencyBraking, 0.0);
        forwardPbcToBhv({kind, 4.2 * kAtm});
        double pressure = 0.0;
        EXPECT_EQ(unit->getCommand(pressure), EmergencyBraking) << kind;
    }
    // The counter takes in each forwarded command that passed the guards, including those that
    // changed nothing: six from the first loop and three from the second.
    EXPECT_EQ(bhvStatistics().get("events", "Команды PBC"_cp), 9);
}

TEST_F(Braking, NothingReachesTheUnitWithDistributedTractionOrWhenSwitchedOff) {
    auto unit = startUnit();
    os::delay(0.5);
    // This stops the braking while its own switch is still on, so isBhvBrakingActive() depends on
    // more than that switch.
    loco.rtOff.store(false);
    EXPECT_FALSE(isBhvBrakingActive());
    valve(sensors::kkm::Service);
    forwardPbcToBhv({condevs::PneumoCmd::Step, 4.2 * kAtm});
    // A wrongly posted command would need time to reach the unit; an empty list checked at once
    // would prove nothing.
    os::delay(2.0);
    EXPECT_TRUE(unit->sent().empty());
    // Distributed traction is cleared before the switch goes off, so from here on the switch is
    // the one thing that keeps commands from the unit.
    loco.rtOff.store(true);
    setBhvBrakingEnabled(false);
    ASSERT_TRUE(unit->waitForCommands(1, 2.0));
    EXPECT_EQ(unit->sent()[0].kind, Release) << "switching off releases the unit";
    forwardPbcToBhv({condevs::PneumoCmd::Step, 4.2 * kAtm});
    os::delay(2.0);
    EXPECT_EQ(unit->sent().size(), 1u);
}

// The switch comes back on at the change from standing to moving, not because of movement as such.
// That is why it is turned off at speed 5 first and must stay off until a stop has been seen.
TEST_F(Braking, ItComesOnAgainWithAPopupOnceTheTrainMovesAfterStanding) {
    auto unit = startUnit();
    os::delay(0.5);
    sensors::dps::emuSet(0.0, 5.0, 0.0);
    os::delay(1.5);
    setBhvBrakingEnabled(false);
    os::delay(1.5);
    EXPECT_FALSE(isBhvBrakingEnabled()) << "switched off while moving: stays off";
    sensors::dps::emuSet(0.0, 0.0, 0.0);
    os::delay(1.5);
    sensors::dps::emuSet(0.0, 5.0, 0.0);
    os::delay(1.5);
    EXPECT_TRUE(isBhvBrakingEnabled());
    // One popup in all: the first start of movement, with the switch already on, showed none.
    ASSERT_EQ(loco.popups.size(), 1u);
    EXPECT_EQ(loco.popups[0], std::string("Внимание/Включено торможение с БХВ"_cp));
}

TEST_F(Braking, ShuntingKeepsItOff) {
    auto unit = startUnit();
    os::delay(0.5);
    setBhvBrakingEnabled(false);
    // The train then stands and moves off just as in the test before, so shunting is what holds
    // the switch off here.
    loco.shunting.store(true);
    sensors::dps::emuSet(0.0, 0.0, 0.0);
    os::delay(1.5);
    sensors::dps::emuSet(0.0, 5.0, 0.0);
    os::delay(1.5);
    EXPECT_FALSE(isBhvBrakingEnabled());
}

TEST_F(Braking, ADisconnectionReleasesTheUnit) {
    kelvo::test::LogCapture capture;
    auto unit = startUnit();
    os::delay(0.5);
    unit->submitCommand(ServiceBraking, 4.0 * kAtm);
    condevs::notifyConnectListeners(false);
    double pressure = 0.0;
    // The command is read back with no wait in between, so the release has to be posted during the
    // notification itself.
    EXPECT_EQ(unit->getCommand(pressure), Release);
    EXPECT_EQ(linesWith(capture, "Rele disconnected").size(), 1u);
}

}  // namespace
}  // namespace driver::bhv::test
