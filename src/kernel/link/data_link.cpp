/*
 * Carries a buffer over a byte-stream port as numbered, checksummed blocks, each confirmed by the
 * receiver before the next is sent. The link half frames one block, waits for the marker byte of
 * the other side and keeps the counts of good and failed attempts; the transfer half repeats
 * failed blocks and cuts a buffer into pieces. Block 0 announces the total size and the data
 * follows in blocks numbered from 1, so both ends must use the same block sizes. Port exceptions
 * become the results Done, Failed or Silent, while a length outside the block size is thrown as a
 * kernel error.
 */
#include "kernel/link/data_link.h"

#include <algorithm>
#include <cstring>

#include "kernel/error.h"
#include "kernel/util/crc.h"

namespace {

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const std::uint8_t* p) {
    // The top byte is widened to unsigned before the shift: as a promoted int, a value of 0x80 or
    // more would be shifted into the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void putLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A negative size becomes 0 here, before the constructor converts it to size_t, where it would
// turn into a huge allocation.
std::int32_t usableBlockSize(std::int32_t size) {
    return std::clamp(size, 0, CDataLink::kMaxBlockSize);
}

}  // namespace

CDataLink::CDataLink() : CDataLink(nullptr, kDefaultBlockSize) {}

CDataLink::CDataLink(os::IComDevice* device, std::int32_t blockSize)
    : m_BlockSize(usableBlockSize(blockSize)),
      _fill(static_cast<std::size_t>(m_BlockSize), kFill),
      _received(static_cast<std::size_t>(m_BlockSize)),
      _device(device) {}

// Failures per good block, not per attempt: 1 failed and 4 good give 0.25, and the ratio can
// exceed 1. It stays 0 until the first good block, however many have failed.
double CDataLink::errorRatio() const {
    return _good == 0 ? 0.0 : static_cast<double>(_failed) / static_cast<double>(_good);
}

// Slot 0 counts every good block, slot k those that came after exactly k failures in a row: after
// two failures, a good block raises slots 0 and 2. A run too long for the array is counted in slot
// 0 only.
void CDataLink::_countGood() {
    ++_good;
    ++_goodAfter[0];
    if (_failedRun >= 1 && _failedRun < _goodAfter.size()) ++_goodAfter[_failedRun];
    _failedRun = 0;
}

void CDataLink::_countFailed() {
    ++_failed;
    ++_failedRun;
}

// The length and the block number are summed after the payload, high byte first, although the
// header carries them low byte first: length 300 feeds 0x01, then 0x2C. Both ends must keep this
// order. The fill bytes behind the payload are not covered.
std::uint32_t CDataLink::_crc(const std::uint8_t* payload, std::uint16_t length, std::uint16_t blockNumber) const {
    std::uint32_t crc = util::crc16Block(payload, length);
    for (const int byte : {length >> 8, length & 0xFF, blockNumber >> 8, blockNumber & 0xFF})
        crc = util::crc16Step(crc, static_cast<std::uint8_t>(byte));
    return crc;
}

// Skips bytes until the marker comes. Timeouts add up over the whole call, as a noise byte does
// not reset them. With a block size of 512, 522 other bytes are skipped and the next one gives
// Failed.
int CDataLink::_waitForMarker(std::uint8_t marker) {
    if (_device == nullptr) return Failed;
    int timeouts = 0;
    const std::int64_t skippable = std::int64_t{m_BlockSize} + 10;  // bytes of noise before the marker
    for (std::int64_t others = 0;;) {
        std::uint8_t byte = 0;
        try {
            _device->read(&byte, 1, kByteTimeout);
        } catch (const os::EComPortTimeout&) {
            if (++timeouts == kSilentTimeouts) return Silent;
            continue;
        } catch (const os::EComPort&) {
            return Failed;
        }
        if (byte == marker) return Done;
        if (++others > skippable) return Failed;
    }
}

bool CDataLink::_answer(bool accepted) {
    const std::uint8_t answer[3] = {kAnswerMarker, accepted ? std::uint8_t{0xFF} : std::uint8_t{0},
                                    accepted ? std::uint8_t{0xFF} : std::uint8_t{0}};
    try {
        _device->write(answer, sizeof answer);
        return true;
    } catch (const os::EComPort&) {
        return false;
    }
}

int CDataLink::SendBlock(const void* payload, std::int32_t length, std::uint16_t blockNumber) {
    if (length > m_BlockSize || length < 0) throw kernel::Error("CDataLink::SendBlock  length > m_BlockSize");
    const auto* bytes = static_cast<const std::uint8_t*>(payload);
    const auto n = static_cast<std::uint16_t>(length);
    // The frame has the same size whatever the payload, since the receiver reads a whole block:
    // marker, checksum (4 bytes), length (2), block number (2), then the payload padded with fill
    // bytes.
    std::vector<std::uint8_t> frame(1 + kHeaderSize + static_cast<std::size_t>(m_BlockSize), kFill);
    frame[0] = kFrameMarker;
    putLe32(&frame[1], _crc(bytes, n, blockNumber));
    putLe16(&frame[5], n);
    putLe16(&frame[7], blockNumber);
    if (n > 0) std::memcpy(&frame[1 + kHeaderSize], bytes, n);
    try {
        if (_device == nullptr) throw os::EComPortError();
        _device->write(frame.data(), static_cast<std::uint32_t>(frame.size()));
    } catch (const os::EComPort&) {
        ++_failed;  // the run of failed attempts counts answers, not writes
        return Failed;
    }
    const int waited = _waitForMarker(kAnswerMarker);
    // Silence returns before the counting, so it changes neither the totals nor the failed run.
    if (waited == Silent) return Silent;
    bool accepted = false;
    if (waited == Done) {
        std::uint8_t answer[2] = {};
        try {
            _device->read(answer, 2, kByteTimeout);
            accepted = le16(answer) == 0xFFFF;
        } catch (const os::EComPort&) {
        }
    }
    if (!accepted) {
        _countFailed();
        return Failed;
    }
    _countGood();
    return Done;
}

int CDataLink::ReceiveBlock(void* destination, std::int32_t wanted, std::int32_t& length, std::int32_t& blockNumber) {
    if (wanted > m_BlockSize || wanted < 0) throw kernel::Error("CDataLink::ReceiveBlock Requested length > BlockSize");
    const int waited = _waitForMarker(kFrameMarker);
    if (waited != Done) return waited;
    std::uint8_t header[kHeaderSize];
    // A full-size block is read straight into the destination, so a frame that is then refused has
    // already overwritten it. A smaller request goes through the scratch buffer, because the port
    // delivers a whole block and would write past the caller's end.
    auto* payload = wanted == m_BlockSize ? static_cast<std::uint8_t*>(destination) : _received.data();
    try {
        _device->read(header, kHeaderSize, kByteTimeout);
        _device->read(payload, static_cast<std::uint32_t>(m_BlockSize), kByteTimeout);
    } catch (const os::EComPort&) {
        return Failed;
    }
    const std::uint32_t crc = le32(&header[0]);
    const std::uint16_t n = le16(&header[4]);
    const std::uint16_t number = le16(&header[6]);
    // A length beyond the block is a bad frame: the checksum must not read past the payload.
    const bool good = n <= m_BlockSize && crc == _crc(payload, n, number);
    // The block counts as good only once the confirmation has been written; if that write fails,
    // the block is handled as refused and the sender is expected to repeat it.
    if (good && _answer(true)) {
        _countGood();
        if (payload != destination && wanted > 0) std::memcpy(destination, payload, static_cast<std::size_t>(wanted));
        // This is the length the sender stated, which may differ from the wanted count; the caller
        // has to compare them.
        length = n;
        blockNumber = number;
        return Done;
    }
    _countFailed();
    _answer(false);
    return Failed;
}

// The lower bound lets the size block fit and keeps the divisions by the block size from dividing
// by zero; the upper bound keeps the link from throwing on a full block.
bool CDataTransfer::_canCarry() const {
    return _link != nullptr && _blockSize >= kSizeBlock && _blockSize <= _link->blockSize();
}

bool CDataTransfer::sendBlock(const void* payload, std::int32_t length, std::uint16_t blockNumber) {
    if (_link == nullptr) return false;
    for (int attempt = 0; attempt < _attempts - 7; ++attempt) {
        const int result = _link->SendBlock(payload, length, blockNumber);
        if (result == CDataLink::Done) return true;
        if (result == CDataLink::Silent) return false;
    }
    return false;
}

// Repeats after Failed, but gives up at once on Silent, where another attempt would only wait
// through the same timeouts. The length and number are set only on success.
bool CDataTransfer::receiveBlock(void* destination, std::int32_t wanted, std::int32_t& length,
                                 std::int32_t& blockNumber) {
    if (_link == nullptr) return false;
    for (int attempt = 0; attempt < _attempts; ++attempt) {
        const int result = _link->ReceiveBlock(destination, wanted, length, blockNumber);
        if (result == CDataLink::Done) return true;
        if (result == CDataLink::Silent) return false;
    }
    return false;
}

// With blocks of 512, 1000 bytes go as block 0 with the size, block 1 with 512 bytes and block 2
// with 488. An empty buffer sends block 0 alone. The block limit does not count block 0.
bool CDataTransfer::sendData(const void* buffer, std::uint32_t size) {
    if (!_canCarry()) return false;
    const auto block = static_cast<std::uint32_t>(_blockSize);
    const std::uint32_t full = size / block;
    const std::uint32_t rest = size % block;
    if (full + (rest > 0 ? 1 : 0) > kMaxBlocks) return false;
    std::uint8_t sizeBlock[kSizeBlock];
    putLe32(sizeBlock, size);
    if (!sendBlock(sizeBlock, kSizeBlock, 0)) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    for (std::uint32_t i = 0; i < full; ++i)
        if (!sendBlock(bytes + std::size_t{i} * block, _blockSize, static_cast<std::uint16_t>(i + 1))) return false;
    if (rest > 0 && !sendBlock(bytes + std::size_t{full} * block, static_cast<std::int32_t>(rest),
                               static_cast<std::uint16_t>(full + 1)))
        return false;
    return true;
}

bool CDataTransfer::receiveData(std::vector<std::uint8_t>& buffer, std::uint32_t& size) {
    if (!_canCarry()) return false;
    std::uint8_t sizeBlock[kSizeBlock];
    std::int32_t length = 0, number = -1;
    if (!receiveBlock(sizeBlock, kSizeBlock, length, number) || number != 0 || length != kSizeBlock) return false;
    const std::uint32_t total = le32(sizeBlock);
    const auto block = static_cast<std::uint32_t>(_blockSize);
    // The announced size is checked before anything is allocated.
    if (total / block + (total % block > 0 ? 1 : 0) > kMaxBlocks) return false;
    // From here on a failure leaves the buffer resized and perhaps partly filled, while the
    // caller's size is set only after the last block.
    buffer.assign(total, 0);
    std::uint16_t expected = 1;
    for (std::uint32_t offset = 0; offset < total; offset += block, ++expected) {
        const auto wanted = static_cast<std::int32_t>(std::min(block, total - offset));
        if (!receiveBlock(buffer.data() + offset, wanted, length, number)) return false;
        // A skipped or repeated number, or a piece of another length, ends the whole transfer,
        // since each block's place in the buffer follows from its order alone.
        if (number != expected || length != wanted) return false;
    }
    size = total;
    return true;
}
