#pragma once
/// Reads of the node's own parameters from its dictionary, as the stack's services make them while the node is
/// built: exact size, the expected type (or any), source "stack". Failures are the dictionary's `canopen_errors`.
#include <cstdint>

#include "canopen/dictionary/object_dictionary.h"

namespace canopen {

/// An unsigned value of 1, 2 or 4 bytes: u8, u16 or u32 by the expected type; `DataType::Any` reads 4 bytes.
inline std::uint32_t readParameter(const CObjectDictionary& dictionary, std::uint32_t index, std::uint32_t subIndex,
                                   dict::DataType type) {
    const std::int32_t size = type == dict::DataType::Any ? 4 : dict::typeSize(type);
    std::uint8_t bytes[4] = {};
    dictionary.read(index, subIndex, bytes, size, nullptr, type, ODSource::Stack);
    return detail::loadLittleEndian<std::uint32_t>(bytes);
}

/// Whether the entry has a value of its own or a sub-index object.
inline bool hasEntry(const CObjectDictionary& dictionary, std::uint32_t index) {
    return dictionary.getEntry(index).isPresent();
}

}  // namespace canopen
