/*
 * Carries out received traction commands and holds back one that comes before traction is ready.
 * process picks out the traction commands, and _handle drops, rejects, executes or parks them; the
 * loop thread in code polls a parked command until it runs, is cancelled or has become obsolete.
 * Parking and executing happen under _lock, so that the two paths do not interleave. The _pending
 * event both wakes the thread and marks _delayed as valid, and the thread must have been started
 * with startTask for a parked command to run.
 */
#include "rt/remote_control/cmd_delay.h"

#include <fmt/format.h>

#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/ui.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "rt/communicators/communicator.h"
#include "rt/communicators/slave_communicator.h"
#include "sensors/sensors.h"

namespace rt {

namespace {

constexpr std::uint32_t kStackSize = 65536;  // bytes

bool is(const CmdId& id, Cmd code) {
    return id.code() == static_cast<std::uint8_t>(code);
}

std::string kmh(double speed) {
    return util::speedToString(speed, 4, 1, false);
}

}  // namespace

CRTCmdDelay& CRTCmdDelay::instance() {
    static CRTCmdDelay delay;
    return delay;
}

CRTCmdDelay::CRTCmdDelay() : LoopProcess(0, "RtCmdDelay", kStackSize) {}

// May be called again: without a communicator nothing is registered and a later call tries once
// more, while _registered keeps this receiver from being added twice.
void CRTCmdDelay::start() {
    CRTCommunicator* current = communicator();
    if (current != nullptr && !_registered) {
        current->addReceiver(this);
        _registered = true;
    }
    // Counting from now, the first prompt to the driver comes only after kPromptInterval.
    _lastPrompt = os::time();
}

void CRTCmdDelay::startTask() {
    if (isRunning()) return;
    _stopWake.reset();
    LoopProcess::startTask();
}

void CRTCmdDelay::shutdown() {
    if (!isRunning()) return;
    // The stop request goes first, so that the thread finds it when either event wakes it.
    // _pending is set here only as a wake-up and is cleared after the join, or delayed() would go
    // on offering an old command; a command still waiting is dropped.
    stop();
    _stopWake.set();
    _pending.set();
    join(-1.0);
    _pending.reset();
}

// Zero force alone is no release: force 0 with speed 10 has to pass the checks of _handle like a
// pulling command, force 0 with speed 0 does not.
bool CRTCmdDelay::isTractionRelease(const CmdId& id) {
    if (is(id, Cmd::TractionReset) || is(id, Cmd::TractionForcedReset)) return true;
    return is(id, Cmd::TractionForce) && id.force() == 0.0 && id.forceSpeed() == 0.0;
}

CmdId CRTCmdDelay::delayed() {
    os::Lock lock(_lock);
    // _delayed keeps its value after it has been executed or cancelled, so the event decides
    // whether it counts.
    return _pending.test() ? _delayed : kNoCommand;
}

// Also discards a waiting command, which could otherwise apply traction again after the release.
bool CRTCmdDelay::releaseTraction() {
    if (controller::isExtrimBraking()) return false;
    os::Lock lock(_lock);
    _pending.reset();
    _execute(makeCmdId(Cmd::TractionReset));
    return true;
}

// True means that the command is a traction one, even when _handle then ignored, rejected or
// parked it.
bool CRTCmdDelay::process(const CmdId& id) {
    if (!isTractionCmd(id.code())) return false;
    _handle(id);
    return true;
}

// A release skips the checks of automatic driving, master and readiness; only extreme braking
// holds it off. The slave communicator is consulted before _lock is taken, so its calls do not run
// under it.
void CRTCmdDelay::_handle(const CmdId& id) {
    if (controller::isExtrimBraking()) return;
    const bool release = isTractionRelease(id);
    if (!controller::isAuto() && !release) return;
    if (!release) {
        CRTSlaveCommunicator& slave = CRTSlaveCommunicator::instance();
        const CRTMasterState master = slave.partnerState();
        if (master.main.trac) {
            logs::get(logs::App) << logs::Info << "[SCP] traction prohibited remotely: " << master << std::endl;
            return;
        }
        // A master that does not hear the slave may no longer hold this target by the time its counters run out:
        // the command is not accepted, so that it comes again and pulls once the master answers again.
        if (slave.isUnanswered()) {
            if (CRTCommunicator* current = communicator()) current->rejectCurrentCommand();
            return;
        }
    }
    os::Lock lock(_lock);
    if (!release && !_isTractionReady()) {
        logs::get(logs::Rt) << logs::Info << "traction not ready, command delayed: " << id << std::endl;
        // There is a single slot: a later command that also finds traction not ready replaces this
        // one.
        _delayed = id;
        _pending.set();
        return;
    }
    // A command carried out now makes a waiting one obsolete.
    _pending.reset();
    _execute(id);
}

// Asking has a side effect: at a speed of exactly 0 it may prompt the driver, at most once per
// kPromptInterval. The polling in code thereby repeats the prompt while a command waits.
bool CRTCmdDelay::_isTractionReady() {
    if (sensors::misc::isMaxTraction()) return true;
    if (sensors::dps::v() == 0.0 && !sensors::misc::isGV() && os::timeSince(_lastPrompt) > kPromptInterval) {
        ui::message("Установите"_cp, std::string(" ") + std::string("контроллер в максимум"_cp), 4, 1, 1, 0);
        ui::play(ui::Sound::Attention);
        _lastPrompt = os::time();
    }
    return false;
}

void CRTCmdDelay::code() {
    _pending.wait();
    if (isStopRequested()) return;
    {
        os::Lock lock(_lock);
        if (controller::isExtrimBraking() || !controller::isAuto()) {
            logs::get(logs::Rt) << logs::Info << "canceling delayed command: " << _delayed << std::endl;
            _pending.reset();
            return;
        }
        if (_isTractionReady()) {
            // Between the wake-up and the lock, _handle or releaseTraction may have cleared the
            // event; running _delayed then would override the newer command.
            if (!_pending.test()) {
                logs::get(logs::Rt) << logs::Info << "obsolete delayed command : " << _delayed << std::endl;
                return;
            }
            _pending.reset();
            logs::get(logs::Rt) << logs::Info << "exec delayed command: " << _delayed << std::endl;
            _execute(_delayed);
            return;
        }
    }
    // Traction is not ready: look again later, with the lock free for commands received meanwhile.
    _stopWake.waitFor(kReadyPoll);
}

// Expects _lock to be held. The roll-up target is settled before the command goes out: any command
// but TractionRollUp clears it, so a release also ends a roll-up.
void CRTCmdDelay::_execute(const CmdId& id) {
    auto& log = logs::get(logs::Rt);
    if (is(id, Cmd::TractionRollUp)) {
        tractor::setPodkat(id.distance(), id.speed());
        log << logs::Trace << "[command.force.rt] set podkat"
            << " x=" << fmt::format("{:5.0f}", id.distance()) << " v=" << kmh(id.speed()) << std::endl;
    } else {
        tractor::setPodkat(0.0, 0.0);
        log << logs::Trace << "[command.force.rt] clear podkat" << std::endl;
    }
    switch (static_cast<Cmd>(id.code())) {
        case Cmd::TractionReset:
            log << logs::Debug << "[command.force.rt] sbros" << std::endl;
            tractor::sendCommand(tractor::CComand(tractor::sbros, 0.0));
            break;
        case Cmd::TractionForcedReset:
            log << logs::Info << "[command.force.rt] sbros!" << std::endl;
            tractor::sendCommand(tractor::CComand(tractor::sbros, 0.0));
            if (!condevs::traction::isFree()) condevs::traction::sbros();
            break;
        case Cmd::TractionStab:
            log << logs::Debug << "[command.force.rt] stabilisate"
                << " v=" << kmh(id.speed()) << std::endl;
            // The speed to hold lies kStabilisationMargin below the commanded one, whereas
            // TractionRollUp passes its speed on unchanged.
            tractor::sendCommand(tractor::CComand(tractor::stabilisate, id.speed() - kStabilisationMargin));
            break;
        case Cmd::TractionRollUp:
            log << logs::Debug << "[command.force.rt] podkat"
                << " x=" << fmt::format("{:5.0f}", id.distance()) << " v=" << kmh(id.speed()) << std::endl;
            tractor::sendCommand(tractor::CComand(tractor::stabilisate, id.speed()));
            break;
        case Cmd::TractionForce:
            log << logs::Info << "[command.force.rt]"
                << "f=" << fmt::format("{:4.0f}", id.force() / 1000.0) << " v=" << kmh(id.forceSpeed()) << std::endl;
            tractor::sendCommand(tractor::CComand(tractor::nooper, 0.0));
            // The master's manual force bypasses the traction logic, not the slave's own limit.
            condevs::traction::operate(tractor::getHeldSpeed(id.forceSpeed()), id.force(), 0, kForceCurrentLimit);
            break;
        default:  // 88, 104, 112, 129: only the roll-up target
            break;
    }
}

}  // namespace rt
