#include "links/transports/link_base.h"

#include <limits>

#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/serial/com_port.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/to_int.h"
#include "links/transports/link_tuning.h"
#include "links/transports/serial_frames.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace {
constexpr double kStatisticsInterval = 5 * 60.0;  // s
constexpr std::uint32_t kPercent = 100;
}  // namespace

namespace links {
LinkTuning& tuning() {
    static LinkTuning values;
    return values;
}

os::CComPortSettings serialLinkSettings(std::uint32_t baudRate, std::uint8_t parity) {
    os::CComPortSettings settings;
    settings.inputBuffer = settings.outputBuffer = 2048;
    settings.baudRate = baudRate;
    settings.dataBits = 8;
    settings.parity = parity;
    settings.stopBits = 0;
    settings.flowControl = 0;
    settings.readInterval = 0.05;
    settings.readPerByte = 0.002;
    settings.readConstant = 0.1;
    settings.writePerByte = 0.003;
    settings.writeConstant = 0.1;
    return settings;
}
}  // namespace links

CRTLinkBase::CRTLinkBase(std::string_view countersTitle)
    : _counters(countersTitle), _lastStatisticsTime(-std::numeric_limits<double>::infinity()) {}

// The lock guards a copy only, so it is taken without a time limit: a record given up on would lose a new address
// or leave the link with the empty one, whose frames both sides refuse.
void CRTLinkBase::setNetAddress(const NetAddressRecord& record) {
    os::Lock lock(_addressLock);
    _address = record;
}

CRTLink::NetAddressRecord CRTLinkBase::getNetAddress() const {
    os::Lock lock(_addressLock);
    return _address;
}

void CRTLinkBase::activate() {
    _activeEvent.set();
    reconfigure();
}

void CRTLinkBase::markReplyReady() {
    _replyReadyTime = os::time();
}

void CRTLinkBase::logStatus(int category) {
    auto& log = logs::get(category);
    const int now = status();
    if (now != _lastStatus) {
        switch (now) {
            case kConnected:
                log << logs::Trace << "[link.status] "
                    << (_lastStatus == kDeactivated ? "Link activated" : "Link connection restored") << std::endl;
                break;
            case kNoModem:
                log << logs::Info << "[link.status] No communication with modem" << std::endl;
                break;
            case kConnectionLost:
                log << logs::Debug << "[link.status] Lost connection" << std::endl;
                break;
            case kDeactivated:
                log << logs::Debug << "[link.status] Link deactivated" << std::endl;
                break;
            default:
                log << logs::Warn << "[link.status] Invalid link status" << std::endl;
                break;
        }
        _lastStatus = now;
    }
    if (log.isEnabled(logs::Info) && os::timeSince(_lastStatisticsTime) >= kStatisticsInterval) {
        _lastStatisticsTime = os::time();
        log << logs::Info << "==LINK STATISTIC==" << '\n' << _counters << "==LINK STATISTIC END==" << std::endl;
    }
}

bool CRTLinkBase::dropEmulated() const {
    const std::uint32_t percent = _lossPercent;
    return percent != 0 && platform::randomBits() % kPercent < percent;
}

void CRTLinkBase::accumulateCycleTime(links::CycleTime& statistic, std::string_view label) {
    // The service screens may store 0; one interval per mean is the least that makes sense.
    const unsigned n = std::max<unsigned>(links::tuning().averagingCount, 1);
    const double now = os::time();
    statistic.sum += now - statistic.last;
    statistic.last = now;
    statistic.count = (statistic.count + 1) % n;
    if (statistic.count == 0) {
        _counters.set(label, util::toInt<std::int32_t>(statistic.sum / n / 0.001));
        statistic.sum = 0.0;
    }
}

bool CRTLinkBase::channelOf(int& channel) const {
    return rt::channelOfLink(*this, channel);
}

links::ReadResult CRTLinkBase::readPort(int channel, std::uint8_t* into, std::uint32_t count) {
    const auto settings = portSettings();
    try {
        rt::channelPort(channel).read(portOwner(), into, count, settings.readConstant + settings.readPerByte * count);
        return links::ReadResult::Ok;
    } catch (const os::EComPortTimeout&) {
        return links::ReadResult::Timeout;
    } catch (const os::EComPort&) {
        return links::ReadResult::PortError;
    }
}

bool CRTLinkBase::writeFrame(int category, const std::vector<std::uint8_t>& frame, const CRTMessage& message,
                             std::string_view sentCounter, bool dataMessage) {
    auto& log = logs::get(category);
    bool written = false;
    if (int channel = 0; channelOf(channel)) {
        try {
            writePort(channel, frame);
            log << logs::Trace << "SENDed" << message.print() << std::endl;
            _counters.add(sentCounter);
            if (dataMessage) ++_sentDataCount;
            written = true;
        } catch (...) {
            platform::rethrowIfCancelled();
            log << logs::Debug << "[_sndmsg.err] port exception" << std::endl;
        }
    } else {
        log << logs::Debug << "[_sndmsg.err] link not connected" << std::endl;
    }
    if (!written) _counters.add("[из]ош.порт"_cp);
    return written;
}

void CRTLinkBase::writePort(int channel, const std::vector<std::uint8_t>& frame) {
    rt::channelPort(channel).write(portOwner(), frame.data(), static_cast<std::uint32_t>(frame.size()));
}

double CRTLinkBase::drawJitter(double low, double high) {
    constexpr double kRange = 4294967296.0;  // 2^32
    return low + (high - low) * (platform::randomBits() / kRange);
}

void CRTLinkBase::pause(const std::atomic<std::uint16_t>& milliseconds) {
    os::delay(links::seconds(milliseconds));
}
