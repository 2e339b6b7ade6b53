/*
 * Lets the brake release and second-step settings be edited in service mode, and shows the
 * pneumatic brake's status text in any mode. open() splits the stored settings into small
 * whole-number fields, getText() places those fields in the text, and accept() joins them again,
 * installs the settings and writes them.
 */
#include "ui/manual/brake_params_dlg.h"

#include <cmath>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "controller/settings/brake_settings.h"
#include "facades/controller.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/to_int.h"
#include "ui/core/saved_change.h"
#include "ui/core/user_interface.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

constexpr std::uint8_t kServiceBit = 32;
constexpr double kKmh = 1.0 / 3.6;              // m/s
constexpr double kPascalsPerStepUnit = 1000.0;  // Pa per hundredth of an atm

bool inServiceMode() {
    return (UserInterface::getMode() & kServiceBit) != 0;
}

/// Whole units and tenths of a value, rounded to tenths first so that 2.99999 opens as 3 and 0.
std::pair<int, int> wholeAndTenths(double value) {
    // 2.96 becomes 30 tenths and so 3 and 0; splitting before rounding could give 2 and 10.
    const int tenths = util::toInt<int>(std::floor(value * 10.0 + 0.5));
    return {tenths / 10, tenths % 10};
}

}  // namespace

CBrakeParamsDlg::CBrakeParamsDlg(std::string_view title) : CUIMultyValueDialog(title, 0, {}, kDriverMode) {}

void CBrakeParamsDlg::open() {
    if (!inServiceMode()) return;
    const controller::BrakeSettings settings = controller::brakeSettings();
    // The setting is in m/s and the fields in km/h: about 0.694 m/s opens as 2 and 5.
    const auto [speedWhole, speedTenths] = wholeAndTenths(settings.releaseDeltaSpeed / kKmh);
    const auto [forceWhole, forceTenths] = wholeAndTenths(settings.releaseForceCoef);
    setValue(std::make_unique<CUIIntValue>(SpeedWhole, speedWhole, 0, 5));
    setValue(std::make_unique<CUIIntValue>(SpeedTenths, speedTenths, 0, 9));
    setValue(std::make_unique<CUIIntValue>(ForceWhole, forceWhole, 0, 5));
    setValue(std::make_unique<CUIIntValue>(ForceTenths, forceTenths, 0, 9));
    setValue(std::make_unique<CUIIntValue>(
        SecondStep, util::toInt<int>(std::floor(settings.secondStep2 / kPascalsPerStepUnit + 0.5)), 0, 99));
}

void CBrakeParamsDlg::accept() {
    // The mode is tested again because it may have changed since open(). SecondStep is the last
    // field open() creates, so its presence means that all five exist.
    if (!inServiceMode() || findValue(SecondStep) == nullptr) return;
    // Starting from the current settings keeps the members this dialog does not edit.
    controller::BrakeSettings settings = controller::brakeSettings();
    settings.releaseDeltaSpeed = (getIntValue(SpeedWhole) + getIntValue(SpeedTenths) * 0.1) * kKmh;
    settings.releaseForceCoef = getIntValue(ForceWhole) + getIntValue(ForceTenths) * 0.1;
    settings.secondStep2 = getIntValue(SecondStep) * kPascalsPerStepUnit;
    // Installed before the write, which takes no argument and so cannot be handed the new values.
    controller::setBrakeSettings(settings);
    controller::writeBrakeSettings();
    confirmSaved({ChangedFile::Settings},
                 [] { UserInterface::message("Подтверждение"_cp, "Параметры торможения сохранены"_cp, 3, 0, 0, 0); });
}

std::string CBrakeParamsDlg::getText() {
    std::string text = brake::thePneumoBrakeController().statusText() + "\n";
    if (inServiceMode()) text += std::string("dv:@1^1.@2^1 кмч P2ст0.@5^2 \nkF отп:@3^1.@4^2 "_cp);
    return text;
}

}  // namespace ui

namespace ui::entry {

std::unique_ptr<CUIScreen> brakeParamsDlg(const ScreenSpec& spec) {
    return std::make_unique<CBrakeParamsDlg>(spec.title);
}

}  // namespace ui::entry
