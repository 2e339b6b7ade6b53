/*
 * Carries the controller's four driving set-points to the partner train in two commands, one for
 * the three currents and one for the force. A sync call only marks a parameter as changed in the
 * send manager. When the channel polls the matching source, it reads the controller at that
 * moment, and the acknowledgement closes the cycle. The receiver turns the bytes back into amperes
 * and newtons in a copy guarded by its own lock, using the same step constants as the sender.
 */
#include "links/sync/units/setpoint_sync.h"

#include <ostream>

#include "facades/controller.h"
#include "kernel/sync/lock.h"
#include "links/sync/sync_unit.h"
#include "links/sync/units/wire.h"

namespace links {

using wire::log;
using wire::recvMgr;
using wire::sendMgr;

namespace {

// One byte carries the number of steps, so 2550 A (255 steps) is the largest current that arrives
// unchanged.
constexpr double kCurrentStep = 10.0;   // A
constexpr double kForceStep = 10000.0;  // N

}  // namespace

Setpoints Setpoints::present() {
    // The values are matched to the fields by position, so this order must follow the declaration
    // order in Setpoints.
    return {controller::getIUst(), controller::getIUstStart(), controller::getIUstDangerous(),
            controller::driverForceLimit()};
}

rt::CmdId Setpoints::currentsCommand() const {
    // With the defaults 1000, 950 and 1200 A the bytes are 100, 95 and 120, in the order in which
    // process() reads bytes 1 to 3.
    return rt::makeCmdId(rt::Cmd::SyncCurrentSetpoints, wire::nearestLowByte(iUst / kCurrentStep),
                         wire::nearestLowByte(iUstStart / kCurrentStep), wire::nearestLowByte(iUstMax / kCurrentStep));
}

rt::CmdId Setpoints::forceCommand() const {
    // The force sits in the second payload byte, where process() expects it; 900000 N goes out as
    // 90.
    return rt::makeCmdId(rt::Cmd::SyncTractionSetpoints, 0, wire::nearestLowByte(fMax / kForceStep), 0);
}

// --- the sender pair ---

CRTUstavkaSender& CRTUstavkaSender::instance() {
    static CRTUstavkaSender sender;
    return sender;
}

void CRTUstavkaSender::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, _currents);
    registerSender(communicator, _force);
    sendMgr().addParam(kCurrentsParam);
    sendMgr().addParam(kForceParam);
}

void CRTUstavkaSender::syncIUst() {
    // The three currents share one parameter, so a change of any of them sends all three again.
    sendMgr().setChanged(kCurrentsParam.id, true);
}
void CRTUstavkaSender::syncIUstStart() {
    sendMgr().setChanged(kCurrentsParam.id, true);
}
void CRTUstavkaSender::syncIUstDangerous() {
    sendMgr().setChanged(kCurrentsParam.id, true);
}
void CRTUstavkaSender::syncTrUst() {
    sendMgr().setChanged(kForceParam.id, true);
}

void CRTUstavkaSender::syncIUstElBrAsI() {
    log() << logs::Debug << "CRTUstavkaSender::syncIUstElBrAsI unimplemented" << std::endl;
}
void CRTUstavkaSender::syncUBAUMax() {
    log() << logs::Warn << "CRTUstavkaSender::syncUBAUMax unimplemented" << std::endl;
}

bool CRTUstavkaSender::Source::getMsgToSend(rt::SRTMsgToSend& msg) {
    if (protocolVersion() < kFirstSyncVersion || !sendMgr().isChanged(_param.id)) return false;
    // The parameter is marked as sending before the controller is read. A change that comes after
    // the reading then clears the mark again, and checkCurrentCommand() cancels the outdated
    // message.
    sendMgr().setSending(_param.id);
    const Setpoints present = Setpoints::present();
    msg.id = _param.id == kCurrentsParam.id ? present.currentsCommand() : present.forceCommand();
    msg.priority = kPriority;
    msg.pendingPriority = kWaitPriority;
    return true;
}

void CRTUstavkaSender::Source::logSent(const rt::CmdId& id) {
    log() << logs::Info << _tag << id << std::endl;
}

// A change in flight cleared `sending`: the newer values follow.
rt::CRTMsgSource::Check CRTUstavkaSender::Source::checkCurrentCommand(rt::CmdId&, int&) {
    return sendMgr().isSending(_param.id) ? Check::Keep : Check::Cancel;
}

void CRTUstavkaSender::Source::onCommandAcked(const rt::CmdId&) {
    sendMgr().setSynchronized(_param.id);
}

// --- the receiver ---

CRTUstavkiRcv& CRTUstavkiRcv::instance() {
    static CRTUstavkiRcv receiver;
    return receiver;
}

void CRTUstavkiRcv::registerUnit(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this);
    recvMgr().addParam(CRTUstavkaSender::kCurrentsParam);
    recvMgr().addParam(CRTUstavkaSender::kForceParam);
}

double CRTUstavkiRcv::iUst() {
    // Each getter locks for one value only, so two getters called in turn may straddle a new
    // report.
    os::Lock lock(_lock);
    return _reported.iUst;
}
double CRTUstavkiRcv::iUstStart() {
    os::Lock lock(_lock);
    return _reported.iUstStart;
}
double CRTUstavkiRcv::iUstMax() {
    os::Lock lock(_lock);
    return _reported.iUstMax;
}
double CRTUstavkiRcv::fMax() {
    os::Lock lock(_lock);
    return _reported.fMax;
}

bool CRTUstavkiRcv::process(const rt::CmdId& id) {
    switch (static_cast<rt::Cmd>(id.code())) {
        case rt::Cmd::SyncCurrentSetpoints: {
            log() << logs::Info << "[recv.ust.sync.i] " << id << std::endl;
            recvMgr().onReceived(CRTUstavkaSender::kCurrentsParam.id);
            // The three currents are replaced under one lock; byte 95 becomes 950 A again.
            os::Lock lock(_lock);
            _reported.iUst = id.bytes[1] * kCurrentStep;
            _reported.iUstStart = id.bytes[2] * kCurrentStep;
            _reported.iUstMax = id.bytes[3] * kCurrentStep;
            return true;
        }
        case rt::Cmd::SyncTractionSetpoints: {
            log() << logs::Info << "[recv.ust.sync.tr] " << id << std::endl;
            recvMgr().onReceived(CRTUstavkaSender::kForceParam.id);
            os::Lock lock(_lock);
            _reported.fMax = id.bytes[2] * kForceStep;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace links
