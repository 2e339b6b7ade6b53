/*
 * Tracks which synchronised values still have to cross the link, in one table for values sent and
 * one for values received; the values themselves stay with their units. On the sending side
 * setChanged marks a parameter, its unit calls setSending as it builds the message and
 * setSynchronized on the acknowledgement. On the receiving side needSync or a reset sets a flag,
 * getMsgToSend packs the flagged bits into a request, and onReceived clears the flag. The
 * partner's process turns such a request back into pending parameters.
 */
#include "links/sync/sync_managers.h"

#include <ostream>

#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "links/sync/sync_unit.h"
#include "rt/commands/command_channel.h"
#include "rt/connection/connection.h"
#include "rt/messages/cmd_id.h"

namespace links {

namespace {

logs::CLogStream& log() {
    return logs::get(logs::Rt);
}

bool isActive(const SyncParamRow& row) {
    return protocolVersion() >= row.minProtocol;
}

/// The type name of the first active flagged parameter of the highest priority above 0, in ascending id order.
template <class Params, class Flag>
std::string bestName(const Params& params, Flag flagged) {
    // Zero as the starting value is what keeps priority 0 out, and the strict comparison keeps the
    // lower id on a tie: with priorities 37, 50 and 50 for ascending ids, the second one is named.
    std::uint32_t best = 0;
    int bestId = -1;
    for (const auto& [id, param] : params) {
        if (!flagged(param) || param.row.hiddenInStatus || !isActive(param.row)) continue;
        if (param.row.priority > best) {
            best = param.row.priority;
            bestId = id;
        }
    }
    return bestId < 0 ? std::string() : rt::cmdName(static_cast<std::uint8_t>(bestId & 0xFF));
}

/// The master communicator shortens its exchange period while parameters are pending.
void wakeMaster(bool wake) {
    if (wake && rt::isMaster()) rt::onSyncParamChanged();
}

}  // namespace

// --- the send manager ---

CSyncSendMgr& CSyncSendMgr::instance() {
    static CSyncSendMgr manager;
    return manager;
}

void CSyncSendMgr::attach(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this, this);
}

void CSyncSendMgr::addParam(const SyncParamRow& row) {
    os::Lock lock(_lock);
    // A new record starts with an infinitely old acknowledgement, so the partner's first request
    // falls outside the window and is accepted; registering an id again keeps the real time.
    Param& param = _params[row.id];
    param.row = row;
    param.sending = false;
    param.changed = row.onReset;
}

void CSyncSendMgr::removeParam(int id) {
    os::Lock lock(_lock);
    if (_find(id) != nullptr) _params.erase(id);
}

CSyncSendMgr::Param* CSyncSendMgr::_find(int id) {
    const auto it = _params.find(id);
    if (it != _params.end()) return &it->second;
    log() << logs::Error << "[sync.src]"
          << "Unknown param id " << id << std::endl;
    return nullptr;
}

void CSyncSendMgr::setChanged(int id, bool wake) {
    {
        os::Lock lock(_lock);
        Param* param = _find(id);
        if (param == nullptr) return;
        // A change is logged unless one is already waiting to be sent: repeated setter calls
        // before the send stay silent, while a change during a send is logged.
        if (!(param->changed && !param->sending))
            log() << logs::Trace << "[sync.chg]"
                  << "Parameter " << id << " changed" << std::endl;
        // Clearing `sending` protects the newer value: an acknowledgement of the older message changes nothing.
        param->sending = false;
        param->changed = true;
    }
    wakeMaster(wake);
}

bool CSyncSendMgr::isChanged(int id) {
    os::Lock lock(_lock);
    const Param* param = _find(id);
    return param != nullptr && param->changed && isActive(param->row);
}

void CSyncSendMgr::setSending(int id) {
    os::Lock lock(_lock);
    if (Param* param = _find(id)) param->sending = true;
}

bool CSyncSendMgr::isSending(int id) {
    os::Lock lock(_lock);
    const Param* param = _find(id);
    return param != nullptr && param->sending;
}

// `sending` stays set: a request of the partner then sends the value again without a change here.
void CSyncSendMgr::setSynchronized(int id) {
    os::Lock lock(_lock);
    Param* param = _find(id);
    // Only a send not overtaken by a change counts. With setSending, setChanged, setSynchronized
    // in that order, `sending` is false here, so the parameter stays pending and the older time is
    // kept.
    if (param == nullptr || !param->sending) return;
    param->changed = false;
    param->syncTime = os::time();
}

bool CSyncSendMgr::allSent() {
    os::Lock lock(_lock);
    for (const auto& [id, param] : _params)
        if (param.changed && isActive(param.row)) return false;
    return true;
}

std::string CSyncSendMgr::pendingName() {
    if (protocolVersion() < kFirstSyncVersion || !rt::CRTConnection::instance().isWorkMode()) return {};
    os::Lock lock(_lock);
    return bestName(_params, [](const Param& param) { return param.changed; });
}

bool CSyncSendMgr::process(const rt::CmdId& id) {
    if (id.code() != static_cast<std::uint8_t>(rt::Cmd::SyncRequest)) return false;
    log() << logs::Debug << "[sync.mgr.recv] " << id << std::endl;
    os::Lock lock(_lock);
    const std::uint32_t mask = rt::getBytes24(id);
    for (auto& [paramId, param] : _params) {
        // One request can name several parameters: a mask of 6 selects the records with bits 2 and
        // 4. Inactive records may be marked too, but isChanged and allSent pass over them.
        if ((param.row.bit & mask) == 0) continue;
        // With the last acknowledgement at 100.0 s, a request at 101.5 s is refused and one at
        // 102.5 s makes the value pending. Refusal leaves `changed` as it is, so a change already
        // waiting still goes out.
        if (os::timeSince(param.syncTime) > kRequestWindow)
            param.changed = true;
        else
            log() << logs::Info << "[sync.src]"
                  << "Param " << paramId << " sync request rejected" << std::endl;
    }
    return true;
}

// From protocol 8 the partner's receive manager asks for what it needs instead.
void CSyncSendMgr::reset(const rt::SRTPartner&) {
    const bool compatibility = protocolVersion() < kFirstSyncVersion;
    os::Lock lock(_lock);
    for (auto& [id, param] : _params) {
        // A late acknowledgement of a message from before the reset must not count as delivery;
        // `changed` is left as it is, so an unconfirmed value is sent again.
        param.sending = false;
        if (compatibility && param.row.onReset) param.changed = true;
    }
}

// --- the receive manager ---

CSyncRecvMgr& CSyncRecvMgr::instance() {
    static CSyncRecvMgr manager;
    return manager;
}

void CSyncRecvMgr::attach(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this, this);
}

void CSyncRecvMgr::addParam(const SyncParamRow& row) {
    os::Lock lock(_lock);
    Param& param = _params[row.id];
    param.row = row;
    param.needed = row.onReset;
    _hasParamsToSynchronize = true;
}

void CSyncRecvMgr::removeParam(int id) {
    os::Lock lock(_lock);
    if (_find(id) == nullptr) return;
    _params.erase(id);
    _recount();
}

CSyncRecvMgr::Param* CSyncRecvMgr::_find(int id) {
    const auto it = _params.find(id);
    if (it != _params.end()) return &it->second;
    log() << logs::Error << "[sync.rcv]"
          << "Unknown param id " << id << std::endl;
    return nullptr;
}

void CSyncRecvMgr::needSync(int id, bool wake) {
    {
        os::Lock lock(_lock);
        Param* param = _find(id);
        if (param == nullptr) return;
        if (!param->needed)
            log() << logs::Trace << "[sync.need]"
                  << "Needed to synchronize " << id << std::endl;
        param->needed = true;
        // Set without testing the version: for an inactive parameter the next check of the mask
        // finds no bits and takes the flag back.
        _hasParamsToSynchronize = true;
        _lastAck = -std::numeric_limits<double>::infinity();  // the next request goes out at full priority
    }
    wakeMaster(wake);
}

void CSyncRecvMgr::onReceived(int id) {
    os::Lock lock(_lock);
    Param* param = _find(id);
    if (param == nullptr) return;
    param->needed = false;
    _recount();
}

bool CSyncRecvMgr::isNeeded(int id) {
    os::Lock lock(_lock);
    const Param* param = _find(id);
    return param != nullptr && param->needed && isActive(param->row);
}

bool CSyncRecvMgr::isComplete() {
    os::Lock lock(_lock);
    return !_hasParamsToSynchronize;
}

std::string CSyncRecvMgr::pendingName() {
    if (protocolVersion() < kFirstSyncVersion || !rt::CRTConnection::instance().isWorkMode()) return {};
    os::Lock lock(_lock);
    return bestName(_params, [](const Param& param) { return param.needed; });
}

void CSyncRecvMgr::requestAll() {
    os::Lock lock(_lock);
    for (auto& [id, param] : _params)
        if (param.row.onReset) param.needed = true;
    _recount();
}

void CSyncRecvMgr::reset(const rt::SRTPartner&) {
    requestAll();
}

// Rebuilds the flag that lets getMsgToSend and isComplete answer without walking the map. Activity
// is judged by the protocol version agreed at the time of the call.
void CSyncRecvMgr::_recount() {
    _hasParamsToSynchronize = false;
    for (const auto& [id, param] : _params)
        if (param.needed && isActive(param.row)) _hasParamsToSynchronize = true;
}

std::uint32_t CSyncRecvMgr::_neededBits() const {
    std::uint32_t bits = 0;
    for (const auto& [id, param] : _params)
        if (param.needed && isActive(param.row)) bits |= param.row.bit;
    return bits;
}

// Handles a flag that claims more than the records hold, as after addParam with a row not needed
// on reset. Clearing it makes the next calls stop at their first test, so the warning is not
// repeated each time.
std::uint32_t CSyncRecvMgr::_checkedNeededBits() {
    const std::uint32_t bits = _neededBits();
    if (bits == 0) {
        log() << logs::Warn << "[sync.rcv]"
              << "hasParamsToSynchronize desynchronized from params list" << std::endl;
        _hasParamsToSynchronize = false;
    }
    return bits;
}

bool CSyncRecvMgr::_paced() const {
    // After an acknowledgement at 100 s, requests are paced until just before 105 s. While
    // _lastAck is minus infinity the elapsed time is infinite and nothing is paced.
    return os::timeSince(_lastAck) < kRequestPacing;
}

bool CSyncRecvMgr::getMsgToSend(rt::SRTMsgToSend& msg) {
    if (protocolVersion() < kFirstSyncVersion) return false;
    os::Lock lock(_lock);
    if (!_hasParamsToSynchronize) return false;
    const std::uint32_t bits = _checkedNeededBits();
    if (bits == 0) return false;
    msg.id = rt::makeCmdId(rt::Cmd::SyncRequest);
    rt::setBytes24(msg.id, bits);
    msg.priority = _paced() ? kPacedPriority : kPriority;
    msg.pendingPriority = _paced() ? kPacedPriority : kWaitPriority;
    return true;
}

void CSyncRecvMgr::logSent(const rt::CmdId& id) {
    log() << logs::Debug << "[sync.mgr.sent] " << id << std::endl;
}

// The request in flight follows what is needed now; the protocol version plays no part here.
CSyncRecvMgr::Check CSyncRecvMgr::checkCurrentCommand(rt::CmdId& id, int& pendingPriority) {
    os::Lock lock(_lock);
    if (!_hasParamsToSynchronize) return Check::Cancel;
    const std::uint32_t bits = _checkedNeededBits();
    if (bits == 0) return Check::Cancel;
    // If bits 2 and 4 were requested and the value of bit 4 has arrived since, the mask shrinks
    // from 6 to 2. The waiting priority is worked out again as well, because the pacing time may
    // have run out or needSync may have ended it.
    rt::setBytes24(id, bits);
    pendingPriority = _paced() ? kPacedPriority : kWaitPriority;
    return Check::Replace;
}

// A request clears no `needed` flag: only the parameter's own message does, so the request is renewed until then.
void CSyncRecvMgr::onCommandAcked(const rt::CmdId&) {
    os::Lock lock(_lock);
    _lastAck = os::time();
}

}  // namespace links
