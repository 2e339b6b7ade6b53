#include "rt/commands/command_channel.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <ostream>

#include "facades/recorder.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/readers_writer_mutex.h"
#include "kernel/time/clock.h"
#include "rt/connection/connection.h"

namespace rt {

namespace {

constexpr int kLastCounterOld = 15;     // the counters run 0..15 below the first counted version
constexpr int kLastCounterCounted = 7;  // and 0..7 from it
constexpr int kSecondChannel = 2;

logs::CLogStream& log() {
    return logs::get(logs::Rt);
}

int protocolVersion() {
    return CRTConnection::instance().protocolVersion();
}

bool isCountedVersion() {
    return protocolVersion() >= CRTConnection::kFirstCountedVersion;
}

/// One line of the slot bookkeeping: "<tag><name>: <id>(<priority> <pending>)". Built only when it passes.
void logCommand(int level, const char* tag, const CRTMsgSource* source, const CmdId& id, int priority,
                int pendingPriority) {
    if (!logs::isEnabled(logs::Rt, level)) return;
    log() << static_cast<logs::Level>(level) << tag << source->name() << ": " << id << "(" << priority << " "
          << pendingPriority << ")" << std::endl;
}

void logSlot(int level, const char* tag, const SRTCommandSlot& slot) {
    logCommand(level, tag, slot.source, slot.id, slot.priority, slot.pendingPriority);
}

}  // namespace

bool CRTCommandChannel::DummySource::getMsgToSend(SRTMsgToSend& msg) {
    msg.id = kNoCommand;
    if (!isCountedVersion()) msg.id.bytes[3] = kCompatibilityMark;
    msg.priority = 0;
    msg.pendingPriority = 0;
    return true;
}

bool CRTCommandChannel::CompatReceiver::process(const CmdId& id) {
    if (id.code() != kNoCommand.code()) return false;
    // A partner that runs the current protocol in compatibility mode marks its "none": both sides go back to the
    // syncro mode to agree on the current version.
    if (!isCountedVersion() && id.bytes[3] == kCompatibilityMark) {
        log() << logs::Warn << "[recv] Detected compatibility mode on other locomotive (cur ver: " << protocolVersion()
              << "):  " << id << std::endl;
        CRTConnection::instance().onNewProtocolMessage();
    }
    return true;
}

CRTCommandChannel::CRTCommandChannel() {
    SRTCommandSlot none;
    none.source = &_dummySource;
    _slots.push_back(none);
    _receivers.push_back(&_compatReceiver);
}

CRTCommandChannel::~CRTCommandChannel() = default;

int CRTCommandChannel::nextCounter(int counter) {
    const int last = isCountedVersion() ? kLastCounterCounted : kLastCounterOld;
    return counter + 1 > last ? 0 : counter + 1;
}

CRTCommandChannel::Candidate CRTCommandChannel::_noneOffer() {
    Candidate none{{}, &_dummySource};
    _dummySource.getMsgToSend(none.offer);
    return none;
}

bool CRTCommandChannel::_isPendingFrom(const CRTMsgSource* sender) const {
    return std::any_of(_slots.begin(), _slots.end(), [&](const SRTCommandSlot& slot) {
        return slot.state == SRTCommandSlot::Pending && slot.source == sender;
    });
}

void CRTCommandChannel::retrieveCommandsToSend(std::vector<CmdId>& cmds, std::vector<int>& counters) {
    os::Lock lock(_slotsLock);
    const double now = os::time();
    _recheckPending();
    std::vector<Candidate> candidates = _collectOffers();

    // The weakest slots choose first; among equals the lower slot.
    std::vector<int> order(_slots.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return _key(_slots[a], now) < _key(_slots[b], now); });
    for (const int index : order) _fillSlot(index, candidates, now);

    cmds.clear();
    counters.clear();
    for (const SRTCommandSlot& slot : _slots) {
        cmds.push_back(slot.id);
        counters.push_back(slot.counter);
    }
}

void CRTCommandChannel::_recheckPending() {
    for (SRTCommandSlot& slot : _slots) {
        if (slot.state != SRTCommandSlot::Pending) continue;
        CmdId id = slot.id;
        int pendingPriority = slot.pendingPriority;
        switch (slot.source->checkCurrentCommand(id, pendingPriority)) {
            case CRTMsgSource::Check::Keep:
                break;
            case CRTMsgSource::Check::Cancel:
                // The source withdrew its command itself; it is not told again.
                logSlot(logs::Trace, "[nextcmd.cans] ", slot);
                slot.state = SRTCommandSlot::Free;
                break;
            case CRTMsgSource::Check::Replace:
                if ((id != slot.id || pendingPriority != slot.pendingPriority) &&
                    logs::isEnabled(logs::Rt, logs::Trace))
                    log() << logs::Trace << "[nextcmd.repl] " << slot.source->name() << ": " << slot.id << " ("
                          << slot.pendingPriority << ") by " << id << " (" << pendingPriority << ")" << std::endl;
                slot.id = id;
                slot.pendingPriority = pendingPriority;
                break;
            default:
                throw kernel::Error("Invalid checkCurrentCommand result");
        }
    }
}

std::vector<CRTCommandChannel::Candidate> CRTCommandChannel::_collectOffers() {
    std::vector<Candidate> candidates(_slots.size(), _noneOffer());
    _lastValueOffer.reset();
    for (CRTMsgSource* sender : _senders) {
        // A sender has at most one command on the channel.
        if (_isPendingFrom(sender)) continue;
        Candidate offered{{kNoCommand, 0, 0}, sender};
        if (!sender->getMsgToSend(offered.offer)) continue;
        logCommand(logs::All, "[nextcmd.src] ", sender, offered.offer.id, offered.offer.priority,
                   offered.offer.pendingPriority);
        // Kept aside as well: an exhausted slot may take it even when weightier offers push it out of the list.
        if (sender == lastValueSender()) _lastValueOffer = offered;
        // Before the first weaker entry; the list keeps its length, and an offer that beats nobody is not taken.
        const auto weaker = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& entry) {
            return entry.offer.priority < offered.offer.priority;
        });
        if (weaker == candidates.end()) continue;
        candidates.insert(weaker, offered);
        candidates.pop_back();
    }
    return candidates;
}

int CRTCommandChannel::_key(const SRTCommandSlot& slot, double now) const {
    if (slot.state != SRTCommandSlot::Pending) return 0;
    if (now - slot.placedAt > kHoldTime && slot.pendingPriority < kLastingPriority) return slot.priority;
    return slot.pendingPriority;
}

void CRTCommandChannel::_fillSlot(int index, std::vector<Candidate>& candidates, double now) {
    SRTCommandSlot& slot = _slots[index];
    const int key = _key(slot, now);

    // The counter may not come within two values of the counter the partner last reported: it would read a new
    // command as one it already has.
    const int c1 = nextCounter(slot.counter);
    const int c2 = nextCounter(c1);
    const bool exhausted = slot.ackCounter == c1 || slot.ackCounter == c2;
    Candidate candidate;
    if (exhausted) {
        candidate = _exhaustedCandidate(slot, c2, candidates);
        if (!slot.exhaustedLogged) {
            log() << logs::Warn << "[nextcmd] Command counter #" << index + 1
                  << " values exhausted, command transmission stopped" << std::endl;
            onCounterExhausted();
            slot.exhaustedLogged = true;
        }
    } else {
        slot.exhaustedLogged = false;
        candidate = candidates.front();
    }

    if (slot.state == SRTCommandSlot::Pending && candidate.offer.priority > key) {
        logSlot(logs::Trace, "[nextcmd.int] ", slot);
        slot.source->onCommandDropped(slot.id);
        slot.state = SRTCommandSlot::Free;
    } else if (slot.state == SRTCommandSlot::Acked && slot.source != &_dummySource) {
        slot.state = SRTCommandSlot::Free;  // an acknowledged command gives its slot free
    }

    // An acknowledged "none" stays until a real command comes.
    const bool placed = slot.state == SRTCommandSlot::Free ||
                        (slot.state == SRTCommandSlot::Acked && candidate.source != &_dummySource);
    if (!placed) return;
    logCommand(logs::Trace, "[nextcmd.send] ", candidate.source, candidate.offer.id, candidate.offer.priority,
               candidate.offer.pendingPriority);
    slot.id = candidate.offer.id;
    slot.priority = candidate.offer.priority;
    slot.pendingPriority = candidate.offer.pendingPriority;
    slot.source = candidate.source;
    slot.state = SRTCommandSlot::Pending;
    slot.source->logSent(slot.id);
    recorder::addSentRtCommand(slot.id.bytes);
    if (!exhausted) candidates.erase(candidates.begin());
    if (!std::isfinite(slot.unansweredSince)) slot.unansweredSince = now;
    slot.placedAt = now;
    // The "none" of a full slot goes under the counter it has, which the partner takes as a repetition: the value
    // left is kept for the last-value sender.
    const bool keepLastValue =
        exhausted && slot.ackCounter == c2 && candidate.source == &_dummySource && lastValueSender() != nullptr;
    if (!keepLastValue) slot.counter = nextCounter(slot.counter);
}

CRTCommandChannel::Candidate CRTCommandChannel::_exhaustedCandidate(const SRTCommandSlot& slot, int c2,
                                                                    std::vector<Candidate>& candidates) {
    // With the acknowledgement one value ahead the slot has no value left: the partner would read the next as the
    // command it already has.
    if (slot.ackCounter != c2 || !_lastValueOffer) return _noneOffer();
    const Candidate offer = *_lastValueOffer;
    _lastValueOffer.reset();
    // Out of the list for the other slots, which keeps its length.
    const auto removed =
        std::erase_if(candidates, [&](const Candidate& entry) { return entry.source == offer.source; });
    candidates.insert(candidates.end(), removed, _noneOffer());
    return offer;
}

void CRTCommandChannel::onCommandAck(int index, int counter) {
    os::Lock lock(_slotsLock);
    // The numbers of slots change only at a reset, and the partner's with it; a record from before is ignored.
    if (index < 0 || index >= static_cast<int>(_slots.size())) return;
    SRTCommandSlot& slot = _slots[index];
    if (slot.state == SRTCommandSlot::Pending && counter == slot.counter) {
        logSlot(logs::Trace, "[nextcmd.ack] ", slot);
        slot.source->onCommandAcked(slot.id);
        slot.state = SRTCommandSlot::Acked;
    }
    // A new acknowledgement counter is an answer, also when it is that of a command since displaced.
    if (slot.state != SRTCommandSlot::Pending)
        slot.unansweredSince = std::numeric_limits<double>::infinity();
    else if (counter != slot.ackCounter)
        slot.unansweredSince = os::time();
    slot.ackCounter = counter;
    slot.exhaustedLogged = false;
}

void CRTCommandChannel::receiveCommand(int index, const CmdId& cmd, int counter, int channel) {
    if (index < 0 || index >= static_cast<int>(_recvSlots.size())) return;
    SRTRecvSlot& received = _recvSlots[index];
    if (counter == received.counter) return;  // a repetition
    if (isCountedVersion() && nextCounter(counter) == received.counter &&
        os::timeSince(received.acceptedAt) < kPreviousCommandWindow) {
        log() << logs::Info << "[recv] received previous command: " << cmd << std::endl;
        return;
    }

    recorder::addRecvRtCommand(cmd.bytes, channel == kSecondChannel);
    bool taken = false;
    for (CRTMsgReceiver* receiver : _receivers) {
        _rejected = false;
        taken = receiver->process(cmd);
        if (taken) break;
    }
    if (!taken) log() << logs::Warn << "[recv] Unknown command:  " << cmd << std::endl;

    // An unknown command counts as accepted too: the partner must not send it for ever.
    if (_rejected) {
        log() << logs::Info << "[recv] command rejected: " << cmd << std::endl;
        return;
    }
    // The recorder copies the counters from its own task meanwhile.
    os::Lock lock(_slotsLock);
    received.acceptedAt = os::time();
    received.counter = counter;
}

void CRTCommandChannel::reset(const SRTPartner&) {
    os::Lock lock(_slotsLock);
    const int sendCount = sendCommandCount();
    const int recvCount = recvCommandCount();
    // An older partner keeps its counters over a new work mode: so must this side.
    if (!isCountedVersion() && sendCount == static_cast<int>(_slots.size()) &&
        recvCount == static_cast<int>(_recvSlots.size()))
        return;

    for (const SRTCommandSlot& slot : _slots) {
        if (slot.state == SRTCommandSlot::Pending) logSlot(logs::Trace, "[nextcmd.syn] ", slot);
        slot.source->onCommandDropped(slot.id);
    }
    _recvSlots.assign(static_cast<std::size_t>(std::max(recvCount, 0)), SRTRecvSlot{});

    SRTCommandSlot none;
    none.id = _noneOffer().offer.id;
    none.source = &_dummySource;
    none.placedAt = os::time();
    _slots.assign(static_cast<std::size_t>(std::max(sendCount, 0)), none);
}

double CRTCommandChannel::unansweredFor() {
    os::Lock lock(_slotsLock);
    double longest = 0.0;
    for (const SRTCommandSlot& slot : _slots)
        if (slot.state == SRTCommandSlot::Pending && std::isfinite(slot.unansweredSince))
            longest = std::max(longest, os::timeSince(slot.unansweredSince));
    return longest;
}

void CRTCommandChannel::getCommandCounters(std::vector<int>& sent, std::vector<int>& acked,
                                           std::vector<int>& received) {
    sent.clear();
    acked.clear();
    received.clear();
    // The reset rebuilds the receive slots under the writer lock, and reception writes their counters under the slot
    // lock: they are copied under both.
    os::ReadLock sync(CRTConnection::instance().syncLock());
    os::Lock lock(_slotsLock);
    for (const SRTCommandSlot& slot : _slots) {
        sent.push_back(slot.counter);
        acked.push_back(slot.ackCounter);
    }
    for (const SRTRecvSlot& slot : _recvSlots) received.push_back(slot.counter);
}

void CRTCommandChannel::addSender(CRTMsgSource* sender) {
    if (std::find(_senders.begin(), _senders.end(), sender) == _senders.end()) _senders.push_back(sender);
}

void CRTCommandChannel::addReceiver(CRTMsgReceiver* receiver) {
    if (std::find(_receivers.begin(), _receivers.end(), receiver) == _receivers.end()) _receivers.push_back(receiver);
}

void CRTCommandChannel::removeSender(CRTMsgSource* sender) {
    if (const auto it = std::find(_senders.begin(), _senders.end(), sender); it != _senders.end()) _senders.erase(it);
}

void CRTCommandChannel::removeReceiver(CRTMsgReceiver* receiver) {
    if (const auto it = std::find(_receivers.begin(), _receivers.end(), receiver); it != _receivers.end())
        _receivers.erase(it);
}

}  // namespace rt
