#include "storage/records/vel_lim.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <vector>

#include "storage/forms/bit_codec.h"
#include "storage/forms/text_codec.h"
#include "storage/records/inc_codes.h"
#include "storage/records/units.h"

namespace storage {

namespace {
constexpr unsigned kCodeBits = 2;
constexpr unsigned kCategoryBits = 3;
constexpr const char* kLimitLenError = "Invalid vlim len unit code";

/// Touching segments of equal speed become one, which keeps the first one's category.
std::vector<CVelLim> joinedEqualSpeeds(const std::vector<CVelLim>& segments) {
    std::vector<CVelLim> joined;
    joined.reserve(segments.size());
    for (const CVelLim& segment : segments) {
        if (!joined.empty() && joined.back().getVel() == segment.getVel()) {
            joined.back().setEndCoord(segment.getEnd());
        } else {
            joined.push_back(segment);
        }
    }
    return joined;
}
}  // namespace

struct CVelLimArray::Event {
    double x;
    bool start;
    double v;
    Type_VelLimWagon type;

    bool operator<(const Event& b) const {
        if (x != b.x) return x < b.x;
        if (start != b.start) return start;
        if (v != b.v) return v < b.v;
        return type < b.type;
    }
};

CVelLim::CVelLim(double begin, double end, double vel, Type_VelLimWagon type) : _vel(vel), _type(type) {
    _begin = begin;
    _end = end;
}

CVelLim::CVelLim() = default;
CVelLim::~CVelLim() = default;

double CVelLim::getBegin() const {
    return _begin;
}

double CVelLim::getEnd() const {
    return _end;
}

double CVelLim::getLength() const {
    return _end - _begin;
}

double CVelLim::getVel() const {
    return _vel;
}

bool CVelLim::operator<(const CVelLim& other) const {
    if (_begin != other._begin) return _begin < other._begin;
    if (_end != other._end) return _end > other._end;
    if (_vel != other._vel) return _vel < other._vel;
    return _type < other._type;
}

void CVelLim::printInc(util::bitstream& bs, const CVelLim& prev) const {
    // Limits may overlap: the gap from the previous end is signed.
    printVarIntD(bs, _begin - prev._end);
    const int lengthCode = inc::lengthCode(truncToInt32(_end - _begin));
    printBits(bs, static_cast<std::uint32_t>(lengthCode), kCodeBits);
    printVarUInt(
        bs, static_cast<std::uint32_t>(truncToInt32((_end - _begin) / inc::lengthUnit(lengthCode, kLimitLenError))));
    const int speedCode = inc::speedCode(inc::kmh(_vel));
    printBits(bs, static_cast<std::uint32_t>(speedCode), kCodeBits);
    printVarUInt(bs, static_cast<std::uint32_t>(truncToInt32(_vel / inc::speedUnit(speedCode) + 0.5)));
    printBits(bs, static_cast<std::uint32_t>(_type), kCategoryBits);
}

void CVelLim::scanInc(util::bitstream& bs, const CVelLim& prev) {
    _begin = prev._end + scanVarIntD(bs);
    const int lengthCode = static_cast<int>(scanBits(bs, kCodeBits));
    _end = _begin + scanVarUInt(bs) * inc::lengthUnit(lengthCode, kLimitLenError);
    const int speedCode = static_cast<int>(scanBits(bs, kCodeBits));
    _vel = scanVarUInt(bs) * inc::speedUnit(speedCode);
    _type = static_cast<Type_VelLimWagon>(scanBits(bs, kCategoryBits));
}

void CVelLim::print(std::ostream& os) const {
    printReal(os, _begin);
    os << '\t';
    printReal(os, _end);
    os << '\t' << _vel * units::kMsToKmh << '\t' << _type;
}

void CVelLim::scan(std::istream& is) {
    double kmh = 0.0;
    is >> _begin >> _end >> kmh >> _type;
    _vel = kmh * units::kKmhToMs;
}

KELVO_STORAGE_TEXT_OPERATORS(CVelLim)

CVelLimArray::CVelLimArray() = default;
CVelLimArray::CVelLimArray(const CVelLimArray& other) = default;
CVelLimArray::CVelLimArray(CVelLimArray&& other) noexcept = default;
CVelLimArray& CVelLimArray::operator=(const CVelLimArray& other) = default;
CVelLimArray& CVelLimArray::operator=(CVelLimArray&& other) noexcept = default;
CVelLimArray::~CVelLimArray() = default;

void CVelLimArray::_print(std::ostream& os, int depth) const {
    CSectorSet<CVelLim>::_print(os, depth);
}

void CVelLimArray::build(double xEnd, double vDefault) {
    _xEnd = xEnd;
    _vDefault = vDefault;
    _records = joinedEqualSpeeds(_sweep(_events()));
    this->merged = true;
}

/// A start and an end event for each limit with finite fields, ends swapped where given the other way round, in sweep
/// order: by coordinate, starts before ends, then by speed and category.
std::vector<CVelLimArray::Event> CVelLimArray::_events() const {
    std::vector<Event> events;
    events.reserve(_records.size() * 2);
    const double limit = std::max(_xEnd, 0.0);
    for (const CVelLim& l : _records) {
        if (!std::isfinite(l.getBegin()) || !std::isfinite(l.getEnd()) || !std::isfinite(l.getVel())) continue;
        // Limits that reach before the route's start (a limit made from "no signal behind") are cut to the route.
        const double a = std::clamp(std::min(l.getBegin(), l.getEnd()), 0.0, limit);
        const double b = std::clamp(std::max(l.getBegin(), l.getEnd()), 0.0, limit);
        events.push_back({a, true, l.getVel(), l.getType()});
        events.push_back({b, false, l.getVel(), l.getType()});
    }
    std::sort(events.begin(), events.end());
    return events;
}

/// The segments in force, from 0 to the coverage end, before touching ones of equal speed are joined.
std::vector<CVelLim> CVelLimArray::_sweep(const std::vector<Event>& events) {
    std::vector<CVelLim> out;
    _activeSpeeds.assign(1, _vDefault);
    _current = CVelLim(0.0, _xEnd, _vDefault, 0);
    // Several limits ending at one point would close empty segments there: those are not emitted.
    auto closeAt = [&](double x, double v, Type_VelLimWagon type) {
        _current.setEndCoord(x);
        if (_current.getLength() > 0) out.push_back(_current);
        _current = CVelLim(x, _xEnd, v, type);
    };
    for (const Event& e : events) {
        if (e.start) {
            _activeSpeeds.insert(std::upper_bound(_activeSpeeds.begin(), _activeSpeeds.end(), e.v), e.v);
            // Only a speed above the limit's gives way to it (a default speed without a number gives way to none).
            if (!(_current.getVel() > e.v)) continue;
            if (e.x == _current.getBegin()) {
                _current.setVel(e.v);
                _current.setType(e.type);
            } else {
                closeAt(e.x, e.v, e.type);
            }
        } else {
            const auto it = std::find(_activeSpeeds.begin(), _activeSpeeds.end(), e.v);
            if (it != _activeSpeeds.end()) _activeSpeeds.erase(it);
            if (!_activeSpeeds.empty() && _activeSpeeds.front() > e.v)
                closeAt(e.x, _activeSpeeds.front(), _current.getType());
        }
    }
    if (_current.getLength() > 0) out.push_back(_current);
    return out;
}

}  // namespace storage
