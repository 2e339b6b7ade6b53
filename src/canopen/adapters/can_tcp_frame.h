#pragma once
/// The frame of a CAN over TCP connection, the same in both directions: a 32-bit word lowest byte first (bits 0..28
/// the identifier, bit 30 a remote request, bit 31 set by the gateway for an extended frame, bit 29 ignored), the data
/// length 0..8, then that many data bytes. `CanTcpDecoder` cuts a byte stream into frames, however the bytes arrive.
/// Plain values: one decoder belongs to one receiving thread.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "canopen/can/can_types.h"

namespace canopen::tcpframe {

constexpr std::size_t kHeaderSize = 5;
constexpr std::size_t kMaxFrameSize = kHeaderSize + CanData::kMaxLength;
constexpr std::uint32_t kIdentifierMask = 0x1FFFFFFF;
constexpr std::uint32_t kRemoteRequest = 1u << 30;
constexpr std::uint32_t kExtendedFrame = 1u << 31;

using Packed = std::array<std::uint8_t, kMaxFrameSize>;

/// Packs a frame; the identifier goes out unmasked, with bit 30 for a remote request (which carries as many data
/// bytes as its length says). @return the byte count. Throws "CAN frame too long" for a length above 8.
std::size_t encode(const CanObj& frame, Packed& out);

class CanTcpDecoder {
public:
    /// Takes the next bytes of the stream and calls `onFrame(const CanObj&)` for every whole standard frame; frames
    /// of the extended format are read and dropped. @return false at a length byte above 8: the stream is lost
    /// from there, and the decoder must be reset before it is fed again.
    template <class OnFrame>
    bool feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame);

    void reset() {
        _gathered = 0;
        _lost = false;
    }

private:
    std::size_t _wanted() const {
        return _gathered < kHeaderSize ? kHeaderSize : kHeaderSize + _frame[kHeaderSize - 1];
    }

    std::array<std::uint8_t, kMaxFrameSize> _frame{};
    std::size_t _gathered = 0;
    bool _lost = false;  ///< an invalid length was read: nothing more until `reset`
};

template <class OnFrame>
bool CanTcpDecoder::feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame) {
    if (_lost) return false;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t take = std::min(_wanted() - _gathered, bytes.size() - pos);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), take, _frame.begin() + _gathered);
        _gathered += take;
        pos += take;
        if (_gathered == kHeaderSize && _frame[kHeaderSize - 1] > CanData::kMaxLength) {
            _lost = true;
            return false;
        }
        if (_gathered < kHeaderSize || _gathered < _wanted()) continue;

        const std::uint32_t word = std::uint32_t{_frame[0]} | std::uint32_t{_frame[1]} << 8 |
                                   std::uint32_t{_frame[2]} << 16 | std::uint32_t{_frame[3]} << 24;
        _gathered = 0;
        if ((word & kExtendedFrame) != 0) continue;
        CanObj frame;
        frame.canid = CanId(word & kIdentifierMask);
        frame.rtr = (word & kRemoteRequest) != 0;
        frame.candata.len = _frame[kHeaderSize - 1];
        std::copy_n(_frame.begin() + kHeaderSize, frame.candata.len, frame.candata.data);
        onFrame(frame);
    }
    return true;
}

}  // namespace canopen::tcpframe
