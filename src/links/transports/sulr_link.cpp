#include "links/transports/sulr_link.h"

#include <algorithm>
#include <array>

#include "controller/settings/controller_settings.h"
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

constexpr double kPeriod = 2.0;               // s
constexpr double kJitterLow = -0.05;          // s: also the partner's shortest interval below the period
constexpr double kJitterHigh = 0.2;           // s
constexpr double kLineBusyAfterSend = 0.4;    // s: the modem is still transmitting
constexpr double kLineBusyAfterFrame = 0.05;  // s: more of the modem's frames may follow
constexpr double kUrgentAfter = 1.8;          // s since the last message before an urgent one may go
constexpr double kLatestReply = 0.7;          // s
constexpr double kActiveWait = 3.0;           // s
constexpr double kStatusSpan = 1.5;           // periods and time-outs of the status
constexpr std::size_t kHeader = 3;
constexpr std::size_t kAddressedHeader = 6;
constexpr std::size_t kCounterOffset = 18;  // of a received version-8 frame

logs::CLogStream& log() {
    return logs::get(logs::Sulr);
}

const char* kindText(int kind) {
    switch (kind) {
        case CSulrLink::kTransmit:
            return "передача"_cp.data();
        case CSulrLink::kReceived:
            return "прием"_cp.data();
        case CSulrLink::kTest:
            return "тест"_cp.data();
        case CSulrLink::kKdgPause:
            return "КДГпауза"_cp.data();
        case CSulrLink::kRange:
            return "диапазон"_cp.data();
        default:
            return "неизвестная"_cp.data();
    }
}

}  // namespace

CSulrLink& CSulrLink::instance() {
    static CSulrLink link;
    return link;
}

CSulrLink::CSulrLink() : LoopProcess(0, "sulrProcess", 163840), CRTLinkBase("СУЛР"_cp) {
    _messageCounters =
        rt::makeLinkCounters("sulrProcess", kPeriod + kJitterLow, std::numeric_limits<double>::infinity());
    counters().redirect("посл. в радио"_cp, statusText(kTransmit, true));
    counters().redirect("прин.от радио"_cp, statusText(kReceived, false));
}

void CSulrLink::start() {
    Task::start();
    _messageCounters->attach(*this);
}

os::CComPortSettings CSulrLink::portSettings() const {
    constexpr std::uint8_t kEvenParity = 2;
    return links::serialLinkSettings(19200, kEvenParity);
}

CRTLinkParams CSulrLink::params() const {
    return {.aux0 = 3,
            .aux1 = 12,
            .maxData = kMessageLength,
            .period = kPeriod,
            .timeout = 5.0,
            .auxTime = 60.0,
            .auxFlag = 1};
}

void CSulrLink::lastCounters(std::uint32_t& sent, std::uint32_t& received) const {
    sent = _messageCounters->lastSent();
    received = _messageCounters->lastReceived(isMaster());
}

std::string CSulrLink::statusText(int kind, bool outgoing) {
    return links::counterName(outgoing, kindText(kind));
}

double CSulrLink::sendPeriod() const {
    const double tuned = links::seconds(links::tuning().sulrPeriod);
    const double p = tuned != 0.0 ? tuned : params().period;
    return periodAtRate(p, rt::exchangeRate());
}

double CSulrLink::periodAtRate(double base, int rate) {
    if (rate >= 80) return base;
    if (rate >= 60) return 2 * base;
    if (rate >= 30) return 5 * base;
    return 30 * base;
}

int CSulrLink::status() const {
    if (_lastSendTime - _lastFrameReceiveTime >= kStatusSpan * params().timeout) return kNoModem;
    const double span = kStatusSpan * sendPeriod();
    if (_lastCycleSendTime - _lastDataReceiveTime < span && os::timeSince(_lastCycleSendTime) < span) return kConnected;
    return os::timeSince(_idleTime) >= span ? kConnectionLost : kDeactivated;
}

void CSulrLink::setPending(const CRTMessage& message) {
    os::Lock lock(_pendingLock);
    _pending = message;
}

CRTMessage CSulrLink::kdgPause(std::int16_t delay) {
    // The modem takes the delay in units of 10 ms, in one byte.
    const auto units = static_cast<std::uint8_t>(static_cast<std::uint16_t>(delay) / 10);
    return {kFrameStart, kKdgPause, 1, &units, 0};
}

CRTMessage CSulrLink::_kdgPause() {
    return kdgPause(controller::sulrKdgDelay());
}

void CSulrLink::sendCommand(int command) {
    constexpr std::uint8_t kRangeValue = 1;
    switch (command) {
        case kKdgCommand:
            setPending(_kdgPause());
            break;
        case kRangeCommand:
            setPending({kFrameStart, kRange, 1, &kRangeValue, 0});
            break;
        case kTestCommand:
            setPending({kFrameStart, kTest, 0, nullptr, 0});
            break;
        case kSendCommand:
            setPending({kFrameStart, kTransmit, kMessageLength, nullptr, 0});
            break;
        default:
            setPending({});
            break;
    }
}

CRTMessage CSulrLink::_takePending() {
    os::Lock lock(_pendingLock);
    CRTMessage message;
    std::swap(message, _pending);
    if (message.empty() && os::timeSince(_lastSendTime) > params().timeout)
        message = CRTMessage(kFrameStart, kTest, 0, nullptr, 0);  // keeps the modem's answers coming
    return message;
}

void CSulrLink::code() {
    accumulateCycleTime(_cycle, "Цикл"_cp);
    bool idle = true;
    if (!_activeEvent.waitFor(kActiveWait)) return;
    logStatus(logs::Sulr);
    _messageCounters->requestSync();

    auto& tune = links::tuning();
    const bool lineFree =
        os::timeSince(_lastSendTime) > kLineBusyAfterSend || os::timeSince(_lastFrameReceiveTime) > kLineBusyAfterFrame;
    if (lineFree) {
        if (const CRTMessage pending = _takePending(); !pending.empty()) {
            send(pending);
            _radioState = pending.id;
            pause(tune.pauseAfterSend);
        } else if (!_sendEnabledEvent.test() || !tune.sendOn) {
            _idleTime = os::time();
        } else if (_isWorkingMessageDue() && sendCycleMessage(kJitterLow, kJitterHigh)) {
            idle = false;
        }
    }
    if (_receiveEnabledEvent.test() && tune.receiveOn) {
        accumulateCycleTime(_receiveCycle, "Цикл.прм"_cp);
        if (receive() == kDone) idle = false;
    }
    if (idle) pause(tune.idlePause);
}

bool CSulrLink::_isWorkingMessageDue() {
    bool due = false;
    if (isMaster()) {
        // The radio carries working messages only while the link health is below what the situation needs.
        if (rt::isLinkHealthLow()) {
            due = isMasterSendDue(sendPeriod(), kUrgentAfter);
        } else {
            _idleTime = os::time();
            _urgentEvent.reset();
        }
    } else {
        due = isSlaveReplyDue(logs::Sulr, kLatestReply);
        if (!rt::isLinkHealthLow()) _idleTime = os::time();
    }
    // Data go out only right after a KDG pause: a transmission takes two passes.
    if (_radioState == kKdgPause) return due && os::timeSince(_lastSendTime) > links::seconds(links::tuning().kdgGap);
    if (due) setPending(_kdgPause());
    return false;
}

bool CSulrLink::transmit(const CRTMessage& message) {
    if (send(message) != kDone) return false;
    _radioState = kTransmit;
    return true;
}

int CSulrLink::send(const CRTMessage& message) {
    log() << logs::Trace << "[out][sulr.sndmsg]" << message.print() << std::endl;
    const auto bytes = frame(message);
    const bool data = message.id == kTransmit;
    const int hexLevel = data ? logs::Debug : logs::Trace;
    if (log().isEnabled(hexLevel)) log() << logs::Level(hexLevel) << "[send] " << util::hexText(bytes) << std::endl;
    const bool written = writeFrame(logs::Sulr, bytes, message, statusText(message.id, true), data);
    // Also after a failed write: the keep-alive then waits its full time again.
    _lastSendTime = os::time();
    return written ? kDone : kFailed;
}

std::vector<std::uint8_t> CSulrLink::frame(const CRTMessage& message) {
    const auto own = getNetAddress();
    const int version = rt::CRTConnection::instance().protocolVersion();
    const bool syncro = message.flag == 1;
    const bool data = message.id == kTransmit;
    const bool counterAfterData = data && version >= links::kFirstCountedVersion;
    std::vector<std::uint8_t> frame = {message.type, message.id, 0};
    if (data) {
        const auto field = rt::packAddress(own.net, {own.net.address, rt::destinationKind(own, syncro, version)});
        frame.insert(frame.end(), field.begin(), field.end());
        if (version >= links::kFirstVersionWithCounter && !counterAfterData)
            frame.push_back(version == links::kOldProtocolVersion ? links::kOldProtocol
                                                                  : _messageCounters->next(syncro));
    }
    const std::size_t room = links::kLongestFrame - frame.size() - 2 - (counterAfterData ? 1 : 0);
    const std::size_t first = frame.size();
    const std::size_t n = std::min(message.data.size(), room);
    frame.insert(frame.end(), message.data.begin(), message.data.begin() + static_cast<std::ptrdiff_t>(n));
    // The partner would read the byte as the signature of a version-6 frame.
    if (data && n > 0 && frame[first] == links::kOldProtocol) {
        frame[first] = 0x7E;
        log() << logs::Warn << "Try to send 0xFE (msg ver 6 signature) in first byte of " << message.print()
              << std::endl;
    }
    if (counterAfterData) frame.push_back(_messageCounters->next(syncro));
    if (data) _messageCounters->countSent();
    frame[2] = static_cast<std::uint8_t>(frame.size() + 2);
    links::appendCrc(frame);
    return frame;
}

int CSulrLink::receive() {
    int channel = 0;
    if (!channelOf(channel)) return kNoChannel;
    PortSource port(*this, channel);
    return receive(port);
}

int CSulrLink::receive(links::ByteSource& in) {
    std::array<std::uint8_t, links::kLongestFrame> frame{};
    if (in.read(&frame[0], 1) == ReadResult::PortError) {
        frame[0] = 0;
        log() << logs::Error << "RECEIVE {Error:ComPort:b1}" << std::endl;
    }
    if (frame[0] != kFrameStart) {
        if (frame[0] != 0) log() << logs::Warn << "RECEIVE {" << int(frame[0]) << "} " << std::endl;
        return kBadFrame;
    }
    logReadError(logs::Sulr, in.read(&frame[1], 2), "b2-3", logs::Warn, logs::Error);
    const std::uint8_t kind = frame[1], total = frame[2];
    int result = kDone;
    std::size_t h = kHeader;
    rt::NetAddress source;
    if (kind == kReceived) {
        logReadError(logs::Sulr, in.read(&frame[3], 3), "b3-6", logs::Warn, logs::Error);
        if (!isAddressedToUs(logs::Sulr, &frame[3], source)) result = kBadFrame;
        h = kAddressedHeader;
    }
    const auto n = static_cast<std::uint8_t>(total - h - 2);
    if ((kind == kReceived && n != kMessageLength + 1) || h + n + 2 > links::kLongestFrame) return kBadFrame;
    logReadError(logs::Sulr, in.read(&frame[h], n + 2), "emu", logs::Warn, logs::Error);
    if (!links::hasValidCrc(frame.data(), h + n)) {
        counters().add("[вх]ош.CRC"_cp);
        return kBadFrame;
    }
    const bool oldProtocol = frame[kAddressedHeader] == links::kOldProtocol;
    const CRTMessage message = kind == kReceived
                                   ? CRTMessage(kFrameStart, kind, kMessageLength,
                                                &frame[oldProtocol ? kAddressedHeader + 1 : kAddressedHeader], 0)
                                   : CRTMessage(kFrameStart, kind, n, &frame[kHeader], 0);
    log() << logs::Trace << "[_waitmsg]" << message.print() << std::endl;
    if (result != kDone) return kBadFrame;

    _lastFrameReceiveTime = os::time();
    counters().add(statusText(kind, false));
    const int hexLevel = kind == kReceived ? logs::Debug : logs::Trace;
    if (log().isEnabled(hexLevel))
        log() << logs::Level(hexLevel) << "[recv] " << util::hexText(frame.data(), h + n + 2) << std::endl;
    if (kind != kReceived) {
        pause(links::tuning().idlePause);
        return kDone;
    }
    return _handleData(frame.data(), source.kind);
}

int CSulrLink::_handleData(const std::uint8_t* frame, std::uint8_t sourceKind) {
    auto& tune = links::tuning();
    if (dropEmulated()) {
        counters().add("[вх]эму.пот."_cp);
        pause(tune.pauseAfterReceive);
        log() << logs::Debug << "[emu.lost]" << std::endl;
        return kDropped;
    }
    noteDataMessage();
    _radioState = kReceived;

    const bool oldProtocol = frame[kAddressedHeader] == links::kOldProtocol;
    const std::uint8_t* data = frame + (oldProtocol ? kAddressedHeader + 1 : kAddressedHeader);
    deliverData(oldProtocol, frame[kCounterOffset], std::vector<std::uint8_t>(data, data + kMessageLength), sourceKind);
    pause(tune.pauseAfterReceive);
    return kDone;
}
