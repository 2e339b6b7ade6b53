#pragma once
/// Check values worked out bit by bit, to hold the system's table-driven ones against.
#include <cstddef>
#include <cstdint>

namespace kelvo::test {

/// CRC-16 with polynomial 0x1021 from 0, most significant bit first, over the first `length` bytes.
inline std::uint16_t bitwiseCrc16(const std::uint8_t* bytes, std::size_t length) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

}  // namespace kelvo::test
