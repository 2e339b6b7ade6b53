/*
 * Converts between route coordinates in metres and kilometre/picket names within one continuous
 * part, and reads and writes such parts. Names are counted in 100 m steps from the part's begin;
 * pickets of another length are listed separately, and each conversion starts from the nearest
 * listed one or adds up their excess lengths. Those searches stop at the first picket too far
 * along, so the list must be in order before a query. Names may rise or fall along the route, and
 * the direction follows from comparing the two end names.
 */
#include "storage/records/cont_part_descr.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <utility>

#include "storage/forms/bit_codec.h"
#include "storage/forms/text_codec.h"

namespace storage {

// Chooses which of two text layouts scan(std::istream&) expects; being per thread, it leaves parts
// read on other threads alone.
platform::ThreadLocal<bool> contPartFileLayout;

namespace {
constexpr std::int32_t kPicketsPerKm = 10;
constexpr double kPicket = 100.0;           // m
constexpr unsigned kMinUnstPiketBits = 24;  // four fields of at least 6 bits

/// Picket 0 as some sources write it is picket 10 of the kilometre before.
CKmPiket normalisedPicketZero(CKmPiket kp) {
    // 12 km picket 0 becomes 11 km picket 10; other names pass unchanged.
    if (kp.getPk() == 0) {
        kp.setKm(kp.getKm() - 1);
        kp.setPk(kPicketsPerKm);
    }
    return kp;
}

// Negative for a short picket: 130 m gives 30, 80 m gives -20.
double excess(const CUnstPiket& u) {
    return u.length() - kPicket;
}
}  // namespace

SContPartDescr::SContPartDescr() : _unstandart(std::make_unique<std::vector<CUnstPiket>>()) {}

SContPartDescr::SContPartDescr(std::int32_t id, double xbegin, std::int32_t beginKm, std::int32_t beginPk, double xend,
                               std::int32_t endKm, std::int32_t endPk)
    : _id(id),
      _xbegin(xbegin),
      _xend(xend),
      _begin(beginKm, beginPk),
      _end(endKm, endPk),
      _unstandart(std::make_unique<std::vector<CUnstPiket>>()) {}

SContPartDescr::SContPartDescr(const SContPartDescr& other)
    : printable::CPrintable(other), _unstandart(std::make_unique<std::vector<CUnstPiket>>()) {
    *this = other;
}

// Allocates a list of its own and moves only the contents, so the source keeps a valid list; the
// other methods dereference _unstandart without a null check.
SContPartDescr::SContPartDescr(SContPartDescr&& other) noexcept
    : printable::CPrintable(other), _unstandart(std::make_unique<std::vector<CUnstPiket>>()) {
    *this = std::move(other);
}

SContPartDescr& SContPartDescr::operator=(const SContPartDescr& other) {
    if (this == &other) return *this;
    _copyEnds(other);
    *_unstandart = *other._unstandart;
    return *this;
}

SContPartDescr& SContPartDescr::operator=(SContPartDescr&& other) noexcept {
    if (this == &other) return *this;
    _copyEnds(other);
    *_unstandart = std::move(*other._unstandart);
    return *this;
}

// Both assignments, and through them the copy and move constructors, rely on this; a new plain
// field must be added here.
void SContPartDescr::_copyEnds(const SContPartDescr& other) {
    _id = other._id;
    _xbegin = other._xbegin;
    _xend = other._xend;
    _begin = other._begin;
    _end = other._end;
}

SContPartDescr::~SContPartDescr() = default;

void SContPartDescr::addUnstandart(const CUnstPiket& up) {
    _unstandart->push_back(up);
}

// Half-open, so where one part ends at 1000 and the next begins there, 1000 belongs to the next.
bool SContPartDescr::Contains(double x) const {
    return _xbegin <= x && x < _xend;
}

bool SContPartDescr::isPiketsIncreasing() const {
    return _begin < _end;
}

// Unlike the coordinate test, both ends count. Picket numbers above 10 are accepted only in the
// kilometre with the higher end name, so a part from 5 km to 8 km picket 12 holds 8 km picket 11
// but not 6 km picket 11.
bool SContPartDescr::Contains(const CKmPiket& kp) const {
    if (isPiketsIncreasing()) {
        if (kp.getPk() > kPicketsPerKm && kp.getKm() != _end.getKm()) return false;
        return _begin <= kp && kp <= _end;
    }
    if (kp.getPk() > kPicketsPerKm && kp.getKm() != _begin.getKm()) return false;
    return _end <= kp && kp <= _begin;
}

// The last listed picket that begins at or before x, but null unless one begins strictly before
// it; at the very begin of the first one the caller therefore counts from the part's begin.
const CUnstPiket* SContPartDescr::_findNearUnstandart(double x) const {
    bool earlier = false;
    const CUnstPiket* last = nullptr;
    for (const CUnstPiket& u : *_unstandart) {
        if (u.begin() > x) break;
        if (u.begin() < x) earlier = true;
        last = &u;
    }
    return earlier ? last : nullptr;
}

// The last listed picket whose name is not past kp in the part's direction; an equal name counts
// as found.
const CUnstPiket* SContPartDescr::_findNearUnstandart(const CKmPiket& kp) const {
    const bool increasing = isPiketsIncreasing();
    bool seen = false;
    const CUnstPiket* last = nullptr;
    for (const CUnstPiket& u : *_unstandart) {
        if (u.begin() >= _xend) break;
        const CKmPiketBase name(u.km(), u.pk());
        if (increasing ? name > kp : name < kp) break;
        seen = true;
        last = &u;
    }
    return seen ? last : nullptr;
}

// With 5 km picket 3 listed from 200 to 330 m, x = 350 gives d = 150 - 30 = 120, one whole picket
// on: picket 4.
CKmPiket SContPartDescr::findKmPiketByCoord(double x) const {
    const CUnstPiket* u = _findNearUnstandart(x);
    CKmPiket base = _begin;
    double d = x - _xbegin;
    if (u != nullptr) {
        // Inside a listed picket its own name is the answer; counting would run into the next name
        // after 100 m.
        if (u->begin() <= x && x < u->end()) return CKmPiket(u->km(), u->pk());
        base = CKmPiket(u->km(), u->pk());
        // Counted as if u were a standard picket, so the pickets after it go in 100 m steps from its end.
        d = (x - u->begin()) - excess(*u);
    }
    if (isPiketsIncreasing()) {
        base.AddDist(d);
    } else {
        // Counting down, the 99 m keep metres 0 to 99 in the base picket; metre 100 is the first
        // that goes one lower.
        base.SubDist(d - 99.0);
    }
    return base;
}

// Side 0 gives the picket's begin, any other its end, capped at the part's end. With the part
// starting at 0 m as 5 km picket 1 and picket 3 being 130 m long, picket 5 begins at 400 + 30 =
// 430.
double SContPartDescr::findCoordByKmPiket(const CKmPiket& kp, PIKET_SIDE side) const {
    const CUnstPiket* u = _findNearUnstandart(kp);
    double r = _begin.Distance(kp) + _xbegin;
    if (u != nullptr) {
        if (u->km() == kp.getKm() && u->pk() == kp.getPk()) return side == 0 ? u->begin() : std::min(u->end(), _xend);
        r = calcExCoordValue(u->end()) + _begin.Distance(kp) + _xbegin;
    }
    return side == 0 ? r : std::min(r + kPicket, _xend);
}

double SContPartDescr::calcExCoordValue(double x) const {
    double sum = 0.0;
    for (const CUnstPiket& u : *_unstandart) {
        if (u.begin() >= x) break;
        sum += excess(u);
    }
    return sum;
}

int SContPartDescr::CalcExKilometrage(double x) const {
    int sum = 0;
    for (const CUnstPiket& u : *_unstandart) {
        if (x > 0 && u.begin() < x) break;
        sum = truncToInt32(excess(u) + sum);
    }
    return sum;
}

// Call after adding or reading pickets out of order; neither addUnstandart nor scan sorts.
void SContPartDescr::sortUnstandart() {
    std::sort(_unstandart->begin(), _unstandart->end());
}

void SContPartDescr::shiftUnstandart(double d) {
    for (CUnstPiket& u : *_unstandart) u.shift(d);
}

// Ends and listed pickets must move together, or the conversions would measure from mismatched
// points; the end names stay.
void SContPartDescr::shiftCoordinates(double d) {
    _xbegin += d;
    _xend += d;
    shiftUnstandart(d);
}

// The id is not written, and the bit scan leaves _id as it was.
void SContPartDescr::print(util::bitstream& bs) const {
    printVarUInt(bs, static_cast<std::uint32_t>(_unstandart->size()));
    for (const CUnstPiket& u : *_unstandart) u.print(bs);
    printVarUIntD(bs, _xbegin);
    printVarUIntD(bs, _xend);
    _begin.print(bs);
    _end.print(bs);
}

void SContPartDescr::scan(util::bitstream& bs) {
    const std::uint32_t count = scanVarUInt(bs);
    // The count comes from the stream, so the reservation is capped by the bits left: with 240
    // left, at most 10 records are reserved. Pickets are appended to those already held.
    _unstandart->reserve(_unstandart->size() + static_cast<std::size_t>(std::min<std::uint64_t>(
                                                   count, remainingBits(bs) / kMinUnstPiketBits)));
    for (std::uint32_t i = 0; i < count; ++i) {
        CUnstPiket u;
        u.scan(bs);
        _unstandart->push_back(u);
    }
    _xbegin = scanVarUIntD(bs);
    _xend = scanVarUIntD(bs);
    _begin.scan(bs);
    _end.scan(bs);
}

// Matches the layout scan reads while contPartFileLayout is false; with it true, the picket count
// would be taken for the id.
void SContPartDescr::print(std::ostream& os) const {
    os << _unstandart->size() << std::endl;
    for (const CUnstPiket& u : *_unstandart) os << u << std::endl;
    printReal(os, _xbegin);
    os << '\t';
    printReal(os, _xend);
    os << '\t' << _begin << '\t' << _end;
}

void SContPartDescr::scan(std::istream& is) {
    if (*contPartFileLayout) {
        double length = 0.0;
        is >> _id >> length;
        _xbegin = 0.0;
        _xend = length;
    } else {
        long long count = 0;
        is >> count;
        if (!is) return;
        _unstandart->reserve(_unstandart->size() + reservableRecords(is, count));
        for (long long i = 0; i < count; ++i) {
            CUnstPiket u;
            is >> u;
            if (!is) return;
            const CKmPiket name = normalisedPicketZero(CKmPiket(u.km(), u.pk()));
            u.setName(name.getKm(), name.getPk());
            _unstandart->push_back(u);
        }
        is >> _xbegin >> _xend;
        _id = 0;
    }
    // Read into locals first, so a failed read keeps the old end names, though coordinates and
    // pickets may already have changed.
    CKmPiket begin;
    CKmPiket end;
    is >> begin >> end;
    if (!is) return;
    _begin = normalisedPicketZero(begin);
    _end = end;
}

void SContPartDescr::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[SContPartDescr] id=" << _id << " coord=" << _xbegin << " BeginKm=" << _begin << " EndKm=" << _end
       << std::endl;
    printable::tab(os, depth + 1);
    os << "[CKilometrage]  size = " << _unstandart->size() << std::endl;
    for (const CUnstPiket& u : *_unstandart) {
        printable::tab(os, depth + 2);
        os << "Coord=" << u.begin() << " End=" << u.end() << "  km=" << u.km() << " pk=" << u.pk() << std::endl;
    }
}

KELVO_STORAGE_TEXT_OPERATORS(SContPartDescr)

}  // namespace storage
