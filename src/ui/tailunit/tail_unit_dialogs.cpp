/*
 * Lets the driver set the number and channel of the tail brake unit. Opening loads the unit's
 * present value into the single field; accepting hands the new one to the unit first and then
 * stores it with a popup. The unit is looked up afresh at each call, since it may be absent.
 */
#include "ui/tailunit/tail_unit_dialogs.h"

#include <memory>

#include "drivers/bhv/bhv_device.h"
#include "drivers/layer/section_state.h"
#include "facades/ui.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "ui/core/values.h"

namespace ui {

namespace {

using driver::bhv::BhvDevice;

constexpr const char* kSection = "BHV";
// Must match the number after "@" in both masks, which places the field in the text.
constexpr std::uint16_t kField = 1;
constexpr int kPopupLife = 3;  // paints

constexpr std::string_view kNumberMask =
    "Введите номер БХВ: \t\t\t\t\t\t\t\t\n     \t\t\t\t\t\t\t\t\n     \t\t\t\t\t\t\t\t\n  @1^4 \t\t\t\t\t\t\t\t\n     "
    "\t\t\t\t\t\t\t\t\nТип БХВ: "_cp;
constexpr std::string_view kChannelMask =
    "Введите номер канала БХВ: \t\t\t\t\t\t\t\t\n     \t\t\t\t\t\t\t\t\n     \t\t\t\t\t\t\t\t\n  @1^4 \t\t\t\t\t\t\t\t\n"_cp;

/// The single line of a dialog that has nothing to set, or an empty text when it has.
std::string missingText(const BhvDevice::Pointer& unit) {
    // The order matters: with neither a section nor a unit, the request for the cartridge is
    // shown.
    if (!driver::isSectionDefined()) return std::string("ВСТАВЬТЕ КАРТРИДЖ"_cp);
    if (!unit) return std::string("БХВ ВЫКЛЮЧЕН"_cp);
    return {};
}

/// A confirmed dialog leads where its menu's own open target led.
void keepParentsTarget(CUIScreen& dialog) {
    // Without a parent the dialog's own target stays as it is.
    if (const CUIScreen* parent = dialog.getParent()) dialog.setChild(parent->getChild(), false);
}

/// Stores a confirmed setting and tells the driver.
void store(const char* key, int value) {
    kernel::mainSettings().setInt(kSection, key, value);
    kernel::saveSettingsDelayed();
    ui::messageBox("Хорошо"_cp, "параметры изменены"_cp, kPopupLife, 0, 0, 0);
}

}  // namespace

// ---- "Номер БХВ" ----

CBhvNumberDlg::CBhvNumberDlg(std::string_view title, std::uint8_t mask)
    : CUIMultyValueDialog(title, 0, kNumberMask, mask) {}

void CBhvNumberDlg::open() {
    keepParentsTarget(*this);
    const BhvDevice::Pointer unit = BhvDevice::instance();
    const int address = unit ? unit->getAddress() : 0;
    // The unit's "no address" value is shown as 0, as is a missing unit, so the field starts
    // within 0 to 9999.
    setValue(std::make_unique<CUIIntValue>(kField, address == BhvDevice::kNoAddress ? 0 : address, 0, kHighestNumber));
}

void CBhvNumberDlg::accept() {
    const BhvDevice::Pointer unit = BhvDevice::instance();
    if (!unit) return;
    const int number = getIntValue(kField);
    unit->requestAddress(number);
    store("Address", number);
}

std::string CBhvNumberDlg::getText() {
    const BhvDevice::Pointer unit = BhvDevice::instance();
    if (std::string missing = missingText(unit); !missing.empty()) return missing;
    // The unit is certain here, because the missing text is empty only when there is one. Kind and
    // status are read at each call, and the kind completes the mask's last line.
    return std::string(kNumberMask) + unit->kindName() + "\t\t\t\t\t\t\t\t\n" + unit->getStatusLine();
}

// ---- "Номер канала" ----

CBhvChannelDlg::CBhvChannelDlg(std::string_view title, std::uint8_t mask)
    : CUIMultyValueDialog(title, 0, kChannelMask, mask) {}

void CBhvChannelDlg::open() {
    keepParentsTarget(*this);
    const BhvDevice::Pointer unit = BhvDevice::instance();
    if (!unit) {
        // Gives the field a harmless value; accepting without a unit returns before anything is
        // stored.
        setValue(std::make_unique<CUIIntValue>(kField, 0, 0, 1));
        return;
    }
    // The limits come from the unit in use, so they are asked for at each opening.
    const auto [lowest, highest] = unit->getChannelRange();
    setValue(std::make_unique<CUIIntValue>(kField, unit->getChannel(), lowest, highest));
}

void CBhvChannelDlg::accept() {
    const BhvDevice::Pointer unit = BhvDevice::instance();
    if (!unit) return;
    const int channel = getIntValue(kField);
    unit->requestChannel(channel);
    store("Channel", channel);
}

std::string CBhvChannelDlg::getText() {
    if (std::string missing = missingText(BhvDevice::instance()); !missing.empty()) return missing;
    return std::string(kChannelMask);
}

}  // namespace ui
