// The brake force regulator lets a regulating step through only once a full 0.5 s has passed since the last one,
// and its callers pace at 0.5 s. A wait of program seconds on a scaled clock counts whole real milliseconds and can
// end a little early, so here the callers run at several clock scales on simulated time and every one of their
// calls must reach the regulator's step: none is held by the 0.5 s gate alone. Over longer runs, how often the
// regulator steps in either mode and how many candidates each of its force searches tries.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brake/electro/electro_brake_recuper.h"
#include "brake/electro/test_recup.h"
#include "brake_world.h"
#include "condevs/regulator/traction_regulator_settings.h"
#include "kernel/time/clock.h"
#include "regulator_journal.h"
#include "support/fixture.h"

namespace {

using namespace brake::test;

/// The world's inputs with the acceleration that the world's dynamics give, reading the regulator's journal lines.
class WatchingInputs final : public brake::BrInputs {
public:
    explicit WatchingInputs(BrakeWorld& world) : _world(world), _inner(world) {}
    double now() override { return _inner.now(); }
    double v() override { return _inner.v(); }
    double armatureMean() override { return _inner.armatureMean(); }
    double field() override { return _inner.field(); }
    double trainMass() override { return _inner.trainMass(); }
    double locoWeight() override { return _inner.locoWeight(); }
    int locoSections() override { return _inner.locoSections(); }
    double a() override { return _world.advance(), _world.acceleration; }
    double x() override { return _inner.x(); }
    double trainForceSum(double x, double v) override { return _inner.trainForceSum(x, v); }
    bool isWheelspin() override { return _inner.isWheelspin(); }
    bool isCheckWheelspin() override { return _inner.isCheckWheelspin(); }
    std::array<int, 4> exchangeStatus() override { return _inner.exchangeStatus(); }
    bool journalOn() override { return true; }
    void journal(std::string_view line) override { seen.add(os::time(), line); }

    RegulatorJournal seen;

private:
    BrakeWorld& _world;
    WorldBrInputs _inner;
};

/// The regulator over the world, called by the recuperation test or by the recuperation regime.
class RegulatorCalls : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        world = std::make_unique<BrakeWorld>();
        inputs = std::make_unique<WatchingInputs>(*world);
        regulator = std::make_unique<brake::RecupBreakRegulator>(*inputs);
    }
    void TearDown() override {
        process.reset();
        recuper.reset();
        regulator.reset();
        inputs.reset();
        world.reset();
        Fixture::TearDown();
    }

    /// The recuperation test in force mode at 100 kN, the train at 60 km/h on a roller bench.
    void startForceTest() {
        world->speed = kmh(60.0);
        world->xDrop = 1e9;
        world->autoOn = false;
        world->controlOn = false;
        recuper = std::make_unique<brake::ElectroBrakeRecuper>(*world, *regulator);
        process = std::make_unique<brake::TestRecup>(*world, *regulator, *recuper);
        brake::recupTestV0 = 200.0;  // a force test
        brake::recupTestMaxF = 100.0;
        brake::recupTestStop = 0;
        brake::recupTestRequest = 1;
        process->start();
    }
    /// The recuperation regime holding a heavy train at 50 km/h on a descent, from 70 km/h.
    void startRegimeOnADescent() {
        world->electroOn = true;
        world->heavy = true;
        world->xDrop = 1e9;
        world->speed = kmh(70.0);
        world->slope = 0.05;  // a descent
        recuper = std::make_unique<brake::ElectroBrakeRecuper>(*world, *regulator);
        recuper->start();
        recuper->operate({brake::command::ElectroCheck, kmh(50.0), 0.0});
        recuper->resume();
    }

    std::unique_ptr<BrakeWorld> world;
    std::unique_ptr<WatchingInputs> inputs;
    std::unique_ptr<brake::RecupBreakRegulator> regulator;
    std::unique_ptr<brake::ElectroBrakeRecuper> recuper;
    std::unique_ptr<brake::TestRecup> process;
};

class RegulatorPacing : public RegulatorCalls, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        RegulatorCalls::SetUp();
        os::setTimeScale(GetParam());
    }
    void TearDown() override {
        RegulatorCalls::TearDown();
        os::setTimeScale(1.0);
    }
};

TEST_P(RegulatorPacing, TheRecuperationTestReachesTheRegulatorAtEveryCall) {
    startForceTest();
    os::delay(30.0);
    EXPECT_GT(inputs->seen.calls, 20) << "a regulating call every 0.5 s";
    EXPECT_EQ(inputs->seen.gateHeld, 0) << "of " << inputs->seen.calls << " calls";
}

TEST_P(RegulatorPacing, TheRecuperationRegimeReachesTheRegulatorAtEveryCall) {
    startRegimeOnADescent();
    os::delay(60.0);
    ASSERT_EQ(recuper->state, brake::RECUP_OPERATE);
    EXPECT_GT(inputs->seen.calls, 20) << "a regulating call every 0.5 s";
    EXPECT_EQ(inputs->seen.gateHeld, 0) << "of " << inputs->seen.calls << " calls";
}

// Scales whose 0.5 s is a whole number of real milliseconds, and scales whose is not (slower and faster than real
// time).
INSTANTIATE_TEST_SUITE_P(ClockScales, RegulatorPacing, ::testing::Values(1.0, 2.0, 3.0, 0.3, 7.0));

/// The same with a journal line for every candidate of a force search.
class RegulatorPasses : public RegulatorCalls {
protected:
    void SetUp() override {
        RegulatorCalls::SetUp();
        condevs::TrSettings settings = condevs::trSettings().get();
        _saved = settings;
        settings.logFlags |= condevs::TrLog::kSearchDetail;
        condevs::trSettings().set(settings);
    }
    void TearDown() override {
        RegulatorCalls::TearDown();
        condevs::trSettings().set(_saved);
    }

    /// Regulating steps a second, from the first to the last.
    double rate() const {
        const auto& p = inputs->seen.steps;
        return p.size() > 1 ? (p.size() - 1) / (p.back() - p.front()) : 0.0;
    }
    /// Every distance between two regulating steps lies from `least` to `most` s: the gate lets none through
    /// sooner, and no call is held off longer than a hold-off asks.
    void expectPassesEvery(double least, double most) {
        constexpr double kCallCost = 0.01;  // s: a call and the wait around it read the clock
        const auto& p = inputs->seen.steps;
        ASSERT_GT(p.size(), 100u);
        for (std::size_t i = 1; i < p.size(); ++i) {
            const double gap = p[i] - p[i - 1];
            EXPECT_GE(gap, least) << "at " << p[i] << " s";
            EXPECT_LE(gap, most + kCallCost) << "at " << p[i] << " s";
        }
    }
    void report(const char* what) {
        std::cout << what << ": " << inputs->seen.report() << "; " << rate() << " a second\n";
    }

private:
    condevs::TrSettings _saved;
};

// The regime holds the train in velocity mode for five minutes. The regulator steps at its caller's 0.5 s pace, once
// a second where a 50 A field step holds it off for 1 s; the force searches try at most the 20 accelerations from
// max_A down in steps of max_A / 20 and the present force.
TEST_F(RegulatorPasses, VelocityModeStepsAboutTwiceASecondAndEverySearchEndsWithinItsCandidates) {
    startRegimeOnADescent();
    os::delay(300.0);
    report("velocity mode");
    ASSERT_EQ(recuper->state, brake::RECUP_OPERATE);
    EXPECT_NEAR(world->speed, kmh(50.0), kmh(2.0)) << "the train is held near the target";

    expectPassesEvery(0.5, 1.0);
    EXPECT_GT(rate(), 1.8) << "about two regulating steps a second";
    ASSERT_GT(inputs->seen.searches.size(), 10u);
    EXPECT_LE(inputs->seen.mostCandidates(), 21);
    EXPECT_TRUE(inputs->seen.errors.empty()) << inputs->seen.errors.front();
}

// The recuperation test's force mode: the force rises in 25 A steps whose hold-off ends with the next call, so every
// call of its 0.5 s pace is a regulating step.
TEST_F(RegulatorPasses, ForceModeStepsAtEveryCall) {
    startForceTest();
    os::delay(60.0);
    report("force mode");
    expectPassesEvery(0.5, 0.5);
    EXPECT_GT(rate(), 1.99);
    EXPECT_TRUE(inputs->seen.errors.empty()) << inputs->seen.errors.front();
}

}  // namespace
