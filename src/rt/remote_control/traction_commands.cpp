// The master's traction and force commands for its slaves: each becomes a command id and goes into the
// control-command queue, which the command channel empties; and the queue's answers to the master communicator.
#include "condevs/text/si_text.h"
#include "facades/condevs.h"
#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/util/number_text.h"
#include "rt/communicators/rt_units.h"
#include "rt/remote_control/control_cmd_queue.h"

namespace rt {

namespace {

// Both commandTractor and commandForce hand over their finished ids here, after every check, so
// nothing half-filled reaches the queue.
void queue(const CmdId& id) {
    CRTControlCmdQueue::instance().push(id, true);
}

}  // namespace

void commandTractor(const tractor::CComand& command) {
    logs::get(logs::Rt) << logs::Debug << "[command.traction] " << command << std::endl;
    CmdId id;
    // Stays true for a reset, which carries no numbers; the other kinds overwrite it with the
    // result of packing their values into the id.
    bool packed = true;
    switch (command.kind) {
        case tractor::sbros:
            id = makeCmdId(Cmd::TractionReset);
            break;
        case tractor::stabilisate:
            // While a roll-up is active, a stabilisation goes out as a roll-up with its target
            // speed and distance, and the speed in the command itself is not used.
            if (tractor::isPodkatActive()) {
                const si::xv target = tractor::getPodkat();
                id = makeCmdId(Cmd::TractionRollUp);
                packed = id.setSpeedDistance(target.v, target.x);
            } else {
                id = makeCmdId(Cmd::TractionStab);
                packed = id.setSpeedDistance(command.speed, 0.0);
            }
            break;
        // Leaves before the queue, because no id has been made for such a kind.
        default:
            logs::get(logs::Rt) << logs::Warn << "[command.traction] " << command << " unknown for RT" << std::endl;
            return;
    }
    // A failed packing leaves an id without usable values, so the command is dropped here instead
    // of reaching the slaves.
    if (!packed) {
        logs::get(logs::Rt) << logs::Warn << "[command.traction] " << command << " not a number, not sent" << std::endl;
        return;
    }
    queue(id);
}

void commandForce(double force, double speed) {
    logs::get(logs::Rt) << logs::Info << "[command.force] "
                        << "f=" << si::asString_kN(force, 4, 0, false) << " v=" << util::speedToString(speed)
                        << std::endl;
    CmdId id = makeCmdId(Cmd::TractionForce);
    // Force and speed are packed together: if either cannot be, neither is sent.
    if (!id.setForce(force, speed)) {
        logs::get(logs::Rt) << logs::Warn << "[command.force] not a number, not sent" << std::endl;
        return;
    }
    queue(id);
}

bool hasFreshNewControlCommand() {
    return CRTControlCmdQueue::instance().hasFreshNewCommand();
}
bool hasFreshControlCommand() {
    return CRTControlCmdQueue::instance().hasFreshCommand();
}

}  // namespace rt
