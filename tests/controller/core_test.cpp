// The controller core: the readiness check and its one text per refusal, switching on and off, braking to a stop,
// shunting mode, the cartridge deadline and the ready cartridge, and the cause table.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "controller/core/cause_table.h"
#include "controller/core/controller_core.h"
#include "controller/core/service_switches.h"
#include "controller/pretrip/brd.h"
#include "controller/settings/brake_settings.h"
#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "fake_world.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "support/fixture.h"

namespace {

using controller::BRD;
using controller::ControllerCore;
using controller::ReadinessAnswer;
using kelvo::test::FakeWorld;

// Holds a ControllerCore that is ready to drive when each test starts, so a test only has to spoil
// what it is about. The tests read the outcome from the lists and counters of the fake world.
class Core : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        // The ini text goes in before the two read calls, so that they run with these values
        // present.
        kernel::mainSettings().parse("[run_diagnostic]\r\npneumo_brake = 1\r\ntraction = 1\r\ntested_section = 1\r\n");
        controller::readSettings();
        controller::readBrakeSettings();
        // Shunting mode is itself a ground for refusal, so it is left here. The world forgets
        // afterwards, so that popups shown during the set-up are not counted by a test.
        core.setShuntingMode(false);
        world.forget();
    }
    void TearDown() override {
        // The missing pre-trip test case turns this switch off and leaves it off. The switches are
        // shared and outlive the fixture, so without this line a later test could pass the
        // readiness check with no verdict at all.
        controller::serviceSwitches().pretripTest = true;
        Fixture::TearDown();
    }

    // The order of these three matters: brd takes a reference to world, and core takes references
    // to both, so each must be built after what it refers to and destroyed before it.
    FakeWorld world;
    BRD brd{world};
    ControllerCore core{world, brd};
};

TEST_F(Core, EachFailedConditionRefusesWithItsOwnText) {
    constexpr std::string_view kBanned = " Автоведение запрещено!"_cp;
    constexpr std::string_view kProhibited = " Запрет автоведения!"_cp;
    const struct {
        // The core is passed along with the world because shunting mode is set on the core, while
        // the other conditions are fields of the fake locomotive.
        std::function<void(FakeWorld&, ControllerCore&)> spoil;
        std::string_view caption;
        std::string_view text;
    } cases[] = {
        {[](FakeWorld& w, ControllerCore&) { w.sectionInUse = -1; }, kBanned, " установите картридж"_cp},
        {[](FakeWorld& w, ControllerCore&) { w.route = false; }, kBanned, " не выбран маршрут"_cp},
        {[](FakeWorld& w, ControllerCore&) { w.connected = false; }, kBanned, " включите & цепи управления"_cp},
        {[](FakeWorld&, ControllerCore& c) { c.setShuntingMode(true); }, kBanned, " отключите & маневровый режим"_cp},
        {[](FakeWorld& w, ControllerCore&) { w.pneumoFailure = true; }, kBanned, " сбой пневматич. & тормоза"_cp},
        {[](FakeWorld& w, ControllerCore&) { w.bduOk = false; }, kProhibited, "неисправность БДУ"_cp},
        {[](FakeWorld& w, ControllerCore&) { w.autoRegulation = false; }, kProhibited,
         " включите Автомат. & регулирование"_cp},
        {[](FakeWorld& w, ControllerCore&) { w.si = true; }, kProhibited, " устраните & сигнал СИ"_cp},
        {[](FakeWorld& w, ControllerCore&) { w.maxTraction = false; }, kProhibited, " задайте максимум тяги"_cp},
        {[](FakeWorld& w, ControllerCore&) { w.zeroSpeed = false; }, kProhibited,
         " установите рукоятку& скорости в 0"_cp},
        {[](FakeWorld& w, ControllerCore&) { w.tdOff = 0x04; }, kProhibited, " устраните сигнал ТД"_cp},
        // The first failing condition wins.
        {[](FakeWorld& w, ControllerCore&) {
             // Neither a section nor a route: the cartridge text is expected, so the section has
             // to be checked before the route.
             w.sectionInUse = -1;
             w.route = false;
         },
         kBanned, " установите картридж"_cp},
        {[](FakeWorld& w, ControllerCore&) {
             // A standing slave is refused here for its controller position, not for its traction
             // setting.
             w.slave = true;
             w.off = false;
             w.speed = 0.0;
             w.position = 1;
         },
         kProhibited, " установите & контроллер в П"_cp},
        {[](FakeWorld& w, ControllerCore&) {
             // The counterpart at 0.1: this speed already counts as moving, so missing maximum
             // traction refuses. At a standstill the same setting passes, as the next test shows.
             w.slave = true;
             w.off = false;
             w.speed = 0.1;
             w.maxTraction = false;
         },
         kProhibited, " задайте макс. тягу"_cp},
    };
    // Each case builds its own world, BRD and core instead of using the fixture's, so that one
    // spoiled condition cannot leak into the next case and hide its text.
    for (const auto& c : cases) {
        FakeWorld w;
        BRD b{w};
        ControllerCore subject{w, b};
        // This has to come before spoil: done after it, it would undo the case that switches
        // shunting mode on.
        subject.setShuntingMode(false);
        c.spoil(w, subject);
        w.forget();
        // Asking for the answer alone shows nothing; the check shows the same text.
        const ReadinessAnswer answer = subject.readiness();
        // The popup list only grows, so readiness() is judged first against an empty list. The
        // single entry found after checkReadiness() then belongs to that call alone.
        EXPECT_FALSE(answer.ready()) << c.text;
        EXPECT_EQ(answer.text, c.text);
        EXPECT_TRUE(w.popups.empty()) << c.text;
        EXPECT_FALSE(subject.checkReadiness()) << c.text;
        ASSERT_EQ(w.popups.size(), 1u) << c.text;
        EXPECT_EQ(w.popups[0].caption, c.caption);
        EXPECT_EQ(w.popups[0].text, c.text);
        // Both captions come with the same four numbers. The third is 1 for a refusal, while the
        // setpoint warnings further down carry 0 there.
        EXPECT_EQ(std::tie(w.popups[0].a, w.popups[0].b, w.popups[0].c, w.popups[0].d), std::tuple(4, 1, 1, 0));
    }
}

TEST_F(Core, AReadyLocomotivePassesAndTheServiceSwitchesLetFaultsPass) {
    EXPECT_TRUE(core.checkReadiness());
    // A slave standing still is not asked for maximum traction.
    world.slave = true;
    world.maxTraction = false;
    EXPECT_TRUE(core.checkReadiness());
    // The slave settings are put back first, so that the two faults below are the only thing that
    // could refuse.
    world.slave = false;
    world.maxTraction = true;

    world.pneumoFailure = true;
    world.bduOk = false;
    // Both switches go off together, because either fault would refuse while its own switch is on.
    controller::serviceSwitches().pneumoBrakeFault = false;
    controller::serviceSwitches().bduFault = false;
    EXPECT_TRUE(core.checkReadiness());
    // TearDown restores only the pre-trip switch, so these two are restored here. The check above
    // is an EXPECT, which does not leave the test on failure, so these lines still run.
    controller::serviceSwitches().pneumoBrakeFault = true;
    controller::serviceSwitches().bduFault = true;
    EXPECT_TRUE(world.popups.empty());
}

TEST_F(Core, AMissingPretripTestRefusesWithTheTestsOwnText) {
    // The fixture's BRD counts as passed until its results are cleared, as the previous test
    // relies on.
    brd.clearResults();
    EXPECT_TRUE(core.needPretripTest());
    EXPECT_FALSE(core.checkReadiness());
    ASSERT_EQ(world.popups.size(), 1u);
    // This caption has a capital А in its second word, unlike the one in the table of refusals.
    // The comparison is exact, so the two cannot share a constant.
    EXPECT_EQ(world.popups[0].caption, " Запрет Автоведения!"_cp);
    EXPECT_EQ(world.popups[0].text, "не вып.предрейс.тест"_cp);

    // The results stay cleared, so the pass that follows comes from the switch alone.
    controller::serviceSwitches().pretripTest = false;
    EXPECT_FALSE(core.needPretripTest());
    EXPECT_TRUE(core.checkReadiness());
}

TEST_F(Core, LowSetpointsWarnOnLightTrainsAndNeverRefuse) {
    // Each of the two low settings brings its own warning, in this order, and the automatic drive
    // is switched on all the same.
    controller::setIUst(200.0);
    controller::setEL_BR_IarmMax(250.0);
    core.checkSetpointsAndSwitchOn();
    EXPECT_TRUE(core.isAutoFlag());
    ASSERT_EQ(world.popups.size(), 2u);
    EXPECT_EQ(world.popups[0].text, " уставки токов"_cp);
    EXPECT_EQ(world.popups[1].text, " уставки токов эл.т."_cp);
    EXPECT_EQ(std::tie(world.popups[0].a, world.popups[0].b, world.popups[0].c), std::tuple(4, 1, 0));

    // Switching off first makes the second isAutoFlag() check prove something: otherwise the flag
    // could still be set from the first run.
    core.switchOff(true);
    world.forget();
    world.heavy = true;
    core.checkSetpointsAndSwitchOn();
    EXPECT_TRUE(core.isAutoFlag());
    EXPECT_TRUE(world.popups.empty());
}

TEST_F(Core, SwitchingOnClearsManualTractionAndSwitchingOffSetsTheTractionTaskUnlessKept) {
    core.setManualTraction(true);
    core.checkSetpointsAndSwitchOn();
    EXPECT_FALSE(core.isManualTraction());
    // With true the traction is left as it is and no task is sent.
    core.switchOff(true);
    EXPECT_FALSE(core.isAutoFlag());
    EXPECT_TRUE(world.tractionTasks.empty());
    // The drive is already off by now, yet the task is still sent: it depends on the argument and
    // not on a change of the flag.
    core.switchOff(false);
    ASSERT_EQ(world.tractionTasks.size(), 1u);
    const auto& task = world.tractionTasks[0];
    EXPECT_EQ(std::tie(task.speed, task.forceLimit, task.op, task.currentLimit), std::tuple(0.0, 1.0e6, 0, 1200.0));
}

TEST_F(Core, BrakingToAStopShowsItsPopupOnceAndEndsOnlyWhenSecured) {
    // The second call finds the braking already on and must not show a second popup.
    core.setExtrimBraking(true);
    core.setExtrimBraking(true);
    EXPECT_EQ(core.isExtrimBraking(), 1);
    ASSERT_EQ(world.popups.size(), 1u);
    EXPECT_EQ(world.popups[0].text, "Торможение до останова"_cp);

    // Stopped, but the equalising reservoir is still above the charging pressure less the first step.
    world.persValue = world.chargingPressure - controller::brakeSettings().firstStep + 1000.0;
    // The pressure is 1000 above the limit, so standing still is not enough and the braking goes
    // on.
    core.checkExtrimBrakingEnd();
    EXPECT_EQ(core.isExtrimBraking(), 1);
    // In shunting mode the locomotive counts as secured even at this pressure. The mode is left
    // again before the next check, so that the pressure alone decides there.
    core.setShuntingMode(true);
    EXPECT_TRUE(core.isSecuredAtStandstill());
    core.setShuntingMode(false);

    // Exactly at the limit counts as secured, so the comparison must include equality. The end of
    // the braking then sends one Lap command.
    world.persValue = world.chargingPressure - controller::brakeSettings().firstStep;
    core.checkExtrimBrakingEnd();
    EXPECT_EQ(core.isExtrimBraking(), 0);
    ASSERT_EQ(world.pneumoCommands.size(), 1u);
    EXPECT_EQ(world.pneumoCommands[0].kind, condevs::PneumoCmd::Lap);
    EXPECT_EQ(world.pneumoCommands[0].source, 3);

    // The reverse case: the pressure is far below the limit, but the locomotive moves, so it is
    // not secured. Both conditions are needed.
    world.speed = 5.0;
    world.persValue = 0.0;
    EXPECT_FALSE(core.isSecuredAtStandstill());
}

TEST_F(Core, LeavingShuntingModeTellsTheDisplayTheModemAndTheSlaves) {
    world.master = true;
    // The set-up has already left shunting mode once, so its traces are cleared before counting.
    world.frameModes.clear();
    world.modemRequests = 0;
    core.setShuntingMode(true);
    core.setShuntingMode(false);
    // Entering the mode shows 0 and leaving it shows 8, while the modem request is counted once
    // over both calls.
    EXPECT_EQ(world.frameModes, (std::vector<int>{0, 8}));
    EXPECT_EQ(world.modemRequests, 1);
    EXPECT_EQ(world.shuntingOffTold, 1);
    EXPECT_FALSE(core.isShuntingMode());
}

TEST_F(Core, ACartridgeOutForAMinuteCostsTheVerdictAndPutsTheLocomotiveIntoShuntingMode) {
    controller::setLastReadyCartridge(9999);
    core.setDeadline(os::time() - 1.0);  // expires 59 s from now
    // 58.9 s is 0.1 s short of the 59 s left, and the further 0.2 s lands 0.1 s past it, so the
    // two checks enclose the expiry.
    os::delay(58.9);
    core.checkDeadline();
    EXPECT_FALSE(core.isShuntingMode());
    EXPECT_FALSE(core.needPretripTest());
    os::delay(0.2);
    core.checkDeadline();
    EXPECT_TRUE(core.isShuntingMode());
    EXPECT_TRUE(core.needPretripTest());
    EXPECT_EQ(controller::getLastReadyCartridge(), 0);
    // Expiry disarms the deadline, so that a later check does not act on the same one again.
    EXPECT_EQ(core.deadline(), ControllerCore::kDisarmed);

    core.setDeadline(os::time());
    // The disarming value must be kept as it is, without the 60 s added to ordinary times. The
    // wait of 61 s would otherwise have been enough for an expiry.
    core.setDeadline(ControllerCore::kDisarmed);
    os::delay(61.0);
    // Shunting mode is still on from the first expiry and has to be left, or the last check would
    // see the old state.
    core.setShuntingMode(false);
    core.checkDeadline();
    EXPECT_FALSE(core.isShuntingMode());
}

TEST_F(Core, APassedTestMakesThePresentCartridgeTheReadyOne) {
    core.updateReadyCartridge(false);
    EXPECT_EQ(controller::getLastReadyCartridge(), controller::kCartridgeId);
    world.sectionInUse = -1;
    core.updateReadyCartridge(false);
    EXPECT_EQ(controller::getLastReadyCartridge(), 0);

    world.sectionInUse = 1;
    // This stores the cartridge's id again, so the 0 below is the work of the call with true and
    // not left over from the empty section.
    core.updateReadyCartridge(false);
    core.updateReadyCartridge(true);
    EXPECT_EQ(controller::getLastReadyCartridge(), 0);
    EXPECT_FALSE(brd.isTestPassed());
    // Exactly one: the three calls with false have not cleared the tail unit.
    EXPECT_EQ(world.tailUnitCleared, 1);
}

TEST_F(Core, SettingTheStoredReadyCartridgeAgainWritesNothing) {
    controller::setLastReadyCartridge(9999);
    // The value is put in past setLastReadyCartridge, which is then asked to store what the
    // settings already hold.
    kernel::mainSettings().setInt("controller", "last_vodadurar_ready_cartridge", 1234);
    controller::setLastReadyCartridge(1234);
    EXPECT_EQ(kernel::mainSettings().getInt("controller", "last_vodadurar_ready_cartridge", 0), 1234);
}

TEST(ForwardClearTime, TheTrainAheadClearsItsSignalOrNever) {
    // (1200 - 1000 + 50) m at 10 m/s, and 3 s to spare.
    EXPECT_DOUBLE_EQ(controller::forwardClearTime(1000.0, 1200.0, 10.0), 28.0);
    // 1200 - 1300 + 50 gives -50 m, and the answer is 0 rather than a negative time.
    EXPECT_EQ(controller::forwardClearTime(1300.0, 1200.0, 10.0), 0.0);  // cleared long ago
    // A train ahead that stands, backs or reports no valid speed never clears: no division by it.
    for (const double v : {0.0, -1.0, std::nan(""), 1e-320})
        EXPECT_EQ(controller::forwardClearTime(1000.0, 1200.0, v), 999.0) << v;
}

TEST(CauseTable, NamesTextsAndCodesOutsideTheTable) {
    EXPECT_EQ(controller::causeName(0), "cause_NotPresent");
    EXPECT_EQ(controller::causeName(6), "TM-low");
    // 26 is the last code with a name; 27 below already gets the fallback.
    EXPECT_EQ(controller::causeName(26), "cause_DisabledAxle");
    EXPECT_EQ(controller::causeText(18), "установите задатчик скорости в 0"_cp);
    // A slave's cause comes in 5 bits off the radio: codes 27 to 31 must not read past the table.
    for (const int code : {-1, 27, 31, 1000}) {
        EXPECT_EQ(controller::causeText(code), "неизвестная причина"_cp) << code;
        EXPECT_EQ(controller::causeName(code), "unknown") << code;
    }
}

}  // namespace
