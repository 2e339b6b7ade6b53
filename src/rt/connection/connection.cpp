/*
 * Turns handshake messages into a list of remote locomotives and a decision between syncro and
 * work mode. A received message updates the sender's entry and leaves a confirmation per channel,
 * which the next message built for that channel carries back. checkWorkModeReady judges the list.
 * The task on the leading side, tryWorkModeOnSlave on the following side, an old-protocol message
 * and the debug command all switch through _switchToWorkMode, while every way back goes through
 * _enterSyncroMode. Changes to the list or mode set _locosChanged, so that the task works out its
 * next deadline anew.
 */
#include "rt/connection/connection.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "controller/functions.h"
#include "facades/controller.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "rt/messages/state_records.h"
#include "rt/messages/syncro_info.h"
#include "rt/messages/train_make_up.h"

namespace rt {

namespace {

constexpr int kTaskPriority = 0;
constexpr std::uint32_t kTaskStack = 65536;  // bytes

// The popups of a coinciding address and of an incompatible type.
constexpr int kPopupLife = 7;
constexpr int kPopupMarkCaption = 1;
constexpr int kPopupToDisplayUnit = 1;
constexpr int kPopupAlternate = 0;

/// Waits are counted in whole real milliseconds, truncated: one more keeps a step from waking before its deadline.
constexpr double kWaitTick = 0.001;  // s of real time

logs::CLogStream& log() {
    return logs::get(logs::Rt);
}

std::string nameOf(const LocoIdent& id) {
    return CLocomotiv::makeName(id);
}

LocoIdent ownIdent() {
    LocoIdent ident;
    CLocomotiv::getIdent(ident);
    return ident;
}

/// The identity that an old-protocol message stands for: it carries none.
LocoIdent oldProtocolIdent() {
    LocoIdent ident;
    ident.seriesCode = CLocomotiv::getSeriesCode();
    return ident;
}

// The kind field of the own network address is the code that a partner's address code must differ
// from.
std::uint32_t ownAddressCode() {
    return CTrainRT::current().ownAddress().kind;
}

// Keeps a partner's repeated braking messages from calling the reaction again while this side
// already brakes or stands secured.
bool isBrakingOrSecured() {
    return controller::isExtrimBraking() || controller::isSecuredAtStandstill();
}

}  // namespace

CRTConnection& CRTConnection::instance() {
    static CRTConnection connection;
    return connection;
}

CRTConnection::CRTConnection() : LoopProcess(kTaskPriority, "RTConnection", kTaskStack) {}

void CRTConnection::setCouplingKind(int kind) {
    os::ReadLock sync(_syncLock);
    os::Lock locos(_locosLock);
    _couplingKind = kind;
    if (_workMode) _enterSyncroMode(true);
}

// Takes no lock, so it must not run beside a switch that walks the list. A duplicate would be
// reset twice per switch.
void CRTConnection::addSyncObject(CRTSyncObject* object) {
    if (std::find(_syncObjects.begin(), _syncObjects.end(), object) == _syncObjects.end())
        _syncObjects.push_back(object);
}

// The stop request must come before the event: the task may be waiting without a time limit, and
// once woken it has to find the request already made.
void CRTConnection::shutdown() {
    if (!isRunning()) return;
    stop();
    _locosChanged.set();
    join(-1.0);
}

bool CRTConnection::isWorkMode() {
    os::Lock locos(_locosLock);
    return _workMode;
}

int CRTConnection::syncroState() {
    os::Lock locos(_locosLock);
    if (_workMode) return Working;
    int reason = Ready;
    checkWorkModeReady(&reason);
    return reason;
}

// Judges the list in a fixed order, and the first failing test gives the reason: no entry, more
// than one, address code, version and coupling kind, series. The lock is re-entrant, so callers
// that already hold it may ask.
bool CRTConnection::checkWorkModeReady(int* reason) {
    const auto answer = [reason](int state) {
        if (reason) *reason = state;
        return state == Ready;
    };
    os::Lock locos(_locosLock);
    if (_locos.empty()) return answer(NoPartner);
    if (_locos.size() > 1) return answer(AddressClash);
    const auto& [id, partner] = *_locos.begin();
    if (partner.addressCode == 0 || partner.addressCode == ownAddressCode()) return answer(AddressClash);
    // Version 0 means no version was received. A partner with version 9 passes in distributed
    // traction but is Incompatible in virtual coupling; one with version 12 passes in both, since
    // the lower of the two versions is 10.
    if (partner.protocolVersion == 0 || partner.couplingKind != static_cast<std::uint32_t>(_couplingKind))
        return answer(Incompatible);
    // Virtual coupling exists only in the current protocol.
    if (_couplingKind != kDistributedTraction && std::min(partner.protocolVersion, kProtocolVersion) < kProtocolVersion)
        return answer(Incompatible);
    // Distributed traction needs the same series on both sides; virtual coupling accepts different
    // ones.
    if (id.seriesCode == CLocomotiv::getSeriesCode() || _couplingKind == kVirtualCoupling) return answer(Ready);
    return answer(Incompatible);
}

LocoIdent CRTConnection::getRemoteLoco() {
    os::Lock locos(_locosLock);
    if (!_workMode) return {};
    if (!checkWorkModeReady()) {
        log() << logs::Error << "CRTConnection::locos damaged" << std::endl;
        return {};
    }
    return _locos.begin()->first;
}

// Returns copies, so callers can use the result without the lock. An entry never confirmed has
// confirmedAt at minus infinity, which makes its age infinite and confirmedRecently false.
std::vector<SRTLocoInfo> CRTConnection::copyLocos() {
    os::Lock locos(_locosLock);
    const double now = os::time();
    std::vector<SRTLocoInfo> list;
    list.reserve(_locos.size());
    for (const auto& [id, loco] : _locos)
        list.push_back({loco.addressCode, loco.couplingKind, loco.protocolVersion, id,
                        now - loco.confirmedAt <= kConfirmationRecent, loco.firstSeen, loco.lastHeard});
    return list;
}

bool CRTConnection::isLeadingSide() const {
    if (rt::isMaster()) return true;
    return rt::isOff() && !(virtrt::virtrtmode() && virtrt::virtrtslave());
}

void CRTConnection::buildSyncroMsg(int channel, std::vector<std::uint8_t>& bytes) {
    CRTSyncroInfo info;
    info.emcy = controller::isExtrimBraking();
    info.pst = false;
    {
        os::Lock locos(_locosLock);
        info.ident = ownIdent();
        info.ver = kProtocolVersion;
        info.type = _couplingKind;
        // The confirmation is used up by the message that carries it: until another message is
        // received on this channel, the following ones say NoConfirmation.
        PendingConfirm& pending = _pendingFor(channel);
        if (pending.id.seriesCode != 0) {
            info.cmd = CRTSyncroInfo::Confirms;
            info.confirmed = pending.id;
            pending = {};
        } else {
            info.cmd = CRTSyncroInfo::NoConfirmation;
        }
    }
    log() << logs::Debug << "[syncro.sent] " << info << std::endl;
    // Zeroing the whole body first gives every bit that the record does not write a defined value.
    bytes.assign(kMessageBodySize, 0);
    util::bitstream stream{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
    info.write(stream);
}

bool CRTConnection::processSyncroMsg(int channel, std::vector<std::uint8_t> bytes, std::uint32_t addressCode) {
    // A body too short for the record is no message: nothing is decoded and nothing changes.
    if (bytes.size() < kMessageBodySize) return false;

    CRTSyncroInfo info;
    util::bitstream stream{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
    info.read(stream);
    log() << logs::Debug << "[syncro.rec] " << info << std::endl;

    // Braking is the safe side: any sender's extreme braking counts, before the list is looked at.
    if ((info.emcy || info.pst) && !isBrakingOrSecured()) rt::onRemoteExtrimBraking();

    std::optional<os::ReadLock> sync(std::in_place, _syncLock);
    os::Lock locos(_locosLock);
    const double now = os::time();

    // A handshake message during work mode normally means that the partner has left it, so this
    // side follows. Right after the switch it may just be a late one from the same partner: with a
    // switch at 100.0 s, a message at 101.5 s is ignored, while one at 102.0 s ends the work mode.
    if (_workMode) {
        if (now - _workModeSince < kIgnoreSyncroAfterSwitch && info.ident == getRemoteLoco() &&
            protocolVersion() >= kFirstCountedVersion) {
            log() << logs::Info << "Ignoring external syncro request " << info << std::endl;
            return true;
        }
        log() << logs::Warn << "Syncro mode by external request " << info << std::endl;
        _enterSyncroMode(false);
    }

    // Creates the entry for an identity not heard before. A second identity makes the list longer
    // than one, which blocks the work mode until one of them ages out.
    RemoteLoco& sender = _locos[info.ident];
    sender.addressCode = addressCode;
    sender.couplingKind = static_cast<std::uint32_t>(info.type);
    sender.protocolVersion = info.ver;
    // Set once per syncro phase, because the following side's 1.5 s run from here; refreshing it
    // with each message would keep postponing that switch.
    if (sender.firstSeen == kNever) sender.firstSeen = now;
    sender.lastHeard = now;

    // A confirmation carries the identity cut to the wire's fields: compare the own one in that form.
    const LocoIdent own = wireIdentity(ownIdent());
    const bool confirmsOwn = info.cmd == CRTSyncroInfo::Confirms && info.confirmed == own;

    // The leading side keeps confirming its partner while a sender with the leading side's own code talks over it.
    PendingConfirm& pending = _pendingFor(channel);
    // For example, with a slave's confirmation pending, a message from a sender with the master's
    // code does not displace it. If the pending one itself came from a master code and the new
    // message confirms the own identity, it is replaced.
    const bool keepPending = pending.id.seriesCode != 0 && isLeadingSide() && addressCode == kMasterKind &&
                             !(pending.addressCode == kMasterKind && confirmsOwn);
    if (!keepPending) pending = {addressCode, info.ident};

    if (confirmsOwn) {
        log() << logs::Info << "Syncro msg confirmed by " << nameOf(info.ident) << std::endl;
        sender.confirmedAt = now;
    } else if (info.cmd == CRTSyncroInfo::Confirms) {
        log() << logs::Warn << "Confirmation for another loco " << nameOf(info.confirmed) << " from "
              << nameOf(info.ident) << std::endl;
        // A third locomotive in the network shows in the list.
        _locos[info.confirmed].lastHeard = now;
    }
    _locosChanged.set();

    // The following side returns false once its partner has confirmed it within 3.5 s. The leading
    // side needs that quiet, as it switches only after 2 s without a syncro message. The reference
    // to the sender is still valid here, since inserting into a std::map moves no entries.
    const bool answer =
        isLeadingSide() || now - sender.confirmedAt > kConfirmationRecent || controller::isExtrimBraking();

    int reason = Ready;
    if (!_locos.empty() && !checkWorkModeReady(&reason)) {
        // The report takes the list lock itself and may show a popup: not under this thread's hold.
        _locosLock.unlock();
        _reportNotReady(reason);
        _locosLock.lock();
    }
    return answer;
}

// In work mode, messages of the agreed version are ordinary traffic and change nothing. A
// different version ends the work mode, and the partner is then judged afresh with the version it
// just used.
void CRTConnection::onOldProtocolMessage(int version, std::uint32_t addressCode) {
    std::optional<os::ReadLock> sync(std::in_place, _syncLock);
    os::Lock locos(_locosLock);
    if (_workMode && version == protocolVersion()) return;
    if (_workMode) {
        log() << logs::Warn << "Syncro mode by old protocol message (msg ver " << version << ", cur ver "
              << protocolVersion() << ")" << std::endl;
        _enterSyncroMode(false);
    }
    const double now = os::time();
    // All old-protocol senders share this one entry. Its identity holds the own series, so the
    // series test passes, and its kind is distributed traction, so a virtual coupling finds it
    // Incompatible.
    RemoteLoco& partner = _locos[oldProtocolIdent()];
    partner.addressCode = addressCode;
    partner.couplingKind = kDistributedTraction;
    partner.protocolVersion = version;
    if (partner.firstSeen == kNever) partner.firstSeen = now;
    partner.lastHeard = now;
    _locosChanged.set();

    int reason = Ready;
    if (checkWorkModeReady(&reason)) {
        // An old partner knows no handshake: its first message switches at once.
        log() << logs::Info << "Work mode in compatibility mode with version " << version << std::endl;
        // The switch takes the writer lock, which would wait forever for this thread's own read
        // hold.
        sync.reset();
        _switchToWorkMode();
    } else {
        _locosLock.unlock();
        _reportNotReady(reason);
        _locosLock.lock();
    }
}

void CRTConnection::onNewProtocolMessage() {
    os::Lock locos(_locosLock);
    // An agreed version of 7 is left so that the handshake can settle on a newer one; with 8 or
    // above, current-format messages are the normal traffic.
    if (!_workMode || protocolVersion() >= kFirstCountedVersion) return;
    log() << logs::Info << "Syncro mode because of new protocol message while working in compatibility mode"
          << std::endl;
    _enterSyncroMode(false);
}

// The caller must not hold syncLock, because the switch takes it for writing. partnerLastHeard is
// written before the switch, so it can be set even when the result is false.
bool CRTConnection::tryWorkModeOnSlave(double& partnerLastHeard) {
    if (isLeadingSide()) return false;
    os::Lock locos(_locosLock);
    if (!checkWorkModeReady()) return false;
    const RemoteLoco& partner = _locos.begin()->second;
    if (!(os::timeSince(partner.firstSeen) > kFollowingSwitchDelay)) return false;
    partnerLastHeard = partner.lastHeard;
    log() << logs::Info << "Work mode on slave" << std::endl;
    return _switchToWorkMode();
}

void CRTConnection::syncroOnInvalidCounter() {
    os::Lock locos(_locosLock);
    // In the syncro mode this does nothing, so repeated refusals do not wipe a list that is being
    // rebuilt.
    if (!_workMode) return;
    log() << logs::Info << "Syncro mode because of invalid cntr" << std::endl;
    _enterSyncroMode(true);
}

void CRTConnection::onNetAddressChanged() {
    os::ReadLock sync(_syncLock);
    os::Lock locos(_locosLock);
    log() << logs::Info << "Syncro mode on net addr changed" << std::endl;
    // Done in either mode, since the entries were gathered under the previous address.
    _enterSyncroMode(true);
}

void CRTConnection::forceWorkMode() {
    os::Lock locos(_locosLock);
    log() << logs::Warn << "Force work mode (debug command)" << std::endl;
    if (!checkWorkModeReady()) {
        log() << logs::Warn << "Generating fake locos list" << std::endl;
        _locos.clear();
        // The fields are chosen to pass the readiness test: own series, the opposite role's
        // address code, own coupling kind and version. The switch still tests the list again and
        // may refuse.
        RemoteLoco& fake = _locos[oldProtocolIdent()];
        fake.addressCode = isLeadingSide() ? kSlaveKind : kMasterKind;
        fake.lastHeard = os::time();
        fake.couplingKind = static_cast<std::uint32_t>(_couplingKind);
        fake.protocolVersion = kProtocolVersion;
    }
    _switchToWorkMode();
}

void CRTConnection::forceSyncroMode(bool clear) {
    os::Lock locos(_locosLock);
    log() << logs::Warn << "Force syncro mode (debug command)" << std::endl;
    _enterSyncroMode(clear);
}

void CRTConnection::code() {
    // Reset before the list is read: a change that arrives during the step sets the event again
    // and ends the wait below at once. Resetting later would lose it.
    _locosChanged.reset();
    // A stop asked before the reset would be missed by the wait below.
    if (isStopRequested()) return;
    double wait = kNever;
    {
        std::optional<os::ReadLock> sync(std::in_place, _syncLock);
        os::Lock locos(_locosLock);
        // Entries age only in the syncro mode, since counted messages do not refresh lastHeard
        // here.
        if (!_workMode) {
            const double now = os::time();
            for (auto it = _locos.begin(); it != _locos.end();) {
                const double silent = now - it->second.lastHeard;
                if (silent > kForgetAfter) {
                    log() << logs::Info << "Remote locomotive disappeared " << nameOf(it->first) << "("
                          << it->second.addressCode << ")" << std::endl;
                    it = _locos.erase(it);
                } else {
                    // The earliest deadline wins. An entry silent for 12 s allows a wait of 18 s,
                    // but if it is a ready partner last heard 0.5 s ago, the leading side wakes
                    // after 1.5 s.
                    wait = std::min(wait, kForgetAfter - silent);
                    ++it;
                }
            }
            if (isLeadingSide() && checkWorkModeReady()) {
                const double silent = now - _locos.begin()->second.lastHeard;
                if (silent >= kLeadingSwitchDelay) {
                    log() << logs::Info << "Work mode on master" << std::endl;
                    // Gives up the read hold before the switch asks for the writer lock, which
                    // would otherwise block on this very thread.
                    sync.reset();
                    if (_switchToWorkMode()) wait = kNever;
                } else {
                    wait = std::min(wait, kLeadingSwitchDelay - silent);
                }
            }
        }
    }
    // Infinity means no deadline, so only a change or a stop wakes the task. An entry silent for
    // exactly 30 s gives 0: the step then ends without waiting, and a later one removes the entry.
    if (wait == kNever)
        _locosChanged.wait();
    else if (wait > 0.0)
        _locosChanged.waitFor(wait + kWaitTick * os::timeScale());
}

bool CRTConnection::_switchToWorkMode() {
    // Released first to keep the lock order, syncLock before _locosLock. Other threads can change
    // the mode or list in this gap, so both are tested again below; a switch already made by
    // another thread counts as success.
    _locosLock.unlock();
    os::WriteLock sync(_syncLock);
    _locosLock.lock();

    if (_workMode) return true;
    if (!checkWorkModeReady()) {
        log() << logs::Info << "CRTConnection::locos become non-ready while switching to work mode" << std::endl;
        return false;
    }
    // A copy, because the entry may be erased while the list lock is released for the resets.
    const LocoIdent partner = _locos.begin()->first;
    log() << logs::Info << "Other loco: " << nameOf(partner) << std::endl;

    // The lower of both versions is agreed: a partner with 7 gives 7, one with 12 gives 10.
    // Leaving the work mode does not restore the value, so protocolVersion() then still returns
    // the last agreed one.
    int version = kProtocolVersion;
    for (const auto& [id, loco] : _locos) {
        if (loco.protocolVersion >= version) continue;
        log() << logs::Info << "Compatibility mode with ver " << loco.protocolVersion << " for loco " << nameOf(id)
              << std::endl;
        version = loco.protocolVersion;
    }
    _protocolVersion.store(version, std::memory_order_relaxed);

    // The objects take their own locks; no link is inside a work-mode message while the writer lock is held.
    _locosLock.unlock();
    for (CRTSyncObject* object : _syncObjects) object->reset({partner, version});
    _locosLock.lock();

    if (_workMode) log() << logs::Error << "Race condition in work mode switching" << std::endl;
    // syncroOnInvalidCounter and the debug commands take only the list lock, so the list may have
    // changed during the resets despite the writer lock. The objects are reset again at the next
    // switch.
    if (!checkWorkModeReady()) {
        log() << logs::Error << "CRTConnection::locos damaged while switching to work mode" << std::endl;
        _enterSyncroMode(false);
        return false;
    }
    // Set only after every object has been reset, so whoever sees the work mode finds them
    // prepared for this partner.
    _workMode = true;
    _workModeSince = os::time();
    _locosChanged.set();
    return true;
}

// The caller holds _locosLock. The age counts from the last switch to work mode: after 45 s the
// list is dropped even without clear, as its times are stale; after 10 s, a partner heard 12 s ago
// stays.
void CRTConnection::_enterSyncroMode(bool clear) {
    _workMode = false;
    const double now = os::time();
    const bool recentWorkMode = _workModeSince == kNever || now - _workModeSince <= kForgetAfter;
    if (!clear && recentWorkMode) {
        for (auto it = _locos.begin(); it != _locos.end();) {
            if (now - it->second.lastHeard > kForgetAfter) {
                log() << logs::Info << "Remote locomotive disappeared (prepare syncro) " << nameOf(it->first) << "("
                      << it->second.addressCode << ")" << std::endl;
                it = _locos.erase(it);
            } else {
                // Back to unheard values: the following side's 1.5 s start again with the next
                // message, and an unconfirmed sender is answered again.
                it->second.firstSeen = kNever;
                it->second.confirmedAt = -kNever;
                ++it;
            }
        }
    } else {
        _locos.clear();
    }
    _locosChanged.set();
}

void CRTConnection::_reportNotReady(int reason) {
    std::vector<SRTLocoInfo> list;
    {
        os::Lock locos(_locosLock);
        const double now = os::time();
        // One limit serves all reasons, so a clash reported 20 s ago also holds back an
        // incompatibility. The initial minus infinity lets the first report through.
        if (!(now - _lastNotReadyReport > kNotReadyReportInterval)) return;
        _lastNotReadyReport = now;
        // Only the copy is made under the lock; sorting, logging and the popup work on it
        // afterwards, without holding up the links.
        list = copyLocos();
    }
    // The one heard first last leads the list.
    std::stable_sort(list.begin(), list.end(),
                     [](const SRTLocoInfo& a, const SRTLocoInfo& b) { return a.firstSeen > b.firstSeen; });
    std::string names;
    for (const SRTLocoInfo& loco : list) {
        if (!names.empty()) names += ',';
        names += nameOf(loco.id);
    }
    log() << logs::Warn << "Address overlap with " << names << std::endl;
    if (reason == AddressClash)
        ui::message("Совпад.сетевого адр!"_cp, std::string("Совп.адр.с "_cp) + names, kPopupLife, kPopupMarkCaption,
                    kPopupToDisplayUnit, kPopupAlternate);
    else if (reason == Incompatible)
        ui::message("Несовместимость типа!"_cp, std::string("Разн.типы с "_cp) + names, kPopupLife, kPopupMarkCaption,
                    kPopupToDisplayUnit, kPopupAlternate);
}

// Channel 2 uses the second slot and any other number the first, so the index stays in range.
CRTConnection::PendingConfirm& CRTConnection::_pendingFor(int channel) {
    return _pendingConfirm[channel == 2 ? 1 : 0];
}

}  // namespace rt

// What the lower subsystems ask of the connection.
namespace rt {

int syncroState() {
    return CRTConnection::instance().syncroState();
}

std::string firstLocoAddress() {
    // Takes the first entry in identity order, which need not be the partner when several are
    // listed. An empty list gives an empty text.
    const std::vector<SRTLocoInfo> list = CRTConnection::instance().copyLocos();
    if (list.empty()) return {};
    // Every locomotive of the train shares the own network address; the list keeps each one's code.
    NetAddress address = CTrainRT::current().ownAddress();
    address.kind = static_cast<std::uint8_t>(list.front().addressCode);
    return netAddressText(address);
}

int protocolVersion() {
    return CRTConnection::instance().protocolVersion();
}

// The links' traffic in the syncro mode. A link that serves no channel of the current communicator sends nothing
// and hears nothing.
void retrieveSyncroMsgToSend(CRTLink& link, std::vector<std::uint8_t>& out, std::uint8_t) {
    // Without a channel, the output buffer stays as the caller passed it.
    int channel = 0;
    if (channelOfLink(link, channel)) CRTConnection::instance().buildSyncroMsg(channel, out);
}

bool processSyncroMsg(CRTLink& link, std::vector<std::uint8_t> bytes, std::uint8_t senderKind) {
    int channel = 0;
    if (!channelOfLink(link, channel)) return true;
    return CRTConnection::instance().processSyncroMsg(channel, std::move(bytes), senderKind);
}

}  // namespace rt
