// Braking on the simulated locomotive, as the brake unit and the control system see it on the CAN link: the air brake
// alone for the lower limit ahead, with electric braking switched off on the driving screen.
#include <algorithm>
#include <cstdint>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/texts_seen.h"
#include "apps/trip_on_locomotive.h"
#include "brake/electro/electro_brake_recuper.h"
#include "facades/controller.h"
#include "kelvo/kelvo.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(LastPartOnLocomotive);
KELVO_TEST_IN_OWN_PROCESS(TripWithBrakeTest);

namespace host {
namespace {

using test::LastPartOnLocomotive;
using test::TripOnLocomotive;

constexpr double kLowerLimitFrom =
    97000.0;  // m, where the 40 km/h limit before the last station begins (after 80 km/h)
constexpr double kLowerLimit = 40.0 * test::kKmh;

// The brake unit's macro command: section, kind (1 air brake), code, pressure raw low and high, -, -, strobe.
constexpr std::uint8_t kAirBrake = 1;
constexpr std::uint8_t kStepCode = 5;
constexpr std::uint8_t kReleaseCode = 6;
// Pressures in the pressure units' scale, 12024 + 4810 per atm: the charge pressure of 5.2 atm less the first step's
// 0.7 atm, and plus the release's over-charge of 0.4 atm.
constexpr unsigned kStepTo4_5Atm = 33669;
constexpr unsigned kReleaseTo5_6Atm = 38960;

// The control system's command record: code first; 0x32 is a regenerative set-point.
constexpr std::uint8_t kRegenerative = 0x32;

constexpr int kSoundStep = 658;
constexpr int kSoundRelease = 657;
constexpr int kSoundAttention = 576;
constexpr int kSoundRecupSpoiled = 611;

std::string directorText() {
    char text[64] = {};
    kelvo::controlBrake_asString(text, sizeof text);
    return test::utf8(text);
}

TEST_F(LastPartOnLocomotive, TheAirBrakeAloneBrakesForALowerLimitAheadStepByStep) {
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    std::string printed;
    const auto failure = play("wait 5\nkey 9 2\nwait 2\n", printed);
    ASSERT_FALSE(failure) << failure->reason;
    ASSERT_FALSE(controller::isEnabledElectro()) << "keys 9, 2 switched electric braking off";

    test::Texts texts;
    double enteredAt = -1.0;
    bool finished = false;
    const double started = cab.time();
    while (loco.x() < kLowerLimitFrom + 1000.0 && cab.time() < started + 3000.0) {
        cab.advance(0.5);
        texts.add(directorText());
        if (enteredAt < 0.0 && loco.x() >= kLowerLimitFrom) enteredAt = loco.v();
        finished = kelvo::controlBrake_isOpFinished();
    }
    ASSERT_GE(enteredAt, 0.0) << "the train reached the lower limit";
    std::cout << "director: " << texts.all() << "\nentered the 40 km/h limit at " << enteredAt / test::kKmh
              << " km/h\n";

    EXPECT_EQ(texts.missing({"ступень 4.5", "перекрыша ", "ожид. отп", "завыш 5.6", "отпуск "}), "") << texts.all();
    EXPECT_TRUE(finished) << "the braking has finished";
    EXPECT_LE(enteredAt, kLowerLimit);

    // On the wire: a step to 4.5 atm, later a release with over-charge to 5.6 atm; never a regenerative set-point.
    std::vector<std::pair<unsigned, unsigned>> commands;
    for (const auto& heard : loco.heard(rig::cob::kMacroCommand)) {
        const std::vector<std::uint8_t>& r = heard.data;
        ASSERT_EQ(r.size(), 8u);
        if (r[7] == 0 || r[1] != kAirBrake) continue;  // each command comes twice: strobe 0, then strobe 1
        commands.emplace_back(r[2], static_cast<unsigned>(r[3] | r[4] << 8));
    }
    const auto step = std::find(commands.begin(), commands.end(), std::pair{unsigned{kStepCode}, kStepTo4_5Atm});
    ASSERT_NE(step, commands.end()) << "a step to 4.5 atm";
    EXPECT_NE(std::find(step, commands.end(), std::pair{unsigned{kReleaseCode}, kReleaseTo5_6Atm}), commands.end())
        << "a release to 5.6 atm after the step";
    for (const auto& heard : loco.heard(rig::cob::kCommand))
        EXPECT_NE(heard.data[0], kRegenerative) << "no regenerative set-point";

    // The cab unit was told to play the step's sound and then the release's.
    const std::vector<int> sounds = loco.sounds();
    const auto stepSound = std::find(sounds.begin(), sounds.end(), kSoundStep);
    ASSERT_NE(stepSound, sounds.end()) << "sound 658";
    EXPECT_NE(std::find(stepSound, sounds.end(), kSoundRelease), sounds.end()) << "sound 657 after 658";
}

/// The same locomotive with brake checks on the route switched on in the settings.
class TripWithBrakeTest : public TripOnLocomotive {
protected:
    void SetUp() override {
        std::ofstream(_installation.home() / "data" / "_param.swp") << "[ControllerBrake]\r\nenabled_BrkChk = on\r\n";
        TripOnLocomotive::SetUp();
    }
};

TEST_F(TripWithBrakeTest, TheBrakeTestPlaceGetsOneStepAndOneReleaseAfterTheSpeedFellBy10Kmh) {
    constexpr double kPlaceFrom = 5000.0, kPlaceTo = 6500.0;  // m, the brake-test place of the line
    constexpr double kWatchedTo = 15000.0;                    // m, well before the next lower limit
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    struct Look {
        double t, x, v;
    };
    std::vector<Look> looks;
    test::Texts texts;
    while (loco.x() < kWatchedTo && cab.time() < 4000.0) {
        cab.advance(0.5);
        looks.push_back({cab.time(), loco.x(), loco.v()});
        texts.add(directorText());
    }
    ASSERT_GE(loco.x(), kWatchedTo) << texts.all();
    const auto at = [&](double t) {
        return *std::find_if(looks.begin(), looks.end(), [&](const Look& l) { return l.t >= t; });
    };
    std::vector<std::pair<int, Look>> commands;  // code, where
    for (const auto& heard : loco.heard(rig::cob::kMacroCommand)) {
        const std::vector<std::uint8_t>& r = heard.data;
        if (r[7] == 0 || r[1] != kAirBrake || heard.time < looks.front().t) continue;
        if (r[2] == kStepCode || r[2] == kReleaseCode) commands.emplace_back(r[2], at(heard.time));
    }
    std::cout << "director: " << texts.all() << "\n";
    for (const auto& [code, look] : commands)
        std::cout << "code " << code << " at " << look.x << " m, " << look.v / test::kKmh << " km/h\n";
    ASSERT_EQ(commands.size(), 2u) << "one step and one release before " << kWatchedTo << " m";
    EXPECT_EQ(commands[0].first, kStepCode);
    EXPECT_EQ(commands[1].first, kReleaseCode);
    EXPECT_GE(commands[0].second.x, kPlaceFrom - 500.0);
    EXPECT_LE(commands[0].second.x, kPlaceTo);
    EXPECT_GE((commands[0].second.v - commands[1].second.v) / test::kKmh, 9.5)
        << "km/h the speed fell before the release";
    EXPECT_FALSE(kelvo::control_IsBrkTestModeActive()) << "the test is not repeated";
}

/// What a regenerative braking whose circuit never assembles left behind.
struct WithoutCircuit {
    double firstRegenerative = -1.0;  ///< program s of the first regenerative record
    double disabled = -1.0;           ///< program s at which electric braking was switched off
    double regenerative = 0.0;        ///< A, the most the locomotive ever measured
    double cylinder = 0.0;            ///< Pa, the most the brake cylinders reached
    double cylinderAfter = 0.0;       ///< Pa, the same after electric braking was switched off
    bool popup = false;               ///< the screen showed that the circuit did not assemble
    double enteredAt = -1.0;          ///< m/s on entering the lower limit
    test::Texts texts;
};

WithoutCircuit brakeWithoutCircuit(LibraryCab& cab, rig::SimulatedLocomotive& loco) {
    WithoutCircuit run;
    const double started = cab.time();
    while (loco.x() < kLowerLimitFrom + 1000.0 && cab.time() < started + 3000.0) {
        cab.advance(0.5);
        run.texts.add(test::utf8(brake::electroBrake().stateText()));
        if (run.firstRegenerative < 0.0) {
            const auto commands = loco.heard(rig::cob::kCommand);
            const auto first = std::find_if(commands.begin(), commands.end(),
                                            [](const auto& heard) { return heard.data[0] == kRegenerative; });
            if (first != commands.end()) run.firstRegenerative = first->time;
        }
        if (run.disabled < 0.0 && !controller::isEnabledElectro()) run.disabled = cab.time();
        run.regenerative = std::max(run.regenerative, loco.regenerativeCurrent());
        run.cylinder = std::max(run.cylinder, loco.airBrake().cylinder());
        for (const std::string& row : cab.screen()) run.popup = run.popup || row.find("нет сбора схемы") != row.npos;
        if (run.disabled >= 0.0) run.cylinderAfter = std::max(run.cylinderAfter, loco.airBrake().cylinder());
        if (run.enteredAt < 0.0 && loco.x() >= kLowerLimitFrom) run.enteredAt = loco.v();
    }
    std::cout << "electric brake: " << run.texts.all() << "\nfirst regenerative record at " << run.firstRegenerative
              << " s, electric braking off at " << run.disabled << " s\n";
    return run;
}

TEST_F(LastPartOnLocomotive, ACircuitThatNeverAssemblesSwitchesElectricBrakingOffAndTheAirBrakeTakesOver) {
    loco.setSchemeAssembly(std::numeric_limits<double>::infinity());
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    const std::size_t soundsBefore = loco.sounds().size();
    const WithoutCircuit run = brakeWithoutCircuit(cab, loco);
    ASSERT_GE(run.firstRegenerative, 0.0) << "a regenerative braking was asked for";
    ASSERT_GE(run.disabled, 0.0) << "electric braking was switched off";
    ASSERT_GE(run.enteredAt, 0.0);
    std::cout << "entered the lower limit at " << run.enteredAt / test::kKmh << " km/h, cylinders up to "
              << run.cylinder / rig::kAtm << " atm\n";
    EXPECT_NEAR(run.disabled - run.firstRegenerative, 40.0, 1.0) << "s waiting for the circuit";
    EXPECT_TRUE(run.popup) << "the popup on the driver's screen";
    const std::vector<int> sounds = loco.sounds();
    const auto attention =
        std::find(sounds.begin() + static_cast<std::ptrdiff_t>(soundsBefore), sounds.end(), kSoundAttention);
    EXPECT_NE(std::find(attention, sounds.end(), kSoundRecupSpoiled), sounds.end()) << "sounds 576, then 611";
    EXPECT_EQ(run.regenerative, 0.0);
    EXPECT_EQ(loco.scheme(), 2);
    EXPECT_GT(run.cylinderAfter, 0.5 * rig::kAtm) << "the air brake took over";
    EXPECT_LE(run.enteredAt, kLowerLimit);
}

}  // namespace
}  // namespace host
