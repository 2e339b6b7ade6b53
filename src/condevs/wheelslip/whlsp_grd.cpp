/*
 * Keeps the wheel-spin input as an event that one call sets and another tests, and separately
 * compares the armature currents with a fixed limit; neither answer influences the other. The
 * thread itself only sleeps, in pauses of 0.5 s.
 */
#include "condevs/wheelslip/whlsp_grd.h"

#include "facades/condevs.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"

namespace condevs {

namespace {
constexpr double kPause = 0.5;          // s
constexpr double kSpreadLimit = 150.0;  // A
}  // namespace

WhlspGrd::WhlspGrd() : LoopProcess(-2, "whlspGrd", 8192, 14) {}

WhlspGrd::~WhlspGrd() {
    stop();
}

void WhlspGrd::setWheelspin(bool on) {
    const bool set = _wheelspinEvent.test();
    if (set && !on)
        _wheelspinEvent.reset();
    else if (!set && on)
        _wheelspinEvent.set();
}

void WhlspGrd::stop() {
    if (!isRunning()) return;
    Process::stop();
    resume();  // a guard suspended with the controller must reach its stop request
    join(-1.0);
}

void WhlspGrd::code() {
    os::delay(kPause);
}

WhlspGrd& theWhlspGrd() {
    static WhlspGrd guard;
    return guard;
}

bool isIarmSpread(double iarmMax, double iarmMin) {
    // The limit itself is still no spread: 400 A against 250 A gives 150 and false, 401 A gives
    // true.
    return iarmMax - iarmMin > kSpreadLimit;
}

bool isIarmSpread() {
    return isIarmSpread(sensors::current::IarmMax(), sensors::current::IarmMin());
}

void setWheelspin(bool spinning) {
    theWhlspGrd().setWheelspin(spinning);
}

}  // namespace condevs
