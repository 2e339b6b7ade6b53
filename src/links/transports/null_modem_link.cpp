#include "links/transports/null_modem_link.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/readers_writer_mutex.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/text.h"
#include "links/transports/link_address.h"
#include "links/transports/link_tuning.h"
#include "links/transports/retrieve_message.h"
#include "links/transports/serial_frames.h"
#include "platform/thread.h"
#include "rt/connection/connection.h"

namespace {

using links::ReadResult;

constexpr double kPeriod = 1.0;            // s
constexpr double kJitterLow = -0.05;       // s: also the partner's shortest interval below the period
constexpr double kJitterHigh = 0.1;        // s: also its longest interval above the period
constexpr double kUrgentAfter = 0.3;       // s since the last message before an urgent one may go
constexpr double kLatestReply = 0.7;       // s: a slave answers at the latest this long after a message
constexpr double kStatusMargin = 0.2;      // s beyond the period before the line counts as lost
constexpr double kActiveWait = 3.0;        // s
constexpr std::size_t kDataHeader = 7;     // kind 0 from protocol version 5: start, kind, length, address, counter
constexpr std::size_t kOtherHeader = 3;    // start, kind, length
constexpr std::size_t kLongestOther = 16;  // data bytes of a frame of another kind
constexpr std::size_t kBlockHeader = 9;    // start, address, kind, size

logs::CLogStream& log() {
    return logs::get(logs::Nullmodem);
}

const char* kindText(int kind) {
    switch (kind) {
        case CNullModemLink::kData:
            return "передача"_cp.data();
        case CNullModemLink::kTest:
            return "тест"_cp.data();
        default:
            return "неизвестная"_cp.data();
    }
}

std::uint32_t readU32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

CNullModemLink& CNullModemLink::instance(int line) {
    static CNullModemLink first("NullModem");
    static CNullModemLink second("NullModem2");
    return line == 2 ? second : first;
}

CNullModemLink::CNullModemLink(std::string name) : CRTLinkBase("Нуль-модем"_cp), LoopProcess(0, name, 163840) {
    _messageCounters = rt::makeLinkCounters(name, kPeriod + kJitterLow, kPeriod + kJitterHigh);
    counters().redirect("посл. в радио"_cp, statusText(kData, true));
    counters().redirect("прин.от радио"_cp, statusText(kData, false));
}

void CNullModemLink::start() {
    Task::start();
    _messageCounters->attach(*this);
}

os::CComPortSettings CNullModemLink::portSettings() const {
    return links::serialLinkSettings(9600, 0);
}

bool CNullModemLink::supportsDataBlocks() const {
    return rt::CRTConnection::instance().protocolVersion() >= links::kFirstCountedVersion;
}

void CNullModemLink::sendDataBlock(std::uint32_t kind, const std::uint8_t* data, std::uint32_t size) {
    os::Lock lock(_blockLock);
    _block.kind = kind;
    _block.bytes.assign(data, data + size);
    _block.pending = true;
}

CRTLinkParams CNullModemLink::params() const {
    return {.aux0 = 3,
            .aux1 = 0,
            .maxData = kMessageLength,
            .period = kPeriod,
            .timeout = 2.0,
            .auxTime = 60.0,
            .auxFlag = 0};
}

double CNullModemLink::_period() const {
    const double tuned = links::seconds(links::tuning().nullModemPeriod);
    return tuned != 0.0 ? tuned : params().period;
}

int CNullModemLink::status() const {
    return os::timeSince(_lastFrameReceiveTime) >= _period() + kStatusMargin ? kConnectionLost : kConnected;
}

void CNullModemLink::lastCounters(std::uint32_t& sent, std::uint32_t& received) const {
    sent = _messageCounters->lastSent();
    received = _messageCounters->lastReceived(isMaster());
}

std::string CNullModemLink::statusText(int kind, bool outgoing) {
    return links::counterName(outgoing, kindText(kind));
}

void CNullModemLink::code() {
    accumulateCycleTime(_cycle, "Цикл"_cp);
    if (!_activeEvent.waitFor(kActiveWait)) return;
    logStatus(logs::Nullmodem);
    _messageCounters->requestSync();

    auto& tune = links::tuning();
    bool idle = true;
    if (_sendEnabledEvent.test() && tune.sendOn) {
        if (_isSendDue()) {
            if (sendCycleMessage(kJitterLow, kJitterHigh)) idle = false;
        } else {
            _sendPendingBlock();
        }
    }
    if (_receiveEnabledEvent.test() && tune.receiveOn) {
        accumulateCycleTime(_receiveCycle, "Цикл.прм"_cp);
        if (receive() == kDone) idle = false;
    }
    if (idle) pause(tune.idlePause);
}

bool CNullModemLink::_isSendDue() {
    return isMaster() ? isMasterSendDue(_period(), kUrgentAfter) : isSlaveReplyDue(logs::Nullmodem, kLatestReply);
}

void CNullModemLink::_sendPendingBlock() {
    PendingBlock block;
    {
        os::Lock lock(_blockLock);
        if (!_block.pending) return;
        block = std::move(_block);
        _block = {};
    }
    sendBlock(block.kind, block.bytes);
}

bool CNullModemLink::transmit(const CRTMessage& message) {
    return send(message) == kDone;
}

int CNullModemLink::send(const CRTMessage& message) {
    const auto bytes = frame(message);
    if (log().isEnabled(logs::Debug)) log() << logs::Debug << "[send] " << util::hexText(bytes) << std::endl;
    if (!writeFrame(logs::Nullmodem, bytes, message, statusText(message.id, true), message.id == kData)) return kFailed;
    _lastSendTime = os::time();
    return kDone;
}

std::vector<std::uint8_t> CNullModemLink::frame(const CRTMessage& message) {
    const auto own = getNetAddress();
    const int version = rt::CRTConnection::instance().protocolVersion();
    const bool syncro = message.flag == 1;
    std::vector<std::uint8_t> frame = {message.type, message.id, 0};
    std::size_t room = kLongestOther;
    if (message.id == kData) {
        const auto field = rt::packAddress(own.net, {own.net.address, rt::destinationKind(own, syncro, version)});
        frame.insert(frame.end(), field.begin(), field.end());
        if (version >= links::kFirstVersionWithCounter)
            frame.push_back(version == links::kOldProtocolVersion ? links::kOldProtocol
                                                                  : _messageCounters->next(syncro));
        _messageCounters->countSent();
        room = kMessageLength;
    }
    const std::size_t n = std::min<std::size_t>(message.data.size(), room);
    frame[2] = static_cast<std::uint8_t>(frame.size() + n + 2);
    frame.insert(frame.end(), message.data.begin(), message.data.begin() + static_cast<std::ptrdiff_t>(n));
    links::appendCrc(frame);
    return frame;
}

int CNullModemLink::sendBlock(std::uint32_t kind, const std::vector<std::uint8_t>& bytes) {
    if (log().isEnabled(logs::Debug))
        log() << logs::Debug << "[send.blk] " << kind << " : " << util::hexText(bytes) << std::endl;
    const auto own = getNetAddress();
    const std::uint8_t destination = own.master == 1 ? rt::kAnyKind : rt::kMasterKind;
    const auto field = rt::packAddress(own.net, {own.net.address, destination});
    const auto size = static_cast<std::uint32_t>(bytes.size());
    std::vector<std::uint8_t> frame = {kBlockStart,
                                       field[0],
                                       field[1],
                                       field[2],
                                       static_cast<std::uint8_t>(kind),
                                       static_cast<std::uint8_t>(size),
                                       static_cast<std::uint8_t>(size >> 8),
                                       static_cast<std::uint8_t>(size >> 16),
                                       static_cast<std::uint8_t>(size >> 24)};
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    links::appendCrc(frame);

    int result = kFailed;
    if (int channel = 0; channelOf(channel)) {
        try {
            writePort(channel, frame);
            log() << logs::Trace << "SENDed BLOCK" << kind << std::endl;
            counters().add("[из] данные"_cp);
            result = kDone;
        } catch (...) {
            platform::rethrowIfCancelled();
            log() << logs::Debug << "[_sndblock.err] port exception" << std::endl;
        }
    } else {
        log() << logs::Debug << "[_sndblock.err] link not connected" << std::endl;
    }
    if (result != kDone) counters().add("[из]ош.порт"_cp);
    return result;
}

int CNullModemLink::receive() {
    int channel = 0;
    if (!channelOf(channel)) return kNoChannel;
    PortSource port(*this, channel);
    return receive(port);
}

int CNullModemLink::receive(links::ByteSource& in) {
    log() << logs::All << "WAIT MSG" << std::endl;
    std::uint8_t first = 0;
    switch (in.read(&first, 1)) {
        case ReadResult::Timeout:
            return kNothing;
        case ReadResult::PortError:
            return kBadFrame;
        case ReadResult::Ok:
            break;
    }
    log() << logs::Trace << "RECEIVE {" << int(first) << "} " << std::endl;
    if (first == kFrameStart) return _receiveMessage(in);
    if (first == kBlockStart) return _receiveBlock(in);
    if (first != 0) log() << logs::Warn << "RECEIVE {" << int(first) << "} " << std::endl;
    return kBadFrame;
}

int CNullModemLink::_receiveMessage(links::ByteSource& in) {
    std::array<std::uint8_t, links::kLongestFrame> frame{kFrameStart};
    in.read(&frame[1], 2);
    const std::uint8_t kind = frame[1], total = frame[2];
    int result = kDone;
    std::size_t h = kOtherHeader;
    rt::NetAddress source;
    if (kind == kData) {
        logReadError(logs::Nullmodem, in.read(&frame[3], 3), "b3-6", logs::Warn, logs::Error);
        if (!isAddressedToUs(logs::Nullmodem, &frame[3], source)) result = kBadFrame;
        logReadError(logs::Nullmodem, in.read(&frame[6], 1), "b4-6", logs::Warn, logs::Error);
        h = kDataHeader;
    }
    const auto n = static_cast<std::uint8_t>(total - h - 2);
    if ((kind == kData && n > kMessageLength) || h + n + 2 > links::kLongestFrame) return kBadFrame;
    in.read(&frame[h], n + 2);
    // Every message is 12 bytes; a shorter one cannot be decoded and changes nothing.
    if (kind == kData && n < kMessageLength) {
        log() << logs::Debug << "[recv] short message dropped: " << util::hexText(frame.data(), h + n + 2) << std::endl;
        return kBadFrame;
    }
    if (!links::hasValidCrc(frame.data(), h + n)) {
        counters().add("[вх]ош.CRC"_cp);
        return kBadFrame;
    }
    const CRTMessage message(kFrameStart, kind, n, &frame[h], 0);
    log() << logs::Trace << "[_waitmsg]" << message.print() << std::endl;
    _lastFrameReceiveTime = os::time();
    counters().add(statusText(kind, false));
    if (result != kDone) return result;
    if (kind == kData) return _handleData(frame.data(), n, source.kind);
    pause(links::tuning().idlePause);
    return result;
}

int CNullModemLink::_handleData(const std::uint8_t* frame, std::uint8_t length, std::uint8_t sourceKind) {
    if (log().isEnabled(logs::Debug))
        log() << logs::Debug << "[recv] " << util::hexText(frame, kDataHeader + length + 2) << std::endl;
    auto& tune = links::tuning();
    if (dropEmulated()) {
        counters().add("[вх]эму.ош."_cp);
        pause(tune.pauseAfterReceive);
        log() << logs::Debug << "[emu.lost]" << std::endl;
        return kNothing;
    }
    noteDataMessage();

    const std::uint8_t counter = frame[kDataHeader - 1];
    deliverData(counter == links::kOldProtocol, counter,
                std::vector<std::uint8_t>(frame + kDataHeader, frame + kDataHeader + length), sourceKind);
    pause(tune.pauseAfterReceive);
    return kDone;
}

int CNullModemLink::_receiveBlock(links::ByteSource& in) {
    std::array<std::uint8_t, kBlockHeader> header{kBlockStart};
    logReadError(logs::Nullmodem, in.read(&header[1], kBlockHeader - 1), "b2-8", logs::Info, logs::Info);
    rt::NetAddress source, destination;
    rt::unpackAddress({header[1], header[2], header[3]}, source, destination);
    const std::uint8_t kind = header[4];
    const std::uint32_t size = readU32(&header[5]);
    const auto own = getNetAddress();
    bool bad = false;
    if (!rt::isForUs(own, source, destination) || source.kind == own.net.kind) {
        counters().add("[вх]ош.адрес"_cp);
        log() << "[in.err.blk.addr]" << source << "-" << destination << "-" << own << std::endl;
        bad = true;
    }
    // The size comes from the line: nothing is allocated for more than the largest block, and the bytes that follow
    // are read as new frames.
    if (size > kLargestBlock) {
        log() << logs::Warn << "[recv.blk] block size " << size << " refused" << std::endl;
        return kBadFrame;
    }
    std::vector<std::uint8_t> block(header.begin(), header.end());
    block.resize(kBlockHeader + size + 2);
    logReadError(logs::Nullmodem, in.read(&block[kBlockHeader], size + 2), "b2-8", logs::Info, logs::Info);
    if (!links::hasValidCrc(block.data(), kBlockHeader + size)) {
        counters().add("[вх]ош.CRC"_cp);
        bad = true;
    }
    if (!bad) {
        if (log().isEnabled(logs::Debug)) log() << logs::Debug << "[recv.blk] " << util::hexText(block) << std::endl;
        counters().add("[вх] данные"_cp);
        rt::onDataBlock(*this, kind, &block[kBlockHeader], size);
    }
    return kDone;
}
