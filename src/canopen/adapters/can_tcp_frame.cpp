/*
 * Packs one CAN frame into the gateway's byte form in the caller's buffer.
 */
#include "canopen/adapters/can_tcp_frame.h"

#include "kernel/error.h"

namespace canopen::tcpframe {

std::size_t encode(const CanObj& frame, Packed& out) {
    if (frame.candata.len > CanData::kMaxLength) throw kernel::Error("CAN frame too long");
    const std::uint32_t word = frame.canid.id | (frame.rtr ? kRemoteRequest : 0);
    // Shifting fixes the byte order on any host: identifier 0x123 goes out as 23 01 00 00.
    for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(word >> (8 * i));
    out[4] = frame.candata.len;
    std::copy_n(frame.candata.data, frame.candata.len, out.begin() + kHeaderSize);
    return kHeaderSize + frame.candata.len;
}

}  // namespace canopen::tcpframe
