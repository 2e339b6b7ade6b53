/*
 * Moves kilometre/picket positions by turning them into metres with every picket counted as 100 m,
 * adding or subtracting, and dividing back. Pickets above 10 take their own branch, because the
 * plain division would carry them into the next kilometre. Positions and non-standard pickets are
 * also written and read here in a bit form and a text form.
 */
#include "storage/records/km_piket.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <istream>
#include <ostream>

#include "storage/forms/bit_codec.h"
#include "storage/forms/text_codec.h"

namespace storage {

namespace {
constexpr std::int32_t kPicketsPerKm = 10;
constexpr double kPicket = 100.0;           // m
constexpr double kKilometre = 1000.0;       // m
constexpr double kBackwardRounding = 99.0;  // m, added to a negative AddDist

/// Metres from post 0 to the beginning of the picket (km, pk), every picket 100 m.
double picketStart(std::int32_t km, std::int32_t pk) {
    // Kilometre 12, picket 3 gives 200 + 12000 = 12200.
    return (pk * kPicket - kPicket) + km * kKilometre;
}
}  // namespace

CKmPiket::CKmPiket() = default;

void CKmPiket::setBad() {
    _bad = true;
}
void CKmPiket::resetBad() {
    _bad = false;
}

CKmPiket::CKmPiket(std::int32_t km, std::int32_t pk, bool bad) : CKmPiketBase(km, pk), _bad(bad) {}

bool CKmPiket::isBad() const {
    return _bad;
}

CKmPiket& CKmPiket::operator=(const CUnstPiket& unst) {
    _km = unst.km();
    _pk = unst.pk();
    return *this;
}

double CKmPiket::Distance(const CKmPiketBase& other) const {
    // Widened to 64 bits before subtracting, so distant kilometres cannot overflow. From 12.9 to
    // 13.2: -10 + 7 = -3 pickets, 300 m.
    const std::int64_t pickets =
        (std::int64_t{_km} - other.getKm()) * kPicketsPerKm + (std::int64_t{_pk} - other.getPk());
    return static_cast<double>(std::llabs(pickets)) * kPicket;
}

CKmPiket& CKmPiket::operator++(int) {
    _pk += 1;
    if (_pk > kPicketsPerKm) {
        _km += 1;
        _pk = 1;
    }
    return *this;
}

CKmPiket& CKmPiket::operator--(int) {
    _pk -= 1;
    // 5.1 steps back to 4.10, while a long picket such as 5.13 just becomes 5.12. From 0.1 the
    // result is kilometre -1, picket 10, marked invalid; stepping forward again does not clear the
    // mark.
    if (_pk < 1) {
        _km -= 1;
        _pk = kPicketsPerKm;
        if (_km < 0) _bad = true;
    }
    return *this;
}

double CKmPiket::AddDistOldMethod(double metres) {
    // From 12.3 (12200 m), +250 gives 12450, which is 12.5; -150 becomes -51 and gives 12149,
    // which is 12.2. The return value is the distance asked for, without the rounding.
    const double step = metres < 0 ? metres + kBackwardRounding : metres;
    const std::int32_t start = truncToInt32(picketStart(_km, _pk));
    const std::int32_t v = truncToInt32(start + step);
    _km = truncToInt32(v * 0.001);
    _pk = (v / 100) % kPicketsPerKm + 1;
    return metres;
}

double CKmPiket::AddDist(double metres) {
    if (_pk <= kPicketsPerKm) return AddDistOldMethod(metres);
    // Inside a long kilometre only the picket moves.
    const double step = metres < 0 ? metres + kBackwardRounding : metres;
    // Counted from the start of the kilometre and never carried into the next one: picket 12 plus
    // 150 m is 1250, picket 13.
    const std::int32_t v = truncToInt32((_pk * kPicket - kPicket) + step);
    _pk = v / 100 + 1;
    return metres;
}

double CKmPiket::SubDistOldMethod(double metres) {
    const double start = picketStart(_km, _pk);
    double rest = start - metres;
    double moved = metres;
    // Stops at metre 0: taking 500 m from 0.3 lands on 0.1 and returns 200.
    if (rest < 0) {
        moved = start;
        rest = 0;
    }
    _km = truncToInt32(0.001 * rest);
    _pk = truncToInt32(0.01 * rest) % kPicketsPerKm + 1;
    return moved;
}

double CKmPiket::SubDist(double metres) {
    if (_pk > kPicketsPerKm) {
        const double inKm = (_pk * kPicket - kPicket) - metres;
        // Still inside the long kilometre: picket 13 less 150 m leaves 1050, so picket 11. At 0 or
        // below, the general method takes over and can cross into an earlier kilometre: 5.12 less
        // 1200 m is 4900, which is 4.10.
        if (inKm > 0) {
            _pk = 1 - truncToInt32(-0.01 * inKm);
            return metres;
        }
    }
    return SubDistOldMethod(metres);
}

void CKmPiket::print(util::bitstream& bs) const {
    printVarUInt(bs, static_cast<std::uint32_t>(_km));
    printVarUInt(bs, static_cast<std::uint32_t>(_pk));
}

void CKmPiket::scan(util::bitstream& bs) {
    _km = static_cast<std::int32_t>(scanVarUInt(bs));
    _pk = static_cast<std::int32_t>(scanVarUInt(bs));
    // The flag is not part of the written form, so a position that is read counts as valid
    // whatever it was before.
    _bad = false;
}

void CKmPiket::print(std::ostream& os) const {
    os << _km << '\t' << _pk;
}

void CKmPiket::scan(std::istream& is) {
    is >> _km >> _pk;
    _bad = false;
}

std::string CKmPiket::Format() const {
    return _bad ? std::string("xxx.xx") : fmt::format("{}.{}", _km, _pk);
}

char* CKmPiket::Format_libsafe() const {
    const std::string text = Format();
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

CUnstPiket::CUnstPiket() = default;

CUnstPiket::CUnstPiket(double begin, double end, std::int32_t km, std::int32_t pk)
    : _km(km), _pk(pk), _begin(begin), _end(end) {}

double CUnstPiket::length() const {
    // Absolute, so the order of the two ends does not matter.
    return std::fabs(_end - _begin);
}

void CUnstPiket::print(util::bitstream& bs) const {
    printVarUIntD(bs, _begin);
    printVarUIntD(bs, _end);
    // Kilometre before picket, the reverse of the text form, so each scan must follow its own
    // print.
    printVarUInt(bs, static_cast<std::uint32_t>(_km));
    printVarUInt(bs, static_cast<std::uint32_t>(_pk));
}

void CUnstPiket::scan(util::bitstream& bs) {
    _begin = scanVarUIntD(bs);
    _end = scanVarUIntD(bs);
    _km = static_cast<std::int32_t>(scanVarUInt(bs));
    _pk = static_cast<std::int32_t>(scanVarUInt(bs));
}

void CUnstPiket::print(std::ostream& os) const {
    os << '\t';
    printReal(os, _begin);
    os << '\t';
    printReal(os, _end);
    os << '\t' << _pk << '\t' << _km;
}

void CUnstPiket::scan(std::istream& is) {
    is >> _begin >> _end >> _pk >> _km;
}

KELVO_STORAGE_TEXT_OPERATORS(CKmPiket)
KELVO_STORAGE_TEXT_OPERATORS(CUnstPiket)

}  // namespace storage
