/*
 * Gives the service staff windows on the corrector, the train emulator, the equipment check and
 * the drivers' counters. A window builds its text from the live state when asked, through getText
 * or, for the emulator, field by field from a mask. Its MsgKey first carries out the window's own
 * action and then passes a key on to the common handling. The measured and switched state stays in
 * the subsystems; the corrector window itself remembers the previous key to recognise pairs. The
 * functions at the end make the windows for menu rows, while the monitoring menu attaches its two
 * windows itself.
 */
#include "ui/service/debug_screens.h"

#include <memory>

#include "drivers/bhv/bhv_device.h"
#include "drivers/emulator/train_emulator.h"
#include "drivers/radio_modem/most_modem.h"
#include "facades/condevs.h"
#include "facades/drivers.h"
#include "facades/sensors.h"
#include "integrator/corrector/corrector.h"
#include "kernel/error.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/statistics.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/core/user_interface.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

constexpr std::uint32_t kResetKeyTextId = 6001;
constexpr char kListMark = '\xA1';
// Twenty dashes, the full width of a screen line.
constexpr std::string_view kRule = "--------------------\n";
constexpr int kEmulationSecondPage = 4;  // line

/// Switches a braking kind on through its toggling switch function.
void switchOn(bool (*toggleSwitch)(bool)) {
    // The result is read as the state after the toggle. From off, the first call answers true and
    // nothing more happens; from on, it answers false and the second call switches the kind on
    // again. Either way it ends switched on.
    if (!toggleSwitch(false)) (void)toggleSwitch(true);
}

}  // namespace

// ---- the corrector ----

CCorrectorScr::CCorrectorScr(std::string_view title) : CUITextWindow(title, {}) {}

std::string CCorrectorScr::getText() {
    return corrector::statusText();
}

// Judges the new key by the one before it and returns true only when the two form a pair that has
// been carried out. It leaves _previous alone; MsgKey updates it from the result.
bool CCorrectorScr::_combination(Key key) {
    switch (_previous) {
        case Key::Digit9:
            // 9 9 toggles the whole set, whereas 9 1 and 9 2 below only switch their kind on, so
            // repeating those does not release the brake.
            if (key == Key::Digit9) {
                // The braking set toggles: a fourth 9 after a completed pair switches it back.
                (void)switchBraking(true);
                return true;
            }
            if (key == Key::Digit1) {
                switchOn(switchPneumaticBraking);
                return true;
            }
            if (key == Key::Digit2) {
                switchOn(switchElectroBraking);
                return true;
            }
            // The key is not lost: MsgKey stores it as a possible first key. In 9, 0, 0 the first
            // 0 ends the 9 and the second completes 0 0.
            return false;
        case Key::Digit0:
            if (key != Key::Digit0) return false;
            // The present state is asked first because traction has separate calls for on and off,
            // so 0 0 works as a toggle.
            if (condevs::traction::isActive())
                condevs::traction::deactivate();
            else
                condevs::traction::activate();
            return true;
        case Key::List:
            if (key != Key::List) return false;
            // The first List press of this pair has already toggled the logging in MsgKey, and the
            // second toggles it back before this line runs. The pair thus changes the corrector
            // and leaves the logging as it was.
            corrector::setEnabled(!corrector::isEnabled());
            return true;
        default:
            return false;
    }
}

bool CCorrectorScr::MsgKey(UserInterface& ui, Key key) {
    // The logging keys work at once and by themselves; they are handled before the pair test and
    // still count as part of a pair.
    if (key == Key::List) corrector::setLogging(!corrector::isLogging());
    if (key == Key::Back2) corrector::setLogging(false);
    if (key == Key::Enter2) corrector::setLogging(true);
    if (_combination(key)) {
        // Clearing the memory keeps the second key from opening another pair: after 9 9, a third 9
        // is a first key again.
        _previous = Key::None;
        // The base window gets None, so the key that completed a pair has no second effect there.
        return CUITextWindow::MsgKey(ui, Key::None);
    }
    _previous = key;
    return CUITextWindow::MsgKey(ui, key);
}

// ---- the emulator beside the speed sensor ----

CEmulationScr::CEmulationScr(std::string_view title)
    : CUITextWindow(title,
                    "emu x:@11^7 v:@12^4   \t\t   \ndps x:@15^7 v:@16^4   \t\t   \n                      \t\t   \n"
                    "1-emu=dps  3-dps=emu  ") {}

// Supplies the fields of the mask given to the constructor. A field id added to that mask needs a
// case here, because an unknown id throws.
std::string CEmulationScr::getFieldText(int id) {
    TrainEmu::CTrainEmulator& emulator = TrainEmu::trainEmulator();
    switch (id) {
        case kEmulatorX:
            return util::msecToString(emulator.getX(), 1, 3, true);
        case kEmulatorV:
            return util::speedToString(emulator.getV(), 4, 1);
        case kSensorX:
            return util::msecToString(sensors::dps::x(), 1, 3, true);
        case kSensorV:
            return util::speedToString(sensors::dps::v(), 4, 1);
        default:
            throw kernel::Error("EInvalidIdInMask");
    }
}

// Runs its own action, then gives every key to the interface's default handling, and always
// reports the key as handled.
bool CEmulationScr::MsgKey(UserInterface& ui, Key key) {
    if (isUp(key)) {
        setScrollLine(0);
    } else if (isDown(key)) {
        // Jumps to the second page only while more than kRows lines remain from the current scroll
        // line on; Up returns to the first line in one step.
        if (getLineCount() - scrollLine() > kRows) setScrollLine(kEmulationSecondPage);
    } else if (key == Key::Digit1) {
        // Key 1 carries the sensor's position into the emulator and key 3 the emulator's into the
        // sensor. Only the position is copied, not the speed.
        TrainEmu::trainEmulator().setX(sensors::dps::x());
    } else if (key == Key::Digit3) {
        sensors::dps::setX(TrainEmu::trainEmulator().getX(), true);
    }
    ui.defaultKey(this, key);
    return true;
}

// ---- equipment monitoring ----

CAutoMonitorScr::CAutoMonitorScr(std::string_view title) : CUITextWindow(title, {}) {}

std::string CAutoMonitorScr::getText() {
    // Starting from a std::string makes every + a concatenation, including the single mark
    // character. The sign at the end is asked afresh each time.
    return std::string("Контроль оборуд-ия:\n"_cp) + kListMark + std::string("БДУ_39          "_cp) +
           (driver::equipMon::isBduOk() ? "+" : "-");
}

bool CAutoMonitorScr::MsgKey(UserInterface& ui, Key key) {
    // Digit 1 is the key under which createMonitoringMenu registers the "БДУ_39" window, so the
    // two places must be changed together. It is set before the base handles the key.
    if (key == Key::Digit1) setPendingKey(key);
    return CUITextWindow::MsgKey(ui, key);
}

CBdu39Scr::CBdu39Scr(std::string_view title) : CUITextWindow(title, {}) {}

std::string CBdu39Scr::getText() {
    const std::string header(std::string_view("БДУ_39:\n"_cp));
    if (driver::equipMon::isBduOk()) return header + std::string(" Исправен \n"_cp);
    return header + std::string("Неисправен ключ 1 \n   отключите цепи!"_cp);
}

void createMonitoringMenu(CUIScreen& parent) {
    auto monitor = std::make_unique<CAutoMonitorScr>("Контроль обор-ия"_cp);
    // The detail window is tied to the key before the monitor is moved into the parent, since the
    // pointer is empty afterwards.
    monitor->setKeyReference(std::make_unique<CBdu39Scr>("БДУ_39"_cp), Key::Digit1);
    parent.addChild(std::move(monitor));
}

// ---- statistics ----

CStatisticsScr::CStatisticsScr(std::string_view title, CStatistics& table, std::uint8_t mask)
    : CUITextWindow(title, {}, true, mask), _table(table) {}

// Lists the table's groups in its own order and leaves out those not meant for the present mode,
// which is read once for the whole list.
std::string CStatisticsScr::getText() {
    std::string text = std::string("Статистика "_cp) + _table.getName() + "\n";
    const std::uint8_t mode = getMode();
    for (const std::string& name : _table.groupsInOrder()) {
        CStatistics::Group group;
        try {
            // The try covers a single group, so an unreadable one costs one warning line and the
            // rest are still listed. The continue keeps its empty object from being printed.
            group = _table.group(name);
        } catch (const kernel::Error&) {
            text += "! Список повреждён\n"_cp;
            continue;
        }
        // One common bit is enough: a group with modes 0x60 appears in mode 0x20 and in mode 0x40,
        // but not in 0x10.
        if ((group.modes & mode) == 0) continue;
        text += kRule;
        for (const auto& [counter, value] : group.counters) text += counter + ": " + std::to_string(value) + "\n";
    }
    text += kRule;
    text += lang::textOr(kResetKeyTextId, "5") + std::string(" - сброс статистики\n"_cp);
    return text;
}

bool CStatisticsScr::MsgKey(UserInterface& ui, Key key) {
    // The reset is given no group or mode, so it is not narrowed to what the list shows. It runs
    // before the base sees the key.
    if (key == Key::List) _table.reset();
    return CUITextWindow::MsgKey(ui, key);
}

}  // namespace ui

namespace ui::entry {
// Only the title is taken from the row here and in emulationScr; the row's mask is not passed on,
// unlike in the two statistics windows.
std::unique_ptr<CUIScreen> correctorScr(const ScreenSpec& spec) {
    return std::make_unique<CCorrectorScr>(spec.title);
}
std::unique_ptr<CUIScreen> emulationScr(const ScreenSpec& spec) {
    return std::make_unique<CEmulationScr>(spec.title);
}
std::unique_ptr<CUIScreen> bhvStatisticsScr(const ScreenSpec& spec) {
    // The window takes the table by non-const reference, because its List key resets the driver's
    // counters themselves and not a copy.
    return std::make_unique<CStatisticsScr>(spec.title, driver::bhv::bhvStatistics(), spec.mask);
}
std::unique_ptr<CUIScreen> modemStatisticsScr(const ScreenSpec& spec) {
    return std::make_unique<CStatisticsScr>(spec.title, driver::CMostModem::statistics(), spec.mask);
}
}  // namespace ui::entry
