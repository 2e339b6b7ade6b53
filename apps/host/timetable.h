#pragma once
/// How a trip kept to the timetable: for each station of the route that the train reached, the scheduled and the
/// actual time of arrival (when it stopped there) and of departure or passing. Fed by the thread that plays the
/// script with every sample; not shared.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace host {

/// The nearest station at or ahead of the train, as the route database gives it.
struct StationAhead {
    std::string name;  ///< UTF-8
    double x;          ///< m
    double arrival;    ///< scheduled, s of the day
    double departure;  ///< scheduled, s of the day
    /// The six-digit railway code by which the ground link names it; none where the host cannot read it.
    std::optional<std::uint32_t> railwayCode = std::nullopt;
};

/// A station whose surroundings (its coordinate ± `kStationReach`) the train entered.
struct StationVisit {
    StationAhead station;
    std::optional<double> arrived;  ///< s of the day: the train first stood there
    std::optional<double> left;     ///< s of the day: it moved off after standing, or its head passed the station
    bool startedThere = false;      ///< the trip began with the train standing there: it departed, never arrived
};

class TimetableLog {
public:
    /// @param dayTime  s of the day now
    /// @param x, v     the train's coordinate (m) and speed (m/s)
    /// @param ahead    the nearest station at or ahead of x now
    void add(double dayTime, double x, double v, const std::optional<StationAhead>& ahead);
    /// Every station reached so far, in the order reached; the last one may not be left yet.
    const std::vector<StationVisit>& visits() const { return _visits; }
    /// Takes the scheduled times of every station reached again. The timetable counts from the departure from the
    /// first station, which the system learns only once the train has left: the times seen before are wrong.
    /// @param stationAt  the nearest station at or ahead of a coordinate, as `add` was given it
    void reschedule(const std::function<std::optional<StationAhead>(double x)>& stationAt);

private:
    std::vector<StationVisit> _visits;
    bool _inZone = false;  ///< the last visit is still under way
    bool _moved = false;   ///< the train has run since the first sample
};

/// One line a station: "Ведьмино      arrived 08:41:10 (+1:10)  left 08:45:00 (-0:30)"; the station the trip began
/// at: "Озёрная       departed 08:02:10 (+0:10)". A station passed where the timetable has a stop says so, since
/// the time the train did not stand there is in its deviation ("passed 08:34:56 (-15:15), its stop of 10:00 not
/// made"), and a line after the list sums those stops. Without `deviations` the times alone: a timetable whose start
/// (the departure from the first station) was never set counts from midnight, and a deviation from it would be a
/// time of day.
void printTimetable(std::ostream& out, const std::vector<StationVisit>& visits, bool deviations = true);

}  // namespace host
