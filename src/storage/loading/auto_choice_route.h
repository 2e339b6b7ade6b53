#pragma once
/// The choice of routes by the train's GPS position: an index of the GPS correction points of every part of every
/// database route, built once at the route database's start-up, and the search of the routes that pass within 3 km of
/// the train. A route is not offered from points less than 15 km along the track before its end station, since a
/// train standing there does not start on it.
///
/// `init` runs in the start-up thread and `getNearRouteList` in the thread that builds the route list; they never run
/// at the same time, and the object has no lock.
#include <cstdint>
#include <map>
#include <vector>

#include "storage/loading/route_list.h"

namespace storage {

class AutoChoiceRoute {
public:
    /// Degrees.
    struct Position {
        float longitude = 0.0f;
        float latitude = 0.0f;
    };
    /// One part of a route as the search needs it.
    struct PartEntry {
        std::int32_t routeId = 0;
        std::int32_t seqN = 0;
        std::int32_t partId = 0;
        double length = 0.0;            ///< m, truncated to whole metres
        std::int32_t endStationId = 0;  ///< the last station of the part; 0 without one
        double endStationCoord = 0.0;   ///< m within the part
    };
    struct GpsPoint {
        PartEntry part;
        double coord = 0.0;  ///< m within the part
        Position position;
    };

    static constexpr float kSearchArea = 3000.0f;           // m
    static constexpr double kEndStationDistance = 15000.0;  // m

    /// Reads every part of every route of the database. Throws the part files' errors; the index is then not ready.
    void init();
    /// Reads the GPS and searches; empty without a valid fix or without an index.
    RouteList getNearRouteList();
    /// The database routes with a counted point within 3 km, nearest first, each once.
    RouteList findNearComParts(Position p);
    bool updateGPS();
    /// m, flat-earth distance in 32-bit floating point.
    static float distance(Position a, Position b);

    bool isReady() const { return _ready; }
    const std::vector<GpsPoint>& points() const { return _points; }

private:
    struct Route {
        std::vector<PartEntry> parts;  ///< by SeqN
        std::int32_t endPartId = 0;    ///< the last part with a station; 0 when none has one
    };

    bool _isEndPart(const Route& route, const PartEntry& part) const {
        return part.partId == route.endPartId && part.endStationId != 0;
    }
    /// Walking forward from the part at `index` with `toGo` m left in it: the end station lies within 15 km.
    bool _nearRight(const Route& route, std::size_t index, double toGo, bool& reached) const;
    /// Walking back from the part at `index`, `back` m from its start.
    bool _nearLeft(const Route& route, std::size_t index, double back) const;
    bool _counts(const GpsPoint& p) const;

    std::vector<GpsPoint> _points;
    std::map<std::int32_t, Route> _routes;
    bool _ready = false;
    Position _position;
    RouteList _routeList;
    RouteList _nearList;
};

AutoChoiceRoute& theAutoChoiceRoute();

}  // namespace storage
