/*
 * Stateless helpers for the host's exports, which bound texts, round lengths, pad the cartridge
 * block and screen speed limits.
 */
#include "system/host_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"

namespace kelvo {

void copyText(std::string_view text, char* buffer, std::uint32_t size) {
    if (!buffer || size == 0) return;
    // Size 0 has already returned, so size - 1 cannot wrap; ten characters into a buffer of 8
    // leave seven and the zero.
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::uint32_t roundedMetres(double metres) {
    // 12.5 m gives 13, 12.4 m gives 12.
    return util::toInt<std::uint32_t>(std::floor(metres + 0.5));
}

std::array<std::uint8_t, 32> cartridgeBlock(const std::uint8_t* bytes29) {
    constexpr std::size_t kHostBytes = 29;
    std::array<std::uint8_t, 32> block{};
    std::memcpy(block.data(), bytes29, kHostBytes);
    return block;
}

bool isAcceptableLimit(const storage::vlims::DinamicVelLimElem& limit) {
    return std::isfinite(limit.begin) && std::isfinite(limit.end) && std::isfinite(limit.v) && limit.v >= 0.0;
}

}  // namespace kelvo
