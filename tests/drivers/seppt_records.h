#pragma once
// The energy and measurement unit's PDO records as the unit sends them, for the tests that feed it.
#include <cstdint>
#include <vector>

namespace driver::seppt_records {

/// Two 32-bit values, least significant byte first.
inline std::vector<std::uint8_t> two(std::uint32_t a, std::uint32_t b) {
    std::vector<std::uint8_t> r;
    for (std::uint32_t v : {a, b})
        for (int i = 0; i < 4; ++i) r.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return r;
}
/// The frequency record: frequency, cos, mode and the decimals of the energies, U and I, frequency and cos.
inline std::vector<std::uint8_t> frequency(std::uint16_t f, std::uint8_t cos, std::uint8_t mode,
                                           std::uint8_t energyDecimals, std::uint8_t uiDecimals,
                                           std::uint8_t fcDecimals) {
    return {static_cast<std::uint8_t>(f),
            static_cast<std::uint8_t>(f >> 8),
            cos,
            0,
            mode,
            static_cast<std::uint8_t>(energyDecimals << 4),
            uiDecimals,
            fcDecimals};
}
/// The dictionary index of a record of channel 1..4: kind 0 active, 1 reactive, 2 full energy, 3 U and I, 4 frequency.
inline std::uint32_t recordIndex(std::uint32_t kind, int channel) {
    return 0x1470 + 6 * static_cast<std::uint32_t>(channel - 1) + kind;
}

}  // namespace driver::seppt_records
