/*
 * Turns digit keys into steps of the current, braking and force set-points. A screen passes its
 * key to one of three key maps, dispatch finds the step, and the step reads and writes through a
 * SetpointStore, so the limits and dependencies live here and not in the controller.
 * ControllerStore is the store that reaches the real controller and the remote unit. The steps
 * keep the dangerous set-point a fixed gap above the set-point being moved, shifting one of the
 * two when the other gets too close.
 */
#include "ui/driving/setpoint_keys.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "controller/settings/brake_settings.h"
#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/virtrt.h"
#include "ui/core/keys.h"

namespace ui::setpointKeys {

namespace {

using V = SetpointStore::Value;

constexpr std::uint8_t kServiceBit = 32;

// The floor is read at each step, so a change of service mode takes effect with the next key
// press.
double lowestWorking(SetpointStore& s) {
    return s.isServiceMode() ? kLowestWorkingService : kLowestWorking;
}

rt::RemoteSetpoint remoteOf(V value) {
    switch (value) {
        case V::IUst:
            return rt::RemoteSetpoint::IUst;
        case V::IUstStart:
            return rt::RemoteSetpoint::IUstStart;
        case V::IUstDangerous:
            return rt::RemoteSetpoint::IUstDangerous;
        // Only the force limit is meant to arrive here. The electric-brake current has no remote
        // counterpart in this mapping, so remote calls must not be made with it.
        default:
            return rt::RemoteSetpoint::ForceLimit;
    }
}

/// The controller's getter and setter of each set-point, in the order of `SetpointStore::Value`.
struct Accessors {
    double (*get)();
    void (*set)(double);
};
// Looked up by the enum's number, so a row in the wrong place would silently drive another
// set-point.
constexpr Accessors kAccessors[] = {
    {controller::getIUst, controller::setIUst},
    {controller::getIUstStart, controller::setIUstStart},
    {controller::getIUstDangerous, controller::setIUstDangerous},
    {controller::getEL_BR_IarmMax, controller::setEL_BR_IarmMax},
    {controller::driverForceLimit, controller::setDriverForceLimit},
};
// Catches a missing or surplus row but not a swapped one, and relies on ForceLimit being the last
// value of the enum.
static_assert(std::size(kAccessors) == static_cast<std::size_t>(V::ForceLimit) + 1);

const Accessors& accessorsOf(V value) {
    return kAccessors[static_cast<std::size_t>(value)];
}

// Holds no values of its own: reads and writes go straight to the facades, so a step sees what the
// controller has at that moment.
class ControllerStore final : public SetpointStore {
public:
    double get(Value value) override { return accessorsOf(value).get(); }
    void set(Value value, double v) override { accessorsOf(value).set(v); }
    double getRemote(Value value) override { return rt::remoteSetpoint(remoteOf(value)); }
    void setRemote(Value value, double v) override { rt::setRemoteSetpoint(remoteOf(value), v); }
    bool isMaster() override { return rt::isMaster(); }
    // True for a slave or in virtual coupling, where a change of force has to be followed by a
    // synchronisation.
    bool sharesForce() override { return rt::isSlave() || virtrt::virtrtmode(); }
    void syncTractionSetpoints() override { rt::syncTrUst(); }
    bool isServiceMode() override { return (ui::getMode() & kServiceBit) != 0; }
    bool isSlow() override { return sensors::dps::v() < kSlowSpeed; }
    double iUstMax() override { return controller::kIUstMax; }
    double iUstStartMax() override { return controller::kIUstStartMax; }
    double iUstDangerousMax() override { return controller::kIUstDangerousMax; }
};

}  // namespace

SetpointStore& controllerSetpoints() {
    // Created at the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static ControllerStore store;
    return store;
}

// Below the slow-speed limit the starting set-point is in force, above it the running one.
// setActingSetpoint chooses in the same way, and the two must stay alike.
double actingSetpoint(SetpointStore& s) {
    return s.get(s.isSlow() ? V::IUstStart : V::IUst);
}
void setActingSetpoint(SetpointStore& s, double value) {
    s.set(s.isSlow() ? V::IUstStart : V::IUst, value);
}

// Lowering only widens the gap to the dangerous set-point, so that one is left alone. With link a
// master gives the remote unit the same value, not a step from the remote's own.
void stepIUstStartDown(SetpointStore& s, bool link) {
    const double v = std::max(s.get(V::IUstStart) - kCurrentStep, lowestWorking(s));
    s.set(V::IUstStart, v);
    if (link && s.isMaster()) s.setRemote(V::IUstStart, v);
}

void stepIUstStartUp(SetpointStore& s, bool link) {
    double v = std::min(s.get(V::IUstStart) + kCurrentStep, s.iUstStartMax());
    // Too small a gap pushes the dangerous set-point up. If, for illustration, the step is 10 and
    // the gap 50, then 300 with 355 becomes 310 with 360. At the dangerous maximum the push is cut
    // short, and the set-point may not exceed it.
    if (s.get(V::IUstDangerous) - kDangerousGap <= v) {
        const double d = std::min(v + kDangerousGap, s.iUstDangerousMax());
        s.set(V::IUstDangerous, d);
        v = std::min(v, d);
    }
    s.set(V::IUstStart, v);
    if (link && s.isMaster()) {
        const double remoteDangerous = s.getRemote(V::IUstDangerous);
        s.setRemote(V::IUstStart, v);
        if (remoteDangerous - kDangerousGap <= v) s.setRemote(V::IUstDangerous, v + kDangerousGap);
    }
}

void stepIUstDown(SetpointStore& s, bool link) {
    const double v = std::max(s.get(V::IUst) - kCurrentStep, lowestWorking(s));
    s.set(V::IUst, v);
    // With link the dangerous set-point follows down to exactly one gap above; without it, it
    // stays where the driver put it.
    if (link) s.set(V::IUstDangerous, v + kDangerousGap);
}

void stepIUstUp(SetpointStore& s, bool link) {
    const double v = std::min(s.get(V::IUst) + kCurrentStep, s.iUstMax());
    // The simple case: enough room and no link, so only the running set-point moves. Otherwise the
    // dangerous one is set to one gap above, and written first, so that the running set-point is
    // not raised past it.
    if (s.get(V::IUstDangerous) - kDangerousGap > v && !link) {
        s.set(V::IUst, v);
        return;
    }
    const double d = std::min(v + kDangerousGap, s.iUstDangerousMax());
    s.set(V::IUstDangerous, d);
    s.set(V::IUst, std::min(v, d));
}

void stepRemoteIUstDown(SetpointStore& s, bool link) {
    // Only a master may change the remote unit's set-points; on other units the key has no effect.
    if (!s.isMaster()) return;
    const double v = std::max(s.getRemote(V::IUst) - kCurrentStep, lowestWorking(s));
    s.setRemote(V::IUst, v);
    if (link) s.setRemote(V::IUstDangerous, v + kDangerousGap);
}

void stepRemoteIUstUp(SetpointStore& s, bool link) {
    if (!s.isMaster()) return;
    double v = std::min(s.getRemote(V::IUst) + kCurrentStep, s.iUstMax());
    // The same rule as for the unit's own set-point: link always re-establishes the gap, and
    // without link this happens only when the gap has become too small.
    if (s.getRemote(V::IUstDangerous) - kDangerousGap <= v || link) {
        const double d = std::min(v + kDangerousGap, s.iUstDangerousMax());
        s.setRemote(V::IUstDangerous, d);
        v = std::min(v, d);
    }
    s.setRemote(V::IUst, v);
}

void stepDangerousDown(SetpointStore& s) {
    const double d = std::max(s.get(V::IUstDangerous) - kCurrentStep, kLowestDangerous);
    // The working floor does not apply here: the dangerous set-point must stay above the acting one.
    if (actingSetpoint(s) + kDangerousGap >= d) setActingSetpoint(s, d - kDangerousGap);
    s.set(V::IUstDangerous, d);
}

void stepDangerousUp(SetpointStore& s) {
    // Raising only widens the gap, so the acting set-point needs no change.
    s.set(V::IUstDangerous, std::min(s.get(V::IUstDangerous) + kCurrentStep, s.iUstDangerousMax()));
}

void stepElBrakeCurrentDown(SetpointStore& s) {
    // Both limits are applied in both directions, so a stored value outside the range returns into
    // it at the next key press.
    s.set(V::ElBrakeIarmMax,
          std::clamp(s.get(V::ElBrakeIarmMax) - kCurrentStep, kElBrakeCurrentMin, kElBrakeCurrentMax));
}
void stepElBrakeCurrentUp(SetpointStore& s) {
    s.set(V::ElBrakeIarmMax,
          std::clamp(s.get(V::ElBrakeIarmMax) + kCurrentStep, kElBrakeCurrentMin, kElBrakeCurrentMax));
}

namespace {
void writeForce(SetpointStore& s, double force) {
    s.set(V::ForceLimit, force);
    // Synchronising comes after the write, so that it works with the new force.
    if (s.sharesForce()) s.syncTractionSetpoints();
}
}  // namespace

void stepForceDown(SetpointStore& s) {
    writeForce(s, std::max(s.get(V::ForceLimit) - kForceStep, 0.0));
}
void stepForceUp(SetpointStore& s) {
    writeForce(s, std::min(s.get(V::ForceLimit) + kForceStep, kForceMax));
}
void stepRemoteForceDown(SetpointStore& s) {
    if (s.isMaster()) s.setRemote(V::ForceLimit, std::max(s.getRemote(V::ForceLimit) - kForceStep, 0.0));
}
void stepRemoteForceUp(SetpointStore& s) {
    if (s.isMaster()) s.setRemote(V::ForceLimit, std::min(s.getRemote(V::ForceLimit) + kForceStep, kForceMax));
}

namespace {

/// What a digit does in one key map; a digit with no step is used up without effect.
struct KeyStep {
    Key key;
    void (*step)(SetpointStore&);
};

bool dispatch(std::span<const KeyStep> map, SetpointStore& s, Key key) {
    const auto it = std::ranges::find(map, key, &KeyStep::key);
    // False means that the map does not know the key and the caller may use it otherwise; a key
    // listed without a step returns true and is swallowed.
    if (it == map.end()) return false;
    if (it->step) it->step(s);
    return true;
}

// The screen has one pair of current keys, so speed decides whether they move the starting or the
// running set-point. They work without link, leaving the dangerous set-point to its own keys
// unless the gap demands a change.
constexpr KeyStep kMainScreenTraction[] = {
    {Key::Digit1, [](SetpointStore& s) { s.isSlow() ? stepIUstStartDown(s, false) : stepIUstDown(s, false); }},
    {Key::Digit2, [](SetpointStore& s) { s.isSlow() ? stepIUstStartUp(s, false) : stepIUstUp(s, false); }},
    {Key::Digit4, stepDangerousDown},
    {Key::Digit5, stepDangerousUp},
    {Key::Digit7, stepForceDown},
    {Key::Digit8, stepForceUp},
};

constexpr KeyStep kMainScreenElBrake[] = {
    {Key::Digit1, stepElBrakeCurrentDown},
    {Key::Digit2, stepElBrakeCurrentUp},
    {Key::Digit7, nullptr},  // the force keys mean nothing while braking
    {Key::Digit8, nullptr},
};

// Starting, running and remote currents have separate keys here, whatever the speed, and are
// stepped with link. The lambdas capture nothing, as they must convert to plain function pointers.
// All ten digits are listed, so no digit is handed back to the caller.
constexpr KeyStep kSetpointScreen[] = {
    {Key::Digit0, stepRemoteForceUp},
    {Key::Digit1, [](SetpointStore& s) { stepIUstStartDown(s, true); }},
    {Key::Digit2, [](SetpointStore& s) { stepIUstStartUp(s, true); }},
    {Key::Digit3, [](SetpointStore& s) { stepIUstDown(s, true); }},
    {Key::Digit4, [](SetpointStore& s) { stepIUstUp(s, true); }},
    {Key::Digit5, [](SetpointStore& s) { stepRemoteIUstDown(s, true); }},
    {Key::Digit6, [](SetpointStore& s) { stepRemoteIUstUp(s, true); }},
    {Key::Digit7, stepForceDown},
    {Key::Digit8, stepForceUp},
    {Key::Digit9, stepRemoteForceDown},
};

}  // namespace

bool mainScreenTractionKey(SetpointStore& s, Key key) {
    return dispatch(kMainScreenTraction, s, key);
}

bool mainScreenElBrakeKey(SetpointStore& s, Key key) {
    return dispatch(kMainScreenElBrake, s, key);
}

bool setpointScreenKey(SetpointStore& s, Key key) {
    return dispatch(kSetpointScreen, s, key);
}

}  // namespace ui::setpointKeys
