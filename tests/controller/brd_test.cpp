// The pre-trip test of brakes and traction on simulated time: its preconditions, the pneumatic and traction step
// machines driven by scripted state reports, the verdicts kept per section, and the end of a test whose unit falls
// silent or that is stopped.
#include "controller/pretrip/brd.h"

#include <gtest/gtest.h>

#include "fake_world.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "support/fixture.h"

namespace {

using controller::BRD;
using kelvo::test::FakeWorld;
using Kind = condevs::PneumoCmd::Kind;

// The positions the brake unit reports. The tests also send 0, a report without a position.
enum Position : int { Braking = 1, Lap = 2, Release = 3, Running = 4 };

// The tests play the units around the pre-trip test: they change the world's fields, send state
// reports and let simulated time pass. The test under way moves on inside a report or a query, so
// time alone changes nothing until one of them arrives.
class Pretrip : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        // Verdicts are kept in the main settings, which outlive a test; without this one test
        // would start with the verdicts of another.
        kernel::mainSettings().parse("");
    }

    BRD::Verdicts verdicts() {
        BRD::Verdicts v;
        brd.getResult(&v);
        return v;
    }
    BRD::PneumoDetails pneumoSlots() {
        BRD::PneumoDetails d{};
        brd.getPneumoDetails(&d);
        return d;
    }
    BRD::TractionDetails tractionSlots() {
        BRD::TractionDetails d{};
        brd.getTractionDetails(&d);
        return d;
    }
    /// Reports a brake-unit position every 0.5 s for `seconds`.
    void report(int position, double seconds, bool fault1 = false) {
        // The report comes before the pause, so 2.0 s means four reports, at 0, 0.5, 1.0 and 1.5
        // s, and none at the end. A step of 0.5 is exact in binary, so the count does not drift.
        for (double t = 0.0; t < seconds; t += 0.5) {
            brd.onBduState(position, fault1, false, false);
            os::delay(0.5);
        }
    }
    /// Runs the pneumatic test to its end with healthy pressures.
    void passPneumo() {
        brd.onBduState(0, false, false, false);  // the first report gives the step command
        // The reservoir pressure has to be down before the lap is reported: 420000 passes there,
        // while 440000 fails the test.
        world.persValue = 420000.0;
        report(Braking, 2.0);
        report(Lap, 6.0);  // the release is commanded 5 s into the lap
        // Raised only after the lap, since the release is judged by a restored pressure.
        world.persValue = 550000.0;
        report(Release, 2.0);
        // By the end of these 21 s the brake test has its verdict, and a test of both kinds has
        // gone on to traction.
        report(Running, 21.0);
    }
    /// Reports the locomotive control system's state every 0.5 s for `seconds`.
    void vora(double seconds) {
        for (double t = 0.0; t < seconds; t += 0.5) {
            brd.onVoraState(world.scheme);
            os::delay(0.5);
        }
    }

    // The world is declared first because `brd` is built on it and has to be destroyed before it.
    FakeWorld world;
    BRD brd{world};
};

TEST_F(Pretrip, ThePreconditionsRefuseWithTheirCodes) {
    // Each row spoils one condition of a healthy world and names the code expected for it. Low
    // reservoir pressure is tried with kinds 0 and 1, the controller position with kind 2.
    const struct {
        int kind;
        std::function<void(FakeWorld&)> spoil;
        int code;
    } cases[] = {
        {0, [](FakeWorld& w) { w.sectionInUse = -1; }, BRD::NoSection},
        {0, [](FakeWorld& w) { w.connected = false; }, BRD::NotConnected},
        {0, [](FakeWorld& w) { w.persValue = 460000.0; }, BRD::LowPers},
        {1, [](FakeWorld& w) { w.persValue = 460000.0; }, BRD::LowPers},
        {0, [](FakeWorld& w) { w.autoDrive = true; }, BRD::AutoDriveOn},
        {0, [](FakeWorld& w) { w.speed = 2.0; }, BRD::NotStopped},
        {0, [](FakeWorld& w) { w.equipmentConnected = false; }, BRD::EquipmentSilent},
        {0, [](FakeWorld& w) { w.autoRegulation = false; }, BRD::NoAutoRegulation},
        {0, [](FakeWorld& w) { w.vipOff = 1; }, BRD::VipOff},
        {0, [](FakeWorld& w) { w.tdOff = 1; }, BRD::TdOff},
        {0, [](FakeWorld& w) { w.zeroSpeedSet = false; }, BRD::NoZeroSpeed},
        {0, [](FakeWorld& w) { w.dir = 0; }, BRD::NeutralDirection},
        {2, [](FakeWorld& w) { w.position = 3; }, BRD::NotTractionPosition},
        {0, [](FakeWorld& w) { w.maxCurrentSet = false; }, BRD::NoMaxCurrent},
        {1, [](FakeWorld& w) { w.scheme = 1; }, BRD::NoSchemeP},
    };
    // A fresh world and a fresh object for each row, so the code returned can come only from the
    // one condition spoilt.
    for (const auto& c : cases) {
        FakeWorld w;
        BRD b{w};
        c.spoil(w);
        EXPECT_EQ(b.start(c.kind), c.code) << "kind " << c.kind << ", code " << c.code;
        EXPECT_FALSE(b.isRunning());
        // A refused start must not have touched the test mode, since no end of a test would follow
        // to put it back.
        EXPECT_TRUE(w.testModes.empty());
    }
    // The traction test alone does not look at the reservoir, nor the brake test at the controller position.
    world.persValue = 460000.0;
    world.position = 3;
    EXPECT_EQ(brd.start(BRD::Traction), BRD::NotTractionPosition);
    world.position = 4;
    EXPECT_EQ(brd.start(BRD::Traction), BRD::Started);
    EXPECT_EQ(brd.start(BRD::Traction), BRD::AlreadyRunning);
}

TEST_F(Pretrip, BothTestsPassInTurnAndLeaveTheFormerModes) {
    ASSERT_EQ(brd.start(BRD::Both), BRD::Started);
    // The modes are changed by start() itself, before any report arrives.
    EXPECT_EQ(world.shuntingSet, std::vector<bool>{true});
    EXPECT_EQ(world.manualSet, std::vector<bool>{false});
    EXPECT_EQ(world.testModes, std::vector<bool>{true});
    EXPECT_EQ(world.pzarUpdates, 1);
    EXPECT_EQ(brd.getResult().test, BRD::Pneumo);

    passPneumo();
    ASSERT_EQ(world.pneumoCommands.size(), 2u);  // one step and one release, whatever the number of reports
    EXPECT_EQ(world.pneumoCommands[0].kind, Kind::QuietStep);
    EXPECT_EQ(world.pneumoCommands[0].value, 420000.0);
    EXPECT_EQ(world.pneumoCommands[0].source, 1);
    EXPECT_EQ(world.pneumoCommands[1].kind, Kind::QuietRelease);
    EXPECT_EQ(world.pneumoCommands[1].value, 550000.0);
    // The last two slots end at 2 and the verdict is still Passed, so not every slot decides it.
    EXPECT_EQ(pneumoSlots(), (BRD::PneumoDetails{1, 1, 1, 1, 2, 2}));
    EXPECT_EQ(brd.getResult().test, BRD::Traction);
    EXPECT_EQ(verdicts().pneumo, BRD::Passed);

    vora(1.0);  // the request is accepted: 126 A
    ASSERT_FALSE(world.exchange.empty());
    EXPECT_EQ(world.exchange.back().current, 126.0);
    // The measured current of 95 satisfies the sensor step with 126 requested. One report is
    // enough: the request falls to 0 and the switching-off step begins.
    world.current = 95.0;
    vora(0.5);
    EXPECT_EQ(world.exchange.back().current, 0.0);
    // The low armature current completes the switching-off step, and the same report ends the
    // whole test.
    world.armatureMin = 10.0;
    vora(0.5);

    EXPECT_FALSE(brd.isRunning());
    EXPECT_EQ(tractionSlots(), (BRD::TractionDetails{1, 1, 1}));
    // std::tie binds to variables, so the verdicts need a name before they can be compared.
    const BRD::Verdicts v = verdicts();
    EXPECT_EQ(std::tie(v.pneumo, v.traction), std::tuple(1, 1));
    EXPECT_TRUE(brd.isTestPassed());
    EXPECT_EQ(world.readyCartridgeRemembered, 1);
    EXPECT_EQ(world.testModes, (std::vector<bool>{true, false}));
    EXPECT_EQ(world.shuntingSet, (std::vector<bool>{true, false}));  // it was off before the test
    EXPECT_EQ(world.verdictsHanded.back(), BRD::Passed);
    EXPECT_EQ(kernel::mainSettings().getInt("run_diagnostic", "pneumo_brake", 0), 1);
    EXPECT_EQ(kernel::mainSettings().getInt("run_diagnostic", "traction", 0), 1);
    EXPECT_EQ(kernel::mainSettings().getInt("run_diagnostic", "tested_section", 0), 1);
}

// The first report of the lap decides: 440000 is too high, the slot and the verdict become Failed,
// and the traction verdict stays 0 because that test is never begun.
TEST_F(Pretrip, AHighReservoirAtTheLapFailsTheBrakeTestAndTheTractionTestDoesNotRun) {
    // With the mode already on, the test has nothing to switch and so nothing to restore, which is
    // why the list stays empty.
    world.shunting = true;
    ASSERT_EQ(brd.start(BRD::Both), BRD::Started);
    brd.onBduState(0, false, false, false);
    report(Braking, 1.0);
    world.persValue = 440000.0;
    brd.onBduState(Lap, false, false, false);
    EXPECT_FALSE(brd.isRunning());
    const BRD::State state = brd.getResult();
    EXPECT_EQ(state.cause, BRD::CommandFailed);
    EXPECT_EQ(pneumoSlots()[0], BRD::Failed);
    const BRD::Verdicts v = verdicts();
    EXPECT_EQ(std::tie(v.pneumo, v.traction), std::tuple(2, 0));
    EXPECT_EQ(world.shuntingSet, std::vector<bool>{});  // shunting mode was on and stays on
    EXPECT_EQ(world.readyCartridgeRemembered, 0);
}

TEST_F(Pretrip, ABrakingStepThatNeverReachesTheLapTimesOutOnItsOwnReports) {
    ASSERT_EQ(brd.start(BRD::Pneumo), BRD::Started);
    brd.onBduState(0, false, false, false);
    // These 32 reports show that the unit is alive, so the test does not end for silence. The
    // step's own time is over by then, but it is judged only when a braking position is reported.
    report(0, 16.0);  // reports of no position do not time the step out
    EXPECT_TRUE(brd.isRunning());
    report(Braking, 1.0);
    EXPECT_FALSE(brd.isRunning());
    EXPECT_EQ(brd.getResult().cause, BRD::Timeout);
    EXPECT_EQ(pneumoSlots()[0], BRD::Aborted);
    EXPECT_EQ(verdicts().pneumo, BRD::Aborted);
}

TEST_F(Pretrip, ASecondOrThirdFaultFlagEndsTheTestAsASystemFault) {
    ASSERT_EQ(brd.start(BRD::Pneumo), BRD::Started);
    brd.onBduState(0, false, false, false);
    report(Braking, 1.0);
    // The third flag ends the test with the slot Aborted, not Failed: the fault says nothing about
    // the brakes.
    brd.onBduState(Lap, false, false, true);
    EXPECT_FALSE(brd.isRunning());
    EXPECT_EQ(brd.getResult().cause, BRD::SystemFault);
    EXPECT_EQ(pneumoSlots()[0], BRD::Aborted);
}

TEST_F(Pretrip, ASilentBrakeUnitEndsTheTestAtTheNextQuery) {
    ASSERT_EQ(brd.start(BRD::Both), BRD::Started);
    brd.onBduState(0, false, false, false);
    // No report arrives from here on. The query at 14 s still finds the test running; the one at
    // 16 s ends it.
    os::delay(14.0);
    EXPECT_EQ(brd.getResult().test, BRD::Pneumo);
    os::delay(2.0);
    const BRD::State state = brd.getResult();
    EXPECT_EQ(state.test, 0);
    EXPECT_EQ(state.cause, BRD::Timeout);
    EXPECT_EQ(pneumoSlots()[0], BRD::Aborted);
    // The traction test was requested too but never began, so its verdict is NotDone and not
    // Aborted.
    EXPECT_EQ(verdicts().traction, BRD::NotDone);
    EXPECT_EQ(world.testModes, (std::vector<bool>{true, false}));
}

TEST_F(Pretrip, ASilentControlSystemAtFullTestCurrentHasTractionSwitchedOffByTheQuery) {
    ASSERT_EQ(brd.start(BRD::Traction), BRD::Started);
    vora(1.0);
    ASSERT_EQ(world.exchange.back().current, 126.0);
    os::delay(11.0);
    // This query does the work: it notices the silence, ends the test and takes the current off.
    // The checks below hold only after it.
    EXPECT_FALSE(brd.getResult().test != 0);
    EXPECT_EQ(world.exchange.back().current, 0.0);
    EXPECT_GE(world.requestsClosed, 1);
    EXPECT_EQ(verdicts().traction, BRD::Aborted);
    EXPECT_EQ(tractionSlots()[1], BRD::Aborted);
    EXPECT_EQ(world.verdictsHanded.back(), BRD::Aborted);
}

TEST_F(Pretrip, AStopRequestEndsTheTestAtTheNextReportOrQuery) {
    ASSERT_EQ(brd.start(BRD::Pneumo), BRD::Started);
    brd.onBduState(0, false, false, false);
    // stop() leaves only a request. The next report carries it out and gives the Running command
    // to the brakes.
    brd.stop();
    brd.onBduState(Braking, false, false, false);
    EXPECT_FALSE(brd.isRunning());
    EXPECT_EQ(world.pneumoCommands.back().kind, Kind::Running);
    EXPECT_EQ(verdicts().pneumo, BRD::Aborted);

    ASSERT_EQ(brd.start(BRD::Traction), BRD::Started);
    vora(1.0);
    brd.stop();
    // Here no report follows, so the query carries out the stop and sets the requested current to
    // 0. Its result is not needed.
    brd.getResult();
    EXPECT_FALSE(brd.isRunning());
    EXPECT_EQ(world.exchange.back().current, 0.0);
    EXPECT_EQ(verdicts().traction, BRD::Aborted);
}

TEST_F(Pretrip, TheCurrentSensorStepFailsAfterTenSecondsAndTheTestGoesOnToSwitchingOff) {
    ASSERT_EQ(brd.start(BRD::Traction), BRD::Started);
    vora(1.0);
    // The measured current is left as it was while 126 is requested, so the step runs past its 10
    // s. The slot becomes Failed, but the test continues, so that the current is still switched
    // off in order.
    vora(10.5);
    EXPECT_EQ(tractionSlots()[1], BRD::Failed);
    vora(0.5);
    EXPECT_FALSE(brd.isRunning());
    EXPECT_EQ(verdicts().traction, BRD::Failed);
}

TEST_F(Pretrip, WithTheEmulatorTheQueriesRunTheTestAndNoCurrentIsNeeded) {
    world.emulator = true;
    ASSERT_EQ(brd.start(BRD::Traction), BRD::Started);
    // No state report is sent at all: four queries 0.5 s apart take the test through its steps.
    for (int i = 0; i < 4; ++i) {
        brd.getResult();
        os::delay(0.5);
    }
    EXPECT_FALSE(brd.isRunning());
    EXPECT_EQ(verdicts().traction, BRD::Passed);
    EXPECT_EQ(world.current, 0.0);
}

TEST_F(Pretrip, VerdictsBelongToTheSectionInWhichTheyWereObtained) {
    // Parsed after `brd` was built, so the verdicts must be taken from the settings when asked for
    // and not at construction.
    kernel::mainSettings().parse("[run_diagnostic]\r\npneumo_brake = 1\r\ntraction = 1\r\ntested_section = 1\r\n");
    EXPECT_TRUE(brd.isTestPassed());
    EXPECT_EQ(world.verdictsHanded.front(), BRD::Passed);
    // With the section unknown (-1) the kept verdicts still count; only a different known section
    // makes them void.
    world.sectionInUse = -1;
    EXPECT_TRUE(brd.isTestPassed());
    world.sectionInUse = 2;
    // This call also discards the old verdicts and writes section 2 to the settings, which the
    // next two lines rely on.
    EXPECT_FALSE(brd.isTestPassed());
    EXPECT_EQ(kernel::mainSettings().getInt("run_diagnostic", "tested_section", 0), 2);
    // The fallback is 9, so a 0 here proves that the key was written and is not just absent.
    EXPECT_EQ(kernel::mainSettings().getInt("run_diagnostic", "pneumo_brake", 9), 0);
}

// Verdicts 4 and 2 come back from the settings unchanged, while the slots of the single steps are
// not restored from there and stay 0.
TEST_F(Pretrip, AnAbortedVerdictIsKeptAcrossARestartWithoutTouchingTheSlots) {
    kernel::mainSettings().parse("[run_diagnostic]\r\npneumo_brake = 4\r\ntraction = 2\r\ntested_section = 1\r\n");
    const BRD::Verdicts v = verdicts();
    EXPECT_EQ(std::tie(v.pneumo, v.traction), std::tuple(4, 2));
    EXPECT_EQ(pneumoSlots(), (BRD::PneumoDetails{0, 0, 0, 0, 0, 0}));
    // Clearing resets the verdicts and also has the world clear the tail unit, once.
    brd.clearAllResults();
    EXPECT_EQ(verdicts().pneumo, BRD::NotDone);
    EXPECT_EQ(world.tailUnitCleared, 1);
}

}  // namespace
