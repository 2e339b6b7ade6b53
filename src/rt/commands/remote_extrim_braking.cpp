/*
 * Puts this locomotive into emergency braking on the partner's report: the check weighs the
 * partner's flags against the local state, and the handler sets the status, then cuts traction and
 * commands the brakes.
 */
#include "rt/commands/remote_extrim_braking.h"

#include <ostream>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "controller/functions.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "rt/connection/connection.h"

namespace rt {

void checkRemoteExtrimBraking(const CRTMainStates& partner) {
    if (!partner.emcy && !partner.pst) return;
    // A flag the partner keeps reporting must not repeat the switch-off and brake command while
    // braking is already under way.
    if (controller::isExtrimBraking() || controller::isSecuredAtStandstill()) return;
    onRemoteExtrimBraking();
}

void onRemoteExtrimBraking() {
    logs::CLogStream& log = logs::get(logs::Rt);
    log << logs::Warn << "Extrim braking received from remote loco" << std::endl;
    controller::setExtrimBrakingStatus(true);
    // Automatic driving goes off on the master, leaving the traction to the reset below; a slave follows its master.
    if (controller::isAuto() && !rt::isSlave()) controller::switchOff(true);
    // Runs on master and slave alike, whether or not automatic driving was on.
    condevs::traction::Reset();
    const condevs::PneumoCmd stop{condevs::PneumoCmd::Step, 0.0};
    log << logs::Debug << "[command.brakes.rt]" << stop << std::endl;
    brake::thePneumoBrakeController().setCommand(stop, brake::SourceEmergency);
}

}  // namespace rt
