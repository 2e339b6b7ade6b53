// Traction and braking of the whole system on the stand, as the demo runs it: the train emulator drives the train,
// the host plays the driver's keys. The train pulls away and settles under the first limit, manual traction holds a
// force, and on the long descent of the demo line the electric brake assembles its circuit and holds the train.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "apps/running_installation.h"
#include "apps/texts_seen.h"
#include "apps/wizard_script.h"
#include "brake/electro/electro_brake_recuper.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/sensors.h"
#include "host/installation.h"
#include "host/library_cab.h"
#include "host/runner.h"
#include "host/script.h"
#include "kelvo/kelvo.h"
#include "storage/limits/vlims.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(TripOnStand);

namespace host {
namespace {

using test::Texts;
using test::utf8;

constexpr double kKmh = 1.0 / 3.6;

std::string tractorText() {
    char text[64] = {};
    kelvo::tractor_getLastOperDescr(text, sizeof text);
    return utf8(text);
}

class TripOnStand : public ::testing::Test {
protected:
    void SetUp() override { system.emplace(_installation); }
    void TearDown() override { system.reset(); }

    void play(const std::string& text) {
        std::string printed;
        const auto failure = test::playScript(cab, text, "stand.trip", printed);
        std::cout << printed;
        ASSERT_FALSE(failure) << failure->line.text << ": " << failure->reason << "\n" << printed;
    }

    /// From the cold start through the start-up wizard to the driving screen, which asks for the pre-trip test.
    void toDrivingScreen() { play(std::string(test::kThroughTheWizard)); }
    /// From the cold start through the start-up wizard and the pre-trip test, as the demo trip does, to the driving
    /// screen that asks for the start key.
    void readyToStart() {
        toDrivingScreen();
        if (HasFatalFailure()) return;
        play(std::string(test::kStartThePretripTest) + R"(expect "ПТ   ПРОЙДЕН" 120
expect "ТЯГИ ПРОЙДЕН" 120
key back back back
expect "НАЖМИТЕ ПУСК" 30
)");
    }

    Installation _installation = Installation::freshDemoCopy();
    std::optional<test::RunningInstallation> system;
    LibraryCab cab;
};

struct Look {
    double t, x, v, traction, limit;
};

Look look(LibraryCab& cab) {
    double traction = 0.0, others = 0.0;
    kelvo::getPartsForces(traction, others);
    return {cab.time(), kelvo::getX(), kelvo::getV(), traction, storage::vlims::findElemSpeed(sensors::dps::x())};
}

TEST_F(TripOnStand, TheTrainPullsAwayAndSettlesUnderTheFirstLimit) {
    readyToStart();
    if (HasFatalFailure()) return;
    play("key start\n");
    if (HasFatalFailure()) return;
    std::vector<Look> looks;
    Texts texts;
    const double firstLimit = look(cab).limit;
    ASSERT_NEAR(firstLimit, 40.0 * kKmh, 0.01);
    while (look(cab).limit == firstLimit && cab.time() < 3000.0) {
        cab.advance(0.5);
        looks.push_back(look(cab));
        texts.add(tractorText());
    }
    ASSERT_GT(look(cab).limit, firstLimit) << "the train reached the end of the first limit: " << texts.all();
    looks.pop_back();  // already under the next limit
    std::cout << "traction process: " << texts.all() << "\n";

    const auto moving = std::find_if(looks.begin(), looks.end(), [](const Look& l) { return l.v > 2.0 * kKmh; });
    ASSERT_NE(moving, looks.end()) << "the speed passed 2 km/h";
    const auto firstForce = std::find_if(looks.begin(), looks.end(), [](const Look& l) { return l.traction > 0.0; });
    ASSERT_NE(firstForce, looks.end());
    EXPECT_LE(firstForce->t, moving->t) << "traction before the train moved";
    // The force rose from where it began before the train passed 2 km/h.
    const double strongest = std::max_element(looks.begin(), moving + 1, [](const Look& a, const Look& b) {
                                 return a.traction < b.traction;
                             })->traction;
    EXPECT_GT(strongest, firstForce->traction);
    double worst = -1e9;
    for (const Look& l : looks) worst = std::max(worst, l.v - l.limit);
    EXPECT_LE(worst, 0.0) << "km/h above the limit: " << worst / kKmh;
    // Settled: the last minute under the limit within 5 km/h of it.
    const Look& last = looks.back();
    const auto lastMinute =
        std::find_if(looks.begin(), looks.end(), [&](const Look& l) { return l.t >= last.t - 60.0; });
    for (auto it = lastMinute; it != looks.end(); ++it) EXPECT_GT(it->v, it->limit - 5.0 * kKmh) << "at " << it->x;
    std::cout << "pulled away: 2 km/h after " << moving->t - looks.front().t << " s; at " << last.x << " m "
              << last.v / kKmh << " km/h under " << last.limit / kKmh << "; worst excess " << worst / kKmh << " km/h\n";
    EXPECT_TRUE(texts.has("стаб")) << texts.all();
}

TEST_F(TripOnStand, ManualTractionInForceModeHoldsTheForceItWasGiven) {
    readyToStart();
    if (HasFatalFailure()) return;
    // The push-button controller from the main menu; its traction screen, force mode, four large steps of 50 kN (a
    // train of 4000 t and more).
    play(R"(key back
expect "Главное меню"
key 3
wait 2
screen
key 9
key 4 4 4 4
wait 2
screen
)");
    if (HasFatalFailure()) return;
    std::vector<double> forces;
    for (double waited = 0.0; waited < 120.0; waited += 0.5) {
        cab.advance(0.5);
        forces.push_back(look(cab).traction);
    }
    std::string text;
    const std::string state = utf8(condevs::traction::stateString(text));
    std::cout << "manual traction: " << state << ", force " << forces.back() / 1000.0 << " kN at "
              << kelvo::getV() / kKmh << " km/h\n";
    EXPECT_EQ(state, "сила200кН");
    EXPECT_NEAR(forces.back(), 200000.0, 20000.0);
}

/// One regenerative braking of the electric brake, from its circuit's assembly on.
struct Regeneration {
    double assembly = -1.0, current = -1.0, operating = -1.0, end = -1.0;  ///< program s
    double worstExcess = -1e9;                                             ///< m/s over the limit in force
    double strongest = 0.0;                                                ///< N, braking force of the emulator
};

TEST_F(TripOnStand, OnTheLongDescentTheElectricBrakeAssemblesItsCircuitAndHoldsTheTrain) {
    readyToStart();
    if (HasFatalFailure()) return;
    play("key start\n");
    if (HasFatalFailure()) return;
    std::vector<Regeneration> brakings;
    constexpr double kLong = 300.0;  // s of regenerative braking: the train is on the long descent
    bool inside = false;
    const double started = cab.time();
    const auto heldTheDescent = [&] {
        return !inside && !brakings.empty() && brakings.back().end - brakings.back().assembly > kLong;
    };
    while (cab.time() < started + 7200.0 && !heldTheDescent()) {
        cab.advance(0.5);
        const std::string text = utf8(brake::electroBrake().stateText());
        const Look l = look(cab);
        if (!inside && text.starts_with("сбор рекуп.")) {
            brakings.push_back({l.t});
            inside = true;
        }
        if (!inside) continue;
        Regeneration& r = brakings.back();
        if (r.current < 0.0 && sensors::recup::FCurRecup() > 0.0) r.current = l.t;
        if (r.operating < 0.0 && (text == "рекуперация" || text.starts_with("рек.сжат."))) r.operating = l.t;
        double traction = 0.0, others = 0.0;
        kelvo::getPartsForces(traction, others);
        r.strongest = std::max(r.strongest, std::abs(others));
        r.worstExcess = std::max(r.worstExcess, l.v - l.limit);
        if (text.starts_with("ожид.рекуп.") || text.starts_with("рек.завершена")) {
            r.end = l.t;
            inside = false;
        }
    }
    ASSERT_FALSE(brakings.empty());
    const auto longest = std::max_element(brakings.begin(), brakings.end(), [](const auto& a, const auto& b) {
        return a.end - a.assembly < b.end - b.assembly;
    });
    for (const Regeneration& r : brakings)
        std::cout << "regeneration at " << r.assembly << " s: current after " << r.current - r.assembly
                  << " s, operating after " << r.operating - r.assembly << " s, lasted " << r.end - r.assembly
                  << " s, worst excess " << r.worstExcess / kKmh << " km/h, strongest " << r.strongest / 1000.0
                  << " kN\n";
    const Regeneration& r = *longest;
    ASSERT_GT(r.end - r.assembly, kLong) << "s: the longest regenerative braking holds the train on the descent";
    // The circuit first, then a current, then the regime of the heavy train.
    ASSERT_GE(r.current, r.assembly);
    ASSERT_GE(r.operating, r.current);
    EXPECT_LE(r.worstExcess, 0.0) << "km/h: " << r.worstExcess / kKmh;
    EXPECT_LT(r.strongest, 500000.0);
}

TEST_F(TripOnStand, ThePushButtonControllerDrivesBrakesAndReleasesByHandAndThePretripTestWaitsForAStop) {
    toDrivingScreen();
    if (HasFatalFailure()) return;
    // F1 and digit 7 open the push-button controller on its traction screen; four large steps ask for 20 km/h.
    play(R"(key f1 7
expect "⓪->сброс"
key 4 4 4 4
until v > 19 300
)");
    if (HasFatalFailure()) return;
    cab.advance(60.0);
    double traction = 0.0, others = 0.0;
    kelvo::getPartsForces(traction, others);
    EXPECT_NEAR(kelvo::getV(), 20.0 * kKmh, 1.0 * kKmh) << "the train holds the set speed";
    EXPECT_GT(traction, 0.0);

    // On the move the pre-trip test does not start.
    play(R"(key back
expect "ПРОЙД. ТЕСТ"
)" + std::string(test::kStartThePretripTest) +
         R"(expect "Остановите состав!"
wait 4
key back back back
expect "ПРОЙД. ТЕСТ"
)");
    if (HasFatalFailure()) return;

    // Digit 0 drops traction; enter leads to the brake screen, where digit 5 brakes to 4.5 at.
    play(R"(key f1 7
expect "⓪->сброс"
key 0
until f < 1 30
key enter
expect "⑤ 4.5"
key 5
expect "⑤>4.5"
until v < 1 600
)");
    if (HasFatalFailure()) return;
    EXPECT_NEAR(sensors::pressure::Pers(), 450000.0, 5000.0) << "Pa in the equalising reservoir";
    EXPECT_NE(condevs::pneumoBdu::state(), condevs::PneumoBrkState::Running);

    // Digit 0 turns to the release group, whose digit 5 releases to 5.5 at and the running position.
    play(R"(key 0
expect "⑤ 5.5"
key 5
wait 30
)");
    if (HasFatalFailure()) return;
    EXPECT_EQ(condevs::pneumoBdu::state(), condevs::PneumoBrkState::Running);
    EXPECT_NEAR(sensors::pressure::Pers(), 550000.0, 5000.0) << "Pa in the equalising reservoir";

    // Standing, both tests pass.
    play(R"(key back
expect "ПРОЙД. ТЕСТ"
)" + std::string(test::kStartThePretripTest) +
         R"(expect "ПТ   ПРОЙДЕН" 120
expect "ТЯГИ ПРОЙДЕН" 120
)");
}

}  // namespace
}  // namespace host
