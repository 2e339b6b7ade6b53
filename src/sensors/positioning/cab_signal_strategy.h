#pragma once
/// The controller's strategy under the cab signal: while the light is restrictive, and for 90 s after it has become
/// permissive again, it jumps the coordinate onto a signal that the light change shows the train is at, imposes the
/// light's temporary speed limits (kinds 0 to 3) on the route ahead, and proposes a speed to hold. When it ends it
/// removes its limits.
///
/// The controller's thread steps it; any thread that asks whether it is active updates it; the user interface
/// toggles its modes. `_lock` guards the fields and is never held while the route database is called.
#include <string>
#include <vector>

#include "facades/controller.h"
#include "kernel/sync/mutex.h"
#include "sensors/base/neighbours.h"

namespace sensors {

class css_svetofor {
public:
    static constexpr double kHoldTime = 90.0;  // s after the last restrictive moment

    explicit css_svetofor(Neighbours& world = neighbours()) : _world(world) {}

    /// The state update. @return whether the strategy is active
    bool update();
    /// The controller's step: the coordinate and limits, then the speed to hold; idle while inactive.
    action::Action step();
    void setCoordinate();
    action::Action speedTargetAction();
    void applyLightLimits(const Neighbours::Signal& signal);
    /// Active while the light is already permissive ("по удалению").
    bool isPoUdaleniju();
    bool toggleYellowFlash();
    bool isYellowFlash() const;
    bool toggleYellowMainTrack();
    bool isYellowMainTrack() const;
    /// Lets the next update with a permissive light end the strategy. @return true
    bool endHold();
    void applyAhead();
    std::string name() const;

private:
    using Signal = Neighbours::Signal;
    void _expire();
    Signal _next(const Signal& s);
    Signal _before(const Signal& s);
    double _end(const Signal& s);
    void _yellowRule(const Signal& s, bool mainTrack, bool flash);
    bool _isPermissive(int light);

    Neighbours& _world;
    mutable os::CMutex _lock;
    int _lastLight = 0;
    int _lastPrevious = 0;
    Signal _stored;
    bool _active = false;
    double _t0 = 0.0;
    bool _yellowFlash = false;
    bool _yellowMainTrack = false;
};

}  // namespace sensors
