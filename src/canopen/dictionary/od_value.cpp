#include "canopen/dictionary/od_value.h"

#include <array>

#include "kernel/error.h"

namespace canopen {

namespace dict {

std::int32_t typeSize(DataType type) {
    // By type code 1..13; vs and dmn take any length.
    static constexpr std::array<std::int32_t, 13> kSizes = {1, 1, 2, 4, 1, 2, 4, 4, -1, -1, 8, 8, 8};
    const auto code = static_cast<std::int32_t>(type);
    if (code < 1 || code > static_cast<std::int32_t>(kSizes.size())) throw kernel::Error("Invalid data type");
    return kSizes[static_cast<std::size_t>(code - 1)];
}

}  // namespace dict

void ODDomainValue::read(const ODRequest&, void* buffer, std::int32_t size, std::int32_t* outSize) {
    os::Lock guard(_lock);
    detail::checkReadSize(static_cast<std::int32_t>(_bytes.size()), size, outSize);
    if (!_bytes.empty()) std::memcpy(buffer, _bytes.data(), _bytes.size());
}

void ODDomainValue::write(const ODRequest&, const void* data, std::int32_t size) {
    if (size < 0) throw canopen_errors::SizeMismatch;
    os::Lock guard(_lock);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    _bytes.assign(bytes, bytes + size);
}

}  // namespace canopen
