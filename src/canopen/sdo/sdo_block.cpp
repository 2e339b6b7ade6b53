/*
 * Carries out the data phase of an SDO block transfer in both directions, for client and server
 * alike; `role` selects timeouts, log texts and how a stray frame is reported. `sendBlocks` cuts
 * the data into sub-blocks of numbered 7-byte segments, resends what an acknowledgement leaves
 * out, and closes with an end frame that can carry a CRC. `receiveBlocks` is the counterpart: it
 * collects segments in order, acknowledges each sub-block, and confirms the end only after the
 * size, CRC and commit checks. The position in the data advances by sub-block when sending and by
 * segment when receiving.
 */
#include "canopen/sdo/sdo_block.h"

#include <algorithm>
#include <cstring>

#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/format.h"
#include "kernel/util/runtime_check.h"

namespace canopen {

namespace {

using sdo::Role;

logs::CLogStream& cosdo() {
    return logs::get(logs::Cosdo);
}

bool isServer(Role role) {
    return role == Role::Server;
}

// Byte 0 of a block acknowledgement or end frame: specifier 5 with the two low bits saying which.
constexpr std::uint8_t kAckBits = 2;
constexpr std::uint8_t kEndBits = 1;

// The low bits tell the two frames of specifier 5 apart, so an end confirmation is not mistaken
// for a segment acknowledgement.
bool isBlockFrame(const CanObj& frame, std::uint8_t lowBits) {
    const std::uint8_t command = frame.candata.data[0];
    return sdo::specifier(command) == 5 && (command & 0x03) == lowBits;
}

bool isAbort(const CanObj& frame) {
    return sdo::specifier(frame.candata.data[0]) == 4;
}

// The receiver's name for the segments it takes: the server receives a download, the client an upload.
const char* receivedSegmentText(Role role) {
    return isServer(role) ? "Download SDO Block Segment Indication" : "Upload SDO Block Segment Request";
}

// Segments from `position` on to the end of the data: at least one, the empty final segment of an empty value.
std::uint32_t segmentsLeft(std::size_t size, std::size_t position) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>((size - position + 6) / 7));
}

}  // namespace

// Sends segments `first` to `last` of the sub-block that starts at `position`, then waits for one
// answer, which is left in `answer` for the caller to read. `lastSegmentSize` is written only when
// the segment holding the end of the data goes out, so -1 tells the caller that more data follows.
// `sent` only grows, also over repeats. Done means a segment acknowledgement has come, not that it
// covers everything.
canopen_errors CSdoBlock::_sendSegments(std::span<const std::uint8_t> data, std::size_t position, std::uint32_t first,
                                        std::uint32_t last, CanObj& answer, std::int32_t& lastSegmentSize,
                                        std::uint32_t& sent, Role role) {
    cosdo() << logs::Trace << "Send SDO Block " << addressText() << " from " << first << " to " << last << std::endl;
    double pace = os::time();
    bool answered = false;
    for (std::uint32_t seq = first; seq <= last; ++seq) {
        const std::size_t offset = position + sdo::kSegmentBytes * (seq - 1);
        // An offset equal to the size is let through: that is the empty segment of an empty value,
        // with offset 0, length 0 and the final mark.
        if (offset > data.size()) break;
        const std::size_t length = std::min<std::size_t>(sdo::kSegmentBytes, data.size() - offset);
        const bool final = offset + length == data.size();
        if (final) lastSegmentSize = static_cast<std::int32_t>(length);
        cosdo() << logs::All
                << (isServer(role) ? "Upload SDO Block Segment Response " : "Download SDO Block Segment Request ")
                << addressText() << " seq " << seq << " size " << length << std::endl;
        sdo::Bytes segment{sdo::command::blockSegment(final, seq)};
        if (length > 0) std::memcpy(&segment[1], data.data() + offset, length);
        if (const canopen_errors result = publish(segment); result != canopen_errors::Done) return result;
        touch();
        sent = std::max(sent, seq);
        // The schedule advances by a fixed step from the start time, so the time spent on sending
        // is taken off the delay, and a late segment is followed by shorter waits until the
        // schedule is met again.
        pace += sdo::kSegmentPacing;
        const double wait = pace - os::time();
        if (wait > 0.0) os::delay(wait);
        // The receiver may answer early: a partial acknowledgement, or an abort.
        const canopen_errors early = receive(answer, 0.0);
        if (early == canopen_errors::Done) {
            answered = true;
            break;
        }
        // A timeout of this zero-length wait just means that no answer has come yet; other
        // failures end the transfer.
        if (early != canopen_errors::Timeout) return early;
        if (final) break;
    }
    if (!answered) {
        const canopen_errors result = receive(answer, sdo::kAnswerTimeout);
        if (result != canopen_errors::Done) {
            cosdo() << logs::Info << "SDO Timeout " << _node << " " << addressText() << std::endl;
            publishAbort(SdoAbort::Timeout);
            // Timeout is turned into a protocol error because the transfer has been aborted; other
            // failures keep their own result.
            return result == canopen_errors::Timeout ? canopen_errors::ProtocolError : result;
        }
    }
    if (isBlockFrame(answer, kAckBits)) return canopen_errors::Done;
    if (isAbort(answer)) return receivedAbort(answer);
    cosdo() << logs::Info << "Unknown SDO confirm: " << sdo::FrameText{answer} << std::endl;
    // For the server an unexpected frame may be the client's next request, so it is reported as
    // such and stays in `answer`.
    return isServer(role) ? canopen_errors::StrayRequest : canopen_errors::ProtocolError;
}

// Each pass of the outer loop sends one sub-block, and the inner loop repeats it until it is fully
// acknowledged. With 20 bytes and block size 2, the first sub-block carries bytes 0 to 13 and
// `position` becomes 14; the second needs a single final segment of 6 bytes. `position` then
// passes the end and the loop stops with `lastSegmentSize` 6 for the end frame.
canopen_errors CSdoBlock::sendBlocks(std::span<const std::uint8_t> data, std::uint32_t blockSize, CanObj& answer,
                                     bool crc, Role role) {
    std::size_t position = 0;
    std::int32_t lastSegmentSize = -1;
    // An empty value still goes out as one sub-block: a single final segment without data.
    do {
        std::uint32_t acknowledged = 0;
        std::uint32_t newSize = blockSize;
        int roundsWithoutProgress = 0;
        std::uint32_t sent = 0;  // the highest segment number of this sub-block sent so far
        for (;;) {
            const std::uint32_t previous = acknowledged;
            if (const canopen_errors result =
                    _sendSegments(data, position, acknowledged + 1, blockSize, answer, lastSegmentSize, sent, role);
                result != canopen_errors::Done)
                return result;
            // Byte 1 is the last segment the receiver has in order, byte 2 the block size it wants
            // next.
            acknowledged = answer.candata.data[1];
            newSize = answer.candata.data[2];
            // A receiver cannot have taken a segment that has not gone out.
            if (acknowledged > blockSize || acknowledged > sent) {
                cosdo() << logs::Info << "Invalid SDO Block Segment Sequence " << _node << " " << addressText() << " : "
                        << acknowledged << " with block size " << blockSize << std::endl;
                publishAbort(SdoAbort::InvalidSequence);
                return canopen_errors::ProtocolError;
            }
            const bool finalSent = lastSegmentSize != -1;
            // Once the final segment has gone out, the sub-block is complete with fewer segments
            // than the block size: 6 bytes left need 1 acknowledged segment, not 2.
            const std::uint32_t expected = finalSent ? segmentsLeft(data.size(), position) : blockSize;
            if (acknowledged >= expected) break;
            // A partial acknowledgement: the segments from acknowledged + 1 on go out again.
            if (!finalSent && newSize != blockSize) {
                cosdo() << logs::Debug << "SDO Block Size changed in repeat reqest " << _node << " " << addressText()
                        << " : from " << blockSize << " to " << newSize << " with ackd " << acknowledged << std::endl;
                blockSize = newSize;
                // The repeat starts at acknowledged + 1, so a new size at or below that number
                // would leave no segment to send. With 3 acknowledged, the new size has to be at
                // least 4.
                if (newSize <= acknowledged || newSize > sdo::kMaxBlockSize) {
                    cosdo() << logs::Info << "Invalid SDO Block Size in repeat reqest " << _node << " " << addressText()
                            << " : " << newSize << " with ackd " << acknowledged << std::endl;
                    publishAbort(SdoAbort::InvalidBlockSize);
                    return canopen_errors::ProtocolError;
                }
            }
            // Any newly acknowledged segment resets the count, so a slow but advancing receiver is
            // not cut off; only rounds in a row without progress lead to the abort.
            roundsWithoutProgress = acknowledged > previous ? 0 : roundsWithoutProgress + 1;
            if (roundsWithoutProgress >= kMaxRoundsWithoutProgress) {
                cosdo() << logs::Info << "SDO Timeout " << _node << " " << addressText() << std::endl;
                publishAbort(SdoAbort::Timeout);
                return canopen_errors::ProtocolError;
            }
        }
        // Uses the block size that this sub-block ended with, which a partial acknowledgement may
        // have changed, and must therefore come before the new size is taken over.
        position += sdo::kSegmentBytes * blockSize;
        // The size asked for matters only while data is left, so after the last sub-block any
        // value is accepted.
        if (position < data.size() && (newSize == 0 || newSize > sdo::kMaxBlockSize)) {
            cosdo() << logs::Info << "Invalid SDO Block Size " << _node << " " << addressText() << " : " << newSize
                    << std::endl;
            publishAbort(SdoAbort::InvalidBlockSize);
            return canopen_errors::ProtocolError;
        }
        blockSize = newSize;
    } while (position < data.size());

    if (lastSegmentSize == -1)
        util::runtimeCheckFailed("lastSegSize!=-1", __FILE__, __LINE__, "lastSegSize!=-1 failed");
    cosdo() << logs::Trace << (isServer(role) ? "End SDO Block Upload Response " : "End SDO Block Download Request ")
            << addressText() << " size " << lastSegmentSize << std::endl;
    sdo::Bytes end{sdo::command::endBlock(static_cast<std::uint32_t>(lastSegmentSize))};
    if (crc) {
        const std::uint16_t sum = sdo::crc16(data);
        // The checksum covers the whole value and goes out low byte first, as `_checkCrc` reads
        // it: 0x1234 becomes 0x34 in byte 1 and 0x12 in byte 2.
        end[1] = static_cast<std::uint8_t>(sum);
        end[2] = static_cast<std::uint8_t>(sum >> 8);
    }
    if (const canopen_errors stray = flushStray(); stray != canopen_errors::Done) return stray;
    if (const canopen_errors sent = publish(end); sent != canopen_errors::Done) return sent;
    touch();
    const canopen_errors result = receive(answer, sdo::kAnswerTimeout);
    if (result != canopen_errors::Done) {
        cosdo() << logs::Info << "SDO Timeout " << _node << " " << addressText() << std::endl;
        publishAbort(SdoAbort::Timeout);
        return result == canopen_errors::Timeout ? canopen_errors::ProtocolError : result;
    }
    if (isBlockFrame(answer, kEndBits)) {
        cosdo() << logs::Trace
                << (isServer(role) ? "End SDO Block Upload Indication " : "End SDO Block Download Confirm ")
                << addressText() << std::endl;
        return canopen_errors::Done;
    }
    if (isAbort(answer)) return receivedAbort(answer);
    cosdo() << logs::Info << "Unknown SDO confurm: " << sdo::FrameText{answer} << std::endl;
    return canopen_errors::ProtocolError;
}

// `sequence` is the last segment received in order. A value below the sub-block's last segment
// asks the sender to go on from the one after it.
canopen_errors CSdoBlock::_publishAck(std::uint32_t sequence, std::uint32_t blockSize) {
    sdo::Bytes ack{sdo::command::kBlockAck, static_cast<std::uint8_t>(sequence), static_cast<std::uint8_t>(blockSize)};
    return publish(ack);
}

// Waits for the sender's end frame and leaves it in `answer`, where the unused byte count and the
// CRC are read later. No abort is published here on a timeout or an unknown frame.
canopen_errors CSdoBlock::_receiveEnd(CanObj& answer, Role role) {
    const canopen_errors result = receive(answer, sdo::kAnswerTimeout);
    if (result != canopen_errors::Done) {
        cosdo() << logs::Info << "SDO Timeout " << _node << " " << addressText() << std::endl;
        return result == canopen_errors::Timeout ? canopen_errors::ProtocolError : result;
    }
    const std::uint8_t command = answer.candata.data[0];
    // The server looks only at bit 0 of the low bits, while the client requires both of them to
    // match.
    const bool end = sdo::specifier(command) == 6 && (isServer(role) ? (command & 0x01) != 0 : (command & 0x03) == 1);
    if (end) return canopen_errors::Done;
    if (isAbort(answer)) return receivedAbort(answer);
    cosdo() << logs::Info << "Unknown SDO confurm: " << sdo::FrameText{answer} << std::endl;
    return isServer(role) ? canopen_errors::StrayRequest : canopen_errors::ProtocolError;
}

// Returns once segment `seq` is in `segment`. Other valid numbers are dropped, and the wait starts
// anew after each of them. When nothing comes, the segments before `seq` are acknowledged so that
// the sender resends from `seq`: while 4 is missing, the acknowledgement says 3.
canopen_errors CSdoBlock::_awaitSegment(std::uint32_t seq, std::uint32_t blockSize, CanObj& segment, Role role) {
    int repeats = 0;  // partial acknowledgements while this segment stays away
    for (;;) {
        const double limit =
            seq > 1 ? sdo::kAnswerTimeout : (isServer(role) ? sdo::kServerRequestTimeout : sdo::kAnswerTimeout);
        const canopen_errors result = receive(segment, limit);
        if (result == canopen_errors::Timeout) {
            // Before the first segment there is nothing in this sub-block to acknowledge, so a
            // timeout there ends the transfer at once.
            if (seq == 1 || repeats >= kMaxRoundsWithoutProgress) {
                cosdo() << logs::Info << "SDO Timeout " << _node << " " << addressText() << std::endl;
                publishAbort(SdoAbort::Timeout);
                return canopen_errors::ProtocolError;
            }
            cosdo() << logs::Info << "SDO segment repeat timeout " << _node << " " << addressText() << std::endl;
            cosdo() << logs::Trace << receivedSegmentText(role) << " (part ack) " << addressText() << std::endl;
            if (const canopen_errors sent = _publishAck(seq - 1, blockSize); sent != canopen_errors::Done) return sent;
            touch();
            ++repeats;
            continue;
        }
        if (result == canopen_errors::ChannelCollision)
            cosdo() << logs::Warn << "Other transmission on " << _name << " TX " << sdo::FrameText{segment}
                    << std::endl;
        if (result != canopen_errors::Done) return result;
        touch();
        const std::uint8_t command = segment.candata.data[0];
        // The whole byte is compared, unlike in `isAbort`: a final segment with a low number, such
        // as 0x85 for number 5, has the same specifier as an abort. The test also has to come
        // before the number is taken from the low seven bits.
        if (command == sdo::command::kAbort) return receivedAbort(segment);
        const std::uint32_t s = command & 0x7Fu;
        cosdo() << logs::All << (isServer(role) ? "Download" : "Upload") << " SDO Block Segment Indication "
                << addressText() << " seq: " << s << std::endl;
        if (s == 0 || s > blockSize) {
            cosdo() << logs::Info << "SDO Invalid SDO Block Segment Sequence " << _node << " " << addressText() << " : "
                    << s << " instead " << seq << std::endl;
            publishAbort(SdoAbort::InvalidSequence);
            return canopen_errors::ProtocolError;
        }
        if (_subBlock.cannotBring(command)) _subBlock.finalSeq.reset();  // beyond the data: no end to go by
        if (s == seq) return canopen_errors::Done;
        // A repeated or early segment: a partial acknowledgement follows when the awaited one stays away.
        cosdo() << logs::Info << "SDO Block Segment " << addressText() << " out of order " << s << " instead " << seq
                << std::endl;
    }
}

// Settles how many bytes of the final segment are data. The sender gives that number only in its
// end frame, which it sends after the acknowledgement, so the acknowledgement has to go out before
// the segment can be copied. On success `answer` holds the end frame.
canopen_errors CSdoBlock::_receiveFinal(std::uint32_t seq, std::uint32_t blockSize, CanObj& answer, Role role,
                                        std::size_t position, std::int64_t dataSize, std::size_t& length) {
    if (const canopen_errors stray = flushStray(); stray != canopen_errors::Done) return stray;
    if (const canopen_errors sent = _publishAck(seq, blockSize); sent != canopen_errors::Done) return sent;
    if (const canopen_errors end = _receiveEnd(answer, role); end != canopen_errors::Done) return end;
    // Bits 2 to 4 count the unused bytes: an end byte of 0xD9 holds 6 there, so 1 byte is data.
    length = sdo::kSegmentBytes - ((answer.candata.data[0] >> 2) & 0x07u);
    // No data in the final segment counts as a full one, for the peers that send it so; only an empty value,
    // announced as such, has none.
    if (length == 0) length = (dataSize >= 0 && position == static_cast<std::uint64_t>(dataSize)) ? 0 : 7;
    if (dataSize >= 0 && position + length != static_cast<std::uint64_t>(dataSize)) {
        cosdo() << logs::Info << "Blocks size " << position + length << " not equal data size in initiate " << dataSize
                << std::endl;
        return canopen_errors::ProtocolError;
    }
    return canopen_errors::Done;
}

// Has to pass before the bytes up to `end` are copied. A negative `dataSize` means that no size
// was announced, and then only the buffer limits the transfer. With 10 bytes announced, a first
// full segment ends at 7 and passes; a second full one would end at 14 and is refused.
canopen_errors CSdoBlock::_checkRoom(std::size_t end, std::int64_t dataSize, std::size_t bufferSize) {
    if (dataSize >= 0 && end > static_cast<std::uint64_t>(dataSize)) {
        cosdo() << logs::Info << "Segments size " << end << " greater than data size in initiate " << dataSize
                << std::endl;
        publishAbort(SdoAbort::LengthMismatch);
        return canopen_errors::ProtocolError;
    }
    // Only an upload of the client meets the buffer's end: the server's buffer holds the announced size, checked above.
    if (bufferSize < end) {
        cosdo() << logs::Warn << "SDO upload from " << _node << " " << addressText() << ": buffer too small "
                << bufferSize << " for segments size " << end << std::endl;
        publishAbort(SdoAbort::OutOfMemory);
        return canopen_errors::SizeDoesNotFit;
    }
    return canopen_errors::Done;
}

// Takes the segments of one sub-block into `buffer`, advancing `position` by the bytes stored. It
// returns after `blockSize` segments or after the final one, which sets `last`. The final segment
// is already acknowledged by then; a full sub-block without it is acknowledged by the caller.
canopen_errors CSdoBlock::_receiveSubBlock(std::span<std::uint8_t> buffer, std::int64_t dataSize,
                                           std::uint32_t blockSize, CanObj& answer, Role role, std::size_t& position,
                                           bool& last) {
    for (std::uint32_t seq = 1; seq <= blockSize; ++seq) {
        CanObj segment;
        if (const canopen_errors result = _awaitSegment(seq, blockSize, segment, role); result != canopen_errors::Done)
            return result;
        std::size_t length = sdo::kSegmentBytes;
        if ((segment.candata.data[0] & 0x80) != 0) {
            // Set before `_receiveFinal`, so that a failure in there still reaches `_endSubBlock`
            // as one that came after the final segment.
            last = true;  // the sender sends nothing more of this sub-block
            if (const canopen_errors result = _receiveFinal(seq, blockSize, answer, role, position, dataSize, length);
                result != canopen_errors::Done)
                return result;
        }
        if (const canopen_errors room = _checkRoom(position + length, dataSize, buffer.size());
            room != canopen_errors::Done)
            return room;
        if (length > 0) std::memcpy(buffer.data() + position, &segment.candata.data[1], length);
        position += length;
        if (last) break;
        // Only logged, because an empty final segment may still follow; a segment that brings more
        // data is refused by the size checks.
        if (dataSize >= 0 && position == static_cast<std::uint64_t>(dataSize))
            cosdo() << logs::Info << "Blocks size " << position << " equal data size in initiate " << dataSize
                    << " but c not set" << std::endl;
    }
    return canopen_errors::Done;
}

// Tells whether a segment with this command byte contradicts the known end of the data. With
// `finalSeq` 3, the bytes 0x04 and 0x03 do, the second because it lacks the final mark, while 0x83
// does not. Number 0 is not a segment at all, and without `finalSeq` every other number is
// possible.
bool EndedSubBlock::cannotBring(std::uint8_t command) const {
    const std::uint32_t s = command & 0x7Fu;
    if (s == 0) return true;
    if (!finalSeq) return false;
    return s > *finalSeq || (s == *finalSeq && (command & 0x80) == 0);
}

// Closes a failed reception on the server's side. It publishes the abort for the failures that
// were not aborted where they arose, and hands the result back unchanged.
canopen_errors CSdoBlock::_endSubBlock(canopen_errors result, bool finalCame) {
    switch (result) {
        case canopen_errors::ChannelCollision:
            publishAbort(SdoAbort::Timeout);
            break;
        case canopen_errors::CannotSend:
            publishAbort(SdoAbort::HardwareError);
            break;
        case canopen_errors::ProtocolError:
        case canopen_errors::SizeDoesNotFit:
            break;  // aborted where it was found, or after the final segment
        default:
            return result;  // the client's abort, or its new request
    }
    // Without the final segment the sender may still be in the middle of the sub-block, so its
    // bounds are kept; after the final one nothing more of it is to come.
    if (!finalCame) _ended = _subBlock;
    return result;
}

// `end` is the sender's end frame, with the checksum in bytes 1 and 2, low byte first. `data` must
// be cut to the bytes received, since spare room in the buffer would change the sum.
canopen_errors CSdoBlock::_checkCrc(std::span<const std::uint8_t> data, const CanObj& end, Role role) {
    const std::uint16_t computed = sdo::crc16(data);
    const auto received = static_cast<std::uint16_t>(end.candata.data[1] | end.candata.data[2] << 8);
    if (received == computed) return canopen_errors::Done;
    cosdo() << logs::Warn << "SDO Block " << (isServer(role) ? "download " : "upload ") << _node << " " << addressText()
            << " invalid crc: " << util::format("0x%.4X instead 0x%.4X", unsigned{received}, unsigned{computed})
            << std::endl;
    publishAbort(SdoAbort::CrcError);
    return canopen_errors::ProtocolError;
}

// `dataSize` is the announced size, or negative when there is none; in that case it is set to the
// number of bytes received. `_receiveFinal` leaves the end frame in `answer`, which the CRC check
// needs. The optional `commit` gets the complete value and can refuse it with an abort code.
canopen_errors CSdoBlock::receiveBlocks(std::span<std::uint8_t> buffer, std::int64_t& dataSize, std::uint32_t blockSize,
                                        CanObj& answer, bool crc, Role role, const Commit& commit) {
    std::size_t position = 0;
    bool last = false;
    _ended.reset();
    while (!last) {
        // Where the data end bounds the numbers of the sub-block's segments, however a repeat is numbered.
        _subBlock = {};
        // With 20 bytes announced and 14 received, the final segment is number 1. With 1000 bytes
        // left the result is 143, more than the seven bits of a segment number can hold, so it
        // rules out no segment of that sub-block.
        if (dataSize >= 0) _subBlock.finalSeq = segmentsLeft(static_cast<std::size_t>(dataSize), position);
        canopen_errors result = _receiveSubBlock(buffer, dataSize, blockSize, answer, role, position, last);
        if (result == canopen_errors::Done && !last) {
            cosdo() << logs::Trace << receivedSegmentText(role) << " (ack) " << addressText() << std::endl;
            result = flushStray();
            // Acknowledges the full sub-block and asks for the same block size again, so
            // `blockSize` stays constant over the transfer.
            if (result == canopen_errors::Done) result = _publishAck(blockSize, blockSize);
        }
        if (result == canopen_errors::Done) continue;
        return isServer(role) ? _endSubBlock(result, last) : result;
    }
    cosdo() << logs::Trace << receivedSegmentText(role) << " (ack) " << addressText() << std::endl;
    if (crc) {
        if (const canopen_errors sum = _checkCrc(buffer.first(position), answer, role); sum != canopen_errors::Done)
            return sum;
    }
    if (dataSize < 0) dataSize = static_cast<std::int64_t>(position);
    if (commit) {
        // Runs before the end response, so the sender gets an abort instead of a confirmation when
        // the value is refused.
        if (const std::optional<SdoAbort> refused = commit(buffer.first(position))) {
            publishAbort(*refused);
            return canopen_errors::ProtocolError;
        }
    }
    cosdo() << logs::Trace << "End SDO Block " << (isServer(role) ? "Download" : "Upload") << " (ack) " << addressText()
            << std::endl;
    if (const canopen_errors stray = flushStray(); stray != canopen_errors::Done) return stray;
    return publish(sdo::Bytes{sdo::command::kEndBlockResponse});
}

}  // namespace canopen
