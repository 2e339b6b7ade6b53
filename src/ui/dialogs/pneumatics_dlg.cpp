/*
 * Converts the brake settings between pascals and the fields' tenths of an atmosphere. open()
 * raises the stored lap time to what the train's length demands and fills the fields from the
 * settings; accept() starts from a fresh copy, so members without a field keep their values. A
 * stage that does not fit is stored at its limit before open() runs again, because open() shows
 * what the settings hold. The curves are recalculated and writeBrakeSettings() is reached only
 * when both stages fit.
 */
#include "ui/dialogs/pneumatics_dlg.h"

#include <algorithm>
#include <cmath>

#include "controller/settings/brake_settings.h"
#include "facades/controller.h"
#include "facades/virtrt.h"
#include "integrator/train/train.h"
#include "kernel/util/cp1251.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "ui/core/saved_change.h"
#include "ui/core/user_interface.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

constexpr int kPopupLife = 3;            // paints
constexpr double kPaPerTenth = 10000.0;  // Pa in a tenth of an atmosphere
constexpr double kLapTimeBase = 3.0;     // s
constexpr double kLapTimePerCoach = 0.04;

// These numbers are the ones after "@" in the mask text of open(); changing one side alone would
// tie a value to the wrong place on the screen.
enum Field : std::uint16_t {
    FirstWhole = 1,
    FirstTenths = 2,
    Overshoot = 3,
    ReleaseTime = 4,
    SecondWhole = 5,
    SecondTenths = 6,
    LapTime = 7
};

/// Whole tenths of an atmosphere, rounded once so that the whole and the tenths fields never disagree.
int tenths(double pa) {
    // 57000 Pa gives 5.7 + 0.5, floored to 6 tenths. Finiteness is tested before the cast, since
    // converting NaN or infinity to int is undefined.
    const double t = std::floor(pa / kPaPerTenth + 0.5);
    return std::isfinite(t) ? static_cast<int>(std::clamp(t, 0.0, 1000.0)) : 0;
}

int rounded(double x, int lowest, int highest) {
    const double r = std::floor(x + 0.5);
    return std::isfinite(r) ? static_cast<int>(std::clamp(r, 1.0 * lowest, 1.0 * highest)) : lowest;
}

/// The shortest lap time the train allows: 3 s and 0.04 s a coach.
double trainLapTime() {
    return kLapTimeBase + kLapTimePerCoach * integrator::train::single().getCoachCount();
}

/// A stage from its whole and tenths fields, counted in integer tenths; out of limits it is held to the limit.
/// @return false when it had to be held
bool stage(int whole, int tenthsField, double lowest, double highest, double& pa) {
    // Fields 0 and 7 make 70000 Pa. The exact comparison below works because clamp returns an
    // entered value within the limits, ends included, unaltered.
    const double entered = (whole * 10 + tenthsField) * kPaPerTenth;
    pa = std::clamp(entered, lowest, highest);
    return pa == entered;
}

}  // namespace

CPneumaticsDlg::CPneumaticsDlg(std::string_view title, std::string_view text, std::uint16_t id)
    : CUIMultyValueDialog(title, id, text, kDriverMode) {}

void CPneumaticsDlg::open() {
    setMaskText(
        "Пневматика: \n перв. ступень :@1^1.@2^1 \n след. ступень :@5^1.@6^1 \n Завышение     :0.@3^1 \n Время "
        "мин.пер.:@7^2\n Время отпуска :@4^4 "_cp);
    controller::BrakeSettings b = controller::brakeSettings();
    const double m = trainLapTime();
    // With 50 coaches the train needs 3 + 0.04 x 50 = 5 s, so a stored 4 s becomes 5 s in the
    // settings on opening, before anything is accepted.
    if (m >= b.minLapTime) {
        b.minLapTime = m;
        controller::setBrakeSettings(b);
    }
    if (virtrt::virtrtmode()) virtrt::syncPtVl();

    const int first = tenths(b.firstStep);
    const int second = tenths(b.secondStep);
    setValue(std::make_unique<CUIIntValue>(FirstWhole, std::min(first / 10, 1), 0, 1));
    // The pair tops out at 1.9: 23 tenths open as 1 and 9, while 7 tenths open as 0 and 7.
    setValue(std::make_unique<CUIIntValue>(FirstTenths, first / 10 > 1 ? 9 : first % 10, 0, 9));
    // The whole part can only be 0, yet it needs its field because accept() reads it.
    setValue(std::make_unique<CUIIntValue>(SecondWhole, 0, 0, 0));
    setValue(std::make_unique<CUIIntValue>(SecondTenths, std::min(second, 6), 0, 6));
    setValue(std::make_unique<CUIIntValue>(Overshoot, std::min(tenths(b.razradka), 9), 0, 9));
    setValue(std::make_unique<CUIIntValue>(LapTime, rounded(b.minLapTime, 3, 30), 3, 30));
    // A stored time under the bound opens at the bound, and accepting then stores that: 10 s
    // becomes 25 s unless the weight test holds.
    const int lowestRelease = storage::train::isWeightAbove500t() ? 1 : 25;
    setValue(std::make_unique<CUIIntValue>(ReleaseTime, rounded(b.lastCoachReleaseTime, lowestRelease, 180),
                                           lowestRelease, 180));
}

void CPneumaticsDlg::accept() {
    controller::BrakeSettings b = controller::brakeSettings();
    const bool firstFits = stage(getIntValue(FirstWhole), getIntValue(FirstTenths), controller::kFirstStepMin,
                                 controller::kFirstStepMax, b.firstStep);
    if (!firstFits) {
        controller::setBrakeSettings(b);
        messageBox("Внимание"_cp, "Перв. ступ. ошиб."_cp, kPopupLife, 0, 0, 0);
        open();
        return;
    }
    const bool secondFits = stage(getIntValue(SecondWhole), getIntValue(SecondTenths), controller::kSecondStepMin,
                                  controller::kSecondStepMax, b.secondStep);
    // Stored before the check, so the first stage is kept even when the second had to be held.
    controller::setBrakeSettings(b);
    if (!secondFits) {
        messageBox("Внимание"_cp, "Втор. ступ. ошиб."_cp, kPopupLife, 0, 0, 0);
        open();
        return;
    }
    b.razradka = getIntValue(Overshoot) * kPaPerTenth;
    const double m = trainLapTime();
    // The unrounded train time wins over a field that was rounded down: 60 coaches need 5.4 s, the
    // field shows 5, and 5.4 is stored.
    b.minLapTime = m >= getIntValue(LapTime) ? m : getIntValue(LapTime);
    b.lastCoachReleaseTime = getIntValue(ReleaseTime);
    controller::setBrakeSettings(b);
    open();
    storage::recalcIntegratorCurves(false, 0.0, 0.0);
    if (virtrt::virtrtmode()) virtrt::syncPtVl();
    controller::writeBrakeSettings();
    confirmSaved({ChangedFile::Settings},
                 [] { messageBox("Подтверждение"_cp, "Параметры торможения сохранены"_cp, kPopupLife, 0, 0, 0); });
}

}  // namespace ui

namespace ui::entry {
std::unique_ptr<CUIScreen> pneumaticsDlg(const ScreenSpec& spec) {
    return std::make_unique<CPneumaticsDlg>(spec.title, "", 0);
}
}  // namespace ui::entry
