/*
 * Executes the master's brake steps and releases on the slave. The reception path checks each
 * command and hands it to the local brake controller, or holds a step while traction is still on;
 * the task then retries the held step until traction is free or its time is over. An accepted
 * release is, from the second protocol generation on, answered with a confirmation that the
 * channel fetches from a one-place slot. One lock guards the held step, another the confirmation.
 */
#include "rt/remote_control/pneumo_slave.h"

#include <ostream>

#include "brake/director/braker_director.h"
#include "brake/pneumo/pneumo_brake_controller.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "rt/communicators/communicator.h"
#include "rt/connection/connection.h"
#include "rt/messages/state_records.h"
#include "sensors/sensors.h"

namespace rt {

namespace {

constexpr std::uint32_t kStackSize = 65536;  // bytes

using condevs::PneumoCmd;

bool isNewGeneration() {
    return CRTConnection::instance().protocolVersion() >= kSecondGeneration;
}

logs::CLogStream& log() {
    return logs::get(logs::Rt);
}

}  // namespace

CRtPneumoSlave& CRtPneumoSlave::instance() {
    static CRtPneumoSlave slave;
    return slave;
}

CRtPneumoSlave::CRtPneumoSlave() : LoopProcess(0, "RtPneumo", kStackSize) {}

void CRtPneumoSlave::start() {
    CRTCommunicator* current = communicator();
    // Shutdown does not undo this registration, so the flag keeps a restart from adding the object
    // twice.
    if (current != nullptr && !_registered) {
        current->addSender(this);
        current->addReceiver(this);
        _registered = true;
    }
    if (isRunning()) return;
    _stopWake.reset();
    Task::start();
}

void CRtPneumoSlave::shutdown() {
    if (!isRunning()) return;
    // The request comes first because the task tests it only after waking. One event ends the
    // pause between two tries, the other the wait for a held step.
    stop();
    _stopWake.set();
    _delayedEvent.set();
    join(-1.0);
    os::Lock lock(_brakeLock);
    // Drops a step still held, so a restarted task does not execute it.
    _delayedEvent.reset();
}

bool CRtPneumoSlave::process(const CmdId& id) {
    switch (static_cast<Cmd>(id.code())) {
        case Cmd::BrakeStep:
            _onBrakeStep(id);
            return true;
        case Cmd::BrakeRelease:
            _onRelease(id);
            return true;
        default:
            return false;
    }
}

PneumoCmd CRtPneumoSlave::delayed() {
    os::Lock lock(_brakeLock);
    // The event, not the stored command, says whether a step is held; the stored one stays behind
    // after execution.
    return _delayedEvent.test() ? _delayed : PneumoCmd{};
}

bool CRtPneumoSlave::isOtpuskGranted() {
    return brake::theBrakerDirector().isValidVelocity(sensors::dps::v() + kReleaseMargin) || !isMasterAutoDrive();
}

// ---- the reception path

void CRtPneumoSlave::_onBrakeStep(const CmdId& id) {
    log() << logs::Info << "[command.brakes.rt] Received " << id << std::endl;
    if (controller::isExtrimBraking()) {
        log() << logs::Info << "[command.brakes.rt] Canceled " << id << " (PST)" << std::endl;
        return _refuse();
    }
    if (!controller::isAuto()) {
        log() << logs::Warn << "[command.brakes.rt] Vodadurar disabled, braking only from master" << std::endl;
        return _refuse();
    }
    const PneumoCmd step{PneumoCmd::Step, id.pressure()};
    // Posted even when the brakes are ready, since a slave that already brakes counts as ready
    // without a look at its traction.
    _postTractionReset();
    if (_brakesReady()) {
        // Held through the hand-over. The task does the same, so an older held step cannot reach
        // the brake controller after this newer one.
        os::Lock lock(_brakeLock);
        _delayedEvent.reset();  // a held step is overtaken
        log() << logs::Info << "[command.brakes.rt]" << step << std::endl;
        brake::thePneumoBrakeController().setCommand(step, brake::SourceRt);
        return;
    }
    condevs::traction::sbros();
    log() << logs::Info << "[command.brakes.rt] brakes are not ready yet. Traction is not free." << std::endl;
    {
        os::Lock lock(_brakeLock);
        _delayed = step;
        // A step that replaces a held one keeps the first one's time.
        if (!_delayedEvent.test()) {
            // A step held at 10 s and replaced at 11 s runs with the new pressure, but its delay
            // still counts from 10 s. Repeated steps therefore cannot postpone braking without
            // end.
            _delayTime = os::time();
            _delayedEvent.set();
        }
    }
    // Turns the command down just below the second generation; the step stays held and is executed
    // here all the same.
    _refuse();
}

void CRtPneumoSlave::_onRelease(const CmdId& id) {
    log() << logs::Info << "[command.brakes.rt] Received " << id << std::endl;
    if (controller::isExtrimBraking()) {
        log() << logs::Info << "[command.brakes.rt] Rejected " << id << " (PST)" << std::endl;
        return _refuse();
    }
    if (!controller::isAuto()) {
        log() << logs::Warn << "[command.brakes.rt] Rejected " << id << " (auto off)" << std::endl;
        return _refuse();
    }
    // The second generation skips this check and takes the release without regard to speed.
    if (!isNewGeneration() && !isOtpuskGranted()) {
        log() << logs::Warn << "[command.brakes.rt] Rejected " << id << " (isOtpuskGranted)" << std::endl;
        return _refuse();
    }
    const PneumoCmd release{PneumoCmd::Release, id.pressure()};
    log() << logs::Info << "[command.brakes.rt]" << release << std::endl;
    brake::thePneumoBrakeController().setCommand(release, brake::SourceRt);
    if (!isNewGeneration()) return;
    // The confirmation carries the pressure code as received; a confirmation still waiting is overwritten.
    os::Lock lock(_releaseLock);
    // Queued after the hand-over to the brake controller, so the master hears of a release already
    // passed on. Clearing the hand-over flag makes the channel give up an older confirmation at
    // its next check.
    _confirmId = makeCmdId(Cmd::BrakeRelease, id.bytes[1]);
    _confirmPresent = true;
    _confirmHandedOut = false;
    _confirmQueued = os::time();
}

void CRtPneumoSlave::_refuse() {
    // The second generation gets no rejection: the master sees just a missing reaction or
    // confirmation and relies on its time limits.
    if (isNewGeneration()) return;
    if (CRTCommunicator* current = communicator()) current->rejectCurrentCommand();
}

bool CRtPneumoSlave::_brakesReady() {
    const auto state = condevs::pneumoBdu::stateEX().state;
    // Once the unit brakes or holds pressure, a deeper step need not wait for traction; otherwise
    // the current must be low and traction free.
    return state == condevs::PneumoBrkState::Braking || state == condevs::PneumoBrkState::Lap || _tractionReady();
}

bool CRtPneumoSlave::_tractionReady() {
    return sensors::current::isLowCurrentForScheme() && condevs::traction::isFree();
}

void CRtPneumoSlave::_postTractionReset() {
    tractor::sendCommand(tractor::CComand(tractor::sbros, 0.0));
}

// ---- the task

void CRtPneumoSlave::code() {
    _delayedEvent.wait();
    if (isStopRequested()) return;
    // Ends a held step under its lock, so the logged command is the one dropped.
    const auto cancel = [this](const char* why) {
        os::Lock lock(_brakeLock);
        log() << logs::Info << "[command.brakes.rt] cancel delayed " << _delayed << why << std::endl;
        _delayedEvent.reset();
    };
    if (controller::isExtrimBraking()) return cancel(": extrim braking");
    if (!controller::isAuto()) return cancel(": autokelvo off");
    _postTractionReset();
    bool timedOut = false;
    {
        os::Lock lock(_brakeLock);
        // Read under the lock because the reception path writes the time when it holds a new step.
        timedOut = os::timeSince(_delayTime) > kMaxDelay;
    }
    const bool ready = _tractionReady();
    if (!ready && !timedOut) {
        condevs::traction::sbros();
        // Waits on the stop event so that shutdown need not sit out the pause.
        _stopWake.waitFor(kDelayPoll);  // the event stays set: the next step looks again
        return;
    }
    if (!ready) log() << logs::Info << "[command.brakes.rt] braking without traction reset" << std::endl;
    os::Lock lock(_brakeLock);
    // The lock was free since the checks above, so the reception path may have executed a newer
    // step and cleared the event; running the old one now would put a weaker or outdated step on
    // top. If it was just replaced, the copy below takes the newest.
    if (!_delayedEvent.test()) return;  // overtaken meanwhile
    const PneumoCmd step = _delayed;
    _delayedEvent.reset();
    log() << logs::Info << "[command.brakes.rt] exec delayed " << step << std::endl;
    brake::thePneumoBrakeController().setCommand(step, brake::SourceRt);
}

// ---- the confirmation

bool CRtPneumoSlave::getMsgToSend(SRTMsgToSend& msg) {
    // Called before the lock is taken, because it takes the same lock itself.
    _expireConfirmation();
    os::Lock lock(_releaseLock);
    if (!_confirmPresent) return false;
    msg.id = _confirmId;
    msg.priority = kConfirmPriority;
    msg.pendingPriority = kConfirmHolding;
    // The confirmation stays present until it is acknowledged, expires or braking to a stop
    // begins, so the channel can fetch it again after dropping it.
    _confirmHandedOut = true;
    return true;
}

void CRtPneumoSlave::logSent(const CmdId& id) {
    log() << logs::Info << "[command.brakes.rt] Sent " << id << std::endl;
}

void CRtPneumoSlave::onCommandDropped(const CmdId& id) {
    log() << logs::Warn << "[command.brakes.rt] Removed" << id << std::endl;
}

CRTMsgSource::Check CRtPneumoSlave::checkCurrentCommand(CmdId&, int&) {
    _expireConfirmation();
    os::Lock lock(_releaseLock);
    // False after an expiry or when a newer confirmation has overwritten the one the channel
    // holds; it then gives up its copy.
    return _confirmHandedOut ? Check::Keep : Check::Cancel;
}

void CRtPneumoSlave::onCommandAcked(const CmdId&) {
    os::Lock lock(_releaseLock);
    // An acknowledgement of an overwritten confirmation must not delete the new one, which has not
    // been handed out yet.
    if (!_confirmHandedOut) return;
    _confirmPresent = false;
    _confirmHandedOut = false;
}

void CRtPneumoSlave::_expireConfirmation() {
    // Braking to a stop voids the confirmation, so the master is not told to release. This takes
    // and frees the lock before the age is tested.
    if (controller::isExtrimBraking()) _dropConfirmation();
    os::Lock lock(_releaseLock);
    if (os::timeSince(_confirmQueued) > kConfirmLifetime) _confirmPresent = _confirmHandedOut = false;
}

void CRtPneumoSlave::_dropConfirmation() {
    os::Lock lock(_releaseLock);
    _confirmPresent = false;
    _confirmHandedOut = false;
}

}  // namespace rt
