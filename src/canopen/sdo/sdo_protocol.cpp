/*
 * Turns frames and object addresses into the text of the SDO log lines and computes the block CRC
 * through the kernel's routine, keeping no state.
 */
#include "canopen/sdo/sdo_protocol.h"

#include "kernel/util/crc.h"
#include "kernel/util/format.h"

namespace canopen::sdo {

std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint16_t>(util::crc16(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
}

std::ostream& operator<<(std::ostream& out, FrameText text) {
    // FrameText only refers to the frame, which must outlive it.
    return out << text.frame.canid << (text.frame.rtr ? "R:" : ":") << text.frame.candata;
}

std::string addressText(std::int32_t index, std::int32_t subIndex) {
    return util::format("%.4Xh %.2Xh", static_cast<unsigned>(index), static_cast<unsigned>(subIndex));
}

}  // namespace canopen::sdo
