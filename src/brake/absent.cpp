// The brake director, the electric brake, the regulators and the recuperation test are not built yet: the director
// is passive and nothing brakes electrically. The file goes when they come.
#include "facades/brake.h"

namespace brake {

bool isBrakingStart() {
    return false;
}
bool isBrakingActivity() {
    return false;
}
double expectedAccel() {
    return 0.0;
}

}  // namespace brake

namespace brake {
void operate(const command&) {}
bool isBrakingElectroStart() {
    return false;
}
bool isBrakingWaitForPoezdnoe() {
    return false;
}
std::string directorText() {
    return {};
}
bool isValidVelocity(double) {
    return true;
}
double directorTargetSpeed() {
    return 0.0;
}
bool isElectroBrakeActive() {
    return false;
}
void startDirector() {}
void stopDirector() {}
void resetBraking(bool) {}
void startTestRecup() {}
void stopTestRecup() {}
}  // namespace brake
