// The control-device layer's door to the traction device: each call forwards to the one device.
#include <algorithm>

#include "condevs/traction/traction_2zi5d.h"
#include "facades/brake.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/number_text.h"

namespace condevs {

namespace {

constexpr double kCoastingMaxCurrent = 1200.0;  // A

// The state word is taken before the operation: an activate line ending in "ON" means it was already active.
void logDebug(const char* what) {
    // Tested first so that a disabled level costs neither the formatting of the time nor a call
    // into the device.
    if (!logs::isEnabled(logs::Tract, logs::Debug)) return;
    logs::get(logs::Tract) << logs::Debug << util::signedTimeToString(os::dayTime(), 0, false, true, true) << what
                           << "Traction " << (theTraction().isActive() ? "ON" : " of") << std::endl;
}

}  // namespace

// Nothing to prepare, because the first theTraction() call builds the device.
void init() {}

void start() {
    theTraction().startTask();
}

void close() {}

void shutdown() {
    theTraction().shutdown();
}

namespace traction {

bool isActive() {
    return theTraction().isActive();
}

// Only a zero result of the request counts as granted; every other value is reported as a refusal.
bool requestControl() {
    return driver::vora::startRequest() == 0;
}

bool isFree() {
    return theTraction().isFree();
}

void operate(double v, double maxForce, int op, double maxI) {
    theTraction().operate(v, maxForce, op, maxI);
}

void activate() {
    logDebug(" activate ");
    theTraction().activate();
}

void deactivate() {
    logDebug(" deactivate() ");
    theTraction().deactivate();
}

void Reset() {
    logDebug(" Reset ");
    theTraction().reset();
}

// The fixed true does not say that the traction is already off; isFree() tells that.
bool sbros() {
    Reset();
    return true;
}

void setVibeg() {
    if (logs::isEnabled(logs::Tract, logs::Debug))
        logs::get(logs::Tract) << logs::Debug << util::signedTimeToString(os::dayTime(), 0, false, true, true)
                               << " setVibeg "
                               << "theTraction().operate(0,0) " << std::endl;
    // This goes through operate() as an ordinary task with zero speed and force, whereas Reset()
    // calls the device's own reset. Callers choose between the two, so they must not be merged.
    theTraction().operate(0.0, 0.0, 0, kCoastingMaxCurrent);
}

double GetUBau() {
    return theTraction().GetUBau();
}

int GetOp() {
    return theTraction().GetOp();
}

double GetFMax() {
    return theTraction().GetFMax();
}

// The caller owns the buffer and must provide at least three bytes, as no length is passed or
// checked. The same pointer is returned for use within an expression.
std::uint8_t* getStatusRecord(std::uint8_t* record) {
    const std::array<std::uint8_t, 3> status = theTraction().getStatusRecord();
    std::copy(status.begin(), status.end(), record);
    return record;
}

int getBrdState() {
    return theTraction().getTractionTest();
}

// Overwrites the caller's string and returns a reference to it, so the result lives only as long
// as that string. The integer argument has no effect.
std::string& asString(std::string& text, int) {
    return text = theTraction().asString();
}

std::string& statusString(std::string& text) {
    return text = theTraction().statusText();
}

std::string& stateString(std::string& text) {
    return text = theTraction().stateText();
}

tpos& getPos(tpos& position) {
    return position = tpos(0);
}

// Automatic driving here is required in both roles. For example, a slave in automatic mode whose
// master is driven manually gets false.
bool isAllowed() {
    if (!controller::isAuto()) return false;
    // A slave's answer ends here, so the brake activity tested below is not consulted for it. The
    // brake device is asked for its state only once the master is known to drive automatically.
    if (rt::isSlave()) return rt::isMasterAutoDrive() && pneumoBdu::getDevice()->state() == PneumoBrkState::Running;
    return !brake::isBrakingActivity();
}

}  // namespace traction

}  // namespace condevs
