/*
 * Paints the driving screen and interprets its keys. For a paint, getText() chooses the slave or
 * the ordinary header, adds the rows of the page that shownPage() finds, and sends the same page
 * as one line to the cab unit. For a key, MsgKey() may first change the page, then passes the key
 * to the current page's handler and finally to the base window. The handlers share one pending
 * first key that lives outside the screen object, so a sequence may continue on another page or
 * another screen.
 */
#include "ui/driving/main_screen.h"

#include <algorithm>
#include <cmath>

#include "brake/director/braker_director.h"
#include "controller/functions.h"
#include "controller/settings/brake_settings.h"
#include "controller/settings/controller_settings.h"
#include "drivers/layer/driver_facade.h"
#include "drivers/layer/section_state.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "facades/system.h"
#include "facades/virtrt.h"
#include "integrator/motion/motion.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "kernel/util/text.h"
#include "sensors/sensors.h"
#include "storage/limits/vlims.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/core/user_interface.h"
#include "ui/driving/header_fields.h"
#include "ui/driving/pages.h"
#include "ui/driving/setpoint_keys.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

constexpr std::uint8_t kServiceBit = 32;
constexpr std::uint8_t kForecastMask = 32;
constexpr std::uint8_t kLinkCountersMask = 64;
constexpr std::int32_t kOperatingLimitMarkId = 6001;
constexpr double kKmh = 1 / 3.6;                    // m/s per km/h
constexpr double kHiddenLimitLookAhead = 50.0;      // m beyond a limit's begin where its braking curve is asked
// High enough that limitRow() takes its plain branch whenever the maximum limit is 200 km/h or
// less.
constexpr double kNoOperatingLimit = 200.0 * kKmh;  // key 5 twice
constexpr int kPopupLife = 3;
constexpr std::size_t kTargetFieldWidth = 10;  // columns of the speed-target field
// Compared with != later; that is exact because a double holds every integer of this size.
constexpr double kNoMessageTime = 4294967295.0;
constexpr std::uint8_t kOpenSystemKeyCommand = 1;  // key 3, to the outside consumer of the route-opening records

// The first key of a two-key sequence; survives changes of screen.
Key previous = Key::Back;

// Rounds to the nearest whole km/h with halves going up: 16.6 m/s is 59.76 km/h and gives 60.
int kmh(double v) {
    return static_cast<int>(std::floor(v * 3.6 + 0.5));
}
bool hasBit(std::uint8_t bit) {
    return (UserInterface::getMode() & bit) != 0;
}

/// Whole metres below 1000 m, otherwise the kilometre/picket text of the coordinate.
std::string distanceOrKmPicket(double coordinate, double x) {
    // The cast below drops the fraction, so 850.7 m gives "850"; from exactly 1000.0 m on the
    // kilometre text is used. A coordinate already passed gives a negative number of metres.
    const double d = coordinate - x;
    if (d < 1000.0) return std::to_string(static_cast<long>(d));
    // The view points into the temporary KmPicketText, so it must be copied before the statement
    // ends.
    return std::string(KmPicketText(storage::FindKmPiketByCoord(coordinate)).view());
}

/// The next limit ahead that governs braking: one hidden by a lower limit further on is passed over.
storage::vlims::elem governingNextLimit(double x) {
    // Kept as the fallback for a search that ends without a governing limit; it may itself be not
    // found, so callers test `found`.
    const auto first = storage::vlims::findElemNextToCoord(x, true);
    auto n = first;
    for (int guard = 0; n.found && guard < 10000; ++guard) {
        // The limit governs if the braking curve 50 m past its begin is no more than 1 km/h below
        // it. For a 60 km/h limit, a curve at 59.5 accepts it, while a curve at 40 means that a
        // lower limit further on already forces the speed down.
        if (integrator::getVelLimBrake(n.begin + kHiddenLimitLookAhead) + kKmh >= n.vel) return n;
        // The search resumes 50 m past the begin of the rejected limit, so it moves forward; the
        // guard bounds the loop even if the same element comes back.
        n = storage::vlims::findElemNextToCoord(n.begin + kHiddenLimitLookAhead, true);
    }
    return first;
}

/// Appends the text left-aligned in `width` columns, cut to them when longer (as `util::alignText` does).
void appendLeft(std::string& out, std::string_view text, std::size_t width) {
    if (text.size() >= width) {
        out.append(text.substr(0, width));
        return;
    }
    out.append(text);
    out.append(width - text.size(), ' ');
}

/// The cartridge prompt while no section is known, then row "к:": the position, a 9-column field and the spinner.
/// The header is rebuilt twice a second: its rows go straight into the screen text, with no pieces in between.
void appendPositionRows(std::string& out, double x, std::string_view field, char spinner) {
    // This prompt adds a row of its own above the others, so the header is one row longer until a
    // section is defined.
    if (!driver::isSectionDefined()) out += "вставьте картридж !\n"_cp;
    out += "к:"_cp;
    // The widths add up to one 20-column row: 2 for the label, 8 for the position, 9 for the field
    // and 1 for the spinner. A longer text is cut, which keeps the spinner in the last column.
    appendLeft(out, KmPicketText(storage::FindKmPiketByCoord(x)).view(), 8);
    appendLeft(out, field, 9);
    out += spinner;
    out += '\n';
}

/// Row "с:": the speed, the cab signal's text and the gradient at x.
void appendSpeedRow(std::string& out, double x, std::string_view light) {
    out += "с:"_cp;
    std::string speed;
    appendSpeedText(speed, sensors::dps::v());
    appendLeft(out, speed, 8);
    out += '[';
    out += light;
    out += "] ";
    out += CMainScreen::slopeGlyph(x, true);
    out += '\n';
}

void popup(std::string_view caption, bool on) {
    UserInterface::message(caption, on ? std::string("ВКЛЮЧЕН"_cp) : std::string("ВЫКЛЮЧЕН"_cp), kPopupLife, 1, 0, 0);
}

}  // namespace

// Key 5 then digit 5 gives 50 km/h, about 13.9 m/s. A value outside 0 to 9 gives 0, the same limit
// as digit 0, so callers check isDigit() first.
double operatingLimitOfDigit(int digit) {
    static constexpr int kLimits[] = {0, 15, 25, 30, 40, 50, 60, 70, 80, 90};
    return digit >= 0 && digit <= 9 ? kLimits[digit] * kKmh : 0.0;
}

Key CMainScreen::previousKey() {
    return previous;
}
// Back begins no sequence, so storing it means that nothing is pending.
void CMainScreen::resetPreviousKey() {
    previous = Key::Back;
}

CMainScreen::CMainScreen(std::string_view title) : CUILangTextWindow(title, 0, {}, true, kDriverMode) {
    const auto sequences = [](Key k) { return twoKeySequence(k); };
    // The handler captures `this` and is stored in the object, so a copied or moved screen would
    // still call the old one.
    const auto setpoints = [this](Key k) { return _braking_awareKeys(k); };
    _pages[0] = {pages::acceleration, setpoints, kDriverMode, {}};
    _pages[1] = {pages::setpointsOrBrakes, setpoints, kDriverMode, {}};
    // Decided once, at construction: if the link is off then, this slot stays without a painter
    // and is skipped. The conditions of pages 6 and 8, by contrast, are asked again at each
    // availability check.
    if (!rt::isOff()) _pages[2] = {pages::linkCounters, sequences, kLinkCountersMask, {}};
    _pages[3] = {pages::brakingForecast, [this](Key k) { return _forecastKeys(k); }, kForecastMask, {}};
    _pages[6] = {pages::stationWithSchedule, sequences, kDriverMode, [] { return controller::isScheduleEnabled(); }};
    _pages[8] = {pages::coupledTrains, sequences, kDriverMode, [] { return virtrt::virtrtmode(); }};
    _pages[9] = {pages::axlesAndMotors, sequences, kDriverMode, [] { return true; }};
    _pages[11] = {pages::scheduleSource, sequences, kDriverMode, {}};
}

// A page needs a mode bit in common with the current mode, a painter and, if it has one, a
// condition that holds. The range test comes first, so the -1 of shownPage() can be passed in.
bool CMainScreen::isPageAvailable(int page) const {
    if (page < 0 || page >= kPages) return false;
    const Page& p = _pages[page];
    return (p.mask & UserInterface::getMode()) != 0 && p.painter && (!p.available || p.available());
}

int CMainScreen::shownPage() const {
    for (int i = 0; i < kPages; ++i) {
        // Wraps at the end: if page 11 is current but unavailable, page 0 is tried next. `_page`
        // is not changed, so the chosen page shows again once it becomes available.
        const int page = (_page + i) % kPages;
        if (isPageAvailable(page)) return page;
    }
    return -1;
}

void CMainScreen::_setPage(int page) {
    _page = page;
    update();
    // A scroll position left from the previous page would otherwise carry over to the new one.
    setScrollLine(0);
}

std::string CMainScreen::limitRow() {
    std::string row = std::string("о:"_cp);
    const double op = storage::vlims::getOperatingVLim();
    const double max = storage::vlims::getMaxVLim();
    const double x = sensors::dps::x();
    const auto e = storage::vlims::findElem(x);
    // The operating limit is shown only when it is stricter than the maximum; otherwise the row
    // lists the route's limits alone.
    if (max > op) {
        if (!e.found) return row;
        // The route is stricter than the operating limit here. With 40 km/h in force, an operating
        // limit of 60 and the end 850 m ahead, the row reads "о:40>опер(60),850".
        if (op > e.vel) {
            row += std::to_string(kmh(integrator::getVelLims(e.begin))) + std::string(">опер("_cp) +
                   std::to_string(kmh(op)) + ")," + distanceOrKmPicket(e.end, x);
            return row;
        }
        row += "(" + std::to_string(kmh(op)) + ")";
        // Only a next limit below the operating one is worth showing, as a higher one would not
        // lower the permitted speed. A limit of 40 that ends 850 m ahead gives "(60)>40,850".
        const auto n = governingNextLimit(x);
        if (n.found && n.vel < op)
            row += ">" + std::to_string(kmh(integrator::getVelLims(n.end))) + "," + distanceOrKmPicket(n.end, x);
        return row;
    }
    if (!e.found) return row + std::string("  о:---"_cp);
    row += util::alignText(std::to_string(kmh(integrator::getVelLims(e.begin))), 2, util::Align::Left);
    const auto next = storage::vlims::findElemNextToCoord(x, true);
    if (next.found) {
        // With 80 km/h now and 60 km/h beginning 850 m ahead, the row reads "о:80>60*850m".
        row += ">" + std::to_string(kmh(integrator::getVelLims(next.begin))) + "*";
        const double d = next.begin - x;
        row += d < 1000.0 ? std::to_string(static_cast<long>(d)) + "m"
                          : std::string(KmPicketText(storage::FindKmPiketByCoord(next.begin)).view());
    }
    return row;
}

std::string CMainScreen::pendingKeyMark() {
    // `previous` can hold any key that was not used, but only keys that can open a sequence get a
    // mark.
    switch (previous) {
        case Key::Digit0:
            return "(0)";
        case Key::Digit9:
            return "(9)";
        case Key::Digit3:
            return "(3)";
        case Key::Digit6:
            return "(6)";
        case Key::List:
            return "(" + lang::getString(kOperatingLimitMarkId) + ")";
        default:
            return {};
    }
}

std::string CMainScreen::headerRows() {
    constexpr std::size_t kHeaderSize = 256;  // six rows of 20 columns and their line ends, with room for long rows
    const double x = sensors::dps::x();
    std::string text;
    text.reserve(kHeaderSize);
    const std::string field = timeOrStateField();
    appendPositionRows(text, x, field, headerSpinnerGlyph());
    appendSpeedRow(text, x, sensors::alsn::lightStatusString());
    // Both variants fill the same 10 columns, so the field after them does not shift between
    // modes.
    if (hasBit(kExtendedBit)) {
        appendLeft(text, controller::getStrategyStateText(), kTargetFieldWidth);
    } else {
        const std::string target = controller::getRecommendedSpeedText();
        text += "р:["_cp;
        text += target;
        // Pads the target to 6 characters between the brackets: "60" gets 4 spaces. The signed
        // arithmetic and the lower bound of 0 matter, since a target longer than 6 would otherwise
        // become a huge unsigned count.
        text.append(static_cast<std::size_t>(std::max(0, 7 - int(target.size()) - 1)), ' ');
        text += ']';
    }
    text += linkOrDeviceField();
    text += '\n';
    text += limitRow();
    text += '\n';
    text += pendingKeyMark();
    text += stateMarks();
    text += blockingReasonLine(false);
    text += '\n';
    text += infoLine();
    text += '\n';
    return text;
}

std::string CMainScreen::slaveHeaderRows() {
    const double x = sensors::dps::x();
    std::string text;
    const std::string field = tractionStateText();
    appendPositionRows(text, x, field, spinnerGlyph(2));
    // The master is heard: its light, limits and synchronisation mean something.
    const bool masterHeard = rt::isConnected();
    // Stays empty when the locomotive is not shunting and the master is not heard, so the row
    // shows "[]" rather than an outdated signal.
    std::string light;
    if (controller::isShuntingMode())
        light = sensors::alsn::lightStatusString();
    else if (masterHeard)
        light = sensors::alsn::lightAsString(static_cast<sensors::alsn::Light>(rt::masterAlsnLight()));
    appendSpeedRow(text, x, light);
    text += std::string("[ведущий] "_cp) + printRadioLinkLine() + "\n";
    if (masterHeard) {
        // The next-limit unit carries the coordinate where the master's next limit begins.
        const double nextAt = rt::partnerNextVLimDistance();
        text += std::string("о:"_cp) + std::to_string(kmh(rt::masterVLim())) + " >" +
                std::to_string(kmh(rt::partnerNextVLim())) + "*" +
                storage::formatKmPiket(storage::FindKmPiketByCoord(nextAt));
    }
    // Written even when the limits are left out, so the rows below keep their place.
    text += "\n";
    text += util::format("%8s ", stateMarks().c_str()) + passiveStateField() + "\n";
    if (controller::isNeutralSectionNear()) text += controller::getNeutralSectionText();
    if (tractor::isPodkatActive()) {
        const si::xv target = tractor::getPodkat();
        text += " " + storage::formatKmPiket(storage::FindKmPiketByCoord(target.x)) + std::string(" на "_cp) +
                std::to_string(kmh(target.v)) + std::string("км/ч"_cp);
    }
    if (masterHeard) text += links::syncStateText();
    return text + "\n";
}

std::string CMainScreen::getText() {
    std::string text = rt::isSlave() ? slaveHeaderRows() : headerRows();
    const CUIMessageRecord message = UserInterface::getMessage(0);
    // The empty history entry has no time: only a real message takes the page.
    const bool hasMessage = message.time != kNoMessageTime;
    // The message page gets its painter with the first real message; until then stepping through
    // the pages skips it.
    if (hasMessage && !_pages[kMessagePage].painter)
        _pages[kMessagePage] = {pages::lastMessage, [](Key k) { return twoKeySequence(k); }, kDriverMode, {}};
    // An unexpired message takes the page back at each paint, so stepping away holds only until
    // the next one. A message of time 100 with life 3 does so up to and including 103. Afterwards
    // the page stays until a key changes it.
    if (hasMessage && message.time + message.life >= os::time()) _page = kMessagePage;
    const int page = shownPage();
    // With no page available the header stands alone and the cab unit's line is not updated.
    if (page >= 0) {
        text += _pages[page].painter();
        // The cab unit's text line carries the page on one line.
        std::string line = _pages[page].painter();
        std::replace(line.begin(), line.end(), '\n', ' ');
        driver::setCabTextLine(line);
    }
    // Makes the terminating zero part of the text, so size() counts it in addition to the one
    // std::string keeps itself.
    text.push_back('\0');
    return text;
}

bool CMainScreen::twoKeySequence(Key key) {
    // Cancels a pending first key and reports the key as not used, so the caller can still act on
    // it.
    if (key == Key::Back) {
        previous = Key::Back;
        return false;
    }
    bool used = true;
    // Each call sees one key: after 6 it returns false and leaves 6 pending, and a following 9
    // then toggles shunting and returns true.
    const Key first = previous;
    if (first == Key::Digit6 && key == Key::Digit3) {
        const bool on = !hasBit(kExtendedBit);
        UserInterface::setMode(on ? kExtendedMode : kDriverMode);
        popup(std::string(" РАСШИРЕННЫЙ РЕЖИМ"_cp), on);
    } else if (first == Key::Digit6 && key == Key::Digit9) {
        const bool on = !controller::isShuntingMode();
        controller::setShuntingMode(on);
        popup(std::string(" Маневровый режим"_cp), on);
    } else if (first == Key::List && !rt::isSlave()) {
        // Any other second key changes no limit but still counts as used, so it ends the sequence.
        // On a slave this branch is not entered.
        if (isDigit(key))
            storage::vlims::setOperatingVLim(operatingLimitOfDigit(digitOf(key)));
        else if (key == Key::List)
            storage::vlims::setOperatingVLim(kNoOperatingLimit);
    } else if (first == Key::Digit3 && key == Key::Digit3) {
        if (sensors::alsn::light() == sensors::alsn::Yellow) {
            // The main-track mode is switched off before the flash mode is toggled, so this
            // sequence does not turn on one beside the other. Keys 6 and 6 do the reverse.
            if (controller::isYellowMainTrackMode()) controller::toggleYellowMainTrackMode();
            controller::toggleYellowFlashMode();
        } else if (controller::isPoUdaleniju()) {
            sensors::alsn::forgetPrevious();
            controller::resetPoUdaleniju();
        } else {
            sensors::alsn::setPreviousYellow();
        }
    } else if (first == Key::Digit6 && key == Key::Digit6) {
        if (controller::isYellowFlashMode()) controller::toggleYellowFlashMode();
        controller::toggleYellowMainTrackMode();
    } else if (first == Key::Digit0 && key == Key::Digit0) {
        if (condevs::traction::isActive())
            condevs::traction::deactivate();
        else
            condevs::traction::activate();
    } else if (first == Key::Digit9 && key == Key::Digit9) {
        switchBraking(true);
    } else if (first == Key::Digit9 && key == Key::Digit1) {
        switchPneumaticBraking(true);
    } else if (first == Key::Digit9 && key == Key::Digit2) {
        switchElectroBraking(true);
    } else if (first == Key::Digit9 && key == Key::Digit0) {
        // Outside the extended mode the pair has no effect, yet it is consumed and does not start
        // a new sequence.
        if (hasBit(kExtendedBit)) brake::theBrakerDirector().manualOtpuskBraking();
    } else if (first == Key::Digit3 && key == Key::Digit0) {
        if (hasBit(kExtendedBit)) controller::setEnabledPodkat(!controller::isEnabledPodkat());
    } else {
        used = false;
    }
    // An unused key becomes the possible first key of the next pair, while a used one is
    // forgotten. Thus 6, 6, 3 runs the 6-6 sequence and leaves 3 pending, instead of also running
    // 6-3.
    previous = used ? Key::None : key;
    return used;
}

bool CMainScreen::_braking_awareKeys(Key key) {
    // Sequences go first, so that the 1 of 9-1 switches the pneumatic brake and does not trim a
    // set-point.
    if (twoKeySequence(key)) return true;
    auto& store = setpointKeys::controllerSetpoints();
    // While braking is active the traction set-points are out of reach: the key trims the electric
    // brake, or nothing when that brake is not enabled.
    if (controller::isBrakingActive()) {
        return controller::isEnabledElectro() && setpointKeys::mainScreenElBrakeKey(store, key);
    }
    return setpointKeys::mainScreenTractionKey(store, key);
}

bool CMainScreen::_forecastKeys(Key key) {
    // Forecast mode by digit 0 ... 9; digits 1 and 3 choose none.
    static constexpr int kModeOfDigit[] = {0, -1, 6, -1, 5, 3, 4, 1, 2, 7};
    // The digit selects the mode even when it also belongs to a sequence: 9 sets mode 7 and then
    // becomes a pending first key.
    if (isDigit(key) && kModeOfDigit[digitOf(key)] >= 0) controller::setForecastMode(kModeOfDigit[digitOf(key)]);
    return twoKeySequence(key);
}

bool CMainScreen::MsgKey(UserInterface& ui, Key key) {
    // `previous` is examined here and below before the page handler runs, because the handler
    // overwrites it.
    if (key == Key::Up || (key == Key::Up2 && previous == Key::Digit3)) sensors::dps::jumpToNearestTrafficLight();
    if (key == Key::Enter) openSystem::sendCommand(kOpenSystemKeyCommand);
    // The digits 0, 3, 6 and 9 are absent because they open sequences.
    static constexpr Key kSetpointDigits[] = {Key::Digit1, Key::Digit2, Key::Digit4,
                                              Key::Digit5, Key::Digit7, Key::Digit8};
    const bool setpointDigit =
        std::find(std::begin(kSetpointDigits), std::end(kSetpointDigits), key) != std::end(kSetpointDigits);
    // After one of these keys a digit may be the second half of a pair, such as 9-1 or a limit
    // chosen with key 5, and must not change the page. Digit 3 needs no entry, since its pairs end
    // in 3 or 0, which are not set-point digits.
    const bool sequencePending = previous == Key::Digit9 || previous == Key::Digit6 || previous == Key::Digit0 ||
                                 previous == Key::Function || previous == Key::List;
    // The forecast page is excluded because it uses digits to choose its mode. The switch comes
    // before the dispatch below, so the digit that opens the set-point page is also handled by it.
    if (_page != kSetpointPage && _page != kForecastPage && setpointDigit && !sequencePending) _setPage(kSetpointPage);
    const bool forward = key == Key::Enter2 || key == Key::Up2;
    const bool backward = key == Key::Back2 || key == Key::Down2;
    if (forward || backward) {
        int page = _page;
        // Tries the 11 other pages at most once each, so the page stays as it is when none of them
        // is available. Going back from 0 continues at 11.
        for (int i = 1; i < kPages; ++i) {
            page = forward ? (page + 1) % kPages : (page == 0 ? kPages - 1 : page - 1);
            if (isPageAvailable(page)) {
                _setPage(page);
                break;
            }
        }
    }
    // The handler's result is not used: the base window receives the key in either case.
    if (isPageAvailable(_page)) _pages[_page].keys(key);
    return CUITextWindow::MsgKey(ui, key);
}

}  // namespace ui
