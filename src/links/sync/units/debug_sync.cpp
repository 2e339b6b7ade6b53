/*
 * Passes the program clock's scale and the emulated train's motion over the command channel. The
 * debug sender holds a queue whose front entry stays until it is acknowledged; the emulator sender
 * has no queue and reads speed and coordinate from the sensors when the channel asks. The channel
 * drives both by asking for a message, reporting its hand-over and checking whether it still
 * holds. The receivers pick out their command by its code, and consume it without effect while the
 * emulator is inactive.
 */
#include "links/sync/units/debug_sync.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "drivers/emulator/train_emulator.h"
#include "facades/drivers.h"
#include "facades/sensors.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "links/sync/saut_db_zero.h"
#include "links/sync/sync_unit.h"
#include "links/sync/units/wire.h"
#include "rt/messages/train_make_up.h"
#include "storage/export/railway_objects.h"

namespace links {

using wire::log;

namespace {

constexpr std::int64_t kMaxScaleField = 0xFFFFFF;

}  // namespace

// --- debug command ---

CRTDbgCmdSender& CRTDbgCmdSender::instance() {
    static CRTDbgCmdSender sender;
    return sender;
}

void CRTDbgCmdSender::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this, this);
}

rt::CmdId CRTDbgCmdSender::scaleCommand(double scale) {
    rt::CmdId id = rt::makeCmdId(231, 0, 0, 0);
    // A scale of 2.5 becomes 2560. A tiny one such as 0.0001 gives 0.1024, and the lower bound of
    // 1 keeps it from becoming the 0 that the receiver ignores.
    id.setValue24(
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(wire::nearest(scale * kScaleFactor), 1, kMaxScaleField)));
    return id;
}

void CRTDbgCmdSender::sendTimeScale(double scale) {
    // Written as a negation so that NaN, for which every comparison is false, is refused along
    // with zero and negative scales.
    if (!(scale > 0.0)) {
        logs::get(logs::Virtrt) << logs::Warn << "[sent.dbg] Invalid time scale " << scale << std::endl;
        return;
    }
    os::Lock lock(_lock);
    _queue.push_back({scaleCommand(scale), kPriority, kWaitPriority});
    // A command that has just become the front was not offered yet, and an acknowledgement removes
    // the front only while this flag is up.
    if (_queue.size() == 1) _inFlight = false;
}

bool CRTDbgCmdSender::getMsgToSend(rt::SRTMsgToSend& msg) {
    os::Lock lock(_lock);
    if (_queue.empty()) return false;
    // The entry is copied and stays in the queue; onCommandAcked removes it.
    msg = _queue.front();
    _inFlight = true;
    return true;
}

void CRTDbgCmdSender::logSent(const rt::CmdId& id) {
    logs::get(logs::Virtrt) << logs::Info << "[sent.dbg] " << id << std::endl;
}

rt::CRTMsgSource::Check CRTDbgCmdSender::checkCurrentCommand(rt::CmdId&, int&) {
    os::Lock lock(_lock);
    // A reset lowers the flag, so a command from before the reset is cancelled here.
    return _inFlight ? Check::Keep : Check::Cancel;
}

// A command displaced before its acknowledgement stays first and is offered again.
void CRTDbgCmdSender::onCommandAcked(const rt::CmdId&) {
    os::Lock lock(_lock);
    if (_inFlight && !_queue.empty()) _queue.pop_front();
    _inFlight = false;
}

void CRTDbgCmdSender::reset(const rt::SRTPartner&) {
    os::Lock lock(_lock);
    _queue.clear();
    _inFlight = false;
}

CRTDbgCmdRcv& CRTDbgCmdRcv::instance() {
    static CRTDbgCmdRcv receiver;
    return receiver;
}

void CRTDbgCmdRcv::registerUnit(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this);
}

bool CRTDbgCmdRcv::process(const rt::CmdId& id) {
    constexpr std::uint8_t kDebugCommand = 231;
    if (id.code() != kDebugCommand) return false;
    const std::uint32_t field = id.value24();
    // The division is in floating point: a field of 1536 sets the scale to 1.5.
    if (field != 0 && TrainEmu::isActive()) os::setTimeScale(field / CRTDbgCmdSender::kScaleFactor);
    return true;
}

// --- emulator synchronisation ---

CRTEmySender& CRTEmySender::instance() {
    static CRTEmySender sender;
    return sender;
}

void CRTEmySender::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this);
}

bool CRTEmySender::getMsgToSend(rt::SRTMsgToSend& msg) {
    if (protocolVersion() < kFirstVersion || !TrainEmu::isActive()) return false;
    {
        os::Lock lock(_lock);
        // The time of the last sending starts at minus infinity, so the first message does not
        // wait for a period to pass.
        if (os::timeSince(_lastSent) <= kPeriod) return false;
    }
    if (!_sample(msg.id)) return false;
    msg.priority = kPriority;
    msg.pendingPriority = kWaitPriority;
    return true;
}

bool CRTEmySender::_sample(rt::CmdId& id) {
    id = rt::makeCmdId(rt::Cmd::EmulatorXV);
    return id.setSpeedDistance(sensors::dps::v(), sensors::dps::x());
}

void CRTEmySender::logSent(const rt::CmdId& id) {
    log() << logs::Trace << "[sync.sent.e] " << id << std::endl;
    os::Lock lock(_lock);
    // The period runs from here, not from getMsgToSend: a message that was offered but not handed
    // over does not use it up.
    _lastSent = os::time();
    _sampledAt = _lastSent;
}

rt::CRTMsgSource::Check CRTEmySender::checkCurrentCommand(rt::CmdId& id, int&) {
    os::Lock lock(_lock);
    if (os::timeSince(_sampledAt) <= kPeriod) return Check::Keep;
    rt::CmdId present;
    // When the present values do not fit the message, the waiting one is withdrawn, not repeated
    // with its old speed.
    if (!_sample(present)) return Check::Cancel;
    id = present;
    _sampledAt = os::time();
    return Check::Replace;
}

CRTEmyRcv& CRTEmyRcv::instance() {
    static CRTEmyRcv receiver;
    return receiver;
}

void CRTEmyRcv::registerUnit(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this);
}

bool CRTEmyRcv::process(const rt::CmdId& id) {
    if (id.code() != static_cast<std::uint8_t>(rt::Cmd::EmulatorXV)) return false;
    log() << logs::Trace << "[sync.recv.e] " << id << std::endl;
    if (!TrainEmu::isActive()) return true;

    // With a received distance of 1500, a master record of 200 and a zero of 100, x is 1200. A
    // present coordinate of 1260 is then corrected, while 1230 is left alone.
    const double x = id.distance() - rt::CTrainRT::slave().masterRecord().distance - CRTSautDbZero::instance().zero();
    const double present = sensors::dps::x();
    if (std::abs(present - x) > kTolerance) {
        // Uses the coordinate read before setX, since the objects need both the old and the new
        // position.
        storage::updateRailwayObjects(util::toInt<int>(present), util::toInt<int>(x));
        sensors::dps::setX(x, false);
        // The emulator gives its own coordinate anew at each step: the emulated train is moved with it.
        TrainEmu::trainEmulator().setX(x);
    }
    // The speed is taken from each message, even when the coordinate is within the tolerance.
    TrainEmu::trainEmulator().setV(id.speed());
    return true;
}

}  // namespace links
