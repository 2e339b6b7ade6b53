// The queries by coordinate of the current route and the small facade operations around them.
#include "storage/queries/route_queries.h"

#include <cmath>
#include <iostream>
#include <stdexcept>

#include "facades/integrator.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/util/text.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/queries/coord_search.h"
#include "storage/queries/profile_search.h"

namespace storage {

namespace {

constexpr double kNoSignalVel = 11.11111111111111;  // m/s, 40 km/h, where no signal is found
// Has to be above zero: a search at the first or last station's own coordinate answers that same
// station, so the loops could not move on. Stations within this distance of the one just tried are
// passed over: after 1000 m the search resumes at 1010 m and does not see a station at 1008 m.
constexpr double kStationStep = 10.0;               // m, the step of the scheduled and stop searches
constexpr double kSetterLookBack = 1.0;             // m
constexpr double kSignalPassed = 1.0;               // m
constexpr std::uint32_t kDayMs = 86400000;

using ScheduleLock = os::Lock<os::CMutex>;

svetofor::elem signalElem(const CSvetofor& s) {
    double vel = s.getVel();
    // Zero and not-a-number both mean that the signal carries no speed of its own. The second
    // needs its own test because it compares unequal to everything. The yellow-signal limit is
    // then read at the time of the query.
    if (vel == 0.0 || std::isnan(vel)) vel = vlims::getYellowMaxV();
    return {s.beginCoord(), vel, s.getType(), s.getName()};
}

tr_gener_saut::elem generatorElem(const CTrGenerSAUT* g) {
    if (g == nullptr) return {};
    return {g->beginCoord(), g->getPolygonNum(), g->getSpanNum(), g->getGenNum(), g->getRouteNum(), g->getTrGenType()};
}

// Reduces the found record to its coordinate. The caller picks the answer for nothing ahead: the
// signals pass the route length, the spot objects 0. The backward twin below has 0 built in.
template <class Set>
double forwardCoord(const Set& set, double x, double none) {
    const auto* r = findNearestForward(set, x);
    return r ? r->beginCoord() : none;
}

template <class Set>
double backwardCoord(const Set& set, double x) {
    const auto* r = findNearestBackword(set, x);
    return r ? r->beginCoord() : 0.0;
}

// The last field marks a real sector, while null gives the default record. Elem appears only as
// the return type and cannot be deduced, so callers have to name both types.
template <class Sector, class Elem>
Elem sectorElem(const Sector* s) {
    if (s == nullptr) return {};
    return {s->beginCoord(), s->endCoord(), true};
}

brkchk::elem brakeCheckElem(const CCheckBreakSec* s) {
    if (s == nullptr) return {};
    return {s->beginCoord(), s->endCoord(), s->getStartVel(), s->getEndVel(), true};
}

// With stations at 0, 500 and 900 m, x = 100 gives 500, x = 500 gives 900 because a middle
// station's own coordinate already looks past it, x = 900 still gives 900, and x = 901 gives null.
const CStation* stationAhead(const CWorkDevision& wd, double x) {
    return findNearestForward(wd.spoStations(), x);
}

/// The scheduled and stop searches: from the plain search on in steps of 10 m until a station has the property.
template <class Has>
stations::elem searchForward(double x, Has has) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    ScheduleLock lock(scheduleLock());
    const CStation* s = stationAhead(*wd, x);
    if (s == nullptr) return {};
    // The station that a search from 0 finds is returned as it is, without the property test, so a
    // caller cannot assume that the answer has the property.
    if (s == stationAhead(*wd, 0.0)) return stations::makeElem(s);
    while (s != nullptr && !has(*s)) s = stationAhead(*wd, s->beginCoord() + kStationStep);
    // Null here means that the step went past the last station, where the search finds nothing.
    // With stations at 0, 500 and 900 m and only the last one matching, x = 100 tries 500, resumes
    // at 510 and returns 900.
    return stations::makeElem(s);
}

template <class Has>
stations::elem searchBackward(double x, Has has) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    ScheduleLock lock(scheduleLock());
    // Null when all stations lie at or beyond 0; the loop then ends on a match or when nothing is
    // left behind. If stations lie before 0, this is the one found behind 0, and a search that
    // reaches it stops and returns it whether or not it has the property.
    const CStation* first = findNearestBackword(wd->spoStations(), 0.0);
    const CStation* s = findNearestBackword(wd->spoStations(), x);
    while (s != nullptr && !has(*s) && s != first)
        s = findNearestBackword(wd->spoStations(), s->beginCoord() - kStationStep);
    return stations::makeElem(s);
}

bool hasSchedule(const CStation& s) {
    return s.getSchedId() != 0;
}
// An arrival of 0 means no stop. clearStationScheduleUnactual() writes exactly that value, so a
// cleared station drops out of the stop searches but, keeping its schedule id, stays in the
// scheduled ones.
bool hasStop(const CStation& s) {
    return s.getTimeArrival() != 0.0;
}

template <class Set>
bool setStationAt(double x, Set set) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return false;
    ScheduleLock lock(scheduleLock());
    auto& stations = wd->spoStations();
    // Looking from 1 m before x makes a station at x itself the answer. With stations at 0, 500
    // and 900 m, a search from 500 would pick 900, while one from 499 picks 500. The distance to
    // the station found is not checked.
    const int i = findCoordIndex(stations.records(), x - kSetterLookBack);
    // Negative when the set is empty, x is not a number or x lies more than 1 m beyond the last
    // station; nothing is changed then.
    if (i < 0) return false;
    set(stations[static_cast<std::size_t>(i)]);
    return true;
}

// Works on single bytes in code page 1251, where C0 to DF are the Cyrillic capitals and A8 is the
// one that lies outside that run. The parameter is unsigned because a signed char would make these
// bytes negative and fail the comparisons.
bool isCapital(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF) || c == 0xA8;
}

}  // namespace

// Kilometre and picket, continuous parts.

CKmPiket findKmPiket(double x) {
    const RouteRef wd = getCurrentWd();
    return wd ? wd->FindKmPiketByCoord(x) : CKmPiket();
}

KmPiket FindKmPiketByCoord(double x) {
    const CKmPiket kp = findKmPiket(x);
    // Needs a route as well as a good value, so the default object that findKmPiket() returns
    // without a route is not reported as a position.
    return {kp.getKm(), kp.getPk(), getCurrentWd() != nullptr && !kp.isBad()};
}

std::string formatKmPiket(const KmPiket& position) {
    // The flag is inverted because KmPiket says whether the position is valid and CKmPiket whether
    // it is bad.
    return CKmPiket(position.km, position.pk, !position.valid).Format();
}

RouteNumbers getRouteNumbers() {
    // Read once, so the three numbers belong to the same route.
    const LoadedRouteId id = getRouteId();
    return {id.type(), id.routeNumber(), id.workDivisionNumber()};
}

double FindCoordByKmPiket(const CKmPiket& kp, const SContPartDescr* part) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return 0.0;
    // Several continuous parts can match one kilometre and picket. Without a part from the caller
    // the first match decides; when none matches the answer is 0, the same as without a route.
    if (part == nullptr) {
        const auto parts = wd->FindContPartDescrsByKmPiket(kp);
        if (parts.empty()) return 0.0;
        part = parts.front();
    }
    return wd->FindCoordByKmPiket(kp, part, PiketBegin);
}

std::vector<int> getKmNumList(int km, int pk, PIKET_SIDE side) {
    const RouteRef wd = getCurrentWd();
    return wd ? wd->getKmNumList(km, pk, side) : std::vector<int>{};
}

ContPartList getContPartDescrs() {
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    std::vector<const SContPartDescr*> parts;
    for (const SContPartDescr& p : wd->getContPartDescr()) parts.push_back(&p);
    // The pointers lead into the route's own records. The route reference travels with them so
    // that they do not outlive what they point to.
    return {wd, std::move(parts)};
}

ContPartList FindContPartDescrsByKmPiket(CKmPiket kp) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    return {wd, wd->FindContPartDescrsByKmPiket(kp)};
}

ContPartList FindContPartDescrsByCoord(double x) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    const auto it = wd->FindContPartDescrsByCoord(x);
    // No part at x gives an empty list that still carries the route, unlike the wholly empty
    // answer without a route. The end iterator must not be dereferenced.
    if (it == wd->getContPartDescr().end()) return {wd, {}};
    return {wd, {&*it}};
}

bool hasGPSCorrections() {
    const RouteRef wd = getCurrentWd();
    return wd && !wd->spoGPSCorrections().empty();
}

// Profile and plan.

namespace profile {

int size() {
    const RouteRef wd = getCurrentWd();
    return wd ? static_cast<int>(wd->chuProfiles().size()) : 0;
}

int findIndex(double x) {
    const RouteRef wd = getCurrentWd();
    return wd ? profileIndex(wd->chuProfiles(), x) : 0;
}

// Searches the second profile set, chuProfiles_0(). Its indexes belong with byIndexPureProfile()
// only; the two sets need not be divided into the same chunks.
int findIndexPureProfile(double x) {
    const RouteRef wd = getCurrentWd();
    return wd ? profileIndex(wd->chuProfiles_0(), x) : 0;
}

elem byIndex(int i) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    // Comes after the route test, so without a route even a negative index gives the default
    // record. An index past the end throws the same exception type from the at() in profileElem().
    if (i < 0) throw std::out_of_range("profile::byIndex");
    return profileElem(wd->chuProfiles(), i);
}

elem byIndexPureProfile(int i) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    if (i < 0) throw std::out_of_range("profile::byIndexPureProfile");
    return profileElem(wd->chuProfiles_0(), i);
}

elem findElem(double x) {
    if (!isConstructed()) return {};
    const RouteRef wd = getCurrentWd();
    return wd ? profileChunkAt(wd->chuProfiles(), x) : elem{};
}

double _dataBaselength() {
    const RouteRef wd = getCurrentWd();
    // The emptiness test protects back() and front(), which are undefined on an empty set. The
    // length runs from the first begin to the last begin: chunks starting at 0, 300 and 1200 m
    // give 1200.
    if (!wd || wd->chuProfiles().empty()) return 0.0;
    return wd->chuProfiles().back().getX() - wd->chuProfiles().front().getX();
}

ProfileCharacterDescr getCaracterAtCoord(double x) {
    const RouteRef wd = getCurrentWd();
    return wd ? profileCharacter(wd->chuProfiles(), x) : ProfileCharacterDescr{};
}

}  // namespace profile

namespace plan {

int size() {
    const RouteRef wd = getCurrentWd();
    return wd ? static_cast<int>(wd->chuPlans().size()) : 0;
}

int findIndex(double x) {
    const RouteRef wd = getCurrentWd();
    // Unlike profile::findIndex(), this does not clamp at the start. With chunks beginning at 0,
    // 400 and 900 m, x = 500 gives 1, x = 0 gives -1 and x = 1000 gives -2, so callers have to
    // treat any negative value as no chunk. Without a route the answer is 0.
    return wd ? findCoordIndex(wd->chuPlans().records(), x) - 1 : 0;
}

elem byIndex(int i) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    if (i < 0) throw std::out_of_range("plan::byIndex");
    const CPlanChunk& c = wd->chuPlans().records().at(static_cast<std::size_t>(i));
    return {c.beginCoord(), c.getRadius()};
}

elem findElem(double x) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    const int k = findCoordIndex(wd->chuPlans().records(), x);
    // One test covers both cases without a chunk: 0, at or before the first begin, and -1, beyond
    // the last begin or in an empty set. The unchecked index below depends on it.
    if (k - 1 < 0) return {};
    const CPlanChunk& c = wd->chuPlans()[static_cast<std::size_t>(k - 1)];
    return {c.beginCoord(), c.getRadius()};
}

}  // namespace plan

// Signals.

namespace svetofor {

double findNearestForward(double x) {
    const RouteRef wd = getCurrentWd();
    // With no signal ahead, the end of the route takes the signal's place; 0 is returned only
    // without a route or for a signal at 0.
    return wd ? forwardCoord(wd->spoSvetofors(), x, wd->getLength()) : 0.0;
}

double findNearestBackword(double x) {
    const RouteRef wd = getCurrentWd();
    return wd ? backwardCoord(wd->spoSvetofors(), x) : 0.0;
}

elem findElemNearestForward(double x) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    // The qualification selects the search over records; the plain name in this namespace is the
    // query by coordinate above.
    const CSvetofor* s = storage::findNearestForward(wd->spoSvetofors(), x);
    return s ? signalElem(*s) : elem{wd->getLength(), kNoSignalVel, 0, {}};
}

elem findElemNearestBackword(double x) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    const CSvetofor* s = storage::findNearestBackword(wd->spoSvetofors(), x);
    return s ? signalElem(*s) : elem{0.0, kNoSignalVel, 0, {}};
}

int getPeregonBlckNum(double x) {
    const RouteRef wd = getCurrentWd();
    // The count starts at the station behind x, so the result is relative to that station and not
    // to the start of the route.
    double pos = stations::findNearestBackword(x).x;
    int n = 0;
    // Each round moves pos just past the next signal. From a station at 1000 m with signals at
    // 1500, 2500 and 4000 m and x = 3000, pos becomes 1501, 2501 and 4001, so n ends at 3 and the
    // result is 2, the number of signals already passed.
    while (pos < x) {
        ++n;
        const CSvetofor* s = wd ? storage::findNearestForward(wd->spoSvetofors(), pos) : nullptr;
        // Beyond the last signal nothing more can be counted: the rest of the route is one section.
        if (s == nullptr) break;
        // At the first or last signal's own coordinate the search answers that same signal, so
        // without this metre pos would stop moving and the loop would not end for an x beyond it.
        pos = s->beginCoord() + kSignalPassed;
    }
    // The last round only finds the signal ahead of x and is taken off again. If the start is not
    // behind x, the loop does not run and the result is -1.
    return n - 1;
}

std::list<elem> getList() {
    const RouteRef wd = getCurrentWd();
    std::list<elem> out;
    if (wd)
        for (const CSvetofor& s : wd->spoSvetofors()) out.push_back(signalElem(s));
    return out;
}

}  // namespace svetofor

// Stations.

namespace stations {

elem makeElem(const CStation* s) {
    if (s == nullptr) return {};
    // The times are read together under the lock, so the record does not mix values from before
    // and after an update. Most callers here already hold this lock, so the mutex has to let its
    // owner take it again.
    ScheduleLock lock(scheduleLock());
    return {s->beginCoord(),     util::stripBlanks(s->getName()),
            s->getTimeArrival(), s->getTimeDeparture(),
            s->getTimeReal(),    s->isControlPoint(),
            s->getRowId(),       s->getECP(),
            s->getSchedId(),     true};
}

elem findNearestForward(double x) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    ScheduleLock lock(scheduleLock());
    return makeElem(stationAhead(*wd, x));
}

Nearest::Nearest(const elem& station)
    : found(station.found), x(station.x), name(station.name), controlPoint(station.controlPoint) {
    const RouteRef wd = getCurrentWd();
    // Without a found station or a route, the two converted times keep their initial values.
    if (!found || !wd) return;
    ScheduleLock lock(scheduleLock());
    // The route's conversions take a CStation, so a temporary one is built from the record's
    // coordinate, name, times and control-point flag.
    CStation s(station.x, station.name, station.timeArrival, station.timeDeparture, station.controlPoint, 0, 0);
    departure = wd->GetStationDepartureAsSiTime(s);
    arrival = wd->GetStationArrivalAsSiTime(s);
}

elem findNearestBackword(double x) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    ScheduleLock lock(scheduleLock());
    return makeElem(storage::findNearestBackword(wd->spoStations(), x));
}

elem findNearestScheduledForward(double x) {
    return searchForward(x, hasSchedule);
}
elem findNearestScheduledBackword(double x) {
    return searchBackward(x, hasSchedule);
}
elem findNearestStopForward(double x) {
    return searchForward(x, hasStop);
}
elem findNearestStopBackword(double x) {
    return searchBackward(x, hasStop);
}

// The name argument of this setter and the three after it is ignored; the station is chosen by
// coordinate alone, as setStationAt() does it.
bool setTimeDepartureAt(double x, const char*, double t) {
    return setStationAt(x, [t](CStation& s) { s.setTimeDeparture(t); });
}
bool setTimeRealAt(double x, const char*, double t) {
    return setStationAt(x, [t](CStation& s) { s.setTimeReal(t); });
}
bool setTimeArrivalAt(double x, const char*, double t) {
    return setStationAt(x, [t](CStation& s) { s.setTimeArrival(t); });
}
bool setControlPointAt(double x, const char*, bool on) {
    return setStationAt(x, [on](CStation& s) { s.setControlPoint(on); });
}

bool setSchedule(int code, double arrival, double departure, bool controlPoint) {
    const RouteRef wd = getCurrentWd();
    ScheduleLock lock(scheduleLock());
    // Only the arrival is tested here; the departure goes to the route as given. A refused value
    // is printed before returning.
    if (arrival < 0.0) {
        std::cout << "arrival " << arrival << " ";
        return false;
    }
    return wd && wd->setStationSchedule(code, arrival, departure, controlPoint);
}

std::vector<elem> getVector() {
    const RouteRef wd = getCurrentWd();
    std::vector<elem> out;
    if (!wd) return out;
    // Held over the whole loop, so the vector shows the timetable at one moment and not a mix of
    // two.
    ScheduleLock lock(scheduleLock());
    for (const CStation& s : wd->spoStations()) out.push_back(makeElem(&s));
    return out;
}

std::list<elem> getList() {
    const std::vector<elem> v = getVector();
    return {v.begin(), v.end()};
}

}  // namespace stations

// Sectors.

namespace nsections {
// A set that is not merged makes findSecnts() throw, and the error passes through to the caller.
// The getList() functions below walk their sets without searching and do not need merged ones.
elem findNearestForward(double x) {
    const RouteRef wd = getCurrentWd();
    return wd ? sectorElem<CNeutralSec, elem>(findSecnts(wd->secNeutralCells(), x)) : elem{};
}
}  // namespace nsections

namespace brkchk {
elem findNearestForward(double x) {
    const RouteRef wd = getCurrentWd();
    return wd ? brakeCheckElem(findSecnts(wd->secCheckBreaks(), x)) : elem{};
}
std::vector<elem> getList() {
    const RouteRef wd = getCurrentWd();
    std::vector<elem> out;
    if (wd)
        for (const CCheckBreakSec& s : wd->secCheckBreaks()) out.push_back(brakeCheckElem(&s));
    return out;
}
}  // namespace brkchk

namespace fall_place {
elem findElemNearestForward(double x) {
    const RouteRef wd = getCurrentWd();
    return wd ? sectorElem<CFallPlaceSec, elem>(findSecnts(wd->secFallPlaces(), x)) : elem{};
}
// Answers the sector around x, which the forward query skips. With sectors 1000 to 1200 and 3000
// to 3100 m and x = 1100, this gives the first and the forward query the second. At x = 1200 the
// first still holds, since both ends belong to it.
elem findCurrentElem(double x) {
    const RouteRef wd = getCurrentWd();
    return wd ? sectorElem<CFallPlaceSec, elem>(findSec(wd->secFallPlaces(), x)) : elem{};
}
std::vector<elem> getList() {
    const RouteRef wd = getCurrentWd();
    std::vector<elem> out;
    if (wd)
        for (const CFallPlaceSec& s : wd->secFallPlaces()) out.push_back(sectorElem<CFallPlaceSec, elem>(&s));
    return out;
}
}  // namespace fall_place

// Track generators.

namespace tr_gener_saut {

elem findNearestForward(double x) {
    const RouteRef wd = getCurrentWd();
    return wd ? generatorElem(storage::findNearestForward(wd->spoTrGenerSAUTs(), x)) : elem{};
}

elem findNearestBackword(double x) {
    const RouteRef wd = getCurrentWd();
    return wd ? generatorElem(storage::findNearestBackword(wd->spoTrGenerSAUTs(), x)) : elem{};
}

elem byNumInWd(const CWorkDevision* wd, int polygon, int span, int gen, int route, int type) {
    if (wd == nullptr) return {};
    // A wanted number of -1 matches everything. The span has no such wildcard and has to be equal:
    // polygon -1, span 12 and -1 for the rest gives the first generator of span 12 in the order of
    // the set.
    const auto matches = [](int want, int have) { return want == -1 || want == have; };
    for (const CTrGenerSAUT& g : wd->spoTrGenerSAUTs())
        if (matches(polygon, g.getPolygonNum()) && g.getSpanNum() == span && matches(gen, g.getGenNum()) &&
            matches(route, g.getRouteNum()) && matches(type, g.getTrGenType()))
            return generatorElem(&g);
    return {};
}

elem byNum(int polygon, int span, int gen, int route, int type) {
    const RouteRef wd = getCurrentWd();
    return byNumInWd(wd.get(), polygon, span, gen, route, type);
}

elem byNumInCurTrack(int polygon, int span, int gen, int route, int type) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    const elem r = byNumInWd(wd.get(), polygon, span, gen, route, type);
    // A coordinate of 0 is read as no match, and the search goes on to the track route.
    if (r.x != 0.0) return r;
    // Taken before both routes are read and kept through the search, so that comparing them tells
    // whether a separate track route exists at this moment. The first search above does without
    // it.
    LimitLocks locks;
    const RouteRef source = getSourceWd();
    const RouteRef trackOrSource = getTrackWdOrSource();
    // Only a track route of its own counts here, not the source route that stands in for it.
    if (!trackOrSource || trackOrSource == source) return {};
    return byNumInWd(trackOrSource.get(), polygon, span, gen, route, type);
}

}  // namespace tr_gener_saut

// Point objects that answer with a coordinate.

#define KELVO_STORAGE_SPOT_QUERIES(ns, set)                \
    namespace ns {                                         \
    double findNearestForward(double x) {                  \
        const RouteRef wd = getCurrentWd();                \
        return wd ? forwardCoord(wd->set(), x, 0.0) : 0.0; \
    }                                                      \
    double findNearestBackword(double x) {                 \
        const RouteRef wd = getCurrentWd();                \
        return wd ? backwardCoord(wd->set(), x) : 0.0;     \
    }                                                      \
    }
// Each line creates a namespace with a forward and a backward query over one set. Both answer 0
// when nothing is found or there is no route, so 0 cannot be told from an object at the start;
// unlike the signals, the route length is not used.
KELVO_STORAGE_SPOT_QUERIES(pereezd, spoPereezds)
KELVO_STORAGE_SPOT_QUERIES(ponab, spoPonabs)
KELVO_STORAGE_SPOT_QUERIES(bridge, spoBridges)
KELVO_STORAGE_SPOT_QUERIES(tunnel, spoTunnels)
KELVO_STORAGE_SPOT_QUERIES(dangerous_place, spoDangerousPlaces)
KELVO_STORAGE_SPOT_QUERIES(crossing, spoCrossings)
KELVO_STORAGE_SPOT_QUERIES(gas_pipeline, spoGasPipelines)
KELVO_STORAGE_SPOT_QUERIES(viaduct, spoViaducts)
KELVO_STORAGE_SPOT_QUERIES(alarm_place, spoAlarmPlaces)
#undef KELVO_STORAGE_SPOT_QUERIES

// Timetable access.

bool isUpdatedByDispetcher() {
    const RouteRef wd = getCurrentWd();
    return wd && wd->isUpdatedByDispetcher();
}

bool updateStationSchedule(int schedId, int code, double arrival, double departure, int controlPoint) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return false;
    ScheduleLock lock(scheduleLock());
    // The flag arrives as an integer, and any value other than 0 turns the control point on.
    return wd->updateStationSchedule(schedId, code, arrival, departure, controlPoint != 0);
}

bool checkStationSchedule(int code) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return false;
    ScheduleLock lock(scheduleLock());
    return wd->checkStationSchedule(code);
}

double getDepartureFromFirstStation() {
    const RouteRef wd = getCurrentWd();
    if (!wd) return 0.0;
    ScheduleLock lock(scheduleLock());
    // The division is done on integers before the conversion, so fractions of a second are
    // dropped: 3661500 ms gives 3661.
    return static_cast<double>(wd->DepartureFromFirstStationAsTime().ms() / 1000U);
}

bool setDepartureFromFirstStation(double seconds) {
    // A time shortly before midnight may come as a negative number: -600 becomes 85800, ten
    // minutes before the end of the day. Only one day is added, so -90000 is still negative and is
    // refused next.
    if (seconds < 0.0) seconds += 86400.0;
    // Written as a negated range so that a value that is not a number is refused too, before the
    // conversions to integers, which are undefined for it.
    if (!(seconds >= 0.0 && seconds < 86400.0)) return false;
    const auto h = static_cast<std::uint32_t>(seconds / 3600.0);
    const double r = seconds - h * 3600.0;
    const auto m = static_cast<std::uint32_t>(r / 60.0);
    // The conversion cuts off the fraction: 3661.9 splits into 1 h, 1 min and 1 s, which makes
    // 3661000 ms.
    const auto sec = static_cast<std::uint32_t>(r - m * 60.0);
    const std::uint32_t ms = ((h * 60 + m) * 60 + sec) * 1000;
    // Repeats the limits on the whole parts, so that rounding in the divisions above cannot pass
    // on a time outside the day.
    if (h >= 24 || m >= 60 || sec >= 60 || ms >= kDayMs) return false;
    const RouteRef wd = getCurrentWd();
    if (!wd) return false;
    ScheduleLock lock(scheduleLock());
    return wd->SetDepartureFromFirstStationAsTime(datetime::CSTime(ms));
}

bool clearStationScheduleUnactual(int schedId, double xcur) {
    // Logged before any test, so a call that changes nothing also leaves a trace. The schedule id
    // is used only here; the stations are chosen by coordinate.
    logs::get(logs::Sim) << logs::Warn << "clearStationScheduleUnactual sched_id=" << schedId
                         << " after xcur=" << static_cast<long long>(xcur) << std::endl;
    const RouteRef wd = getCurrentWd();
    if (!wd) return false;
    ScheduleLock lock(scheduleLock());
    auto& set = wd->spoStations();
    int i = findCoordIndex(set.records(), xcur);
    if (i < 0) return false;
    // Stations at 0, 500 and 900 m with xcur = 100: 500 is cleared, the search from 510 finds 900,
    // and the search from 910 lies beyond the last and gives -1, which ends the loop. With xcur =
    // 500 the station at 500 is kept, because a middle station's own coordinate already looks past
    // it.
    while (i >= 0) {
        CStation& s = set[static_cast<std::size_t>(i)];
        // Zero times and no control point are the cleared state. Coordinates stay as they are, so
        // the order the search depends on is not disturbed.
        s.setTimeArrival(0.0);
        s.setTimeDeparture(0.0);
        s.setControlPoint(false);
        const int next = findCoordIndex(set.records(), s.beginCoord() + kStationStep);
        // The search keeps answering the last station; stop once it has been cleared.
        if (next == i) break;
        i = next;
    }
    return true;
}

// Names.

std::string shortenRouteName(const std::string& name) {
    std::string s = name;
    std::size_t n = 0;
    const std::size_t p = s.find(" - ");
    if (p != std::string::npos) {
        // The first name is cut harder when a bracket follows, to leave room for it: "Alphaville -
        // Betatown" becomes "Alphavi-Betatown", but with a bracket behind it the start is
        // "Alpha-Betatown".
        n = s.find('(') != std::string::npos ? 5 : 7;
        // A first name shorter than the cut is taken whole, without running into the separator:
        // "Ab - Cd" becomes "Ab-Cd".
        if (p < n) n = p;
        s = s.substr(0, n) + "-" + s.substr(p + 3);
    }
    const std::size_t q = s.rfind('(');
    if (q != std::string::npos) {
        std::size_t r = s.find(' ', q + 2);
        // Without a space inside the bracket there is no word to shorten. The copy then resumes
        // right after the two characters already taken, so "(12)" stays whole.
        if (r == std::string::npos) r = q;
        const std::size_t start = std::max(q + 2, r + 1);
        // Room for the first name, the dash and five characters of the second, or six characters
        // when there was no separator. "Alpha-Betatown (Track 12)" has n = 5 and m = 11 and
        // becomes "Alpha-Betat(T12)": the bracket keeps its first letter and what follows the
        // space.
        const std::size_t m = std::min<std::size_t>(n + 6, 11);
        s = s.substr(0, m) + s.substr(q, 2) + (start < s.size() ? s.substr(start) : std::string());
    }
    return util::stripBlanks(s);
}

std::string shortenName(const std::string& name, int limit) {
    std::string s = util::stripBlanks(name);
    // A negative limit means no limit. It is tested first because the cast would turn it into a
    // huge number.
    if (limit < 0 || s.size() <= static_cast<std::size_t>(limit)) return s;
    std::size_t k = 0;
    // Counts the digits and capitals at the end, which may be a mark that tells similar names
    // apart. The size bound stops the walk in a name made up of nothing else.
    while (k < s.size()) {
        const auto c = static_cast<unsigned char>(s[s.size() - 1 - k]);
        if (!((c >= '0' && c <= '9') || isCapital(c))) break;
        ++k;
    }
    // More than two such characters are taken for part of the name itself, and the cut is then a
    // plain one from the front.
    if (k > 2) k = 0;
    // The front gives way to the mark: "Riverside-P2" with limit 7 has k = 2 and a head of 5 and
    // becomes "RiverP2". The comparison keeps the unsigned subtraction from wrapping when the
    // limit is below k.
    const std::size_t head = static_cast<std::size_t>(limit) > k ? static_cast<std::size_t>(limit) - k : 0;
    s = util::stripBlanks(s.substr(0, head) + s.substr(s.size() - k));
    // The cut can fall right after a hyphen: "River-Town" with limit 6 leaves "River-", which
    // becomes "River". Blanks that stood before the hyphen are stripped afterwards.
    if (!s.empty() && s.back() == '-') {
        s.pop_back();
        s = util::stripBlanks(s);
    }
    return s;
}

}  // namespace storage
