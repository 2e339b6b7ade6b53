#include "links/transports/serial_frames.h"

#include "kernel/util/cp1251.h"
#include "kernel/util/crc.h"

namespace links {

namespace {
constexpr std::uint16_t kCrcStart = 0xFFFF;
}  // namespace

void appendCrc(std::vector<std::uint8_t>& frame) {
    const std::uint16_t crc = util::crc16Arc(frame.data(), static_cast<std::int32_t>(frame.size()), kCrcStart);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

bool hasValidCrc(const std::uint8_t* frame, std::size_t length) {
    const std::uint16_t crc = util::crc16Arc(frame, static_cast<std::int32_t>(length), kCrcStart);
    return frame[length] == (crc & 0xFF) && frame[length + 1] == (crc >> 8);
}

std::string counterName(bool outgoing, std::string_view kindText) {
    return std::string(outgoing ? "[из]"_cp : "[вх]"_cp) + std::string(kindText);
}

}  // namespace links
