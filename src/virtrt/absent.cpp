// Virtual coupling is not built yet: these answer as virtual coupling that is switched off, with the neutral value of
// every question about a partner train. The file goes when virtual coupling comes.
#include <atomic>
#include <limits>

#include "facades/virtrt.h"

namespace virtrt {

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNoPartnerSpeed = 200.0 / 3.6;  // m/s: a partner that limits nothing
}  // namespace

bool virtrtmode() {
    return false;
}
bool virtrtmaster() {
    return false;
}
bool virtrtslave() {
    return false;
}

void setTimerScale(double) {}
void syncElBrUst() {}
void syncElBrPar() {}
void syncPtVl() {}
void syncDynVlims() {}
void setTargetV(double) {}

bool isForwardTrainInfoActual() {
    return false;
}
rt::RtRouteStatus isForwardTrainRouteCorrect() {
    return rt::RtRouteStatus::Unknown;
}
double forwardTrainX() {
    return kInfinity;
}
double forwardTrainV() {
    return 0.0;
}
double forwardTrainA() {
    return 0.0;
}
double forwardTrainF() {
    return 0.0;
}
bool isForwardTrainNoTraction() {
    return true;
}
bool isForwardTrainElBraking() {
    return false;
}
sensors::kkm::Position forwardTrainKkmPos() {
    return sensors::kkm::Running;
}
bool isForwardTrainKkmRunning() {
    return true;
}
bool isForwardTrainExtrimBraking() {
    return false;
}
bool isForwardTrainEmergency() {
    return false;
}
double forwardTrainBrakeStep() {
    return 0.0;
}
double forwardTrainDist() {
    return kInfinity;
}
double forwardTrainLen() {
    return 0.0;
}
sensors::alsn::Light forwardTrainAlsnLight() {
    return sensors::alsn::NoCode;
}
double forwardTrainMaxVLim() {
    return kNoPartnerSpeed;
}
double forwardTrainTargetV() {
    return kNoPartnerSpeed;
}
int forwardTrainCtrlMode() {
    return 0;
}

bool isBackwordTrainInfoActual() {
    return false;
}
rt::RtRouteStatus isBackwordTrainRouteCorrect() {
    return rt::RtRouteStatus::Unknown;
}
double backwordTrainX() {
    return kInfinity;
}
double backwordTrainV() {
    return 0.0;
}
double backwordTrainDist() {
    return 0.0;
}
int backwordTrainCtrlMode() {
    return 0;
}
double backwordTrainLen() {
    return 0.0;
}
double backwordTrainF() {
    return 0.0;
}
bool isBackwordTrainNoTraction() {
    return true;
}
bool isBackwordTrainElBraking() {
    return false;
}
sensors::kkm::Position backwordTrainKkmPos() {
    return sensors::kkm::Running;
}
bool isBackwordTrainExtrimBraking() {
    return false;
}
double backwordTrainBrakeStep() {
    return 0.0;
}
double backwordTrainMaxVLim() {
    return kNoPartnerSpeed;
}
double backwordTrainTargetV() {
    return kNoPartnerSpeed;
}

}  // namespace virtrt

namespace virtrt {
void start() {}
void stop() {}
void restoreMode(int) {}
}  // namespace virtrt

// The switch keeps its state for the menu without a coupling to read it.
namespace virtrt {
namespace {
std::atomic<bool> alsnByVirtrt{false};
}
bool isAlsnByVirtrt() {
    return alsnByVirtrt.load();
}
void setAlsnByVirtrt(bool on) {
    alsnByVirtrt.store(on);
}
}  // namespace virtrt

namespace virtrt {
rt::NetAddress ownAddress() {
    return {};
}
void setOwnAddress(const rt::NetAddress&) {}
}  // namespace virtrt
