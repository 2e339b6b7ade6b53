/*
 * Fills the driver's next-stop window from live position and speed, the route database and motion
 * forecasts, and changes the route's start time. Station times are offsets from the departure from
 * the first station, so a shown clock time is start plus offset and moving the start shifts the
 * whole timetable. At a paint getText picks the mask for the current mode and getFieldText then
 * supplies its fields, by the timetable or by the stations-ahead table. MsgKey switches the mode
 * and the driving settings, and in timetable mode can recompute the start from a forecast. The
 * dialog sets the same start by hand.
 */
#include "ui/schedule/route_time_screen.h"

#include <cmath>

#include "controller/functions.h"
#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/groundlink.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "integrator/motion/motion.h"
#include "integrator/motion/rule_forecast.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "kernel/util/text.h"
#include "kernel/util/to_int.h"
#include "storage/loading/timetable.h"
#include "storage/queries/route_queries.h"
#include "ui/core/keys.h"
#include "ui/core/user_interface.h"
#include "ui/driving/main_screen.h"
#include "ui/menus/entries.h"
#include "ui/route/objects_screens.h"
#include "ui/schedule/station_times.h"

namespace ui {

namespace {

constexpr double kDay = 86400.0;            // s
constexpr double kStandingSpeed = 5 / 3.6;  // m/s
/// Standing near a station: from 300 m before it to 700 m past it.
constexpr double kStandingCentrePast = 200.0;    // m
constexpr double kStandingHalfWidth = 500.0;     // m
constexpr double kTimedStationSearch = 99000.0;  // m ahead of the train
constexpr double kNextStationStep = 100.0;       // m
constexpr double kArrivalAfterForecast = 10.0;   // s
constexpr double kNegativeWrap = 86399.9;        // s: a start before midnight wraps just short of a day
constexpr double kForecastStep = 10.0;           // s
constexpr double kLateMargin = 25.0;             // s, until the late mark shows
constexpr double kDelayMargin = 60.0;            // s, until the expected delay shows
constexpr double kDelayKeptMargin = 30.0;        // s, while it shows
constexpr double kCoastSpeedDrop = 0.5 / 3.6;    // m/s
constexpr double kFarStation = 3600.0;           // m: an untimed station beyond it shows no time
constexpr std::uint8_t kServiceBit = 0x20;
constexpr int kStationTimeChange = 30;  // event of the train-data event server
constexpr int kPopupLife = 3;           // paints

bool serviceMode() {
    return (UserInterface::getMode() & kServiceBit) != 0;
}

/// The margin behind the train in which a station stays the one under way, m, by the speed.
double lookBack(double v) {
    // Speeds are in m/s, so the steps are 10, 20 and 40 km/h. A train standing at x = 10000
    // searches from 9500 and still finds a stop at 9700; from 40 km/h on the search begins at the
    // train itself.
    if (v < 10 / 3.6) return 500.0;
    if (v < 20 / 3.6) return 300.0;
    if (v < 40 / 3.6) return 150.0;
    return 0.0;
}

// Arrival and departure are compared as whole numbers, so times that differ by a fraction and
// convert to the same integer count as passing without a stop.
bool hasStop(const storage::stations::elem& st) {
    return util::toInt<long long>(st.timeArrival) != util::toInt<long long>(st.timeDeparture);
}

// With the station at 10000 and a speed below 5 km/h this holds for x between 9700 and 10700, both
// ends excluded.
bool standingNear(const storage::stations::elem& st, double x, double v) {
    return v < kStandingSpeed && std::abs(st.x - x + kStandingCentrePast) < kStandingHalfWidth;
}

/// An offset brought below one day of the route start, in one step.
double belowOneDay(double offset, double start) {
    // The result may be negative: it is start plus result that falls inside the day. A start of
    // 82800 (23:00) with an offset of 7200 sums to 90000, one day is taken off the offset, giving
    // -79200, and the sum becomes 3600 (01:00). Values that are not finite pass through unchanged.
    if (!std::isfinite(offset) || !std::isfinite(start) || start + offset < kDay) return offset;
    return offset - std::floor((start + offset) / kDay) * kDay;
}

// A default-built value means failure, so time may be read after ok has been tested.
struct Forecast {
    bool ok = false;
    double time = 0.0;  // s
};

/// The forecast under the driving rules from the train to the station; one that gives no finite time failed.
Forecast forecastTo(const storage::stations::elem& st, double x, double v) {
    const integrator::ProbegAutoResult r = integrator::probegAuto(x, v, st.x, integrator::getVelLimBrake(st.x) * 0.5,
                                                                  kForecastStep, false, 0.0, integrator::dummy_parray);
    // Comparisons with NaN are false, so an unchecked time would silently clear the late marks; it
    // is turned into a failure here instead.
    if (!r.ok || !std::isfinite(r.time)) return {};
    return {true, r.time};
}

void failedStart() {
    messageBox("Неудача"_cp, "Время начала маршрута не удалось изменить"_cp, kPopupLife, 0, 0, 0);
}

// The sign is dropped: a station 500 m behind reads 0.5, just like one 500 m ahead.
std::string distanceKm(double metres) {
    const double km = std::abs(metres) * 0.001;
    const long long tenths = util::toInt<long long>(km * 10.0);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

std::string dayTimeText(double seconds) {
    return util::signedTimeToString(seconds, 0, false, true, true);
}

// ---- the route-time screen ----

CRouteTimeScr::CRouteTimeScr(std::string_view title) : CUITextWindow(title, {}) {}

std::string CRouteTimeScr::getText() {
    // The mode is settled at the first paint, from whether driving by the timetable is enabled
    // then. Later changes of that setting do not move the window to the other mode; Enter does.
    if (_mode == Mode::Undecided) _mode = controller::isScheduleEnabled() ? Mode::Timetable : Mode::StationsAhead;
    if (_mode == Mode::StationsAhead) return stationTableMask();
    // The number after @ is the field id that comes back to getFieldText. An id added here needs
    // its own case in _timetableField, or the field shows the EInvalidIdInMask text.
    return std::string("к:@2^8 @3^10\nс:@8^8 @1^10\n @4^9 @7^9\n@9^20\n@5^20\n@6^20\n@14^20\n@12^19 "_cp);
}

// Undecided would fall to the station table as well, so this relies on getText having settled the
// mode before the fields are asked for.
std::string CRouteTimeScr::getFieldText(int id) {
    if (_mode != Mode::Timetable) return stationTableField(id, _skipCount);
    return _timetableField(id);
}

std::string CRouteTimeScr::_timetableField(int id) {
    const double v = sensors::dps::v();
    const double x = sensors::dps::x();
    const storage::stations::elem st = storage::stations::findNearestStopForward(x - lookBack(v));
    if (!st.found) return "???";
    const double start = storage::getDepartureFromFirstStation();
    // Both offsets are reduced against the same start, so start + a and start + d below are times
    // of day even when the route runs past midnight.
    const double a = belowOneDay(st.timeArrival, start);
    const double d = belowOneDay(st.timeDeparture, start);
    const double clock = os::dayTime();
    const bool standing = standingNear(st, x, v);
    switch (id) {
        case 1:
            return util::stripBlanks(st.name);
        case 2: {
            const storage::CKmPiket kp = storage::findKmPiket(x);
            return kp.isBad() ? std::string("--- км"_cp) : kp.Format();
        }
        case 3: {
            std::string mark;
            if (controller::isScheduleEnabled()) mark = std::string(1, CMainScreen::spinnerGlyph(2));
            // The plus of a control point takes the place of the "|" and "-" glyphs and leaves the
            // others, so it alternates with the spinner while the timetable drives. With the
            // timetable off there is no spinner and the plus stays steady.
            if (st.controlPoint && (mark == "|" || mark == "-" || mark.empty())) mark = "+";
            return dayTimeText(clock) + mark;
        }
        case 4:
            return distanceKm(st.x - x) + std::string(" км"_cp);
        case 5:
            // st.x is the station's route coordinate, not its distance from the train. Up to 3600
            // m a zero offset is taken as a real time and shown as the start itself; farther on it
            // means that no time is set.
            if (a == 0.0 && st.x > kFarStation) return "--:--:--";
            return std::string(hasStop(st) ? "прибытие    "_cp : "прослед.    "_cp) + dayTimeText(start + a);
        case 6:
            if (!hasStop(st)) return {};
            if (d == 0.0 && st.x > kFarStation) return std::string("отправлен.  --:--:--"_cp);
            return std::string("отправлен.  "_cp) + dayTimeText(start + d);
        case 7: {
            // An untimed station has nothing to count down to, and a train already standing at the
            // station needs no countdown.
            if (a == 0.0 || standing) return {};
            const double left = os::wrapDayTime(start + a, clock);
            // An overdue arrival is shown as a positive time behind "!": 90 s late gives
            // "!00:01:30". Exactly zero already counts as overdue.
            return left > 0 ? " " + dayTimeText(left) : "!" + dayTimeText(-left);
        }
        case 8: {
            std::string text = util::speedToString(v, 4, 1);
            if (!serviceMode()) return " " + text;
            return text + std::string("р:"_cp) + util::format("%2.0f", controller::getTargetVelocity() * 3.6);
        }
        case 9: {
            if (!serviceMode()) return std::string(11, ' ') + CMainScreen::tractionStateText();
            // The forecast is not run under a light that does not permit movement; the blank
            // replaces it.
            if (!sensors::alsn::isPermissiveLight(sensors::alsn::light())) return " ";
            if (standing) return {};
            const Forecast f = forecastTo(st, x, v);
            if (!f.ok) return std::string("мин. время МалоТяги!"_cp);
            const double left = os::wrapDayTime(start + a, clock);
            // The margin keeps the mark from flickering. With 300 s left the mark appears once the
            // forecast reaches 325 s and then stays until the forecast falls below 300 s. An
            // untimed station has a == 0 and gets no mark, though its forecast time is still
            // shown.
            const double margin = _lateMark ? 0.0 : kLateMargin;
            _lateMark = left + margin <= f.time && a != 0.0;
            return std::string(_lateMark ? "мин. время !"_cp : "мин. время  "_cp) + dayTimeText(f.time);
        }
        case 12: {
            if (!serviceMode()) return {};
            integrator::ProbegTask task(x, v - kCoastSpeedDrop, integrator::probeg_forward);
            task.setX2(st.x);
            const integrator::ProbegResult r = integrator::probeg(
                task, integrator::ProbegForceSource(),
                integrator::ProbegLimitations(integrator::probeg_lim_stop, 0.0, 0.0), integrator::dummy_parray);
            // Time and speed at the station are shown if the run reached it and kept clear of the
            // speed limits; any other outcome blanks the row.
            if (r.result != integrator::probeg_res_ok || r.vlimsInProbegRelation != integrator::probeg_vlim_avoid)
                return " ";
            return dayTimeText(r.time) + std::string(" Выб "_cp) + util::format("%2.0f", r.end.v * 3.6) +
                   std::string("км/ч"_cp);
        }
        case 14: {
            if (!serviceMode() || a == 0.0 || standing) return {};
            // This is a separate run of the forecast behind field 9, made without that field's
            // check of the light.
            const Forecast f = forecastTo(st, x, v);
            if (!f.ok) return {};
            const double left = os::wrapDayTime(start + a, clock);
            // Here too the threshold depends on what is already showing. With 300 s left the delay
            // appears when the forecast exceeds 360 s and stays while it exceeds 330 s; the text
            // gives the excess, so a forecast of 400 s shows 00:01:40.
            const double margin = _delayShown ? kDelayKeptMargin : kDelayMargin;
            _delayShown = left + margin < f.time;
            return _delayShown ? std::string("ож.опозд.   "_cp) + dayTimeText(f.time - left) : " ";
        }
        default:
            return "EInvalidIdInMask";
    }
}

bool CRouteTimeScr::recomputeStartTime() {
    const double start0 = storage::getDepartureFromFirstStation();
    storage::stations::elem st = storage::stations::findNearestForward(sensors::dps::x());
    // A zero arrival marks a station without a time, so the search steps 100 m past it and tries
    // the next. The limit of 99 km from the train bounds the loop, which may therefore end on an
    // untimed station; the test after it catches that.
    while (st.found && st.timeArrival == 0.0 && st.x < sensors::dps::x() + kTimedStationSearch)
        st = storage::stations::findNearestForward(st.x + kNextStationStep);
    if (!st.found || st.timeArrival == 0.0) {
        failedStart();
        return false;
    }
    const Forecast f = forecastTo(st, sensors::dps::x(), sensors::dps::v());
    // A failed forecast gives no arrival to aim at: the start time stays as it is.
    if (!f.ok) {
        failedStart();
        return false;
    }
    const double start = storage::getDepartureFromFirstStation();
    // The start moves by the forecast run minus the scheduled time left, plus 10 s. Take a start
    // of 36000, an arrival offset of 3600, a clock of 39000 and a forecast of 900: 600 s are left,
    // so t = 36310. The arrival then falls at 39910, which is the clock plus 900 plus 10.
    double t = f.time - ((start + st.timeArrival) - os::dayTime()) + start0 + kArrivalAfterForecast;
    // Checked before the range is corrected, since neither fmod nor the addition below could turn
    // such a value into a time of day.
    if (!std::isfinite(t)) {
        failedStart();
        return false;
    }
    // A start of 86700 becomes 300, that is 00:05. A negative one is lifted once: -60 becomes
    // 86339.9.
    if (t >= kDay) t = std::fmod(t, kDay);
    if (t < 0) t += kNegativeWrap;
    if (!storage::setDepartureFromFirstStation(t)) {
        failedStart();
        return false;
    }
    messageBox("Подтверждение"_cp, "Время начала маршрута изменено"_cp, kPopupLife, 0, 0, 0);
    return true;
}

bool CRouteTimeScr::MsgKey(UserInterface& ui, Key key) {
    // On a slave the digit keys do nothing here, while Enter, Back and the arrows still work
    // because they change just this window's view.
    const bool slave = rt::isSlave();
    if (key == Key::Enter) {
        // Enter before the first paint, with the mode still undecided, leads to the station table.
        _mode = _mode == Mode::StationsAhead ? Mode::Timetable : Mode::StationsAhead;
        if (_mode == Mode::Timetable) _skipCount = 0;
    } else if (key == Key::Back) {
        _skipCount = 0;
    } else if (isUp(key)) {
        // The skip count is the number of stations passed over at the top of the table and must
        // not go below zero.
        if (_mode == Mode::StationsAhead && _skipCount > 0) --_skipCount;
    } else if (isDown(key)) {
        // Beyond the last station ahead there is nothing more to show.
        if (_mode == Mode::StationsAhead && _skipCount <= stationsAfterFirst()) ++_skipCount;
    } else if (!slave && key == Key::Digit0) {
        // Key 0 acts in timetable mode alone; the other digit keys below work in both modes.
        if (_mode == Mode::Timetable) recomputeStartTime();
    } else if (!slave && key == Key::Digit1) {
        const bool on = switchSchedule(true);
        messageBox("Подтверждение"_cp, on ? "Режим по расписанию включен"_cp : "Режим по расписанию выключен"_cp,
                   kPopupLife, 0, 0, 0);
    } else if (!slave && key == Key::Digit3) {
        switchScheduleNullification(true);
        // The message tells the state read back after the switch, not the one that was asked for.
        messageBox("Подтверждение"_cp,
                   controller::isScheduleNullification() ? "Режим по перегонному времени включен"_cp
                                                         : "Режим по перегонному времени выключен"_cp,
                   kPopupLife, 0, 0, 0);
    } else if (!slave && (key == Key::Digit4 || key == Key::Digit6 || key == Key::Digit7)) {
        // These keys are just left as pending here; this window does not carry them out.
        setPendingKey(key);
    }
    return CUITextWindow::MsgKey(ui, key);
}

// ---- the route start time ----

CRouteStartTimeDlg::CRouteStartTimeDlg(std::string_view title)
    : CUIMultyValueDialog(title, 0,
                          "Введите количество\nвремени,на которое\nнужно сдвинуть\nвыполняемое\nрасписание:    \n"
                          "    @1^2:@2^2\n"_cp) {}

void CRouteStartTimeDlg::open() {
    const auto [h, m] = hoursAndMinutes(storage::getDepartureFromFirstStation());
    // The pair is remembered so that accept can tell an edited time from one confirmed as shown.
    // The value ids 1 and 2 must match the fields of the mask given to the constructor.
    _shownHours = h;
    _shownMinutes = m;
    clearValues();
    setValue(std::make_unique<CUIIntValue>(1, h, 0, 23));
    setValue(std::make_unique<CUIIntValue>(2, m, 0, 59));
}

void CRouteStartTimeDlg::accept() {
    const int h = getIntValue(1);
    const int m = getIntValue(2);
    int source = 0;
    data_loader::getScheduleSource(source);
    // Automatic loading is turned off when the driver has really changed the time and the executed
    // timetable did not come from the database. Confirming the shown time leaves that setting
    // alone.
    if ((h != _shownHours || m != _shownMinutes) && source != data_loader::FromDatabase)
        controller::setScheduleAutoLoad(false);
    if (storage::setDepartureFromFirstStation(h * 3600.0 + m * 60.0)) {
        messageBox("Подтверждение"_cp, "Время начала маршрута изменено"_cp, kPopupLife, 0, 0, 0);
        // Listeners are told after the new start has been stored, so a refused value raises no
        // event.
        groundlink::informListeners(kStationTimeChange);
    } else {
        failedStart();
    }
}

}  // namespace ui
