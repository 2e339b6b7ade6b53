#pragma once
/// The message form of the VORA gateway link and its CAN record.
///
/// A message is the start marker 0xFF 0x01, a body (type and a second word, 32 bits each lowest byte first, then the
/// payload) in which every 0xFF is sent twice, and the end marker 0xFF 0x00. A receiver resynchronises on the next
/// start marker, so a message cut short costs only itself. Type 2 carries one CAN record of 15 bytes: identifier
/// (32 bits, lowest byte first), data length, two zero bytes, 8 data bytes; it has no remote-request flag.
/// Plain values: one receiver belongs to one reading thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "canopen/can/can_types.h"

namespace canopen::vora {

constexpr std::uint8_t kEscape = 0xFF;
constexpr std::uint8_t kStart = 0x01;
constexpr std::uint8_t kEnd = 0x00;
constexpr std::uint32_t kTypeReply = 0;  ///< reply to a synchronous request, which this system never sends
constexpr std::uint32_t kTypeCanRecord = 2;
constexpr std::size_t kBodyHeader = 8;
constexpr std::size_t kMaxPayload = 65536;
constexpr std::size_t kReceiveBuffer = 131104;
constexpr std::size_t kRecordSize = 15;

using Record = std::array<std::uint8_t, kRecordSize>;

struct Message {
    std::uint32_t type = 0;
    std::uint32_t word = 0;
    std::vector<std::uint8_t> payload;
};

/// The stuffed bytes of a message with the second word 0.
std::vector<std::uint8_t> encode(std::uint32_t type, std::span<const std::uint8_t> payload);

/// The record of a frame (its first `len` data bytes, at most 8).
Record recordOf(const CanObj& frame);
/// The frame of a record, not a remote request; nothing for a length above 8.
std::optional<CanObj> frameOf(const Record& record);

/// Gathers the bytes of the stream into messages.
class Receiver {
public:
    Receiver() { _body.reserve(kReceiveBuffer); }
    /// Takes one byte; calls `onMessage(Message&&)` when it ends a message of at least the body header.
    template <class OnMessage>
    void feed(std::uint8_t byte, OnMessage&& onMessage);

    void reset() {
        _body.clear();
        _escape = false;
    }

private:
    std::vector<std::uint8_t> _body;
    bool _escape = false;
};

template <class OnMessage>
void Receiver::feed(std::uint8_t byte, OnMessage&& onMessage) {
    if (_body.size() >= kReceiveBuffer) {
        _body.clear();  // a message that cannot fit is dropped, and the byte with it
        return;
    }
    if (!_escape) {
        if (byte == kEscape)
            _escape = true;
        else
            _body.push_back(byte);
        return;
    }
    _escape = false;
    if (byte == kStart) {
        _body.clear();
    } else if (byte == kEscape) {
        _body.push_back(kEscape);
    } else if (byte == kEnd) {
        if (_body.size() >= kBodyHeader) {
            Message message;
            auto word = [&](std::size_t at) {
                return std::uint32_t{_body[at]} | std::uint32_t{_body[at + 1]} << 8 |
                       std::uint32_t{_body[at + 2]} << 16 | std::uint32_t{_body[at + 3]} << 24;
            };
            message.type = word(0);
            message.word = word(4);
            message.payload.assign(_body.begin() + kBodyHeader, _body.end());
            onMessage(std::move(message));
        }
        _body.clear();
    }
}

}  // namespace canopen::vora
