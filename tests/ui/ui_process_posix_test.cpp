// The user-interface task on real threads, so that the thread sanitizer sees it meet the tasks that show popups, ask
// the user mode and press keys, also while it is shut down.
#include <atomic>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "facades/ui.h"
#include "kernel/process/task.h"
#include "kernel/time/clock.h"
#include "ui/ui_fixture.h"

namespace {

using kelvo::test::ProbeScreen;

/// A task that keeps showing popups and asking the mode until told to stop.
class Chatter : public Task {
public:
    explicit Chatter(int n) : Task(0, "chatter" + std::to_string(n)) {}
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};

protected:
    void body() override {
        while (!stop.load()) {
            ui::message("c", "popup", 3, 1, 0, 0);
            ui::message("c", "unit", 3, 1, 1, 0);
            (void)ui::getMode();
            ui::postKey(ui::Key::Down);
            const int handle = ui::addAdornment(0, 7, "busy", true);
            ui::removeAdornment(handle);
            rounds.fetch_add(1);
            os::delay(0.001);
        }
    }
};

class UiTaskThreads : public kelvo::test::UiFixture {};

TEST_F(UiTaskThreads, PopupsFromOtherTasksMeetThePaintsAndTheShutdown) {
    ProbeScreen home("Home");
    ui().setHomeScreen(&home);
    ui::UIProcess::startRunning();
    std::vector<std::unique_ptr<Chatter>> tasks;
    for (int i = 0; i < 3; ++i) {
        tasks.push_back(std::make_unique<Chatter>(i));
        tasks.back()->start();
    }
    os::delay(1.0);
    ui::UIProcess::shutdown();
    os::delay(0.2);  // the tasks go on against no user interface
    for (auto& t : tasks) {
        t->stop.store(true);
        EXPECT_TRUE(t->join(10.0));
        EXPECT_GT(t->rounds.load(), 0);
    }
    EXPECT_GT(home.keys, 0) << "keys reach the screen beneath the popups";
    EXPECT_EQ(ui::getMode(), 0);
}

}  // namespace
