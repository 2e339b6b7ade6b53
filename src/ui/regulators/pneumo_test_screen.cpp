/*
 * Paints a page of live brake readings and turns digit keys into brake device commands. Each call
 * of `getText` reads the sensors and the device afresh, and returns a short notice in place of the
 * page when the connection or the section is missing. `MsgKey` looks the key up in a constant
 * table, sends the matching command, then passes the key to the base window. The class adds no
 * state of its own, so painting and keys do not depend on each other's order.
 */
#include "ui/regulators/pneumo_test_screen.h"

#include <sstream>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "condevs/text/si_text.h"
#include "drivers/layer/section_state.h"
#include "facades/condevs.h"
#include "facades/sensors.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "sensors/pneumatic/kkm_sensor.h"
#include "sensors/sensors.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/driving/main_screen.h"
#include "ui/regulators/regulator_frame.h"

namespace ui {

namespace {

using regulators::glyph;
using Kind = condevs::PneumoCmd::Kind;

constexpr std::uint32_t kNoSectionText = 108;
constexpr std::size_t kPositionWidth = 13;

std::string atm(double pressure) {
    return si::asString_atm(pressure, 4, 2, false);
}

// One table row: the key, what it sends, and whether the row is ignored while the control devices
// are not connected.
struct KeyCommand {
    Key key;
    condevs::PneumoCmd command;
    bool needsConnection;
};
// The second number of a command is a pressure at 100000 per atm, so 450000.0 is 4.5 atm. Digits 1
// and 5 share a kind and differ in this number and in the connection rule. A key without a row
// sends nothing.
constexpr KeyCommand kCommands[] = {
    {Key::Digit1, {Kind::QuietStep, 0.0}, true},          {Key::Digit2, {Kind::Lap, 0.0}, true},
    {Key::Digit3, {Kind::QuietRelease, 0.0}, true},       {Key::Digit4, {Kind::Running, 0.0}, true},
    {Key::Digit5, {Kind::QuietStep, 450000.0}, false},    {Key::Digit6, {Kind::QuietStep, 410000.0}, false},
    {Key::Digit7, {Kind::QuietRelease, 540000.0}, false},
};

}  // namespace

CScrPneumoTest::CScrPneumoTest(std::string_view title, std::uint32_t langId) : CUILangTextWindow(title, langId) {}

std::string CScrPneumoTest::resultLine(std::string_view positionName, int source) {
    // The cut happens here, and the resize below then only pads. With both, the source's text
    // starts in the same column for short and long names.
    std::string name(positionName.substr(0, kPositionWidth));
    name.resize(kPositionWidth, ' ');
    std::ostringstream out;
    out << "с:"_cp << name << " И:"_cp << condevs::resultingPosSourceText(source);
    return out.str();
}

std::string CScrPneumoTest::getText() {
    // The connection is tested first, so its notice shows when the section is missing too.
    if (!condevs::isconnected()) return "DICOINNECTED (K9)";
    if (!driver::isSectionDefined()) return lang::getString(kNoSectionText);
    condevs::IPneumoBrk& device = *condevs::pneumoBdu::getDevice();
    using consts::OwnSection;
    std::ostringstream out;
    // Each flag has a fixed place and shows a dot when clear: with only the second one set, the
    // brackets hold ".т.".
    out << "УР ТМ ТЦ ГР ["_cp << (sensors::misc::isMachinistIntervention() ? "М"_cp : ".")
        << (sensors::misc::isTM() ? "т"_cp : ".") << (sensors::misc::isEPK() ? "к"_cp : ".") << "]\n";
    out << atm(sensors::pressure::Pers()) << " " << atm(sensors::pressure::Plin(OwnSection)) << " "
        << atm(sensors::pressure::Pcyl(OwnSection)) << " " << atm(sensors::pressure::Pmrs()) << "\n";
    // The factor 3.6 turns m/s into km/h: 10 m/s prints as 36.
    out << "З:"_cp << atm(brake::thePneumoBrakeController().getPzar()) << " с:"_cp
        << util::format("%2.0f", sensors::dps::v() * 3.6) << "\n";
    out << CMainScreen::brakeLineAlarm() << device.stateEX().asString() << " "
        << sensors::kkm::positionAsString(sensors::kkm::position()) << "\n";
    // The line above names the position read from the sensor, this one the position the device
    // reports as resulting. Both go through the same naming function, so they can be compared
    // directly.
    out << resultLine(sensors::kkm::positionAsString(device.resultingPos()), device.resultingPosSource()) << "\n";
    out << " " << glyph(1) << " торм   "_cp << glyph(5) << " ступень\n"_cp;
    out << " " << glyph(2) << " перекр "_cp << glyph(6) << " ступ 2 \n"_cp;
    out << " " << glyph(3) << " отпуск "_cp << glyph(7) << " завышен\n"_cp;
    out << " " << glyph(4) << " поездн "_cp << glyph(8) << " экстр  "_cp;
    return out.str();
}

bool CScrPneumoTest::MsgKey(UserInterface& ui, Key key) {
    for (const KeyCommand& entry : kCommands) {
        if (entry.key != key) continue;
        if (!entry.needsConnection || condevs::isconnected()) condevs::pneumoBdu::operate(entry.command);
    }
    // The base window gets the key whether or not a command was sent for it.
    return CUILangTextWindow::MsgKey(ui, key);
}

}  // namespace ui
