// Moving off on the stand while the disk refuses every write: the popup of failed writes that came at the stand
// gives way as soon as automatic driving moves the train off, not only once the speed reads 1 km/h, so that the
// driving screen shows through the seconds in which the train creeps off.
#include <fmt/format.h>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "apps/running_installation.h"
#include "apps/wizard_script.h"
#include "host/faults/hidden_screen_judge.h"
#include "host/installation.h"
#include "host/library_cab.h"
#include "host/runner.h"
#include "platform/simulation.h"
#include "support/own_process.h"

// The whole system starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(MovingOff);

namespace host::faults {
namespace {

class MovingOff : public ::testing::Test {
protected:
    void SetUp() override { _system.emplace(_installation); }
    void TearDown() override {
        platform::sim::setFileFault({});
        _system.reset();
    }
    void play(
        const std::string& script, std::function<bool()> onTick = [] { return true; }) {
        std::string printed;
        const auto failure = test::playScript(cab, script, "moving off", printed, std::move(onTick));
        ASSERT_FALSE(failure) << failure->line.text << ": " << failure->reason << "\n" << printed;
    }

    Installation _installation = Installation::freshDemoCopy();
    std::optional<test::RunningInstallation> _system;
    SimulatedCab cab;
};

TEST_F(MovingOff, APopupOfFailedWritesGivesWayOnceAutomaticDrivingHasMovedTheTrainOff) {
    play(std::string(test::kThroughTheWizard) + std::string(test::kStartThePretripTest) +
         "expect \"ПТ   ПРОЙДЕН\" 120\nexpect \"ТЯГИ ПРОЙДЕН\" 120\nkey back back back\nexpect \"НАЖМИТЕ ПУСК\" 30\n");
    if (HasFatalFailure()) return;

    // The disk fills as the brakes have released for the start: the popup of the restart record's failed writes
    // comes at the stand, a moment before traction.
    bool full = false;
    std::optional<double> movedOff;  // program s: traction under automatic driving, the brakes released
    std::optional<double> runs;      // program s: 1 km/h
    bool popupWhileCreeping = false;
    HiddenScreenSpans spans;
    std::optional<std::string> hidden;
    play("key start\nuntil v > 2 180\n", [&] {
        TraceSample s = cab.sample();
        s.automatic = cab.automatic();
        if (!full && s.automatic && s.brake <= 0.0) {
            platform::sim::FileFault fault;
            fault.diskFull = true;
            platform::sim::setFileFault(fault);
            full = true;
        }
        const auto rows = cab.screen();
        if (!movedOff && runsUnderAutomaticDriving(s)) movedOff = s.t;
        if (!runs && s.v >= kStandstill) runs = s.t;
        if (movedOff && !runs && popupOnScreen(rows) == "Ошибка записи") popupWhileCreeping = true;
        if (!hidden) hidden = spans.look(s, rows);
        return true;
    });
    if (HasFatalFailure()) return;
    ASSERT_TRUE(movedOff && runs);
    const std::string times = fmt::format("moved off at {:.1f} s, 1 km/h at {:.1f} s", *movedOff, *runs);
    // The creep is what is judged: the train takes longer to reach 1 km/h than popups may hide the screen, and the
    // popup stood as it moved off.
    ASSERT_GT(*runs - *movedOff, kLongestHidden) << times;
    ASSERT_TRUE(popupWhileCreeping) << times;
    EXPECT_EQ(hidden, std::nullopt) << times;
}

}  // namespace
}  // namespace host::faults
