/*
 * Produces the speed the traction should hold, from the timetable when that is enabled and
 * otherwise from the speed limits. getTargetSpeed first records departure and passed stations,
 * then takes the base speed, publishes it, and lowers it for limits ahead, gradients and the train
 * in front, ending below the braking curve. The call is therefore not a plain getter: it changes
 * the trip state and the hysteresis fields _lastTarget, _status, _class and _gapOffset that the
 * next pass reads. Only the published pair is guarded by _lock, and getAverageTarget reads it.
 */
#include "controller/logic/cst_notrack.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "controller/settings/controller_settings.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/translit.h"

namespace controller {

namespace {

constexpr double kDay = 86400.0;               // s
constexpr double kStationReach = 100.0;        // m: a station this near counts as the one being passed
constexpr double kStopSearchLimit = 100000.0;  // m
constexpr double kHour = 3600.0;               // s
constexpr double kLateLimit = -60.0;           // s
constexpr double kKeepTarget = kmh(1.0);
constexpr double kNoTarget = -kmh(1.0);
constexpr double kFallbackBelowBrake = kmh(2.4);
constexpr double kRtBelowBrake = kmh(0.6);
constexpr double kDefaultMargin = kmh(1.5);
constexpr double kLowestTarget = kmh(0.5);
constexpr double kMinScheduled = kmh(40.0);
constexpr double kDepartureSpeed = kmh(1.0);
constexpr int kEventDeparture = 30;
constexpr int kEventStationPassed = 32;
constexpr std::uint8_t kQuietPopups = 64;

// Indexed by class number, with an entry needed for each number up to VRT_tight, which is the
// bound className checks.
const char* const kClassNames[] = {"VRT_far        ", "VRT_far_near   ", "VRT_approaching",
                                   "VRT_normal     ", "VRT_close      ", "VRT_tight      "};

std::string className(int c) {
    return c >= 0 && c <= cst_notrack::VRT_tight ? kClassNames[c] : "VRT_???        ";
}

std::string fixed(double value, int width, int precision) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(precision) << std::setw(width) << value;
    return out.str();
}

}  // namespace

cst_notrack::cst_notrack(Neighbours& world) : _world(world) {
    // A departure time already present means the trip is under way, so _departureCheck will not
    // overwrite it.
    _world.setTripStarted(_world.departureFromFirstStation() > 0.0);
}

// Compares whole seconds: 36000.2 and 36000.9 mean passing through, 36000 and 36060 mean a stop.
bool cst_notrack::isStopPoint(const storage::stations::elem& station) {
    return std::trunc(station.timeArrival) != std::trunc(station.timeDeparture);
}

// Timetables come from the ground. A time far past one day is reduced by whole days at once, as stepping would
// take forever (or never change a huge value); a time that is not a number places the station nowhere in the
// timetable, so the station is refused, and as the next stop that switches timetable driving off with its popup.
storage::stations::elem cst_notrack::_belowOneDay(storage::stations::elem station) {
    constexpr double kFarAway = 4 * kDay;
    const double departure = _world.departureFromFirstStation();
    // Times are offsets from the departure. With a departure at 80000 s, an offset of 10000 gives
    // 90000, so one day is taken off and the offset becomes -76400, which is 3600 s into the day.
    // The offset may thus be negative.
    const auto reduce = [departure](double& time) {
        const double sum = departure + time;
        if (!std::isfinite(sum)) return false;
        if (sum >= kFarAway) time = std::fmod(sum, kDay) - departure;
        while (departure + time >= kDay) time -= kDay;
        return true;
    };
    // A refused station keeps its place and name; only found is cleared.
    if (!reduce(station.timeArrival) || !reduce(station.timeDeparture)) station.found = false;
    return station;
}

// The first movement above 1 km/h outside shunting fixes the moment that timetable offsets count
// from. The started flag keeps later stops and starts from moving it.
void cst_notrack::_departureCheck() {
    if (_world.isTripStarted() || _world.isShuntingMode() || !(_world.v() > kDepartureSpeed)) return;
    _world.setDepartureFromFirstStation(os::dayTime());
    _world.setTripStarted(true);
    _world.groundEvent(kEventDeparture);
}

// _passed is a latch for one station: it is set after the reports and cleared once no station
// behind lies within 100 m. Without it each pass inside that reach would report the station again.
void cst_notrack::_passedStation(double x) {
    if (!_previous.found || !(std::abs(_previous.x - x) < kStationReach)) {
        _passed = false;
        return;
    }
    if (_passed || !_world.isTripStarted()) return;
    const storage::stations::elem& station = _previous;
    logs::get(logs::Sim) << logs::Warn << "*** Traveled station ESR: " << station.ECP << " name: " << station.name
                         << " *** " << std::endl;
    if (_world.hasModem())
        _world.reportStationPassed(static_cast<std::uint16_t>(station.schedId & 0xFFFF), station.ECP / 100);
    _departureCheck();
    _world.markStationPassed(station.x, os::dayTime());
    // The flag silences only this popup; the reports, the record and the ground event happen
    // regardless.
    if ((_world.userMode() & kQuietPopups) == 0) _world.message("Прослед. станцию"_cp, station.name, 5, 1, 1, 0);
    logs::get(logs::Sim) << logs::Debug << "Station: " << station.name << std::endl;
    _world.requestControllerRecord();
    _world.groundEvent(kEventStationPassed);
    // Zero is the success result, so the popup appears only after a schedule was really loaded.
    if (isScheduleAutoLoad() && _world.tryToLoadSchedule(station.name) == 0) {
        const int number = _world.trainNumber();
        const std::string train = number == 0 || number == -1 ? std::string("    ") : std::to_string(number);
        _world.message(std::string("Поезд N "_cp) + train, "Выполн Расп обновлено"_cp, 7, 1, 1, 0);
    }
    if (logs::isEnabled(logs::Contr, logs::Warn))
        logs::get(logs::Contr) << logs::Warn << util::signedTimeToString(os::dayTime(), 0, false, true, true)
                               << " Arrival " << station.name << " " << util::translit(station.name) << std::endl;
    _passed = true;
}

double cst_notrack::getTargetSpeed(double x) {
    const double b = _world.velLimBrake(x);
    _departureCheck();
    // Must precede _timetableSpeed, which works on _nextStop. Station passing is also handled only
    // while a stop ahead is found.
    _nextStop = _world.stopAhead(x);
    if (_nextStop.found) {
        _nextStop = _belowOneDay(_nextStop);
        // A station passed is handled whatever its times say, which only the stop ahead needs.
        const storage::stations::elem behind = _world.nearestStationBehind(x);
        _previous = _belowOneDay(behind);
        // Undoes a refusal for bad times, because passing a station needs only its position.
        _previous.found = behind.found;
        _passedStation(x);
    }

    double t = 0.0;
    int kind = ByLimit;
    if (isScheduleEnabled()) {
        t = _timetableSpeed(x, b);
        // Changes under 1 km/h are dropped, so the target does not tremble as the remaining time
        // runs down.
        if (std::abs(t - _lastTarget) < kKeepTarget) t = _lastTarget;
        kind = ByTimetable;
    } else {
        t = _limitSpeed(b);
    }
    if (t < 0.0) t = b - kFallbackBelowBrake;
    if (!_world.isRtOff()) t = std::min(t, b - kRtBelowBrake);
    {
        // The base speed is published before the caps, so readers may see more than the traction
        // is told to hold.
        os::Lock lock(_lock);
        _published = t;
        _publishedKind = kind;
    }
    const double v = _world.v();
    // Each cap receives the speed already lowered by the one before. The outer minimum is needed
    // because a cap may return more than it was given, as _followerCap does with its floor of 19
    // km/h.
    t = std::min(t, _lookAheadCap(x, v, t));
    t = std::min(t, _gradientCap(x, v, t));
    t = std::min(t, _followerCap(v, t));
    // Stored before the braking margin, so the comparison in the next pass is not affected by it.
    _lastTarget = t;

    double margin = _world.brakeCurveMargin();
    if (margin == 0.0) margin = kDefaultMargin;
    // Applied last so that no branch above can end over the braking curve less its margin. With a
    // curve of 1 km/h and a margin of 1.5 the result is negative, and 0.5 km/h is returned.
    t = std::min(t, b - margin);
    return t < 0.0 ? kLowestTarget : t;
}

action::Action cst_notrack::getAction() {
    return action::createTractor(tractor::CComand(tractor::stabilisate, getTargetSpeed(_world.x())));
}

// With a maximum of 80 km/h, a coefficient of 0.9 and a braking curve of 70, the result is the
// smaller of 67.5 and 72.
double cst_notrack::_limitSpeed(double b) {
    constexpr double kFullLimit = 0.995;
    constexpr double kBelowBrake = kmh(2.5);
    const double c = getVLimCoef();
    return std::min(c < kFullLimit ? b - kBelowBrake : b, _world.maxVLim() * c);
}

// Switches the setting off and saves it, so later passes use _limitSpeed until the timetable is
// enabled again.
void cst_notrack::_disableSchedule(std::string_view text, int code) {
    _world.message("Расп. вкл. невозможно"_cp, text, 3, 1, 1, 0);
    _world.play(ui::Sound::Attention);
    setScheduleEnabled(false);
    writeSettings();
    setScheduleFit(false, code);
}

double cst_notrack::_timetableSpeed(double x, double b) {
    const double now = os::dayTime();
    const double v = _world.v();
    const storage::stations::elem st = _nextStop;
    if (!st.found || st.x - x > kStopSearchLimit) {
        _disableSchedule("Некоррект. Станции"_cp, 1);
        return kNoTarget;
    }
    const double departure = _world.departureFromFirstStation();
    // Seconds left until arrival, wrapped around the day so that midnight does not look like a
    // day's difference; negative when late.
    const double r = os::wrapDayTime(departure + st.timeArrival, now);
    if (std::abs(r) > kHour && !isScheduleNullification()) {
        _disableSchedule("Некоррект. время"_cp, 2);
        return kNoTarget;
    }
    setScheduleFit(true, 0);
    // More than 60 s late, or with the trip not started, there is nothing to save and the braking
    // curve itself is the target.
    if (r < kLateLimit || !_world.isTripStarted()) return b;
    constexpr double kNearStop = 60.0;  // s of travel
    // Within 60 s of travel of the station the remaining time and distance are small and their
    // quotient jumps, so the last target is kept while the braking curve is unchanged.
    if (x + kNearStop * v > st.x && v > kmh(7.0) && b == _lastBrake) return _lastTarget;

    const double tol = _status == NextUnreachable ? kLateLimit : 0.0;
    const double d = st.x - x;
    // A small reserve of 0.01 s for each whole kilometre, at most 1 s: 25.4 km gives 0.25 s.
    const double c = std::min(0.01 * std::floor(d / 1000.0), 1.0);
    // A train with no time left drives at the braking curve, not at an infinite, negative or floor speed.
    double scheduled = b;
    if (r - c > 0.0) {
        // For 20 km in 1200 s the reserve is 0.2 s and the speed about 60 km/h. Results under 40
        // km/h are raised to 40.
        const double needed = d / (r - c);
        if (std::isfinite(needed)) scheduled = std::max(needed, kMinScheduled);
    }

    // If coasting alone reaches the stop in time and without meeting a limit, the target becomes
    // 0, so no traction is asked for. A late verdict below still replaces it.
    if (_status != NextUnreachable && v > kmh(1.0) && isStopPoint(st)) {
        const integrator::ProbegResult f = coastTo(_world, x, v, st.x, integrator::ProbegLimitations::probeg_lim_stop);
        const double c2 = std::min(std::floor(d / 100000.0), 0.5);
        if (f.result == integrator::ProbegResult::probeg_res_ok &&
            f.vlimsInProbegRelation == integrator::probeg_vlim_avoid && r - f.time > c2)
            scheduled = 0.0;
    }

    const auto rules = [&](const storage::stations::elem& s) {
        return _world.probegAuto(x, v, s.x, _world.velLimBrake(s.x), 10.0, isStopPoint(s), 0.0);
    };
    const integrator::ProbegAutoResult a = rules(st);
    const bool late = _status == Late;
    double result = scheduled;
    // The thresholds depend on the old status. With 600 s left, a forecast of 650 s stays on time
    // and 670 s turns late; once late, it takes 600 s or less and at least 40 km/h to return.
    if (!a.ok || r - a.time < (late ? 0.0 : kLateLimit) || a.v < (late ? kmh(40.0) : kmh(35.0))) {
        _status = Late;
        result = b;
    } else {
        _status = OnTime;
        // Being on time at a station that is neither a stop nor a control point proves little, so
        // the run to the following one is checked as well.
        if (!isStopPoint(st) && !st.controlPoint) {
            constexpr double kBeyondStation = 100.0;  // m
            // Searching from 100 m beyond keeps the same station from being found again.
            storage::stations::elem st2 = _world.stopAhead(st.x + kBeyondStation);
            if (!st2.found) return scheduled;
            st2 = _belowOneDay(st2);
            const integrator::ProbegAutoResult a2 = rules(st2);
            const double gap = os::wrapDayTime(departure + st2.timeArrival, departure + st.timeDeparture);
            if (!(a2.ok && gap - a2.time >= tol + 0.25)) {
                constexpr double kPassingSpeed = kmh(50.0);
                constexpr double kLongRun = 61.0;  // s
                _status = NextUnreachable;
                // The fixed 50 km/h applies only while the run to the nearer station takes more
                // than 61 s; closer in, the braking curve is the target.
                result = a.time > kLongRun ? kPassingSpeed : b;
            }
        }
    }
    _lastBrake = b;
    return result;
}

double cst_notrack::_lookAheadCap(double x, double v, double t) {
    constexpr double kLookAhead = 90.0;  // s of travel
    if (_world.isFollower() && _world.isForwardTrainInfoActual() && !sensors::alsn::isPermissiveLight(_world.light()))
        return t;
    // The lowest point of the braking curve within 90 s of travel, 1800 m at 20 m/s, so the train
    // slows before a restriction rather than at it.
    const si::xv p = _world.minVelLimBrakePoint(x, v * kLookAhead);
    double m = _world.brakeCurveMargin();
    if (m == 0.0) m = kDefaultMargin;
    // A limit point lying on a climb needs a margin of only 1 km/h.
    if (!_world.isNotClimb(p.x, 0.0)) m = kmh(1.0);
    t = std::min(t, p.v - m);
    const double coast = _world.velLimVybeg(x);
    // With a coasting curve of 60 km/h and a margin of 1.5, a target of 64 drops to 58.5, while 66
    // is left alone.
    if (t - coast < kmh(5.0) && !_world.isVybegNull(x)) t = std::min(t, coast - m);
    return t;
}

double cst_notrack::_gradientCap(double x, double v, double t) {
    const double look = _world.fractureLookAhead(v);
    const double w = _world.weightClassVelMargin();
    // No change without a profile fracture ahead, or while the train is still more than 5 km/h
    // plus the weight margin below the target.
    if (_world.maxProfileFractureAhead(x, look) == 0 || !(t - w - kmh(5.0) < v)) return t;
    const double seconds = _world.isTractionFree() ? 90.0 : 45.0;
    integrator::ProbegTask task(x, v, integrator::probeg_forward);
    task.setDS(seconds * v);
    constexpr double kForecastCurrent = 250.0;  // A
    const integrator::ProbegResult r =
        _world.probeg(task, integrator::ProbegForceSource(kForecastCurrent, _world.tractionFMax()),
                      integrator::ProbegLimitations(integrator::ProbegLimitations::probeg_lim_brake, 0.0, 0.0));
    // If a powered run meets the braking curve or comes within 1 km/h of the target, the speed is
    // held under both the present one and the curve beyond the fracture, but not under 5 km/h.
    if (r.result != integrator::ProbegResult::probeg_res_ok || r.maxVel.v > t - kmh(1.0))
        return std::max(std::min(v - w, _world.velLimBrake(x + look) - w), kmh(5.0));
    if (_world.maxProfileFractureAhead(x + 25.0 * v, 0.0) != 0 && _world.maxProfileFractureAhead(x, 15.0 * v) == 0) {
        t = std::max({t, v + kmh(1.0), kmh(5.0)});
        return std::min(t, _world.velLimBrake(x) - kmh(1.0));
    }
    return t;
}

double cst_notrack::_followerCap(double v, double t) {
    if (!_world.isFollower() || !_world.isForwardTrainInfoActual()) return t;
    // Shifts the distance bands below. With a follower gap of 60 s, no offset and 20 m/s, the
    // bands begin at 9600, 7800, 6600, 5400 and 4680 m; anything nearer is VRT_tight.
    const double gap = _world.followerTimeGap() - 60.0 + _gapOffset;
    const double d = _world.forwardTrainDist();
    const double fv = _world.forwardTrainV();
    int c = VRT_tight;
    double cap = std::max(fv - kmh(3.0), kmh(5.0));
    if (d > (gap + 480.0) * v) {
        c = VRT_far;
        cap = t;
    } else if (d > (gap + 390.0) * v) {
        c = VRT_far_near;
        cap = std::max({fv + kmh(20.0), _world.forwardTrainTargetV(), v});
    } else if (d > (gap + 330.0) * v) {
        c = VRT_approaching;
        cap = std::max(fv + kmh(5.0), v);
    } else if (d > (gap + 270.0) * v) {
        c = VRT_normal;
        cap = std::min(t, fv);
    } else if (d > (gap + 234.0) * v) {
        c = VRT_close;
        cap = std::max(fv - kmh(1.0), kmh(17.0));
    }
    // Overrides the lower floors of 5 and 17 km/h set above, though the caller still keeps a
    // target that is lower.
    cap = std::max(cap, kmh(19.0));
    if (c != _class) {
        constexpr double kOffset = 15.0;  // s
        // Hysteresis: moving to a closer class raises the boundaries by 15 s and moving to a
        // farther one lowers them. After falling from normal to close at 20 m/s, normal returns
        // above 5700 m, not 5400.
        _gapOffset = c < _class ? -kOffset : kOffset;
        logs::get(logs::Virtrt) << logs::Info << util::signedTimeToString(os::dayTime(), 0, false, true, true)
                                << " v_V_RT "
                                << " " << std::setw(16) << className(_class) << " -> " << std::setw(16) << className(c)
                                << " time_lag= " << fixed(_gapOffset, 3, 0) << " TrainDist= " << fixed(d / 1000.0, 4, 1)
                                << " forwardV=" << fixed(fv * 3.6, 4, 1) << " V=" << fixed(v * 3.6, 4, 1) << std::endl;
        _class = c;
    }
    return cap;
}

// Asks whether the automatic run reaches the next stop at all, without comparing times or touching
// _nextStop. No stop ahead counts as no.
bool cst_notrack::checkNext() {
    logs::get(logs::Sim) << logs::Debug << "cst_notrack::checkNext" << std::endl;
    const double x = _world.x();
    const storage::stations::elem next = _world.stopAhead(x);
    if (!next.found) return false;
    const integrator::ProbegAutoResult a =
        _world.probegAuto(x, _world.v(), next.x, _world.velLimBrake(next.x), 10.0, isStopPoint(next), 0.0);
    if (a.ok) return true;
    logs::get(logs::Sim) << logs::Debug << "cst_notrack::getMinDrivingTime not ok" << std::endl;
    return false;
}

// Speed and kind are read under one lock, so they belong to the same pass; kind may be null.
double cst_notrack::getAverageTarget(int* kind) {
    os::Lock lock(_lock);
    if (kind != nullptr) *kind = _publishedKind;
    return _published;
}

std::string cst_notrack::getVrtClassText() const {
    return className(_class);
}

}  // namespace controller
