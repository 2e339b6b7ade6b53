/*
 * Compares the speed readings of two coupled trains and derives a factor that corrects the own
 * sensor. The slave's unit opens an exchange by time, the master's unit answers, and the slave
 * closes it with its deviation. Each end thus holds its own ratio and the partner's, and makes one
 * sample from the two. The shared base class keeps the samples and the coefficient under one lock,
 * which the units take before they call its underscore helpers.
 */
#include "links/sync/units/velocity_sync.h"

#include <algorithm>
#include <numeric>
#include <ostream>
#include <sstream>

#include "facades/rt.h"
#include "facades/ui.h"
#include "kernel/logs/lost_lines.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/number_text.h"
#include "links/sync/sync_unit.h"
#include "links/sync/units/wire.h"
#include "rt/role.h"
#include "sensors/sensors.h"

namespace links {

using wire::log;

namespace {

constexpr double kKmhPerMs = 3.6;
constexpr double kSpeedStep = 0.01;      // km/h
// A signed byte of these steps spans -2.56 to +2.54 km/h, so the limit of 2.5 km/h (125 steps)
// just fits.
constexpr double kDeviationStep = 0.02;  // km/h
/// The velocity log's lines are written in the full service mode.
constexpr std::uint8_t kServiceModeBit = 0x20;

double ownSpeed() {
    return sensors::theDpsSensor().vSensor();
}

/// The ratio that a deviation of the partner stands for.
double ratioOf(double deviationKmh) {
    // A deviation of 2 km/h gives 2 / 80 + 1 = 1.025.
    return deviationKmh / CRTVelocity::kReferenceKmh + 1.0;
}

/// Half the difference of the two ratios, about 1.
double sampleOf(double ownRatio, double partnerRatio) {
    // Each end divides the partner's speed by its own, so a true sensor difference shows with
    // opposite signs: ratios of 1.02 and 0.98 give 1.02. A shift common to both cancels out: 0.99
    // and 0.99 give 1.0.
    return ((ownRatio - 1.0) - (partnerRatio - 1.0)) / 2.0 + 1.0;
}

}  // namespace

// --- the common part ---

rt::CmdId CRTVelocity::speedCommand(double speed, double deviationKmh) {
    rt::CmdId id = rt::makeCmdId(rt::Cmd::SyncVelocity);
    // A speed that the command can't hold goes out as 0 instead of blocking the exchange.
    if (!id.setVelocity(speed)) id.setVelocity(0.0);
    // The mask keeps the two's complement byte: -1.0 km/h is -50 steps and goes out as 206, which
    // deviationOf() reads back as -50.
    id.bytes[3] = static_cast<std::uint8_t>(util::toInt<std::int64_t>(deviationKmh / kDeviationStep) & 0xFF);
    return id;
}

rt::CmdId CRTVelocity::deviationCommand(double deviationKmh) {
    rt::CmdId id = speedCommand(0.0, deviationKmh);
    // Only the code byte differs from a speed command, so deviationOf() decodes both kinds.
    id.bytes[0] = static_cast<std::uint8_t>(rt::Cmd::SyncVelocity2);
    return id;
}

double CRTVelocity::deviationOf(const rt::CmdId& id) {
    return static_cast<std::int8_t>(id.bytes[3]) * kDeviationStep;
}

double CRTVelocity::correctedDpsScale() {
    // The sensor is read before the lock is taken, so the mutex covers the coefficient alone.
    const double own = ownSpeed();
    if (protocolVersion() < kFirstVersion) return own;
    os::Lock lock(_lock);
    return _coefficient * own;
}

double CRTVelocity::correctionDeviation() {
    if (protocolVersion() < kFirstVersion) return 0.0;
    os::Lock lock(_lock);
    // A coefficient of 1.02 gives 0.02 * 80 = 1.6 km/h, which is 0.44 m/s.
    return (_coefficient - 1.0) * kReferenceKmh / kKmhPerMs;
}

double CRTVelocity::lastRemoteSpeed() {
    os::Lock lock(_lock);
    return _lastRemoteSpeed;
}

double CRTVelocity::coefficient() {
    os::Lock lock(_lock);
    return _coefficient;
}

double CRTVelocity::_deviationKmh() {
    // Reads without locking: the callers already hold _lock.
    return _deviation;
}

double CRTVelocity::_speedRatio(const rt::CmdId& id) {
    const double remote = id.velocity();
    const double own = ownSpeed();
    _lastRemoteSpeed = remote;
    // The threshold also keeps a standing train from dividing by zero; its ratio is 1.0 and its
    // deviation 0.
    double k = own >= kLowestSpeed ? remote / own : 1.0;
    // Own 20 m/s against 20.4 gives 1.02 and a deviation of 1.6 km/h. Against 22 the ratio 1.1 is
    // cut to 1.03125, which is 2.5 km/h and still fits the command's byte.
    k = std::clamp(k, 1.0 - kRatioLimit, 1.0 + kRatioLimit);
    _deviation = (k - 1.0) * kReferenceKmh;
    return k;
}

void CRTVelocity::_addSample(double c) {
    _history.push_back(c);
    while (_history.size() > kHistory) _history.pop_front();
    if (_history.size() < kLeastSamples) {
        _coefficient = 1.0;
        return;
    }
    const auto [lowest, highest] = std::minmax_element(_history.begin(), _history.end());
    const double sum = std::accumulate(_history.begin(), _history.end(), 0.0);
    // Dropping the lowest and the highest sample keeps one outlier from moving the result. For
    // 1.00, 1.01, 1.01, 1.02 and 1.03 it is (5.07 - 1.00 - 1.03) / 3 = 1.0133. At least five
    // samples are present here, so the divisor is 3 or more.
    _coefficient = (sum - *lowest - *highest) / static_cast<double>(_history.size() - 2);
}

void CRTVelocity::_logSample(double remoteSpeed, double ownRatio, double partnerDeviationKmh, double c) {
    if ((ui::getMode() & kServiceModeBit) == 0) return;
    // The exact comparison works because a ratio below the lowest speed is set to 1.0 and a
    // deviation of 0 gives exactly 1.0.
    if (ownRatio == 1.0 && ratioOf(partnerDeviationKmh) == 1.0) return;
    const double own = ownSpeed();
    std::ostringstream line;
    // The columns are the time, the own, partner's and corrected speeds, then four deviations in
    // km/h: own, partner's, this sample's and the coefficient's. The coefficient is read here, so
    // the caller must hold _lock.
    line << util::signedTimeToString(os::dayTime(), 0, false, true, false) << '\t' << util::speedToString(own, 4, 1)
         << '\t' << util::speedToString(remoteSpeed, 4, 1) << '\t' << util::speedToString(_coefficient * own, 4, 1)
         << '\t' << util::floatToString((ownRatio - 1.0) * kReferenceKmh, 5, 2, false) << '\t'
         << util::floatToString(partnerDeviationKmh, 5, 2, false) << '\t'
         << util::floatToString((c - 1.0) * kReferenceKmh, 5, 2, false) << '\t'
         << util::floatToString((_coefficient - 1.0) * kReferenceKmh, 5, 2, false) << '\n';
    const std::string path = kernel::getPath(kernel::kPathLogs) + "sync_vel.log";
    logs::appendToLog(path, line.str());
}

// --- the slave ---

CRTVelocity1& CRTVelocity1::instance() {
    static CRTVelocity1 unit;
    return unit;
}

void CRTVelocity1::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this);
    registerReceiver(communicator, *this);
}

bool CRTVelocity1::getMsgToSend(rt::SRTMsgToSend& msg) {
    if (protocolVersion() < kFirstVersion) return false;
    os::Lock lock(_lock);
    // The start value of minus infinity makes the first exchange due at once. The time runs from
    // the last acknowledgement, so a speed command that was never acknowledged stays due.
    if (os::timeSince(_lastAck) >= kInterval) {
        // A new exchange: a reply not yet sent is replaced.
        msg.id = speedCommand(ownSpeed(), 0.0);
        _replyPending = false;
    } else if (_replyPending) {
        msg.id = deviationCommand(_deviationKmh());
    } else {
        return false;
    }
    msg.priority = kPriority;
    msg.pendingPriority = kWaitPriority;
    return true;
}

void CRTVelocity1::logSent(const rt::CmdId& id) {
    log() << logs::Trace << "[sync.vel1.sent] " << id << std::endl;
}

rt::CRTMsgSource::Check CRTVelocity1::checkCurrentCommand(rt::CmdId& id, int&) {
    // A deviation belongs to the moment it was measured and stays as it is; a waiting speed
    // command is refreshed with the present speed.
    if (id.code() != static_cast<std::uint8_t>(rt::Cmd::SyncVelocity)) return Check::Keep;
    if (!id.setVelocity(ownSpeed())) return Check::Keep;
    return Check::Replace;
}

void CRTVelocity1::onCommandAcked(const rt::CmdId& id) {
    os::Lock lock(_lock);
    if (id.code() == static_cast<std::uint8_t>(rt::Cmd::SyncVelocity))
        _lastAck = os::time();
    else if (id.code() == static_cast<std::uint8_t>(rt::Cmd::SyncVelocity2))
        _replyPending = false;
}

// The master's reply: its speed and its deviation.
bool CRTVelocity1::process(const rt::CmdId& id) {
    if (id.code() != static_cast<std::uint8_t>(rt::Cmd::SyncVelocity)) return false;
    log() << logs::Trace << "[sync.vel1.recv] " << id << std::endl;
    os::Lock lock(_lock);
    // This call also stores the deviation that getMsgToSend() puts into the reply, so it belongs
    // under the same lock as the flag below.
    const double k1 = _speedRatio(id);
    _replyPending = true;
    const double partnerDeviation = deviationOf(id);
    const double c = sampleOf(k1, ratioOf(partnerDeviation));
    _addSample(c);
    _logSample(id.velocity(), k1, partnerDeviation, c);
    return true;
}

// --- the master ---

CRTVelocity2& CRTVelocity2::instance() {
    static CRTVelocity2 unit;
    return unit;
}

void CRTVelocity2::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this);
    registerReceiver(communicator, *this);
}

bool CRTVelocity2::getMsgToSend(rt::SRTMsgToSend& msg) {
    if (protocolVersion() < kFirstVersion) return false;
    os::Lock lock(_lock);
    // The master never opens an exchange; it speaks only after a speed command from the slave.
    if (!_replyPending) return false;
    msg.id = speedCommand(ownSpeed(), _deviationKmh());
    msg.priority = kPriority;
    msg.pendingPriority = kWaitPriority;
    return true;
}

void CRTVelocity2::logSent(const rt::CmdId& id) {
    log() << logs::Trace << "[sync.vel2.sent] " << id << std::endl;
}

rt::CRTMsgSource::Check CRTVelocity2::checkCurrentCommand(rt::CmdId& id, int&) {
    // This unit sends speed commands only, so no test of the code is needed before the speed is
    // refreshed.
    return id.setVelocity(ownSpeed()) ? Check::Replace : Check::Keep;
}

void CRTVelocity2::onCommandAcked(const rt::CmdId&) {
    os::Lock lock(_lock);
    _replyPending = false;
}

bool CRTVelocity2::process(const rt::CmdId& id) {
    switch (static_cast<rt::Cmd>(id.code())) {
        case rt::Cmd::SyncVelocity: {
            // The slave's speed opens an exchange: the deviation is kept for the reply.
            log() << logs::Trace << "[sync.vel1.recv] " << id << std::endl;
            os::Lock lock(_lock);
            // The returned ratio is not needed yet: a sample must wait for the slave's deviation,
            // which comes in the closing command.
            _speedRatio(id);
            _replyPending = true;
            return true;
        }
        case rt::Cmd::SyncVelocity2: {
            os::Lock lock(_lock);
            // The own ratio is rebuilt from the deviation stored when the slave's speed arrived:
            // 1.6 km/h gives 1.02 again.
            const double ownRatio = ratioOf(_deviationKmh());
            const double partnerDeviation = deviationOf(id);
            const double c = sampleOf(ownRatio, ratioOf(partnerDeviation));
            _addSample(c);
            // The closing command carries no speed, so the log shows 0 for the partner.
            _logSample(0.0, ownRatio, partnerDeviation, c);
            return true;
        }
        default:
            return false;
    }
}

CRTVelocity& velocitySync() {
    if (rt::isMaster()) return CRTVelocity2::instance();
    return CRTVelocity1::instance();
}

}  // namespace links
