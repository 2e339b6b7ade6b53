// The brake force regulator lets a regulating step through only once a full 0.5 s has passed since the last one,
// and its callers pace at 0.5 s. A wait of program seconds on a scaled clock counts whole real milliseconds and can
// end a little early, so here the callers run at several clock scales on simulated time and every one of their
// calls must reach the regulator's step: none is held by the 0.5 s gate alone.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "brake/electro/electro_brake_recuper.h"
#include "brake/electro/test_recup.h"
#include "brake_world.h"
#include "kernel/time/clock.h"
#include "support/fixture.h"

namespace {

using namespace brake::test;

/// The world's inputs, with the regulator's journal lines counted: a line with "ret=3 nw_ret=2" is a call that the
/// 0.5 s gate alone held off.
class CountingInputs final : public brake::BrInputs {
public:
    explicit CountingInputs(BrakeWorld& world) : _inner(world) {}
    double now() override { return _inner.now(); }
    double v() override { return _inner.v(); }
    double armatureMean() override { return _inner.armatureMean(); }
    double field() override { return _inner.field(); }
    double trainMass() override { return _inner.trainMass(); }
    double locoWeight() override { return _inner.locoWeight(); }
    int locoSections() override { return _inner.locoSections(); }
    double a() override { return _inner.a(); }
    double x() override { return _inner.x(); }
    double trainForceSum(double x, double v) override { return _inner.trainForceSum(x, v); }
    bool isWheelspin() override { return _inner.isWheelspin(); }
    bool isCheckWheelspin() override { return _inner.isCheckWheelspin(); }
    std::array<int, 4> exchangeStatus() override { return _inner.exchangeStatus(); }
    void journal(std::string_view line) override {
        if (line.find("fu_ret=") != std::string_view::npos || line.starts_with("BR: Vel0 ")) ++calls;
        if (line.find("ret=3 nw_ret=2") != std::string_view::npos) ++gateHeld;
    }

    int calls = 0;     ///< calls of either mode that got past the measurements
    int gateHeld = 0;  ///< of them, held off by the 0.5 s gate alone

private:
    WorldBrInputs _inner;
};

class RegulatorPacing : public kelvo::test::Fixture, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        Fixture::SetUp();
        os::setTimeScale(GetParam());
        world = std::make_unique<BrakeWorld>();
        inputs = std::make_unique<CountingInputs>(*world);
        regulator = std::make_unique<brake::RecupBreakRegulator>(*inputs);
    }
    void TearDown() override {
        process.reset();
        recuper.reset();
        regulator.reset();
        inputs.reset();
        world.reset();
        os::setTimeScale(1.0);
        Fixture::TearDown();
    }

    std::unique_ptr<BrakeWorld> world;
    std::unique_ptr<CountingInputs> inputs;
    std::unique_ptr<brake::RecupBreakRegulator> regulator;
    std::unique_ptr<brake::ElectroBrakeRecuper> recuper;
    std::unique_ptr<brake::TestRecup> process;
};

TEST_P(RegulatorPacing, TheRecuperationTestReachesTheRegulatorAtEveryCall) {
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
    os::delay(30.0);
    EXPECT_GT(inputs->calls, 20) << "a regulating call every 0.5 s";
    EXPECT_EQ(inputs->gateHeld, 0) << "of " << inputs->calls << " calls";
}

TEST_P(RegulatorPacing, TheRecuperationRegimeReachesTheRegulatorAtEveryCall) {
    world->electroOn = true;
    world->heavy = true;
    world->xDrop = 1e9;
    world->speed = kmh(70.0);
    world->slope = 0.05;  // a descent
    recuper = std::make_unique<brake::ElectroBrakeRecuper>(*world, *regulator);
    recuper->start();
    recuper->operate({brake::command::ElectroCheck, kmh(50.0), 0.0});
    recuper->resume();
    os::delay(60.0);
    ASSERT_EQ(recuper->state, brake::RECUP_OPERATE);
    EXPECT_GT(inputs->calls, 20) << "a regulating call every 0.5 s";
    EXPECT_EQ(inputs->gateHeld, 0) << "of " << inputs->calls << " calls";
}

// Scales whose 0.5 s is a whole number of real milliseconds, and scales whose is not (slower and faster than real
// time).
INSTANTIATE_TEST_SUITE_P(ClockScales, RegulatorPacing, ::testing::Values(1.0, 2.0, 3.0, 0.3, 7.0));

}  // namespace
