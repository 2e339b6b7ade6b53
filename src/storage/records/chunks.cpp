/*
 * Implements the profile and plan records and their three written forms: plain text, a bit form
 * that stores each record as a step from the one before it, and a dump line. In the bit form a
 * two-bit code names the unit of a value and the value follows counted in that unit, which keeps
 * the numbers short. printInc and scanInc must agree on field order, widths and unit tables, so
 * change them together. Decoding needs the decoded predecessor, so records are read front to back.
 */
#include "storage/records/chunks.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "kernel/error.h"
#include "storage/forms/bit_codec.h"
#include "storage/forms/text_codec.h"
#include "storage/records/inc_codes.h"

namespace storage {

CProfileElem::CProfileElem() = default;

namespace {
constexpr std::int32_t kCoarseStep = 100;  // m, the profile's step scale
constexpr unsigned kScaleBits = 1;
constexpr unsigned kCodeBits = 2;

/// Units of the profile's slope steps for the codes 0..3.
std::int32_t slopeUnit(int code) {
    switch (code) {
        case 0:
            return 1;
        case 1:
            return 5;
        case 2:
            return 20;
        case 3:
            return 50;
        default:
            throw kernel::Error("Invalid uklon unit code");
    }
}

// Tries the largest unit first, so the quotient is the smallest and the division loses nothing:
// 100 takes code 3 and leaves 2, 15 takes code 1 and leaves 3, 7 takes code 0.
int slopeCode(std::int64_t du) {
    if (inc::multipleOf(du, 50)) return 3;
    if (inc::multipleOf(du, 20)) return 2;
    if (inc::multipleOf(du, 5)) return 1;
    return 0;
}

/// Units of the plan's radius for the codes 1..3 (code 0 is straight track and has no value).
double radiusUnit(int code) {
    switch (code) {
        case 1:
            return 1.0;
        case 2:
            return 10.0;
        case 3:
            return 50.0;
        default:
            throw kernel::Error("Invalid radius unit code");
    }
}
}  // namespace

CChunk::CChunk() = default;

CChunk::CChunk(double begin) : _begin(begin) {}

// Also moves the end of the record before it, which holds up to this coordinate; order within the
// set is not checked.
void CChunk::shift(double d) {
    _begin += d;
}

void CChunk::setBeginCoord(double x) {
    _begin = x;
}

CProfilChunk::CProfilChunk() = default;

CProfilChunk::CProfilChunk(double begin, std::int32_t uklon) : CChunk(begin), _uklon(uklon) {}

double CProfilChunk::getX() const {
    return _begin;
}

std::int32_t CProfilChunk::getU() const {
    return _uklon;
}

CPlanChunk::CPlanChunk() = default;

CPlanChunk::CPlanChunk(double begin, double radius) : CChunk(begin), _radius(radius) {}

void CChunk::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CChunk]  begin =" << _begin << '\t';
}

void CProfilChunk::print(std::ostream& os) const {
    printReal(os, _begin);
    os << '\t' << _uklon;
}

void CProfilChunk::scan(std::istream& is) {
    is >> _begin >> _uklon;
}

// From 1000 m with slope 30 to 1300 m with slope -70, dx is 300 and goes as scale bit 1 and 3; du
// is -100 and goes as code 3 and -2. Fractions of a metre in dx are dropped.
void CProfilChunk::printInc(util::bitstream& bs, const CProfilChunk& prev) const {
    const std::int32_t dx = truncToInt32(_begin - prev._begin);
    const bool coarse = inc::multipleOf(dx, kCoarseStep);
    printBits(bs, coarse ? 1 : 0, kScaleBits);
    printVarUInt(bs, static_cast<std::uint32_t>(coarse ? dx / kCoarseStep : dx));
    // Taken in 64 bits because the difference of two 32-bit slopes can overflow 32.
    const std::int64_t du = std::int64_t{_uklon} - prev._uklon;
    const int code = slopeCode(du);
    printBits(bs, static_cast<std::uint32_t>(code), kCodeBits);
    printShortVarInt(bs, static_cast<std::int32_t>(du / slopeUnit(code)));
}

void CProfilChunk::scanInc(util::bitstream& bs, const CProfilChunk& prev) {
    const std::uint32_t scale = scanBits(bs, kScaleBits) != 0 ? kCoarseStep : 1;
    const std::uint32_t step = scanVarUInt(bs);
    // The product is unsigned and then turned signed, so a step back survives the wrap: -300 m is
    // written as -3 and comes out as -300.
    _begin = prev._begin + static_cast<std::int32_t>(step * scale);
    const int code = static_cast<int>(scanBits(bs, kCodeBits));
    _uklon = static_cast<std::int32_t>(static_cast<std::uint32_t>(prev._uklon) +
                                       static_cast<std::uint32_t>(scanShortVarInt(bs)) *
                                           static_cast<std::uint32_t>(slopeUnit(code)));
}

void CProfilChunk::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CProfileChunk]  begin =" << _begin << " uklon=" << _uklon << std::endl;
}

void CPlanChunk::print(std::ostream& os) const {
    printReal(os, _begin);
    os << '\t';
    printReal(os, _radius);
}

void CPlanChunk::scan(std::istream& is) {
    is >> _begin >> _radius;
}

void CPlanChunk::printInc(util::bitstream& bs, const CPlanChunk& prev) const {
    printVarUIntD(bs, _begin - prev._begin);
    int code = 0;
    if (_radius != 0.0) {
        // The unit is chosen from the truncated radius: 350 goes as code 3 and 7, 355 as code 1
        // and 355. Zero keeps code 0 and no value follows.
        const std::int32_t r = truncToInt32(_radius);
        code = inc::multipleOf(r, 50) ? 3 : inc::multipleOf(r, 10) ? 2 : 1;
    }
    printBits(bs, static_cast<std::uint32_t>(code), kCodeBits);
    if (code != 0) {
        printVarUInt(bs, static_cast<std::uint32_t>(truncToInt32(std::floor(_radius / radiusUnit(code) + 0.5))));
    }
}

void CPlanChunk::scanInc(util::bitstream& bs, const CPlanChunk& prev) {
    _begin = prev._begin + scanVarUIntD(bs);
    const int code = static_cast<int>(scanBits(bs, kCodeBits));
    _radius = code == 0 ? 0.0 : scanVarUInt(bs) * radiusUnit(code);
}

void CPlanChunk::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CPlanChunk]  begin =" << _begin << " radius=" << _radius << '\t' << std::endl;
}

KELVO_STORAGE_TEXT_OPERATORS(CProfilChunk)
KELVO_STORAGE_TEXT_OPERATORS(CPlanChunk)

}  // namespace storage
