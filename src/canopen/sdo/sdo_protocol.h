#pragma once
/// The vocabulary of the SDO layer: the command specifiers of byte 0, the command bytes the layer sends, the transfer
/// kinds a caller chooses, the roles of the block engine, the layer's time limits and the block CRC. Plain values and
/// pure functions: any thread.
///
/// Every SDO frame carries 8 data bytes: byte 0 the command, bytes 1 and 2 the object index (low byte first) and
/// byte 3 the sub-index where a frame names an object; unused bytes are 0.
#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "canopen/can/can_types.h"

namespace canopen::sdo {

using Bytes = std::array<std::uint8_t, 8>;

/// Command specifiers (bits 5 to 7 of byte 0) of frames from a client.
enum class ClientCommand : std::uint8_t {
    DownloadSegment = 0,
    InitiateDownload = 1,
    InitiateUpload = 2,
    UploadSegment = 3,
    Abort = 4,
    BlockUpload = 5,
    BlockDownload = 6,
};

/// Command specifiers of frames from a server.
enum class ServerCommand : std::uint8_t {
    UploadSegment = 0,
    DownloadSegment = 1,
    InitiateUpload = 2,
    InitiateDownload = 3,
    Abort = 4,
    BlockDownload = 5,
    BlockUpload = 6,
};

constexpr std::uint8_t specifier(std::uint8_t command) {
    return static_cast<std::uint8_t>(command >> 5);
}
constexpr bool is(std::uint8_t command, ClientCommand c) {
    return specifier(command) == static_cast<std::uint8_t>(c);
}
constexpr bool is(std::uint8_t command, ServerCommand s) {
    return specifier(command) == static_cast<std::uint8_t>(s);
}

/// How a caller wants a transfer made; the numbers are the driver's.
enum class TransferKind : std::int32_t {
    Expedited = 0,
    Normal = 1,
    Block = 2,
    AutoNormal = 3,  ///< expedited when it fits, else segmented
    AutoBlock = 4,   ///< as AutoNormal below kBlockThreshold bytes, else block
};
constexpr std::int32_t kBlockThreshold = 32;  // bytes

/// The block engine's side of a transfer: only log texts, the first wait of a receiver and the answer to a stray
/// frame differ.
enum class Role { Client, Server };

constexpr double kAnswerTimeout = 0.3;              // s: any answer inside a transfer
constexpr double kServerRequestTimeout = 5.0;       // s: the server's wait for a request or a client's next frame
constexpr double kSegmentPacing = 0.0008;           // s between block segments, on average
constexpr std::uint32_t kMaxBlockSize = 127;        // segments per sub-block
constexpr std::uint8_t kBlockSwitchThreshold = 32;  // bytes: a server may answer a block upload as a normal one
constexpr std::uint32_t kSegmentBytes = 7;
constexpr std::uint32_t kExpeditedBytes = 4;

/// s without a frame that show that the client of a block download that the server ended has stopped sending it: as
/// long as the server waits for a client's segment, since that is how late a segment may come
constexpr double kEndedTransferQuiet = kServerRequestTimeout;
/// s after a frame of a block download that the server ended within which the same frame again is that frame received
/// twice, and from which on it is a request asked again: as long as a receiver waits for a next segment
constexpr double kRepeatWindow = kAnswerTimeout;

/// The command bytes the layer sends. n: data bytes in the frame or segment; t: toggle bit; c: last segment;
/// s: sequence number 1..127.
namespace command {
constexpr std::uint8_t expeditedDownload(std::uint32_t n) {
    return static_cast<std::uint8_t>(0x23 + 4 * (4 - n));
}
constexpr std::uint8_t kSegmentedDownload = 0x21;  ///< size indicated in bytes 4 to 7
constexpr std::uint8_t kDownloadResponse = 0x60;
constexpr std::uint8_t segment(std::uint32_t t, std::uint32_t n, bool c) {  ///< download request, upload response
    return static_cast<std::uint8_t>(16 * t + 2 * (7 - n) + (c ? 1 : 0));
}
constexpr std::uint8_t downloadSegmentResponse(std::uint32_t t) {
    return static_cast<std::uint8_t>(0x20 + 16 * t);
}
constexpr std::uint8_t kInitiateUpload = 0x40;
constexpr std::uint8_t expeditedUploadResponse(std::uint32_t n) {  ///< 0x42 for an empty value: no size indicated
    return n == 0 ? std::uint8_t{0x42} : static_cast<std::uint8_t>(0x43 + 4 * (4 - n));
}
constexpr std::uint8_t kSegmentedUploadResponse = 0x41;
constexpr std::uint8_t uploadSegmentRequest(std::uint32_t t) {
    return static_cast<std::uint8_t>(0x60 + 16 * t);
}
constexpr std::uint8_t kAbort = 0x80;
constexpr std::uint8_t kBlockDownloadInitiate = 0xC6;          ///< CRC supported, size indicated
constexpr std::uint8_t kBlockDownloadInitiateResponse = 0xA4;  ///< CRC supported
constexpr std::uint8_t blockSegment(bool c, std::uint32_t s) {
    return static_cast<std::uint8_t>(128 * (c ? 1 : 0) + s);
}
constexpr std::uint8_t kBlockAck = 0xA2;
constexpr std::uint8_t endBlock(std::uint32_t n) {
    return static_cast<std::uint8_t>(0xC1 + 4 * (7 - n));
}
constexpr std::uint8_t kEndBlockResponse = 0xA1;
constexpr std::uint8_t kBlockUploadInitiate = 0xA4;  ///< CRC supported
constexpr std::uint8_t kBlockUploadStart = 0xA3;
constexpr std::uint8_t kBlockUploadInitiateResponse = 0xC6;  ///< CRC supported, size indicated
}  // namespace command

/// A frame's bytes with the command and an object address.
constexpr Bytes addressed(std::uint8_t command, std::uint32_t index, std::uint32_t subIndex) {
    return {command,
            static_cast<std::uint8_t>(index),
            static_cast<std::uint8_t>(index >> 8),
            static_cast<std::uint8_t>(subIndex),
            0,
            0,
            0,
            0};
}
constexpr void putU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
constexpr std::uint32_t getU32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}
constexpr std::uint32_t indexOf(const CanObj& frame) {
    return std::uint32_t{frame.candata.data[1]} | std::uint32_t{frame.candata.data[2]} << 8;
}
constexpr std::uint32_t subIndexOf(const CanObj& frame) {
    return frame.candata.data[3];
}

/// The CRC of block transfers: polynomial 0x1021 from 0, most significant bit first ("123456789" gives 0x31C3).
std::uint16_t crc16(std::span<const std::uint8_t> bytes);

/// "[0x605]:data:[0x40 0x18 0x10 0x04 0x00 0x00 0x00 0x00 ]", "R:" in place of ":" for a remote frame.
struct FrameText {
    const CanObj& frame;
};
std::ostream& operator<<(std::ostream& out, FrameText text);

/// "1018h 04h": the object address of log lines.
std::string addressText(std::int32_t index, std::int32_t subIndex);

}  // namespace canopen::sdo
