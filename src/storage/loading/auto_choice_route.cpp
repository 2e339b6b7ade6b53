/*
 * Turns the stored GPS correction points into a flat list of positions tagged with the route part
 * they lie on, then answers a GPS position with the database routes passing close to it. init
 * fills the points, the parts by route and a copy of the route list, and has to finish before a
 * search gives results. A search measures the distance to every point, passes the close ones
 * through _counts, ranks what is left by distance and looks the route ids up in the copied list.
 * _counts works along the track instead of over the ground, walking the neighbouring parts through
 * _nearRight and _nearLeft.
 */
#include "storage/loading/auto_choice_route.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "facades/sensors.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/to_int.h"
#include "storage/loading/database.h"

namespace storage {

namespace {

// Divides stored coordinates into degrees: a stored 33000000 gives 55.0.
constexpr double kUnitsPerDegree = 600000.0;
constexpr float kEarthDiameter = 12742.0f;  // km
constexpr float kPi = 3.14f;                // the ratio the flat-earth distance is computed with
constexpr double kRadToDeg = 180.0 / 3.14159265358;
constexpr std::size_t kPointsBetweenPauses = 4500;
constexpr double kPause = 0.0001;  // s
constexpr double kKm = 1000.0;     // m

}  // namespace

AutoChoiceRoute& theAutoChoiceRoute() {
    static AutoChoiceRoute instance;
    return instance;
}

void AutoChoiceRoute::init() {
    logs::get(logs::App) << "storage::theAutoChoiceRoute().init()...." << std::endl;
    logs::get(logs::Sim) << logs::Debug << "theAutoChoiceRoute().init() start...." << std::endl;
    // Cleared before anything is read, so an exception from a part file leaves the index marked
    // unusable.
    _ready = false;
    _points.clear();
    _routes.clear();
    std::vector<CBindRoute2Cp> bind = data_loader::bindTable().records();
    // Points are appended in this order, so they end up grouped by ascending route id; the stable
    // sort of the candidates relies on it to break ties in distance.
    std::stable_sort(bind.begin(), bind.end(),
                     [](const CBindRoute2Cp& a, const CBindRoute2Cp& b) { return a.RouteId < b.RouteId; });
    logs::get(logs::Sim) << logs::Debug << "Amount records about Routes in bind.dat =" << bind.size() << std::endl;
    for (const CBindRoute2Cp& b : bind) {
        CContPart part;
        data_loader::loadContPart(part, b.ContPartId);
        PartEntry entry{b.RouteId, b.SeqN, b.ContPartId, static_cast<double>(data_loader::contPartLength(part)),
                        0,         0.0};
        if (!part.m_spoStations.empty()) {
            entry.endStationId = part.m_spoStations.back().Id;
            entry.endStationCoord = part.m_spoStations.back().beginCoord();
        }
        _routes[b.RouteId].parts.push_back(entry);
        // A part bound to two routes is loaded twice and its points are entered twice, once under
        // either route. The entry is copied into the point, so sorting the parts later does not
        // disturb it.
        for (const CGPScorrection& g : part.m_spoGPSCorrections)
            _points.push_back({entry,
                               g.beginCoord(),
                               {static_cast<float>(g.getLongitude() / kUnitsPerDegree),
                                static_cast<float>(g.getLatitude() / kUnitsPerDegree)}});
    }
    for (auto& [id, route] : _routes) {
        std::stable_sort(route.parts.begin(), route.parts.end(),
                         [](const PartEntry& a, const PartEntry& b) { return a.seqN < b.seqN; });
        // Later parts overwrite earlier ones, so the last part with a station wins: with stations
        // in parts 1, 2 and 4 of five, endPartId is that of part 4. This needs the parts already
        // sorted by seqN.
        for (const PartEntry& p : route.parts)
            if (p.endStationId != 0) route.endPartId = p.partId;
    }
    _routeList = getRouteListOnlyBBD();
    _ready = !_points.empty() && !_routeList.empty();
    logs::get(logs::Sim) << logs::Debug << "theAutoChoiceRoute().init() END." << std::endl;
}

bool AutoChoiceRoute::updateGPS() {
    auto& log = logs::get(logs::Sim);
    log << logs::Warn << "start update GPS from modem..." << std::endl;
    const sensors::gps::Fix fix = sensors::gps::data();
    if (!fix.valid) {
        log << logs::Warn << "no gps data..." << std::endl;
        return false;
    }
    // The fix arrives in radians. Narrowing to float costs little here: near 55 degrees
    // neighbouring floats are about 0.4 m apart on the ground. Without a valid fix the earlier
    // position stays.
    _position = {static_cast<float>(fix.longitude * kRadToDeg), static_cast<float>(fix.latitude * kRadToDeg)};
    log << logs::Warn << "update!" << std::endl;
    return true;
}

float AutoChoiceRoute::distance(Position a, Position b) {
    // Kilometres per degree of a great circle, about 111.14. A latitude difference of 0.01 degrees
    // therefore gives about 1111 m.
    const float k = kEarthDiameter * kPi / 360.0f;
    // Meridians converge, so a degree of longitude shrinks with the cosine of the latitude, to
    // about half at 60 degrees. Only the first argument's latitude is used; the search passes the
    // train's position there.
    const float eastWest = std::fabs(a.longitude - b.longitude) * k * std::cos(a.latitude * kPi / 180.0f);
    const float northSouth = std::fabs(a.latitude - b.latitude) * k;
    return 1000.0f * std::sqrt(eastWest * eastWest + northSouth * northSouth);
}

RouteList AutoChoiceRoute::getNearRouteList() {
    logs::get(logs::Sim) << logs::Warn << "getNearRouteList start..." << std::endl;
    if (_ready) {
        const bool ok = updateGPS();
        // Emptied before the fix is checked, so a failed fix does not return the routes of an
        // earlier position.
        _nearList.clear();
        if (ok) _nearList = findNearComParts(_position);
    }
    return _nearList;
}

// A true result makes _counts drop the point. `reached` is set once the end station's part is met,
// near or not, which lets the caller tell "too far" from "not found".
bool AutoChoiceRoute::_nearRight(const Route& route, std::size_t index, double toGo, bool& reached) const {
    if (index + 1 >= route.parts.size()) return true;  // the route ends with this part
    const PartEntry& next = route.parts[index + 1];
    auto& log = logs::get(logs::Sim);
    log << logs::Debug << "\n R:" << next.routeId << ", size:" << route.parts.size()
        << ", check right NEXT:" << next.seqN << "-Cp" << next.partId << " Len=" << next.length / kKm
        << "km, d_to_end_cp=" << toGo << "m <" << kEndStationDistance / kKm << "km";
    if (_isEndPart(route, next)) {
        reached = true;
        // With 4000 m left in this part and the station 9000 m into the next, the total is 13000
        // m, which is near; exactly 15000 m is not.
        const double total = toGo + next.endStationCoord;
        const bool near = total < kEndStationDistance;
        log << ", END station d=" << next.endStationCoord / kKm << " km"
            << (near ? " Near to end Station=" : "*** NOT NEAR To End Station=") << total / kKm << " km " << std::endl;
        return near;
    }
    toGo += next.length;
    log << ", NEW_dist_to_end_cp=" << toGo / kKm << "km" << std::endl;
    return toGo <= kEndStationDistance && _nearRight(route, index + 1, toGo, reached);
}

bool AutoChoiceRoute::_nearLeft(const Route& route, std::size_t index, double back) const {
    const PartEntry& part = route.parts[index];
    auto& log = logs::get(logs::Sim);
    log << logs::Debug << "\n R:" << part.routeId << " check Left for: N_cp=" << part.seqN << " d_to_gps=" << back / kKm
        << "km";
    bool near = false;
    if (index > 0) {
        const PartEntry& prev = route.parts[index - 1];
        if (_isEndPart(route, prev)) {
            // The station lies behind the point: in a previous part of 20000 m with the station at
            // 18000 m, a point 5000 m into its own part is 7000 m past it.
            const double total = prev.length - prev.endStationCoord + back;
            near = total < kEndStationDistance;
            log << "END station" << prev.endStationCoord / kKm << " km"
                << (near ? " Near to end Station=" : "*** NOT near to end Station=") << total / kKm << " km "
                << std::endl;
            return near;
        }
        back += prev.length;
        log << "...previous_left " << prev.seqN << "-Cp" << prev.partId << " Len:" << prev.length / kKm
            << "m, New_d_to_gps=" << back / kKm;
        // The walk stops as soon as the distance exceeds the limit or the first part is passed;
        // both mean not near.
        near = back <= kEndStationDistance && _nearLeft(route, index - 1, back);
    }
    log << "\t N_cp=" << part.seqN << (near ? " Near to end STATION" : " NOT NEAR to end STATION") << std::endl;
    return near;
}

bool AutoChoiceRoute::_counts(const GpsPoint& p) const {
    const auto r = _routes.find(p.part.routeId);
    if (r == _routes.end()) return true;
    const Route& route = r->second;
    const double x = p.coord;
    const double toEnd = p.part.length - x;
    // Point and station share a part, so the plain difference serves, whether the station is ahead
    // or behind.
    if (p.part.partId == route.endPartId) return std::fabs(p.part.endStationCoord - x) >= kEndStationDistance;
    // An end station in a later part must then be beyond the limit, so neither walk is made.
    if (toEnd > kEndStationDistance) return true;
    // Both keys are compared because a route may contain the same part twice under different seqN.
    const auto at = std::find_if(route.parts.begin(), route.parts.end(), [&](const PartEntry& e) {
        return e.partId == p.part.partId && e.seqN == p.part.seqN;
    });
    const auto index = static_cast<std::size_t>(at - route.parts.begin());
    bool reached = false;
    if (_nearRight(route, index, toEnd, reached)) return false;
    // An end station found ahead but too far settles the matter; the backward walk runs only when
    // none was reached.
    return reached || !_nearLeft(route, index, x);
}

RouteList AutoChoiceRoute::findNearComParts(Position p) {
    auto& log = logs::get(logs::Sim);
    log << logs::Warn << "\n findNearComParts start...area_mistake=" << kSearchArea << " m\n" << std::endl;
    std::vector<std::pair<float, std::int32_t>> candidates;  // distance, route id
    std::size_t visited = 0;
    for (const GpsPoint& point : _points) {
        if (++visited > kPointsBetweenPauses) {
            os::delay(kPause);  // a long search lets other threads run
            visited = 0;
        }
        const float d = distance(p, point.position);
        if (d >= kSearchArea) continue;
        const PartEntry& e = point.part;
        const double toEnd = e.length - point.coord;
        std::ostringstream where;
        where << " R:" << e.routeId << " " << e.seqN << "-Cp" << e.partId << ", Len=" << e.length / kKm
              << "km, coord=" << util::toInt<std::int64_t>(point.coord)
              << "m, d_to_end_cp=" << util::toInt<std::int64_t>(toEnd / kKm) << "km\n";
        // Drops the leading " R:" of the shared text, as this message has its own label for the
        // route id.
        log << logs::Debug << " R_id=" << where.str().substr(3) << std::endl;
        if (!_counts(point)) continue;
        log << logs::Debug << "ADD Point with area_dist:" << d << where.str() << " long:" << point.position.longitude
            << " lat:" << point.position.latitude << "lc=" << point.coord << std::endl;
        candidates.emplace_back(d, point.part.routeId);
    }
    log << logs::Debug << "Search is  finished\n "
        << ", sorted " << candidates.size() << " dist." << std::endl;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::int32_t> routes;
    // The list is sorted, so a route takes the rank of its nearest point: 200 m on route 7, 500 m
    // on 3 and 900 m on 7 give 7, 3.
    for (const auto& c : candidates)
        if (std::find(routes.begin(), routes.end(), c.second) == routes.end()) routes.push_back(c.second);
    log << logs::Warn << "\n **_** Near routes N: ";
    for (const std::int32_t r : routes) log << r << ", ";
    log << std::endl;

    RouteList result;
    for (const std::int32_t r : routes) {
        // Ids are matched among database entries only, since an entry of another source may carry
        // the same number. A route without an entry is left out.
        const auto entry = std::find_if(_routeList.begin(), _routeList.end(), [r](const auto& e) {
            return e.second.source == RouteListItem::Database && e.second.first == static_cast<std::uint32_t>(r);
        });
        if (entry != _routeList.end()) result.push_back(*entry);
    }
    return result;
}

}  // namespace storage
