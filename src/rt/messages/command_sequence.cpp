/*
 * Runs both ends of a multi-id transfer as two small state machines, each under its own lock. The
 * source builds a sequence when the channel asks for a message, offers the same id until an
 * acknowledgement moves it on, and drops everything after the last one or when the subclass calls
 * it obsolete. The receiver appends an id only at the next free place and passes the collection on
 * when the subclass marks an id as last.
 */
#include "rt/messages/command_sequence.h"

#include <cmath>
#include <ostream>

#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"

namespace rt {

namespace {

logs::CLogStream& log() {
    return logs::get(logs::Rt);
}

}  // namespace

// --- the sending side ---

bool CRTCommandSequenceSource::getMsgToSend(SRTMsgToSend& msg) {
    os::Lock lock(_lock);
    // At place 0 the sequence is dropped without asking the subclass; later it survives only while
    // still valid. The reset falls through to the build below, so one call can replace an obsolete
    // sequence.
    if (_active && (_current == 0 || !_stillValid())) _resetSequence();
    if (!_active) {
        if (!buildSequence(_sequence)) {
            _resetSequence();
            return false;
        }
        // An empty sequence must stop here, since the code below indexes its first element.
        if (_sequence.empty()) {
            log() << logs::Error << "[command.seq] " << name() << ": Empty command sequence" << std::endl;
            _resetSequence();
            return false;
        }
        _current = 0;
        _active = true;
    }
    msg.id = _sequence[_current];
    msg.priority = priority;
    msg.pendingPriority = holdPriority;
    return true;
}

CRTMsgSource::Check CRTCommandSequenceSource::checkCurrentCommand(CmdId&, int&) {
    os::Lock lock(_lock);
    if (!_active) {
        log() << logs::Info << "[command.seq] " << name()
              << ": called CRTCommandSequenceSource::checkCurrentCommand without sequence" << std::endl;
        return Check::Cancel;
    }
    if (_stillValid()) return Check::Keep;
    _resetSequence();
    return Check::Cancel;
}

void CRTCommandSequenceSource::onCommandAcked(const CmdId& id) {
    os::Lock lock(_lock);
    if (!_active) {
        log() << logs::Warn << "[command.seq] " << name()
              << ": called CRTCommandSequenceSource::onCommandAcked without sequence" << std::endl;
        return;
    }
    if (logs::isEnabled(logs::Rt, logs::Trace))
        log() << logs::Trace << "[command.seq] " << name() << ": Acknowledged " << id << std::endl;
    // With three ids, the first two acknowledgements move `_current` to 1 and 2 and return; the
    // third makes it 3 and completes the sequence.
    if (++_current < _sequence.size()) return;
    // Runs before the reset, so the priorities of the finished sequence are still set during the
    // call.
    onSequenceAcked();
    _resetSequence();
}

void CRTCommandSequenceSource::reset(const SRTPartner&) {
    os::Lock lock(_lock);
    _resetSequence();
}

bool CRTCommandSequenceSource::isActive() const {
    os::Lock lock(_lock);
    return _active;
}

// The caller holds `_lock`. The priorities are cleared too, so `buildSequence` must set them again
// for each new sequence.
void CRTCommandSequenceSource::_resetSequence() {
    _active = false;
    _sequence.clear();
    _current = 0;
    priority = 0;
    holdPriority = 0;
}

// Only gives the verdict; the callers do the reset.
bool CRTCommandSequenceSource::_stillValid() {
    const int verdict = checkCurrentCommandSeq();
    if (verdict == StillValid) return true;
    if (verdict != Obsolete)
        log() << logs::Error << "[command.seq] " << name()
              << ": unknown CRTCommandSequenceSource::checkCurrentCommandSeq result" << std::endl;
    return false;
}

// --- the receiving side ---

bool CRTCommandSequenceReceiver::process(const CmdId& id) {
    os::Lock lock(_lock);
    bool last = false;
    const int place = positionOf(id, _received.size(), last);
    if (place < 0) return false;

    if (std::isfinite(_timeout) && os::timeSince(_lastTime) >= _timeout) {
        if (!_received.empty()) log() << logs::Warn << "[command.seq]: Timeout on command " << id << std::endl;
        // `place` was computed for the old count and is now compared with 0, so a late middle id
        // falls through to the restart below.
        _clear();
    }
    const auto collected = _received.size();
    if (static_cast<std::size_t>(place) == collected && collected < kMaxCollected) {
        _accept(id, last);
        return true;
    }
    // A repeat does not renew `_lastTime`. With a single id collected this test is skipped, and a
    // repeated or changed first id restarts the collection, matching a source that rebuilds until
    // its first id is acknowledged.
    if (collected > 1 && static_cast<std::size_t>(place) == collected - 1 && id == _received.back()) {
        log() << logs::Info << "[command.seq]: Duplicated command " << id << std::endl;
        return true;
    }
    // Out of its place: the collection goes, and the id may start a new sequence.
    _clear();
    bool lastAgain = false;
    // Asked again with a count of 0, because both the place and the end mark may depend on the
    // count.
    if (positionOf(id, 0, lastAgain) == 0)
        _accept(id, lastAgain);
    else
        log() << logs::Warn << "[command.seq]: Out of order command " << id << std::endl;
    return true;
}

void CRTCommandSequenceReceiver::reset(const SRTPartner&) {
    os::Lock lock(_lock);
    _clear();
}

void CRTCommandSequenceReceiver::setTimeout(double seconds) {
    os::Lock lock(_lock);
    _timeout = seconds;
}

std::size_t CRTCommandSequenceReceiver::count() const {
    os::Lock lock(_lock);
    return _received.size();
}

void CRTCommandSequenceReceiver::_clear() {
    _received.clear();
    _lastTime = -std::numeric_limits<double>::infinity();
}

void CRTCommandSequenceReceiver::_accept(const CmdId& id, bool last) {
    _received.push_back(id);
    _lastTime = os::time();
    if (!last) return;
    // The subclass gets a reference to the collection itself, so clearing must come after the
    // call.
    onSequence(_received);
    _clear();
}

}  // namespace rt
