#include "rt/counters/recv_counter.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>

#include "facades/links.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/to_int.h"
#include "rt/communicators/communicator.h"
#include "rt/connection/connection.h"
#include "rt/counters/counter_values.h"

namespace rt {

namespace {

/// A window this wide or wider tells nothing: the last value counts as lost and any counter is taken.
constexpr std::int64_t kLostWindow = 246;
/// Wider than this the counter asks the partner for its value.
constexpr std::int64_t kSyncRequestWindow = 122;
/// A synchronised value is taken as the last one only when no counted message came for this long.
constexpr double kRecentCounted = 3.0;  // s
/// For that long after a value was taken from a synchronisation message the window lies this much lower (the
/// partner's value may have been sent before its last counted messages), and a synchronised value may lie this far
/// outside the window before it counts as invalid.
constexpr std::int64_t kSyncSlack = 3;
/// A synchronised value's distance from the last value is taken in -123..124.
constexpr std::int64_t kHalfCounterRange = kCounterValues / 2;

// The timed window: the partner's messages may come this much earlier or later than its rhythm says, and its
// periods may be this much shorter or longer.
constexpr double kTimeSlack = 8.0;     // s
constexpr double kPeriodMargin = 0.1;  // s

logs::CLogStream& log() {
    return logs::get(logs::Rt);
}

/// (a - b) modulo 248, in 0..247.
std::int64_t advance(int a, int b) {
    return ((a - b) % kCounterValues + kCounterValues) % kCounterValues;
}

bool hasNetworkFlag(const CRTLink& link) {
    return link.getNetAddress().master != 0;
}

}  // namespace

CRTMsgCntrRecv::CRTMsgCntrRecv(std::string name) : _name(std::move(name)) {}

void CRTMsgCntrRecv::attach(CRTLink& link) {
    CRTConnection::instance().addSyncObject(this);
    if (CRTCommunicator* current = communicator()) current->addReceiver(this);
    _link = &link;
}

std::string CRTMsgCntrRecv::_detail(std::uint8_t counter) const {
    std::ostringstream text;
    text << "(new cntr " << int{counter} << " last " << int{_last} << " elapsed " << os::timeSince(_lastTime) << " s)";
    return text.str();
}

bool CRTMsgCntrRecv::ProcessRecvCounter(std::uint8_t counter, bool& withoutCounter) {
    withoutCounter = false;
    if (!isActive()) {
        log() << logs::Info << "[" << _name << "] "
              << "ProcessRecvCounter called for inactive receiver (cntr: " << int{counter} << ")" << std::endl;
        return false;
    }
    auto& connection = CRTConnection::instance();
    if (!connection.isWorkMode()) {
        if (counter == kWithoutCounter) {
            withoutCounter = true;
            return true;
        }
        // The first counted message of the leading side: the following side switches, which resets this counter.
        double partnerLastHeard = 0.0;
        if (!connection.tryWorkModeOnSlave(partnerLastHeard)) {
            log() << logs::Info << "[" << _name << "] "
                  << "Nonsyncro msg in syncro mode (cntr: " << int{counter} << ")" << std::endl;
            return false;
        }
        // The partner's rhythm runs from its last syncro message.
        os::Lock lock(_lock);
        _lastTime = partnerLastHeard;
        onAccepted();
    }
    if (counter == kWithoutCounter) {
        withoutCounter = true;
        return true;
    }
    if (counter >= kCounterValues) {
        log() << logs::Info << "[" << _name << "] "
              << "Unknown msg cntr value: " << int{counter} << std::endl;
        return false;
    }
    if (!_checkCounted(counter)) {
        connection.syncroOnInvalidCounter();
        return false;
    }
    onSynchronized();
    return true;
}

bool CRTMsgCntrRecv::_checkCounted(std::uint8_t counter) {
    os::Lock lock(_lock);
    std::int64_t d = advance(counter, _last);
    int windowLo = 0, windowHi = 0;
    expectedRange(windowLo, windowHi);
    std::int64_t lo = windowLo, hi = windowHi;
    if (hi - lo >= kLostWindow) {
        log() << logs::Info << "[" << _name << "] "
              << "Lost last cntr value " << _detail(counter) << std::endl;
    } else {
        // A window reaching past a whole turn of the counter: the smallest advance that it admits.
        if (hi > kCounterValues && d < lo) d += (lo - d + kCounterValues - 1) / kCounterValues * kCounterValues;
        if (_adoptedFromSync && os::timeSince(_lastTime) < kRecentCounted) {
            lo -= kSyncSlack;
            hi -= kSyncSlack;
            if (d > hi) d -= kCounterValues;
        }
        if (d < lo || d > hi) {
            log() << logs::Warn << "[" << _name << "] "
                  << "Received msg with invalid cntr " << _detail(counter) << std::endl;
            return false;
        }
    }
    _last = counter;
    _lastTime = os::time();
    _adoptedFromSync = false;
    _partnerWithoutCounter = false;
    onAccepted();
    return true;
}

void CRTMsgCntrRecv::requestSync() {
    if (!isActive() || CRTConnection::instance().protocolVersion() < CRTConnection::kFirstCountedVersion) return;
    const auto param = counterParamOf(link());
    if (!param) return;
    {
        os::Lock lock(_lock);
        if (_partnerWithoutCounter) return;
        int lo = 0, hi = 0;
        expectedRange(lo, hi);
        if (std::int64_t{hi} - lo <= kSyncRequestWindow) return;
    }
    if (!links::recvmgr::isNeeded(*param))
        log() << logs::Debug << "[" << _name << "]: Requesting synchronization" << std::endl;
    links::recvmgr::needSync(*param, false);
}

std::uint8_t CRTMsgCntrRecv::lastValue() const {
    os::Lock lock(_lock);
    return _partnerWithoutCounter ? kWithoutCounter : _last;
}

bool CRTMsgCntrRecv::process(const CmdId& id) {
    const auto param = counterParamOf(link());
    if (!param || id.code() != *param || !isActive()) return false;
    log() << logs::Debug << "[sync.msgcntr.recv] " << _name << ":" << id << std::endl;
    if (_onSyncValue(id)) CRTConnection::instance().syncroOnInvalidCounter();
    links::recvmgr::onReceived(*param);
    return true;
}

bool CRTMsgCntrRecv::_onSyncValue(const CmdId& id) {
    const std::uint8_t value = id.bytes[1];
    os::Lock lock(_lock);
    if (value == kWithoutCounter) {
        log() << logs::Debug << "[sync.msgcntr.recv] " << _name << ":" << id << " without cntr" << std::endl;
        _partnerWithoutCounter = true;
        return false;
    }
    // No counter has such a value: neither taken nor checked.
    if (value >= kCounterValues) {
        log() << logs::Info << "[" << _name << "] "
              << "Unknown msg cntr value: " << int{value} << std::endl;
        return false;
    }
    if (os::timeSince(_lastTime) >= kRecentCounted) {
        _last = value;
        _lastTime = os::time();
        _adoptedFromSync = true;
        _partnerWithoutCounter = false;
        onAccepted();
        return false;
    }
    // Counted messages came recently: they are the better guide; the partner's value is only checked.
    log() << logs::Debug << "[sync.msgcntr.recv] " << _name << ":" << id << " rejected (has counter)" << std::endl;
    std::int64_t d = advance(value, _last);
    if (d > kHalfCounterRange) d -= kCounterValues;
    int lo = 0, hi = 0;
    expectedRange(lo, hi);
    if (d >= lo - kSyncSlack && d <= hi + kSyncSlack) return false;
    log() << logs::Warn << "[" << _name << "] "
          << "Received sync cmd with invalid cntr " << _detail(value) << std::endl;
    return true;
}

void CRTMsgCntrRecv::reset(const SRTPartner&) {
    {
        os::Lock lock(_lock);
        _last = kLastCounter;
        _lastTime = os::time();
        _adoptedFromSync = false;
        _partnerWithoutCounter = false;
    }
    if (isActive()) onSynchronized();
}

void CRTMsgCntrRecv::onSynchronized() {
    if (const auto param = counterParamOf(link())) links::recvmgr::onReceived(*param);
}

void CRTMsgCntrRecv::registerParams() {
    registerCounterParams(false);
}

CRTMsgCntrRecvTimed::CRTMsgCntrRecvTimed(std::string name, double minPeriod, double maxPeriod)
    : CRTMsgCntrRecv(std::move(name)), _minPeriod(minPeriod), _maxPeriod(maxPeriod) {}

void CRTMsgCntrRecvTimed::expectedRange(int& lo, int& hi) const {
    // Before the first value nothing is known of the partner's rhythm: only the next value passes. The times may be
    // infinite (a radio link has no longest period), so the bounds are converted with saturation.
    lo = hi = 1;
    if (!std::isfinite(lastTime())) return;
    const double dt = os::timeSince(lastTime());
    lo = std::max(1, util::toInt<int>(std::floor((dt - kTimeSlack) / (_maxPeriod + kPeriodMargin))));
    hi = std::max(lo, util::toInt<int>(std::ceil((dt + kTimeSlack) / (_minPeriod - kPeriodMargin))));
}

bool CRTMsgCntrRecvTimed::isActive() const {
    const CRTLink* owner = link();
    return owner != nullptr && !hasNetworkFlag(*owner);
}

CRTMsgCntrRecvPolled::CRTMsgCntrRecvPolled(std::string name) : CRTMsgCntrRecv(std::move(name)) {}

void CRTMsgCntrRecvPolled::reset(const SRTPartner& partner) {
    CRTMsgCntrRecv::reset(partner);
    _sends = 0;
}

void CRTMsgCntrRecvPolled::expectedRange(int& lo, int& hi) const {
    // The partner answers each of this side's messages at most once.
    constexpr int kSlack = 5;
    lo = 1;
    hi = std::max(1, _sends + kSlack);
}

bool CRTMsgCntrRecvPolled::isActive() const {
    const CRTLink* owner = link();
    return owner != nullptr && hasNetworkFlag(*owner);
}

void CRTDummyCntrRecv::attach(CRTLink& link) {
    if (CRTCommunicator* current = communicator()) current->addReceiver(this);
    _link = &link;
}

bool CRTDummyCntrRecv::process(const CmdId& id) {
    const auto param = counterParamOf(_link);
    if (!param || id.code() != *param) return false;
    log() << logs::Debug << "[sync.msgcntr.recv.dummy] "
          << ":" << id << std::endl;
    links::recvmgr::onReceived(*param);
    return true;
}

}  // namespace rt
