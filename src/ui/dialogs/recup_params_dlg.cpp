/*
 * Shows three brake values in the driver's units and stores them back in the controller's. Speed
 * margin and time travel in the BrakeSettings record, the armature current through its own getter
 * and setter. accept() sets all three before it writes the settings and calls the synchronising
 * functions, so those run after the new values are in place.
 */
#include "ui/dialogs/recup_params_dlg.h"

#include <algorithm>
#include <cmath>

#include "controller/settings/brake_settings.h"
#include "facades/controller.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "kernel/util/cp1251.h"
#include "ui/core/saved_change.h"
#include "ui/core/user_interface.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

constexpr int kPopupLife = 3;  // paints
constexpr double kKmhPerMs = 3.6;

// The numbers match the "@" marks in the mask text of open().
enum Field : std::uint16_t { DeltaSpeed = 1, PneumoTime = 2, IarmMax = 3 };
constexpr int kDeltaSpeedMax = 9;  // km/h
constexpr int kPneumoTimeMin = 3;  // s
constexpr int kPneumoTimeMax = 99;
constexpr int kIarmMax = 1200;  // A

/// Rounded to a whole number and held to the field's range, so that the dialog opens acceptable.
int shown(double x, int lowest, int highest) {
    // A stored time of 0.5 s rounds to 1 and is raised to 3; NaN or infinity opens at the lowest
    // value.
    const double r = std::floor(x + 0.5);
    return std::isfinite(r) ? static_cast<int>(std::clamp(r, 1.0 * lowest, 1.0 * highest)) : lowest;
}

}  // namespace

CRecupParamsDlg::CRecupParamsDlg(std::string_view title, std::string_view text, std::uint16_t id)
    : CUIMultyValueDialog(title, id, text, kDriverMode) {}

void CRecupParamsDlg::open() {
    setMaskText("Рекуперация: \nПогрешн. (кмч): @1^1 \nВремя ПТ(сек):  @2^2 \nIяк. макс(A):   @3^4\n"_cp);
    const controller::BrakeSettings b = controller::brakeSettings();
    // The field holds whole km/h, so accepting an untouched dialog may shift the setting: 1 m/s is
    // 3.6 km/h, opens as 4 and is stored as about 1.11 m/s.
    setValue(std::make_unique<CUIIntValue>(DeltaSpeed, shown(b.electroDeltaSpeed * kKmhPerMs, 0, kDeltaSpeedMax), 0,
                                           kDeltaSpeedMax));
    setValue(std::make_unique<CUIIntValue>(PneumoTime, shown(b.electroPneumoTime, kPneumoTimeMin, kPneumoTimeMax),
                                           kPneumoTimeMin, kPneumoTimeMax));
    setValue(std::make_unique<CUIIntValue>(IarmMax, shown(controller::getEL_BR_IarmMax(), 0, kIarmMax), 0, kIarmMax));
}

void CRecupParamsDlg::accept() {
    // Taken afresh so that the record's other members go back as they are now.
    controller::BrakeSettings b = controller::brakeSettings();
    b.electroDeltaSpeed = getIntValue(DeltaSpeed) / kKmhPerMs;
    b.electroPneumoTime = getIntValue(PneumoTime);
    controller::setBrakeSettings(b);
    controller::setEL_BR_IarmMax(getIntValue(IarmMax));
    controller::writeBrakeSettings();
    // A slave makes only this call; virtual coupling mode makes it too and adds the two below.
    if (rt::isSlave() || virtrt::virtrtmode()) links::syncIUstElBrAsI();
    if (virtrt::virtrtmode()) {
        virtrt::syncElBrUst();
        virtrt::syncElBrPar();
    }
    confirmSaved({ChangedFile::Settings},
                 [] { messageBox("Подтверждение"_cp, "Параметры рекуперации сохранены"_cp, kPopupLife, 0, 0, 0); });
}

}  // namespace ui

namespace ui::entry {
std::unique_ptr<CUIScreen> recupParamsDlg(const ScreenSpec& spec) {
    return std::make_unique<CRecupParamsDlg>(spec.title, "", 0);
}
}  // namespace ui::entry
