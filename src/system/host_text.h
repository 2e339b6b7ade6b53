#pragma once
/// The small conversions of the host interface, kept apart so that they can be tested without a running system.
#include <array>
#include <cstdint>
#include <string_view>

#include "storage/records/dyn_vel_lim.h"

namespace kelvo {

/// Copies a text into a caller's buffer: at most size - 1 bytes and a terminating zero; nothing for size 0 or a null
/// buffer.
void copyText(std::string_view text, char* buffer, std::uint32_t size);
/// m to whole metres: floor(value + 0.5), saturating at the limits of the type (0 below 0).
std::uint32_t roundedMetres(double metres);
/// The 29 bytes of the host in a zeroed block of the 32 bytes that the cartridge unit sends.
std::array<std::uint8_t, 32> cartridgeBlock(const std::uint8_t* bytes29);
/// A dynamic limit may be merged: finite coordinates, and a finite speed of 0 or more.
bool isAcceptableLimit(const storage::vlims::DinamicVelLimElem& limit);

}  // namespace kelvo
