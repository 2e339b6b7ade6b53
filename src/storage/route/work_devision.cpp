#include "storage/route/work_devision.h"

#include <algorithm>
#include <iostream>
#include <type_traits>

#include "kernel/error.h"
#include "kernel/time/clock.h"
#include "storage/forms/bit_codec.h"

namespace storage {

CWorkDevision::CWorkDevision() = default;

CWorkDevision::CWorkDevision(int id, int length) : _id(id), _length(length) {}

CWorkDevision::~CWorkDevision() = default;

void CWorkDevision::CalcLength() {
    _length = _contParts.empty() ? 0.0 : getXEnd() - getXBegin();
}

CSchedule& CWorkDevision::Schedule() {
    if (!_schedule) throw kernel::Error("CWorkDevision::Schedule(). Schedule not defined yet!");
    return *_schedule;
}

const CSchedule& CWorkDevision::Schedule() const {
    if (!_schedule) throw kernel::Error("CWorkDevision::Schedule(). Schedule not defined yet!");
    return *_schedule;
}

void CWorkDevision::setSchedule(CSchedule& schedule) {
    _schedule.reset(&schedule);
}

double CWorkDevision::getXBegin() const {
    return _contParts.empty() ? 0.0 : _contParts.front().xbegin();
}
double CWorkDevision::getXEnd() const {
    return _contParts.empty() ? 0.0 : _contParts.back().xend();
}

CKmPiket CWorkDevision::FindKmPiketByCoord(double x) const {
    const auto part = FindContPartDescrsByCoord(x);
    if (part == _contParts.end()) return CKmPiket(0, 0, true);
    return part->findKmPiketByCoord(x);
}

CWorkDevision::ContParts::const_iterator CWorkDevision::FindContPartDescrsByCoord(double x) const {
    if (!_contPartsInOrder)
        return std::find_if(_contParts.begin(), _contParts.end(),
                            [x](const SContPartDescr& p) { return p.Contains(x); });
    const auto after = std::partition_point(_contParts.begin(), _contParts.end(),
                                            [x](const SContPartDescr& p) { return p.xbegin() <= x; });
    if (after == _contParts.begin() || !std::prev(after)->Contains(x)) return _contParts.end();
    return std::prev(after);
}

namespace {
bool followsInOrder(const SContPartDescr& before, const SContPartDescr& next) {
    return before.xbegin() <= next.xbegin() && before.xend() <= next.xbegin();
}
}  // namespace

void CWorkDevision::addContPartDescr(const SContPartDescr& part) {
    _appendContPart(SContPartDescr(part));
}

void CWorkDevision::_appendContPart(SContPartDescr part) {
    _contPartsInOrder = _contPartsInOrder && (_contParts.empty() || followsInOrder(_contParts.back(), part));
    _contParts.push_back(std::move(part));
}

void CWorkDevision::_recheckContPartOrder() {
    _contPartsInOrder =
        std::adjacent_find(_contParts.begin(), _contParts.end(), [](const SContPartDescr& a, const SContPartDescr& b) {
            return !followsInOrder(a, b);
        }) == _contParts.end();
}

std::vector<const SContPartDescr*> CWorkDevision::FindContPartDescrsByKmPiket(const CKmPiket& kp) const {
    std::vector<const SContPartDescr*> parts;
    for (const SContPartDescr& p : _contParts)
        if (p.Contains(kp)) parts.push_back(&p);
    return parts;
}

double CWorkDevision::FindCoordByKmPiket(const CKmPiket& kp, const SContPartDescr* part, PIKET_SIDE side) const {
    return part->findCoordByKmPiket(kp, side);
}

std::vector<int> CWorkDevision::getKmNumList(int km, int pk, PIKET_SIDE side) const {
    const CKmPiket kp(km, pk);
    const auto samePosition = [&kp](const CKmPiket& other) {
        return other.getKm() == kp.getKm() && other.getPk() == kp.getPk();
    };
    std::vector<int> coordinates;
    for (const SContPartDescr* part : FindContPartDescrsByKmPiket(kp)) {
        const double c = part->findCoordByKmPiket(kp, side);
        const auto index = static_cast<std::size_t>(part - _contParts.data());
        // A boundary of two consecutive parts is listed by one of them only.
        if (c == part->xbegin() && side == 0 && index > 0 && samePosition(_contParts[index - 1].endKmPiket())) continue;
        if (c == part->xend() && side == 1 && index + 1 < _contParts.size() &&
            samePosition(_contParts[index + 1].beginKmPiket())) {
            continue;
        }
        coordinates.push_back(truncToInt32(c));
    }
    return coordinates;
}

void CWorkDevision::sortContPartDescr() {
    std::sort(_contParts.begin(), _contParts.end(),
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
    _chuProfiles.clear();
    _secVelLimits.clear();
    _contParts.clear();
    _recheckContPartOrder();
}

bool CWorkDevision::updateStationSchedule(int schedId, int code, double arrival, double departure, bool controlPoint) {
    CStation* station = _spoStations.findByCode(code);
    if (station == nullptr) {
        std::cout << "no ESR " << code << std::endl;
        return false;
    }
    const double base = _schedule ? _schedule->departure().milliseconds / 1000 : 0.0;
    const auto sinceBase = [base](double timeOfDay) {
        const double t = timeOfDay - base;
        return t < 0 ? t + os::kSecondsPerDay : t;
    };
    _updatedByDispetcher = true;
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

bool CWorkDevision::setStationSchedule(int code, double arrival, double departure, bool controlPoint) {
    CStation* station = _spoStations.findByCode(code);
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
    if (_spoStations.findByCode(code) != nullptr) return true;
    std::cout << "no ESR " << code << std::endl;
    return false;
}

datetime::CSTime CWorkDevision::DepartureFromFirstStationAsTime() const {
    return datetime::CSTime(_schedule ? _schedule->departure().milliseconds : 0);
}

bool CWorkDevision::SetDepartureFromFirstStationAsTime(datetime::CSTime t) {
    if (!_schedule) return false;
    datetime::CSDateTime departure = datetime::CSDateTime::now();
    departure.milliseconds = t.ms();
    _schedule->setDeparture(departure);
    return true;
}

double CWorkDevision::GetStationDepartureAsSiTime(const CStation& station) const {
    return _schedule ? _schedule->stationDepartureAsSiTime(station) : -1.0;
}

double CWorkDevision::GetStationArrivalAsSiTime(const CStation& station) const {
    return _schedule ? _schedule->stationArrivalAsSiTime(station) : -1.0;
}

void CWorkDevision::wr_vlims(char* /*fileName*/, std::vector<CVelLim>& /*limits*/) {}

void CWorkDevision::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CWorkDevision]" << std::endl;
    printable::tab(os, depth + 1);
    os << "id=" << _id << std::endl;
    printable::tab(os, depth + 1);
    os << "length=" << _length << std::endl;
    const auto member = [&os, depth](const char* label, const printable::CPrintable& set) {
        printable::newLine(os, depth + 1, label);
        set._print(os, depth + 1);
    };
    member("chuProfiles =", _chuProfiles);
    member("chuPlans=", _chuPlans);
    member("secVelLimits=", _secVelLimits);
    member("secNeutralCells=", _secNeutralCells);
    member("secDangerCells=", _secDangerCells);
    member("secCheckBreaks=", _secCheckBreaks);
    member("spoSvetofors=", _spoSvetofors);
    member("spoStations=", _spoStations);
    member("spoPereezds=", _spoPereezds);
    member("spoPonabs=", _spoPonabs);
    member("spoTrGenerSAUTs=", _spoTrGenerSAUTs);
    member("spoBridges=", _spoBridges);
    member("spoTunnels=", _spoTunnels);
    member("spoDangerousPlaces=", _spoDangerousPlaces);
    member("spoCrossings=", _spoCrossings);
    member("spoGasPipelines=", _spoGasPipelines);
    member("spoViaducts=", _spoViaducts);
    member("spoAlarmPlaces=", _spoAlarmPlaces);
    member("secFallPlaces=", _secFallPlaces);
    member("spoGPSCorrections=", _spoGPSCorrections);
    printable::newLine(os, depth + 1, "ContPartDescr =");
    for (const SContPartDescr& part : _contParts) part.Print(os, depth + 1);
}

}  // namespace storage
