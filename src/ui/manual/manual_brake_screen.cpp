/*
 * Turns digit keys into brake line pressure commands and draws the result. The kModes table feeds
 * both paths: targetPressure() looks a digit up in the row of the present mode, _applyKey() sends
 * that value with the row's command kind, and keyHint() prints the same value, so hint and command
 * agree. Drawing also acts, since getText() can end automatic driving before it builds the text.
 * The only state the class adds to each object is the mode; pressures and device state are read
 * anew for every text.
 */
#include "ui/manual/manual_brake_screen.h"

#include <sstream>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "condevs/text/si_text.h"
#include "controller/settings/brake_settings.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "kernel/error.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/driving/main_screen.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

// Half of kDigitStep, so the half-open window is exactly one step wide and marks at most one digit
// of a mode. Changing one constant without the other lets two digits be marked or leaves pressures
// with no mark.
constexpr double kMarkWindow = 5000.0;  // Pa: a target this close to the one in force is marked
constexpr int kStatusTextId = 90;
constexpr int kReleaseGroupId = 91;
constexpr int kBrakeGroupId = 92;
constexpr int kReleasePendingId = 93;
constexpr int kCommandId = 94;
constexpr int kSpeedLabelId = 85;
constexpr int kKmLabelId = 84;
constexpr int kModeKeyNameId = 6001;
constexpr int kModeKeyTextId = 126;

struct ModeRow {
    condevs::PneumoCmd::Kind kind;
    double base;      ///< Pa; a digit d targets base + d x 10000
    int first, last;  ///< the digits with a target of their own
    bool nineIsBase;  ///< digit 9 targets the base itself
};

constexpr double kDigitStep = 10000.0;  // Pa
// Indexed by _mode, so the order is fixed: MsgKey() and getText() tell the braking rows 0-2 from
// the release rows 3 and 4 by number. Row 1, for example, gives digit 5 the target 400000 + 5 x
// 10000 = 450000 Pa.
constexpr ModeRow kModes[] = {
    {condevs::PneumoCmd::Step, 300000.0, 5, 9, false},   {condevs::PneumoCmd::Step, 400000.0, 1, 9, false},
    {condevs::PneumoCmd::Step, 500000.0, 1, 3, true},    {condevs::PneumoCmd::Release, 500000.0, 1, 9, false},
    {condevs::PneumoCmd::Release, 600000.0, 1, 5, true},
};
constexpr int kModeCount = static_cast<int>(std::size(kModes));

const ModeRow& modeRow(int mode) {
    if (mode < 0 || mode >= kModeCount) throw kernel::Error("Invalid key ctrl mode");
    return kModes[mode];
}

std::string atm(double pressure) {
    return si::asString_atm(pressure, 3, 1, false);
}

}  // namespace

bool CUiManualBrake::hideCommandLine = false;
bool CUiManualBrake::showChargingPressure = false;

CUiManualBrake::CUiManualBrake(std::string_view title) : CUILangTextWindow(title, kTitleId) {}

// Digit 9 is compared with the base first, because in the nineIsBase rows it lies above last and
// would otherwise have no target. In mode 2 digit 3 gives 530000 Pa, digit 9 gives 500000 Pa and
// digit 4 gives -1.
double CUiManualBrake::targetPressure(int mode, int digit) {
    const ModeRow& row = modeRow(mode);
    if (digit == 9 && row.nineIsBase) return row.base;
    if (digit < row.first || digit > row.last) return -1.0;
    return row.base + digit * kDigitStep;
}

std::string CUiManualBrake::keyHint(int digit, double current) const {
    const double p = targetPressure(_mode, digit);
    if (p < 0.0) return std::string(7, ' ');
    // With 445000 Pa in force the window runs from 440000 up to but not including 450000, so in
    // mode 1 digit 4 is marked and digit 5 is not.
    const bool inForce = current - kMarkWindow <= p && p < current + kMarkWindow;
    return std::string(1, static_cast<char>(kDigitGlyph0 + digit)) + (inForce ? ">" : " ") + atm(p) + "  ";
}

bool CUiManualBrake::MsgKey(UserInterface&, Key key) {
    // Called only for its throw, so that a mode outside the table is reported before the key is
    // handled.
    modeRow(_mode);
    if (key == Key::List) {
        switch (_mode) {
            case 0:
                _mode = 1;
                break;
            case 1:
                // Mode 2 is entered only while the controller allows it; otherwise the step wraps
                // straight back to 0.
                _mode = controller::isEnabledManualExtStep() ? 2 : 0;
                break;
            case 2:
                _mode = 0;
                break;
            case 3:
                _mode = 4;
                break;
            default:
                _mode = 3;
                break;
        }
    } else if (key == Key::Digit0) {
        _mode = _mode >= 3 ? 1 : 3;
    } else if (isDigit(key)) {
        _applyKey(digitOf(key));
    }
    return false;
}

void CUiManualBrake::_applyKey(int digit) {
    const double p = targetPressure(_mode, digit);
    // Must come before the switch-off below, or a digit without a target would end automatic
    // driving and give no command.
    if (p < 0.0) return;
    if (controller::isAuto()) controller::switchOff(false);
    brake::thePneumoBrakeController().setCommand({modeRow(_mode).kind, p}, brake::SourceManual);
}

std::string CUiManualBrake::getText() {
    brake::PneumoBrakeController& brakes = brake::thePneumoBrakeController();
    if (controller::isAuto() && brakes.isFree()) controller::switchOff(false);
    std::ostringstream out;
    CMainScreen::printStatusLine(out, (rt::isSlave() ? "" : " ") + lang::getString(kStatusTextId));

    const condevs::IPneumoBrk::State device = condevs::pneumoBdu::stateEX();
    const int stateCode = static_cast<int>(device.state);
    out << CMainScreen::brakeLineAlarm() << device.asString() << "  " << atm(sensors::pressure::Pers()) << " "
        << atm(sensors::pressure::Plin(consts::OwnSection)) << " " << atm(sensors::pressure::Pcyl(consts::OwnSection))
        << " \n";

    // Zero is far below the lowest target, 350000 Pa, so no digit is marked while the device is in
    // the Running state.
    const double current = stateCode == static_cast<int>(condevs::PneumoBrkState::Running)
                               ? 0.0
                               : condevs::pneumoBdu::getCurrentCommand().value;
    out << (hideCommandLine ? "\n" : _lineThree(stateCode, current));

    const storage::KmPiket position = storage::FindKmPiketByCoord(sensors::dps::x());
    out << lang::getString(kSpeedLabelId) << util::speedToString(sensors::dps::v(), 4, 1) << " "
        << lang::getString(kKmLabelId) << util::format("%4d.%-2d", position.km, position.pk) << "\n";

    if (showChargingPressure) {
        out << "ЗАР: "_cp << si::asString_atm(brakes.getPzar(), 4, 2, false);
        if (driver::bhv::exists())
            out << " Х: "_cp << si::asString_atm(driver::bhv::chargeLevel(), 4, 2, false) << " "
                << si::asString_atm(driver::bhv::chargeTolerance(), 4, 2, false);
        out << "\n";
    }

    for (int digit = 1; digit <= 9; ++digit) {
        out << keyHint(digit, current);
        if (digit % 3 == 0) out << "\n";
    }
    out << "  " << static_cast<char>(kDigitGlyph0) << lang::getString(_mode >= 3 ? kReleaseGroupId : kBrakeGroupId)
        << " " << lang::getString(kModeKeyNameId) << lang::getString(kModeKeyTextId);
    return out.str();
}

// Builds the line in two parts. The left one prefers the command of a braking or releasing device,
// then the master's pending requests, then blanks. The right one shows the partner's pressures or
// the radio link text on a master, and the tail unit on the others if there is one.
std::string CUiManualBrake::_lineThree(int stateCode, double current) {
    std::string line;
    const bool master = rt::isMaster();
    if (stateCode == static_cast<int>(condevs::PneumoBrkState::Braking) ||
        stateCode == static_cast<int>(condevs::PneumoBrkState::Release))
        line = lang::getString(kCommandId) + " " + atm(current) + "  ";
    else if (master && rt::isBrakeCommandPending())
        line = std::string("ож.торм "_cp);
    else if (master && rt::isReleasePending())
        line = lang::getString(kReleasePendingId);
    else
        line = std::string(8, ' ');

    if (master) {
        const std::string link = CMainScreen::radioLinkStateText();
        if (!link.empty()) return line + link + "\n";
        return line + atm(rt::remotePers()) + " " + atm(rt::remotePlin()) + rt::slaveStateText() + "\n";
    }
    if (!driver::bhv::exists()) return line + "\n";
    if (!driver::bhv::isOnline()) return line + "-.- -      \n";
    // The last mark alternates between ':' and '.' with the parity of the cycle counter, so it
    // changes as the counter advances by one.
    return line + atm(driver::bhv::pressure()) + " " + driver::bhv::stateMark() + " " + driver::bhv::flagsText() + " " +
           (driver::bhv::cycleCounter() % 2 != 0 ? ":" : ".") + "\n";
}

}  // namespace ui
