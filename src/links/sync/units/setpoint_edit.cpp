/*
 * Holds the driver's set-point edits in slots, sends them to the slave and applies them there. A
 * setter converts the value to a raw count of steps, marks the slot pending and urges the links to
 * send; the channel then collects pending slots into a command. A slot's pending flag lasts until
 * acknowledgement or time-out, while its sent flag ties the value to the command in flight, so
 * that a newer edit is told apart from the one being carried. Getters return the edit while it is
 * fresh and otherwise the slave's report. There is no timer: time-outs are noticed when a slot is
 * next examined.
 */
#include "links/sync/units/setpoint_edit.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/virtrt.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/runtime_check.h"
#include "kernel/util/to_int.h"
#include "links/sync/sync_unit.h"
#include "links/sync/units/setpoint_sync.h"
#include "links/sync/units/wire.h"
#include "rt/communicators/communicator.h"
#include "rt/communicators/master_communicator.h"
#include "rt/role.h"

namespace links {

using wire::log;

namespace {

constexpr double kCurrentStep = 10.0;   // A
constexpr double kForceStep = 10000.0;  // N
// Loops over this range also pass 4, which has a slot but no name in UstId.
constexpr int kFirstId = static_cast<int>(UstId::IUst);
constexpr int kLastId = static_cast<int>(UstId::FMax);

// The raw unit is one step: 450 A gives 45, and 300000 N gives 30. The receiver multiplies by the
// same steps, so both ends must agree on them.
int rawOf(double value, double step) {
    return util::toInt<int>(value / step);
}

}  // namespace

CRTUstEdit& CRTUstEdit::instance() {
    static CRTUstEdit editor;
    return editor;
}

void CRTUstEdit::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this, this);
}

// Ids start at 1 and the array at 0, so id 5 is found at index 4. None has no slot and fails the
// check, so callers must filter out 0.
CRTUstEdit::Slot& CRTUstEdit::_slot(int id) {
    KELVO_CHECK(id > static_cast<int>(UstId::None));
    KELVO_CHECK(id < static_cast<int>(UstId::Count));
    return _slots[static_cast<std::size_t>(id - kFirstId)];
}

// Has to run before the flags of a slot are relied on. The time of the edit is left as it is, and
// being older than the freshness limit it cannot make the dropped value appear fresh.
void CRTUstEdit::_checkTimeout(int id) {
    Slot& slot = _slot(id);
    if ((slot.pending || slot.sent) && os::timeSince(slot.setTime) > kEditTimeout) {
        log() << logs::Info << "[ust.set] Timeout for " << id << std::endl;
        slot.pending = false;
        slot.sent = false;
    }
}

bool CRTUstEdit::_isFresh(int id) {
    _checkTimeout(id);
    const Slot& slot = _slot(id);
    // An edit acknowledged after 1 s is still shown until 3 s, which gives the slave's report time
    // to arrive. One without an acknowledgement is shown at 7 s but no longer at 11 s.
    return slot.pending || os::timeSince(slot.setTime) < kFreshness;
}

// A value that is not a number is no edit: it would reach the slave as 0.
void CRTUstEdit::setIUst(double value) {
    if (std::isfinite(value)) setUst(UstId::IUst, rawOf(value, kCurrentStep));
}
void CRTUstEdit::setIUstStart(double value) {
    if (std::isfinite(value)) setUst(UstId::IUstStart, rawOf(value, kCurrentStep));
}
void CRTUstEdit::setIUstMax(double value) {
    if (std::isfinite(value)) setUst(UstId::IUstMax, rawOf(value, kCurrentStep));
}
void CRTUstEdit::setFMax(double value) {
    if (std::isfinite(value)) setUst(UstId::FMax, rawOf(value, kForceStep));
}

void CRTUstEdit::setUst(UstId id, int raw) {
    {
        os::Lock lock(_lock);
        Slot& slot = _slot(static_cast<int>(id));
        slot.raw = raw;
        slot.setTime = os::time();
        slot.pending = true;
        // The command in flight carries the older value. Lowering this flag makes
        // checkCurrentCommand cancel it and keeps a late acknowledgement from clearing the new
        // edit.
        slot.sent = false;
    }
    // Outside the lock: the links take their own.
    if (rt::CRTCommunicator* communicator = rt::communicator(); communicator != nullptr)
        communicator->sendAsSoonAsPossible();
    if (rt::isMaster()) rt::CRTMasterCommunicator::instance().onUstEdit();
}

// Leaves the value untouched when it returns false, and the getters then turn to the report.
bool CRTUstEdit::_freshValue(UstId id, double& value) {
    os::Lock lock(_lock);
    const int n = static_cast<int>(id);
    if (!_isFresh(n)) return false;
    value = _slot(n).raw * (id == UstId::FMax ? kForceStep : kCurrentStep);
    return true;
}

double CRTUstEdit::iUst() {
    double value = 0.0;
    return _freshValue(UstId::IUst, value) ? value : CRTUstavkiRcv::instance().iUst();
}
double CRTUstEdit::iUstStart() {
    double value = 0.0;
    return _freshValue(UstId::IUstStart, value) ? value : CRTUstavkiRcv::instance().iUstStart();
}
double CRTUstEdit::iUstMax() {
    double value = 0.0;
    return _freshValue(UstId::IUstMax, value) ? value : CRTUstavkiRcv::instance().iUstMax();
}
double CRTUstEdit::fMax() {
    double value = 0.0;
    return _freshValue(UstId::FMax, value) ? value : CRTUstavkiRcv::instance().fMax();
}

bool CRTUstEdit::anyPending() {
    os::Lock lock(_lock);
    for (int id = kFirstId; id <= kLastId; ++id) {
        // Comes before the test, so that an edit past its time-out is not counted as waiting.
        _checkTimeout(id);
        if (_slot(id).pending) return true;
    }
    return false;
}

bool CRTUstEdit::getMsgToSend(rt::SRTMsgToSend& msg) {
    constexpr std::size_t kPerCommand = 2;
    os::Lock lock(_lock);
    std::vector<int> ids;
    // Takes the lowest pending ids first. With 1, 2 and 5 pending, 1 and 2 go together and 5 waits
    // until they are acknowledged or time out.
    for (int id = kFirstId; id <= kLastId && ids.size() < kPerCommand; ++id) {
        _checkTimeout(id);
        if (_slot(id).pending) ids.push_back(id);
    }
    if (ids.empty()) return false;
    // Remembered because the later check and acknowledgement look up the carried edits here, not
    // in the command itself.
    _sentIds = ids;
    for (const int id : ids) _slot(id).sent = true;

    // Zero marks the second place as empty. The first id fills the low four bits and the second
    // the high four: 450 A for id 1 and 300000 N for id 5 give the bytes 0x51, 45 and 30.
    const int second = ids.size() > 1 ? ids[1] : 0;
    msg.id = rt::makeCmdId(rt::Cmd::SetpointChange, static_cast<std::uint8_t>(ids[0] | (second << 4)),
                           static_cast<std::uint8_t>(_slot(ids[0]).raw & 0xFF),
                           static_cast<std::uint8_t>(second != 0 ? _slot(second).raw & 0xFF : 0));
    msg.priority = kPriority;
    msg.pendingPriority = kWaitPriority;
    return true;
}

void CRTUstEdit::logSent(const rt::CmdId& id) {
    log() << logs::Info << "[ust.set] " << id << std::endl;
}

// A newer edit or a time-out of a carried id makes the command obsolete.
rt::CRTMsgSource::Check CRTUstEdit::checkCurrentCommand(rt::CmdId&, int&) {
    os::Lock lock(_lock);
    bool obsolete = false;
    for (const int id : _sentIds) {
        _checkTimeout(id);
        if (!_slot(id).sent) obsolete = true;
    }
    return obsolete ? Check::Cancel : Check::Keep;
}

void CRTUstEdit::onCommandAcked(const rt::CmdId&) {
    os::Lock lock(_lock);
    for (const int id : _sentIds) {
        Slot& slot = _slot(id);
        // If 45 was sent and the driver has since set 50, the flag is down and the acknowledgement
        // of 45 leaves 50 pending.
        if (slot.sent) {
            slot.pending = false;
            slot.sent = false;
        }
    }
}

void CRTUstEdit::reset(const rt::SRTPartner&) {
    os::Lock lock(_lock);
    // A default slot has an edit time of minus infinity, so the getters return to the report at
    // once. The sent flags are lowered too, which cancels a command that still waits.
    _slots.fill(Slot{});
}

// --- the slave's receiver ---

CRTUstEditRcv& CRTUstEditRcv::instance() {
    static CRTUstEditRcv receiver;
    return receiver;
}

void CRTUstEditRcv::registerUnit(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this);
}

bool CRTUstEditRcv::process(const rt::CmdId& id) {
    if (id.code() != static_cast<std::uint8_t>(rt::Cmd::SetpointChange)) return false;
    log() << logs::Info << "[set.ust.recv] " << id << std::endl;
    // A first byte of 0x51 applies id 1 with the second byte and id 5 with the third. When one
    // edit was sent, the upper id is 0 and its call does nothing.
    apply(id.bytes[1] & 0x0F, id.bytes[2]);
    apply(id.bytes[1] >> 4, id.bytes[3]);
    return true;
}

// The controller's setters save the set-point and report it back themselves.
void CRTUstEditRcv::apply(int id, int raw) {
    // The id comes from four bits of the message and may be a number that UstId does not name,
    // such as 4 or 9; the default branch takes those.
    switch (static_cast<UstId>(id)) {
        case UstId::IUst:
            // The limit is applied at this end, whatever the master sent, so the controller gets a
            // value between 0 and its own maximum.
            controller::setIUst(std::clamp(raw * kCurrentStep, 0.0, controller::kIUstMax));
            break;
        case UstId::IUstStart:
            controller::setIUstStart(std::clamp(raw * kCurrentStep, 0.0, controller::kIUstStartMax));
            break;
        case UstId::IUstMax:
            controller::setIUstDangerous(std::clamp(raw * kCurrentStep, 0.0, controller::kIUstDangerousMax));
            break;
        case UstId::FMax:
            controller::setDriverForceLimit(std::clamp(raw * kForceStep, 0.0, controller::kForceLimitMax));
            // Of the four set-points only the force limit also calls the set-point sender, and
            // only on a slave or in virtrtmode.
            if (rt::isSlave() || virtrt::virtrtmode()) CRTUstavkaSender::syncTrUst();
            break;
        default:
            break;
    }
}

}  // namespace links
