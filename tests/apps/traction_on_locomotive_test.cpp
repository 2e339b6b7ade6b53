// Traction on the simulated locomotive, as the control system sees it on the CAN link: the set-point records the
// traction device sends while automatic driving pulls the train away, the wind-down when the driver takes traction
// off with the start key, and the shut-down while the motors draw current.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/texts_seen.h"
#include "apps/trip_on_locomotive.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "kelvo/kelvo.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(TripOnLocomotive);
KELVO_TEST_IN_OWN_PROCESS(LastPartOnLocomotive);
KELVO_TEST_IN_OWN_PROCESS(TripWithoutWheelspinCheck);

namespace host {
namespace {

using test::LastPartOnLocomotive;
using test::TripOnLocomotive;

constexpr double kStep = 0.1;  // s between two looks at the locomotive

// The control system's command record: code, set-point low and high byte, stage, -, counter, speed low and high.
constexpr std::uint8_t kTraction = 0x2F;
constexpr std::uint8_t kLeaveAutomatic = 0x1A;
constexpr double kAheadOfMeasured = 50.0;  // A: a set-point never runs further ahead of the measured current
constexpr double kIUst = 1000.0;           // A, the running set-point's default
constexpr double kIUstStart = 950.0;       // A, the starting set-point's default, below 10 km/h
constexpr double kStartingSpeed = 10.0 * test::kKmh;

/// What the locomotive measured at one moment.
struct Look {
    double t, v, armature;
};

std::vector<Look> drive(LibraryCab& cab, rig::SimulatedLocomotive& loco, double seconds) {
    std::vector<Look> looks;
    for (double waited = 0.0; waited < seconds; waited += kStep) {
        cab.advance(kStep);
        looks.push_back({cab.time(), loco.v(), loco.armatureCurrent()});
    }
    return looks;
}

/// Drives until the motors draw a good current: after the pre-trip test's release traction waits for the
/// over-charge window, so this takes a minute or more.
void pullAway(LibraryCab& cab, rig::SimulatedLocomotive& loco) {
    constexpr double kUnderLoad = 300.0;  // A
    for (double waited = 0.0; waited < 300.0 && loco.armatureCurrent() < kUnderLoad; waited += kStep)
        cab.advance(kStep);
    drive(cab, loco, 10.0);
}

std::uint16_t setPoint(const std::vector<std::uint8_t>& record) {
    return static_cast<std::uint16_t>(record[1] | record[2] << 8);
}

std::string hex(const std::vector<std::uint8_t>& record) {
    std::string text;
    for (const std::uint8_t byte : record) text += fmt::format("{:02X} ", byte);
    return text;
}

TEST_F(TripOnLocomotive, TractionSetPointsFollowTheMeasuredCurrentAndAreRenewedEveryHalfSecond) {
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    const std::vector<Look> looks = drive(cab, loco, 180.0);
    ASSERT_GT(looks.back().v, 20.0 * test::kKmh) << "the train pulled away";

    // The latest current the locomotive measured when a record went out (the system saw it, or an older one).
    const auto measuredAt = [&](double t) {
        double current = 0.0;
        for (const Look& look : looks)
            if (look.t <= t + kStep) current = look.armature;
        return current;
    };
    const auto speedAt = [&](double t) {
        double v = 0.0;
        for (const Look& look : looks)
            if (look.t <= t + kStep) v = look.v;
        return v;
    };

    std::vector<double> renewals;
    int previousCounter = -1;
    double highest = 0.0;
    for (const auto& heard : loco.heard(rig::cob::kCommand)) {
        const std::vector<std::uint8_t>& r = heard.data;
        ASSERT_EQ(r.size(), 8u);
        // From the start key on: the pre-trip test's traction check before it is not automatic driving.
        if (r[0] != kTraction || heard.time < looks.front().t) continue;
        SCOPED_TRACE(fmt::format("record {}at {:.1f} s", hex(r), heard.time));
        EXPECT_EQ(r[6], 0x78);
        EXPECT_EQ(r[7], 0x00);
        const double current = setPoint(r);
        highest = std::max(highest, current);
        EXPECT_LE(current, measuredAt(heard.time) + kAheadOfMeasured);
        EXPECT_LE(current, speedAt(heard.time) < kStartingSpeed ? kIUstStart : kIUst);
        if (r[5] != previousCounter) renewals.push_back(heard.time);
        previousCounter = r[5];
    }
    ASSERT_GT(renewals.size(), 100u) << "traction set-points went out while the train pulled away";
    EXPECT_GT(highest, 300.0) << "A: the set-points rose with the current";

    std::vector<double> gaps;
    for (std::size_t i = 1; i < renewals.size(); ++i) gaps.push_back(renewals[i] - renewals[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    std::cout << "traction set-points: " << renewals.size() << " renewals, highest " << highest << " A, gaps "
              << gaps.front() << " / " << gaps[gaps.size() / 2] << " / " << gaps.back() << " s\n";
    EXPECT_NEAR(gaps[gaps.size() / 2], 0.5, 0.1);
    EXPECT_LE(gaps.back(), 1.0);
}

TEST_F(TripOnLocomotive, TheStartKeyUnderLoadWindsTractionDownAndClosesTheRequest) {
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    pullAway(cab, loco);
    const double loaded = loco.armatureCurrent();
    ASSERT_GT(loaded, 200.0) << "A: the motors draw current";
    ASSERT_TRUE(controller::isAuto());

    const double pressed = cab.time();
    cab.postKey(ui::Key::Start);
    test::Texts states;
    std::vector<Look> looks;
    for (double waited = 0.0; waited < 40.0; waited += kStep) {
        cab.advance(kStep);
        looks.push_back({cab.time(), loco.v(), loco.armatureCurrent()});
        std::string text;
        states.add(test::utf8(condevs::traction::stateString(text)));
    }
    std::cout << "traction states after the start key: " << states.all() << "\n";

    EXPECT_FALSE(controller::isAuto());
    EXPECT_EQ(states.missing({"вых.подг.", "выход", "выбег"}), "") << states.all();
    // The current winds down to nothing and never rises again on the way.
    EXPECT_EQ(looks.back().armature, 0.0);
    for (std::size_t i = 1; i < looks.size(); ++i)
        EXPECT_LE(looks[i].armature, looks[i - 1].armature) << "at " << looks[i].t;
    // Once the set-point reached zero the request closed.
    const auto commands = loco.heard(rig::cob::kCommand);
    const auto closed = std::find_if(commands.begin(), commands.end(), [&](const auto& heard) {
        return heard.time > pressed && heard.data[0] == kLeaveAutomatic;
    });
    ASSERT_NE(closed, commands.end()) << "the request closed (0x1A)";
    EXPECT_FALSE(loco.isAutomatic());
    for (auto it = commands.begin(); it != closed; ++it) {
        if (it->time > pressed && it->data[0] == kTraction) {
            EXPECT_LE(setPoint(it->data), loaded + kAheadOfMeasured);
        }
    }
}

/// Wall time of the shut-down (`destroy_kelvo`, then `stop`).
std::chrono::steady_clock::duration shutDown(std::unique_ptr<RunningSystem>& system) {
    const auto begin = std::chrono::steady_clock::now();
    system.reset();
    return std::chrono::steady_clock::now() - begin;
}
constexpr auto kHostPatience = std::chrono::seconds(10);

TEST_F(TripOnLocomotive, TheShutDownReturnsPromptlyUnderTraction) {
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    pullAway(cab, loco);
    ASSERT_GT(loco.armatureCurrent(), 100.0) << "A: the motors draw current";
    EXPECT_LT(shutDown(system), kHostPatience);
}

TEST_F(LastPartOnLocomotive, TheShutDownReturnsPromptlyWhileBraking) {
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    while (!(kelvo::brakerDirector_isBrakingActivity() && loco.regenerativeCurrent() > 100.0) && cab.time() < 4000.0)
        cab.advance(0.5);
    ASSERT_TRUE(kelvo::brakerDirector_isBrakingActivity()) << "braking for the lower limit ahead";
    EXPECT_LT(shutDown(system), kHostPatience);
}

/// The traction force and set-point before the wheels spin, and what they do while the wheels spin for 10 s.
struct Spin {
    double before, lowest;                ///< N
    double setPointBefore, setPointLast;  ///< A
    bool setPointRose;                    ///< it rose at some moment while the wheels spun
};

Spin spinUnderLoad(LibraryCab& cab, rig::SimulatedLocomotive& loco) {
    pullAway(cab, loco);
    Spin spin{loco.physics().tractionForce(), 0.0, loco.tractionSetPoint(), 0.0, false};
    spin.lowest = spin.before;
    spin.setPointLast = spin.setPointBefore;
    loco.setWheelspin(true);
    for (double waited = 0.0; waited < 10.0; waited += kStep) {
        cab.advance(kStep);
        spin.lowest = std::min(spin.lowest, loco.physics().tractionForce());
        spin.setPointRose = spin.setPointRose || loco.tractionSetPoint() > spin.setPointLast;
        spin.setPointLast = loco.tractionSetPoint();
    }
    loco.setWheelspin(false);
    std::cout << "wheel spin: force " << spin.before / 1000.0 << " -> lowest " << spin.lowest / 1000.0
              << " kN, set-point " << spin.setPointBefore << " -> " << spin.setPointLast << " A\n";
    return spin;
}

TEST_F(TripOnLocomotive, SpinningWheelsLowerTheTractionSetPoint) {
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    const Spin spin = spinUnderLoad(cab, loco);
    ASSERT_GT(spin.before, 100000.0) << "N of traction";
    // Each regulating pass that reaches the lowered force takes 91 % of the force of that moment again, so 10 s of
    // spinning lower it by more than one share, and never raise it meanwhile.
    EXPECT_LT(spin.lowest, 0.91 * spin.before);
    EXPECT_LT(spin.setPointLast, spin.setPointBefore);
    EXPECT_FALSE(spin.setPointRose);
}

/// The same locomotive with the controller's wheel-spin check switched off in the settings.
class TripWithoutWheelspinCheck : public TripOnLocomotive {
protected:
    void SetUp() override {
        std::ofstream(_installation.home() / "data" / "_param.swp") << "[controller]\r\nCheckWheelspin = off\r\n";
        TripOnLocomotive::SetUp();
    }
};

TEST_F(TripWithoutWheelspinCheck, SpinningWheelsLeaveTheTractionSetPoint) {
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(controller::isCheckWheelspin());
    const Spin spin = spinUnderLoad(cab, loco);
    ASSERT_GT(spin.before, 100000.0) << "N of traction";
    EXPECT_GE(spin.setPointLast, spin.setPointBefore);
    EXPECT_GE(spin.lowest, 0.99 * spin.before);
}

TEST_F(TripOnLocomotive, TheMainBreakerSignalOrLostControlDevicesTakeTractionOff) {
    for (const bool breaker : {true, false}) {
        SCOPED_TRACE(breaker ? "main breaker signal" : "control devices disconnected");
        if (breaker) {
            startAutomaticDriving();
        } else {
            cab.advance(5.0);
            cab.postKey(ui::Key::Start);
        }
        if (HasFatalFailure()) return;
        pullAway(cab, loco);
        ASSERT_GT(loco.armatureCurrent(), 100.0) << "A: the motors draw current";
        if (breaker)
            loco.setMainBreakerSignal(true);
        else
            kelvo::condevs_disconect();
        const std::vector<Look> after = drive(cab, loco, 15.0);
        EXPECT_EQ(after.back().armature, 0.0);
        EXPECT_EQ(loco.tractionSetPoint(), 0.0);
        EXPECT_FALSE(controller::isAuto());
        loco.setMainBreakerSignal(false);
        kelvo::condevs_conect();
        drive(cab, loco, 5.0);
    }
}

}  // namespace
}  // namespace host
