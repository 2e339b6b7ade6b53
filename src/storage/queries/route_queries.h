#pragma once
/// The queries by coordinate of the current route: point objects ahead and behind, profile and plan, stations with
/// their timetable, signals, sectors, kilometre/picket conversions, block sections and lists for the screens.
///
/// Every query takes the current route once and answers from it; without a route each returns the neutral value
/// given with it and throws nothing. Station queries and setters hold the schedule lock; the others take no lock of
/// their own (a signal without a speed reads the yellow-aspect limit under the speed-limit locks). The sector searches
/// throw their texts on a set that is not merged.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "facades/storage.h"
#include "storage/records/cont_part_descr.h"
#include "storage/records/km_piket.h"
#include "storage/records/spots.h"
#include "storage/route/work_devision.h"

namespace storage {

// Kilometre and picket.
/// The position of x as a record (the kilometre/picket query of the facade gives it as a plain value); the default
/// position without a route.
CKmPiket findKmPiket(double x);
/// The coordinate of a position in the given part, or in the first part that contains it when none is given; 0.0 when
/// no part contains it or without a route.
double FindCoordByKmPiket(const CKmPiket& kp, const SContPartDescr* part);
/// The route coordinates (whole metres) at which (km, pk) lies.
std::vector<int> getKmNumList(int km, int pk, PIKET_SIDE side);

/// Continuous parts of the current route; they keep that route alive while held, also across a route change.
class ContPartList {
public:
    ContPartList() = default;
    ContPartList(std::shared_ptr<const CWorkDevision> route, std::vector<const SContPartDescr*> parts)
        : _route(std::move(route)), _parts(std::move(parts)) {}
    const std::vector<const SContPartDescr*>& parts() const { return _parts; }
    bool empty() const { return _parts.empty(); }
    std::size_t size() const { return _parts.size(); }
    const SContPartDescr* operator[](std::size_t i) const { return _parts[i]; }

private:
    std::shared_ptr<const CWorkDevision> _route;
    std::vector<const SContPartDescr*> _parts;
};

/// Every part of the current route in route order (empty without a route).
ContPartList getContPartDescrs();
/// The parts that contain a kilometre/picket position.
ContPartList FindContPartDescrsByKmPiket(CKmPiket kp);
/// The part that holds x; null when none does or without a route.
ContPartList FindContPartDescrsByCoord(double x);
bool hasGPSCorrections();

namespace profile {
struct elem {
    double begin = 0.0;  ///< m
    double end = 0.0;    ///< m
    int U = 0;           ///< hundredths of a per mille, positive uphill
};
/// A stretch of like gradient: kind 0 rising (U ≥ 1), 1 level or falling, 2 none.
struct ProfileCharacterDescr {
    double begin = 0.0;
    double end = 0.0;
    int kind = 2;
};
int size();
int findIndex(double x);
int findIndexPureProfile(double x);
/// Chunk i of the working (pure) profile; std::out_of_range outside 0..size−1.
elem byIndex(int i);
elem byIndexPureProfile(int i);
/// The chunk holding x; neutral before the route database is constructed.
elem findElem(double x);
double _dataBaselength();
ProfileCharacterDescr getCaracterAtCoord(double x);
}  // namespace profile

namespace plan {
struct elem {
    double begin = 0.0;   ///< m
    double radius = 0.0;  ///< m
};
int size();
/// The chunk holding x; −1 at or before the first, −2 beyond the last (every negative value means none).
int findIndex(double x);
elem byIndex(int i);
elem findElem(double x);
}  // namespace plan

namespace svetofor {
struct elem {
    double x = 0.0;
    double vel = 0.0;
    int type = 0;
    std::string name;
};
/// m; the route length when nothing is ahead.
double findNearestForward(double x);
double findNearestBackword(double x);
/// 40 km/h and the route length (0.0 behind) when no signal is found; a signal without a speed has the yellow limit.
elem findElemNearestForward(double x);
elem findElemNearestBackword(double x);
/// The signals between the station behind x and x; a signal counts once x lies more than 1 m past it.
int getPeregonBlckNum(double x);
std::list<elem> getList();
}  // namespace svetofor

namespace stations {
elem makeElem(const CStation* station);
elem findNearestBackword(double x);
elem findNearestScheduledForward(double x);
elem findNearestScheduledBackword(double x);
elem findNearestStopForward(double x);
elem findNearestStopBackword(double x);
/// Each writes the station that the forward search finds at x − 1 m; false when none or without a route.
bool setTimeDepartureAt(double x, const char* unused, double t);
bool setTimeRealAt(double x, const char* unused, double t);
bool setTimeArrivalAt(double x, const char* unused, double t);
bool setControlPointAt(double x, const char* unused, bool on);
bool setSchedule(int code, double arrival, double departure, bool controlPoint);
std::list<elem> getList();
std::vector<elem> getVector();
/// A station name for a narrow column: without blanks and tabs when it fits in n characters; else its first n − k
/// characters and its last k, k being the length of a run of at most two digits or capital letters that ends it (the
/// "-2" of "Сортировочная-2"), 0 otherwise; blanks removed again and a trailing '-' dropped.
std::string shortName(std::string_view name, int n);
}  // namespace stations

namespace nsections {
struct elem {
    double begin = 0.0;
    double end = 0.0;
    bool found = false;
};
elem findNearestForward(double x);
}  // namespace nsections

namespace brkchk {
struct elem {
    double begin = 0.0;
    double end = 0.0;
    double startVel = 0.0;
    double endVel = 0.0;
    bool found = false;
};
elem findNearestForward(double x);
std::vector<elem> getList();
}  // namespace brkchk

namespace fall_place {
struct elem {
    double begin = 0.0;
    double end = 0.0;
    bool found = false;
};
elem findElemNearestForward(double x);
elem findCurrentElem(double x);
std::vector<elem> getList();
}  // namespace fall_place

namespace tr_gener_saut {
struct elem {
    double x = 0.0;
    int polygonNum = 0;
    int spanNum = 0;
    int genNum = -1;
    int routeNum = -1;
    int trGenType = 0;
};
elem findNearestForward(double x);
elem findNearestBackword(double x);
/// The first generator of wd whose numbers match; −1 matches any polygon, generator, route and type, never a span.
elem byNumInWd(const CWorkDevision* wd, int polygon, int span, int gen, int route, int type);
elem byNum(int polygon, int span, int gen, int route, int type);
/// byNum, and the track route when the current route has no such generator (or has it at 0.0).
elem byNumInCurTrack(int polygon, int span, int gen, int route, int type);
}  // namespace tr_gener_saut

/// Point objects: coordinate ahead (0.0 when none) and behind (0.0 when none).
#define KELVO_STORAGE_SPOT_QUERIES(ns)    \
    namespace ns {                        \
    double findNearestForward(double x);  \
    double findNearestBackword(double x); \
    }
KELVO_STORAGE_SPOT_QUERIES(pereezd)
KELVO_STORAGE_SPOT_QUERIES(ponab)
KELVO_STORAGE_SPOT_QUERIES(bridge)
KELVO_STORAGE_SPOT_QUERIES(tunnel)
KELVO_STORAGE_SPOT_QUERIES(dangerous_place)
KELVO_STORAGE_SPOT_QUERIES(crossing)
KELVO_STORAGE_SPOT_QUERIES(gas_pipeline)
KELVO_STORAGE_SPOT_QUERIES(viaduct)
KELVO_STORAGE_SPOT_QUERIES(alarm_place)
#undef KELVO_STORAGE_SPOT_QUERIES

// Timetable access under the schedule lock.
bool isUpdatedByDispetcher();
bool updateStationSchedule(int schedId, int code, double arrival, double departure, int controlPoint);
bool checkStationSchedule(int code);
/// Whole seconds of the day.
double getDepartureFromFirstStation();
bool setDepartureFromFirstStation(double seconds);
/// Clears the times and control-point flags of every station at or after xcur; false when there is none.
bool clearStationScheduleUnactual(int schedId, double xcur);

// Names for the 20-column screen.
std::string shortenRouteName(const std::string& name);
std::string shortenName(const std::string& name, int limit);

}  // namespace storage
