// Data blocks over the VEBR link: a stop-and-wait transfer in 20-byte frames. The sender announces kind, size and
// CRC in a header; after the receiver's acknowledgement the data follow in numbered 13-byte messages, in blocks of
// up to 96, each block answered with a bitmap of the messages that arrived; the missing ones are sent again. The
// receiver checks the CRC of the whole data before it hands it on.
#include <algorithm>

#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/readers_writer_mutex.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/crc.h"
#include "kernel/util/text.h"
#include "links/transports/link_address.h"
#include "links/transports/serial_frames.h"
#include "links/vebr/vebr_link.h"
#include "rt/connection/connection.h"

namespace {

constexpr double kSendTimeout = 1.0;      // s without an acknowledgement
constexpr double kReceiveTimeout = 45.0;  // s without a block frame
constexpr double kResultAge = 60.0;       // s after which a stale last message gets result 5
constexpr int kHeaderRetries = 10;
constexpr int kDataRetries = 30;
constexpr int kRestarts = 2;
constexpr std::size_t kIndexAt = 4, kPayloadAt = 5, kWhitenedAt = 4, kCrcAt = 18;
constexpr std::uint8_t kBlockBit = 0x80;
constexpr std::uint8_t kIndexMask = 0x7F;
constexpr std::uint16_t kCrcStart = 0xFFFF;

/// The results of a reception, as the data acknowledgement carries them.
enum RecvResult : std::uint32_t {
    kReceived = 0,
    kWholeCrcError = 1,
    kBeyondData = 2,
    kBlockNumberChanged = 3,
    kReceiveTimedOut = 4,
    kStaleLastMessage = 5,
    kSyncroMode = 6,
};

logs::CLogStream& log() {
    return logs::get(logs::Vebr);
}

std::uint16_t crcOf(const std::vector<std::uint8_t>& data) {
    return util::crc16Arc(data.data(), static_cast<std::int32_t>(data.size()), kCrcStart);
}

std::uint32_t readU32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t readU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

/// Messages of 13 bytes that a block starting at `base` holds, at most `perBlock`.
std::uint32_t messagesFrom(std::size_t size, std::uint32_t base, std::uint32_t perBlock) {
    if (base >= size) return 0;
    return std::min<std::uint32_t>(perBlock, static_cast<std::uint32_t>((size - base + 12) / 13));
}

}  // namespace

void CVebrLink::sendDataBlock(std::uint32_t kind, const std::uint8_t* data, std::uint32_t size) {
    os::Lock lock(_queueLock);
    _queued.kind = kind;
    _queued.data.assign(data, data + (data ? size : 0));
    _queued.pending = true;
}

int CVebrLink::sendingBlockKind() const {
    return _sendState != kSendIdle ? static_cast<int>(_sendKind.load()) : -1;
}

int CVebrLink::receivingBlockKind() const {
    return _recvState != kRecvIdle ? static_cast<int>(_recvKind.load()) : -1;
}

double CVebrLink::receiveProgress() const {
    os::Lock lock(_progressLock);
    return _recvProgress;
}

void CVebrLink::_setReceiveProgress(double value) {
    os::Lock lock(_progressLock);
    _recvProgress = value;
}

void CVebrLink::_endReception(std::uint32_t blockNo, std::uint32_t result) {
    _recvState = kRecvIdle;
    _lastRecvEndTime = os::time();
    _lastRecvBlockNo = blockNo;
    _lastRecvResult = result;
}

void CVebrLink::_resetSendMarks() {
    _sendMsgIdx = 0;
    _ackedMarks.fill(false);
}

void CVebrLink::_resetRecvMarks() {
    _receivedMarks.assign(_recvMsgsPerBlock, false);
}

std::uint32_t CVebrLink::_messagesInSendBlock() const {
    return messagesFrom(_sendData.size(), _sendBase, kMessagesPerBlock);
}

std::uint32_t CVebrLink::_messagesInRecvBlock() const {
    return messagesFrom(_recvData.size(), _recvBase, _recvMsgsPerBlock);
}

void CVebrLink::_stopBlocks(const char* why) {
    if (_sendState != kSendIdle) {
        log() << logs::Warn << "Stopping transmission (" << why << ")" << std::endl;
        _sendState = kSendIdle;
    }
    if (_recvState != kRecvIdle) {
        log() << logs::Warn << "Stopping receiving (" << why << ")" << std::endl;
        _endReception(_recvBlockNo, kSyncroMode);
    }
}

void CVebrLink::reset(const rt::SRTPartner&) {
    {
        os::Lock lock(_queueLock);
        _queued.pending = false;
    }
    _stopBlocks("syncro evt");
}

void CVebrLink::superviseBlocks() {
    {
        os::Lock lock(_queueLock);
        if (_queued.pending) {
            if (rt::CRTConnection::instance().protocolVersion() < links::kFirstCountedVersion) {
                log() << logs::Warn << "Data block transmission not supported in this protocol version" << std::endl;
            } else {
                // A transfer in progress gives way to the new block.
                _sendKind = _queued.kind;
                _sendData = std::move(_queued.data);
                _queued.data.clear();
                _sendRetries = 0;
                _sendRestarts = 0;
                _sendState = kHeaderDue;
            }
            _queued.pending = false;
        }
    }
    if (!rt::CRTConnection::instance().isWorkMode()) _stopBlocks("syncro mode");

    if (os::timeSince(_blockSendTime) > kSendTimeout) {
        if (_sendState == kAwaitingHeaderAck) {
            log() << logs::Warn << "Data block header ack timeout" << std::endl;
            if (_sendRetries < kHeaderRetries) {
                _sendState = kHeaderDue;
            } else {
                _sendState = kSendIdle;
                log() << logs::Warn << "Stopping transmission" << std::endl;
            }
            ++_sendRetries;
        } else if (_sendState == kAwaitingDataAck) {
            log() << logs::Warn << "Data block ack timeout" << std::endl;
            if (_sendRetries < kDataRetries) {
                _sendState = kDataDue;
            } else {
                _sendState = kSendIdle;
                log() << logs::Warn << "Stopping transmission" << std::endl;
            }
            ++_sendRetries;
        }
    }
    if (_recvState != kRecvIdle && os::timeSince(_blockRecvTime) > kReceiveTimeout) {
        log() << logs::Warn << "Data transmission timeout" << std::endl;
        _endReception(_recvBlockNo, kReceiveTimedOut);
    }
}

void CVebrLink::_whiten(std::uint8_t* frame) const {
    for (std::size_t i = 0; i < kWhitening.size(); ++i) frame[kWhitenedAt + i] ^= kWhitening[i];
}

std::vector<std::uint8_t> CVebrLink::_blockFrame(std::uint8_t start, std::uint8_t index) const {
    const auto own = getNetAddress();
    const std::uint8_t destination = own.master == 1 ? rt::kAnyKind : rt::kMasterKind;
    const auto field = rt::packAddress(own.net, {own.net.address, destination});
    std::vector<std::uint8_t> frame(kVebrFrameLength, 0);
    frame[0] = start;
    std::copy(field.begin(), field.end(), frame.begin() + 1);
    frame[kIndexAt] = index;
    return frame;
}

int CVebrLink::sendBlockFrame(int kind) {
    const double now = os::time();
    std::vector<std::uint8_t> frame;
    std::uint8_t* payload = nullptr;
    const auto size =
        static_cast<std::uint32_t>(kind == kHeader || kind == kData ? _sendData.size() : _recvData.size());
    switch (kind) {
        case kHeader: {
            frame = _blockFrame(kBlockHeader, static_cast<std::uint8_t>(_sendKind));
            payload = &frame[kPayloadAt];
            const std::uint16_t crc = crcOf(_sendData);
            for (int i = 0; i < 4; ++i) payload[i] = static_cast<std::uint8_t>(size >> (8 * i));
            payload[4] = static_cast<std::uint8_t>(crc);
            payload[5] = static_cast<std::uint8_t>(crc >> 8);
            payload[6] = kMessagesPerBlock;
            log() << "Send data block header: id " << _sendKind << " size " << size << " crc " << crc << " msgs "
                  << kMessagesPerBlock << std::endl;
            _sendState = kAwaitingHeaderAck;
            _blockSendTime = _waitStartTime = now;
            _blockActivityTime = now;
            break;
        }
        case kHeaderAck:
            frame = _blockFrame(kBlockHeaderAck, static_cast<std::uint8_t>(_recvKind));
            payload = &frame[kPayloadAt];
            payload[0] = static_cast<std::uint8_t>(_recvCrc);
            payload[1] = static_cast<std::uint8_t>(_recvCrc >> 8);
            log() << "Send data block header ack: id " << _recvKind << " crc " << _recvCrc << std::endl;
            _recvState = kReceivingData;
            _waitStartTime = now;
            _blockActivityTime = now;
            break;
        case kData: {
            const std::uint32_t index = _sendMsgIdx;
            frame = _blockFrame(kBlockData, static_cast<std::uint8_t>((index & kIndexMask) | (_sendBlockNo << 7)));
            payload = &frame[kPayloadAt];
            const std::uint32_t offset = _sendBase + index * static_cast<std::uint32_t>(kBlockMessage);
            const std::uint32_t count = offset < size ? std::min<std::uint32_t>(kBlockMessage, size - offset) : 0;
            if (count > 0) std::copy_n(_sendData.begin() + offset, count, payload);
            log() << logs::Debug << "Send data block msg " << index << " in " << _sendBlockNo << " from " << offset
                  << " sz " << count << std::endl;
            const std::uint32_t m = _messagesInSendBlock();
            ++_sendMsgIdx;
            while (_sendMsgIdx < m && _ackedMarks[_sendMsgIdx]) ++_sendMsgIdx;
            if (_sendMsgIdx >= m) {
                // The last message still owed in this block: the receiver answers it with the bitmap.
                _sendMsgIdx = index;
                frame[0] = kBlockLastData;
                log() << "Sent last msg " << index << " in block " << _sendBlockNo << std::endl;
                _sendState = kAwaitingDataAck;
                _waitStartTime = now;
                _blockActivityTime = now;
            }
            _blockSendTime = now;
            break;
        }
        case kDataAck: {
            frame = _blockFrame(kBlockDataAck, 0);
            payload = &frame[kPayloadAt];
            const std::uint32_t m = _messagesInRecvBlock();
            std::uint32_t missing = 0;
            for (std::uint32_t i = 0; i < m; ++i) {
                if (_receivedMarks[i])
                    payload[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
                else
                    ++missing;
            }
            _recvAllInBlock = missing == 0;
            std::uint32_t err = kReceived;
            const bool lastBlock =
                _recvBase + static_cast<std::uint64_t>(_recvMsgsPerBlock) * kBlockMessage >= _recvData.size();
            if (missing == 0 && lastBlock) {
                if (crcOf(_recvData) == _recvCrc) {
                    log() << "Received block" << std::endl;
                    if (log().isEnabled(logs::Debug))
                        log() << logs::Debug << "[recv.blk] " << util::hexText(_recvData) << std::endl;
                    counters().add("[вх]бл.данных"_cp);
                    _setReceiveProgress(1.0);
                    rt::onDataBlock(*this, static_cast<std::uint8_t>(_recvKind), _recvData.data(), size);
                    _endReception(_recvBlockNo, kReceived);
                } else {
                    log() << logs::Warn << "Data block whole CRC error" << std::endl;
                    _recvState = kReceivingData;
                    _waitStartTime = now;
                    _blockActivityTime = now;
                    err = kWholeCrcError;
                }
            } else {
                _recvState = kReceivingData;
                _waitStartTime = now;
                _blockActivityTime = now;
            }
            frame[kIndexAt] = static_cast<std::uint8_t>((_recvBlockNo << 7) | err);
            log() << "Sent block ack with " << missing << " missing msgs in block " << _recvBlockNo << " and err "
                  << err << std::endl;
            break;
        }
        case kRepeatedAck:
            frame = _blockFrame(kBlockDataAck, static_cast<std::uint8_t>((_lastRecvBlockNo << 7) | _lastRecvResult));
            std::fill_n(frame.begin() + kPayloadAt, kBlockMessage, 0xFF);
            log() << "Repeated block ack in block " << _recvBlockNo << std::endl;
            _recvState = kRecvIdle;
            break;
        default:
            return kFailed;
    }
    _whiten(frame.data());
    frame.resize(kCrcAt);
    links::appendCrc(frame);
    const int result = writeFrame(frame);
    if (result == kDone) counters().add("[из]данные"_cp);
    return result;
}

int CVebrLink::receiveBlockFrame(const std::uint8_t* received, int kind) {
    log() << logs::Trace << "Data block" << std::endl;
    os::ReadLock lock(rt::CRTConnection::instance().syncLock());
    if (!links::hasValidCrc(received, kCrcAt)) {
        counters().add("[вх]ош.CRC"_cp);
        return kRefused;
    }
    rt::NetAddress source, destination;
    rt::unpackAddress({received[1], received[2], received[3]}, source, destination);
    const auto own = getNetAddress();
    // A locomotive never takes its own frames.
    if (!rt::isForUs(own, source, destination) || source.kind == own.net.kind) {
        counters().add("[вх]ош.адрес"_cp);
        log() << logs::Debug << "[in.err.addr.blk]" << rt::netAddressText(source) << "-"
              << rt::netAddressText(destination) << "-" << rt::linkAddressText(own) << std::endl;
        _blockAddrErrTime = os::time();
        return kRefused;
    }
    counters().add("[вх]данные"_cp);
    std::array<std::uint8_t, kVebrFrameLength> frame;
    std::copy_n(received, frame.size(), frame.begin());
    _whiten(frame.data());
    const std::uint8_t index = frame[kIndexAt];
    const std::uint8_t* payload = &frame[kPayloadAt];
    switch (kind) {
        case kHeader:
            return _receiveHeader(payload, index);
        case kHeaderAck:
            return _receiveHeaderAck(payload, index);
        case kData:
            return _receiveData(payload, index, frame[0] == kBlockLastData);
        case kDataAck:
            return _receiveDataAck(payload, index);
        default:
            return kRefused;
    }
}

int CVebrLink::_receiveHeader(const std::uint8_t* payload, std::uint8_t index) {
    const std::uint32_t size = readU32(payload);
    const std::uint16_t crc = readU16(&payload[4]);
    const std::uint32_t perBlock = payload[6];
    // The size and the block length come from the air: nothing is allocated beyond the largest block, and the
    // bitmap has room for 104 messages.
    if (size > kLargestBlock || perBlock == 0 || perBlock > kMostMessagesPerBlock) {
        log() << logs::Warn << "Data block header refused: size " << size << " msgs " << perBlock << std::endl;
        return kRefused;
    }
    _setReceiveProgress(0.0);
    _recvState = kHeaderAckDue;
    _recvKind = index;
    _recvData.assign(size, 0);
    _recvBase = 0;
    _recvBytes = 0;
    _recvCrc = crc;
    _recvMsgsPerBlock = perBlock;
    _blockRecvTime = os::time();
    _recvAllInBlock = false;
    _recvBlockNo = 0;
    _resetRecvMarks();
    log() << "Received block header: id " << static_cast<unsigned>(index) << " size " << size << " crc " << crc
          << " msgs " << perBlock << std::endl;
    return kDone;
}

int CVebrLink::_receiveHeaderAck(const std::uint8_t* payload, std::uint8_t index) {
    if (_sendState != kAwaitingHeaderAck) return kRefused;
    if (index == static_cast<std::uint8_t>(_sendKind) && readU16(payload) == crcOf(_sendData)) {
        log() << "Received block header ack" << std::endl;
        _sendBase = 0;
        _sendBlockNo = 0;
        _resetSendMarks();
        _sendState = kDataDue;
        _sendRetries = 0;
        _waitStartTime = -kNever;
    }
    _ackRecvTime = os::time();
    return kDone;
}

int CVebrLink::_receiveData(const std::uint8_t* payload, std::uint8_t indexByte, bool last) {
    const std::uint32_t block = indexByte >> 7;
    if (last && (_recvState == kRecvIdle || _recvState == kRepeatedAckDue)) {
        // The final acknowledgement was lost: the sender gets the last result again.
        _recvState = kRepeatedAckDue;
        if (os::timeSince(_lastRecvEndTime) >= kResultAge) {
            _lastRecvBlockNo = block;
            _lastRecvResult = kStaleLastMessage;
        }
        return kRefused;
    }
    if (_recvState != kReceivingData && _recvState != kDataAckDue) return kRefused;
    const std::uint32_t index = indexByte & kIndexMask;
    log() << logs::Debug << "Received block msg " << index << " in " << block << std::endl;
    _waitStartTime = -kNever;
    const std::size_t size = _recvData.size();
    if (block != _recvBlockNo) {
        if (!_recvAllInBlock) {
            log() << logs::Warn << "Data block number changed" << std::endl;
            _endReception(block, kBlockNumberChanged);
            return kRefused;
        }
        log() << "Next block begin received at " << index << " with id " << block << std::endl;
        _recvBlockNo = block;
        _recvAllInBlock = false;
        _recvBase += _recvMsgsPerBlock * static_cast<std::uint32_t>(kBlockMessage);
        _recvBytes = 0;
        _resetRecvMarks();
        if (_recvBase >= size) {
            log() << logs::Warn << "Data ptr out of range" << std::endl;
            _endReception(_recvBlockNo, kBeyondData);
            return kRefused;
        }
    }
    // An empty block has one message, which carries nothing.
    const bool emptyBlock = size == 0 && index == 0;
    if (!emptyBlock && (index >= _recvMsgsPerBlock || index >= _messagesInRecvBlock())) {
        log() << logs::Warn << "Msg idx " << index << " out of range" << std::endl;
        return kRefused;
    }
    const bool duplicate = _receivedMarks[index];
    if (duplicate) log() << "Duplicated message " << index << std::endl;
    const std::size_t offset = _recvBase + index * kBlockMessage;
    if (offset < size) {
        const std::size_t count = std::min(kBlockMessage, size - offset);
        std::copy_n(payload, count, _recvData.begin() + static_cast<std::ptrdiff_t>(offset));
        if (!duplicate) _recvBytes += static_cast<std::uint32_t>(count);
    }
    _receivedMarks[index] = true;
    _setReceiveProgress(size == 0 ? 1.0 : static_cast<double>(_recvBase + _recvBytes) / static_cast<double>(size));
    if (last) {
        _recvState = kDataAckDue;
        log() << "Received last block msg " << index << " in " << block << std::endl;
    }
    _blockRecvTime = os::time();
    return kDone;
}

int CVebrLink::_receiveDataAck(const std::uint8_t* payload, std::uint8_t indexByte) {
    if (_sendState != kAwaitingDataAck) return kRefused;
    const std::uint32_t block = indexByte >> 7;
    const std::uint32_t err = indexByte & kIndexMask;
    log() << "Received block ack for " << block << " with err " << err << std::endl;
    _waitStartTime = -kNever;
    // An acknowledgement of the previous block without error says nothing new.
    if (block == _sendBlockNo || err != 0) {
        _sendRetries = 0;
        if (err != 0) {
            if (err == kWholeCrcError && _sendRestarts < kRestarts) {
                log() << "Restarting transmission (error " << err << ")" << std::endl;
                _sendState = kHeaderDue;
                ++_sendRestarts;
            } else {
                log() << logs::Warn << "Cannot send data block: error " << err << std::endl;
                _sendState = kSendIdle;
            }
        } else {
            for (std::uint32_t i = 0; i < kMessagesPerBlock; ++i) _ackedMarks[i] = (payload[i / 8] >> (i % 8)) & 1;
            const std::uint32_t m = _messagesInSendBlock();
            const auto* clear = std::find(_ackedMarks.begin(), _ackedMarks.begin() + m, false);
            if (clear != _ackedMarks.begin() + m) {
                _sendMsgIdx = static_cast<std::uint32_t>(clear - _ackedMarks.begin());
                log() << "Need to repeat some msgs" << std::endl;
                _sendState = kDataDue;
            } else {
                _sendBase += kMessagesPerBlock * static_cast<std::uint32_t>(kBlockMessage);
                if (_sendBase < _sendData.size()) {
                    _sendBlockNo = 1 - _sendBlockNo;
                    _resetSendMarks();
                    _sendState = kDataDue;
                    log() << "Ready to send next block " << _sendBlockNo << std::endl;
                } else {
                    log() << "All data received on remote" << std::endl;
                    _sendState = kSendIdle;
                }
            }
        }
    }
    _ackRecvTime = os::time();
    return kDone;
}
