// Braking control is not built yet: the brake director is passive, and the pneumatic brake controller's times follow
// its rules from the braking settings and the own train, as they do while it does not run. The file goes when
// braking control comes.
#include <algorithm>

#include "facades/brake.h"
#include "facades/controller.h"
#include "facades/integrator.h"
#include "facades/sensors.h"

namespace brake {

namespace {
constexpr double kStandingZavyshenieEmpty = 5.0;  // s, over-charge time of a locomotive without coaches
constexpr double kStandingZavyshenie = 90.0;      // s
constexpr double kMovingZavyshenieBase = 5.0;     // s, added to the last coach's release time
constexpr double kMaxZavyshenie = 180.0;          // s
constexpr double kLapBase = 3.0;                  // s
constexpr double kLapPerCoach = 0.04;             // s
constexpr double kSecondsPerPressureStep = 0.5;   // s for every 0.1 atm
constexpr double kPressureStep = 10000.0;         // Pa, 0.1 atm
constexpr double kMinFullRelease = 7.0;           // s
constexpr double kMaxBrakeTime = 150.0;           // s

unsigned coaches() {
    return integrator::trainCoachCount(integrator::TrainKind::Single);
}
}  // namespace

double getZavyshenieTime() {
    if (!sensors::dps::isStopped())
        return std::min(kMovingZavyshenieBase + controller::brakeSettings().lastCoachReleaseTime, kMaxZavyshenie);
    return coaches() == 0 ? kStandingZavyshenieEmpty : kStandingZavyshenie;
}

double getPerekrTime() {
    return std::max(kLapBase + kLapPerCoach * coaches(), controller::brakeSettings().minLapTime);
}

double getRazradkaTime() {
    return kSecondsPerPressureStep * controller::brakeSettings().razradka / kPressureStep;
}

double getFullOtpuskTime() {
    return std::max(kSecondsPerPressureStep * controller::brakeSettings().firstStep / kPressureStep, kMinFullRelease);
}

double getTotalOtpuskTime() {
    return getZavyshenieTime() + getFullOtpuskTime() + getPerekrTime() + getRazradkaTime();
}

double getMaxBrakeTime() {
    return kMaxBrakeTime;
}

// Without the controller nothing has been charged or commanded, and nothing may be commanded automatically.
double getPzar() {
    return 0.0;
}
double getSteadyTime() {
    return 0.0;
}
double getUrTm() {
    return 0.0;
}
bool isAutoBrakeAllowed() {
    return false;
}
bool isOwnBraking() {
    return false;
}
bool isPoezdnoeAllowed() {
    return false;
}
void onBduState(const condevs::IPneumoBrk::State&, bool) {}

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
double getZavysheniePlusFullOtpuskTime() {
    return getZavyshenieTime() + getFullOtpuskTime();
}
std::string directorText() {
    return {};
}
bool isElectroBrakeActive() {
    return false;
}
void readRegulatorSettings() {}
void startPneumoController() {}
void stopPneumoController() {}
void startTestRecup() {}
void stopTestRecup() {}
}  // namespace brake
