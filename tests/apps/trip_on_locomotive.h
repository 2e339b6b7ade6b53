#pragma once
// The whole system against the simulated locomotive alone, without the stand: a fresh copy of the demo whose
// "driver.ini" puts both CAN links on the locomotive's gateways, and the driver's way to automatic driving. Shared by
// the runs on simulated time and on real threads.
#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "apps/wizard_script.h"
#include "facades/drivers.h"
#include "host/installation.h"
#include "host/library_cab.h"
#include "host/runner.h"
#include "host/screen_text.h"
#include "host/script.h"
#include "rig/can_gateway.h"
#include "rig/demo_line.h"
#include "rig/locomotive.h"
#include "rig/route_profile.h"
#include "ui/core/user_interface.h"

namespace host::test {

constexpr double kKmh = 1.0 / 3.6;  // m/s per km/h
using rig::kDemoRoute;
using rig::kFirstStationX;

/// The locomotive at the first station of the demo line, its block signals from 18500 m on, 2000 m apart, the one at
/// 26500 m showing red. @param dataDir  the installation's data directory
inline rig::LocomotiveSettings demoLine(const std::filesystem::path& dataDir) {
    rig::LocomotiveSettings settings = rig::demoLine(dataDir);
    settings.aspects = {{0.0, 4, 100}, {22500.0, 3, 100}, {24500.0, 2, 100}, {26500.0, 1, 100}};
    return settings;
}

/// The line of the locomotive's run: its settings from the installation's data directory.
using LineOfRun = rig::LocomotiveSettings (*)(const std::filesystem::path& dataDir);

class TripOnLocomotive : public ::testing::Test {
protected:
    explicit TripOnLocomotive(LineOfRun line = demoLine) : loco(bus, &klubBus, line(_installation.home() / "data")) {}
    /// The run on a given installation, such as one that an earlier run left behind.
    explicit TripOnLocomotive(Installation installation, LineOfRun line = demoLine)
        : _installation(std::move(installation)), loco(bus, &klubBus, line(_installation.home() / "data")) {}

    void SetUp() override {
        _previous = std::filesystem::current_path();
        const std::filesystem::path data = _installation.home() / "data";
        std::filesystem::remove(data / "stand.ini");
        std::ofstream(data / "driver.ini")
            << "adapter TCP\nadapter_channel 0\nadapter_klub TCP\nadapter_klub_channel 1\n";
        std::filesystem::current_path(_installation.programDirectory());
        driver::setCanTcpPort(0, bus.port());
        driver::setCanTcpPort(1, klubBus.port());
        loco.start();
        system = std::make_unique<RunningSystem>();
    }
    void TearDown() override {
        system.reset();
        std::filesystem::current_path(_previous);
    }

    std::optional<RunFailure> play(const std::string& text, std::string& printed) {
        return playScript(cab, text, "locomotive.trip", printed, [this] {
            _keepScreen();
            return true;
        });
    }

    /// Through the start-up wizard: the single locomotive, the demo route, until the driving screen asks for the
    /// pre-trip test.
    void chooseTheRoute() {
        std::string printed;
        const auto failure = play(std::string(kThroughTheWizard), printed);
        ASSERT_FALSE(failure) << failure->reason << "\n" << printed << failureReport();
    }

    /// Through the start-up wizard and the pre-trip test to the start key, as the driver does.
    void startAutomaticDriving() {
        chooseTheRoute();
        if (::testing::Test::HasFatalFailure()) return;
        passTheTestAndStart();
    }

    /// From the driving screen through the pre-trip test to the start key.
    void passTheTestAndStart() {
        std::string printed;
        const auto failure = play(std::string(kPretripTestAndStartOnTheLocomotive), printed);
        ASSERT_FALSE(failure) << failure->reason << "\n" << printed << failureReport();
    }

    /// What the driver last saw, for a failure's report: the last few screens that differed (a refusal shows as a
    /// popup on the screen for a few seconds and never enters the message history), then the newest messages.
    std::string failureReport() {
        _keepScreen();
        std::string text;
        for (const auto& rows : _screens) {
            text += "screen:\n";
            for (const std::string& row : rows) text += "  |" + row + "|\n";
        }
        for (int n = 0; n < 3; ++n) {
            const ui::CUIMessageRecord message = ui::UserInterface::getMessage(n);
            text += "message " + std::to_string(n) + ": " + utf8(message.caption) + " /" + utf8(message.text) + "\n";
        }
        return text;
    }

    std::unique_ptr<RunningSystem> system;
    Installation _installation = Installation::freshDemoCopy();
    std::filesystem::path _previous;
    rig::CanGateway bus;
    rig::CanGateway klubBus;
    rig::SimulatedLocomotive loco;
    LibraryCab cab;

private:
    static constexpr std::size_t kScreensKept = 4;

    static std::string utf8(const std::string& cp1251) {
        std::string text;
        for (const char c : cp1251) text += glyphOf(static_cast<std::uint8_t>(c));
        return text;
    }
    void _keepScreen() {
        auto rows = cab.screen();
        if (!_screens.empty() && _screens.back() == rows) return;
        _screens.push_back(std::move(rows));
        if (_screens.size() > kScreensKept) _screens.pop_front();
    }

    std::deque<std::array<std::string, kScreenRows>> _screens;
};

// The third part of the demo line begins at 75000 m of the locomotive's own coordinate (demo/route_line.txt).

/// The last part of the demo line from Ярцево on, under green lights: level track, the 4.5‰ descent with its
/// 60 km/h limit, the climb, the 40 km/h limit on level track before Гремячий and the line's end at its buffer stops.
inline rig::LocomotiveSettings lastPartOfTheLine(const std::filesystem::path& dataDir) {
    constexpr double kYartsevo = 84000.0;  // m: 9000 m into the third part
    rig::LocomotiveSettings settings = demoLine(dataDir);
    settings.startX = kYartsevo;
    settings.aspects = {{0.0, 4, 100}};
    return settings;
}

constexpr double kBufferStops = 99200.0;  // m: 24200 m into the third part, the 0 km/h limit from there on

/// The run on the last part of the line: where no climb slows the train, automatic driving brakes for each lower
/// limit.
class LastPartOnLocomotive : public TripOnLocomotive {
protected:
    LastPartOnLocomotive() : TripOnLocomotive(lastPartOfTheLine) {}
};

}  // namespace host::test
