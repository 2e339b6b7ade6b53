// The brake director on simulated time against a small train world: a service braking for a limit drop from
// 80 to 40 km/h, a brake test, the driver's release, the mirror of the driver's braking, and the decision logic's
// speed band and brake coefficient.
#include "brake/director/braker_director.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "../kernel/log_capture.h"
#include "brake/electro/electro_brake_recuper.h"
#include "brake_world.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/thread.h"
#include "support/fixture.h"

namespace {

using brake::BrakerDirector;
using brake::command;
using namespace brake::test;

class Director : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        world = std::make_unique<BrakeWorld>();
        electro = std::make_unique<brake::ElectroBrakeRecuper>(*world, noRegulator);
        director = std::make_unique<BrakerDirector>(*world, *electro);
    }
    void TearDown() override {
        director.reset();
        electro.reset();
        world.reset();
        Fixture::TearDown();
    }

    /// Runs the director while the controller hands it `cmd` every second, until `until` holds or `seconds` pass;
    /// collects the status texts on the way.
    template <class Until>
    void drive(const command& cmd, double seconds, Until until) {
        const double end = os::time() + seconds;
        while (os::time() < end && !until()) {
            director->operate(cmd);
            texts.insert(director->asString());
            if (!passedDrop && world->x() >= world->xDrop) {
                passedDrop = true;
                speedAtDrop = world->v();
            }
            os::delay(1.0);
        }
    }
    bool sawText(const std::string& prefix) const {
        for (const auto& t : texts)
            if (t.rfind(prefix, 0) == 0) return true;
        return false;
    }

    brake::RecupBreakRegulator noRegulator;
    std::unique_ptr<BrakeWorld> world;
    std::unique_ptr<brake::ElectroBrakeRecuper> electro;
    std::unique_ptr<BrakerDirector> director;
    std::set<std::string> texts;
    bool passedDrop = false;
    double speedAtDrop = 0.0;
};

TEST_F(Director, BrakesForALimitDropAndEntersItAtOrUnderTheLimit) {
    director->start();
    const command service{command::Service, kmh(40.0), world->xDrop};
    drive(service, 600.0, [&] { return passedDrop && director->getState() == BrakerDirector::Passive; });

    ASSERT_TRUE(passedDrop);
    EXPECT_LE(speedAtDrop, kmh(40.0));
    EXPECT_EQ(director->getState(), BrakerDirector::Passive);
    EXPECT_FALSE(director->isBrakingActivity());

    // One step to the charging pressure less the first step, one release with the over-charge.
    ASSERT_GE(world->pneumoCommands.size(), 2u);
    EXPECT_EQ(world->pneumoCommands.front().kind, 1);
    EXPECT_DOUBLE_EQ(world->pneumoCommands.front().pressure, atm(4.5));
    EXPECT_EQ(world->pneumoCommands.front().source, 0);
    EXPECT_EQ(world->pneumoCommands.back().kind, 2);
    EXPECT_DOUBLE_EQ(world->pneumoCommands.back().pressure, atm(5.6));

    for (const char* text : {"ступень 4.5", "перекрыша ", "ожид. отп", "завыш 5.6", "отпуск "})
        EXPECT_TRUE(sawText(std::string(util::cp1251::fromUtf8(text)))) << text;
    // Before the step: the wait, or the distance to the step.
    EXPECT_TRUE(sawText(std::string("ожид.ступ."_cp)) || sawText(std::string("ступ.:"_cp)));
    EXPECT_TRUE(world->played(627)) << "the director's release sound";
    // After a service braking the model's coefficient from before the first step is back.
    EXPECT_DOUBLE_EQ(world->coef, 1.0);
}

TEST_F(Director, EveryBrakeCoefficientEstimateReachesTheCorrectorAlsoTwoInOneStep) {
    // A slow train over its limit stops during the lap; the release follows at once and the step that commands it
    // estimates twice (before and after the command), each time the neutral 1.0 of a standing train.
    world->vHigh = world->vLow = kmh(5.0);
    world->speed = kmh(10.0);
    director->start();
    const command service{command::Service, kmh(5.0), world->posX + 1000.0};
    drive(service, 60.0, [&] { return !world->pneumoCommands.empty() && world->pneumoCommands.back().kind == 2; });
    ASSERT_EQ(world->pneumoCommands.size(), 2u) << "a step and a release";
    ASSERT_GE(world->coefsSet.size(), 2u);
    EXPECT_EQ(world->coefs, world->coefsSet) << "each estimate the model took went to the corrector";
}

TEST_F(Director, ABrakeTestStepsOnceReleasesAtItsEndSpeedAndIsNotRepeated) {
    director->start();
    world->vHigh = kmh(120.0);
    world->xDrop = 1e9;  // nothing to brake for
    const command test{command::Test, 0.0, 0.0, world->v(), world->v() - kmh(10.0)};
    director->operate(test);
    const double vStart = world->v();
    drive(test, 10.0, [&] { return !world->pneumoCommands.empty(); });
    ASSERT_EQ(world->pneumoCommands.size(), 1u) << "the step follows without the decision logic";
    EXPECT_DOUBLE_EQ(world->pneumoCommands[0].pressure, atm(4.5));

    // The controller stops sending the test command; the director finishes it on its own.
    const double end = os::time() + 400.0;
    while (os::time() < end) os::delay(1.0);
    ASSERT_EQ(world->pneumoCommands.size(), 2u) << "exactly one step and one release";
    EXPECT_EQ(world->pneumoCommands[1].kind, 2);
    EXPECT_EQ(director->getState(), BrakerDirector::Passive);
    EXPECT_LE(world->v(), vStart - kmh(10.0) + kmh(1.0));
    EXPECT_EQ(director->getCommand().kind, command::Service) << "the spent test is cleared";
}

TEST_F(Director, AShallowBrakeTestNeverAimsBelowPointEightAtm) {
    world->pzar = atm(1.2);
    director->start();
    const command test{command::TestShallow, 0.0, 0.0, world->v(), 0.0};
    director->operate(test);
    drive(test, 5.0, [&] { return !world->pneumoCommands.empty(); });
    ASSERT_FALSE(world->pneumoCommands.empty());
    EXPECT_DOUBLE_EQ(world->pneumoCommands[0].pressure, atm(0.8));
}

TEST_F(Director, ResetInWaitStepDropsTheWaitAndAPendingBrakeTest) {
    const command test{command::Test, 0.0, 0.0, 0.0, 0.0};
    director->operate(test);
    director->start();
    os::delay(1.5);  // state 0 → 1 on the first step
    ASSERT_EQ(director->getState(), BrakerDirector::WaitStep);
    director->resetBraking(false);
    EXPECT_EQ(director->getState(), BrakerDirector::Passive);
    const double end = os::time() + 5.0;
    while (os::time() < end) os::delay(1.0);
    EXPECT_TRUE(world->pneumoCommands.empty()) << "the reset test is not taken up again";
}

TEST_F(Director, ItsLogLinesBeginWithTheTimeOfDay) {
    logs::get(logs::Brake).setThreshold(logs::All);
    kelvo::test::LogCapture log;
    world->posX = world->xDrop - 600.0;
    const command service{command::Service, kmh(40.0), world->xDrop};
    director->operate(service);
    director->operate(service);
    EXPECT_TRUE(std::regex_search(log.text(), std::regex(R"(\d\d:\d\d:\d\d \[BrDir\] State: wait step \(operate\))")))
        << log.text();
}

TEST_F(Director, TheDriversReleaseWaitsForRunningWhenMovingAndEndsAtOnceAtStandstill) {
    for (const auto& [speed, expected] :
         {std::pair{kmh(30.0), BrakerDirector::WaitPoezdn}, std::pair{kmh(0.3), BrakerDirector::Passive}}) {
        world->speed = speed;
        world->pneumoCommands.clear();
        EXPECT_TRUE(director->manualOtpuskBraking());
        EXPECT_EQ(director->getState(), expected) << speed * 3.6 << " km/h";
        ASSERT_EQ(world->pneumoCommands.size(), 1u);
        EXPECT_EQ(world->pneumoCommands[0].source, 1);
        EXPECT_DOUBLE_EQ(world->pneumoCommands[0].pressure, atm(5.6));
    }
    world->pzar = atm(4.8);
    director->manualOtpuskBraking();
    EXPECT_DOUBLE_EQ(world->pneumoCommands.back().pressure, atm(5.4)) << "never below 5.4 atm";
}

TEST_F(Director, WithoutAutomaticDrivingItMirrorsTheDriversBrakingAndCommandsNothing) {
    world->autoOn = false;
    director->start();
    world->setPneumoCommand(1, atm(4.7), 1);  // the driver brakes
    os::delay(1.5);
    EXPECT_EQ(director->getState(), BrakerDirector::WaitPerekr);
    os::delay(5.0);
    EXPECT_EQ(director->getState(), BrakerDirector::WaitOtpusk);
    world->setPneumoCommand(2, atm(5.6), 1);
    os::delay(1.5);
    EXPECT_EQ(director->getState(), BrakerDirector::WaitPoezdn);
    os::delay(8.0);
    EXPECT_EQ(director->getState(), BrakerDirector::WaitFinish);
    os::delay(25.0);
    EXPECT_EQ(director->getState(), BrakerDirector::Passive);
    EXPECT_EQ(world->pneumoCommands.size(), 2u) << "only the driver's two commands";
}

TEST_F(Director, TheTargetOfTheFirstOperateIsThePreviouslyStoredOne) {
    world->posX = world->xDrop - 600.0;  // braking is needed for the drop now
    const command service{command::Service, kmh(40.0), world->xDrop};
    director->operate(service);
    EXPECT_EQ(director->getState(), BrakerDirector::Passive) << "decided on the default command's target";
    director->operate(service);
    EXPECT_EQ(director->getState(), BrakerDirector::WaitStep);
}

TEST_F(Director, EveryBrakeTestsFirstStepRenewsTheLowSpeedWarningOfARefusedRelease) {
    world->vHigh = kmh(120.0);
    world->xDrop = 1e9;
    director->start();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        world->speed = kmh(20.0);  // in the band where no release is allowed
        director->operate({command::Test, 0.0, 0.0, world->v(), 0.0});
        const double end = os::time() + 200.0;
        while (os::time() < end &&
               !(world->pneumoCommands.size() == 2u * round && director->getState() == BrakerDirector::Passive))
            os::delay(1.0);
        ASSERT_EQ(world->pneumoCommands.size(), 2u * round) << "a step, and a release once stopped";
        // The release refused in the band warns once per braking, the next braking warns again.
        EXPECT_EQ(std::count(world->sounds.begin(), world->sounds.end(), 608), round);
    }
}

TEST_F(Director, TheTargetTextNamesTheCurveTheTrainIsHeldToAndMarksOverspeedAndADueStep) {
    const auto cp = [](const char* text) { return std::string(util::cp1251::fromUtf8(text)); };
    world->posX = 0.0;
    world->speed = kmh(78.0);
    // Passive: the coasting curve (40 km/h, coasting alone on a level line leads to the lower limit), then the kind
    // of its limit.
    EXPECT_EQ(director->getTargetText(), cp("в:40.0-"));
    // Above the braking curve (80 km/h here) by more than 1.5 km/h: "!", and in the extended mode "V" for the due step.
    world->speed = kmh(83.0);
    world->mode = 0xC0;
    EXPECT_EQ(director->getTargetText(), cp("в:40.0!V"));
    world->mode = 0x80;
    EXPECT_EQ(director->getTargetText(), cp("в:40.0!"));
    // Waiting for the first step: the braking curve, 74.1 km/h 600 m before the drop to 40 km/h.
    world->posX = world->xDrop - 600.0;
    world->speed = kmh(78.0);
    const command service{command::Service, kmh(40.0), world->xDrop};
    director->operate(service);
    director->operate(service);
    ASSERT_EQ(director->getState(), BrakerDirector::WaitStep);
    EXPECT_EQ(director->getTargetText(), cp("т:74.1!"));
}

TEST_F(Director, TheCorrectorGetsTheCoefficientWithTheDirectorsLockFree) {
    // The corrector asks the director for its state when it takes a sample; a director still holding its lock there
    // would leave that question waiting (on two threads, a deadlock against the corrector's own lock).
    std::vector<std::unique_ptr<platform::Thread>> askers;
    std::vector<bool> answered;
    world->onPutCoef = [&] {
        auto done = std::make_shared<std::atomic<bool>>(false);
        askers.push_back(std::make_unique<platform::Thread>());
        askers.back()->start(
            [this, done] {
                (void)director->isBrakingStart();
                *done = true;
            },
            {"corrector"});
        os::delay(0.1);
        answered.push_back(*done);
    };
    world->vHigh = world->vLow = kmh(5.0);
    world->speed = kmh(10.0);
    director->start();
    const command service{command::Service, kmh(5.0), world->posX + 1000.0};
    drive(service, 60.0, [&] { return !world->pneumoCommands.empty() && world->pneumoCommands.back().kind == 2; });
    director->stopThread();
    for (auto& t : askers) EXPECT_TRUE(t->join(1000));
    ASSERT_FALSE(answered.empty());
    EXPECT_EQ(std::count(answered.begin(), answered.end(), false), 0);
}

class Logic : public kelvo::test::Fixture {
protected:
    BrakeWorld world;
    brake::RecupBreakRegulator none;
    brake::ElectroBrakeRecuper electro{world, none};
    brake::PneumoLogic logic{world, electro};
};

TEST_F(Logic, ValidSpeedsLieOutsideTheBandBothBoundsExcluded) {
    struct Case {
        double kmh;
        bool valid;
    };
    for (const auto [speed, valid] : {Case{0.49, true}, Case{0.5, false}, Case{10.0, false}, Case{25.0, false},
                                      Case{25.01, true}, Case{60.0, true}})
        EXPECT_EQ(logic.isValidVelocity(kmh(speed)), valid) << speed << " km/h";
}

TEST_F(Logic, ANearSignalUnderYellowAddsTimeToTheReleaseForecastFromTheCoastingAcceleration) {
    world.speed = kmh(60.0);
    world.setPneumoCommand(1, atm(4.5), 0);
    os::delay(world.lapAfter + world.minLap + 1.0);  // in lap, the shortest lap over
    world.tractionResistance = 0.03;                 // the traction acceleration would give other times
    // The forecast runs the full release (30 s), the over-charge of at least 60 s, the reduction (5 s) and the added
    // time: 5 s, or 250 s per m/s² of coasting acceleration, between 3 and 20 s, when the signal is near.
    const struct {
        int light;
        double signal, slope, horizon;
    } cases[] = {
        {3, 500.0, 0.04, 105.0},    {3, 500.0, 0.1, 115.0},  {3, 500.0, 0.0, 98.0},
        {3, 100000.0, 0.04, 100.0}, {4, 500.0, 0.04, 100.0},
    };
    for (const auto& c : cases) {
        world.lightNow = c.light;
        world.signalDistance = c.signal;
        world.slope = c.slope;
        world.runs.clear();
        logic.isMomentToOtpusk(os::time() - 10.0, atm(0.7));
        const auto release = std::find_if(world.runs.begin(), world.runs.end(), [](const brake::Run& r) {
            return r.force == brake::Run::Force::Pneumo && r.T == 0.0;
        });
        ASSERT_NE(release, world.runs.end()) << "light " << c.light << ", slope " << c.slope;
        EXPECT_DOUBLE_EQ(release->endValue, c.horizon) << "light " << c.light << ", slope " << c.slope;
    }
}

TEST_F(Logic, TheBrakeCoefficientIsNotEstimatedWithoutMovementOrForecastChange) {
    world.posX = 1000.0;
    world.speed = kmh(60.0);
    // The train has not moved since the lap point.
    EXPECT_FALSE(logic.estimateCoefBrake({1000.0, kmh(62.0)}, 10.0, 5.0).has_value());
    // A step of no depth forecasts no change of speed on a level line.
    world.settings.firstStep = 0.0;
    EXPECT_FALSE(logic.estimateCoefBrake({900.0, kmh(62.0)}, 10.0, 5.0).has_value());
    // A real step: the measured slope against the forecast one.
    world.settings.firstStep = atm(0.7);
    const auto k = logic.estimateCoefBrake({900.0, kmh(62.0)}, 10.0, 5.0);
    ASSERT_TRUE(k.has_value());
    EXPECT_GT(*k, 0.0);
    // Below 0.5 km/h nothing is measured: the neutral coefficient.
    world.speed = kmh(0.3);
    EXPECT_EQ(logic.estimateCoefBrake({900.0, kmh(2.0)}, 10.0, 5.0), 1.0);
}

}  // namespace

namespace {

class DirectorWithElectro : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        world = std::make_unique<BrakeWorld>();
        world->electroOn = true;
        world->slope = 0.02;  // a descent
        inputs = std::make_unique<WorldBrInputs>(*world);
        regulator = std::make_unique<brake::RecupBreakRegulator>(*inputs);
        electro = std::make_unique<brake::ElectroBrakeRecuper>(*world, *regulator);
        director = std::make_unique<BrakerDirector>(*world, *electro);
        electro->start();
        director->start();
    }
    void TearDown() override {
        director.reset();
        electro.reset();
        regulator.reset();
        inputs.reset();
        world.reset();
        Fixture::TearDown();
    }

    std::unique_ptr<BrakeWorld> world;
    std::unique_ptr<WorldBrInputs> inputs;
    std::unique_ptr<brake::RecupBreakRegulator> regulator;
    std::unique_ptr<brake::ElectroBrakeRecuper> electro;
    std::unique_ptr<BrakerDirector> director;
};

TEST_F(DirectorWithElectro, TheDirectorStartsFeedsAndEndsTheElectricBrakeForTheSameCommand) {
    const command service{command::Service, kmh(40.0), world->xDrop};
    bool electroSeen = false, passed = false;
    double atDrop = 0.0;
    const double end = os::time() + 900.0;
    while (os::time() < end) {
        director->operate(service);
        electroSeen = electroSeen || (electro->isActive() && director->getEState() == BrakerDirector::EActive);
        if (!passed && world->x() >= world->xDrop) {
            passed = true;
            atDrop = world->v();
        }
        if (passed && !director->isBrakingActivity()) break;
        os::delay(1.0);
    }
    EXPECT_TRUE(electroSeen) << "the electric brake ran under the director";
    ASSERT_TRUE(passed);
    EXPECT_LE(atDrop, kmh(40.0) + kmh(0.5)) << "entered the limit at or under it";
    EXPECT_FALSE(world->recupCommands.empty());
}

TEST_F(DirectorWithElectro, ALightTrainSlowedBelowTheTargetOnADescentIsLetGo) {
    // A light train on a descent stays under the electric brake while coasting would do, unless the brake slows it
    // below the target of its braking: then the brake ends, as the train would otherwise come to a stand.
    world->heavy = false;
    world->pneumaticOn = false;
    world->posX = world->xDrop - 1500.0;
    world->speed = kmh(70.0);
    const command service{command::Service, kmh(40.0), world->xDrop};
    const auto runFor = [&](double seconds) {
        const double end = os::time() + seconds;
        while (os::time() < end) {
            director->operate(service);
            os::delay(1.0);
        }
    };
    double until = os::time() + 120.0;
    while (os::time() < until && !(electro->isActive() && director->getEState() == BrakerDirector::EActive)) {
        director->operate(service);
        os::delay(1.0);
    }
    ASSERT_EQ(director->getEState(), BrakerDirector::EActive);
    runFor(3.0);
    ASSERT_EQ(director->getEState(), BrakerDirector::EActive) << "fed on while it holds the train near its target";
    world->speed = electro->calcVst() - kmh(3.0);  // slowed by the brake's least force
    runFor(3.0);
    EXPECT_EQ(director->getEState(), BrakerDirector::EOff);
}

TEST_F(DirectorWithElectro, WithoutCombinedBrakingTheElectricStartWaitsForTheLapToEnd) {
    world->comboOn = false;
    world->slope = 0.0;
    // A brake test holds the pneumatic brake in lap for a while; an electric start asked meanwhile must wait.
    const command test{command::Test, 0.0, 0.0, world->v(), 0.0};
    director->operate(test);
    const double until = os::time() + 8.0;
    while (os::time() < until) os::delay(1.0);
    ASSERT_TRUE(director->getState() == BrakerDirector::WaitPerekr ||
                director->getState() == BrakerDirector::WaitOtpusk);
    const command service{command::Service, kmh(40.0), world->xDrop};
    director->operate(service);  // a service command replaces the test while its step holds
    EXPECT_EQ(director->getEState(), BrakerDirector::EStarting);
    os::delay(2.0);
    EXPECT_EQ(director->getEState(), BrakerDirector::EStarting) << "waits while the step or lap lasts";
    EXPECT_FALSE(electro->isActive());
}

}  // namespace
