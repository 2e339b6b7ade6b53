// The electric brake process and its recuperation regime on simulated time against a small train world whose
// locomotive control system assembles the scheme and whose measured currents follow the set-points: the road through
// the states, the refusal and fall-back when no scheme comes, the exits, the bounds of the set-points, and the target
// speed and the questions the director asks.
#include <algorithm>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../kernel/log_capture.h"
#include "brake/electro/electro_brake_recuper.h"
#include "brake_world.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "support/fixture.h"

namespace {

using brake::command;
using namespace brake::test;

class Recuperation : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        world = std::make_unique<BrakeWorld>();
        world->electroOn = true;
        world->heavy = false;
        world->xDrop = 1e9;  // one limit of 80 km/h
        world->speed = kmh(70.0);
        world->slope = 0.05;  // a descent
        inputs = std::make_unique<WorldBrInputs>(*world);
        regulator = std::make_unique<brake::RecupBreakRegulator>(*inputs);
        recuper = std::make_unique<brake::ElectroBrakeRecuper>(*world, *regulator);
        recuper->start();
    }
    void TearDown() override {
        recuper.reset();
        regulator.reset();
        inputs.reset();
        world.reset();
        Fixture::TearDown();
    }

    void begin() {
        recuper->operate(check);
        recuper->resume();
    }
    /// Lets the regime run, noting each new state, until `until` holds or `seconds` pass.
    template <class Until>
    void run(double seconds, Until until) {
        const double end = os::time() + seconds;
        while (os::time() < end && !until()) {
            const int s = recuper->state;
            if (states.empty() || states.back() != s) states.push_back(s);
            texts.push_back(recuper->stateText());
            os::delay(0.25);
        }
    }
    void run(double seconds) {
        run(seconds, [] { return false; });
    }
    bool visited(int state) const { return std::find(states.begin(), states.end(), state) != states.end(); }

    const command check{command::ElectroCheck, kmh(50.0), 0.0};
    std::unique_ptr<BrakeWorld> world;
    std::unique_ptr<WorldBrInputs> inputs;
    std::unique_ptr<brake::RecupBreakRegulator> regulator;
    std::unique_ptr<brake::ElectroBrakeRecuper> recuper;
    std::vector<int> states;
    std::vector<std::string> texts;
};

TEST_F(Recuperation, ALightTrainAssemblesTheSchemePreBrakesAndRegulates) {
    begin();
    run(60.0, [&] { return recuper->state == brake::RECUP_OPERATE; });
    run(5.0);
    ASSERT_EQ(recuper->state, brake::RECUP_OPERATE);
    const std::vector<int> road{brake::RECUP_SCHEM_0, brake::RECUP_PRECONSTRUCTING, brake::RECUP_CONSTRUCTING,
                                brake::RECUP_PT, brake::RECUP_OPERATE};
    EXPECT_EQ(states, road);
    // The driver reads the assembly, the pre-braking with its seconds, then the braking.
    for (const char* text : {"сбор рекуп.", "рек.сжат. ", "рекуперация"}) {
        const std::string expected(util::cp1251::fromUtf8(text));
        EXPECT_NE(
            std::find_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(expected, 0) == 0; }),
            texts.end())
            << text;
    }
    EXPECT_TRUE(world->played(564)) << "the scheme request";
    ASSERT_GE(world->recupCommands.size(), 3u);
    EXPECT_EQ(world->recupCommands.front(), std::pair(0.0, 0.0)) << "the scheme is asked for with zero currents";
    EXPECT_NE(std::find(world->recupCommands.begin(), world->recupCommands.end(), std::pair(150.0, 300.0)),
              world->recupCommands.end())
        << "then the start currents";
    EXPECT_GT(world->armature(), 0.0);
    EXPECT_TRUE(recuper->isActive());
}

TEST_F(Recuperation, ItsLogLinesBeginWithTheTimeOfDay) {
    logs::get(logs::Ebrake).setThreshold(logs::Debug);
    kelvo::test::LogCapture log;
    begin();
    run(3.0);
    EXPECT_TRUE(std::regex_search(log.text(), std::regex(R"(\d\d:\d\d:\d\d BrkRecCtrl .* to RECUP_PRECONSTRUCTING)")))
        << log.text();
}

TEST_F(Recuperation, AHeavyTrainGoesFromTheSchemeStraightToRegulating) {
    world->heavy = true;
    begin();
    run(60.0, [&] { return recuper->state == brake::RECUP_OPERATE; });
    EXPECT_EQ(recuper->state, brake::RECUP_OPERATE);
    EXPECT_FALSE(visited(brake::RECUP_PT));
}

TEST_F(Recuperation, TheSetPointsAfterTheStartCurrentsStayWithinTheDriversLimit) {
    world->iarmMaxSetting = 200.0;
    begin();
    run(60.0);
    EXPECT_TRUE(visited(brake::RECUP_OPERATE));
    const auto start = std::find(world->recupCommands.begin(), world->recupCommands.end(), std::pair(150.0, 300.0));
    ASSERT_NE(start, world->recupCommands.end());
    const auto last = std::find_if(world->recupCommands.rbegin(), world->recupCommands.rend(),
                                   [](const auto& c) { return c == std::pair(150.0, 300.0); });
    for (auto it = last.base(); it != world->recupCommands.end(); ++it) {
        EXPECT_LE(it->first, 200.0);
        EXPECT_LE(it->second, 200.0);
    }
    // The light train's driver is warned that such a limit cannot brake it well.
    ASSERT_FALSE(world->popups.empty());
    EXPECT_NE(world->popups.front().find(std::string(" уставки эл.торм."_cp)), std::string::npos);
}

TEST_F(Recuperation, WithoutASchemeTheElectricBrakeIsSwitchedOffAfterFortySeconds) {
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "the exchange takes the commands" : "the exchange refuses every command");
        world->electroOn = true;
        world->schemeNever = true;
        world->acceptRecup = accepted;
        world->popups.clear();
        world->sounds.clear();
        const double started = os::time();
        begin();
        run(60.0, [&] { return !world->electroOn; });
        EXPECT_FALSE(world->electroOn) << "electric braking is switched off in the controller";
        EXPECT_NEAR(os::time() - started, 2.0 * world->params.T_PT, 2.0);
        EXPECT_TRUE(world->played(611));
        ASSERT_FALSE(world->popups.empty());
        EXPECT_NE(world->popups.back().find(std::string(" нет сбора схемы"_cp)), std::string::npos);
        // The director, seeing electric braking off, asks the regime to end.
        recuper->stop(false);
        run(20.0, [&] { return !recuper->isActive(); });
        EXPECT_FALSE(recuper->isActive()) << "the regime has ended";
        EXPECT_EQ(recuper->state, brake::RECUP_SCHEM_0);
    }
}

TEST_F(Recuperation, ABrakingCutShortStartsAfreshTheNextTime) {
    begin();
    run(60.0, [&] { return recuper->state == brake::RECUP_OPERATE; });
    ASSERT_EQ(recuper->state, brake::RECUP_OPERATE);
    recuper->stop(true);
    os::delay(1.0);
    EXPECT_FALSE(recuper->isActive());
    world->setTraction(0.0, 0);  // the scheme has gone meanwhile
    world->recupCommands.clear();
    states.clear();
    begin();
    EXPECT_EQ(recuper->state, brake::RECUP_SCHEM_0);
    run(3.0);
    EXPECT_EQ(states.front(), brake::RECUP_SCHEM_0);
    ASSERT_FALSE(world->recupCommands.empty());
    EXPECT_EQ(world->recupCommands.front(), std::pair(0.0, 0.0)) << "no old set-points without a scheme";
}

TEST_F(Recuperation, ASecondBrakingStartsFromTheStartCurrentsNotFromTheLastSetPoints) {
    world->heavy = true;  // straight from the scheme to regulating, without the pre-braking
    begin();
    run(60.0, [&] { return recuper->state == brake::RECUP_OPERATE; });
    run(40.0);
    ASSERT_EQ(recuper->state, brake::RECUP_OPERATE);
    const auto lastSetPoints = world->recupCommands.back();
    ASSERT_GT(lastSetPoints.first, 250.0) << "the first braking raised the current";
    recuper->stop(true);
    os::delay(1.0);
    world->setTraction(0.0, 0);  // the scheme has gone meanwhile
    world->recupCommands.clear();
    begin();
    run(60.0, [&] { return recuper->state == brake::RECUP_OPERATE; });
    run(1.5);
    ASSERT_EQ(recuper->state, brake::RECUP_OPERATE);
    const auto& c = world->recupCommands;
    const auto start = std::find(c.rbegin(), c.rend(), std::pair(150.0, 300.0));
    ASSERT_NE(start, c.rend());
    ASSERT_NE(start, c.rbegin()) << "a regulated set-point follows the start currents";
    const auto first = *std::prev(start);
    EXPECT_NEAR(first.first, 150.0, 50.0) << "the regulator starts again from the currents that flow";
    EXPECT_NEAR(first.second, 300.0, 50.0);
}

TEST_F(Recuperation, WindingDownStaysWithinTheDriversLimitLoweredMeanwhile) {
    begin();  // a light train: its wind-down takes up to 25 s
    run(60.0, [&] { return recuper->state == brake::RECUP_OPERATE; });
    run(40.0);
    ASSERT_EQ(recuper->state, brake::RECUP_OPERATE);
    ASSERT_GT(world->recupCommands.back().first, 400.0);
    const std::size_t regulated = world->recupCommands.size();
    world->iarmMaxSetting = 300.0;  // the driver lowers the limit as the braking ends
    recuper->stop(false);
    run(40.0, [&] { return !recuper->isActive(); });
    EXPECT_FALSE(recuper->isActive());
    EXPECT_TRUE(visited(brake::RECUP_EXIT_PREPARE));
    ASSERT_GT(world->recupCommands.size(), regulated) << "the force was lowered step by step";
    for (std::size_t i = regulated; i < world->recupCommands.size(); ++i) {
        EXPECT_LE(world->recupCommands[i].first, 300.0) << i;
        EXPECT_LE(world->recupCommands[i].second, 300.0) << i;
    }
}

TEST_F(Recuperation, HighBrakeCylinderPressureEndsTheBraking) {
    world->heavy = true;
    begin();
    run(60.0, [&] { return recuper->state == brake::RECUP_OPERATE; });
    ASSERT_EQ(recuper->state, brake::RECUP_OPERATE);
    world->pcylNow = atm(1.2);
    run(2.0);
    EXPECT_TRUE(visited(brake::RECUP_EXIT_PREPARE) || visited(brake::RECUP_EXIT));
    ASSERT_FALSE(world->popups.empty());
    EXPECT_NE(world->popups.back().find(std::string("Давление в торм.!"_cp)), std::string::npos);
    world->pcylNow = 0.0;
    recuper->stop(false);
    run(60.0, [&] { return !recuper->isActive(); });
    EXPECT_FALSE(recuper->isActive());
    EXPECT_GT(world->tractionCommands, 0) << "the scheme was dismantled";
}

TEST_F(Recuperation, LostControlDropsToNoSchemeAtOnce) {
    world->heavy = true;
    begin();
    run(60.0, [&] { return recuper->state == brake::RECUP_OPERATE; });
    ASSERT_EQ(recuper->state, brake::RECUP_OPERATE);
    world->controlOn = false;
    run(2.0);
    EXPECT_EQ(recuper->state, brake::RECUP_SCHEM_0);
    EXPECT_EQ(world->tractionCommands, 0) << "the scheme is not dismantled";
}

class ElectroQuestions : public kelvo::test::Fixture {
protected:
    BrakeWorld world;
    brake::RecupBreakRegulator none;
    brake::ElectroBrakeRecuper electro{world, none};
};

TEST_F(ElectroQuestions, EachStateShowsItsTextAndTheServiceModeShowsTheForce) {
    world.setCurrentRecuperation(246.912, 0.0, 300.0, false);
    os::delay(world.schemeAfter + 1.0);  // the scheme is up: the measured force is -123456 N
    const struct {
        int state, mode;
        const char* text;
    } cases[] = {
        {brake::RECUP_SCHEM_0, 0x80, "ожид.рекуп."},       {brake::RECUP_PRECONSTRUCTING, 0x80, "сбор рекуп."},
        {brake::RECUP_CONSTRUCTING, 0x80, "сбор рекуп.."}, {brake::RECUP_OPERATE, 0x80, "рекуперация"},
        {brake::RECUP_EXIT_PREPARE, 0x80, "рекуп.выход"},  {brake::RECUP_EXIT, 0x80, "рек.завершена"},
        {brake::RECUP_SCHEM_ERROR, 0x80, "рекуп.ошибка"},  {7, 0x80, "???"},
        {brake::RECUP_OPERATE, 0xFF, "рек: 123 кН"},       {brake::RECUP_EXIT, 0xFF, "рек.завершена"},
    };
    for (const auto& c : cases) {
        electro.state = c.state;
        world.mode = c.mode;
        EXPECT_EQ(electro.stateText(), std::string(util::cp1251::fromUtf8(c.text))) << c.state << " " << c.mode;
    }
}

TEST_F(ElectroQuestions, ACheckCommandsTargetIsTakenAsItStands) {
    world.speed = kmh(70.0);
    electro.operate({command::ElectroCheck, kmh(33.0), 0.0});
    EXPECT_DOUBLE_EQ(electro.calcVst(), kmh(33.0));
}

TEST_F(ElectroQuestions, TheTargetKeepsToTheCoastingFloorAfterTheCapsAndToTheSpeedBoundsLast) {
    // 1 km before a drop to 40 km/h at 70 km/h: the command's 40 km/h less the margin, then the coasting curve
    // (40 km/h on a level line) less 0.5 km/h as the floor, then the parameter set's bounds.
    world.posX = world.xDrop - 1000.0;
    world.speed = kmh(70.0);
    const struct {
        double vMin, vMax, expected;  // km/h
    } cases[] = {{0.1, 120.0, 39.5}, {45.0, 120.0, 45.0}, {0.1, 30.0, 30.0}};
    for (const auto& c : cases) {
        world.params.V_MIN = kmh(c.vMin);
        world.params.V_MAX = kmh(c.vMax);
        electro.operate({command::Service, kmh(40.0), world.xDrop});
        EXPECT_NEAR(electro.calcVst() * 3.6, c.expected, 1e-9) << c.vMin << ".." << c.vMax;
    }
}

TEST_F(ElectroQuestions, EachBrakingHoldsTheSpeedAtWhichItBeganNotWhereAnEarlierOneEnded) {
    // On a descent that the full electric brake can hold, 5 km before a drop to 40 km/h: the target is kept just under
    // the speed at which the hold began and, while the braking lasts, neither rises nor sinks with the speed (a brake
    // whose least force exceeds what the grade asks slows the train: a target taken from the falling speed would keep
    // the brake on until the train stood). A new braking starts from its own speed.
    world.slope = 0.05;
    world.posX = world.xDrop - 5000.0;
    const command far{command::Service, kmh(80.0), world.xDrop};
    world.speed = kmh(60.0);
    electro.operate(far);
    EXPECT_NEAR(electro.calcVst() * 3.6, 59.5, 1e-3) << "not the value from construction";
    world.speed = kmh(65.0);
    electro.operate(far);  // fed again while it brakes
    EXPECT_NEAR(electro.calcVst() * 3.6, 59.5, 1e-3) << "held while the same braking lasts";
    for (const double v : {58.0, 55.0, 50.0, 40.0}) {
        world.speed = kmh(v);
        EXPECT_NEAR(electro.calcVst() * 3.6, 59.5, 1e-3) << "held, not sinking, at " << v << " km/h";
    }
    electro.stop(true);
    world.speed = kmh(75.0);
    electro.operate(far);
    EXPECT_NEAR(electro.calcVst() * 3.6, 74.5, 1e-3) << "not the speed at which the last braking ended";
}

TEST_F(ElectroQuestions, WhetherTheElectricBrakeMayTakeACommand) {
    world.lightNow = 3;  // yellow: taken whatever the forecasts say
    world.speed = world.params.V_MIN;
    EXPECT_TRUE(electro.isApplicable({command::Service, kmh(20.0), 0.0})) << "V_MIN itself is allowed";
    world.speed = world.params.V_MAX;
    EXPECT_TRUE(electro.isApplicable({command::Service, kmh(20.0), 0.0})) << "V_MAX itself is allowed";
    world.speed = world.params.V_MAX + kmh(0.01);
    EXPECT_FALSE(electro.isApplicable({command::Service, kmh(20.0), 0.0}));
    world.lightNow = 4;
    world.speed = kmh(60.0);
    EXPECT_FALSE(electro.isApplicable({command::Test, kmh(20.0), 0.0})) << "a brake test is not electric";
    EXPECT_TRUE(electro.isApplicable({command::ElectroCheck, kmh(20.0), 0.0}));
    world.pneumaticOn = false;
    for (const int kind : {0, 1, 2, 3}) EXPECT_TRUE(electro.isApplicable({kind, kmh(500.0), 0.0})) << kind;
}

TEST_F(ElectroQuestions, CoastingWillDoForATargetBehindOrFarAhead) {
    world.posX = 20000.0;
    world.speed = 20.0;
    EXPECT_TRUE(electro.prohodimPodVxNaVybege({command::Service, 0.0, 20000.0 - 101.0}));
    EXPECT_TRUE(electro.prohodimPodVxNaVybege({command::Service, 0.0, 20000.0 + 10000.0}));
}

TEST(RecupBreakRegulatorHolder, AnswersTheZeroRecordWithoutARegulatorOrAForceSum) {
    brake::RecupBreakRegulator none;
    EXPECT_EQ(none.regulate(0.0, 100000.0, kmh(200.0), -1.0), brake::BR_out{});
    BrakeWorld world;
    WorldBrInputs inputs(world);
    brake::RecupBreakRegulator holder(inputs);
    EXPECT_EQ(holder.force(std::nan(""), 100000.0), brake::BR_out{}) << "a step without a force sum is skipped";
    EXPECT_EQ(holder.velocity(0.0, kmh(121.0), 100000.0, -1.0), brake::BR_out{}) << "above 120 km/h";
}

}  // namespace
