/*
 * Builds its mask and fields for the current mode: two limits in the ordinary modes, and two more
 * values, each split into a whole and a fraction field, in the extended ones. accept() joins the
 * fractions again and passes the values to the controller, except the brake curve margin, which
 * stays in an atomic variable of this module for another thread to read.
 */
#include "ui/dialogs/traction_limits_dlg.h"

#include <atomic>
#include <cmath>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/to_int.h"
#include "ui/core/saved_change.h"
#include "ui/core/user_interface.h"
#include "ui/dialogs/field_numbers.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

using fields::rounded;
using fields::split;

constexpr int kPopupLife = 3;  // paints
constexpr double kKmhPerMs = 3.6;
constexpr double kNPerKN = 1000.0;

// The numbers match the "@" marks of the mask; 4, 5, 10 and 11 appear only in the part that open()
// adds in the extended modes.
enum Field : std::uint16_t {
    CoefWhole = 4,
    CoefThousandths = 5,
    MaxFraction = 6,
    ForceLimit = 7,
    MarginWhole = 10,
    MarginTenths = 11,
};
constexpr int kMaxFraction = 3;
constexpr int kCoefWholeMax = 999;
constexpr int kMarginWholeMax = 5;  // km/h

/// m/s; read by the controller's thread.
std::atomic<double> gBrakeCurveMargin{0.0};

bool extended() {
    return (getMode() & kExtendedBit) != 0;
}

}  // namespace

// Returns m/s, 0 until a margin is set. The atomic load means a reader gets either the old or the
// new value, never a mix of both.
double brakeCurveMargin() {
    return gBrakeCurveMargin.load();
}

void setBrakeCurveMargin(double margin) {
    gBrakeCurveMargin.store(margin);
}

CTractionLimitsDlg::CTractionLimitsDlg(std::string_view title, std::string_view text, std::uint16_t id)
    : CUIMultyValueDialog(title, id, text, kDriverMode) {}

void CTractionLimitsDlg::open() {
    const bool ext = extended();
    std::string mask{
        "  Ограничения тяги\nМакс. сила тяги:\t\t\t\t\t\t\t\n             @7^4 кН\t\t\t\t\t\t\t\nМакс. шунт:  @6^1 \t\t\t  \n"_cp};
    if (ext) {
        mask += std::string("Уставка конт. сети:\t\t\t\t  \n           @4^3"_cp) + "." + "@5^3 ";
        mask += std::string("\nУставка скорости:\t\t\t\t  \n           @10^1"_cp) + "." + "@11^1 ";
    }
    setMaskText(mask);
    // Each opening builds the fields anew, so that a field of the extended modes does not outlive them.
    clearValues();
    // The setting is in newtons, the field in whole kN, so accepting drops any part of a kN that
    // the field could not show.
    setValue(std::make_unique<CUIIntValue>(ForceLimit, rounded(controller::driverForceLimit() / kNPerKN), 0,
                                           util::toInt<int>(controller::kForceLimitMax / kNPerKN)));
    // Rounded to whole volts, 3000.4 to 3000; accept() hands this figure back.
    _voltage = std::floor(controller::getUUst() + 0.5);
    setValue(std::make_unique<CUIIntValue>(MaxFraction, controller::getMaxFr(), 0, kMaxFraction));
    if (!ext) return;
    const auto [coefWhole, coefThousandths] = split(controller::getUCatTrCoef(), 1000);
    setValue(std::make_unique<CUIIntValue>(CoefWhole, coefWhole, 0, kCoefWholeMax));
    setValue(std::make_unique<CUIIntValue>(CoefThousandths, coefThousandths, 0, 999));
    const auto [marginWhole, marginTenths] = split(brakeCurveMargin() * kKmhPerMs, 10);
    setValue(std::make_unique<CUIIntValue>(MarginWhole, marginWhole, 0, kMarginWholeMax));
    setValue(std::make_unique<CUIIntValue>(MarginTenths, marginTenths, 0, 9));
}

void CTractionLimitsDlg::accept() {
    controller::setDriverForceLimit(getIntValue(ForceLimit) * kNPerKN);
    // Comes after the new force limit is set, so the synchronisation runs with it in place.
    if (rt::isSlave() || virtrt::virtrtmode()) rt::syncTrUst();
    controller::setUUst(_voltage);
    controller::setMaxFr(getIntValue(MaxFraction));
    // The fields of the extended modes exist only when the dialog opened in one.
    if (extended() && findValue(CoefWhole) != nullptr) {
        // The mode is tested again at acceptance: if the extended mode was left while the dialog
        // stood open, coefficient and margin stay as they were. Fields 1 and 25 make 1.025.
        controller::setUCatTrCoef(getIntValue(CoefWhole) + getIntValue(CoefThousandths) / 1000.0);
        // Fields 2 and 5 make 25 tenths, 2.5 km/h, stored as about 0.694 m/s; the field ranges
        // allow at most 5.9 km/h.
        setBrakeCurveMargin((getIntValue(MarginWhole) * 10 + getIntValue(MarginTenths)) / 10.0 / kKmhPerMs);
    }
    confirmSaved({ChangedFile::Settings}, [] {
        messageBox("Подтверждение"_cp, "Ограничения тяги изменены и записаны"_cp, kPopupLife, 0, 0, 0);
    });
}

}  // namespace ui

namespace ui::entry {
std::unique_ptr<CUIScreen> tractionLimitsDlg(const ScreenSpec& spec) {
    return std::make_unique<CTractionLimitsDlg>(spec.title, "", 0);
}
}  // namespace ui::entry
