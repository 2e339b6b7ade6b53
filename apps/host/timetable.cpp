/*
 * Records when a train reaches and leaves the stations of its route, and prints these times
 * against the timetable. `add` opens a visit when a station comes within reach and updates it with
 * each sample until the train is beyond that reach. Scheduled times are copied into the visit, so
 * `reschedule` must run before printing if they have changed since.
 */
#include "host/timetable.h"

#include <cmath>
#include <fmt/format.h>

#include "host/runner.h"

namespace host {
namespace {

constexpr double kDay = 86400.0;  // s

/// a - b as a difference of two times of day, in [-12 h, 12 h).
double dayDifference(double a, double b) {
    // `fmod` keeps the sign and leaves less than a day either way, so one shift is enough. For
    // 00:01:00 against 23:59:00, 60 - 86340 = -86280 becomes 120 s: two minutes late, not a day
    // early.
    double d = std::fmod(a - b, kDay);
    if (d >= kDay / 2) d -= kDay;
    if (d < -kDay / 2) d += kDay;
    return d;
}

std::string clock(double dayTime) {
    // Rounding can reach the full day: 86399.7 becomes 86400, which the `% 24` below shows as
    // 00:00:00.
    const auto s = static_cast<long long>(std::llround(std::fmod(dayTime, kDay)));
    return fmt::format("{:02}:{:02}:{:02}", s / 3600 % 24, s / 60 % 60, s % 60);
}

/// s, how long the timetable asks the train to stand at the station; 0 where its arrival is its departure.
double scheduledStop(const StationAhead& station) {
    return std::trunc(station.arrival) != std::trunc(station.departure)
               ? dayDifference(station.departure, station.arrival)
               : 0.0;
}

std::string duration(double seconds) {
    const auto s = static_cast<long long>(std::llround(std::abs(seconds)));
    return fmt::format("{}:{:02}", s / 60, s % 60);
}

std::string deviation(double seconds) {
    return fmt::format("{}{}", seconds < 0 ? '-' : '+', duration(seconds));
}

}  // namespace

void TimetableLog::add(double dayTime, double x, double v, const std::optional<StationAhead>& ahead) {
    // The state before this sample: a new visit counts as the trip's start only if the train
    // stands now and has not run in an earlier sample.
    const bool moved = _moved;
    if (v >= kStandstill) _moved = true;
    if (_inZone) {
        StationVisit& visit = _visits.back();
        const double station = visit.station.x;
        if (x > station + kStationReach) {
            // Beyond its reach while standing, the train's place was moved (the coordinate dialog): it left nothing.
            if (!visit.left && v >= kStandstill) visit.left = dayTime;
            _inZone = false;
        } else if (v < kStandstill) {
            // Only the first standstill counts; a train that moves up and stops again keeps its
            // first arrival.
            if (!visit.arrived) visit.arrived = dayTime;
            if (visit.left && *visit.left < *visit.arrived) visit.left.reset();  // passed it, then stopped
        } else if (visit.arrived ? !visit.left : (!visit.left && x >= station)) {
            // After a stop any movement is the departure; without one, the head must have reached
            // the station's coordinate.
            visit.left = dayTime;  // moving off after the stop, or the head passing
        }
        return;
    }
    if (!ahead || ahead->x - x > kStationReach) return;
    if (!_visits.empty() && _visits.back().station.x == ahead->x) return;  // left behind already
    _visits.push_back({*ahead, std::nullopt, std::nullopt, !moved && v < kStandstill});
    _inZone = true;
    // Runs the same sample through the branch above, so that a train already standing gets its
    // arrival now. `_inZone` is set, so this goes no deeper.
    add(dayTime, x, v, ahead);
}

void TimetableLog::reschedule(const std::function<std::optional<StationAhead>(double x)>& stationAt) {
    for (StationVisit& visit : _visits) {
        const auto now = stationAt(visit.station.x);
        // Another station, or none, at this coordinate leaves the visit's old times as they are.
        if (!now || now->x != visit.station.x) continue;
        visit.station.arrival = now->arrival;
        visit.station.departure = now->departure;
    }
}

void printTimetable(std::ostream& out, const std::vector<StationVisit>& visits, bool deviations) {
    const auto event = [deviations](const char* what, double dayTime, double scheduled) {
        std::string text = fmt::format("  {} {}", what, clock(dayTime));
        if (deviations) text += fmt::format(" ({})", deviation(dayDifference(dayTime, scheduled)));
        return text;
    };
    // Both stay 0 without `deviations`, so the closing line is then left out too.
    int stopsNotMade = 0;
    double timeNotStood = 0.0;
    for (const auto& visit : visits) {
        std::string line = fmt::format("  {:<20}", visit.station.name);
        // `add` also notes an arrival for this visit, from the train's first standing sample; it
        // is no event of the trip and is not printed.
        if (visit.startedThere) {
            if (visit.left) line += event("departed", *visit.left, visit.station.departure);
            out << line << '\n';
            continue;
        }
        if (visit.arrived) line += event("arrived", *visit.arrived, visit.station.arrival);
        if (visit.left) line += event(visit.arrived ? "left" : "passed", *visit.left, visit.station.departure);
        const double stop = scheduledStop(visit.station);
        if (deviations && visit.left && !visit.arrived && stop > 0.0) {
            line += fmt::format(", its stop of {} not made", duration(stop));
            ++stopsNotMade;
            timeNotStood += stop;
        }
        out << line << '\n';
    }
    if (stopsNotMade > 0)
        out << fmt::format(
            "  {} {} of the timetable not made ({} in all): automatic driving stops only where a limit or a signal "
            "asks it to\n",
            stopsNotMade, stopsNotMade == 1 ? "stop" : "stops", duration(timeNotStood));
}

}  // namespace host
