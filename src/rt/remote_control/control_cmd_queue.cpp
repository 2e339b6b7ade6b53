/*
 * Commands enter at the back of a deque and leave at the front, once acknowledged or once dropped.
 * The channel is only shown the front entry, which stays queued while it is being sent;
 * `_handedOut` records that this has happened. Code that removes the front entry clears the flag,
 * and the channel's next `checkCurrentCommand` then answers Cancel. The last acknowledged command
 * is remembered separately, so that the same command queued again soon afterwards is ranked low
 * and does not hurry the links.
 */
#include "rt/remote_control/control_cmd_queue.h"

#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "rt/communicators/communicator.h"

namespace rt {

namespace {

constexpr std::uint32_t kStackSize = 65536;  // bytes
// Works through the purge's test `validUntil < now`, which is false for infinity at every finite
// time.
constexpr double kNeverExpires = std::numeric_limits<double>::infinity();

/// The resets stay queued until acknowledged or replaced.
bool isReset(std::uint8_t code) {
    return code == static_cast<std::uint8_t>(Cmd::TractionReset) ||
           code == static_cast<std::uint8_t>(Cmd::TractionForcedReset);
}

/// The commands that ask the links to send at once, unless they repeat an acknowledged one.
bool isUrgent(std::uint8_t code) {
    return isReset(code) || code == static_cast<std::uint8_t>(Cmd::TractionForce) ||
           code == static_cast<std::uint8_t>(Cmd::TractionPosition);
}

}  // namespace

CRTControlCmdQueue& CRTControlCmdQueue::instance() {
    static CRTControlCmdQueue queue;
    return queue;
}

CRTControlCmdQueue::CRTControlCmdQueue() : DiscrProcess(0, "RTControlCmd", kPurgePeriod, kStackSize) {}

// May be called again: `_registered` prevents a second registration, and a call made before a
// communicator exists still starts the task, leaving registration to a later call.
void CRTControlCmdQueue::start() {
    CRTCommunicator* current = communicator();
    if (current != nullptr && !_registered) {
        current->addSender(this);
        _registered = true;
    }
    if (!isRunning()) Task::start();
}

void CRTControlCmdQueue::shutdown() {
    if (isRunning()) {
        stop();
        join(-1.0);
    }
}

// The caller holds `_lock`. After an acknowledgement at 100.0 s, the same command counts as a
// repetition at 109.9 s but as new at 110.0 s.
bool CRTControlCmdQueue::_isRepetition(const CmdId& id, double now) const {
    return _hasLastAcked && id == _lastAcked && now - _lastAckedTime < kRepetitionWindow;
}

void CRTControlCmdQueue::push(const CmdId& id, bool replace) {
    os::Lock lock(_lock);
    // Replacing an identical command already handed out would clear `_handedOut` and make the
    // channel cancel it midway. The entry therefore stays, with its original deadlines. One not
    // yet handed out is replaced and gets new deadlines.
    if (replace && _handedOut && _queue.size() == 1 && _queue.front().id == id) {
        logs::get(logs::Rt) << logs::Debug << "[queue.rej]" << id << " (duplicated)" << std::endl;
        return;
    }
    if (replace) _queue.clear();
    // The channel then cancels the command it still holds (checkCurrentCommand).
    if (_queue.empty()) _handedOut = false;
    const double now = os::time();
    // A force command queued at 100 s is valid and fresh until 130 s. A reset queued then also
    // stops being fresh at 130 s, yet remains queued and is still offered to the channel.
    _queue.push_back({id, isReset(id.code()) ? kNeverExpires : now + kValidity, now + kValidity});
    const bool repetition = _isRepetition(id, now);
    logs::get(logs::Rt) << logs::Debug << "[queue.new]" << id << (repetition ? " (repeat)" : "") << std::endl;
    if (isUrgent(id.code()) && !repetition) {
        if (CRTCommunicator* current = communicator()) current->sendAsSoonAsPossible();
    }
}

template <class Pred>
void CRTControlCmdQueue::_removeIf(Pred drop, const char* tag) {
    for (auto it = _queue.begin(); it != _queue.end();) {
        if (!drop(*it)) {
            ++it;
            continue;
        }
        logs::get(logs::Rt) << logs::Info << tag << it->id << std::endl;
        // Tested before the erase, which invalidates `it`. Dropping an entry further back must
        // leave the flag alone, since the command being sent is still the front one.
        if (it == _queue.begin()) _handedOut = false;
        it = _queue.erase(it);
    }
}

void CRTControlCmdQueue::dropTractionCommands() {
    os::Lock lock(_lock);
    _removeIf([](const Entry& entry) { return isTractionCmd(entry.id.code()); }, "[queue.repl.brake]");
}

void CRTControlCmdQueue::code() {
    os::Lock lock(_lock);
    const double now = os::time();
    // `getMsgToSend` does not look at deadlines, so it is this pass that ends an entry's life, up
    // to one period late.
    _removeIf([now](const Entry& entry) { return entry.validUntil < now; }, "[queue.invalid]");
}

bool CRTControlCmdQueue::hasFreshCommand() {
    os::Lock lock(_lock);
    const double now = os::time();
    for (const Entry& entry : _queue)
        if (now < entry.freshUntil) return true;
    return false;
}

bool CRTControlCmdQueue::hasFreshNewCommand() {
    os::Lock lock(_lock);
    const double now = os::time();
    for (const Entry& entry : _queue)
        if (now < entry.freshUntil && !_isRepetition(entry.id, now)) return true;
    return false;
}

CmdId CRTControlCmdQueue::front() {
    os::Lock lock(_lock);
    return _queue.empty() ? kNoCommand : _queue.front().id;
}

bool CRTControlCmdQueue::getMsgToSend(SRTMsgToSend& msg) {
    os::Lock lock(_lock);
    if (_queue.empty()) return false;
    const CmdId& id = _queue.front().id;
    const bool repetition = _isRepetition(id, os::time());
    msg.id = id;
    // Tested ahead of the repetition, so a forced reset keeps 77 even when repeated, while a
    // repeated plain reset falls to 20.
    if (id.code() == static_cast<std::uint8_t>(Cmd::TractionForcedReset))
        msg.priority = kResetPriority;
    else if (repetition)
        msg.priority = kRepeatPriority;
    else
        msg.priority = id.code() == static_cast<std::uint8_t>(Cmd::TractionReset) ? kResetPriority : kCommandPriority;
    msg.pendingPriority = kHoldingPriority;
    _handedOut = true;
    return true;
}

CRTMsgSource::Check CRTControlCmdQueue::checkCurrentCommand(CmdId&, int&) {
    os::Lock lock(_lock);
    return _handedOut ? Check::Keep : Check::Cancel;
}

void CRTControlCmdQueue::logSent(const CmdId& id) {
    os::Lock lock(_lock);
    // Sending a different command ends the repetition window early: after A is acknowledged and B
    // sent, a second A is new again, even within 10 s.
    if (_hasLastAcked && id != _lastAcked) _hasLastAcked = false;
}

// An acknowledgement that arrives after its command was replaced is remembered, but with
// `_handedOut` false it does not remove the newer front entry.
void CRTControlCmdQueue::onCommandAcked(const CmdId& id) {
    os::Lock lock(_lock);
    _lastAcked = id;
    _lastAckedTime = os::time();
    _hasLastAcked = true;
    // The front entry is taken as the one acknowledged: the channel holds one command of this queue at a time.
    if (_handedOut) {
        if (!_queue.empty()) _queue.pop_front();
        _handedOut = false;
    }
}

void CRTControlCmdQueue::clear() {
    os::Lock lock(_lock);
    _queue.clear();
    _handedOut = false;
    _lastAcked = kNoCommand;
    _lastAckedTime = -std::numeric_limits<double>::infinity();
    _hasLastAcked = false;
}

}  // namespace rt
