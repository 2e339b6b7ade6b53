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

/// A segment as it came, and when: the same frame again soon after is that segment received twice.
struct ArrivedSegment {
    sdo::Bytes bytes{};
    double time = 0.0;  ///< program time, s
    bool came = false;
};

/// What a block download that the server ended within a sub-block may still bring: its client goes on sending until
/// it hears, segments whose numbers go on from the latest one that came, the final one marked where the announced size
/// ends the data, and any of them once more where a transmitter repeats a frame it takes for unacknowledged. By its
/// first byte a segment cannot be told from a request: each but 0x00 and 0x80 is the number of some segment.
struct EndedSubBlock {
    std::uint32_t latest = 0;     ///< the number of the latest segment that came
    std::uint32_t blockSize = 0;  ///< 0: nothing ended
    /// The number of the data's final segment, one above the block size when the data go on after the sub-block;
    /// nothing when the client went past its own size
    std::optional<std::uint32_t> finalSeq;
    ArrivedSegment last;  ///< the segment that came last

    bool ended() const { return blockSize != 0; }
    /// Whether a frame with this first byte can be one of the segments still to come.
    bool mayBring(std::uint8_t command) const;
    /// Whether the frame, come at `now`, repeats the segment that came last: the same bytes within
    /// `sdo::kRepeatWindow`. A request asked again comes later, after its client's own time-out.
    bool isRepeat(const CanObj& frame, double now) const;
    /// s left at `now` in which the segment that came last may still come once more.
    double repeatWindowLeft(double now) const;
    /// Takes a frame that `mayBring` as the latest segment.
    void take(const CanObj& frame, double now);
    /// Whether nothing more can come but a repeat: the sub-block's last segment came.
    bool over() const;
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
    /// After a server role's `receiveBlocks` that ended within a sub-block: what its client may still send of it.
    const EndedSubBlock& endedSubBlock() const { return _ended; }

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

    /// Receives one sub-block into the buffer at `position`, which it advances; `last` is raised by the final segment.
    /// @param latest  the number of the latest segment taken, `blockSize` once the final one came
    canopen_errors _receiveSubBlock(std::span<std::uint8_t> buffer, std::int64_t dataSize, std::uint32_t blockSize,
                                    CanObj& answer, sdo::Role role, std::size_t& position, bool& last,
                                    std::uint32_t& latest);
    /// Waits for segment `seq`, dropping others and acknowledging partly while it stays away. @param latest  the
    /// number of every segment that comes, which `_lastArrival` keeps as it came
    canopen_errors _awaitSegment(std::uint32_t seq, std::uint32_t blockSize, CanObj& segment, sdo::Role role,
                                 std::uint32_t& latest);
    /// Acknowledges the final segment and takes the end request. @param length  set to the final segment's data bytes
    canopen_errors _receiveFinal(std::uint32_t seq, std::uint32_t blockSize, CanObj& answer, sdo::Role role,
                                 std::size_t position, std::int64_t dataSize, std::size_t& length);
    /// Refuses data that would end at `end`, beyond the announced size or the buffer.
    canopen_errors _checkRoom(std::size_t end, std::int64_t dataSize, std::size_t bufferSize);
    /// A server's end of a block download within a sub-block (`result`): an abort tells the client, where none went
    /// out yet, and what the client may still send of the sub-block is recorded. @return `result`
    canopen_errors _endSubBlock(canopen_errors result, std::uint32_t latest, std::uint32_t blockSize,
                                std::optional<std::uint32_t> finalSeq);
    /// Holds the data against the CRC of the end request.
    canopen_errors _checkCrc(std::span<const std::uint8_t> data, const CanObj& end, sdo::Role role);

    ArrivedSegment _lastArrival;  ///< of the sub-block being received
    EndedSubBlock _ended;
};

}  // namespace canopen
