/*
 * Puts one mutex around a derived screen's painting and key handling, so `write` and `onKey` of
 * the same screen do not overlap. `getText` collects what `write` streams out, and `MsgKey` runs
 * `onKey` before the base window sees the key. The free functions give the derived screens common
 * status text and the switch to hand control.
 */
#include "ui/regulators/regulator_screen.h"

#include "drivers/layer/section_state.h"
#include "facades/controller.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "sensors/electric/traction_device_info.h"
#include "ui/driving/main_screen.h"
#include "ui/regulators/regulator_frame.h"

namespace ui::regulators {

RegulatorScreen::RegulatorScreen(std::string_view title, std::string_view mutexLabel, bool guarded)
    : CUITextWindow(title, ""), _mutex(mutexLabel), _guarded(guarded) {}

RegulatorScreen::~RegulatorScreen() = default;

std::string RegulatorScreen::getText() {
    if (_guarded && !driver::isSectionDefined()) return std::string("СЕКЦИЯ НЕ ОПРЕДЕЛЕНА"_cp);
    os::Lock lock(_mutex);
    std::ostringstream out;
    write(out);
    return out.str();
}

bool RegulatorScreen::MsgKey(UserInterface& ui, Key key) {
    // The section is not tested here, so keys reach `onKey` even while the notice is shown. The
    // lock lasts through the base window's processing too.
    os::Lock lock(_mutex);
    onKey(key);
    return CUITextWindow::MsgKey(ui, key);
}

void statusLine(std::ostream& out, std::string_view title) {
    CMainScreen::printStatusLine(out, title);
}

std::string schemeLine(std::string_view prefix, bool fieldFlag) {
    const sensors::TractionDeviceInfo& info = sensors::theTractionDeviceInfo();
    // Scheme 2 in automatic with a limited field current and prefix "Cr:" gives "Cr:T BU:A If:L ".
    std::string line = schemeMark(prefix, static_cast<int>(info.electroBrakeScheme())) + buAutoMark(info.isBuAuto());
    if (fieldFlag) line += fieldLimitMark(info.isFieldCurrentLimited());
    return line;
}

void leaveAutomatic() {
    if (controller::isAuto()) controller::switchOff(true);
}

}  // namespace ui::regulators
