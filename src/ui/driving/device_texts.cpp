// The short texts of the traction and brake devices that fill fixed fields of the driving screens.
#include <cmath>

#include "brake/electro/electro_brake_recuper.h"
#include "brake/pneumo/pneumo_brake_controller.h"
#include "condevs/connection/connection.h"
#include "condevs/wheelslip/whlsp_grd.h"
#include "controller/functions.h"
#include "controller/settings/brake_settings.h"
#include "facades/brake.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/virtrt.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/time/calendar.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "sensors/inputs/misc_sensor.h"
#include "sensors/sensors.h"
#include "ui/core/user_interface.h"
#include "ui/driving/main_screen.h"

namespace ui {

namespace {
constexpr double kCylinderAlarm = 90000.0;  // Pa: above it the electric brake fights the pneumatic one
// Bit of the user interface mode that switches the traction text to its variant 1.
constexpr std::uint8_t kDetailBit = 1;

// Makes an owned string, so that texts can be joined with + and both arms of a conditional share
// one type.
std::string str(std::string_view v) {
    return std::string(v);
}
}  // namespace

// Puts the cylinder warning first, then a capital letter while the recuperation scheme is on or a
// small one while it is off, then the speed. Exactly 90000 Pa gives no warning yet.
std::string CMainScreen::electroBrakeText() {
    std::string text = sensors::pressure::Pcyl(consts::OwnSection) > kCylinderAlarm ? str("!Давл.ТЦ! "_cp) : "";
    text += condevs::recup::isSchemeOn() ? str("Р"_cp) : str("р"_cp);
    return text + util::speedToString(brake::electroBrake().shownVst(), 2, 0, true);
}

// Picks the text by priority: no connection, then a device that is not running, then a busy
// pneumatic brake with traction free, then the active electric brake, and last the traction
// itself. Two later steps may alter the choice.
std::string CMainScreen::tractionStateText() {
    std::string text = "---";
    // Read once, so that the branch taken and the text printed come from the same state.
    const auto device = condevs::pneumoBdu::stateEX();
    if (!condevs::isconnected()) {
        text = str("<выкл>"_cp);
    } else if (device.state == condevs::PneumoBrkState::Running) {
        const bool pneumoBusy = !brake::thePneumoBrakeController().isFree();
        // When traction is not free, a busy pneumatic brake does not take the field; the electric
        // brake or traction text is shown instead.
        if (pneumoBusy && condevs::traction::isFree()) {
            text = brakeLineAlarm() + device.asString();
        } else if (!brake::isElectroBrakeActive()) {
            // Tells which direction is barred: traction inactive with braking enabled bars
            // traction alone, neither allowed bars both, and free traction without braking bars
            // braking.
            const bool braking = controller::isEnabledBraking();
            std::string traction;
            if (!condevs::traction::isActive())
                text = braking ? str("запреТяги"_cp) : str("запрет ТТ"_cp);
            else if (condevs::traction::isFree())
                text = braking ? condevs::traction::asString(traction, 0) : str("запреТорм"_cp);
            else
                text = (condevs::isIarmSpread() ? str("Б!"_cp) : "") +
                       condevs::traction::asString(traction, (UserInterface::getMode() & kDetailBit) != 0 ? 1 : 0);
        } else {
            text = electroBrakeText();
        }
    } else {
        text = brakeLineAlarm() + device.asString();
    }
    // The order matters: the emergency mark is put before whatever was chosen, while the SI text
    // after it replaces everything, mark included.
    if (controller::isExtrimBraking()) text = str("Э!"_cp) + text;
    if (sensors::theMiscSensor().isSI()) text = str("СИ!"_cp);
    return text;
}

// The first matching case wins, and the last returns blanks so that the field still overwrites its
// place. The format pads short texts to 12 columns but does not cut long ones, which would push
// along whatever follows.
std::string CMainScreen::passiveStateField() {
    const bool running = condevs::pneumoBdu::stateEX().state == condevs::PneumoBrkState::Running;
    // The temporary strings behind c_str() live until the end of the whole return expression, so
    // the pointers are valid inside format().
    if (running && condevs::traction::isFree() && !controller::isAuto())
        return util::format("%-12s ",
                            controller::isShuntingMode() ? str("МАНЕВРОВЫЙ"_cp).c_str() : str("[пассивен]"_cp).c_str());
    auto& pneumo = brake::thePneumoBrakeController();
    if (!pneumo.isFree() && condevs::traction::isFree()) return util::format("%-12s ", pneumo.bduStateText().c_str());
    // Reached by a slave only when the cases above did not apply; the master must also be driving
    // automatically.
    if (rt::isSlave() && rt::isMasterAutoDrive())
        return tractor::isPodkatActive() ? util::format("%-12s", str("тяга"_cp).c_str())
                                         : util::format("%-12s ", tractor::getLastOperDescr(false).c_str());
    return util::format("%-12s ", "");
}

namespace {

/// The text padded with blanks to at least `width` columns, as "%-*s" writes it: up to its first NUL, never cut.
std::string padded(const std::string& text, std::size_t width) {
    // With a width of 9, a text of 5 characters gains 4 blanks and one of 11 stays at 11. Size
    // counts bytes, which equal columns in the single-byte CP1251.
    std::string out(text.c_str());
    if (out.size() < width) out.resize(width, ' ');
    return out;
}

/// Appends the number as "%02d" writes it.
void appendTwoDigits(std::string& out, int n) {
    // 7 becomes "07"; 123 and -5 are written as they are, since the format sets a least width
    // only.
    if (n >= 0 && n < 10) out += '0';
    out += std::to_string(n);
}

}  // namespace

// Shows the clock only while rt is off, no bhv driver exists and virtual coupling mode is off;
// otherwise the traction state takes the same nine columns.
std::string CMainScreen::timeOrStateField() {
    constexpr std::size_t kFieldWidth = 9;
    if (rt::isOff() && !driver::bhv::exists() && !virtrt::virtrtmode()) {
        const int t = static_cast<int>(os::dayTime());
        if (kernel::isEksController())
            return padded(os::timeToString(static_cast<std::uint32_t>(t) * 1000u), kFieldWidth);
        // "hh:mm:ss " twice a second: written digit by digit rather than through a formatter.
        std::string text;
        text.reserve(kFieldWidth);
        // 3723 s give "01:02:03 ". The hour's remainder by 24 turns 86400 s into "00" rather than
        // "24".
        appendTwoDigits(text, t / 3600 % 24);
        text += ':';
        appendTwoDigits(text, t / 60 % 60);
        text += ':';
        appendTwoDigits(text, t % 60);
        text += ' ';
        return text;
    }
    return padded(tractionStateText(), kFieldWidth);
}

// The order decides when several hold: a master shows its radio link line even if a bhv driver
// exists or virtual coupling mode is on.
std::string CMainScreen::linkOrDeviceField() {
    if (rt::isMaster()) return printRadioLinkLine();
    if (driver::bhv::exists()) return bhvStateText();
    if (virtrt::virtrtmode()) return virtualCouplingText();
    return tractionStateText();
}

}  // namespace ui
