/*
 * Holds a route's data and converts between coordinates and kilometre-picket positions on it. The
 * route is a list of parts, each mapping a stretch of coordinates to its own kilometrage, and a
 * flag beside the list tells whether the parts are in order, which selects a search by halves or a
 * plain scan. Code that changes the parts has to keep that flag right. The station methods store
 * arrivals and departures as offsets, which the attached schedule turns back into times of day.
 */
#include "storage/route/work_devision.h"

#include <algorithm>
#include <iostream>
#include <type_traits>

#include "kernel/error.h"
#include "kernel/time/clock.h"
#include "storage/forms/bit_codec.h"

namespace storage {

struct CWorkDevision::RouteData : CWorkDevisionData {
    /// Each part begins where or after the one before it ends (and not before it begins): then at most one part
    /// contains a coordinate, the last that begins at or before it, and the lookup by coordinate searches by halves.
    bool contPartsInOrder = true;
};

// Deletes through RouteData, the type the constructor allocates, so the whole object is destroyed.
// The casts in _route() rest on the same rule: _data must never be given a plain
// CWorkDevisionData.
void CWorkDevision::DataDeleter::operator()(CWorkDevisionData* data) const {
    delete static_cast<RouteData*>(data);
}

CWorkDevision::RouteData& CWorkDevision::_route() {
    return static_cast<RouteData&>(*_data);
}

const CWorkDevision::RouteData& CWorkDevision::_route() const {
    return static_cast<const RouteData&>(*_data);
}

CWorkDevision::CWorkDevision() : _data(new RouteData) {}

// The length is taken as given, with no parts behind it; a later CalcLength() replaces it, with 0
// while there are no parts.
CWorkDevision::CWorkDevision(int id, int length) : CWorkDevision() {
    _id = id;
    _data->length = length;
}

CWorkDevision::~CWorkDevision() {
    _data->schedule.reset();
}

double CWorkDevision::getLength() const {
    return _data->length;
}

bool CWorkDevision::IsScheduleAttached() const {
    return _data->schedule != nullptr;
}

bool CWorkDevision::isUpdatedByDispetcher() const {
    return _data->isUpdatedByDispetcher;
}

// Measures from the first part's begin to the last part's end, so gaps count as well: parts
// 0..1000 and 1200..3000 give 3000. The parts have to be sorted by then, since only the two outer
// ones are read.
void CWorkDevision::CalcLength() {
    _data->length = _data->contParts.empty() ? 0.0 : getXEnd() - getXBegin();
}

CSchedule& CWorkDevision::Schedule() {
    if (!_data->schedule) throw kernel::Error("CWorkDevision::Schedule(). Schedule not defined yet!");
    return *_data->schedule;
}

const CSchedule& CWorkDevision::Schedule() const {
    if (!_data->schedule) throw kernel::Error("CWorkDevision::Schedule(). Schedule not defined yet!");
    return *_data->schedule;
}

// The route takes ownership of the object behind the reference, so it must come from new and the
// caller must not delete it. The schedule held before is released, and references to it from
// Schedule() are no longer valid.
void CWorkDevision::setSchedule(CSchedule& schedule) {
    _data->schedule.reset(&schedule);
}

double CWorkDevision::getXBegin() const {
    return _data->contParts.empty() ? 0.0 : _data->contParts.front().xbegin();
}
double CWorkDevision::getXEnd() const {
    return _data->contParts.empty() ? 0.0 : _data->contParts.back().xend();
}

// A coordinate that no part contains gives kilometre 0, picket 0 instead of an error, so two such
// coordinates compare equal by kilometre and picket.
CKmPiket CWorkDevision::FindKmPiketByCoord(double x) const {
    const auto part = FindContPartDescrsByCoord(x);
    if (part == _data->contParts.end()) return CKmPiket(0, 0, true);
    return part->findKmPiketByCoord(x);
}

CWorkDevision::ContParts::const_iterator CWorkDevision::FindContPartDescrsByCoord(double x) const {
    if (!_route().contPartsInOrder)
        return std::find_if(_data->contParts.begin(), _data->contParts.end(),
                            [x](const SContPartDescr& p) { return p.Contains(x); });
    // For parts beginning at 0, 1000 and 2000 and x = 1500, this finds the third part, and the one
    // before it is the only candidate.
    const auto after = std::partition_point(_data->contParts.begin(), _data->contParts.end(),
                                            [x](const SContPartDescr& p) { return p.xbegin() <= x; });
    // When x lies before the first part there is no earlier element to step back to. The Contains
    // test rejects an x in a gap between parts or past the last end.
    if (after == _data->contParts.begin() || !std::prev(after)->Contains(x)) return _data->contParts.end();
    return std::prev(after);
}

namespace {
// The comparison of begins matters for a part that ends before it begins: after 500..300, a part
// from 400 passes the end test (300 <= 400), yet the begins descend and the search by halves would
// fail.
bool followsInOrder(const SContPartDescr& before, const SContPartDescr& next) {
    return before.xbegin() <= next.xbegin() && before.xend() <= next.xbegin();
}
}  // namespace

void CWorkDevision::addContPartDescr(const SContPartDescr& part) {
    _appendContPart(SContPartDescr(part));
}

// The flag is updated from the last pair alone, which keeps appending cheap. Once false it stays
// false here; only _recheckContPartOrder() can set it again, so code that moves or replaces parts
// must call that.
void CWorkDevision::_appendContPart(SContPartDescr part) {
    bool& inOrder = _route().contPartsInOrder;
    inOrder = inOrder && (_data->contParts.empty() || followsInOrder(_data->contParts.back(), part));
    _data->contParts.push_back(std::move(part));
}

// Looks for a neighbouring pair out of order; with no part or a single one there is none, and the
// flag becomes true.
void CWorkDevision::_recheckContPartOrder() {
    _route().contPartsInOrder = std::adjacent_find(_data->contParts.begin(), _data->contParts.end(),
                                                   [](const SContPartDescr& a, const SContPartDescr& b) {
                                                       return !followsInOrder(a, b);
                                                   }) == _data->contParts.end();
}

// Several parts may contain the same picket, so all are returned, in list order. The pointers lead
// into the part list and hold only until it changes.
std::vector<const SContPartDescr*> CWorkDevision::FindContPartDescrsByKmPiket(const CKmPiket& kp) const {
    std::vector<const SContPartDescr*> parts;
    for (const SContPartDescr& p : _data->contParts)
        if (p.Contains(kp)) parts.push_back(&p);
    return parts;
}

// The part is used without a check, so it must not be null.
double CWorkDevision::FindCoordByKmPiket(const CKmPiket& kp, const SContPartDescr* part, PIKET_SIDE side) const {
    return part->findCoordByKmPiket(kp, side);
}

// Returns coordinates cut to whole metres, one for each part containing the picket, except at
// boundaries that a neighbouring part accounts for.
std::vector<int> CWorkDevision::getKmNumList(int km, int pk, PIKET_SIDE side) const {
    const CKmPiket kp(km, pk);
    const auto samePosition = [&kp](const CKmPiket& other) {
        return other.getKm() == kp.getKm() && other.getPk() == kp.getPk();
    };
    std::vector<int> coordinates;
    for (const SContPartDescr* part : FindContPartDescrsByKmPiket(kp)) {
        const double c = part->findCoordByKmPiket(kp, side);
        // The subtraction gives the part's position because the pointers refer to the route's own
        // list, not to copies.
        const auto index = static_cast<std::size_t>(part - _data->contParts.data());
        // A boundary of two consecutive parts is listed by one of them only.
        if (c == part->xbegin() && side == 0 && index > 0 && samePosition(_data->contParts[index - 1].endKmPiket()))
            continue;
        // With parts 0..1000 and 1000..2000 meeting in the asked picket, side 0 skips the second
        // part's 1000 and side 1 skips the first part's 1000.
        if (c == part->xend() && side == 1 && index + 1 < _data->contParts.size() &&
            samePosition(_data->contParts[index + 1].beginKmPiket())) {
            continue;
        }
        coordinates.push_back(truncToInt32(c));
    }
    return coordinates;
}

// Sorting by begin does not remove overlaps, so the order flag is worked out anew.
void CWorkDevision::sortContPartDescr() {
    std::sort(_data->contParts.begin(), _data->contParts.end(),
              [](const SContPartDescr& a, const SContPartDescr& b) { return a.xbegin() < b.xbegin(); });
    _recheckContPartOrder();
}

void CWorkDevision::sortDevision() {
    sortContPartDescr();
    _visitFormSets(
        [](auto& set) {
            // The permanent limits are ordered where the post-processing needs it, in the speed-limit order.
            if constexpr (!std::is_same_v<std::decay_t<decltype(set)>, CVelLimArray>) set.sort();
        },
        *this);
}

void CWorkDevision::ClearAll() {
    _visitFormSets([](auto& set) { set.clear(); }, *this);
    _data->chuProfiles.clear();
    _data->secVelLimits.clear();
    _data->contParts.clear();
    // Without this a flag left false by the old parts would stay false for the new ones, as
    // appending never sets it. The length and the schedule are kept.
    _recheckContPartOrder();
}

// Takes times of day in seconds and stores them as offsets from the schedule's departure, or
// unchanged if there is no schedule. An unknown code changes nothing.
bool CWorkDevision::updateStationSchedule(int schedId, int code, double arrival, double departure, bool controlPoint) {
    CStation* station = _data->spoStations.findByCode(code);
    if (station == nullptr) {
        std::cout << "no ESR " << code << std::endl;
        return false;
    }
    const double base = _data->schedule ? _data->schedule->departure().milliseconds / 1000 : 0.0;
    const auto sinceBase = [base](double timeOfDay) {
        const double t = timeOfDay - base;
        // A time earlier than the departure belongs to the next day: departure 82800 (23:00) and
        // arrival 1800 (00:30) give -81000, then 5400.
        return t < 0 ? t + os::kSecondsPerDay : t;
    };
    _data->isUpdatedByDispetcher = true;
    const double a = arrival <= 0 ? 0.0 : sinceBase(arrival);
    station->setTimeArrival(a);
    if (departure == arrival) {
        station->setTimeDeparture(a);
    } else {
        station->setTimeDeparture(departure < 0 ? 0.0 : sinceBase(departure));
    }
    station->setControlPoint(controlPoint);
    station->setSchedId(schedId);
    return true;
}

// Unlike updateStationSchedule, this stores the times as the offsets themselves, with no departure
// subtracted, and leaves the schedule id and the dispatcher mark alone. Negative values become 0.
bool CWorkDevision::setStationSchedule(int code, double arrival, double departure, bool controlPoint) {
    CStation* station = _data->spoStations.findByCode(code);
    if (station == nullptr) {
        std::cout << "no ESR " << code << std::endl;
        return false;
    }
    const double a = arrival > 0 ? arrival : 0.0;
    station->setTimeArrival(a);
    station->setTimeDeparture(departure == arrival ? a : departure > 0 ? departure : 0.0);
    station->setControlPoint(controlPoint);
    return true;
}

bool CWorkDevision::checkStationSchedule(int code) const {
    if (_data->spoStations.findByCode(code) != nullptr) return true;
    std::cout << "no ESR " << code << std::endl;
    return false;
}

datetime::CSTime CWorkDevision::DepartureFromFirstStationAsTime() const {
    return datetime::CSTime(_data->schedule ? _data->schedule->departure().milliseconds : 0);
}

// The date becomes the current one, not the one held before. Station offsets stay, so the derived
// station times move with the departure.
bool CWorkDevision::SetDepartureFromFirstStationAsTime(datetime::CSTime t) {
    if (!_data->schedule) return false;
    datetime::CSDateTime departure = datetime::CSDateTime::now();
    departure.milliseconds = t.ms();
    _data->schedule->setDeparture(departure);
    return true;
}

// Without a schedule the result is -1, which no time of day can equal.
double CWorkDevision::GetStationDepartureAsSiTime(const CStation& station) const {
    return _data->schedule ? _data->schedule->stationDepartureAsSiTime(station) : -1.0;
}

double CWorkDevision::GetStationArrivalAsSiTime(const CStation& station) const {
    return _data->schedule ? _data->schedule->stationArrivalAsSiTime(station) : -1.0;
}

void CWorkDevision::wr_vlims(char* /*fileName*/, std::vector<CVelLim>& /*limits*/) {}

void CWorkDevision::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CWorkDevision]" << std::endl;
    printable::tab(os, depth + 1);
    os << "id=" << _id << std::endl;
    printable::tab(os, depth + 1);
    os << "length=" << _data->length << std::endl;
    const auto member = [&os, depth](const char* label, const printable::CPrintable& set) {
        printable::newLine(os, depth + 1, label);
        set._print(os, depth + 1);
    };
    member("chuProfiles =", _data->chuProfiles);
    member("chuPlans=", _data->chuPlans);
    member("secVelLimits=", _data->secVelLimits);
    member("secNeutralCells=", _data->secNeutralCells);
    member("secDangerCells=", _data->secDangerCells);
    member("secCheckBreaks=", _data->secCheckBreaks);
    member("spoSvetofors=", _data->spoSvetofors);
    member("spoStations=", _data->spoStations);
    member("spoPereezds=", _data->spoPereezds);
    member("spoPonabs=", _data->spoPonabs);
    member("spoTrGenerSAUTs=", _data->spoTrGenerSAUTs);
    member("spoBridges=", _data->spoBridges);
    member("spoTunnels=", _data->spoTunnels);
    member("spoDangerousPlaces=", _data->spoDangerousPlaces);
    member("spoCrossings=", _data->spoCrossings);
    member("spoGasPipelines=", _data->spoGasPipelines);
    member("spoViaducts=", _data->spoViaducts);
    member("spoAlarmPlaces=", _data->spoAlarmPlaces);
    member("secFallPlaces=", _data->secFallPlaces);
    member("spoGPSCorrections=", _data->spoGPSCorrections);
    printable::newLine(os, depth + 1, "ContPartDescr =");
    for (const SContPartDescr& part : _data->contParts) part.Print(os, depth + 1);
}

}  // namespace storage
