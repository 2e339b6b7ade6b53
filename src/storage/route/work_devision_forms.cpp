// The whole route in its binary and text forms: the identifier, the name, the twenty record sets in one order, then
// the continuous parts. Neither form carries the working sets, the schedule or the length.
#include <istream>
#include <ostream>
#include <type_traits>

#include "storage/forms/bit_codec.h"
#include "storage/forms/text_codec.h"
#include "storage/route/work_devision.h"

namespace storage {

namespace {
/// Every continuous part takes at least its count, two coordinates and two positions: 6 fields of 6 bits.
constexpr unsigned kMinContPartBits = 36;

template <class Set>
constexpr bool isTrackGenerators = std::is_same_v<std::decay_t<Set>, CSpotSet<CTrGenerSAUT>>;
}  // namespace

void CWorkDevision::print(util::bitstream& bs) const {
    _data->routeId.print(bs);
    printString(bs, _data->routeName);
    _visitFormSets([&bs](const auto& set) { set.print(bs); }, *this);
    printVarUInt(bs, static_cast<std::uint32_t>(_data->contParts.size()));
    for (const SContPartDescr& part : _data->contParts) part.print(bs);
}

void CWorkDevision::scan(util::bitstream& bs) {
    _data->routeId.scan(bs);
    scanString(bs, _data->routeName);
    _visitFormSets([&bs](auto& set) { set.scan(bs); }, *this);
    const std::uint32_t count = scanVarUInt(bs);
    _data->contParts.reserve(_data->contParts.size() + static_cast<std::size_t>(std::min<std::uint64_t>(
                                                           count, remainingBits(bs) / kMinContPartBits)));
    for (std::uint32_t i = 0; i < count; ++i) {
        SContPartDescr part;
        part.scan(bs);
        _appendContPart(std::move(part));
    }
}

void CWorkDevision::print(std::ostream& os) const {
    os << _data->routeId << std::endl;
    printString(os, _data->routeName);
    os << std::endl;
    _visitFormSets(
        [&os](const auto& set) {
            os << '\t';
            if constexpr (isTrackGenerators<decltype(set)>) {
                set.printSautDb(os);
            } else {
                set.print(os);
            }
        },
        *this);
    os << '\t' << _data->contParts.size() << std::endl;
    for (const SContPartDescr& part : _data->contParts) os << part << std::endl;
}

void CWorkDevision::scan(std::istream& is) {
    is >> _data->routeId;
    scanString(is, _data->routeName);
    _visitFormSets(
        [&is](auto& set) {
            if (!is) return;
            if constexpr (isTrackGenerators<decltype(set)>) {
                set.scanSautDb(is);
            } else {
                set.scan(is);
            }
        },
        *this);
    long long count = 0;
    if (!(is >> count) || count <= 0) return;
    _data->contParts.reserve(_data->contParts.size() + reservableRecords(is, count));
    for (long long i = 0; i < count; ++i) {
        SContPartDescr part;
        is >> part;
        if (!is) return;
        _appendContPart(std::move(part));
    }
}

}  // namespace storage
