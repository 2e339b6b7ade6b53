// The recuperation test process on simulated time against the small train world: a force test and its end, an end
// asked for before the currents came or while no test ran, a target that no mode serves, and the electric brake
// keeping the regulator to itself.
#include "brake/electro/test_recup.h"

#include <memory>

#include <gtest/gtest.h>

#include "brake/electro/electro_brake_recuper.h"
#include "brake_world.h"
#include "kernel/time/clock.h"
#include "support/fixture.h"

namespace {

using namespace brake::test;
using brake::recupTestMaxF;
using brake::recupTestRequest;
using brake::recupTestStop;
using brake::recupTestV0;

// The process under test runs on simulated time from SetUp onwards. A test steers it through the
// global request and stop flags and reads the outcome from the commands and request counts that
// the world records. The request goes from 1 (asked for) to 2 (taken up, waiting for the currents)
// to 0 once the test is active or has ended.
class RecupTest : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        world = std::make_unique<BrakeWorld>();
        world->speed = kmh(60.0);
        world->xDrop = 1e9;
        world->autoOn = false;
        world->controlOn = false;
        inputs = std::make_unique<WorldBrInputs>(*world);
        regulator = std::make_unique<brake::RecupBreakRegulator>(*inputs);
        electro = std::make_unique<brake::ElectroBrakeRecuper>(*world, *regulator);
        process = std::make_unique<brake::TestRecup>(*world, *regulator, *electro);
        // These flags are globals that outlive a test, so both are cleared before the process
        // starts. A 1 left over from an earlier test would set a test going with the old target.
        recupTestRequest = 0;
        recupTestStop = 0;
        process->start();
    }
    void TearDown() override {
        // Teardown runs in the reverse order of building: the process was given the electric
        // brake, the regulator and the world, so it goes before them, and all of them go before
        // the base fixture ends.
        process.reset();
        electro.reset();
        regulator.reset();
        inputs.reset();
        world.reset();
        Fixture::TearDown();
    }
    void startTest(double v0, double maxF) {
        recupTestV0 = v0;
        recupTestMaxF = maxF;
        // The request comes last, so that the process finds the new target and force in place when
        // it sees the 1.
        recupTestRequest = 1;
    }
    template <class Until>
    static void waitUntil(double seconds, Until until) {
        // The condition is looked at every 0.5 s of simulated time. Running out of time is not a
        // failure here, so a caller must check the condition itself afterwards.
        const double end = os::time() + seconds;
        while (os::time() < end && !until()) os::delay(0.5);
    }

    std::unique_ptr<BrakeWorld> world;
    std::unique_ptr<WorldBrInputs> inputs;
    std::unique_ptr<brake::RecupBreakRegulator> regulator;
    std::unique_ptr<brake::ElectroBrakeRecuper> electro;
    std::unique_ptr<brake::TestRecup> process;
};

TEST_F(RecupTest, AForceTestRegulatesAndItsEndSendsTheMinimumThenZerosAndClosesTheRequest) {
    startTest(200.0, 100.0);
    waitUntil(20.0, [&] { return process->isActive(); });
    ASSERT_TRUE(process->isActive());
    EXPECT_EQ(world->requestsOpened, 1);
    EXPECT_EQ(world->recupCommands.front(), std::pair(150.0, 270.0)) << "the start command";
    EXPECT_EQ(recupTestRequest, 0);
    // At one set-point every 0.5 s, 20 s give about 40 commands, so the bound of 5 leaves wide
    // room for the start.
    os::delay(20.0);
    const std::size_t regulating = world->recupCommands.size();
    EXPECT_GT(regulating, 5u) << "set-points every 0.5 s";

    recupTestStop = 1;
    // The 120 s are a limit, not the expected duration: the force is driven down before the
    // process turns inactive.
    waitUntil(120.0, [&] { return !process->isActive(); });
    ASSERT_FALSE(process->isActive());
    const auto& c = world->recupCommands;
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c[c.size() - 2], std::pair(150.0, 150.0)) << "the minimum goes out first";
    EXPECT_EQ(c.back(), std::pair(0.0, 0.0)) << "then the zeros";
    EXPECT_EQ(world->requestsClosed, 1);
    EXPECT_EQ(recupTestStop, 0);
    // The size is copied because c refers to the world's live list, which would grow along with
    // any late command.
    const std::size_t ended = c.size();
    os::delay(5.0);
    EXPECT_EQ(world->recupCommands.size(), ended) << "nothing more after the end";
}

TEST_F(RecupTest, AnEndAskedForWhileWaitingForTheCurrentsEndsTheTestAtOnce) {
    world->schemeNever = true;  // the currents never come
    startTest(60.0, 300.0);
    os::delay(5.0);
    // The 2 shows that the test was taken up but has not become active, which is the state this
    // case needs before it asks for the end.
    ASSERT_EQ(recupTestRequest, 2);
    recupTestStop = 1;
    // One second is enough here, unlike the 120 s allowed elsewhere, because no force has been
    // built up that would have to be driven down first.
    os::delay(1.0);
    EXPECT_EQ(recupTestRequest, 0);
    EXPECT_EQ(recupTestStop, 0);
    EXPECT_EQ(world->recupCommands.back(), std::pair(0.0, 0.0));
    EXPECT_EQ(world->requestsClosed, 1);
}

TEST_F(RecupTest, AnEndAskedForWhileIdleDoesNotEndTheNextTest) {
    recupTestStop = 1;
    os::delay(1.0);
    // The idle process has to use up the stop flag itself. If the 1 stayed, it would end the test
    // requested next.
    EXPECT_EQ(recupTestStop, 0);
    startTest(60.0, 300.0);
    waitUntil(20.0, [&] { return process->isActive(); });
    os::delay(10.0);
    EXPECT_TRUE(process->isActive());
}

TEST_F(RecupTest, ATargetBetween110And200KmhRegulatesNothingButCanStillBeEnded) {
    startTest(150.0, 300.0);
    waitUntil(20.0, [&] { return process->isActive(); });
    // The test counts as active although no mode regulates for 150 km/h, so isActive alone does
    // not show that set-points are going out.
    ASSERT_TRUE(process->isActive());
    os::delay(5.0);
    EXPECT_EQ(world->recupCommands.size(), 1u) << "only the start command";
    recupTestStop = 1;
    waitUntil(120.0, [&] { return !process->isActive(); });
    EXPECT_FALSE(process->isActive()) << "the end drives the force down with the zero target";
    EXPECT_EQ(world->recupCommands.back(), std::pair(0.0, 0.0));
}

TEST_F(RecupTest, NoTestStartsWhileTheElectricBrakeBrakes) {
    electro->operate({brake::command::ElectroCheck, kmh(30.0), 0.0});
    ASSERT_TRUE(electro->isActive());
    startTest(60.0, 300.0);
    os::delay(3.0);
    // The request is put off, not dropped: it stays at 1 while the electric brake is active, and
    // becomes 2 within a second of the brake's stop below.
    EXPECT_EQ(recupTestRequest, 1);
    EXPECT_EQ(world->requestsOpened, 0);
    electro->stop(true);
    os::delay(1.0);
    EXPECT_EQ(recupTestRequest, 2);
}

}  // namespace
