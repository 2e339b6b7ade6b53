// Regenerative braking on the simulated locomotive, as the control system sees it on the CAN link: every braking
// asks for the circuit with zero currents and starts from the assembly's own currents, and the recuperation test
// brakes with the force it was given and ends with the regulator's minimum, zeros and the closed request.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fmt/format.h>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/texts_seen.h"
#include "apps/trip_on_locomotive.h"
#include "brake/electro/electro_brake_recuper.h"
#include "brake/electro/test_recup.h"
#include "facades/sensors.h"
#include "kelvo/kelvo.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(LastPartOnLocomotive);
KELVO_TEST_IN_OWN_PROCESS(TripOnLocomotive);
KELVO_TEST_IN_OWN_PROCESS(LightTrainOnLocomotive);

namespace host {
namespace {

using test::LastPartOnLocomotive;
using test::TripOnLocomotive;

// The control system's command record: code, armature set-point low and high byte, speed, -, counter, field
// set-point low and high byte.
constexpr std::uint8_t kTraction = 0x2F;
constexpr std::uint8_t kRegenerative = 0x32;
constexpr std::uint8_t kStop = 0x18;
constexpr std::uint8_t kLeaveAutomatic = 0x1A;

using Heard = rig::SimulatedLocomotive::Heard;

int armature(const Heard& heard) {
    return heard.data[1] | heard.data[2] << 8;
}
int field(const Heard& heard) {
    return heard.data[6] | heard.data[7] << 8;
}

/// The regenerative brakings of a run: each from its first regenerative record to the traction record or stop
/// command that ended it (the exchange repeats the last record every 0.1 s meanwhile).
std::vector<std::vector<Heard>> regenerations(const std::vector<Heard>& commands) {
    std::vector<std::vector<Heard>> found;
    bool inside = false;
    for (const Heard& heard : commands) {
        const std::uint8_t code = heard.data[0];
        if (code == kRegenerative) {
            if (!inside) found.emplace_back();
            found.back().push_back(heard);
            inside = true;
        } else if (code == kTraction || code == kStop || code == kLeaveAutomatic) {
            inside = false;
        }
    }
    return found;
}

TEST_F(LastPartOnLocomotive, EachRegenerativeBrakingAssemblesTheCircuitFirstAndStartsFromItsOwnCurrents) {
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    test::Texts texts;
    const double started = cab.time();
    double force = 0.0;
    while (cab.time() < started + 3000.0 && !(cab.time() > started + 600.0 && loco.v() == 0.0)) {
        cab.advance(0.5);
        texts.add(test::utf8(brake::electroBrake().stateText()));
        force = std::max(force, loco.physics().brakeForce());
    }
    std::cout << "electric brake: " << texts.all() << "\n";
    EXPECT_TRUE(texts.has("сбор рекуп.")) << texts.all();
    EXPECT_TRUE(texts.has("рекуперация")) << texts.all();

    const auto brakings = regenerations(loco.heard(rig::cob::kCommand));
    int assembled = 0;
    for (std::size_t n = 0; n < brakings.size(); ++n) {
        SCOPED_TRACE(fmt::format("regenerative braking {} at {:.1f} s", n + 1, brakings[n].front().time));
        const std::vector<Heard>& records = brakings[n];
        // The circuit is asked for with zero currents; the first currents are then the assembly's own, whatever the
        // braking before ended with. A braking may end before its circuit stands.
        EXPECT_EQ(armature(records.front()), 0);
        EXPECT_EQ(field(records.front()), 0);
        const auto first = std::find_if(records.begin(), records.end(), [](const Heard& h) { return armature(h) > 0; });
        if (first == records.end()) continue;
        ++assembled;
        std::cout << "regenerative braking " << n + 1 << " at " << records.front().time << " s: first currents "
                  << armature(*first) << " / " << field(*first) << " A after " << first->time - records.front().time
                  << " s\n";
        EXPECT_NEAR(armature(*first), 150, 15);
        EXPECT_NEAR(field(*first), 300, 30);
        EXPECT_EQ(first->data[3], 0) << "no speed in the record";
    }
    EXPECT_GE(assembled, 2) << "brakings that reached their currents";
    std::cout << "largest braking force " << force / 1000.0 << " kN\n";
}

TEST_F(TripOnLocomotive, TheRecuperationTestBrakesWithItsForceAndEndsWithTheMinimumThenZeros) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    // The train runs at 60 km/h on a roller bench while a service screen starts the test in force mode at 100 kN.
    cab.advance(30.0);
    loco.holdSpeed(60.0 * test::kKmh);
    cab.advance(10.0);
    brake::recupTestV0 = 200.0;
    brake::recupTestMaxF = 100.0;
    brake::recupTestRequest = 1;
    std::vector<double> forces;
    for (double waited = 0.0; waited < 60.0; waited += 0.5) {
        cab.advance(0.5);
        if (brake::isTestRecupActive()) forces.push_back(sensors::recup::FCurRecup());
    }
    ASSERT_GT(forces.size(), 20u) << "the test regulated";
    std::sort(forces.begin(), forces.end());
    std::cout << "recuperation test: force " << forces.front() / 1000.0 << " / " << forces[forces.size() / 2] / 1000.0
              << " / " << forces.back() / 1000.0 << " kN, locomotive's " << loco.physics().brakeForce() / 1000.0
              << " kN\n";
    EXPECT_NEAR(forces[forces.size() * 3 / 4], 100000.0, 20000.0) << "N, once the force has built up";

    const double stopped = cab.time();
    brake::recupTestStop = 1;
    cab.advance(30.0);
    EXPECT_FALSE(brake::isTestRecupActive());
    const auto commands = loco.heard(rig::cob::kCommand);
    ASSERT_FALSE(commands.empty());
    // After the stop: regenerative set-points down to 150/150 A, then 0/0 A, then the closed request, nothing more.
    std::vector<std::string> after;
    for (const Heard& heard : commands) {
        if (heard.time < stopped) continue;
        std::string record = fmt::format("{:02X}", heard.data[0]);
        if (heard.data[0] == kRegenerative) record += fmt::format(" {}/{}", armature(heard), field(heard));
        if (after.empty() || after.back() != record) after.push_back(record);
    }
    std::string seen;
    for (const std::string& r : after) seen += "[" + r + "] ";
    std::cout << "after the stop: " << seen << "\n";
    ASSERT_GE(after.size(), 3u) << seen;
    EXPECT_EQ(after[after.size() - 3], "32 150/150") << seen;
    EXPECT_EQ(after[after.size() - 2], "32 0/0") << seen;
    EXPECT_EQ(after.back(), "1A") << seen;
}

/// The last part of the line with a light train: the locomotive and four cars, 488 t (trips/trains/200t.dat).
rig::LocomotiveSettings lightTrainOnTheLastPart(const std::filesystem::path& dataDir) {
    rig::LocomotiveSettings settings = test::lastPartOfTheLine(dataDir);
    settings.train.mass = 488.0e3;
    return settings;
}

class LightTrainOnLocomotive : public TripOnLocomotive {
protected:
    LightTrainOnLocomotive() : TripOnLocomotive(lightTrainOnTheLastPart) {}
    void SetUp() override {
        _installation.installTrainFile(std::filesystem::path(KELVO_TRIPS_DIR) / "trains" / "200t.dat");
        TripOnLocomotive::SetUp();
    }
};

TEST_F(LightTrainOnLocomotive, ATrainOf500tOrLessFirstBrakesWithTheCompressedRegime) {
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    ASSERT_LE(kelvo::getTrainWeight_singletrain(), 500.0e3) << "kg";
    test::Texts texts;
    const double started = cab.time();
    while (cab.time() < started + 3000.0 && !(cab.time() > started + 600.0 && loco.v() == 0.0)) {
        cab.advance(0.1);
        texts.add(test::utf8(brake::electroBrake().stateText()));
    }
    std::cout << "electric brake: " << texts.all() << "\n";
    EXPECT_EQ(texts.missing({"сбор рекуп.", "рек.сжат."}), "") << texts.all();
    // The full regime follows only a braking that outlasts the compressed one, which the speed keeping of this trip
    // does not promise; wherever it comes, the compressed regime came first.
    for (std::size_t i = 0; i < texts.seen.size(); ++i) {
        if (!texts.seen[i].starts_with("рекуперация")) continue;
        EXPECT_TRUE(i > 0 && texts.seen[i - 1].starts_with("рек.сжат.")) << "at " << i << ": " << texts.all();
    }
}

}  // namespace
}  // namespace host
