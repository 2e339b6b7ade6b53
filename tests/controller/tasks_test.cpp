// The controller's own tasks: the neutral-section monitor, the EKS controller task and the informer.
#include <gtest/gtest.h>

#include "controller/logic/speed_strategy.h"
#include "controller/tasks/eks_task.h"
#include "controller/tasks/informer.h"
#include "controller/tasks/nsec_monitor.h"
#include "facades/controller.h"
#include "fake_logic_world.h"
#include "kernel/time/clock.h"
#include "storage/limits/vlims.h"
#include "support/fixture.h"

namespace {

using controller::kmh;
using kelvo::test::FakeLogicWorld;

// Fixture that leads one monitor along a section from 20000 to 20050 m. The monitor keeps reading
// the shared world, so a test changes a field there, calls at() and finds the outcome in popups
// and sounds straight away. No thread runs here.
class Monitor : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        world.neutral.found = true;
        world.neutral.begin = 20000.0;
        world.neutral.end = 20050.0;
        world.autoDrive = true;
        world.mode = 0;
        monitor = std::make_unique<controller::NSecMonitor>(world);
        at(15000.0, 0.0);  // the first step finds the section
    }
    // Makes exactly one monitor step at coordinate x (metres) and speed v (m/s). Both inputs are
    // set before the step, so the monitor never sees a new place with an old speed.
    void at(double x, double v) {
        world.coordinate = x;
        world.speed = v;
        monitor->step();
    }
    FakeLogicWorld world;
    // Declared after world, so it is destroyed first and never outlives the object it works on.
    std::unique_ptr<controller::NSecMonitor> monitor;
};

TEST_F(Monitor, StandingNearTheSectionInformsButDoesNotGuide) {
    at(19550.0, 0.0);  // 450 m before: below 500 m, not below 400 m
    ASSERT_EQ(world.texts(), std::vector<std::string>{std::string("Впереди нейтральная вставка"_cp)});
    EXPECT_EQ(world.sounds, std::vector<ui::Sound>{ui::Sound::Insertion});
    at(19550.0, 0.0);
    EXPECT_EQ(world.popups.size(), 1u) << "once";
}

// At 19480 the section is 520 m away, beyond the 500 m that warns a standing train, so the warning
// can only come from the time: 520 / 20 = 26 s. The guide likewise comes at 490 m, well before 400
// m, because 490 / 20 = 24.5 s.
TEST_F(Monitor, AtSpeedTheWarningComesByTimeAndTheGuideLater) {
    at(19480.0, 20.0);  // 26 s away: inform, not yet guide
    EXPECT_EQ(world.popups.size(), 1u);
    at(19510.0, 20.0);  // 24.5 s away: guide
    ASSERT_EQ(world.popups.size(), 2u);
    EXPECT_EQ(world.popups[1].text, std::string(" контроллер в 0"_cp));
}

TEST_F(Monitor, TheGuideWaitsWhileTractionIsOnUntil300mRemain) {
    world.tractionFree = false;
    // 350 m before the section is already under the 400 m at which the guide is otherwise due, so
    // only the traction still being on holds it back. At 19701 there are 299 m left and it comes
    // regardless.
    at(19650.0, 1.0);
    EXPECT_EQ(world.popups.size(), 1u) << "only the warning at 350 m";
    at(19701.0, 1.0);
    EXPECT_EQ(world.popups.back().text, std::string(" контроллер в 0"_cp));
}

TEST_F(Monitor, TheControllerPromptsFollowTheMaximumTractionInput) {
    world.maxTraction = false;
    at(19700.0, 5.0);
    EXPECT_EQ(world.popups.size(), 1u) << "no prompt to 0 with the controller not at maximum";
    // 50 m behind the end of the section, where the prompt back to maximum is due.
    at(20100.0, 5.0);
    EXPECT_EQ(world.popups.back().text, std::string(" контроллер в максимум"_cp));

    world.popups.clear();
    world.maxTraction = true;
    // Makes the monitor take the route afresh, so the second pass does not inherit what was
    // already announced in the first.
    monitor->routeChanged();
    // 1000 m and 200 s away, too far for a warning. The next step jumps over the whole approach,
    // so a popup found afterwards could only be the prompt to maximum.
    at(19000.0, 5.0);
    at(20100.0, 5.0);
    EXPECT_TRUE(world.popups.empty()) << "no prompt to maximum when it is set";
}

// Beyond 700 m behind the section only the return of the catenary voltage, seen first at 50 m behind the end,
// keeps the flag, for 40 s.
TEST_F(Monitor, TheNearFlagOutlastsTheReturnOfTheVoltageBy40s) {
    for (const auto& [wait, near] : {std::pair{39.0, true}, {41.0, false}}) {
        // A new monitor for each wait, since the moment the voltage returned is remembered inside
        // it and would carry over from the 39 s round to the 41 s one.
        monitor = std::make_unique<controller::NSecMonitor>(world);
        at(15000.0, 0.0);
        at(20100.0, 0.0);
        EXPECT_TRUE(monitor->isNearSection());
        os::delay(wait);
        // 20760 is 710 m behind the end at 20050, just past the 700 m within which distance alone
        // keeps the flag.
        at(20760.0, 0.0);
        EXPECT_EQ(monitor->isNearSection(), near) << wait << " s after the voltage came back";
    }
}

TEST_F(Monitor, WithoutARouteNothingIsNear) {
    at(19990.0, 5.0);
    EXPECT_TRUE(monitor->isNearSection());
    // Place and speed stay the same for the next step, so the flag can fall only because the route
    // is gone.
    world.constructed = false;
    at(19990.0, 5.0);
    EXPECT_FALSE(monitor->isNearSection());
}

class Eks : public kelvo::test::Fixture {};

TEST_F(Eks, SwitchedOnItHoldsTheSafetyUnitLimitAt60) {
    EXPECT_FALSE(controller_eks::isActive()) << "no task yet";
    controller::ControllerEks task;
    task.start();
    os::delay(2.0);
    // Reported before the switch-on, so the 60 read later can only have been put there by the
    // task.
    storage::vlims::setEksKlubVLim(kmh(80.0));
    task.setActive(true);
    EXPECT_TRUE(task.isActive());
    os::delay(7.0);  // past the route database's 6 s rule
    EXPECT_NEAR(storage::vlims::getOperatingVLim(), kmh(60.0), 1e-6);
    task.setActive(false);
    // The task is a local object, so it is stopped before it goes out of scope.
    task.shutdown();
}

// The step waits for the switch only before its pause: switched off between two hand-overs, the task still makes
// the one under way, and no more.
TEST_F(Eks, ASwitchOffDuringThePauseLetsTheHandOverUnderWayThrough) {
    controller::ControllerEks task;
    task.start();
    task.setActive(true);
    os::delay(7.25);  // hand-overs every 0.5 s from 0.5 s on: 7.25 s lies between two, past the 6 s rule
    ASSERT_NEAR(storage::vlims::getOperatingVLim(), kmh(60.0), 1e-6);
    task.setActive(false);
    storage::vlims::setEksKlubVLim(kmh(80.0));  // the safety unit's own report
    ASSERT_NEAR(storage::vlims::getOperatingVLim(), kmh(80.0), 1e-6);
    // Runs from 7.25 s to 7.75 s and so takes in the hand-over at 7.5 s, whose pause had begun
    // before the switch-off. It overwrites the 80 just reported.
    os::delay(0.5);
    EXPECT_NEAR(storage::vlims::getOperatingVLim(), kmh(60.0), 1e-6) << "the hand-over under way";
    storage::vlims::setEksKlubVLim(kmh(80.0));
    // Covers the times 8.0, 8.5, 9.0 and 9.5 s at which hand-overs would have followed. The 80
    // surviving them shows that the task now waits.
    os::delay(2.0);
    EXPECT_NEAR(storage::vlims::getOperatingVLim(), kmh(80.0), 1e-6) << "no hand-over once switched off";
    task.shutdown();
}

// Fixture for the informer on a train at 10000 m. SetUp leaves it neither initialised nor active,
// because most tests must place their objects in the world before start() and one needs events to
// arrive while it is off. Events are only noted on arrival; popups and sounds come from check().
class InformerTest : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        world.coordinate = 10000.0;
        informer = std::make_unique<controller::Informer>(world);
        informer->setShowMessages(true);
    }
    void start() {
        informer->init();
        informer->setActive(true);
    }
    FakeLogicWorld world;
    std::unique_ptr<controller::Informer> informer;
};

TEST_F(InformerTest, AStationIsAnnouncedOnceWithin690m) {
    world.station.found = true;
    // 690 m ahead of 10000 is exactly the border and does not count as within it. One metre
    // further on, 689 m does.
    world.station.x = 10690.0;
    world.station.name = std::string("Длинноеимястанции"_cp);
    start();
    informer->check();
    EXPECT_TRUE(world.popups.empty()) << "690 m ahead";
    world.coordinate = 10001.0;
    informer->check();
    ASSERT_EQ(world.popups.size(), 1u);
    // The name is cut to its first ten characters; a station brings a popup but no sound.
    EXPECT_EQ(world.popups[0].text, std::string("станция "_cp) + std::string("Длинноеимя"_cp));
    EXPECT_TRUE(world.sounds.empty());
    informer->check();
    EXPECT_EQ(world.popups.size(), 1u);
}

TEST_F(InformerTest, ALimitIsAnnouncedWhenItIsBelowTheBrakingCurveAndNearTheSpeed) {
    // With the curve at 80, a limit of 60 is announced at 45 km/h, 15 below it, but not at 40, 20
    // below it. In the last case the speed is only 1 below, yet the limit equals the curve instead
    // of lying under it, so nothing is said.
    const struct {
        double limit, brake, speed;
        bool announced;
    } cases[] = {{60.0, 80.0, 45.0, true}, {60.0, 80.0, 40.0, false}, {60.0, 60.0, 59.0, false}};
    for (const auto& c : cases) {
        // World and informer are made anew for each case, so an announcement already made in one
        // cannot silence the next.
        FakeLogicWorld w;
        w.coordinate = 10000.0;
        w.limitsAhead = {{10500.0, 11000.0, 0, kmh(c.limit), true}};
        w.brakeCurve = [&c](double) { return kmh(c.brake); };
        w.speed = kmh(c.speed);
        controller::Informer i(w);
        i.setShowMessages(true);
        i.init();
        i.setActive(true);
        i.check();
        // The second check shows that a limit already announced is not repeated.
        i.check();
        EXPECT_EQ(w.popups.size(), c.announced ? 1u : 0u) << c.brake << " / " << c.speed;
        EXPECT_EQ(w.played(ui::Sound::SpeedLimit), c.announced);
    }
}

TEST_F(InformerTest, TheLimitIsAnnouncedInWholeKilometresPerHourCutDown) {
    // 16.66 m/s is 59.976 km/h: rounding would announce 60, a speed above the limit, while cutting
    // down gives 59.
    world.limitsAhead = {{10500.0, 11000.0, 0, 16.66, true}};
    world.brakeCurve = [](double) { return kmh(80.0); };
    world.speed = kmh(50.0);
    start();
    informer->check();
    ASSERT_EQ(world.popups.size(), 1u);
    EXPECT_EQ(world.popups[0].text, std::string("ограничение: 59  км/ч"_cp));
}

TEST_F(InformerTest, LightChangesAnnounceThePresentRestrictiveLightOnly) {
    start();
    world.signal = sensors::alsn::Green;
    informer->onSensorEvent(1);
    informer->check();
    EXPECT_TRUE(world.popups.empty());
    // The light is set before the event, and check() follows the event, since the message is built
    // only there from the light and its text.
    world.signal = sensors::alsn::White;
    world.statusText = std::string("бел"_cp);
    informer->onSensorEvent(1);
    informer->check();
    ASSERT_EQ(world.popups.size(), 1u);
    EXPECT_EQ(world.popups[0].text, std::string("Светофор: бел "_cp));
    EXPECT_EQ(world.sounds, std::vector<ui::Sound>{ui::Sound::White});
}

TEST_F(InformerTest, TenEventsWaitWhileItIsOffAndTheEleventhIsLost) {
    // Not start(): the informer is initialised but left inactive, so the eleven events pile up.
    informer->init();
    world.signal = sensors::alsn::Yellow;
    for (int i = 0; i < 11; ++i) informer->onSensorEvent(1);
    informer->setActive(true);
    // Twelve checks are more than the eleven events, so the tenth sound being the last is due to
    // the lost event and not to too few checks.
    for (int i = 0; i < 12; ++i) informer->check();
    EXPECT_EQ(world.sounds.size(), 10u);
}

TEST_F(InformerTest, WithoutPopupsTheSoundsStillPlay) {
    world.crossing = 10300.0;
    // Nearer than the crossing, but it adds no sound of its own: the crossing's is the only one
    // expected.
    world.ponab = 10200.0;
    informer->setShowMessages(false);
    start();
    informer->check();
    EXPECT_TRUE(world.popups.empty());
    EXPECT_EQ(world.sounds, std::vector<ui::Sound>{ui::Sound::LevelCrossing});
}

TEST_F(InformerTest, ACoordinateJumpOfMoreThan200mTakesTheObjectsAgain) {
    start();
    // Gives the informer 10000 as its last coordinate; the jumps below are measured from one check
    // to the next.
    informer->check();
    world.crossing = 10500.0;  // appears only to a new search
    world.coordinate = 10200.0;
    informer->check();
    EXPECT_TRUE(world.sounds.empty()) << "exactly 200 m: no new search";
    // 201 m from the previous check at 10200, so the objects are searched again and the crossing,
    // now 99 m ahead, is found.
    world.coordinate = 10401.0;
    informer->check();
    EXPECT_EQ(world.sounds, std::vector<ui::Sound>{ui::Sound::LevelCrossing});
}

}  // namespace
