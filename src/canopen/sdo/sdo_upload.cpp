/*
 * Reads one object of a remote node by sending an initiate request and letting the command byte of
 * the answer choose the rest of the path. A normal request ends in an answer that carries the
 * value itself or in a loop that asks for one segment at a time; a block request hands reception
 * to `receiveBlocks`, or falls back to the normal path when the server answers that way. The
 * address set at the start serves the later steps of the call. Sizes travel as 64-bit numbers in
 * which -1 means that the server announced none.
 */
#include "canopen/sdo/sdo_upload.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "kernel/logs/log_stream.h"
#include "kernel/util/runtime_check.h"

namespace canopen {

namespace {

logs::CLogStream& cosdo() {
    return logs::get(logs::Cosdo);
}

// A size for the caller's 32-bit out-parameter: an announced size beyond its range saturates.
std::int32_t callerSize(std::int64_t size) {
    // Only the upper end is clamped: an announced 3000000000 becomes 2147483647, while -1 for "no
    // size announced" passes unchanged.
    return static_cast<std::int32_t>(std::min<std::int64_t>(size, std::numeric_limits<std::int32_t>::max()));
}

bool isInitiateUploadResponse(std::uint8_t command) {
    return sdo::is(command, sdo::ServerCommand::InitiateUpload);
}

bool isBlockOrNormalUploadResponse(std::uint8_t command) {
    // Bit 0 of a block upload answer is its subcommand: clear for the initiate response, set for
    // the end of a transfer, which must not pass as a first answer. A normal initiate response is
    // accepted too, because the server may decline block transfer.
    return (sdo::is(command, sdo::ServerCommand::BlockUpload) && (command & 0x01) == 0) ||
           sdo::is(command, sdo::ServerCommand::InitiateUpload);
}

}  // namespace

canopen_errors CSDOu::upload(std::uint32_t index, std::uint32_t subIndex, void* buffer, std::int32_t bufferSize,
                             std::int32_t* outSize, sdo::TransferKind kind, double timeout) {
    _timeout = timeout;
    // `_initiate` and `_block` build their requests from the stored address, so it has to be set
    // before either runs.
    setAddress(index, subIndex);
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    switch (kind) {
        // The server decides in its response between an expedited and a segmented transfer, so
        // these three kinds share one path.
        case sdo::TransferKind::Expedited:
        case sdo::TransferKind::Normal:
        case sdo::TransferKind::AutoNormal:
            return _initiate(bytes, bufferSize, outSize);
        case sdo::TransferKind::Block:
            return _block(bytes, bufferSize, outSize);
        case sdo::TransferKind::AutoBlock:
            // The object's size is not known yet, so the caller's buffer size decides. A buffer of
            // exactly the threshold already uses block transfer.
            return bufferSize < sdo::kBlockThreshold ? _initiate(bytes, bufferSize, outSize)
                                                     : _block(bytes, bufferSize, outSize);
    }
    // Every case above returns, so this is reached only when `kind` holds a value outside the
    // listed ones.
    util::runtimeCheckFailed("false", __FILE__, __LINE__, "false failed");
}

canopen_errors CSDOu::_initiate(std::uint8_t* buffer, std::int32_t bufferSize, std::int32_t* outSize) {
    cosdo() << logs::Trace << "Initiate SDO Upload Request " << addressText() << std::endl;
    // Clearing has to come before the request is published; done later, it could discard the
    // server's answer to that request.
    clearQueue();
    if (const canopen_errors stray = flushStray(); stray != canopen_errors::Done) return stray;
    const auto index = static_cast<std::uint32_t>(_index);
    const auto subIndex = static_cast<std::uint32_t>(_subIndex);
    if (const canopen_errors sent = publish(sdo::addressed(sdo::command::kInitiateUpload, index, subIndex));
        sent != canopen_errors::Done)
        return sent;
    touch();
    CanObj answer;
    if (const canopen_errors result = awaitInitiateAnswer(answer, isInitiateUploadResponse);
        result != canopen_errors::Done)
        return result;
    return _answered(answer, buffer, bufferSize, outSize);
}

// Shared by the normal upload and by a block upload that the server turned into a normal one, so
// it relies only on the answer frame and the stored address.
canopen_errors CSDOu::_answered(const CanObj& answer, std::uint8_t* buffer, std::int32_t bufferSize,
                                std::int32_t* outSize) {
    const std::uint8_t command = answer.candata.data[0];
    const bool sizeIndicated = (command & 0x01) != 0;
    // Bit 1 marks an expedited answer, whose value sits in bytes 4 to 7 of this same frame.
    if ((command & 0x02) != 0) {
        cosdo() << logs::Trace << "Initiate SDO Exp Upload Confirm " << addressText() << std::endl;
        std::int32_t size = 0;
        if (sizeIndicated) {
            // Bits 2 and 3 count the unused bytes of the four: command 0x4B gives 2 unused, so the
            // size is 2.
            size = 4 - ((command >> 2) & 0x03);
        } else {
            size = std::min<std::int32_t>(4, bufferSize);
            cosdo() << logs::Trace << "Size not set, using " << size << std::endl;
        }
        // The size is stored before the buffer check, so a caller whose buffer is too small still
        // learns how much is needed. No abort follows a refusal here, since an expedited transfer
        // is over with this frame.
        if (outSize != nullptr)
            *outSize = size;
        else if (size != bufferSize)
            return canopen_errors::SizeDoesNotFit;
        if (bufferSize < size) {
            cosdo() << logs::Warn << "SDO upload from " << _node << " " << addressText() << " buffer too small "
                    << bufferSize << " for data " << size << std::endl;
            return canopen_errors::SizeDoesNotFit;
        }
        // `memcpy` requires valid pointers even for zero bytes, so an empty value skips it.
        if (size > 0) std::memcpy(buffer, &answer.candata.data[4], static_cast<std::size_t>(size));
        return canopen_errors::Done;
    }
    cosdo() << logs::Trace << "Initiate SDO Seg Upload Confirm " << addressText() << std::endl;
    // 64 bits keep -1 apart from every announced size: 0xFFFFFFFF stays 4294967295 and fails the
    // buffer check instead of turning into -1.
    std::int64_t dataSize = -1;
    if (sizeIndicated) {
        dataSize = sdo::getU32(&answer.candata.data[4]);
        if (bufferSize < dataSize) {
            if (outSize != nullptr) *outSize = callerSize(dataSize);
            cosdo() << logs::Warn << "SDO upload from " << _node << " " << addressText() << " buffer too small "
                    << bufferSize << " for data " << dataSize << std::endl;
            // The server is waiting for the first segment request, so the abort tells it that none
            // will come.
            publishAbort(SdoAbort::OutOfMemory);
            return canopen_errors::SizeDoesNotFit;
        }
    }
    return _segments(dataSize, buffer, bufferSize, outSize);
}

canopen_errors CSDOu::_segments(std::int64_t dataSize, std::uint8_t* buffer, std::int32_t bufferSize,
                                std::int32_t* outSize) {
    const bool known = dataSize >= 0;
    std::int64_t received = 0;
    // The same toggle goes into the request and into the check of its answer. It starts at 0 and
    // flips after each stored segment that is not the last: 0, 1, 0 and so on.
    std::uint32_t toggle = 0;
    for (;;) {
        cosdo() << logs::Trace << "Upload SDO Segment Request " << addressText() << std::endl;
        if (const canopen_errors stray = checkStray(); stray != canopen_errors::Done) return stray;
        CanObj answer;
        if (const canopen_errors result =
                exchangeSegment(sdo::Bytes{sdo::command::uploadSegmentRequest(toggle)}, answer,
                                sdo::ServerCommand::UploadSegment, toggle, "Upload SDO Segment Confirm ");
            result != canopen_errors::Done)
            return result;
        const std::uint8_t command = answer.candata.data[0];
        const bool lastSegment = (command & 0x01) != 0;
        const std::uint32_t n = (command >> 1) & 0x07u;
        std::int64_t length = 0;
        if (n != 0) {
            // `n` counts the unused bytes at the end of the segment: 3 unused of 7 leaves 4 bytes
            // of data.
            length = sdo::kSegmentBytes - n;
        } else if (!known) {
            cosdo() << logs::Warn << "SDO upload from " << _node << " " << addressText()
                    << ": Cannot work with SDO upload without size in initiation and segment" << std::endl;
            publishAbort(SdoAbort::ToggleNotAlternated);
            return canopen_errors::ProtocolError;
        } else {
            // With `n` at 0 the announced size sets the length: for 10 bytes the first segment
            // counts 7 and the second 3. Once everything has arrived the length is 0, which passes
            // only in a last segment.
            length = std::min<std::int64_t>(sdo::kSegmentBytes, dataSize - received);
            if (received == dataSize)
                cosdo() << logs::Info << "Segments size not set and data position at data size in initiate " << dataSize
                        << std::endl;
        }
        // A segment that brings nothing and does not end the value would be asked for again without end.
        if (length == 0 && !lastSegment) {
            cosdo() << logs::Info << "Empty SDO segment without end " << _node << " " << addressText() << std::endl;
            publishAbort(SdoAbort::LengthMismatch);
            return canopen_errors::ProtocolError;
        }
        // Only a segment with its own count can trip this, as the other branch is capped at what
        // remains. With 10 announced and 7 received, a segment of 5 would make 12 and is refused
        // before it is copied.
        if (known && dataSize < received + length) {
            cosdo() << logs::Info << "Segments size " << received + length << " greater than data size in initiate "
                    << dataSize << std::endl;
            publishAbort(SdoAbort::LengthMismatch);
            return canopen_errors::ProtocolError;
        }
        // This limits uploads without an announced size; a known size was compared with the buffer
        // before the loop. The caller therefore gets -1 here, and the buffer keeps the segments
        // already copied.
        if (bufferSize < received + length) {
            cosdo() << logs::Warn << "SDO upload from " << _node << " " << addressText() << ": buffer too small "
                    << bufferSize << " for segments size " << received + length << std::endl;
            publishAbort(SdoAbort::OutOfMemory);
            if (outSize != nullptr) *outSize = callerSize(dataSize);
            return canopen_errors::SizeDoesNotFit;
        }
        if (length > 0) std::memcpy(buffer + received, &answer.candata.data[1], static_cast<std::size_t>(length));
        received += length;
        if (lastSegment) break;
        // The loop goes on, and only an empty segment marked as last can still complete the
        // upload.
        if (known && dataSize == received)
            cosdo() << logs::Info << "Segments size " << received << " equal data size in initiate " << dataSize
                    << " but c not set" << std::endl;
        toggle ^= 1u;
    }
    // Too much data was refused inside the loop, so this catches a value that ended early. The
    // server has already closed the transfer with its last segment, so no abort is sent.
    if (known && dataSize != received) {
        cosdo() << logs::Info << "Segments size " << received << " not equal data size in initiate " << dataSize
                << std::endl;
        return canopen_errors::ProtocolError;
    }
    if (outSize != nullptr)
        *outSize = static_cast<std::int32_t>(received);
    else if (received != bufferSize)
        return canopen_errors::SizeDoesNotFit;
    return canopen_errors::Done;
}

canopen_errors CSDOu::_block(std::uint8_t* buffer, std::int32_t bufferSize, std::int32_t* outSize) {
    cosdo() << logs::Trace << "Initiate SDO Block Upload Request I " << addressText() << std::endl;
    clearQueue();
    if (const canopen_errors stray = flushStray(); stray != canopen_errors::Done) return stray;
    sdo::Bytes request = sdo::addressed(sdo::command::kBlockUploadInitiate, static_cast<std::uint32_t>(_index),
                                        static_cast<std::uint32_t>(_subIndex));
    // Byte 4 tells the server how many segments one sub-block may hold. `receiveBlocks` gets the
    // same constant below, so the two must change together.
    request[4] = static_cast<std::uint8_t>(sdo::kMaxBlockSize);
    request[5] = sdo::kBlockSwitchThreshold;
    if (const canopen_errors sent = publish(request); sent != canopen_errors::Done) return sent;
    touch();
    CanObj answer;
    if (const canopen_errors result = awaitInitiateAnswer(answer, isBlockOrNormalUploadResponse);
        result != canopen_errors::Done)
        return result;
    const std::uint8_t command = answer.candata.data[0];
    // The server may switch to a normal upload for a small value.
    if (sdo::is(command, sdo::ServerCommand::InitiateUpload)) return _answered(answer, buffer, bufferSize, outSize);

    cosdo() << logs::Trace << "Initiate SDO Block Upload Confirm " << addressText() << std::endl;
    // Bit 2 says whether the server supports a checksum over the block data; `receiveBlocks` is
    // told so.
    const bool crc = (command & 0x04) != 0;
    std::int64_t dataSize = -1;
    // Bit 1 says that bytes 4 to 7 hold the size. A value too large is refused here, before the
    // start frame that would set the server sending.
    if ((command & 0x02) != 0) {
        dataSize = sdo::getU32(&answer.candata.data[4]);
        if (dataSize > bufferSize) {
            if (outSize != nullptr) *outSize = callerSize(dataSize);
            cosdo() << logs::Warn << "SDO upload from " << _node << " " << addressText() << " buffer too small "
                    << bufferSize << " for data " << dataSize << std::endl;
            publishAbort(SdoAbort::OutOfMemory);
            return canopen_errors::SizeDoesNotFit;
        }
    }
    cosdo() << logs::Trace << "Initiate SDO Block Upload Request II " << addressText() << std::endl;
    if (const canopen_errors stray = checkStray(); stray != canopen_errors::Done) return stray;
    if (const canopen_errors sent = publish(sdo::Bytes{sdo::command::kBlockUploadStart}); sent != canopen_errors::Done)
        return sent;
    touch();
    // If the block reception fails, the caller finds -1 rather than a leftover number.
    if (outSize != nullptr) *outSize = -1;
    // A negative size cast straight to `size_t` would become a huge span, so it is raised to 0
    // first.
    const std::span<std::uint8_t> target(buffer, static_cast<std::size_t>(std::max<std::int32_t>(bufferSize, 0)));
    if (const canopen_errors result =
            receiveBlocks(target, dataSize, sdo::kMaxBlockSize, answer, crc, sdo::Role::Client);
        result != canopen_errors::Done)
        return result;
    if (outSize != nullptr)
        *outSize = static_cast<std::int32_t>(dataSize);
    else if (dataSize != bufferSize)
        return canopen_errors::SizeDoesNotFit;
    return canopen_errors::Done;
}

}  // namespace canopen
