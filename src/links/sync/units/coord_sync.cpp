/*
 * Keeps a slave's coordinate in step with the master's and exchanges motor currents between both
 * ends. The coordinate sender goes through the send manager's states: changed, sending when a
 * command is offered, synchronised when it is acknowledged; its own fields add the triggers for
 * distance and for moving off. The receiver turns the master's coordinate into its own with the
 * distance kept in the train make-up, which must be set first. The currents bypass the managers
 * and are paced by the time of the last acknowledgement, with a flag that stops the repetition of
 * zeros.
 */
#include "links/sync/units/coord_sync.h"

#include <cmath>
#include <ostream>

#include "integrator/train/coach.h"
#include "integrator/train/train.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "links/sync/saut_db_zero.h"
#include "links/sync/sync_unit.h"
#include "links/sync/units/wire.h"
#include "rt/messages/train_make_up.h"
#include "rt/role.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"

namespace links {

using wire::log;
using wire::recvMgr;
using wire::sendMgr;

namespace {

constexpr int kParamId = CRTCoordSender::kParam.id;
constexpr int kMaxCurrent = 4095;  // A: 12 bits

}  // namespace

// --- the master's coordinate sender ---

CRTCoordSender& CRTCoordSender::instance() {
    static CRTCoordSender sender;
    return sender;
}

void CRTCoordSender::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this, this);
    sendMgr().addParam(kParam);
}

void CRTCoordSender::markChanged() {
    sendMgr().setChanged(kParamId, true);
}

bool CRTCoordSender::encode(double x, int version, rt::CmdId& id) {
    // Below protocol 8 the slave derives its distance from the master's share of the train.
    const int coaches = version < kFirstSyncVersion ? integrator::train::single().getUslVagonCount() : 0;
    // Built in a local, so a failed encoding leaves the caller's command untouched;
    // checkCurrentCommand() relies on this when it answers Keep.
    rt::CmdId encoded = rt::makeCmdId(rt::Cmd::SyncCoord);
    if (!encoded.setCoordinate(x, static_cast<std::uint8_t>(coaches & 0xFF))) return false;
    id = encoded;
    return true;
}

bool CRTCoordSender::getMsgToSend(rt::SRTMsgToSend& msg) {
    const int version = protocolVersion();
    if (version < kFirstVersion) return false;
    const double x = sensors::dps::x();
    const double v = sensors::dps::v();
    {
        os::Lock lock(_lock);
        // The flag stays set until an acknowledgement or a reset, so the start of a run is offered
        // again if its first command is never acknowledged.
        if (v == 0.0) _standstillSeen = true;
        const bool movedOff = v != 0.0 && _standstillSeen;
        // Any one of the three triggers is enough. The distance test is strict: after an
        // acknowledgement at 12000 m, 17000 m does not send yet, while 17001 m does.
        if (!sendMgr().isChanged(kParamId) && !(std::abs(_lastSyncedX - x) > kResendDistance) && !movedOff)
            return false;
    }
    // Encoding comes before setSending(), so an invalid coordinate does not mark the parameter as
    // being sent.
    if (!encode(x, version, msg.id)) {
        log() << logs::Warn << "[sync.coord.sent] Invalid coordinate " << x << std::endl;
        return false;
    }
    sendMgr().setSending(kParamId);
    msg.priority = kPriority;
    msg.pendingPriority = kWaitPriority;
    return true;
}

void CRTCoordSender::logSent(const rt::CmdId& id) {
    log() << logs::Trace << "[sync.coord.sent] " << id << std::endl;
}

// Every repetition carries the coordinate of the moment.
rt::CRTMsgSource::Check CRTCoordSender::checkCurrentCommand(rt::CmdId& id, int&) {
    // Once the manager no longer counts the parameter as being sent, the command in hand is
    // withdrawn.
    if (!sendMgr().isSending(kParamId)) return Check::Cancel;
    return encode(sensors::dps::x(), protocolVersion(), id) ? Check::Replace : Check::Keep;
}

void CRTCoordSender::onCommandAcked(const rt::CmdId&) {
    sendMgr().setSynchronized(kParamId);
    os::Lock lock(_lock);
    _lastSyncedX = sensors::dps::x();
    // If the train is still standing, the next request sees zero speed and sets the flag again, so
    // a later start is still noticed.
    _standstillSeen = false;
}

void CRTCoordSender::reset(const rt::SRTPartner&) {
    os::Lock lock(_lock);
    // The far-off value makes the distance trigger fire for ordinary coordinates, so a new
    // connection gets the coordinate even if nothing marked it as changed.
    _lastSyncedX = kNotSynced;
    _standstillSeen = false;
}

// --- the slave's coordinate receiver ---

CRTCoordRcv& CRTCoordRcv::instance() {
    static CRTCoordRcv receiver;
    return receiver;
}

void CRTCoordRcv::registerUnit(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this);
    recvMgr().addParam(CRTCoordSender::kParam);
    sensors::alsn::addListener(this);
}

void CRTCoordRcv::needSync() {
    recvMgr().needSync(kParamId, false);
}

bool CRTCoordRcv::process(const rt::CmdId& id) {
    if (id.code() != kParamId) return false;
    log() << logs::Trace << "[sync.coord.recv] " << id << std::endl;

    rt::CTrainRT& makeUp = rt::CTrainRT::slave();
    // This has to run before the coordinate is worked out below, which reads the distance back
    // from the make-up.
    if (protocolVersion() < kFirstSyncVersion) {
        // From protocol 8 the train's composition unit gives the distance.
        const double offset = id.tag() * Train::kConditionalCoach + integrator::train::single().getLoco().getLength();
        if (makeUp.masterRecord().distance != offset) makeUp.setMasterDistance(offset);
    }
    recvMgr().onReceived(kParamId);

    // Never into the stretch before the route's start.
    const double lowest = storage::dataBaselengthPre() / 2.0;
    // A received 120000 m with a distance of 900 m and a zero offset of 50 m gives 119050 m. Only
    // the lower end is limited, by std::max.
    const double x = id.coordinate() - makeUp.masterRecord().distance - CRTSautDbZero::instance().zero();
    kernel::setCoord(std::max(x, lowest), false);
    return true;
}

void CRTCoordRcv::onSensorEvent(int code) {
    // The event tells only that the signal changed, so the light is read to single out white.
    if (code == static_cast<int>(sensors::SensorEvent::CabSignalChanged) &&
        sensors::alsn::light() == sensors::alsn::White)
        needSync();
}

// --- the currents ---

Currents Currents::of(double armature, double field) {
    // The sign of the armature current is dropped, while a negative field current becomes 0:
    // -812.4 A and -3 A give 812 and 0.
    return {wire::nearestIn(std::abs(armature), 0, kMaxCurrent), wire::nearestIn(field, 0, kMaxCurrent)};
}

Currents Currents::of(const rt::CmdId& id) {
    return {id.bytes[1] | ((id.bytes[2] & 0x0F) << 8), (id.bytes[2] >> 4) | (id.bytes[3] << 4)};
}

rt::CmdId Currents::command() const {
    // Byte 2 holds the top four bits of the armature current and the low four of the field
    // current. 812 A (0x32C) and 301 A (0x12D) give 0x2C, 0xD3 and 0x12.
    return rt::makeCmdId(rt::Cmd::PresentCurrents, static_cast<std::uint8_t>(armature & 0xFF),
                         static_cast<std::uint8_t>(((armature >> 8) & 0x0F) | ((field & 0x0F) << 4)),
                         static_cast<std::uint8_t>((field >> 4) & 0xFF));
}

namespace {

Currents presentCurrents() {
    return Currents::of(sensors::current::IarmMax(), sensors::current::IfldMax());
}

}  // namespace

CRTCurrentsSender& CRTCurrentsSender::instance() {
    static CRTCurrentsSender sender;
    return sender;
}

void CRTCurrentsSender::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this, this);
}

bool CRTCurrentsSender::getMsgToSend(rt::SRTMsgToSend& msg) {
    // The master's priorities; a slave keeps one command in the queue, urgent once the last acknowledgement is old.
    constexpr int kMasterPriority = 45, kMasterWaitPriority = 60;
    constexpr int kLatePriority = 60, kLateWaitPriority = 80;
    constexpr int kRecentPriority = 2, kRecentWaitPriority = 2;

    if (protocolVersion() < kFirstVersion) return false;
    os::Lock lock(_lock);
    const bool recent = os::timeSince(_lastAck) <= kPacing;
    // Only a slave gets past this point soon after an acknowledgement, and it then offers its
    // command at the lowest priority below.
    if (!rt::isSlave() && recent) return false;
    // The partner already has the zeros.
    if (_zeroAcked && sensors::current::IarmMax() == 0.0 && sensors::current::IfldMax() == 0.0) return false;

    const Currents present = presentCurrents();
    msg.id = present.command();
    // This uses the rounded values, whereas the check above uses the raw ones: 0.3 A is sent as
    // zero, yet keeps being offered because the sensor does not read exactly 0.
    _zeroInHand = present.isZero();
    if (rt::isMaster()) {
        msg.priority = kMasterPriority;
        msg.pendingPriority = kMasterWaitPriority;
    } else if (!recent) {
        msg.priority = kLatePriority;
        msg.pendingPriority = kLateWaitPriority;
    } else {
        msg.priority = kRecentPriority;
        msg.pendingPriority = kRecentWaitPriority;
    }
    return true;
}

void CRTCurrentsSender::logSent(const rt::CmdId& id) {
    log() << logs::Trace << "[sent.i] " << id << std::endl;
}

rt::CRTMsgSource::Check CRTCurrentsSender::checkCurrentCommand(rt::CmdId& id, int&) {
    const Currents present = presentCurrents();
    id = present.command();
    os::Lock lock(_lock);
    // The flag is only cleared here, never set. If the first copy carried 40 A and a repetition
    // carries 0, the acknowledgement may belong to either, so it does not count as acknowledged
    // zeros and they are sent afresh.
    if (!present.isZero()) _zeroInHand = false;
    return Check::Replace;
}

void CRTCurrentsSender::onCommandAcked(const rt::CmdId&) {
    os::Lock lock(_lock);
    _lastAck = os::time();
    _zeroAcked = _zeroInHand;
}

void CRTCurrentsSender::reset(const rt::SRTPartner&) {
    os::Lock lock(_lock);
    // The time of the last acknowledgement is kept, so the master's pause still applies across a
    // reset.
    _zeroAcked = false;
}

CRTCurrentsRcv& CRTCurrentsRcv::instance() {
    static CRTCurrentsRcv receiver;
    return receiver;
}

void CRTCurrentsRcv::registerUnit(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this);
}

double CRTCurrentsRcv::armatureCurrent() {
    os::Lock lock(_lock);
    return _partner.armature;
}

double CRTCurrentsRcv::fieldCurrent() {
    os::Lock lock(_lock);
    return _partner.field;
}

bool CRTCurrentsRcv::process(const rt::CmdId& id) {
    if (id.code() != static_cast<std::uint8_t>(rt::Cmd::PresentCurrents)) return false;
    os::Lock lock(_lock);
    // Both currents are replaced under one lock, but the getters lock separately and may straddle
    // two messages.
    _partner = Currents::of(id);
    return true;
}

}  // namespace links
