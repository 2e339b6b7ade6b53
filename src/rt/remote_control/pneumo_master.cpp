/*
 * Carries pneumatic brake steps and releases from the master to the slave and applies them here at
 * the right moment. A command handed in by another thread waits in a one-place mailbox; the task
 * takes it, offers it to the command channel through a one-place slot and passes it to the local
 * brake controller once the slave's answer or a time limit allows. Channel callbacks and task meet
 * in that slot and its two events, "let go" and "acknowledged". A normal withdrawal empties the
 * slot, then waits for the channel to let go. From the second protocol generation on, the slave's
 * confirmation completes a release on the reception path.
 */
#include "rt/remote_control/pneumo_master.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "condevs/text/si_text.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "rt/communicators/communicator.h"
#include "rt/communicators/master_communicator.h"
#include "rt/communicators/rt_units.h"
#include "rt/connection/connection.h"
#include "rt/messages/state_records.h"
#include "rt/remote_control/control_cmd_queue.h"
#include "rt/role.h"

namespace rt {

namespace {

constexpr std::uint32_t kStackSize = 65536;  // bytes
constexpr int kNoLinkToControlDevices = 3;
constexpr int kCriticalCode14 = 14;

using condevs::PneumoCmd;

bool isStep(const PneumoCmd& command) {
    return command.kind == PneumoCmd::Step || command.kind == PneumoCmd::QuietStep;
}
bool isRelease(const PneumoCmd& command) {
    return command.kind == PneumoCmd::Release || command.kind == PneumoCmd::QuietRelease;
}
bool isNewGeneration() {
    return CRTConnection::instance().protocolVersion() >= kSecondGeneration;
}
bool extrimBraking() {
    return controller::isExtrimBraking();
}

std::string atm(double pressure) {
    return si::asString_atm(pressure, 4, 2, false);
}
std::string brakeText(double p) {
    return "brake " + atm(p);
}
std::string releaseText(double p) {
    return "release " + atm(p);
}

CmdId commandFor(Cmd code, double p) {
    CmdId id = makeCmdId(code);
    id.setPressure(p);  // the run step lets only finite pressures above 0 come here
    return id;
}

logs::CLogStream& log() {
    return logs::get(logs::Rt);
}

}  // namespace

CRtPneumoMaster& CRtPneumoMaster::instance() {
    static CRtPneumoMaster master;
    return master;
}

CRtPneumoMaster::CRtPneumoMaster() : LoopProcess(0, "RtPneumo", kStackSize) {}

// May be called again: the flags keep each registration single. Shutdown leaves the driver layer
// but not the communicator, so a restart listens anew without being added twice. Without a
// communicator the task still starts, and a later call can make up for the registration.
void CRtPneumoMaster::start() {
    CRTCommunicator* current = communicator();
    if (current != nullptr && !_registered) {
        current->addSender(this);
        current->addReceiver(this);
        _registered = true;
    }
    if (!_listening) {
        driver::registerListener(this);
        _listening = true;
    }
    if (isRunning()) return;
    // Stopping leaves this event set; if it stayed set, the pauses in `_brake` would return at
    // once after a restart.
    _stopWake.reset();
    Task::start();
}

void CRtPneumoMaster::shutdown() {
    if (_listening) {
        driver::removeListener(this);
        _listening = false;
    }
    _stopTask();
}

void CRtPneumoMaster::_stopTask() {
    if (!isRunning()) return;
    // The request must come before the events, because the task looks at it only after it has
    // woken. The events end the pause in `_brake` and the wait for a new command; the other waits
    // end by themselves within 0.2 s.
    stop();
    _stopWake.set();
    _newCmd.set();
    join(-1.0);
    // The mailbox event was set above just to wake the task. It is cleared after the join, so a
    // restarted task does not take that, or a command left behind, for a new one.
    os::Lock lock(_cmdLock);
    _newCmd.reset();
}

// ---- what the other threads call

void CRtPneumoMaster::setCommand(const PneumoCmd& command) {
    // Command and event change under one lock, so the task cannot take a half-written command.
    // There is no queue: a step followed by a release before the task looks leaves just the
    // release.
    os::Lock lock(_cmdLock);
    _pending = command;
    _newCmd.set();
    _cancelRequest = false;
}

void CRtPneumoMaster::cancelRelease() {
    {
        os::Lock lock(_cmdLock);
        if (_newCmd.test() && isRelease(_pending)) {
            log() << logs::Info << " [command.brakes.cancelrelease] Cancel pending " << _pending.asString()
                  << std::endl;
            _newCmd.reset();
        }
        // The flag outlives this call until the next `setCommand`. That covers a release the task
        // has already taken from the mailbox but not yet offered: `_release` finds the flag and
        // rejects it. A waiting step is left alone.
        _cancelRequest = true;
    }
    _stopWaitingForRelease();
}

bool CRtPneumoMaster::isWaitingForRelease() {
    os::Lock lock(_waitLock);
    // No timer runs; the first query after the limit clears the flag. A release started at 10 s
    // still counts as awaited at 139 s and no longer at 141 s.
    if (_waitingForRelease && os::timeSince(_releaseTime) > kReleaseWait) _waitingForRelease = false;
    return _waitingForRelease;
}

bool CRtPneumoMaster::isBusy() {
    return _newCmd.test() || _busy;
}

bool CRtPneumoMaster::getMsgToSend(SRTMsgToSend& msg) {
    os::Lock lock(_slotLock);
    if (!_present) {
        // A channel that asks for a message while the slot is empty holds nothing of this unit,
        // which ends a wait in `_awaitRtCommandRemoval`.
        _sent.set();
        return false;
    }
    msg.id = _slotId;
    msg.priority = _slotPriority;
    msg.pendingPriority = _slotHolding;
    _sent.reset();
    // The slot stays filled after the hand-over, so a dropped command can be offered again. The
    // flag says that the channel's copy is still the one in the slot; refilling or emptying the
    // slot clears it.
    _handedOut = true;
    return true;
}

void CRtPneumoMaster::logSent(const CmdId& id) {
    log() << logs::Info << "[command.brakes.rt] Sent " << id << std::endl;
}

void CRtPneumoMaster::onCommandDropped(const CmdId& id) {
    os::Lock lock(_slotLock);
    log() << logs::Warn << "[command.brakes.rt] Removed" << id << std::endl;
    // The slot keeps its command: the channel is offered it again.
    _sent.set();
}

CRTMsgSource::Check CRtPneumoMaster::checkCurrentCommand(CmdId&, int&) {
    os::Lock lock(_slotLock);
    // Not handed out: the slot was emptied or filled anew since the channel took the command.
    return _handedOut ? Check::Keep : Check::Cancel;
}

void CRtPneumoMaster::onCommandAcked(const CmdId& id) {
    // The acknowledgement and the emptying of the slot happen under one lock. `_ensureRtCommand`
    // takes the same lock, so it cannot see an empty slot without the acknowledgement and put a
    // finished command back.
    os::Lock lock(_slotLock);
    log() << logs::Info << "[command.brakes.rt] Acknowledged " << id << std::endl;
    _sent.set();
    _acked.set();
    _slotId = kNoCommand;
    _present = false;
    _handedOut = false;
}

bool CRtPneumoMaster::process(const CmdId& id) {
    // Below version 8 the acknowledgement of the release is its confirmation.
    if (id.code() != static_cast<std::uint8_t>(Cmd::BrakeRelease) || !isNewGeneration()) return false;
    // The pressure comes from the confirmation itself, since the acknowledgement has emptied the
    // slot by the time the slave confirms.
    _onReleaseConfirmed(id.pressure());
    return true;
}

void CRtPneumoMaster::evDriverCriticalError(int code, std::string) {
    if (code != kNoLinkToControlDevices && code != kCriticalCode14) return;
    // Just marks the command; the task notices at its next look in `_holdBrake` or `_release`. The
    // earlier phases of a step do not test the mark, so such a step is still applied here. The
    // release permission goes at once.
    _obsolete = true;
    _resetRelease();
}

bool CRtPneumoMaster::isBrakeReplaceable(double p, const PneumoCmd& next) {
    // With 420000 Pa in work, 400000 replaces it, while 420000 and 440000 do not. An equal step is
    // refused too.
    return isStep(next) && next.value < p;
}

bool CRtPneumoMaster::isReleaseReplaceable(double p, const PneumoCmd& next) {
    // A step wins whatever its pressure. Among releases, with 430000 Pa in work 450000 takes over
    // and 430000 does not.
    if (isStep(next)) return true;
    if (!isNewGeneration()) return false;
    return isRelease(next) && next.value > p;
}

// ---- the task

void CRtPneumoMaster::code() {
    _newCmd.wait();
    if (isStopRequested()) return;
    const PneumoCmd command = _takeCommand();
    _busy = true;
    _acked.reset();
    {
        os::Lock lock(_slotLock);
        if (_present || _handedOut) {
            log() << logs::Error << "[command.brakes.run] forgotten RT command" << std::endl;
            _present = _handedOut = false;
        }
    }
    try {
        _run(command);
    } catch (const Stopping&) {
        // The slot is emptied without waiting for the channel: the stop request still stands, so
        // `_wait` would throw again.
        _dropRtCommand();
        _braking = false;
        _busy = false;
        return;
    }
    _busy = false;
}

void CRtPneumoMaster::_run(const PneumoCmd& command) {
    log() << logs::Info << "[command.brakes.run] " << command.asString() << std::endl;
    // The test below is written as a negated "greater than" because each comparison with a NaN is
    // false; a NaN is thus refused along with zero and negative values, and infinity falls to the
    // second test.
    if (isStep(command) || isRelease(command)) {
        // Neither zero, a negative pressure nor one that is not a number has a code: nothing is sent.
        if (!(command.value > 0.0) || !std::isfinite(command.value))
            log() << logs::Warn << "[command.brakes.run] " << command << " no pressure" << std::endl;
        else if (isStep(command))
            _brake(command.value);
        else
            _release(command.value);
    } else {
        log() << logs::Warn << "[command.brakes.run] " << command << " unknown for RT" << std::endl;
    }
    log() << logs::Info << "[command.brakes.run] finished " << command.asString() << std::endl;
    {
        os::Lock lock(_slotLock);
        if (_present || _handedOut) {
            log() << logs::Error << "[command.brakes.run] forgotten RT command after " << command.asString()
                  << std::endl;
            _present = _handedOut = false;
        }
    }
    // A cleared event means the channel took a command and has neither dropped it nor reported its
    // acknowledgement. The next command waits until it is let go or the removal time is over.
    if (!_sent.test()) {
        log() << logs::Error << "[command.brakes.run] leaved sent RT command after " << command.asString() << std::endl;
        _awaitRtCommandRemoval();
    }
}

void CRtPneumoMaster::_brake(double p) {
    // All limits of a step count from here: 2 s for the acknowledgement, 4 s for the reaction, 15
    // s for holding. A replacement does not restart them, so a step replaced after 3.5 s is still
    // applied soon after 4 s at the latest.
    const double t0 = os::time();
    // Takes away the permission first, so that a late confirmation of an earlier release cannot
    // undo this step.
    _resetRelease();
    _braking = true;
    _obsolete = false;
    if (extrimBraking()) {
        log() << logs::Warn << "[command.brakes.rt] Rejected " << brakeText(p) << " (PST)" << std::endl;
        _braking = false;
        return;
    }
    CmdId id = commandFor(Cmd::BrakeStep, p);
    _putRtCommand(id, kBrakeHolding);
    CRTControlCmdQueue::instance().dropTractionCommands();
    _sendSoon();

    // The acknowledgement.
    bool acked = false;
    // New commands are not looked at in this phase; they stay in the mailbox until the reaction
    // loop, `_holdBrake` or the next run.
    while (os::timeSince(t0) <= kAckWait) {
        if (_wait(_acked, kPoll)) {
            acked = true;
            break;
        }
        _ensureRtCommand(id, kBrakeHolding);
        if (extrimBraking()) return _cancelBrake(p);
    }
    // An acknowledged step goes on to watch the slave. Without acknowledgement the second
    // generation skips that loop and applies the step after about 2 s, while an older slave gets
    // the rest of the 4 s.
    bool react = acked;
    if (!acked) {
        log() << logs::Warn << "[command.brakes.rt] No ACK for " << brakeText(p) << std::endl;
        // From version 8 on the slave answers in time or not at all; an older one may just be slow.
        react = !isNewGeneration();
    }

    // The slave's reaction: it brakes, has no force or brakes electrically, or 4 s are over.
    while (react) {
        // `acked` says that a step of this run was acknowledged and stays true after a
        // replacement. The event speaks of the command now in the slot and is cleared by
        // `_putRtCommand`, hence the separate test of the event at the end.
        if (!acked && _acked.test()) acked = true;
        if (extrimBraking()) return _cancelBrake(p);
        if (acked && _newCmd.test()) {
            const PneumoCmd next = _takeCommand();
            if (isBrakeReplaceable(p, next)) {
                log() << logs::Info << "[command.brakes.rt] Replace " << brakeText(p) << " by " << next.asString()
                      << std::endl;
                p = next.value;
                _obsolete = false;
                id = commandFor(Cmd::BrakeStep, p);
                _putRtCommand(id, kBrakeHolding);
                _sendSoon();
            } else {
                // `_takeCommand` has already emptied the mailbox, so a refused command is gone.
                log() << logs::Warn << "[command.brakes.rt] Replace forbidden: " << brakeText(p) << " by "
                      << next.asString() << std::endl;
            }
        }
        const CRTTractBrakeInfo slave = CRTMasterCommunicator::instance().partnerState().tb;
        const auto pneumo = slave.pneumo.state;
        const bool braking = pneumo == condevs::PneumoBrkState::Braking || pneumo == condevs::PneumoBrkState::Lap;
        const bool electric = slave.scheme == 1 || slave.scheme == 2;
        // Tested in the same pass as a replacement: if the slave already brakes from the first
        // step, the deeper one is applied here at once, before its own acknowledgement.
        if (braking || slave.tractn == 0.0 || electric || os::timeSince(t0) > kReactionWait) break;
        // Just shutdown sets this event, so this is a pause of 0.2 s that a stop cuts short.
        _wait(_stopWake, kPoll);
    }

    // Here.
    if (!acked) _ensureRtCommand(id, kBrakeHolding);
    const PneumoCmd step{PneumoCmd::Step, p};
    log() << logs::Debug << "[command.brakes.rt]" << step << std::endl;
    brake::thePneumoBrakeController().setCommand(step, brake::SourceRt);
    _braking = false;

    // The step is already applied here; what remains is to keep it on offer until the slave has
    // it.
    if (!_acked.test()) _holdBrake(p, id, t0);
    _requireLinkHealth();
}

void CRtPneumoMaster::_holdBrake(double p, const CmdId& id, double t0) {
    while (os::timeSince(t0) <= kHoldingWait && !extrimBraking() && !_obsolete) {
        if (_wait(_acked, kPoll)) return;
        _ensureRtCommand(id, kBrakeHolding);
        // A deeper step is not taken here: it stays in the mailbox and becomes the next run, once
        // the channel has let go of this one.
        if (_newCmd.test() && _pendingTakesOver(isBrakeReplaceable, p, brakeText(p), " (after brake)")) {
            _dropRtCommand();
            _awaitRtCommandRemoval();
            return;
        }
    }
    // Braking to a stop and a critical event also end the loop here, not just the 15 s.
    log() << logs::Info << "[command.brakes.rt] Timeout " << brakeText(p) << std::endl;
    _dropRtCommand();
    _awaitRtCommandRemoval();
}

void CRtPneumoMaster::_cancelBrake(double p) {
    log() << logs::Info << "[command.brakes.rt] Canceled " << brakeText(p) << " (PST)" << std::endl;
    // The caller returns right after this, so the step never reaches the local brake controller.
    _braking = false;
    _dropRtCommand();
    _awaitRtCommandRemoval();
}

void CRtPneumoMaster::_release(double p) {
    const double t0 = os::time();
    if (extrimBraking()) {
        log() << logs::Warn << "[command.brakes.rt] Rejected " << releaseText(p) << " (PST)" << std::endl;
        return;
    }
    {
        os::Lock lock(_cmdLock);
        if (_cancelRequest) {
            log() << logs::Info << "[command.brakes.rt] Rejected " << releaseText(p) << " (cancel request)"
                  << std::endl;
            return;
        }
    }
    {
        // Wait and permission are set before the command is offered. The confirmation arrives on
        // another thread and may come before this task has seen the acknowledgement; without the
        // permission it would be rejected.
        os::Lock lock(_waitLock);
        _releaseTime = os::time();
        _waitingForRelease = true;
    }
    {
        os::Lock lock(_allowLock);
        _releaseAllowed = true;
    }
    _obsolete = false;
    const CmdId id = commandFor(Cmd::BrakeRelease, p);
    _putRtCommand(id, kReleaseHolding);
    _sendSoon();

    while (!_wait(_acked, kPoll)) {
        if (extrimBraking()) {
            log() << logs::Info << "[command.brakes.rt] Canceled " << releaseText(p) << " (PST)" << std::endl;
            // Unlike the withdrawal further down, this also takes away the permission, so a
            // confirmation that still arrives is rejected.
            _resetRelease();
            _dropRtCommand();
            _awaitRtCommandRemoval();
            return;
        }
        if (_newCmd.test() && _pendingTakesOver(isReleaseReplaceable, p, releaseText(p), "")) {
            _dropRtCommand();
            _awaitRtCommandRemoval();
            return;
        }
        bool withdraw = false;
        {
            // Decided and dropped under the lock; the channel is waited for without it, so that the brake
            // controller, which hands commands in while it holds its own lock, is never held up.
            os::Lock lock(_cmdLock);
            // Below the second generation a cancel request does not end a release already on
            // offer; the 120 s or a critical event do.
            withdraw = os::timeSince(t0) > kReleaseAckWait || _obsolete || (_cancelRequest && isNewGeneration());
            if (withdraw) {
                log() << logs::Info << "[command.brakes.rt] Canceled " << releaseText(p) << std::endl;
                _dropRtCommand();
            }
        }
        if (withdraw) {
            _awaitRtCommandRemoval();
            _stopWaitingForRelease();  // the release permission stays
            return;
        }
    }

    // For an older slave the release is applied here, on the task. Otherwise the task finishes now
    // while the wait stays open, and `process` closes it later from the reception path.
    if (!isNewGeneration())
        _onReleaseConfirmed(p);
    else if (!isRemoteAutoDrive())
        _stopWaitingForRelease();  // a slave that does not drive automatically confirms nothing
    _requireLinkHealth();
}

void CRtPneumoMaster::_onReleaseConfirmed(double p) {
    log() << logs::Info << "[command.brakes.rt] Received release " << atm(p) << " confirm " << std::endl;
    // Held until the release is handed over. `_resetRelease` needs the same lock, so once it has
    // returned no earlier confirmation can still slip through; one that came first is handed over
    // before the step that follows.
    os::Lock lock(_allowLock);
    if (!_releaseAllowed) {
        log() << logs::Info << "[command.brakes.rt] Rejected release confirm" << std::endl;
        return;
    }
    _requireLinkHealth();
    _stopWaitingForRelease();
    if (extrimBraking()) {
        log() << logs::Info << "[command.brakes.rt] Rejected " << releaseText(p) << " confirm (PST)" << std::endl;
        _releaseAllowed = false;
        return;
    }
    const PneumoCmd release{PneumoCmd::Release, p};
    log() << logs::Info << "[command.brakes.rt]" << release << std::endl;
    brake::thePneumoBrakeController().setCommand(release, brake::SourceRt);
}

// ---- the helpers

bool CRtPneumoMaster::_wait(os::CEvent& event, double seconds) {
    const bool came = event.waitFor(seconds);
    // Tested even when the event came, so a stop wins over an acknowledgement. The exception is
    // caught in `code`, so this may be called on the task alone.
    if (isStopRequested()) throw Stopping{};
    return came;
}

bool CRtPneumoMaster::_pendingTakesOver(bool (*replaceable)(double, const PneumoCmd&), double p,
                                        const std::string& inWork, const char* phase) {
    // Looked at and refused under one lock: a command handed in meanwhile is never discarded unseen.
    os::Lock lock(_cmdLock);
    // The caller has seen the mailbox filled. On true the event stays set, so the next run takes
    // the command; on false it is cleared below.
    if (replaceable(p, _pending)) {
        log() << logs::Info << "[command.brakes.rt] Replace" << phase << " " << inWork << " by " << _pending.asString()
              << std::endl;
        return true;
    }
    log() << logs::Warn << "[command.brakes.rt] Replace forbidden" << phase << ": " << inWork << " by "
          << _pending.asString() << std::endl;
    _newCmd.reset();
    return false;
}

PneumoCmd CRtPneumoMaster::_takeCommand() {
    os::Lock lock(_cmdLock);
    _newCmd.reset();
    return _pending;
}

void CRtPneumoMaster::_putRtCommand(const CmdId& id, int holding) {
    os::Lock lock(_slotLock);
    _slotId = id;
    _slotPriority = kPriority;
    _slotHolding = holding;
    _present = true;
    // Recalls a previous command the channel may still hold: its next check gets Cancel. Clearing
    // the acknowledgement makes the event speak of the new command.
    _handedOut = false;
    _acked.reset();
}

void CRtPneumoMaster::_dropRtCommand() {
    os::Lock lock(_slotLock);
    _present = false;
    _handedOut = false;
}

void CRtPneumoMaster::_ensureRtCommand(const CmdId& id, int holding) {
    os::Lock lock(_slotLock);
    if (_present && _slotId == id && _slotPriority == kPriority && _slotHolding == holding) return;
    // An acknowledged command leaves the slot empty by rule, so the mismatch is then no damage and
    // nothing is put back.
    if (_acked.test()) return;
    log() << logs::Error << "[command.brakes.rt] Damaged " << id << std::endl;
    _slotId = id;
    _slotPriority = kPriority;
    _slotHolding = holding;
    _present = true;
    _handedOut = false;
}

void CRtPneumoMaster::_awaitRtCommandRemoval() {
    const double t0 = os::time();
    // The last wait is cut to the time left: after 4.9 s it lasts 0.1 s instead of 0.2 s.
    while (os::timeSince(t0) < kRemovalWait)
        if (_wait(_sent, std::min(kPoll, kRemovalWait - os::timeSince(t0)))) return;
    if (_sent.test()) return;
    os::Lock lock(_slotLock);
    log() << logs::Warn << "[command.brakes.rt] Command remove timeout" << std::endl;
    // Set by force, so that the check at the end of `_run` does not wait another 5 s for the same
    // command.
    _sent.set();
}

void CRtPneumoMaster::_stopWaitingForRelease() {
    os::Lock lock(_waitLock);
    _waitingForRelease = false;
}

void CRtPneumoMaster::_resetRelease() {
    // The two locks are taken one after the other, not nested. Ending the wait alone changes just
    // what the queries report; taking the permission is what makes `_onReleaseConfirmed` refuse.
    _stopWaitingForRelease();
    os::Lock lock(_allowLock);
    _releaseAllowed = false;
}

void CRtPneumoMaster::_sendSoon() {
    if (CRTCommunicator* current = communicator()) current->sendAsSoonAsPossible();
}

void CRtPneumoMaster::_requireLinkHealth() {
    CRTMasterCommunicator::instance().onBrakeCommandSent();
}

// ---- the facade

void commandBrakes(condevs::PneumoCmd command) {
    log() << logs::Info << "[command.brakes] " << command << std::endl;
    CRtPneumoMaster::instance().setCommand(command);
}

void cancelBrakesRelease() {
    log() << logs::Info << "[command.brakes] Cancel release" << std::endl;
    CRtPneumoMaster::instance().cancelRelease();
}

bool isBrakeCommandPending() {
    // The role is asked first, so this query does not create the master object on a unit that is
    // not the master.
    return isMaster() && CRtPneumoMaster::instance().isBraking();
}

bool isReleasePending() {
    return isMaster() && CRtPneumoMaster::instance().isWaitingForRelease();
}

bool isPneumoMasterBusy() {
    return CRtPneumoMaster::instance().isBusy();
}

bool isPneumoMasterWaitingForRelease() {
    return CRtPneumoMaster::instance().isWaitingForRelease();
}

}  // namespace rt
