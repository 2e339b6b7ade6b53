/*
 * Loads three controller set-points into whole-number fields when the dialog opens and hands all
 * three back when it is accepted. The controller is the only store: nothing is kept between open()
 * and accept() except the fields themselves.
 */
#include "ui/dialogs/current_setpoints_dlg.h"

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "kernel/util/cp1251.h"
#include "ui/core/user_interface.h"
#include "ui/dialogs/field_numbers.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

using fields::rounded;

constexpr int kPopupLife = 3;        // paints
// The shared lower limit of all three fields; the upper limits come from the controller.
constexpr int kLowestCurrent = 100;  // A

// These numbers are also the ones after "@" in the mask text, so both must be changed together.
enum Field : std::uint16_t { Start = 1, Running = 2, Dangerous = 3 };

}  // namespace

CCurrentSetpointsDlg::CCurrentSetpointsDlg(std::string_view title, std::string_view text, std::uint16_t id)
    : CUIMultyValueDialog(title, id, text, kDriverMode) {}

// Values are rounded to whole amperes, halves up: 449.5 opens as 450. Accepting without an edit
// therefore writes back the rounded number.
void CCurrentSetpointsDlg::open() {
    setMaskText("Уставки тока: \t\t\t \n старт:    @1^4 A \t\t\t \n езда :    @2^4 A \t\t\t \n макс :    @3^4 A \n"_cp);
    setValue(std::make_unique<CUIIntValue>(Start, rounded(controller::getIUstStart()), kLowestCurrent,
                                           rounded(controller::kIUstStartMax)));
    setValue(std::make_unique<CUIIntValue>(Running, rounded(controller::getIUst()), kLowestCurrent,
                                           rounded(controller::kIUstMax)));
    setValue(std::make_unique<CUIIntValue>(Dangerous, rounded(controller::getIUstDangerous()), kLowestCurrent,
                                           rounded(controller::kIUstDangerousMax)));
}

// Makes no range check of its own; the limits are those given to the fields in open().
void CCurrentSetpointsDlg::accept() {
    controller::setIUstStart(getIntValue(Start));
    controller::setIUst(getIntValue(Running));
    controller::setIUstDangerous(getIntValue(Dangerous));
    messageBox("Хорошо"_cp, "параметры изменены"_cp, kPopupLife, 0, 0, 0);
}

}  // namespace ui

namespace ui::entry {
std::unique_ptr<CUIScreen> currentSetpointsDlg(const ScreenSpec& spec) {
    return std::make_unique<CCurrentSetpointsDlg>(spec.title, "", 0);
}
}  // namespace ui::entry
