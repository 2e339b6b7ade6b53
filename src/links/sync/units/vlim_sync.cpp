/*
 * Passes two speed values from the sending to the receiving train: the maximum speed, and the next
 * limit with its position. The maximum goes out only when its parameter is marked as changed. The
 * next limit is also recomputed at every poll and sent when it differs from the pair last
 * acknowledged. On the other side the maximum is written to the limit storage and the curves are
 * recalculated, while the next limit is just kept under a lock for readers.
 */
#include "links/sync/units/vlim_sync.h"

#include <algorithm>
#include <exception>
#include <ostream>

#include "facades/sensors.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "links/sync/sync_unit.h"
#include "links/sync/units/wire.h"
#include "rt/communicators/master_communicator.h"
#include "rt/role.h"
#include "storage/limits/vlims.h"

namespace links {

using wire::log;
using wire::recvMgr;
using wire::sendMgr;

namespace {

// The parameter numbers double as command codes: both receivers compare id.code() with them.
constexpr int kMaxParam = CRTMaxVlimSender::kParam.id;
constexpr int kNextParam = CRTNextVlimSender::kParam.id;

/// The master communicator keeps its exchange fast while a next-limit change is on its way.
void endNextVlimWindow() {
    // The role test keeps other roles from touching the master communicator.
    if (rt::isMaster()) rt::CRTMasterCommunicator::instance().onNextVLimSynchronized();
}

}  // namespace

// --- maximum speed ---

CRTMaxVlimSender& CRTMaxVlimSender::instance() {
    static CRTMaxVlimSender sender;
    return sender;
}

void CRTMaxVlimSender::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this);
    sendMgr().addParam(kParam);
}

void CRTMaxVlimSender::markChanged() {
    sendMgr().setChanged(kMaxParam, true);
}

bool CRTMaxVlimSender::getMsgToSend(rt::SRTMsgToSend& msg) {
    if (protocolVersion() < kFirstSyncVersion || !sendMgr().isChanged(kMaxParam)) return false;
    // The mark is set before the maximum is read, so a change after the reading is noticed by
    // checkCurrentCommand() and leads to a new message.
    sendMgr().setSending(kMaxParam);
    // Whole metres per second, as the partner reads it.
    msg.id = rt::makeCmdId(rt::Cmd::SyncMaxVlim, wire::nearestLowByte(storage::vlims::getMaxVLim()));
    msg.priority = kPriority;
    msg.pendingPriority = kWaitPriority;
    return true;
}

void CRTMaxVlimSender::logSent(const rt::CmdId& id) {
    log() << logs::Info << "[sync.maxvlim.sent] " << id << std::endl;
}

rt::CRTMsgSource::Check CRTMaxVlimSender::checkCurrentCommand(rt::CmdId&, int&) {
    // A new change during sending takes the parameter out of the sending state; the old value is
    // then withdrawn.
    return sendMgr().isSending(kMaxParam) ? Check::Keep : Check::Cancel;
}

void CRTMaxVlimSender::onCommandAcked(const rt::CmdId&) {
    sendMgr().setSynchronized(kMaxParam);
}

CRTMaxVlimRcv& CRTMaxVlimRcv::instance() {
    static CRTMaxVlimRcv receiver;
    return receiver;
}

void CRTMaxVlimRcv::registerUnit(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this);
    recvMgr().addParam(CRTMaxVlimSender::kParam);
}

bool CRTMaxVlimRcv::process(const rt::CmdId& id) {
    if (id.code() != kMaxParam) return false;
    log() << logs::Info << "[sync.maxvlim.recv] " << id << std::endl;
    recvMgr().onReceived(kMaxParam);
    // The route database refuses 0 and keeps its maximum; the curves are recomputed all the same.
    storage::vlims::setMaxVLim(id.bytes[1]);
    storage::recalcIntegratorCurves(false, 0.0, 0.0);
    return true;
}

// --- next limit ---

CRTNextVlimSender& CRTNextVlimSender::instance() {
    static CRTNextVlimSender sender;
    return sender;
}

void CRTNextVlimSender::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this);
    sendMgr().addParam(kParam);
}

// There are three outcomes: a limit found gives its speed and start, none found gives
// kNoLimitAhead at 0, and a failed query gives 0 at 0. The exception stops here, so the channel's
// poll goes on.
void CRTNextVlimSender::current(double& speed, double& x) {
    speed = kNoLimitAhead;
    x = 0.0;
    // Without limits, or when the query fails, the prepared element goes out: 0 km/h at 0 (display only).
    storage::vlims::elem next{0.0, 0.0, 0, 0.0, true};
    try {
        next = storage::vlims::findElemNextToCoord(sensors::dps::x(), true);
    } catch (const std::exception& e) {
        log() << logs::Warn << "[sync.nextvlim] Next vlim query failed: " << e.what() << std::endl;
        next = {0.0, 0.0, 0, 0.0, true};
    }
    if (next.found) {
        // A limit above the general maximum is of no use to the partner: with a maximum of 25 m/s
        // and a next limit of 33, 25 is sent.
        speed = std::min(storage::vlims::getMaxVLim(), next.vel);
        x = next.begin;
    }
    speed = std::max(speed, 0.0);
    x = std::max(x, 0.0);
}

bool CRTNextVlimSender::getMsgToSend(rt::SRTMsgToSend& msg) {
    const int version = protocolVersion();
    if (version < kFirstVersion) return false;
    double v = 0.0, x = 0.0;
    // The query runs before the lock is taken, so readers of the sent and acknowledged pairs don't
    // wait for the storage.
    current(v, x);
    {
        os::Lock lock(_lock);
        // Any of three reasons is enough: a marked change, a pair that differs from the
        // acknowledged one, or, for partners below kFirstSyncVersion, the refresh time since the
        // last acknowledgement.
        const bool send = sendMgr().isChanged(kNextParam) ||
                          (version < kFirstSyncVersion && os::timeSince(_ackTime) >= kRefresh) || v != _ackedV ||
                          x != _ackedX;
        if (send) {
            msg.id = rt::makeCmdId(rt::Cmd::SyncNextVlim);
            // A pair that can't be encoded leaves the sent values and the parameter's state
            // untouched, so the next poll tries again.
            if (!msg.id.setSpeedDistance(v, x)) return false;
            // The unrounded values are kept, because later comparisons are made with fresh results
            // of current() and not with the encoded ones; rounded values would look like a change
            // every time.
            _sentV = v;
            _sentX = x;
        }
        if (!send) {
            // With nothing left to send, the fast exchange can end even though no acknowledgement
            // came in this round.
            endNextVlimWindow();
            return false;
        }
    }
    sendMgr().setSending(kNextParam);
    msg.priority = kPriority;
    msg.pendingPriority = kWaitPriority;
    return true;
}

void CRTNextVlimSender::logSent(const rt::CmdId& id) {
    log() << logs::Debug << "[sync.nextvlim.sent] " << id << std::endl;
}

// The limit can move on without anyone marking a change, so the pair is computed again here. If it
// differs from the sent one, the parameter is marked and the message cancelled, and the next poll
// builds a new one.
rt::CRTMsgSource::Check CRTNextVlimSender::checkCurrentCommand(rt::CmdId&, int&) {
    if (!sendMgr().isSending(kNextParam)) return Check::Cancel;
    double v = 0.0, x = 0.0;
    current(v, x);
    bool moved = false;
    {
        os::Lock lock(_lock);
        moved = v != _sentV || x != _sentX;
    }
    if (!moved) return Check::Keep;
    log() << logs::Debug << "[sync.nextvlim] Next vlim changed during sending" << std::endl;
    sendMgr().setChanged(kNextParam, false);
    return Check::Cancel;
}

void CRTNextVlimSender::onCommandAcked(const rt::CmdId&) {
    sendMgr().setSynchronized(kNextParam);
    {
        os::Lock lock(_lock);
        // The acknowledgement confirms what was sent, not what holds now. If the limit has moved
        // since, the next poll sees the difference and sends again.
        _ackedV = _sentV;
        _ackedX = _sentX;
        _ackTime = os::time();
    }
    // Called after the lock is released, so the communicator is not entered with _lock held.
    endNextVlimWindow();
}

CRTNextVlimRcv& CRTNextVlimRcv::instance() {
    static CRTNextVlimRcv receiver;
    return receiver;
}

void CRTNextVlimRcv::registerUnit(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this);
    recvMgr().addParam(CRTNextVlimSender::kParam);
}

void CRTNextVlimRcv::get(double& speed, double& x) {
    // Both values are copied under one lock, so they come from the same command.
    os::Lock lock(_lock);
    speed = _speed;
    x = _x;
}

bool CRTNextVlimRcv::process(const rt::CmdId& id) {
    if (id.code() != kNextParam) return false;
    log() << logs::Debug << "[sync.nextvlim.recv] " << id << std::endl;
    recvMgr().onReceived(kNextParam);
    os::Lock lock(_lock);
    // Speed and position are replaced together, so get() can't return a mixture of two commands.
    _speed = id.speed();
    _x = id.distance();
    return true;
}

}  // namespace links
