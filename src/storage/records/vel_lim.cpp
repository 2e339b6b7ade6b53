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

struct Event {
    double x;
    bool start;
    double v;
    Type_VelLimWagon type;
};

bool eventBefore(const Event& a, const Event& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.start != b.start) return a.start;
    if (a.v != b.v) return a.v < b.v;
    return a.type < b.type;
}
}  // namespace

CVelLim::CVelLim(double begin, double end, double vel, Type_VelLimWagon type) : _vel(vel), _type(type) {
    _begin = begin;
    _end = end;
}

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

void CVelLimArray::build(double xEnd, double vDefault) {
    _xEnd = xEnd;
    _vDefault = vDefault;

    std::vector<Event> events;
    events.reserve(_records.size() * 2);
    for (const CVelLim& limit : _records) {
        if (!std::isfinite(limit.getBegin()) || !std::isfinite(limit.getEnd()) || !std::isfinite(limit.getVel())) {
            continue;
        }
        // Limits that reach before the route's start (a limit made from "no signal behind") are cut to the route.
        const double a = std::clamp(std::min(limit.getBegin(), limit.getEnd()), 0.0, std::max(xEnd, 0.0));
        const double b = std::clamp(std::max(limit.getBegin(), limit.getEnd()), 0.0, std::max(xEnd, 0.0));
        events.push_back({a, true, limit.getVel(), limit.getType()});
        events.push_back({b, false, limit.getVel(), limit.getType()});
    }
    std::sort(events.begin(), events.end(), eventBefore);

    std::vector<CVelLim> out;
    std::vector<double> active{vDefault};  // ascending, duplicates kept
    CVelLim current(0.0, xEnd, vDefault, 0);
    // Several limits ending at one point would close empty segments there: those are not emitted.
    auto closeAt = [&](double x, double v, Type_VelLimWagon type) {
        current.setEndCoord(x);
        if (current.getLength() > 0) out.push_back(current);
        current = CVelLim(x, xEnd, v, type);
    };
    for (const Event& e : events) {
        if (e.start) {
            active.insert(std::upper_bound(active.begin(), active.end(), e.v), e.v);
            if (current.getVel() > e.v) {
                if (e.x == current.getBegin()) {
                    current.setVel(e.v);
                    current.setType(e.type);
                } else {
                    closeAt(e.x, e.v, e.type);
                }
            }
        } else {
            const auto it = std::find(active.begin(), active.end(), e.v);
            if (it != active.end()) active.erase(it);
            if (!active.empty() && active.front() > e.v) closeAt(e.x, active.front(), current.getType());
        }
    }
    if (current.getLength() > 0) out.push_back(current);

    std::vector<CVelLim> joined;
    joined.reserve(out.size());
    for (const CVelLim& segment : out) {
        if (!joined.empty() && joined.back().getVel() == segment.getVel()) {
            joined.back().setEndCoord(segment.getEnd());
        } else {
            joined.push_back(segment);
        }
    }
    _records = std::move(joined);
    this->merged = true;
}

}  // namespace storage
