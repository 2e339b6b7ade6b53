/*
 * Streams pressures and traction force from one locomotive to the other and keeps the latest
 * values received. A sender offers a fresh reading once its interval since the last
 * acknowledgement has passed, swaps in the present reading whenever the channel checks the command
 * in hand, and restarts the interval when the acknowledgement comes. A receiver decodes a matching
 * command under its lock, and the getters hand out copies under the same lock.
 */
#include "links/sync/units/brake_info_sync.h"

#include <algorithm>
#include <ostream>

#include "facades/brake.h"
#include "facades/sensors.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "links/sync/sync_unit.h"
#include "links/sync/units/wire.h"
#include "rt/messages/state_records.h"
#include "rt/role.h"

namespace links {

using wire::log;

namespace {

constexpr double kPressureStep = 10000.0;    // Pa, 0.1 atm
constexpr double kCylinderFilled = 50000.0;  // Pa, 0.5 atm
constexpr double kForceStep = 1000.0;        // N
constexpr std::uint8_t kCylinderBit = 0x80;

/// A pressure in 0.1 atm to the nearest step, 0 below one step, at most `most`.
std::uint8_t pressureField(double pressure, int most) {
    return static_cast<std::uint8_t>(wire::nearestIn(pressure / kPressureStep, 0, most));
}

}  // namespace

// --- pressures ---

CRTPressureInfoSender& CRTPressureInfoSender::instance() {
    static CRTPressureInfoSender sender;
    return sender;
}

void CRTPressureInfoSender::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this);
}

rt::CmdId CRTPressureInfoSender::encode(double pers, double plin, double pcyl) {
    // The limit of 0x7F keeps bit 7 free for the cylinder flag; 130 steps would otherwise set it
    // by themselves. With 520000 Pa, 500000 Pa and a filled cylinder the bytes are 52 | 0x80 =
    // 180, 50 and 0, and the receiver masks 180 back to 52.
    const auto filled = static_cast<std::uint8_t>(pcyl > kCylinderFilled ? kCylinderBit : 0);
    return rt::makeCmdId(rt::Cmd::PresentPressures, static_cast<std::uint8_t>(pressureField(pers, 0x7F) | filled),
                         pressureField(plin, 0xFF), 0);
}

namespace {

rt::CmdId presentPressures() {
    return CRTPressureInfoSender::encode(sensors::pressure::Pers(), sensors::pressure::Plin(consts::OwnSection),
                                         sensors::pressure::Pcyl(consts::OwnSection));
}

}  // namespace

bool CRTPressureInfoSender::getMsgToSend(rt::SRTMsgToSend& msg) {
    if (protocolVersion() < kFirstSyncVersion) return false;
    // Chosen anew at each request, so a change of the braking permission also shortens or
    // lengthens a wait already running.
    const double interval = brake::isAutoBrakeAllowed() ? kIntervalAutoBraking : kInterval;
    {
        os::Lock lock(_lock);
        // The initial minus infinity makes the elapsed time infinite, so the first request is not
        // held back.
        if (os::timeSince(_lastAck) <= interval) return false;
    }
    msg.id = presentPressures();
    msg.priority = kPriority;
    msg.pendingPriority = kWaitPriority;
    return true;
}

void CRTPressureInfoSender::logSent(const rt::CmdId& id) {
    log() << logs::Trace << "[sent.press] " << id << std::endl;
}

rt::CRTMsgSource::Check CRTPressureInfoSender::checkCurrentCommand(rt::CmdId& id, int&) {
    id = presentPressures();
    return Check::Replace;
}

void CRTPressureInfoSender::onCommandAcked(const rt::CmdId&) {
    // The interval runs from the acknowledgement, not from the sending, so a command that waits
    // long for its answer does not use up the pause after it.
    os::Lock lock(_lock);
    _lastAck = os::time();
}

CRTPressureInfoRcv& CRTPressureInfoRcv::instance() {
    static CRTPressureInfoRcv receiver;
    return receiver;
}

void CRTPressureInfoRcv::registerUnit(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this);
}

double CRTPressureInfoRcv::pers() {
    os::Lock lock(_lock);
    return _pers;
}

double CRTPressureInfoRcv::plin() {
    os::Lock lock(_lock);
    return _plin;
}

bool CRTPressureInfoRcv::cylinderFilled() {
    os::Lock lock(_lock);
    return _cylinderFilled;
}

bool CRTPressureInfoRcv::process(const rt::CmdId& id) {
    if (id.code() != static_cast<std::uint8_t>(rt::Cmd::PresentPressures)) return false;
    // One lock covers all three fields, so they change together. The getters lock one by one, so
    // two calls in a row may return values of different messages.
    os::Lock lock(_lock);
    _pers = (id.bytes[1] & 0x7F) * kPressureStep;
    _plin = id.bytes[2] * kPressureStep;
    _cylinderFilled = (id.bytes[1] & kCylinderBit) != 0;
    return true;
}

// --- traction force ---

CRTTractInfoSender& CRTTractInfoSender::instance() {
    static CRTTractInfoSender sender;
    return sender;
}

void CRTTractInfoSender::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this);
}

rt::CmdId CRTTractInfoSender::encode(double force) {
    // Adding 0.5 before the cut rounds positive forces to the nearest kN but shifts negative ones
    // up: 12600 N gives 13, -12600 N gives -12. The 64-bit clamp comes before the narrowing, so a
    // huge force saturates instead of wrapping.
    const auto kN = static_cast<std::int16_t>(
        std::clamp<std::int64_t>(util::toInt<std::int64_t>(force / kForceStep + 0.5), INT16_MIN, INT16_MAX));
    const auto bits = static_cast<std::uint16_t>(kN);
    return rt::makeCmdId(rt::Cmd::TractionState, 0, static_cast<std::uint8_t>(bits & 0xFF),
                         static_cast<std::uint8_t>(bits >> 8));
}

bool CRTTractInfoSender::getMsgToSend(rt::SRTMsgToSend& msg) {
    if (protocolVersion() < kFirstSyncVersion) return false;
    {
        os::Lock lock(_lock);
        if (os::timeSince(_lastAck) <= kInterval) return false;
    }
    msg.id = encode(rt::ownTractForce());
    msg.priority = kPriority;
    msg.pendingPriority = kWaitPriority;
    return true;
}

void CRTTractInfoSender::logSent(const rt::CmdId& id) {
    log() << logs::Trace << "[sent.tinfo] " << id << std::endl;
}

rt::CRTMsgSource::Check CRTTractInfoSender::checkCurrentCommand(rt::CmdId& id, int&) {
    id = encode(rt::ownTractForce());
    return Check::Replace;
}

void CRTTractInfoSender::onCommandAcked(const rt::CmdId&) {
    os::Lock lock(_lock);
    _lastAck = os::time();
}

CRTTractInfoRcv& CRTTractInfoRcv::instance() {
    static CRTTractInfoRcv receiver;
    return receiver;
}

void CRTTractInfoRcv::registerUnit(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this);
    // The role is read once, here, so it has to be settled before the registration; otherwise the
    // listener is not added.
    if (rt::isSlave()) rt::CRTSlaveCommunicator::instance().addMasterStateListener(*this);
}

double CRTTractInfoRcv::force() {
    os::Lock lock(_lock);
    return _force;
}

std::uint8_t CRTTractInfoRcv::flag() {
    os::Lock lock(_lock);
    return _flag;
}

void CRTTractInfoRcv::onMasterState(const rt::CRTMasterState& master) {
    // Each protocol version has one source for the force. From the first synchronising version on,
    // a state message must not overwrite what process() stored.
    if (protocolVersion() >= kFirstSyncVersion) return;
    os::Lock lock(_lock);
    _force = master.tb.tractn;
}

bool CRTTractInfoRcv::process(const rt::CmdId& id) {
    if (id.code() != static_cast<std::uint8_t>(rt::Cmd::TractionState)) return false;
    // The cast to 16 bits restores the sign: -12 travels as 0xF4, 0xFF, which join to 65524 and
    // become -12 again, hence -12000 N.
    const auto kN = static_cast<std::int16_t>(id.bytes[2] | (id.bytes[3] << 8));
    os::Lock lock(_lock);
    _force = kN * kForceStep;
    return true;
}

}  // namespace links
