/*
 * Creates the test menu, attaches it to the parent and appends the test screens and the
 * coefficient submenu in the order written. Ownership passes down through unique pointers, from
 * the parent to the menu and from the menu to its screens.
 */
#include "ui/regulators/regulator_menu.h"

#include <memory>

#include "kernel/util/cp1251.h"
#include "ui/core/screen.h"
#include "ui/regulators/force_regul_screens.h"
#include "ui/regulators/manual_traction_screen.h"
#include "ui/regulators/pneumo_test_screen.h"
#include "ui/regulators/recup_regul_screen.h"
#include "ui/regulators/regul_params_menu.h"
#include "ui/regulators/sand_test_screen.h"

namespace ui {

namespace {
constexpr std::uint32_t kPneumaticsTitle = 107;
}

void createRegulatorMenu(CUIScreen& parent, std::string_view title) {
    // The parent owns the menu from here on, and the reference it returns is used to fill it.
    CUIMenu& menu = *parent.addChild(std::make_unique<CUIMenu>(title, 0, kDriverMode));
    menu.addChild(std::make_unique<CUiManualAnalogTraction>("ТЯГА->РЕКУПЕРАЦИЯ"_cp, true));
    menu.addChild(std::make_unique<CRecupRegulCtrl>("РЕГУЛЯТОР РЕКУП"_cp));
    menu.addChild(std::make_unique<CScrPneumoTest>("ПНЕВМАТИКА"_cp, kPneumaticsTitle));
    menu.addChild(std::make_unique<CScrVORASandTest>("ПЕСОК"_cp));
    // This call builds a whole submenu and appends it itself, so its place among the calls sets
    // its place among the children.
    createRegulParamsMenu(menu, "РЕГУЛЯТОР ТЯГИ"_cp);
    menu.addChild(std::make_unique<CTractionRegulCtrl>("РЕГУЛЯТОР ТЯГИ  2"_cp));
    menu.addChild(std::make_unique<CRecupRegulatorCtrl>("РЕГУЛЯТОР РЕКУП 2"_cp));
}

}  // namespace ui
