#pragma once
// The whole system against the simulated locomotive alone, without the stand: a fresh copy of the demo whose
// "driver.ini" puts both CAN links on the locomotive's gateways, and the driver's way to automatic driving. Shared by
// the runs on simulated time and on real threads.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "facades/drivers.h"
#include "host/installation.h"
#include "host/library_cab.h"
#include "host/runner.h"
#include "host/script.h"
#include "rig/can_gateway.h"
#include "rig/locomotive.h"
#include "ui/core/user_interface.h"

namespace host::test {

/// The locomotive at the first station of the demo line, on the line's ground track (demo/route_line.txt).
inline rig::LocomotiveSettings demoLine() {
    rig::LocomotiveSettings settings;
    // The block signals from 18500 m on, 2000 m apart; the one at 26500 m shows red.
    settings.aspects = {{0.0, 4, 100}, {22500.0, 3, 100}, {24500.0, 2, 100}, {26500.0, 1, 100}};
    settings.startX = 1000.0;
    settings.track.latitude = 56.10;
    settings.track.longitude = 47.30;
    settings.track.headings = {{0.0, 80.0}, {11400.0, 88.0}, {21800.0, 80.0}};
    return settings;
}

class TripOnLocomotive : public ::testing::Test {
protected:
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
        std::ostringstream out;
        ScriptRunner runner(
            cab, [] { return true; }, out);
        auto failure = runner.run(parseScript(text, "locomotive.trip"));
        printed = out.str();
        return failure;
    }

    /// Through the start-up wizard: the single locomotive, the demo route, until the driving screen asks for the
    /// pre-trip test.
    void chooseTheRoute() {
        std::string printed;
        const auto failure = play(R"(expect "система автоведения" 120
key enter
expect "Выберите режим"
key 1
expect "Выберите маршрут" 30
key 3
expect "ПРОЙД. ТЕСТ" 60
)",
                                  printed);
        ASSERT_FALSE(failure) << failure->reason << "\n" << printed << lastMessages();
    }

    /// Through the start-up wizard and the pre-trip test to the start key, as the driver does. The test's start key
    /// is given twice: on a loaded machine the first may not be taken, and a second one while the test runs is only
    /// refused ("Тест уже выполняется!").
    void startAutomaticDriving() {
        chooseTheRoute();
        if (::testing::Test::HasFatalFailure()) return;
        std::string printed;
        const auto failure = play(R"(wait 30
key back
expect "Диагностика"
key down enter
expect "Предрейсовый тест"
key enter
wait 2
key 1
wait 3
key 1
expect "ПТ   ПРОЙДЕН" 120
expect "ТЯГИ ПРОЙДЕН" 120
key back back back
expect "НАЖМИТЕ ПУСК" 30
key start
)",
                                  printed);
        ASSERT_FALSE(failure) << failure->reason << "\n" << printed << lastMessages();
    }

    /// The driver's last messages, newest first, for a failure's report.
    static std::string lastMessages() {
        std::string text;
        for (int n = 0; n < 3; ++n) {
            const ui::CUIMessageRecord message = ui::UserInterface::getMessage(n);
            text += "message " + std::to_string(n) + ": " + message.caption + " /" + message.text + "\n";
        }
        return text;
    }

    std::unique_ptr<RunningSystem> system;
    Installation _installation = Installation::freshDemoCopy();
    std::filesystem::path _previous;
    rig::CanGateway bus;
    rig::CanGateway klubBus;
    rig::SimulatedLocomotive loco{bus, &klubBus, demoLine()};
    LibraryCab cab;
};

}  // namespace host::test
