/*
 * Shows the emulator's speed in km/h and sets it from the number entered. The emulator itself
 * works in m/s, so the value is converted once on the way in and once on the way out.
 */
#include "ui/dialogs/emul_speed_dlg.h"

#include "drivers/emulator/train_emulator.h"
#include "facades/storage.h"
#include "kernel/util/cp1251.h"
#include "ui/core/lang.h"
#include "ui/core/user_interface.h"
#include "ui/dialogs/field_numbers.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

constexpr std::uint32_t kTitleId = 31;
constexpr std::uint16_t kSpeed = 1;
constexpr double kKmhPerMs = 3.6;
constexpr int kPopupLife = 2;  // paints

// Rounding matters for the round trip: 50 km/h is stored as 13.888... m/s, and truncating the
// product could show 49.
int roundedKmh(double v) {
    return fields::rounded(v * kKmhPerMs);
}

}  // namespace

CEmulSpeedDlg::CEmulSpeedDlg(std::string_view title, std::string_view text, std::uint16_t id)
    : CUILangValueDialog(title, kTitleId, id, text, kDriverMode) {}

// Both language versions must keep the same field number, as only one value is set.
void CEmulSpeedDlg::open() {
    setMaskText(lang::getLanguage() == lang::kEnglish ? std::string("Emulate speed:\n\n      @1^2 km/hr \n")
                                                      : std::string("Эмулировать скорость:\n\n      @1^2 км/ч \n"_cp));
    setValue(std::make_unique<CUIIntValue>(kSpeed, roundedKmh(TrainEmu::trainEmulator().getV()), 0,
                                           roundedKmh(storage::getMaxVelocity())));
}

void CEmulSpeedDlg::accept() {
    // The divisor is a double, so the fraction survives: 50 / 3.6 is 13.888..., not 13.
    TrainEmu::trainEmulator().setV(getIntValue(kSpeed) / kKmhPerMs);
    UserInterface::message("Подтверждение"_cp, " скорость изм."_cp, kPopupLife, 1, 1, 0);
}

}  // namespace ui

namespace ui::entry {
std::unique_ptr<CUIScreen> emulSpeedDlg(const ScreenSpec& spec) {
    return std::make_unique<CEmulSpeedDlg>(spec.title, "", 0);
}
}  // namespace ui::entry
