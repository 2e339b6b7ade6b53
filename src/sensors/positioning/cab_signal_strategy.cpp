/*
 * Turns the cab light into speed limits on the track ahead and into a target speed for the
 * traction control. A step first asks update() whether the strategy is active, then
 * setCoordinate() ties the train to the signal and renews the limits, and speedTargetAction()
 * works out the speed. The modes, the last lights and the hold time are shared under _lock, while
 * the calls into _world are made with it released.
 */
#include "sensors/positioning/cab_signal_strategy.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/positioning/coord_correction.h"
#include "sensors/sensors.h"

namespace sensors {

namespace {

using namespace alsn;

constexpr double kmh(double v) {
    return v / 3.6;
}

constexpr double kJumpReach = 99.0;          // m: a signal this close ahead is where the light changed
constexpr double kNeighbourOffset = 10.0;    // m, to step past a signal in the queries
constexpr double kBeyondSignal = 100.0;      // m
constexpr double kStationSpeed = kmh(40.0);  // at entry and exit signals off the main track
constexpr double kFollowerFloor = kmh(9.0);
constexpr double kFloor = kmh(4.0);
constexpr double kFollowerMargin = kmh(0.4);
constexpr double kMargin = kmh(1.0);
constexpr double kLightTrain = 2500000.0;   // kg
constexpr double kMediumTrain = 3500000.0;  // kg

bool isStation(int type) {
    return isVhodnoy(type) || isVyhodnoy(type);
}

action::Action stabilise(double v) {
    return action::createTractor(tractor::CComand(tractor::stabilisate, v));
}

}  // namespace

bool css_svetofor::_isPermissive(int light) {
    const Light l = static_cast<Light>(light);
    return isPermissiveBefore(l, l == White ? _world.signalTypeAhead(_world.x() + 1.0) : Block);
}

// The strategy stays active until a permissive pair of lights has lasted longer than kHoldTime.
// Each update with another pair stamps _t0 again, so the hold counts from the last of them. When
// it runs out, the limits are removed once and later permissive updates return false.
bool css_svetofor::update() {
    const int L = _world.cabLight();
    int P = _world.cabPreviousLight();
    const double t = os::time();
    const bool pab = L == White && isPABSvetofor(_world.signalAheadOf(_world.x()).type);
    if (L != Yellow) {
        os::Lock lock(_lock);
        // Leaving Yellow ends the flashing mode. In this call the previous light then counts as
        // Green, so a Green light makes a permissive pair.
        if (_yellowFlash) {
            _yellowFlash = false;
            P = Green;
        }
    }
    if (L != Yellow && _world.isVirtualFollower()) P = Green;
    const bool permissive = (L == Green && P == Green) || (L == White && P != NoCode && pab);

    bool expire = false;
    bool active = false;
    {
        os::Lock lock(_lock);
        if (permissive) {
            if (_active && t - _t0 > kHoldTime) {
                expire = true;
                _active = false;
            }
        } else {
            _active = true;
            _t0 = t;
        }
        active = _active;
    }
    if (expire) _expire();
    return active;
}

void css_svetofor::_expire() {
    _world.removeCabSignalLimits();
    _world.recalcCurves(0.0, 0.0);
}

action::Action css_svetofor::step() {
    if (!update()) return action::idle();
    setCoordinate();
    return speedTargetAction();
}

void css_svetofor::setCoordinate() {
    const int L = _world.cabLight();
    const int P = _world.cabPreviousLight();
    const double x = _world.x();
    const Signal F = _world.signalAheadOf(x);
    if (F.x <= 0.0) return;
    int last = 0;
    Signal stored;
    {
        os::Lock lock(_lock);
        last = _lastLight;
        stored = _stored;
    }
    // With the train at 5000 m and the signal at 5060 m, the 60 m gap is within reach and the
    // coordinate becomes 5060. A stopped train is not moved.
    if (L != last && (L == RedYellow || L == Yellow) && !_world.isStopped() && F.x <= x + kJumpReach) {
        // The light changed at the signal: the train is there. The last light stays, so that the next step looks
        // again from the new coordinate.
        _world.setCoord(F.x, false);
        CoordCorrection(_world).log("setCoordinateALSN\t\t", _world.v(), F.x - x);
        return;
    }
    if (L != last) {
        // Must run before _lastLight is stored below: the Green case looks at the light before the
        // change and sets no limit after White.
        applyLightLimits(F);
    } else if (F.x < stored.x || x > stored.x) {
        // The stored signal has been passed, or the signal ahead now lies before it.
        applyLightLimits(F);
        os::Lock lock(_lock);
        _stored = F;
    }
    os::Lock lock(_lock);
    _lastLight = L;
    _lastPrevious = P;
}

Neighbours::Signal css_svetofor::_next(const Signal& s) {
    // A signal with coordinate 0 is handed back as it is, so that a chained _next(_next(s)) does
    // not start a new search near the beginning of the line.
    return s.x == 0.0 ? s : _world.signalAheadOf(s.x + kNeighbourOffset);
}

Neighbours::Signal css_svetofor::_before(const Signal& s) {
    return _world.signalBehindOf(s.x - kNeighbourOffset);
}

double css_svetofor::_end(const Signal& s) {
    return std::min(s.x + kBeyondSignal, _world.databaseLength());
}

// Limits the section from s to the next signal to the speed of s, or to 40 km/h at most at a
// station signal off the main track. Without flashing, the approach to the next signal gets 20
// km/h as well: for a signal at 8000 m, from 7500 to 8010.
void css_svetofor::_yellowRule(const Signal& s, bool mainTrack, bool flash) {
    double v = s.vel;
    if (isStation(s.type) && !mainTrack) v = std::min(v, kStationSpeed);
    const Signal next = _next(s);
    std::vector<Neighbours::CabLimit> limits{{s.x, next.x, v, 1}};
    if (!flash) limits.push_back({next.x - 500.0, next.x + 10.0, kmh(20.0), 1});
    _world.addCabSignalLimits(limits);
}

void css_svetofor::applyLightLimits(const Signal& s) {
    bool mainTrack = false, flash = false;
    int last = 0;
    {
        os::Lock lock(_lock);
        mainTrack = _yellowMainTrack;
        flash = _yellowFlash;
        last = _lastLight;
    }
    // Old limits go first, since this also runs again for the same signal when a mode is toggled.
    if (_world.hasCabSignalLimits()) _world.removeCabSignalLimits();
    switch (_world.cabLight()) {
        case White:
            if (!isPABSvetofor(s.type)) _world.addCabSignalLimits({{_before(s).x - 100.0, _end(s), kmh(40.0), 3}});
            break;
        case RedYellow:
            _yellowRule(_before(s), mainTrack, flash);
            // For a signal at 5000 m, 10 km/h holds from 4700 to 4900 and 1 km/h from 4850 to 5100
            // or the end of the database; the overlap leaves no gap between them.
            _world.addCabSignalLimits({{s.x - 300.0, s.x - 100.0, kmh(10.0), 0}, {s.x - 150.0, _end(s), kmh(1.0), 0}});
            break;
        case Yellow:
            _yellowRule(s, mainTrack, flash);
            break;
        case Green:
            if (!_world.isVirtualFollower() && last != White) {
                const Signal next = _next(s);
                _world.addCabSignalLimits({{next.x, _next(next).x, next.vel, 2}});
            }
            break;
        case Red:
            _world.addCabSignalLimits({{_before(s).x - 100.0, _end(s), 0.0, 0}});
            break;
        default:
            break;
    }
    // Reaches two signals past s, which is where the limit of the Green case ends.
    _world.recalcCurves(0.0, _next(_next(s)).x);
}

action::Action css_svetofor::speedTargetAction() {
    const double x = _world.x();
    const double v = _world.v();
    const int L = _world.cabLight();
    bool mainTrack = false;
    int lastPrevious = 0;
    {
        os::Lock lock(_lock);
        mainTrack = _yellowMainTrack;
        lastPrevious = _lastPrevious;
    }
    const Signal F = _world.signalAheadOf(x);
    double vS = F.vel;
    if (_isPermissive(L)) vS = std::max(vS, _next(F).vel);
    if (isStation(F.type) && !mainTrack) vS = std::min(vS, kStationSpeed);
    const double vMax = _world.maxVelocity();
    double vT = vMax;

    const int ahead = _world.forwardTrainLight();
    if (_world.isVirtualFollower() && _world.forwardTrainInfoActual() && ahead != RedYellow && ahead != White) {
        if (L == Yellow || L == RedYellow) {
            // The distance to the signal less 45 s of travel, spread over the time the train in
            // front needs to clear. At 20 m/s and 2000 m away, 1100 m remain; with a clear time of
            // 100 s that gives 11 m/s.
            const double d = std::max(F.x - x - 45.0 * v, 150.0);
            vT = d / _world.forwardTrainClearTime();
            if (L == Yellow && vT < vS) vT = std::min(vS - kmh(3.0), _world.forwardTrainV());
        }
        // At 20 m/s this is 1300 m; closer than that, the target stays 3 km/h below the train in
        // front, but not under 0.
        if (_world.forwardTrainDist() < 100.0 + 60.0 * v)
            vT = std::min(vT, std::max(_world.forwardTrainV() - kmh(3.0), 0.0));
        // A clear time of 0 or an unknown distance must not become the speed to hold.
        if (std::isnan(vT)) vT = kFollowerFloor;
        vT = std::min(vT, vMax);
        vT = std::max(vT, kFollowerFloor);
        return stabilise(vT - kFollowerMargin);
    }

    double L1 = std::numeric_limits<double>::infinity();
    double next = 0.0;
    if (_world.limitNextTo(x, next)) L1 = next;  // with no limit ahead there is nothing to keep to
    const double L0 = _world.limitAt(x);
    if (L == RedYellow) vS = std::min(vS, kmh(30.0));
    if (L == Yellow) {
        // At a standstill the times are infinite or undefined and the caps do not apply.
        const double time = (F.x - x) / v;
        // At 20 m/s a signal 700 m away is 35 s off, so the cap is 37 km/h. If the light before
        // was RedYellow, the next line lowers it to 30 km/h, and does so from 50 s on.
        if (time < 40.0 && !mainTrack) vS = std::min(vS, kmh(40.0) - kmh(3.0));
        if (time < 50.0 && lastPrevious == RedYellow && !mainTrack) vS = std::min(vS, kmh(30.0));
    }
    vT = std::min({vS, vMax, L1, L0, _world.vlimCoef() * _world.maxVLim()});
    if (!mainTrack) {
        // Off the main track the mass sets a cap whatever the light: 2400 t gives 40 km/h, 3000 t
        // gives 45, and from 3500 t on there is none.
        const double m = _world.trainMass();
        if (m < kLightTrain)
            vT = std::min(vT, kmh(40.0));
        else if (m < kMediumTrain)
            vT = std::min(vT, kmh(45.0));
    }
    // Applied after the caps, so the speed sent is at least 3 km/h once the margin is taken off,
    // even where a limit is 0.
    vT = std::max(vT, kFloor);
    return stabilise(vT - kMargin);
}

// Not a plain query: update() runs first, so a call can end the hold and remove the limits.
bool css_svetofor::isPoUdaleniju() {
    return update() && _isPermissive(_world.cabLight());
}

bool css_svetofor::toggleYellowFlash() {
    bool mode = false;
    {
        os::Lock lock(_lock);
        mode = _yellowFlash = !_yellowFlash;
    }
    // Called with the lock released, because applyLightLimits() takes it to read the new mode. The
    // limits thus change at once, not at the next light or signal.
    applyAhead();
    return mode;
}

bool css_svetofor::isYellowFlash() const {
    os::Lock lock(_lock);
    return _yellowFlash;
}

bool css_svetofor::toggleYellowMainTrack() {
    bool mode = false;
    {
        os::Lock lock(_lock);
        mode = _yellowMainTrack = !_yellowMainTrack;
    }
    applyAhead();
    return mode;
}

bool css_svetofor::isYellowMainTrack() const {
    os::Lock lock(_lock);
    return _yellowMainTrack;
}

// Backdates a running hold, so that the next update() with a permissive pair ends it once the
// program time is beyond kHoldTime. An update with another pair in between stamps _t0 anew, and
// the full hold applies again.
bool css_svetofor::endHold() {
    os::Lock lock(_lock);
    _t0 = 0.0;
    return true;
}

void css_svetofor::applyAhead() {
    applyLightLimits(_world.signalAheadOf(_world.x()));
}

std::string css_svetofor::name() const {
    return std::string("светофор"_cp);
}

}  // namespace sensors
