#include "canopen/sdo/sdo_download.h"

#include <algorithm>
#include <cstring>

#include "kernel/logs/log_stream.h"
#include "kernel/util/runtime_check.h"

namespace canopen {

namespace {

logs::CLogStream& cosdo() {
    return logs::get(logs::Cosdo);
}

bool isInitiateDownloadResponse(std::uint8_t command) {
    return sdo::is(command, sdo::ServerCommand::InitiateDownload);
}

bool isBlockDownloadInitiateResponse(std::uint8_t command) {
    return sdo::is(command, sdo::ServerCommand::BlockDownload) && (command & 0x03) == 0;
}

}  // namespace

canopen_errors CSDOd::download(std::uint32_t index, std::uint32_t subIndex, const void* data, std::int32_t size,
                               sdo::TransferKind kind, double timeout) {
    _timeout = timeout;
    setAddress(index, subIndex);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const bool fitsExpedited = size < 5;
    switch (kind) {
        case sdo::TransferKind::Expedited:
            if (size > 4) util::runtimeCheckFailed("size<=4", __FILE__, __LINE__, "size<=4 failed");
            return _initiate(bytes, size, true);
        case sdo::TransferKind::Normal:
            return _segmented(bytes, size);
        case sdo::TransferKind::Block:
            return _block(bytes, size);
        case sdo::TransferKind::AutoNormal:
            return fitsExpedited ? _initiate(bytes, size, true) : _segmented(bytes, size);
        case sdo::TransferKind::AutoBlock:
            if (size >= sdo::kBlockThreshold) return _block(bytes, size);
            return fitsExpedited ? _initiate(bytes, size, true) : _segmented(bytes, size);
    }
    util::runtimeCheckFailed("false", __FILE__, __LINE__, "false failed");
}

canopen_errors CSDOd::_initiate(const std::uint8_t* data, std::int32_t size, bool expedited) {
    cosdo() << logs::Trace << "Initiate SDO Download Request " << addressText() << std::endl;
    clearQueue();
    const auto length = static_cast<std::uint32_t>(size);
    sdo::Bytes request =
        sdo::addressed(expedited ? sdo::command::expeditedDownload(length) : sdo::command::kSegmentedDownload,
                       static_cast<std::uint32_t>(_index), static_cast<std::uint32_t>(_subIndex));
    if (expedited)
        std::memcpy(&request[4], data, length);
    else
        sdo::putU32(request, 4, length);
    if (const canopen_errors stray = flushStray(); stray != canopen_errors::Done) return stray;
    if (const canopen_errors sent = publish(request); sent != canopen_errors::Done) return sent;
    touch();
    CanObj answer;
    if (const canopen_errors result = awaitInitiateAnswer(answer, isInitiateDownloadResponse);
        result != canopen_errors::Done)
        return result;
    cosdo() << logs::Trace << "Initiate SDO Download Responce " << addressText() << std::endl;
    return canopen_errors::Done;
}

canopen_errors CSDOd::_segmented(const std::uint8_t* data, std::int32_t size) {
    if (const canopen_errors initiated = _initiate(data, size, false); initiated != canopen_errors::Done)
        return initiated;
    std::uint32_t toggle = 0;
    for (std::int32_t position = 0; position < size; position += sdo::kSegmentBytes) {
        const auto length = static_cast<std::uint32_t>(std::min<std::int32_t>(sdo::kSegmentBytes, size - position));
        const bool last = position + static_cast<std::int32_t>(sdo::kSegmentBytes) >= size;
        cosdo() << logs::Trace << "Download SDO Segment Request " << addressText() << " size " << length << std::endl;
        sdo::Bytes segment{sdo::command::segment(toggle, length, last)};
        std::memcpy(&segment[1], data + position, length);
        if (const canopen_errors stray = checkStray(); stray != canopen_errors::Done) return stray;
        CanObj answer;
        if (const canopen_errors result = exchangeSegment(segment, answer, sdo::ServerCommand::DownloadSegment, toggle,
                                                          "Download SDO Segment Confirm ");
            result != canopen_errors::Done)
            return result;
        toggle ^= 1u;
    }
    return canopen_errors::Done;
}

canopen_errors CSDOd::_block(const std::uint8_t* data, std::int32_t size) {
    cosdo() << logs::Trace << "Initiate SDO Block Download Request " << addressText() << std::endl;
    clearQueue();
    sdo::Bytes request = sdo::addressed(sdo::command::kBlockDownloadInitiate, static_cast<std::uint32_t>(_index),
                                        static_cast<std::uint32_t>(_subIndex));
    sdo::putU32(request, 4, static_cast<std::uint32_t>(size));
    if (const canopen_errors stray = flushStray(); stray != canopen_errors::Done) return stray;
    if (const canopen_errors sent = publish(request); sent != canopen_errors::Done) return sent;
    touch();
    CanObj answer;
    if (const canopen_errors result = awaitInitiateAnswer(answer, isBlockDownloadInitiateResponse);
        result != canopen_errors::Done) {
        if (result == canopen_errors::Timeout || result == canopen_errors::ChannelCollision)
            publishAbort(SdoAbort::Timeout);
        return result;
    }
    const bool crc = (answer.candata.data[0] & 0x04) != 0;
    const std::uint32_t blockSize = answer.candata.data[4];
    cosdo() << logs::Trace << "Initiate SDO Block Download Confirm " << addressText() << " block size " << blockSize
            << std::endl;
    if (blockSize == 0 || blockSize > sdo::kMaxBlockSize) {
        cosdo() << logs::Info << "Invalid SDO Block Size " << _node << " " << addressText() << " : " << blockSize
                << std::endl;
        publishAbort(SdoAbort::InvalidBlockSize);
        return canopen_errors::ProtocolError;
    }
    return sendBlocks(std::span(data, static_cast<std::size_t>(size)), blockSize, answer, crc, sdo::Role::Client);
}

}  // namespace canopen
