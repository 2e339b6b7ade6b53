// The system on real threads as kelvo-cab runs it, in a fresh copy of the installed demo: however far its start has
// got, `destroy_kelvo` and then `stop` return within the ten seconds a host may wait, with every thread joined.
#include <chrono>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "host/installation.h"
#include "host/library_cab.h"

namespace host {
namespace {

constexpr auto kHostPatience = std::chrono::seconds(10);

class HostShutDown : public ::testing::Test {
protected:
    void SetUp() override {
        _previous = std::filesystem::current_path();
        std::filesystem::current_path(_installation.programDirectory());
    }
    void TearDown() override { std::filesystem::current_path(_previous); }

    /// Wall time of the shut-down.
    static std::chrono::steady_clock::duration shutDown(std::unique_ptr<RunningSystem>& system) {
        const auto begin = std::chrono::steady_clock::now();
        system.reset();
        return std::chrono::steady_clock::now() - begin;
    }

    Installation _installation = Installation::freshDemoCopy();
    std::filesystem::path _previous;
};

TEST_F(HostShutDown, RightAfterTheStart) {
    auto system = std::make_unique<RunningSystem>();
    EXPECT_LT(shutDown(system), kHostPatience);
}

TEST_F(HostShutDown, AfterRunningAWhileAndTakingKeys) {
    LibraryCab cab;
    auto system = std::make_unique<RunningSystem>();
    cab.advance(2.0);
    for (const auto key : {ui::Key::Enter, ui::Key::Digit1, ui::Key::Back}) {
        cab.postKey(key);
        cab.advance(0.6);
    }
    EXPECT_LT(shutDown(system), kHostPatience);
    EXPECT_GT(cab.time(), 0.0) << "the program clock ran";
}

}  // namespace
}  // namespace host
