// The unit drivers are not built yet: these answer as a driver layer with no unit configured and the train emulator
// switched off. The file goes when the driver layer comes.
#include "facades/drivers.h"

namespace TrainEmu {
bool isActive() {
    return false;
}
void setX(double) {}
}  // namespace TrainEmu

namespace driver {

int getActiveSection() {
    return 0;
}
void setScheduleDepartureFlag(std::uint8_t) {}
bool klubSpeedKmh(std::uint16_t&) {
    return false;
}

namespace vora {
std::array<std::uint8_t, 6> answerData() {
    return {};
}

bool hasSpeed() {
    return false;
}
double speed() {
    return 0.0;
}
double distance() {
    return 0.0;
}
double acceleration() {
    return 0.0;
}

int controllerPosition() {
    return 0;
}
int electroBrakeScheme() {
    return 0;
}
bool isAutoRegulationOn() {
    return false;
}
std::uint8_t tdOffMask() {
    return 0;
}
double armatureCurrentLimit() {
    return 0.0;
}
bool isFieldWeakening() {
    return false;
}
bool isFieldCurrentLimited() {
    return false;
}
std::uint8_t vipOffMask() {
    return 0;
}
bool isBuAuto() {
    return false;
}
bool isZeroSpeedSet() {
    return false;
}
bool isMaxTractionSet() {
    return false;
}
int stateValue() {
    return 0;
}
}  // namespace vora

}  // namespace driver
