#include "canopen/pdo/pdo.h"

#include "canopen/node/cano_stack.h"
#include "kernel/error.h"

namespace canopen {

namespace {
constexpr std::uint32_t kInvalidBit = 1u << 31;
constexpr std::uint32_t kNoRtrBit = 1u << 30;
constexpr std::uint32_t kExtendedBit = 1u << 29;
constexpr std::uint32_t kIdentifierMask = 0x1FFFFFFF;
constexpr std::uint32_t kLastStandardId = 2047;
constexpr std::uint32_t kLastTransType = 255;
}  // namespace

void CPdo::setCobId(std::uint32_t value) {
    if (!_invalid) disable();
    _invalid = (value & kInvalidBit) != 0;
    _rtrNotAllowed = (value & kNoRtrBit) != 0;
    _extended = (value & kExtendedBit) != 0;
    if (_extended) throw kernel::Error("29 bit COB-ID not supported");
    const std::uint32_t id = value & kIdentifierMask;
    if (id > kLastStandardId) throw kernel::Error("Invalid PDO COB-ID");
    _cobId = id;
    if (!_invalid) enable();
}

void CPdo::setTransType(std::uint32_t transType) {
    if (transType > kLastTransType) throw kernel::Error("Invalid PDO trans type");
    _transType = transType;
}

void CPdo::setMapping(std::vector<PdoMapEntry> mapping, std::int32_t size) {
    if (size < 0 || size > static_cast<std::int32_t>(kMaxSize)) throw kernel::Error("Invalid PDO size");
    _mapping = std::move(mapping);
    _size = size;
}

void CPdo::checkMapping() {
    const CObjectDictionary& dictionary = _owner.dictionary();
    for (const PdoMapEntry& entry : _mapping) {
        dict::DataType type;
        try {
            type = dictionary.getData(entry.index, entry.subIndex).type();
        } catch (const canopen_errors&) {
            throw kernel::Error("Mapped object not found");
        } catch (const kernel::Error&) {
            throw kernel::Error("Mapped object not found");  // an index outside the dictionary's range
        }
        const std::int32_t size = dict::typeSize(type);
        const bool wide = type == dict::DataType::I32 || type == dict::DataType::U32;
        if (size != entry.byteLength && !(wide && entry.byteLength == 3)) throw kernel::Error("Invalid mapping size");
        if (type == dict::DataType::Bool && !(entry.aligned == 0 && entry.bitLength == 1))
            throw kernel::Error("Invalid mapping size");
    }
}

}  // namespace canopen
