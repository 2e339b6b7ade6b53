// The main and the slave controller processes on simulated time: their steps and periods, start and shut-down, the
// main controller's readiness and switch-off paths, the events of sensors, connection and drivers, and the slave's
// cause search, station notices and recent cause.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "controller/core/service_switches.h"
#include "controller/process/controller.h"
#include "controller/process/slave_controller.h"
#include "facades/controller.h"
#include "fake_world.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "support/fixture.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Slave);
KELVO_TEST_IN_OWN_PROCESS(SlaveWithoutInterventionCheck);

namespace {

using controller::Controller;
using controller::SlaveController;
using kelvo::test::FakeWorld;

// The controllers take a sensor event as a plain int, so the enumerator is cast once here for the
// main and the slave tests.
constexpr int kEmergencyInput = static_cast<int>(sensors::SensorEvent::EmergencyBraking);

// Base of the fixtures of both controllers. A test steers a controller by setting fields of the
// fake world and reads the effects from the lists and counters the world keeps; nothing moves on
// until the test lets simulated time pass or calls the controller itself.
class Processes : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        // The text has to be parsed before readSettings() takes its values from it. The virtual
        // settings() picks the override of a derived fixture because SetUp runs on the finished
        // object; called from this class's constructor it would give the empty text.
        kernel::mainSettings().parse(settings());
        controller::readSettings();
        // The switches belong to the process and not to the fixture, so TearDown turns this one on
        // again for whatever runs next.
        controller::serviceSwitches().pretripTest = false;
    }
    void TearDown() override {
        controller::serviceSwitches().pretripTest = true;
        Fixture::TearDown();
    }
    // The main settings text that the test starts from. A derived fixture overrides it to change a
    // key before the controller is built.
    virtual std::string settings() { return ""; }

    /// The popups with this text.
    long count(std::string_view text) const {
        return std::count_if(world.popups.begin(), world.popups.end(), [&](const auto& p) { return p.text == text; });
    }
    // Looks at the sounds since the last world.forget(), so a test that wants the effect of one
    // call clears the record first.
    bool played(ui::Sound sound) const {
        return std::find(world.sounds.begin(), world.sounds.end(), sound) != world.sounds.end();
    }

    // Declared in the base so that it is built before the controllers of the derived fixtures and
    // destroyed after them: a controller still calls it while it goes, when it removes its
    // listeners.
    FakeWorld world;
};

class MainController : public Processes {
protected:
    void SetUp() override {
        Processes::SetUp();
        // In shunting mode the emergency input is ignored, so the tests start outside it. The
        // record is cleared last, and the counters then hold only what the test itself causes.
        main.core().setShuntingMode(false);
        world.forget();
    }
    // Sets the automatic driving flag straight on the core and then clears the record, so the
    // checks that follow see the switch-off alone.
    void switchOn() {
        main.core().setAuto(true);
        world.forget();
    }

    Controller main{0, 0, world};
};

// The smallest step time starts at 99999 and gives way to the first measured step. That this
// number is gone from the text after the run shows that steps were measured.
TEST_F(MainController, StepsOnceASecondKeepsItsStatisticsAndStopsWhatItStarted) {
    EXPECT_EQ(main.getStepTimeStats(), "avg =      0.000\nmax =      0.000\nmin =  99999.000\n");
    // While braking to a stop is not secured, every step asks whether the train stands.
    world.speed = 5.0;
    main.core().setExtrimBraking(true);
    // The query counter serves as the step counter. It is zeroed right before the start so that
    // nothing asked during the preparation counts.
    world.stopQueries = 0;
    main.start();
    EXPECT_TRUE(main.isStarted());
    EXPECT_EQ(std::tie(world.brakingStarted, world.tractionStarted), std::tuple(1, 1));
    // At one step a second this gives 10 steps if the first comes after a second, or 11 if it
    // comes at once. The odd half second keeps the end of the wait clear of a step.
    os::delay(10.5);
    EXPECT_GE(world.stopQueries, 10);
    EXPECT_LE(world.stopQueries, 11);
    EXPECT_EQ(main.getStepTimeStats().find("99999"), std::string::npos);

    main.shutdown();
    EXPECT_FALSE(main.isRunning());
    EXPECT_EQ(std::tie(world.brakingStopped, world.tractionStopped), std::tuple(1, 1));
    // Shut-down has to end the stepping itself: with three more seconds gone, a thread still at
    // work would have raised the counter.
    const int steps = world.stopQueries;
    os::delay(3.0);
    EXPECT_EQ(world.stopQueries, steps);
}

// The first controller was never started, and its shut-down still stops the braking side. The
// second is shut down with automatic driving on, and its thread has to end all the same.
TEST_F(MainController, ShutsDownWithoutAThreadAndWhileDriving) {
    main.shutdown();
    EXPECT_EQ(world.brakingStopped, 1);

    Controller driving{0, 0, world};
    driving.core().setAuto(true);
    driving.start();
    os::delay(2.5);
    driving.shutdown();
    EXPECT_FALSE(driving.isRunning());
}

// The inner block ends the life of the second controller, and its destruction is what removes the
// listeners; the last check therefore stands behind the block. Registering twice adds them once,
// so one removal is enough.
TEST_F(MainController, ListenersAreRegisteredOnceAndRemovedWhenItGoes) {
    {
        Controller other{0, 0, world};
        other.registerListeners();
        other.registerListeners();
        EXPECT_EQ(world.listenersAdded, 1);
    }
    EXPECT_EQ(world.listenersRemoved, 1);
}

TEST_F(MainController, TheCabSignalAndThePartnersDecideAfterTheCoresCheck) {
    // Each row changes a world that would otherwise let the controller drive. An empty text goes
    // with readiness, since then nothing is shown. As a follower the train may go without a code,
    // which refuses it when alone, but red-yellow refuses in both cases.
    const struct {
        std::function<void(FakeWorld&)> set;
        bool ready;
        std::string text;
    } cases[] = {
        {[](FakeWorld& w) { w.signal = sensors::alsn::White; }, true, ""},
        {[](FakeWorld& w) { w.signal = sensors::alsn::RedYellow; }, false, std::string(" АЛСН-запрет автовед."_cp)},
        {[](FakeWorld& w) { w.signal = sensors::alsn::NoCode; }, false, std::string(" АЛСН-запрет автовед."_cp)},
        {[](FakeWorld& w) {
             w.follower = true;
             w.signal = sensors::alsn::RedYellow;
         },
         false, std::string(" АЛСН-запрет автовед."_cp)},
        {[](FakeWorld& w) {
             w.follower = true;
             w.signal = sensors::alsn::NoCode;
         },
         true, ""},
        {[](FakeWorld& w) {
             w.follower = true;
             w.forwardRoute = 0;
         },
         false, std::string(" идет синхронизация"_cp)},
        {[](FakeWorld& w) {
             w.master = true;
             w.rtRoute = 1;
         },
         false, std::string(" не соотв. маршруты"_cp)},
        {[](FakeWorld& w) {
             w.master = true;
             w.remoteCausePresent = true;
             // The same code that the slave gives for low brake line pressure in its own test
             // below, so this row and that test have to change together.
             w.remoteCause = 6;
         },
         false, std::string(" низкое давление ТМ на ведомом"_cp)},
        // A cause code off the radio beyond the table still refuses.
        {[](FakeWorld& w) {
             w.master = true;
             w.remoteCausePresent = true;
             w.remoteCause = 30;
         },
         false, std::string(" неизвестная причина на ведомом"_cp)},
        {[](FakeWorld& w) {
             w.master = true;
             w.remoteAuto = false;
         },
         false, std::string(" вед. не в автовед."_cp)},
        // Without the slave's link its state is not asked.
        {[](FakeWorld& w) {
             w.master = true;
             w.remoteAuto = false;
             w.link2 = 3;
             w.link1 = 1;
         },
         true, ""},
    };
    for (const auto& c : cases) {
        // A new world and a new controller for each row, so that a field set by one row can't
        // decide the next. The record is cleared after the row is applied, and lastText() then
        // comes from checkReadiness() alone.
        FakeWorld w;
        Controller subject{0, 0, w};
        subject.core().setShuntingMode(false);
        c.set(w);
        w.forget();
        EXPECT_EQ(subject.checkReadiness(), c.ready) << c.text;
        EXPECT_EQ(w.lastText(), c.text);
    }
}

// The argument says whether traction is kept. With true the braking is reset but no force goes to
// the slave; with false the zero pair goes out. The record isn't cleared between the two calls, so
// the single traction task is the total of both.
TEST_F(MainController, SwitchingOffAsMasterTakesTheSlavesForceUnlessTractionIsKept) {
    world.master = true;
    switchOn();
    main.switchOff(true);
    EXPECT_TRUE(world.forces.empty());
    EXPECT_EQ(world.brakingResets, 1);
    main.switchOff(false);
    EXPECT_EQ(world.forces, (std::vector<std::pair<double, double>>{{0.0, 0.0}}));
    EXPECT_EQ(world.tractionTasks.size(), 1u);
}

// Braking to a stop goes through the switch-off that keeps traction, hence no traction task,
// although traction is reset once. Source 3 marks the brake command, as it does for the slave's
// emergency input below.
TEST_F(MainController, BrakingToAStopSwitchesOffKeepingTractionAndBrakesInEmergency) {
    world.master = true;
    world.off = false;
    switchOn();
    main.extrim_braking();
    EXPECT_FALSE(main.core().isAutoFlag());
    EXPECT_EQ(main.core().isExtrimBraking(), 1);
    EXPECT_TRUE(world.tractionTasks.empty());
    EXPECT_TRUE(played(ui::Sound::AutoDriveAdvisory));
    // A fatal check, since the next lines index the vector and must not run on an empty one.
    ASSERT_EQ(world.pneumoCommands.size(), 1u);
    EXPECT_EQ(world.pneumoCommands[0].kind, condevs::PneumoCmd::Step);
    EXPECT_EQ(world.pneumoCommands[0].source, 3);
    EXPECT_EQ(world.tractionResets, 1);
    EXPECT_EQ(world.urgentSends, 1);
}

// One condition changes at a time on the same controller: no tail unit, then a tail unit in
// shunting mode, then a tail unit outside it. Only the last may set the braking, so the two
// refusals have to leave it unset.
TEST_F(MainController, TheEmergencyInputBrakesOnlyWhereATailUnitOrPartnerCanNeedIt) {
    main.onSensorEvent(kEmergencyInput);
    EXPECT_EQ(main.core().isExtrimBraking(), 0);
    world.tailUnit = true;
    main.core().setShuntingMode(true);
    main.onSensorEvent(kEmergencyInput);
    EXPECT_EQ(main.core().isExtrimBraking(), 0);
    main.core().setShuntingMode(false);
    main.onSensorEvent(kEmergencyInput);
    EXPECT_EQ(main.core().isExtrimBraking(), 1);
}

TEST_F(MainController, ADisconnectionSwitchesOffAndTellsTheDriverAlsoWhenNotDriving) {
    world.master = true;
    main.onConnect(false);
    EXPECT_EQ(world.lastText(), " отключены & цепи управления"_cp);
    EXPECT_EQ(world.popups.back().d, 1);
    EXPECT_TRUE(played(ui::Sound::CircuitsOff));
    EXPECT_EQ(world.forces.size(), 1u);
    EXPECT_EQ(world.brakingResets, 1);
    world.forget();
    main.onConnect(true);
    EXPECT_TRUE(world.popups.empty());
}

TEST_F(MainController, ASectionEventArmsOrDisarmsTheDeadlineAndSetsThatSectionsWheel) {
    kernel::mainSettings().parse("[bandages]\r\nbandageSect1 = 1200\r\nbandageSect2 = 1180\r\n");
    // SetUp has already read an empty text, so the new diameters need a second reading to take
    // effect.
    controller::readSettings();
    main.evDriverEvent("section", "undef");
    // An undefined section starts a 60 s deadline from now; a numbered one disarms it again.
    EXPECT_NEAR(main.core().deadline(), os::time() + 60.0, 0.001);
    main.evDriverEvent("section", "2");
    EXPECT_EQ(main.core().deadline(), controller::ControllerCore::kDisarmed);
    main.evDriverEvent("section", "1");
    // One entry for each section event, in their order: 1200, 1180 and 1200 mm in metres. The
    // first shows that an undefined section takes the wheel of section 1.
    EXPECT_EQ(world.wheels, (std::vector<double>{1.2, 1.18, 1.2}));
    main.evDriverEvent("other", "2");
    EXPECT_EQ(world.wheels.size(), 3u);
}

// Code 1 shows its text although automatic driving was never switched on. Code 8 with this signal
// text changes nothing, and code 42, which has no text of its own, still switches off but without
// a sound.
TEST_F(MainController, CriticalDriverErrorsSwitchOffWithTheirTextsAndSounds) {
    main.evDriverCriticalError(1, "");
    EXPECT_EQ(world.lastText(), "сбой позиции"_cp);

    switchOn();
    main.evDriverCriticalError(8, "Сигнал ГВ");
    EXPECT_TRUE(main.core().isAutoFlag());
    EXPECT_TRUE(world.popups.empty());

    main.evDriverCriticalError(13, "");
    EXPECT_FALSE(main.core().isAutoFlag());
    EXPECT_EQ(world.popups.back().caption, "откл. автоведения!"_cp);
    EXPECT_EQ(world.lastText(), "нет связи с СУЛ"_cp);
    EXPECT_EQ(world.sounds, std::vector<ui::Sound>{ui::Sound::Attention});

    switchOn();
    main.evDriverCriticalError(42, "");
    EXPECT_EQ(world.lastText(), "неизвестная причина"_cp);
    EXPECT_TRUE(world.sounds.empty());

    // A critical error also ends manual traction and a braking to a stop that is under way.
    main.core().setManualTraction(true);
    main.core().setExtrimBraking(true);
    main.evDriverCriticalError(3, "");
    EXPECT_FALSE(main.core().isManualTraction());
    EXPECT_EQ(main.core().isExtrimBraking(), 0);
}

TEST_F(MainController, ACauseOfTheControlSystemSwitchesOffWithItsTextEvenBeyondTheTable) {
    main.evDriverOffCause(5);
    EXPECT_TRUE(world.popups.empty());  // not driving

    switchOn();
    main.evDriverOffCause(31);
    EXPECT_FALSE(main.core().isAutoFlag());
    // The leading space belongs to the text: the causes of the control system have it, while the
    // driver errors above show the same words without it.
    EXPECT_EQ(world.lastText(), " неизвестная причина"_cp);
    EXPECT_EQ(world.sounds, (std::vector<ui::Sound>{ui::Sound::Attention, ui::Sound::AutoDriveAdvisory}));
    EXPECT_EQ(world.modemRequests, 1);
}

class Slave : public Processes {
protected:
    void SetUp() override {
        Processes::SetUp();
        // Built on the running clock: its warning periods count from its construction.
        slave = std::make_unique<SlaveController>(0, 0, world);
        world.slave = true;
        world.off = false;
        slave->core().setShuntingMode(false);
        slave->core().setAuto(true);
        world.forget();
    }
    // Runs after tests that never started the slave too, so shutdown() has to work without a
    // thread. The thread ends before the controller is destroyed, and the controller goes before
    // the base is torn down.
    void TearDown() override {
        slave->shutdown();
        slave.reset();
        Processes::TearDown();
    }

    std::unique_ptr<SlaveController> slave;
};

// Turns off one key of the text that the base SetUp reads; the rest of the preparation is the
// slave's own.
class SlaveWithoutInterventionCheck : public Slave {
protected:
    std::string settings() override { return "[controller]\r\nCheckMashinistInterrupt = off\r\n"; }
};

TEST_F(SlaveWithoutInterventionCheck, TheBrakeValveOutOfRunningSwitchesOffAsADriverIntervention) {
    world.valve = sensors::kkm::LapWithFeed;
    slave->start();
    os::delay(1.5);
    EXPECT_FALSE(slave->core().isAutoFlag());
    EXPECT_EQ(world.popups.back().caption, "откл управления!"_cp);
    EXPECT_EQ(world.lastText(), " вмеш. машиниста"_cp);
    EXPECT_TRUE(played(ui::Sound::DriverIntervention));
    EXPECT_EQ(slave->getRecentSulCause(), 7);
}

// The pressure is low from the start: at 1.5 s it is not a cause yet, at 3.5 s it is, with one
// popup, and at 6.5 s it still stands. Once the pressure is back the cause is gone within 1.5 s.
TEST_F(Slave, LowBrakeLinePressureBecomesACauseAfterTwoSecondsAndRepeats) {
    world.plinValue = 150000.0;
    slave->start();
    os::delay(1.5);
    EXPECT_NE(slave->getRecentSulCause(), 6);
    os::delay(2.0);
    EXPECT_EQ(slave->getRecentSulCause(), 6);
    EXPECT_EQ(count(" низкое давление ТМ"_cp), 1);
    os::delay(3.0);
    EXPECT_EQ(slave->getRecentSulCause(), 6);
    world.plinValue = 500000.0;
    os::delay(1.5);
    EXPECT_NE(slave->getRecentSulCause(), 6);
}

TEST_F(Slave, SpeedHandleWarningsCountAcrossEpisodes) {
    world.zeroSpeed = false;
    slave->start();
    os::delay(31.0);  // warnings at 15 and 30 s
    EXPECT_EQ(count(" рукоятку скорости в 0"_cp), 2);
    // Twenty seconds at zero neither clear the count nor restart the period. The last warning came
    // at 30 s, so moving the handle at 51 s brings the third one at once.
    world.zeroSpeed = true;
    os::delay(20.0);
    world.zeroSpeed = false;
    os::delay(1.5);  // more than 15 s since the last one: at once
    EXPECT_EQ(count(" рукоятку скорости в 0"_cp), 3);
    // Polls in half seconds, for 20 s at most, and stops soon after the fourth warning. A long
    // fixed wait could run past the next pass, which switches off, and automatic driving could no
    // longer be seen still on.
    for (int i = 0; i < 40 && count(" рукоятку скорости в 0"_cp) < 4; ++i) os::delay(0.5);
    EXPECT_EQ(count(" рукоятку скорости в 0"_cp), 4);
    EXPECT_TRUE(slave->core().isAutoFlag());
    os::delay(1.2);  // the next pass gives the cause
    EXPECT_FALSE(slave->core().isAutoFlag());
    EXPECT_EQ(world.lastText(), " установите задатчик скорости в 0"_cp);
}

// The station stays 50 m behind over several passes and is announced, recorded and reported once.
TEST_F(Slave, APassedStationIsAnnouncedOnceUntilTheTrainLeavesItsZone) {
    world.stationBehind.found = true;
    world.stationBehind.name = "Озерная";
    world.stationBehind.x = world.coordinate - 50.0;
    slave->start();
    os::delay(3.5);
    EXPECT_EQ(count("Прослед. станцию"_cp), 1);
    EXPECT_EQ(world.records, 1);
    ASSERT_EQ(world.passedStations.size(), 1u);
    EXPECT_EQ(world.passedStations[0].first, world.stationBehind.x);

    // The station is now 250 m behind, outside the zone. The wait lets the slave notice that;
    // without it the station put 20 m behind would count as the one already announced.
    world.coordinate += 200.0;
    os::delay(1.5);
    world.stationBehind.x = world.coordinate - 20.0;
    os::delay(1.5);
    EXPECT_EQ(count("Прослед. станцию"_cp), 2);
}

// The slave is not started here, so the four seconds are measured by the clock when the cause is
// asked for, without any pass of the thread.
TEST_F(Slave, ARecentCauseOfTheControlSystemOutweighsTheAnalysedOneForFourSeconds) {
    slave->evDriverOffCause(3);
    EXPECT_FALSE(slave->core().isAutoFlag());
    EXPECT_EQ(slave->getRecentSulCause(), 3);
    os::delay(4.1);
    EXPECT_EQ(slave->getRecentSulCause(), 0);
    // Not driving: nothing is stored.
    slave->evDriverOffCause(9);
    EXPECT_EQ(slave->getRecentSulCause(), 0);
}

// The input works without automatic driving too. The last call shows the difference from the main
// controller: the slave brakes to a stop and keeps its automatic driving flag.
TEST_F(Slave, TheEmergencyInputBrakesToAStopOutsideShuntingModeAndKeepsAutomaticDriving) {
    slave->core().setAuto(false);
    slave->onSensorEvent(kEmergencyInput);
    EXPECT_EQ(slave->core().isExtrimBraking(), 1);
    ASSERT_EQ(world.pneumoCommands.size(), 1u);
    EXPECT_EQ(world.pneumoCommands[0].source, 3);

    slave->core().setExtrimBraking(false);
    slave->core().setAuto(true);
    slave->core().setShuntingMode(true);
    slave->onSensorEvent(kEmergencyInput);
    EXPECT_EQ(slave->core().isExtrimBraking(), 0);
    slave->core().setShuntingMode(false);
    slave->extrim_braking();
    EXPECT_TRUE(slave->core().isAutoFlag());
}

TEST_F(Slave, CoastsThroughANeutralSectionAndNamesItsDistance) {
    world.neutral = {world.coordinate + 300.4, world.coordinate + 400.0, true};
    world.tractionFree = false;
    slave->start();
    os::delay(1.5);
    EXPECT_GE(world.coasts, 1);
    EXPECT_EQ(slave->getNeutralSectionText(), "нейтр. вст.: 300м"_cp);
    // No time passes between this change and the next question, so the text is worked out when
    // asked. At 2000 m it names a place instead of the metres it gives at 300 m.
    world.neutral = {world.coordinate + 2000.0, world.coordinate + 2100.0, true};
    EXPECT_EQ(slave->getNeutralSectionText(), "нейтр. вст.: 12.3"_cp);
}

}  // namespace
