/*
 * Lays out the set-point table as text from values read afresh on each call, and passes a pressed
 * key first to the set-point steps and then to the base window. The screen keeps no copy of a
 * set-point, so a step shows up at the next paint. The slave's column is filled only on a master
 * whose link protocol is new enough.
 */
#include "ui/driving/setpoints_screen.h"

#include <cmath>

#include "facades/controller.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "kernel/util/text.h"
#include "ui/driving/main_screen.h"
#include "ui/driving/setpoint_keys.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

// 950000 N prints as "950" after a comma between the key glyphs; 1050000 N prints as "1050"
// without the comma, so the row keeps its width.
constexpr double kForceWithoutComma = 1000000.0;  // N: from here the force takes the comma's column

std::string str(std::string_view v) {
    return std::string(v);
}
std::string glyph(int digit) {
    return std::string(1, static_cast<char>(kDigitGlyph0 + digit));
}
std::string keys(int down, int up, std::string_view separator = ",") {
    return glyph(down) + std::string(separator) + glyph(up);
}
std::string whole(double v, int width) {
    // The width is a minimum, so a longer number is not cut. A NaN or infinite value prints as 0,
    // because `lround` has no defined result for it.
    return util::format("%*ld", width, std::isfinite(v) ? std::lround(v) : 0L);
}

}  // namespace

CSetpointsScr::CSetpointsScr(std::string_view title) : CUITextWindow(title, {}, true, kDriverMode) {}

bool CSetpointsScr::MsgKey(UserInterface& ui, Key key) {
    // The result is dropped on purpose of the flow: a digit reaches the base window too, after its
    // step.
    setpointKeys::setpointScreenKey(setpointKeys::controllerSetpoints(), key);
    return CUITextWindow::MsgKey(ui, key);
}

std::string CSetpointsScr::getText() {
    const bool master = rt::isMaster();
    // Guards the remote set-point reads below; the protocol version is asked for only on a master.
    const bool slaveColumn = master && rt::protocolVersion() >= kSlaveColumnProtocol;
    std::string text = CMainScreen::stateMarks() + " " + str("УСТАВКИ"_cp) + "\n";
    text +=
        str("c: "_cp) + util::speedToString(sensors::dps::v(), 4, 0) + "  " + str("к: "_cp) +
        util::alignText(storage::formatKmPiket(storage::FindKmPiketByCoord(sensors::dps::x())), 7, util::Align::Left) +
        "\n";
    text += CMainScreen::tractionStateText() + (master ? "," + CMainScreen::printRadioLinkLine() : "") + "\n";
    text += (master ? str("    ведущий  ведомый"_cp) : "") + "\n";

    text += str("старт"_cp) + keys(1, 2) + whole(controller::getIUstStart(), 4) + str("А"_cp);
    if (slaveColumn) text += keys(1, 2) + whole(rt::remoteSetpoint(rt::RemoteSetpoint::IUstStart), 4);
    text += "\n" + str("езда "_cp) + keys(3, 4) + whole(controller::getIUst(), 4) + str("А"_cp);
    if (slaveColumn) text += keys(5, 6) + whole(rt::remoteSetpoint(rt::RemoteSetpoint::IUst), 4);
    // Read once, so that the separator and the number in this row come from the same value.
    const double force = controller::driverForceLimit();
    text += "\n" + str("сила "_cp) + keys(7, 8, force < kForceWithoutComma ? "," : "") + whole(force / 1000.0, 3) +
            str("кН"_cp);
    if (slaveColumn) text += keys(9, 0) + whole(rt::remoteSetpoint(rt::RemoteSetpoint::ForceLimit) / 1000.0, 4);
    return text + "\n";
}

namespace entry {
std::unique_ptr<CUIScreen> setpointsScr(const ScreenSpec& spec) {
    return std::make_unique<CSetpointsScr>(spec.title);
}
}  // namespace entry

}  // namespace ui
