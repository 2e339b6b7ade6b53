// The main menu and the building of the whole tree.
#include <exception>

#include "facades/rt.h"
#include "kernel/error.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "ui/core/items.h"
#include "ui/core/ui_process.h"
#include "ui/diagnostics/brake_pipe_density_screen.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"
#include "ui/menus/menu_table.h"
#include "ui/recorder/rwo_screens.h"

namespace ui {

namespace {

std::unique_ptr<CUIScreen> mainMenuForRole() {
    if (rt::isSlave()) return std::make_unique<CUILangMenu>("Меню ведомого"_cp, 2);
    if (rt::isMaster()) return std::make_unique<CUILangMenu>("Меню ведущего"_cp, 3);
    return std::make_unique<CUILangMenu>("Главное меню"_cp, 1);
}

void fillMainMenu(CUIScreen& main) {
    addRows(main,
            {
                built(createSettingsMenu),
                built(createDiagnosticsMenu),
                {.spec = {"Кнопочный контроллер"_cp, 5}, .make = entry::pushButtonController, .shortcut = Key::Digit7},
                built([](CUIScreen& menu) { createBrakeTestsMenu(menu, "Доп. функции"_cp); }),
                built(createScheduleMenu),
                built(createInformationMenu),
                built(createDebugMenu),
                built([](CUIScreen& menu) { createRwoMenu(menu, "Регистратор"_cp); }),
            });
}

}  // namespace

void createMainMenu() {
    const std::shared_ptr<UIProcess> process = UIProcess::running();
    if (!process) return;
    // The wizard may rebuild the tree while the task runs: build under the task's lock, the old tree gone first.
    os::Lock lock(process->sync());
    UserInterface& ui = process->ui();
    ui.clearScreens();
    std::unique_ptr<CUIScreen> main = mainMenuForRole();
    CUIScreen& root = *main;
    ui.setMainMenu(std::move(main));
    try {
        fillMainMenu(root);
    } catch (const char*) {
        throw;
    } catch (...) {
        throw "Unknown Exception in UI";
    }
    ui.goHome();
}

}  // namespace ui
