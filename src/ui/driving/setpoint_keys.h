#pragma once
/// The digit keys that trim the controller's current and force set-points while the train runs: each step moves a
/// set-point by a fixed amount within fixed bounds and keeps the dangerous-current set-point above the working ones;
/// on a distributed-traction master the slave's set-points step too. The steps run in the user-interface task and work
/// on a `SetpointStore`, so that the rules can be checked without a controller; `controllerSetpoints` is the store of
/// the running system.
#include <optional>

#include "facades/ui.h"

namespace ui::setpointKeys {

constexpr double kCurrentStep = 50.0;          // A
constexpr double kDangerousGap = 50.0;         // A, IUstDangerous above a set-point stepped up
constexpr double kLowestDangerous = 100.0;     // A
constexpr double kLowestWorking = 2 * 75.0;    // A, in the driver's modes
constexpr double kLowestWorkingService = 0.0;  // A, in the full service mode
constexpr double kElBrakeCurrentMin = 100.0;   // A
constexpr double kElBrakeCurrentMax = 900.0;   // A
constexpr double kForceStep = 50000.0;         // N
constexpr double kForceMax = 1300000.0;        // N
constexpr double kSlowSpeed = 10.0 / 3.6;      // m/s: below it the starting set-point acts

/// Where the steps read and write: the own set-points, the slave's (master only) and the conditions they depend on.
class SetpointStore {
public:
    virtual ~SetpointStore() = default;

    enum class Value { IUst, IUstStart, IUstDangerous, ElBrakeIarmMax, ForceLimit };
    virtual double get(Value value) = 0;
    virtual void set(Value value, double v) = 0;
    /// The slave's set-points; only called on a distributed-traction master.
    virtual double getRemote(Value value) = 0;
    virtual void setRemote(Value value, double v) = 0;

    virtual bool isMaster() = 0;
    /// Force limits go to the partner (a slave or a virtually coupled locomotive).
    virtual bool sharesForce() = 0;
    virtual void syncTractionSetpoints() = 0;
    /// The full service mode's bit 32: the working set-points may go down to 0.
    virtual bool isServiceMode() = 0;
    virtual bool isSlow() = 0;
    virtual double iUstMax() = 0;
    virtual double iUstStartMax() = 0;
    virtual double iUstDangerousMax() = 0;
};

/// The store of the running system: the controller's settings, the distributed-traction set-point editor.
SetpointStore& controllerSetpoints();

/// IUstStart when slow, else IUst.
double actingSetpoint(SetpointStore& s);
void setActingSetpoint(SetpointStore& s, double value);

void stepIUstStartDown(SetpointStore& s, bool link);
void stepIUstStartUp(SetpointStore& s, bool link);
void stepIUstDown(SetpointStore& s, bool link);
void stepIUstUp(SetpointStore& s, bool link);
void stepRemoteIUstDown(SetpointStore& s, bool link);
void stepRemoteIUstUp(SetpointStore& s, bool link);
void stepDangerousDown(SetpointStore& s);
void stepDangerousUp(SetpointStore& s);
void stepElBrakeCurrentDown(SetpointStore& s);
void stepElBrakeCurrentUp(SetpointStore& s);
void stepForceDown(SetpointStore& s);
void stepForceUp(SetpointStore& s);
void stepRemoteForceDown(SetpointStore& s);
void stepRemoteForceUp(SetpointStore& s);

/// The main screen's traction keys (digits 1, 2, 4, 5, 7, 8). @return the key was one of them
bool mainScreenTractionKey(SetpointStore& s, Key key);
/// The main screen's keys while braking with the electric brake enabled (1, 2 step its current; 7, 8 are used up).
bool mainScreenElBrakeKey(SetpointStore& s, Key key);
/// The set-point screen's keys: every digit. @return the key was a digit
bool setpointScreenKey(SetpointStore& s, Key key);

}  // namespace ui::setpointKeys
