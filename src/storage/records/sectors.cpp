/*
 * Builds route sectors and converts them to and from three forms: diagnostic text, tab-separated
 * text and an incremental bit form. `CSector` holds the shared work on the two ends; the plain
 * kinds only forward to it, while the brake-check kind adds a speed and two flags after the ends.
 * In the bit form a sector is stored relative to the end of the one before it, so records must be
 * read in the order they were written. `rebuildAsRead` repeats the rounding of that form, so that
 * a writer can step from the values a reader will hold.
 */
#include "storage/records/sectors.h"

#include <istream>
#include <ostream>

#include "kernel/error.h"
#include "storage/forms/bit_codec.h"
#include "storage/forms/text_codec.h"
#include "storage/records/inc_codes.h"
#include "storage/records/units.h"

namespace storage {

namespace {
// Two bits hold the codes 0 to 3. Writer and reader share this width; if they differed, every
// field after the code would be read from the wrong bit.
constexpr unsigned kCodeBits = 2;
constexpr const char* kSectorLenError = "Invalid sector len unit code";
}  // namespace

// Equal ends pass the check: a sector from 100 to 100 has length 0 and contains no point, since
// its end is exclusive.
CSector::CSector(double begin, double end) : _begin(begin), _end(end), _givenEnd(end) {
    if (_end < _begin) throw kernel::Error("Can not create sector with ebd<begin !!");
}

CSector::~CSector() = default;

// The limit wins over the step: with the end at 500 and a step of 50, a limit of 520 gives 520 and
// a limit of 600 gives 550.
void CSector::extend(double d, double limit) {
    const double extended = _end + d;
    _end = extended < limit ? extended : limit;
}

void CSector::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CSector]  begin =" << _begin << " end=" << _end << std::endl;
}

// The unit code is chosen from the length in whole metres, then the length is written as a count
// of whole units, dropping the remainder. With a unit of 100 m, a length of 1234 m would be
// written as 12 and read back as 1200 m.
void CSector::printSectorInc(util::bitstream& bs, const CSector& prev) const {
    printVarUIntD(bs, _begin - prev._end);
    const int code = inc::lengthCode(truncToInt32(_end - _begin));
    printBits(bs, static_cast<std::uint32_t>(code), kCodeBits);
    printVarUInt(bs,
                 static_cast<std::uint32_t>(truncToInt32((_end - _begin) / inc::lengthUnit(code, kSectorLenError))));
}

// The begin must be set first because the end is built on it, and the code must be read before the
// count because it gives the count's unit.
void CSector::scanSectorInc(util::bitstream& bs, const CSector& prev) {
    _begin = prev._end + scanVarUIntD(bs);
    const int code = static_cast<int>(scanBits(bs, kCodeBits));
    _end = _begin + scanVarUInt(bs) * inc::lengthUnit(code, kSectorLenError);
}

// Must apply the same unit choice and truncation as `printSectorInc`; a change in one without the
// other makes the writer's next gap start from an end the reader does not have.
void CSector::rebuildAsRead(const CSector& prev) {
    // Taken before `_begin` is replaced. For a sector from 1200.6 to 1300.6 the length is 100; if
    // the begin had already become 1200, it would come out as 100.6.
    const double length = _end - _begin;
    const double unit = inc::lengthUnit(inc::lengthCode(truncToInt32(length)), kSectorLenError);
    _begin = inc::rebuiltStep(_begin, prev._end);
    _end = _begin + static_cast<std::uint32_t>(truncToInt32(length / unit)) * unit;
}

// Writes no line end, so a kind with more fields or the set that prints the record decides what
// follows.
void CSector::printEnds(std::ostream& os) const {
    printReal(os, _begin);
    os << '\t';
    printReal(os, _end);
}

void CSector::scanEnds(std::istream& is) {
    is >> _begin >> _end;
}

// The label already ends with "begin =", so the begin coordinate follows it directly.
void CSector::printLabelled(std::ostream& os, int depth, const char* label) const {
    printable::tab(os, depth);
    os << label << _begin << " end=" << _end << std::endl;
}

// Defines the members of a sector kind that has no field of its own; the kinds differ only in type
// and printed label. The header declares them through a macro of the same name, undefined there so
// that this one can take the label as well.
#define KELVO_STORAGE_PLAIN_SECTOR(Name, Label)                        \
    Name::Name() = default;                                            \
    Name::Name(double begin, double end) : CSector(begin, end) {}      \
    Name::~Name() = default;                                           \
    void Name::_print(std::ostream& os, int depth) const {             \
        printLabelled(os, depth, Label);                               \
    }                                                                  \
    void Name::print(std::ostream& os) const {                         \
        printEnds(os);                                                 \
    }                                                                  \
    void Name::scan(std::istream& is) {                                \
        scanEnds(is);                                                  \
    }                                                                  \
    void Name::printInc(util::bitstream& bs, const Name& prev) const { \
        printSectorInc(bs, prev);                                      \
    }                                                                  \
    void Name::scanInc(util::bitstream& bs, const Name& prev) {        \
        scanSectorInc(bs, prev);                                       \
    }                                                                  \
    KELVO_STORAGE_TEXT_OPERATORS(Name)

KELVO_STORAGE_PLAIN_SECTOR(CNeutralSec, "[CNeutralCell]  begin =")
KELVO_STORAGE_PLAIN_SECTOR(CDangerOfBreakSec, "[CDangerBreakCell]  begin =")
KELVO_STORAGE_PLAIN_SECTOR(CFallPlaceSec, "[CFallPlace]  begin =")
#undef KELVO_STORAGE_PLAIN_SECTOR

CCheckBreakSec::CCheckBreakSec() = default;
// Takes the end speed as given, but neither serial form stores it: a record read back has the
// start speed less the fixed drop instead.
CCheckBreakSec::CCheckBreakSec(double begin, double end, double startVel, double endVel, bool winter, bool tandem)
    : CSector(begin, end), _startVel(startVel), _endVel(endVel), _winter(winter), _tandem(tandem) {}
CCheckBreakSec::~CCheckBreakSec() = default;

// The field order must match `scan`: begin, end, start speed in km/h, winter, tandem. The flags go
// out as 1 or 0, the numbers that stream extraction into a bool accepts by default.
void CCheckBreakSec::print(std::ostream& os) const {
    printReal(os, _begin);
    os << '\t';
    printReal(os, _end);
    os << '\t' << _startVel * units::kMsToKmh << '\t' << (_winter ? 1 : 0) << '\t' << (_tandem ? 1 : 0);
}

void CCheckBreakSec::scan(std::istream& is) {
    double startKmh = 0.0;
    is >> _begin >> _end >> startKmh >> _winter >> _tandem;
    // Speeds are kept in m/s: 72 km/h in the text becomes 20 m/s, and the drop of 3 m/s gives an
    // end speed of 17 m/s.
    _startVel = startKmh * units::kKmhToMs;
    _endVel = _startVel - units::kBrakeCheckDrop;
}

void CCheckBreakSec::printInc(util::bitstream& bs, const CCheckBreakSec& prev) const {
    printSectorInc(bs, prev);
    // Only an integer speed fits this field, so a fraction of a km/h is lost in the bit form.
    printVarUInt(bs, static_cast<std::uint32_t>(inc::kmh(_startVel)));
    printBits(bs, _winter ? 1 : 0, 1);
    printBits(bs, _tandem ? 1 : 0, 1);
}

// Reads in the order of `printInc`: the ends, the speed, then one bit each for winter and tandem.
// The fields carry no tags, so order alone identifies them.
void CCheckBreakSec::scanInc(util::bitstream& bs, const CCheckBreakSec& prev) {
    scanSectorInc(bs, prev);
    _startVel = scanVarUInt(bs) * units::kKmhToMs;
    _endVel = _startVel - units::kBrakeCheckDrop;
    _winter = scanBits(bs, 1) != 0;
    _tandem = scanBits(bs, 1) != 0;
}

void CCheckBreakSec::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CCheckBreakSec]  begin =" << _begin << " end=" << _end << " startVel=" << _startVel * units::kMsToKmh
       << " winter=" << (_winter ? 1 : 0) << " tandem=" << (_tandem ? 1 : 0) << std::endl;
}

KELVO_STORAGE_TEXT_OPERATORS(CCheckBreakSec)

}  // namespace storage
