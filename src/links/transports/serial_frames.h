#pragma once
/// What the framings of the null-modem line and the SULR radio share: their 21-byte limit, the message counter's
/// special bytes and the frame checksum (CRC-16/MODBUS of every byte before it, low byte first). No state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace links {

inline constexpr std::size_t kLongestFrame = 21;    ///< bytes, checksum included
inline constexpr std::uint8_t kOldProtocol = 0xFE;  ///< stands in the counter's place in a version-6 frame
inline constexpr std::uint8_t kWithoutCounter = 0xFD;
inline constexpr int kOldProtocolVersion = 6;
inline constexpr int kFirstVersionWithCounter = 5;
inline constexpr int kFirstCountedVersion = 8;  ///< counters are checked; data blocks; slave-only destinations

/// Appends the checksum of the frame's bytes so far.
void appendCrc(std::vector<std::uint8_t>& frame);
/// The checksum of the first `length` bytes equals the two bytes that follow them.
bool hasValidCrc(const std::uint8_t* frame, std::size_t length);

/// "[из]" for an outgoing kind, "[вх]" for an incoming one, then the kind's text.
std::string counterName(bool outgoing, std::string_view kindText);

}  // namespace links
