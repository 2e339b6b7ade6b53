// The state records filled from the own equipment, each value through its owner's locking getter.
#include <algorithm>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "condevs/wheelslip/whlsp_grd.h"
#include "controller/functions.h"
#include "facades/controller.h"
#include "integrator/motion/motion.h"
#include "rt/messages/state_records.h"
#include "sensors/sensors.h"
#include "storage/limits/vlims.h"

namespace {

/// Above this brake-cylinder pressure the slave reports its cylinders as filled, Pa.
constexpr double kCylinderFilled = 50000.0;

bool isElectricBraking(int scheme) {
    return scheme == 1 || scheme == 2;
}

}  // namespace

namespace rt {

double ownVLimHere() {
    return std::min(storage::vlims::findElem(sensors::dps::x()).vel, storage::vlims::getMaxVLim());
}

double ownTractForce() {
    const double iarm = sensors::current::IarmMean();
    if (isElectricBraking(sensors::current::electricSchemeCurrentState()))
        return -integrator::electrobrakeForce(iarm, sensors::current::Ifld());
    if (sensors::current::isLowCurrentForScheme()) return 0.0;
    return integrator::tractionForce(iarm, condevs::traction::GetOp());
}

void CRTMainStates::fill() {
    a = controller::isAuto();
    emcy = controller::isExtrimBraking();
    pst = false;
    // Braking: the brake controller holds the train while traction is free, or the brake unit is not in its running
    // state.
    const bool held = !brake::thePneumoBrakeController().isFree() && condevs::traction::isFree();
    brk = held || condevs::pneumoBdu::state() != condevs::PneumoBrkState::Running;
    circ = !condevs::isconnected();
    trac = !condevs::traction::isActive();
    wslp = condevs::isIarmSpread();
}

void CRTTractBrakeInfo::fill() {
    pneumo = condevs::pneumoBdu::stateEX();
    scheme = sensors::current::electricSchemeCurrentState();
    condevs::traction::getStatusRecord(status.data());
    tractn = ownTractForce();
}

void CRTMasterState::fill() {
    main.fill();
    tb.fill();
    manual = controller::isManual();
    light = sensors::alsn::light();
    vlim = ownVLimHere();
}

void CRTSlaveState::fill() {
    main.fill();
    tb.fill();
    cause = static_cast<std::uint32_t>(controller::getRecentSulCause());
    Pers = sensors::pressure::Pers();
    Plin = sensors::pressure::Plin(consts::OwnSection);
    pcyl = sensors::pressure::Pcyl(consts::OwnSection) > kCylinderFilled;
}

}  // namespace rt
