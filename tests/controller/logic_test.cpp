// The driving logic: actions and their arbitration, carrying them out, the cause search, the watch on the train
// ahead and the signals, the curves ahead, and the announcements.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "controller/core/cause_table.h"
#include "controller/core/neighbours.h"
#include "controller/logic/controller_logic.h"
#include "controller/settings/brake_settings.h"
#include "controller/settings/controller_settings.h"
#include "fake_logic_world.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/time/clock.h"
#include "support/fixture.h"

namespace {

using controller::ControllerLogic;
using controller::kmh;
using kelvo::test::FakeLogicWorld;
using tractor::CComand;

// In the arbitration table below kSbros beats kStab, and kStab beats both kRazgon and kNooper.
constexpr auto kSbros = tractor::sbros;
constexpr auto kStab = tractor::stabilisate;
constexpr auto kRazgon = tractor::razgon;
constexpr auto kNooper = tractor::nooper;

// The speed passed in is replaced for two kinds: razgon given 1.0 comes out with the maximum
// velocity, and sbros given 7.0 comes out with 0. The brake half of a traction action still holds
// a Service command, so callers must look at kind before using it.
TEST(Actions, TractionActionsCarryTheirCommandAndRejectKindsThatAreNone) {
    const action::Action up = action::createTractor(CComand(kRazgon, 1.0));
    EXPECT_EQ(up.kind, action::Kind::tractor);
    EXPECT_DOUBLE_EQ(up.command.speed, storage::getMaxVelocity());
    EXPECT_EQ(up.brakeCommand.kind, brake::command::Service);
    EXPECT_DOUBLE_EQ(action::createTractor(CComand(kSbros, 7.0)).command.speed, 0.0);
    try {
        // The cast produces a value outside the accepted kinds, which must be refused with an
        // exception and not passed on as an action.
        action::createTractor(CComand(static_cast<tractor::TComandKind>(6), 1.0));
        // FAIL returns from the test instead of throwing, so the catch below cannot take it for
        // the expected exception.
        FAIL() << "kind 6 accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "action::createTractor: invalid cmd");
    }
}

// Covers the two shapes of brake command: one aims at a speed at a coordinate, the other at a drop
// between two speeds. The traction half is nooper, so a brake action by itself asks nothing of
// traction.
TEST(Actions, BrakeActionsCopyTheCommandAndLeaveTractionAlone) {
    const action::Action a = action::createBrake(action::brakeToSpeedAt(10.0, 5000.0));
    EXPECT_EQ(a.kind, action::Kind::brake);
    EXPECT_EQ(a.brakeCommand.kind, brake::command::Service);
    EXPECT_DOUBLE_EQ(a.brakeCommand.v, 10.0);
    EXPECT_DOUBLE_EQ(a.brakeCommand.x, 5000.0);
    EXPECT_EQ(a.command.kind, kNooper);
    // A step is described by its start and end speeds, 15 to 12, and not by a place, so x stays 0.
    const brake::command step = action::brakeStepFrom(action::brakeStep(15.0, 12.0));
    EXPECT_EQ(step.kind, brake::command::TestShallow);
    EXPECT_DOUBLE_EQ(step.x, 0.0);
    EXPECT_DOUBLE_EQ(step.vStart, 15.0);
    EXPECT_DOUBLE_EQ(step.vEnd, 12.0);
}

// Different kinds are ranked by kind alone. Between two holding commands the lower speed wins: 25
// against 22 gives 22. The holding pairs appear in both orders, because the result must not depend
// on which argument comes first.
TEST(Actions, DropTractionBeatsHoldingWhichBeatsAcceleratingWhichBeatsNothing) {
    const struct {
        CComand a, b;
        tractor::TComandKind kind;
        double speed;
    } cases[] = {
        {{kRazgon, 0.0}, {kStab, 25.0}, kStab, 25.0}, {{kStab, 25.0}, {kRazgon, 0.0}, kStab, 25.0},
        {{kStab, 25.0}, {kStab, 22.0}, kStab, 22.0},  {{kStab, 22.0}, {kStab, 25.0}, kStab, 22.0},
        {{kSbros, 0.0}, {kStab, 10.0}, kSbros, 0.0},  {{kStab, 10.0}, {kNooper, 0.0}, kStab, 10.0},
        {{kNooper, 0.0}, {kStab, 10.0}, kStab, 10.0},
    };
    for (const auto& c : cases) {
        const CComand w = ControllerLogic::strongerCommand(c.a, c.b);
        EXPECT_EQ(w.kind, c.kind) << c.a.kind << " against " << c.b.kind;
        EXPECT_DOUBLE_EQ(w.speed, c.speed) << c.a.kind << " against " << c.b.kind;
    }
}

// Builds the logic over a fake world that is already driving automatically at x = 10000. Tests
// change world between steps, and the logic reads those changes on its next step.
class Logic : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        // The text has to be parsed before the two read calls below, which take their values from
        // the settings; the logic is created last, when both are in place.
        kernel::mainSettings().parse("[controller]\r\nCheckMashinistInterrupt = on\r\nCheckLowTM = on\r\n");
        controller::readSettings();
        controller::readBrakeSettings();
        world.coordinate = 10000.0;
        world.autoDrive = true;
        world.mode = 0;
        logic = std::make_unique<ControllerLogic>(world);
    }
    /// Steps the logic once a second for `seconds`.
    void run(double seconds) {
        // Makes one step per started second: run(2.0) steps twice and run(2.5) three times.
        for (double t = 0.0; t < seconds; t += 1.0) {
            // The delay comes before the step, so even the first step after a change sees a later
            // time than the one before it. Checks on elapsed seconds in the tests count on this.
            os::delay(1.0);
            logic->step();
        }
    }
    // Turns switch-off popups back into cause numbers by looking for the cause text at the start
    // of the popup. Only the start is compared, since more text may follow it, such as the
    // addition for a cause on the slave. Popups with other captions, warnings among them, are
    // skipped.
    std::vector<int> announcedCauses() const {
        std::vector<int> out;
        for (const auto& p : world.popups)
            if (p.caption == std::string("откл управления!"_cp))
                for (int c = 0; c < controller::kCauseCount; ++c)
                    if (p.text.rfind(std::string(controller::causeText(c)), 0) == 0) {
                        out.push_back(c);
                        // At most one number per popup; if two causes shared a beginning, the
                        // lower number would be taken.
                        break;
                    }
        return out;
    }

    // Declared before logic and therefore destroyed after it, so the world outlives the object
    // that uses it.
    FakeLogicWorld world;
    std::unique_ptr<ControllerLogic> logic;
};

// Neither strategy may lose its part: the target speed and place come from vlim (12 at 14000), the
// start and end speeds from brktest (16 to 6), and the result is braked as a step.
TEST_F(Logic, SpeedAndBrakeTestStrategiesBothBrakingMakeOneSteppedCommand) {
    // A reference to the logic's own records. The test fills them in by hand and calls
    // selectAction directly, without a step in between.
    auto& r = logic->records();
    r.vlim = action::createBrake(action::brakeToSpeedAt(12.0, 14000.0));
    r.brktest = action::createBrake(action::brakeStep(16.0, 6.0));
    const action::Action chosen = logic->selectAction();
    EXPECT_EQ(chosen.kind, action::Kind::brake);
    EXPECT_EQ(chosen.brakeCommand.kind, brake::command::TestShallow);
    EXPECT_DOUBLE_EQ(chosen.brakeCommand.v, 12.0);
    EXPECT_DOUBLE_EQ(chosen.brakeCommand.x, 14000.0);
    EXPECT_DOUBLE_EQ(chosen.brakeCommand.vStart, 16.0);
    EXPECT_DOUBLE_EQ(chosen.brakeCommand.vEnd, 6.0);
    EXPECT_EQ(chosen.command.kind, kNooper);
}

TEST_F(Logic, TheBrakeTestLeadsOverTheScheduleAndTheStrongestCommandWinsOtherwise) {
    auto& r = logic->records();
    r.vlim = action::tolerance();
    r.brktest = action::createTractor(CComand(kStab, 16.0));
    // By strength alone 12 would beat 16, as the lower holding speed. The expected 16 shows that
    // the brake test takes precedence here and is not merely compared.
    r.notrack = action::createTractor(CComand(kStab, 12.0));
    EXPECT_DOUBLE_EQ(logic->selectAction().command.speed, 16.0);

    r.brktest = action::tolerance();
    // With the brake test out of the way, notrack still holds its 12, so ordinary ranking decides
    // and the corrector's 11 wins.
    r.corrector = action::createTractor(CComand(kStab, 11.0));
    const action::Action chosen = logic->selectAction();
    EXPECT_EQ(chosen.kind, action::Kind::tractor);
    EXPECT_EQ(chosen.command.kind, kStab);
    EXPECT_DOUBLE_EQ(chosen.command.speed, 11.0);
}

// The same brake action is executed three times, as repeated steps would do it, and each call gets
// one stage further. Braking must not begin while the locomotive still pulls.
TEST_F(Logic, ABrakeActionFirstDropsTractionAndReachesTheDirectorOnceTractionIsOff) {
    const action::Action brake = action::createBrake(action::brakeToSpeedAt(10.0, 12000.0));
    world.currentCommand = CComand(kStab, 20.0);
    world.tractionFree = false;
    logic->executeAction(brake);
    // An ASSERT, because the next line indexes the list and must not run on an empty one.
    ASSERT_EQ(world.sentCommands.size(), 1u);
    EXPECT_EQ(world.sentCommands[0].kind, kSbros);
    EXPECT_TRUE(world.directorCommands.empty());

    // The drop command is now in force, but tractionFree is still false. Having sent the command
    // is not enough; the device must report that it has let go.
    world.currentCommand = CComand(kSbros, 0.0);
    logic->executeAction(brake);
    EXPECT_TRUE(world.directorCommands.empty()) << "the device still pulls";

    world.tractionFree = true;
    logic->executeAction(brake);
    ASSERT_EQ(world.directorCommands.size(), 1u);
    EXPECT_DOUBLE_EQ(world.directorCommands[0].v, 10.0);
}

// The command held back during braking is not queued: after the second call exactly one has been
// sent. Whoever wants traction must ask again once the director has finished.
TEST_F(Logic, TractionIsNotCommandedWhileTheDirectorBrakes) {
    world.directorBraking = true;
    logic->executeAction(action::createTractor(CComand(kStab, 20.0)));
    EXPECT_TRUE(world.sentCommands.empty());
    world.directorBraking = false;
    logic->executeAction(action::createTractor(CComand(kStab, 20.0)));
    EXPECT_EQ(world.sentCommands.size(), 1u);
}

TEST_F(Logic, TheSpeedHandleIsWarnedFourTimesAndOnlyThenSwitchesOff) {
    world.zeroSpeed = false;
    // The count covers all popups, so it also shows that nothing but the warning is announced in
    // this minute.
    run(60.0);
    EXPECT_EQ(world.popups.size(), 4u);
    for (const auto& p : world.popups) EXPECT_EQ(p.text, std::string(" задатчик скорости в 0"_cp));
    EXPECT_TRUE(world.switchOffs.empty());
    // The fourth warning does not switch off by itself; cause 18 follows within the next 15 s.
    run(15.0);
    EXPECT_EQ(announcedCauses(), std::vector<int>{18});
    EXPECT_EQ(world.switchOffs.size(), 1u);
}

// A cartridge unit that falls silent while driving shows as the cartridge taken out: four warnings, then the
// switch-off. A cartridge seen again before that starts the count anew.
TEST_F(Logic, AMissingCartridgeIsWarnedFourTimesAndOnlyThenSwitchesOff) {
    const auto cartridgeWarnings = [&] {
        return std::count_if(world.popups.begin(), world.popups.end(),
                             [](const auto& p) { return p.text == std::string(" картридж"_cp); });
    };
    // A section number of -1 stands for no cartridge.
    world.sectionInUse = -1;
    for (int s = 0; s < 40 && cartridgeWarnings() < 2; ++s) run(1.0);
    // The loop above also ends after 40 s without success, so the count has to be checked before
    // going on.
    ASSERT_EQ(cartridgeWarnings(), 2);
    world.sectionInUse = 1;
    // One step with the cartridge present is needed for the logic to notice it; setting the field
    // back and forth without a step would go unseen.
    run(1.0);
    world.sectionInUse = -1;
    const double back = os::time();
    for (int s = 0; s < 80 && world.switchOffs.empty(); ++s) run(1.0);
    // Two warnings before the cartridge came back and a full four after it make 6. Had the old
    // count been carried on, there would be only 4.
    EXPECT_EQ(cartridgeWarnings(), 6) << "four more after the cartridge came back";
    // Four warnings have three gaps between them, so at least 3 x 10 = 30 s pass.
    EXPECT_GE(os::timeSince(back), 30.0) << "the four warnings lie 10 s apart";
    EXPECT_EQ(announcedCauses(), std::vector<int>{21});
    EXPECT_EQ(world.switchOffs.size(), 1u);
}

// A warning defers only its own cause: other causes found during the speed-handle or cartridge warnings still
// switch automatic driving off. The speed-handle warnings alone also let a driver intervention pass (putting the
// handle back to zero is one).
TEST_F(Logic, AWarningPhaseDefersOnlyItsOwnCause) {
    // An empty list of causes means that driving must go on. The third case pairs an intervention,
    // which passes during the speed-handle warnings, with gv, which does not, so only cause 2 may
    // appear. With the cartridge missing, the same intervention does switch off, as cause 7.
    const struct {
        bool cartridge;  // else the speed handle
        std::function<void(FakeLogicWorld&)> spoil;
        std::vector<int> causes;
    } cases[] = {
        {false, [](FakeLogicWorld& w) { w.intervention = true; }, {}},
        {false, [](FakeLogicWorld& w) { w.connected = false; }, {9}},
        {false,
         [](FakeLogicWorld& w) {
             w.intervention = true;
             w.gv = true;
         },
         {2}},
        {true, [](FakeLogicWorld& w) { w.intervention = true; }, {7}},
        {true, [](FakeLogicWorld& w) { w.connected = false; }, {9}},
    };
    for (const auto& c : cases) {
        // The world is overwritten in place and a new logic is built over it, so no warning count
        // or popup carries over from the previous case.
        world = FakeLogicWorld();
        world.autoDrive = true;
        world.mode = 0;
        world.zeroSpeed = c.cartridge;
        world.sectionInUse = c.cartridge ? -1 : 1;
        logic = std::make_unique<ControllerLogic>(world);
        // Long enough for the first warning and too short for the second, so the fault below
        // arrives in the middle of the warning phase.
        run(16.0);
        ASSERT_EQ(world.popups.size(), 1u) << "one warning";
        c.spoil(world);
        run(1.0);
        EXPECT_EQ(announcedCauses(), c.causes) << (c.cartridge ? "cartridge" : "speed handle");
        // One switch-off for a case with a cause, none for the case without.
        EXPECT_EQ(world.switchOffs.size(), c.causes.size()) << (c.cartridge ? "cartridge" : "speed handle");
    }
}

// The first step only notices that the code is gone. The second comes 1 s later and is still too
// early; the third, 2 s after the first, switches off.
TEST_F(Logic, NoCabSignalSwitchesOffAfterTwoSeconds) {
    world.signal = sensors::alsn::NoCode;
    run(2.0);
    EXPECT_TRUE(world.switchOffs.empty()) << "1 s without a code";
    run(1.0);
    EXPECT_EQ(announcedCauses(), std::vector<int>{10});
    EXPECT_EQ(world.eventCodes, std::vector<int>{5});
}

TEST_F(Logic, EachCauseOfASingleLocomotiveSwitchesOffWithItsText) {
    const struct {
        std::function<void(FakeLogicWorld&)> spoil;
        int cause;
        // Most faults act on the first step. The brake-line pressure and the pneumatic failure get
        // 3 s, because they have to last before they count.
        double seconds;
    } cases[] = {
        {[](FakeLogicWorld& w) { w.intervention = true; }, 7, 1.0},
        {[](FakeLogicWorld& w) { w.valve = sensors::kkm::Lap; }, 8, 1.0},
        {[](FakeLogicWorld& w) { w.gv = true; }, 2, 1.0},
        {[](FakeLogicWorld& w) { w.maxTraction = false; }, 19, 1.0},
        {[](FakeLogicWorld& w) { w.tm = true; }, 5, 1.0},
        {[](FakeLogicWorld& w) { w.plinValue = 150000.0; }, 6, 3.0},
        {[](FakeLogicWorld& w) { w.pneumoFailure = true; }, 25, 3.0},
        {[](FakeLogicWorld& w) { w.connected = false; }, 9, 1.0},
        {[](FakeLogicWorld& w) { w.shunting = true; }, 11, 1.0},
        {[](FakeLogicWorld& w) { w.pretripNeeded = true; }, 12, 1.0},
    };
    for (const auto& c : cases) {
        // Each case has a world and a logic of its own with a single fault, so the cause found
        // cannot come from an earlier case.
        FakeLogicWorld w;
        w.autoDrive = true;
        w.mode = 0;
        c.spoil(w);
        ControllerLogic l(w);
        for (double t = 0.0; t < c.seconds; t += 1.0) {
            os::delay(1.0);
            l.step();
        }
        // Exactly one switch-off, also in the cases that run for three steps: the cause is not
        // acted on again at each step.
        ASSERT_EQ(w.switchOffs.size(), 1u) << "cause " << c.cause;
        const auto& p = w.popups.back();
        EXPECT_EQ(p.caption, std::string("откл управления!"_cp));
        EXPECT_EQ(p.text.rfind(std::string(controller::causeText(c.cause)), 0), 0u) << "cause " << c.cause;
        EXPECT_EQ((std::vector{p.a, p.b, p.c, p.d}), (std::vector{6, 1, 1, 1}));
        EXPECT_EQ(w.sounds.back(), w.causeSound(c.cause)) << "cause " << c.cause;
    }
}

TEST_F(Logic, TheSlaveSwitchesTheMasterOffOnlyAfterTheGraceTime) {
    world.master = true;
    world.off = false;
    world.remoteAuto = false;
    // The grace time starts now. During it the slave may still report that it is not driving
    // automatically; 3 s pass without effect, and by 5 s cause 14 is announced.
    logic->setRemoteGraceTime(os::time());
    run(3.0);
    EXPECT_TRUE(world.switchOffs.empty());
    run(2.0);
    EXPECT_EQ(announcedCauses(), std::vector<int>{14});

    // Automatic driving is set again for the second half, where the slave names a cause of its
    // own.
    world.autoDrive = true;
    world.remoteCausePresent = true;
    world.remoteCause = 31;  // not a code of this system
    // Emptied so that the popup checked below must come from the new step.
    world.popups.clear();
    run(1.0);
    ASSERT_FALSE(world.popups.empty());
    // A number outside the table must still give a readable text, followed by the note that the
    // cause lies on the slave.
    EXPECT_EQ(world.popups.back().text, std::string(controller::causeText(31)) + std::string(" на ведомом"_cp));
}

TEST_F(Logic, AFollowerBrakesToAStopWhenTheGapIsTooSmall) {
    world.follower = true;
    world.forwardInfo = true;
    world.speed = 10.0;
    world.forwardSpeed = 5.0;
    world.forwardDist = 300.0;  // 40 x 10 + 100 = 500 is not above 300 + 200
    run(1.0);
    EXPECT_EQ(world.extrimBrakings, 0);
    // By the same comparison 500 is now above 99 + 200 = 299, so the train is braked.
    world.forwardDist = 99.0;
    run(1.0);
    EXPECT_EQ(world.extrimBrakings, 1);
    EXPECT_TRUE(world.played(ui::Sound::ToStop));
}

TEST_F(Logic, ARedLightWhileMovingBrakesToAStop) {
    world.signal = sensors::alsn::Red;
    world.speed = 10.0;
    run(1.0);
    // One step is enough: a red light has no waiting time, unlike a missing code.
    EXPECT_EQ(world.extrimBrakings, 1);
    EXPECT_TRUE(world.played(ui::Sound::ToStop));
}

TEST_F(Logic, OverSpeedWarningsTakeTheMarginOfTheBrakingInUse) {
    // The same limit at every coordinate, so only the margin decides. The train is 1 km/h over:
    // less than 2.5, so silent with pneumatic braking enabled, but more than 0.9, so warned
    // without it.
    world.limits = [](double) { return kmh(60.0); };
    world.speed = kmh(61.0);
    controller::setEnabledPneumatic(true);
    run(1.0);
    EXPECT_FALSE(world.played(ui::Sound::SpeedLimit)) << "margin 2.5 km/h";
    controller::setEnabledPneumatic(false);
    run(1.0);
    EXPECT_TRUE(world.played(ui::Sound::SpeedLimit)) << "margin 0.9 km/h";
    EXPECT_EQ(world.popups.back().text, std::string(" Огран. скорости!"_cp));
}

TEST_F(Logic, StandingHalfAnHourRemindsOfTheBrakeTestAgainAndAgain) {
    world.autoDrive = false;
    // The train has to be seen moving first; the stop is announced on the change from moving to
    // standing.
    world.speed = 5.0;
    run(1.0);
    world.speed = 0.0;
    run(1.0);
    EXPECT_EQ(world.texts().back(), std::string(" Остановка"_cp));
    world.forget();
    // Checks the near side of the half hour, 1800 s: still silent after 1799, reminded within the
    // next two steps.
    run(1799.0);
    EXPECT_TRUE(world.popups.empty());
    run(2.0);
    EXPECT_EQ(world.texts(), std::vector<std::string>{std::string(" Проба тормозов"_cp)});
    // The first popup was not cleared, so 2 means one more reminder. The wait starts over after
    // each one.
    run(1801.0);
    EXPECT_EQ(world.popups.size(), 2u);
    world.speed = 1.0;
    run(1.0);
    EXPECT_EQ(world.texts().back(), std::string(" Начало движения"_cp));
    EXPECT_TRUE(world.played(ui::Sound::StartOfMotion));
}

TEST_F(Logic, CurvesAreRebuiltWhenTooFewLieAheadOrTooManyBehind) {
    world.autoDrive = false;
    world.far = 40000.0;  // 30 km ahead of x = 10 km
    run(1.0);
    EXPECT_EQ(world.curveRecalcs, 0);
    // 40000 - 20001 leaves 19999 m of curves ahead, just under 20 km, which calls for a rebuild.
    world.coordinate = 20001.0;
    run(1.0);
    EXPECT_EQ(world.curveRecalcs, 1);
    world.poUdaleniju = true;
    run(1.0);
    EXPECT_EQ(world.curveRecalcs, 1) << "not while moving by distance to the signal";
    world.poUdaleniju = false;
    world.signal = sensors::alsn::Red;
    run(1.0);
    EXPECT_EQ(world.curveRecalcs, 1) << "not under a red light";
    // The curves now start 999 m ahead of the train at 20001, beyond the 900 m allowed. The light
    // is still red, so this condition rebuilds even where a short supply ahead does not.
    world.from = 21000.0;
    run(1.0);
    EXPECT_EQ(world.curveRecalcs, 2) << "more than 900 m behind their start";
}

// The snapshot is filled by a step even with automatic driving off, so the screens have a target
// to show before it is switched on.
TEST_F(Logic, TheScreensReadTheLastStepsTexts) {
    world.autoDrive = false;
    run(1.0);
    const ControllerLogic::Snapshot s = logic->snapshot();
    EXPECT_FALSE(s.stateName.empty());
    EXPECT_EQ(s.chosen.kind, action::Kind::tractor);
    EXPECT_EQ(s.chosen.command.kind, kStab);
    EXPECT_GT(s.targetVelocity, 0.0);
    // Compared without the _cp conversion that the popup texts go through.
    EXPECT_EQ(s.brakingText, "команда");
}

// Uses controller::Neighbours itself and not a fake, to check the text the real class supplies.
class SystemNeighbours : public kelvo::test::Fixture {};

TEST_F(SystemNeighbours, WhileTheDirectorBrakesTheStrategyLineShowsTheDirectorsTarget) {
    // The director's target line ("т:", "в:" or "э:" and a speed), not its status text ("торм. пассив.", ...).
    const std::string text = controller::Neighbours().directorTargetText();
    // Any of the three prefixes will do, since the test does not fix which kind of target the
    // director shows; the text is printed if none fits.
    const auto startsWith = [&](const std::string& prefix) { return text.rfind(prefix, 0) == 0; };
    EXPECT_TRUE(startsWith(std::string("т:"_cp)) || startsWith(std::string("в:"_cp)) ||
                startsWith(std::string("э:"_cp)))
        << text;
}

}  // namespace
