// The `brake::` functions on the system's director and electric brake.
#include "brake/director/braker_director.h"
#include "brake/electro/electro_brake_recuper.h"
#include "facades/brake.h"

namespace brake {

// The director is built on the first call and that one object serves the later calls, so the
// functions below and the thread share one state machine.
BrakerDirector& theBrakerDirector() {
    static BrakerDirector director(systemBrakeInputs(), electroBrake());
    return director;
}

bool isBrakingStart() {
    return theBrakerDirector().isBrakingStart();
}
bool isBrakingActivity() {
    return theBrakerDirector().isBrakingActivity();
}
bool isBrakingElectroStart() {
    return theBrakerDirector().isBrakingElectroStart();
}
bool isBrakingWaitForPoezdnoe() {
    return theBrakerDirector().isBrakingWaitForPoezdnoe();
}
double GetZavysheniePlusFullOtpuskTime() {
    return theBrakerDirector().GetZavysheniePlusFullOtpuskTime();
}
void operate(const command& cmd) {
    theBrakerDirector().operate(cmd);
}
std::string directorText() {
    return theBrakerDirector().asString();
}
bool isElectroBrakeActive() {
    return electroBrake().isActive();
}
void resetBraking(bool now) {
    theBrakerDirector().resetBraking(now);
}

double expectedAccel() {
    BrakeInputs& in = systemBrakeInputs();
    const double x = in.x();
    const double v = in.v();
    double a = in.trainAccelSum(x, v, true);
    const double mass = in.trainMass();
    // The mass check keeps the division from meeting a zero mass. For example, 500000 N on 5000000
    // kg takes 0.1 m/s² off the sum of the external forces.
    if (electroBrake().isActive() && mass > 0.0) a -= in.electrobrakeForce(in.iarmMean(), in.ifld()) / mass;
    return a;
}

void startDirector() {
    // The electric brake runs before the director does, because the director's thread commands it.
    electroBrake().start();
    theBrakerDirector().start();
}

void stopDirector() {
    // Stopping goes the other way round, so no director step meets an electric brake whose thread
    // has ended.
    theBrakerDirector().stopThread();
    electroBrake().stopThread();
}

}  // namespace brake
