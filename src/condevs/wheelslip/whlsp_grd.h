#pragma once
/// The wheel-slip guard: keeps the state of the locomotive's wheel-spin input and tells whether the armature
/// currents lie so far apart that a wheel set slips. It takes no action on the traction; its process "whlspGrd"
/// idles and lives as long as the controller, which starts, suspends and stops it.
///
/// The input is set from the thread that updates the wheel-spin sensor; the event needs no further lock, and every
/// call writes the latest input.
#include "kernel/process/process.h"
#include "kernel/sync/event.h"

namespace condevs {

class WhlspGrd final : public LoopProcess {
public:
    WhlspGrd();
    ~WhlspGrd() override;

    void setWheelspin(bool on);
    bool isWheelspin() { return _wheelspinEvent.test(); }
    /// Sets the stop request and waits for the thread to end (at most the pause in progress).
    void stop();

protected:
    void code() override;

private:
    os::CEvent _wheelspinEvent;
};

WhlspGrd& theWhlspGrd();

/// The armature currents lie more than 150 A apart. @param iarmMax, iarmMin  A
bool isIarmSpread(double iarmMax, double iarmMin);
/// The same of the measured currents.
bool isIarmSpread();

}  // namespace condevs
