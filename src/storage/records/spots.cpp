/*
 * Turns each kind of route point into two outer forms and back: plain text and a packed bit
 * stream. A reader takes the fields in the same order and widths as its writer, so the two have to
 * change together. The bit forms, except that of track generators, hold the coordinate as a step
 * from the previous object, so the reader must be given the same predecessor the writer had.
 * Reading a station ends with a lookup in the shared station table, which may add a row there.
 */
#include "storage/records/spots.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "storage/forms/bit_codec.h"
#include "storage/forms/text_codec.h"
#include "storage/records/inc_codes.h"
#include "storage/records/station_names.h"
#include "storage/records/units.h"

namespace storage {

namespace {
// The widths here are the bit layout itself, shared by writers and readers; changing one makes
// streams written earlier unreadable. Two bits hold the codes 0..3.
constexpr unsigned kCodeBits = 2;
constexpr unsigned kFlagBits = 1;
// Four bits hold 0..15, enough for the signal types 0..12.
constexpr unsigned kSignalTypeBits = 4;
// Must differ from every real signal type, because the reader tells the two text layouts apart by
// this number alone.
constexpr int kNamedSignalMark = 100;  // in the text form: a type and a name follow

// Polygon numbers up to 255 and spans up to 16383 fit; with generator, route and type this makes
// 34 bits after the coordinate.
constexpr unsigned kPolygonBits = 8;
constexpr unsigned kSpanBits = 14;
constexpr unsigned kGenBits = 4;
constexpr unsigned kRouteBits = 4;
constexpr unsigned kTypeBits = 4;
constexpr std::uint32_t kNoGenerator = 15;  // −1 in 4 bits

/// The level crossing's speed code: 0 for no speed, else 3, 2, 1 for multiples of 10, 5 and other whole km/h.
int headVelCode(double v) {
    if (v == 0.0) return 0;
    // The tests run on whole km/h, and 10 is tried before 5 because its multiples also divide by
    // 5: 60 gives 3, 45 gives 2, 43 gives 1.
    const std::int32_t k = inc::kmh(v);
    return inc::multipleOf(k, 10) ? 3 : inc::multipleOf(k, 5) ? 2 : 1;
}
// Takes back the shift by one that freed code 0 for "no speed": code 3 uses speedUnit(2). Code 0
// has no unit, so callers test for it first.
double headVelUnit(int code) {
    return inc::speedUnit(code - 1);
}

// Sends a unit code and then a count of those units. Zero has no code of its own here, unlike in
// headVelCode, so a count follows in every case.
void printSpeed(util::bitstream& bs, double v) {
    const int code = inc::speedCode(inc::kmh(v));
    printBits(bs, static_cast<std::uint32_t>(code), kCodeBits);
    // The half turns truncation into rounding: a quotient of 5.9999 from floating-point division
    // goes out as 6, not 5.
    printVarUInt(bs, static_cast<std::uint32_t>(truncToInt32(v / inc::speedUnit(code) + 0.5)));
}
double scanSpeed(util::bitstream& bs) {
    // The code is read in its own statement because it precedes the count in the stream, and C++
    // does not fix the order in which the operands of a product are evaluated.
    const int code = static_cast<int>(scanBits(bs, kCodeBits));
    return scanVarUInt(bs) * inc::speedUnit(code);
}

/// trunc(value) − trunc(prev) with 32-bit wrap-around, as the GPS steps travel.
std::int32_t wrappedStep(double value, double prev) {
    // Each side is truncated before subtracting, so the reader lands on the writer's whole value:
    // from 3.9 to 10.1 the step is 10 - 3 = 7, while truncating the difference 6.2 would give 6
    // and lead to 9. Unsigned arithmetic keeps an overflowing difference defined.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(truncToInt32(value)) -
                                     static_cast<std::uint32_t>(truncToInt32(prev)));
}
// Truncates the predecessor just as wrappedStep does, so a step fits whether prev still has its
// fraction, as at the writer, or is already whole, as at the reader. The result is a whole number.
double wrappedAdd(double prev, std::int32_t step) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(truncToInt32(prev)) + static_cast<std::uint32_t>(step));
}
}  // namespace

double CSpot::distance(const CSpot& other) const {
    return std::fabs(other._begin - _begin);
}

void CSpot::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CSpot]  begin =" << _begin << std::endl;
}

void CSpot::printCoordinate(std::ostream& os) const {
    printReal(os, _begin);
}

void CSpot::scanCoordinate(std::istream& is) {
    is >> _begin;
}

// Writes the step with an unsigned coder, so spots are expected in order of rising coordinate.
void CSpot::printCoordinateInc(util::bitstream& bs, const CSpot& prev) const {
    printVarUIntD(bs, _begin - prev._begin);
}

void CSpot::scanCoordinateInc(util::bitstream& bs, const CSpot& prev) {
    _begin = prev._begin + scanVarUIntD(bs);
}

void CSpot::printLabelled(std::ostream& os, int depth, const char* label) const {
    printable::tab(os, depth);
    os << label << _begin << std::endl;
}

// Supplies the bodies for the classes the header declares with its own macro of this name, which
// is undefined there before this one is defined. The coordinate is their whole state, so the forms
// forward to CSpot's helpers and the label serves only _print.
#define KELVO_STORAGE_SIMPLE_SPOT(Name, Label)                         \
    Name::Name() = default;                                            \
    Name::Name(double begin) : CSpot(begin) {}                         \
    void Name::_print(std::ostream& os, int depth) const {             \
        printLabelled(os, depth, Label);                               \
    }                                                                  \
    void Name::print(std::ostream& os) const {                         \
        printCoordinate(os);                                           \
    }                                                                  \
    void Name::scan(std::istream& is) {                                \
        scanCoordinate(is);                                            \
    }                                                                  \
    void Name::printInc(util::bitstream& bs, const Name& prev) const { \
        printCoordinateInc(bs, prev);                                  \
    }                                                                  \
    void Name::scanInc(util::bitstream& bs, const Name& prev) {        \
        scanCoordinateInc(bs, prev);                                   \
    }                                                                  \
    KELVO_STORAGE_TEXT_OPERATORS(Name)

KELVO_STORAGE_SIMPLE_SPOT(CPonab, "[CPonab]  begin=")
KELVO_STORAGE_SIMPLE_SPOT(CBridge, "[CBridge] begin=")
KELVO_STORAGE_SIMPLE_SPOT(CTunnel, "[CTunnel] begin=")
KELVO_STORAGE_SIMPLE_SPOT(CDangerousPlace, "[CDangerousPlace] begin=")
KELVO_STORAGE_SIMPLE_SPOT(CCrossing, "[CCrossing] begin=")
KELVO_STORAGE_SIMPLE_SPOT(CGasPipeline, "[CGasPipeline] begin=")
KELVO_STORAGE_SIMPLE_SPOT(CViaduct, "[CViaduct] begin=")
KELVO_STORAGE_SIMPLE_SPOT(CAlarmPlace, "[CAlarmPlace] begin=")
#undef KELVO_STORAGE_SIMPLE_SPOT

CSvetofor::~CSvetofor() = default;

CStation::~CStation() = default;

// Text carries km/h while the field holds m/s; scan converts back.
void CPereezd::print(std::ostream& os) const {
    printReal(os, _begin);
    os << '\t' << _headVel * units::kMsToKmh;
}
void CPereezd::scan(std::istream& is) {
    // Starts at 0 so that input ending after the coordinate gives a crossing without a speed.
    double kmh = 0.0;
    is >> _begin >> kmh;
    _headVel = kmh * units::kKmhToMs;
}
void CPereezd::printInc(util::bitstream& bs, const CPereezd& prev) const {
    printVarUIntD(bs, _begin - prev._begin);
    const int code = headVelCode(_headVel);
    printBits(bs, static_cast<std::uint32_t>(code), kCodeBits);
    // The count is left out for code 0, and scanInc makes the same test before reading one. The
    // speed is coded in full, not against the predecessor.
    if (code != 0) printVarUInt(bs, static_cast<std::uint32_t>(truncToInt32(_headVel / headVelUnit(code) + 0.5)));
}
void CPereezd::scanInc(util::bitstream& bs, const CPereezd& prev) {
    _begin = prev._begin + scanVarUIntD(bs);
    const int code = static_cast<int>(scanBits(bs, kCodeBits));
    _headVel = code == 0 ? 0.0 : scanVarUInt(bs) * headVelUnit(code);
}
void CPereezd::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CPereezd]  begin=" << _begin << " head_vel=" << _headVel * units::kMsToKmh << std::endl;
}

CSvetofor::CSvetofor() = default;
CSvetofor::CSvetofor(const CSvetofor& other) = default;
CSvetofor::CSvetofor(CSvetofor&& other) noexcept = default;
CSvetofor& CSvetofor::operator=(const CSvetofor& other) = default;
CSvetofor& CSvetofor::operator=(CSvetofor&& other) noexcept = default;

std::string CSvetofor::getName() const {
    return *_name;
}
void CSvetofor::setName(const std::string& value) {
    *_name = value;
}

// Has two layouts. An unnamed signal of type 3 has 3 in its third column; a named one has 100
// there, then 3, then the name.
void CSvetofor::print(std::ostream& os) const {
    printReal(os, _begin);
    os << '\t' << _vel * units::kMsToKmh << '\t';
    if (_name->empty()) {
        os << _type;
        return;
    }
    os << kNamedSignalMark << '\t' << _type << '\t';
    printString(os, *_name);
}
void CSvetofor::scan(std::istream& is) {
    double kmh = 0.0;
    int mark = 0;
    is >> _begin >> kmh >> mark;
    _vel = kmh * units::kKmhToMs;
    // The third number is either the mark, with type and name still to come, or the type itself.
    if (mark == kNamedSignalMark) {
        is >> _type;
        scanString(is, *_name);
    } else {
        _type = mark;
        // Clears the name an object may keep from earlier use, since this layout carries none.
        _name->clear();
    }
}
void CSvetofor::printInc(util::bitstream& bs, const CSvetofor& prev) const {
    printVarUIntD(bs, _begin - prev._begin);
    // An exact comparison: an unchanged speed costs one flag bit, and the reader then copies the
    // predecessor's. The name is written even when empty, so it needs no flag.
    const bool changed = _vel != prev._vel;
    printBits(bs, changed ? 1 : 0, kFlagBits);
    if (changed) printSpeed(bs, _vel);
    printBits(bs, static_cast<std::uint32_t>(_type), kSignalTypeBits);
    printString(bs, *_name);
}
void CSvetofor::scanInc(util::bitstream& bs, const CSvetofor& prev) {
    _begin = prev._begin + scanVarUIntD(bs);
    _vel = scanBits(bs, kFlagBits) != 0 ? scanSpeed(bs) : prev._vel;
    _type = static_cast<std::int32_t>(scanBits(bs, kSignalTypeBits));
    scanString(bs, *_name);
}
void CSvetofor::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CSvetofor] begin=" << _begin << " vel=" << _vel * units::kMsToKmh << " type=" << _type << std::endl;
}

void CTrGenerSAUT::print(std::ostream& os) const {
    printReal(os, _begin);
    os << '\t' << _trGenType;
}
void CTrGenerSAUT::scan(std::istream& is) {
    is >> _begin >> _trGenType;
    // The same combination scanSautDb recognises as "none", so a generator read from the short
    // form keeps its -1 values through the bit form.
    _polygonNum = 0;
    _spanNum = 0;
    _genNum = -1;
    _routeNum = -1;
}
void CTrGenerSAUT::printSautDb(util::bitstream& bs) const {
    printVarUIntD(bs, _begin);
    printBits(bs, static_cast<std::uint32_t>(_polygonNum), kPolygonBits);
    printBits(bs, static_cast<std::uint32_t>(_spanNum), kSpanBits);
    // A -1 becomes all ones in the cast, which is 15 in four bits; the same holds for the route.
    printBits(bs, static_cast<std::uint32_t>(_genNum), kGenBits);
    printBits(bs, static_cast<std::uint32_t>(_routeNum), kRouteBits);
    printBits(bs, static_cast<std::uint32_t>(_trGenType), kTypeBits);
}
void CTrGenerSAUT::scanSautDb(util::bitstream& bs) {
    _begin = scanVarUIntD(bs);
    _polygonNum = static_cast<std::int32_t>(scanBits(bs, kPolygonBits));
    _spanNum = static_cast<std::int32_t>(scanBits(bs, kSpanBits));
    const std::uint32_t gen = scanBits(bs, kGenBits);
    const std::uint32_t route = scanBits(bs, kRouteBits);
    _trGenType = static_cast<std::int32_t>(scanBits(bs, kTypeBits));
    // 15 may be a real number or a stored -1. It counts as none only when polygon and span are 0
    // and both numbers are 15; with polygon 3 they stay 15. That is why the decision waits until
    // all fields are read.
    const bool none = _polygonNum == 0 && _spanNum == 0 && gen == kNoGenerator && route == kNoGenerator;
    _genNum = none ? -1 : static_cast<std::int32_t>(gen);
    _routeNum = none ? -1 : static_cast<std::int32_t>(route);
}
// Text can hold a minus sign, so -1 is written as it is and needs no special case on reading.
void CTrGenerSAUT::printSautDb(std::ostream& os) const {
    printReal(os, _begin);
    os << '\t' << _polygonNum << '\t' << _spanNum << '\t' << _genNum << '\t' << _routeNum << '\t' << _trGenType;
}
void CTrGenerSAUT::scanSautDb(std::istream& is) {
    is >> _begin >> _polygonNum >> _spanNum >> _genNum >> _routeNum >> _trGenType;
}
void CTrGenerSAUT::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CTrGenerSAUT] begin=" << _begin << " type=" << _trGenType << std::endl;
}

CStation::CStation() = default;
CStation::CStation(const CStation& other) = default;
CStation::CStation(CStation&& other) noexcept = default;
CStation& CStation::operator=(const CStation& other) = default;
CStation& CStation::operator=(CStation&& other) noexcept = default;

std::string CStation::getName() const {
    return *_name;
}
void CStation::setName(const std::string& value) {
    *_name = value;
}

// Fractions are cut off first: 120.2 and 120.9 are no stop, 120.9 and 121.0 are one.
bool CStation::isStopPoint() const {
    return truncToInt32(_depart) != truncToInt32(_time);
}

// The row number keeps its column in the text, but scan reads it into a local and drops it. The
// real time and the schedule id are in neither form, so reading leaves them as they were.
void CStation::print(std::ostream& os) const {
    printReal(os, _begin);
    os << '\t';
    printString(os, *_name);
    os << '\t';
    printReal(os, _time);
    os << '\t';
    printReal(os, _depart);
    os << '\t' << _rowId << '\t' << (_controlPoint ? 1 : 0) << '\t' << _ECP;
}
void CStation::scan(std::istream& is) {
    int writtenRow = 0;
    int mark = 0;
    is >> _begin;
    scanString(is, *_name);
    is >> _time >> _depart >> writtenRow >> mark >> _ECP;
    // Leaves before the lookup, so a broken record cannot add a row to the station table. Fields
    // read up to that point stay changed.
    if (!is) return;
    _controlPoint = mark > 0;
    // Row numbers differ between databases: the row is the one this system's station table holds.
    _rowId = getStationIdByName(*_name, _ECP, true);
}
// Only the coordinate is relative; the times go out absolute, in whole seconds, so 90.7 becomes
// 90. The row number is not sent.
void CStation::printInc(util::bitstream& bs, const CStation& prev) const {
    printVarUIntD(bs, _begin - prev._begin);
    printString(bs, *_name);
    // A negative time wraps in the cast, -30 to 4294967266, and the signed cast in scanInc turns
    // it back into -30.
    printVarUInt(bs, static_cast<std::uint32_t>(truncToInt32(_time)));
    printVarUInt(bs, static_cast<std::uint32_t>(truncToInt32(_depart)));
    printBits(bs, _controlPoint ? 1 : 0, kFlagBits);
    printVarUInt(bs, static_cast<std::uint32_t>(_ECP));
}
void CStation::scanInc(util::bitstream& bs, const CStation& prev) {
    _begin = prev._begin + scanVarUIntD(bs);
    scanString(bs, *_name);
    // Read as signed: a stretch copied from a later timetable can hold times before its first departure.
    _time = static_cast<std::int32_t>(scanVarUInt(bs));
    _depart = static_cast<std::int32_t>(scanVarUInt(bs));
    _controlPoint = scanBits(bs, kFlagBits) != 0;
    _ECP = static_cast<std::int32_t>(scanVarUInt(bs));
    // Comes last because the lookup needs both the name and the code.
    _rowId = getStationIdByName(*_name, _ECP, true);
}
void CStation::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CStation] begin=" << _begin << " name=" << *_name << " time=" << _time << " [s]" << '\t'
       << " depart=" << _depart << " [s]" << '\t' << " RowId=" << _rowId << " \t"
       << " ContPoint=" << (_controlPoint ? "true" : "false") << " \t" << std::endl;
}

// Latitude and longitude are written as integers, which suits their unit: 55.5 degrees is
// 33300000, and even 180 degrees, 108000000, fits 32 bits.
void CGPScorrection::print(std::ostream& os) const {
    printReal(os, _begin);
    os << '\t' << truncToInt32(_latitude) << '\t' << truncToInt32(_longitude) << '\t';
    printReal(os, _azimuth);
    os << '\t';
    printReal(os, _altitude);
    os << '\t' << _type;
}
void CGPScorrection::scan(std::istream& is) {
    is >> _begin >> _latitude >> _longitude >> _azimuth >> _altitude >> _type;
}
// Steps are taken between truncated values, so fractions of azimuth and altitude, which the text
// form passes on, are lost here.
void CGPScorrection::printInc(util::bitstream& bs, const CGPScorrection& prev) const {
    printVarUIntD(bs, _begin - prev._begin);
    printLongVarInt(bs, wrappedStep(_latitude, prev._latitude));
    printLongVarInt(bs, wrappedStep(_longitude, prev._longitude));
    printLongVarInt(bs, wrappedStep(_azimuth, prev._azimuth));
    // Altitude uses a different coder from the three fields before it; scanInc has to switch at
    // the same place.
    printVarInt(bs, wrappedStep(_altitude, prev._altitude));
    const bool newType = _type != prev._type;
    printBits(bs, newType ? 1 : 0, kFlagBits);
    if (newType) printVarUInt(bs, static_cast<std::uint32_t>(_type));
}
void CGPScorrection::scanInc(util::bitstream& bs, const CGPScorrection& prev) {
    _begin = prev._begin + scanVarUIntD(bs);
    _latitude = wrappedAdd(prev._latitude, scanLongVarInt(bs));
    _longitude = wrappedAdd(prev._longitude, scanLongVarInt(bs));
    _azimuth = wrappedAdd(prev._azimuth, scanLongVarInt(bs));
    _altitude = wrappedAdd(prev._altitude, scanVarInt(bs));
    // A clear flag means no type follows and the predecessor's holds.
    _type = scanBits(bs, kFlagBits) != 0 ? static_cast<std::int32_t>(scanVarUInt(bs)) : prev._type;
}
void CGPScorrection::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CGPScorrection] begin=" << _begin << " latitude=" << _latitude << " longitude=" << _longitude
       << " azimuth=" << _azimuth << " altitude=" << _altitude << " type=" << _type << std::endl;
}

KELVO_STORAGE_TEXT_OPERATORS(CPereezd)
KELVO_STORAGE_TEXT_OPERATORS(CSvetofor)
KELVO_STORAGE_TEXT_OPERATORS(CTrGenerSAUT)
KELVO_STORAGE_TEXT_OPERATORS(CStation)
KELVO_STORAGE_TEXT_OPERATORS(CGPScorrection)

}  // namespace storage
