// The main driving screen's answers to the other subsystems (facades/ui.h).
#include <memory>

#include "facades/ui.h"
#include "kernel/sync/lock.h"
#include "ui/core/ui_process.h"
#include "ui/driving/main_screen.h"

namespace ui {

namespace {
// The home screen lives until the next one replaces it or the program ends; the user interface only points at it.
std::unique_ptr<CMainScreen> homeScreen;
}  // namespace

void createHomeScreen(std::string_view title) {
    const auto task = UIProcess::running();
    if (!task) return;
    os::Lock lock(task->sync());
    auto screen = std::make_unique<CMainScreen>(title);
    task->ui().setHomeScreen(screen.get());
    homeScreen = std::move(screen);
}

std::string brakeLineAlarm() {
    return CMainScreen::brakeLineAlarm();
}

}  // namespace ui
