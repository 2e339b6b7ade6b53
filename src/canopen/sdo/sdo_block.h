#pragma once
/// The sub-block phase of SDO block transfers on a transfer endpoint: the sender side (client download, server
/// upload) and the receiver side (client upload, server download). The initiate phase is the callers'. Each side runs
/// in its endpoint's thread and blocks it for the whole transfer.
///
/// Segments keep their numbers when a sub-block is repeated after a partial acknowledgement: the sender sends again
/// from the first unacknowledged number, and the receiver waits for that number.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "canopen/sdo/sdo_common.h"

namespace canopen {

/// What a block download that the server ended within a sub-block, before the final segment came, may still bring:
/// its client goes on sending the sub-block until it hears, and after a partial acknowledgement repeats it from the
/// first segment missed, with the numbers the segments had or anew from 1 from the first byte not acknowledged, as
/// clients differ. Neither a segment's first byte nor its number tells it from a request; only where the data end
/// bound the numbers that any of those segments can have.
struct EndedSubBlock {
    /// The number of the data's final segment counted from the sub-block's first, above the block size where the data
    /// go on after the sub-block; nothing where the client went past the size it announced
    std::optional<std::uint32_t> finalSeq;

    /// Whether a frame with this first byte cannot be a segment of the sub-block however it is numbered: its number
    /// lies past the data's final segment, or is that one's and not marked last, or is 0.
    bool cannotBring(std::uint8_t command) const;
};

class CSdoBlock : public CSdoCommon {
public:
    /// Rounds of a sub-block in which the peer acknowledges nothing new before the transfer is given up.
    static constexpr int kMaxRoundsWithoutProgress = 3;

    /// Called by the receiver with all the data, after the CRC check and before the end response: the server stores
    /// the value here. @return the abort to answer with when the data cannot be taken
    using Commit = std::function<std::optional<SdoAbort>(std::span<const std::uint8_t> data)>;

    using CSdoCommon::CSdoCommon;

    /// Sends the data in sub-blocks, then the end request. @param blockSize  what the receiver announced, 1..127
    /// @param answer  receives the peer's answers (the server's request frame)
    /// @return Done, CannotSend, ProtocolError, a received abort's result, ChannelCollision, or StrayRequest (server
    /// role: `answer` holds a new request)
    canopen_errors sendBlocks(std::span<const std::uint8_t> data, std::uint32_t blockSize, CanObj& answer, bool crc,
                              sdo::Role role);
    /// Receives sub-blocks of `blockSize` segments into the buffer until the end request.
    /// @param dataSize  the announced size or -1; on success the size received
    /// @return Done, SizeDoesNotFit, CannotSend, ProtocolError, a received abort's result, ChannelCollision, or
    /// StrayRequest
    canopen_errors receiveBlocks(std::span<std::uint8_t> buffer, std::int64_t& dataSize, std::uint32_t blockSize,
                                 CanObj& answer, bool crc, sdo::Role role, const Commit& commit = {});
    /// After a server role's `receiveBlocks` that ended the download within a sub-block before the final segment came:
    /// what its client may still send of it.
    const std::optional<EndedSubBlock>& endedSubBlock() const { return _ended; }

private:
    /// Sends segments first..last of the sub-block at `position`, stopping after the final one of the data or at an
    /// early answer, and waits for the acknowledgement. @param lastSegmentSize  set when the final segment has gone
    /// out @param sent  raised to the highest segment number sent
    canopen_errors _sendSegments(std::span<const std::uint8_t> data, std::size_t position, std::uint32_t first,
                                 std::uint32_t last, CanObj& answer, std::int32_t& lastSegmentSize, std::uint32_t& sent,
                                 sdo::Role role);
    canopen_errors _publishAck(std::uint32_t sequence, std::uint32_t blockSize);
    /// The end request after the receiver acknowledged the final segment.
    canopen_errors _receiveEnd(CanObj& answer, sdo::Role role);

    /// Receives one sub-block into the buffer at `position`, which it advances; `last` is raised by the final segment,
    /// as soon as it came.
    canopen_errors _receiveSubBlock(std::span<std::uint8_t> buffer, std::int64_t dataSize, std::uint32_t blockSize,
                                    CanObj& answer, sdo::Role role, std::size_t& position, bool& last);
    /// Waits for segment `seq`, dropping others and acknowledging partly while it stays away.
    canopen_errors _awaitSegment(std::uint32_t seq, std::uint32_t blockSize, CanObj& segment, sdo::Role role);
    /// Acknowledges the final segment and takes the end request. @param length  set to the final segment's data bytes
    canopen_errors _receiveFinal(std::uint32_t seq, std::uint32_t blockSize, CanObj& answer, sdo::Role role,
                                 std::size_t position, std::int64_t dataSize, std::size_t& length);
    /// Refuses data that would end at `end`, beyond the announced size or the buffer.
    canopen_errors _checkRoom(std::size_t end, std::int64_t dataSize, std::size_t bufferSize);
    /// A server's end of a block download within a sub-block (`result`): an abort tells the client, where none went
    /// out yet, and an end before the final segment came is recorded. @return `result`
    canopen_errors _endSubBlock(canopen_errors result, bool finalCame);
    /// Holds the data against the CRC of the end request.
    canopen_errors _checkCrc(std::span<const std::uint8_t> data, const CanObj& end, sdo::Role role);

    EndedSubBlock _subBlock;  ///< the one being received
    std::optional<EndedSubBlock> _ended;
};

}  // namespace canopen
