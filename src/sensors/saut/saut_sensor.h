#pragma once
/// The SAUT safety device: which variant the locomotive carries, whether the locomotive stands in a state in which
/// the SAUT can be tested, and the SAUT's brake state, which drives the SAUT-signal input of the discrete-input
/// sensor. No unit delivers the SAUT's state code, so it stays "none" (-1) and every evaluation gives the brake
/// state "АППАРАТНАЯ". Only the SAUT service screen calls it, in the user-interface thread; `_valuesLock` guards the
/// values, `_evaluationLock` keeps evaluations apart.
#include <string>

#include "kernel/sync/critical_section.h"
#include "sensors/base/sensor.h"

namespace sensors {

class DpsSensor;
class MiscSensor;
class PressureSensor;

class SautSensor : public Sensor {
public:
    enum Variant : int { UnknownVariant = 0, SautC = 1, SautCM = 2 };
    enum BrakeState : int { Hardware = -2, Unavailable = -1, Passive = 0, Lap = 1, Braking = 2 };
    /// The failed test condition; the last one that failed wins.
    enum CheckResult : int {
        Ok = 0,
        NotConnected = 1,    ///< the control devices do not answer
        BrakeLineInput = 2,  ///< the brake-line discrete input is set
        Moving = 3,          ///< the train moves or accelerates
        LowPressure = 4,     ///< equalising reservoir or brake line below 5 atm
        NotRunning = 5,      ///< the pneumatic brake device is not in its state 4
    };
    static constexpr int kNoCode = -1;

    explicit SautSensor(Neighbours& world = neighbours());
    SautSensor(Neighbours& world, MiscSensor& inputs, PressureSensor& pressures, DpsSensor& speed);

    int code() const;
    int variant() const;
    int brakeState() const;
    int checkResult() const;
    void setVariantValue(int variant);
    void setBrakeState(int state);
    void setCheckResult(int result);

    /// A different variant is stored and evaluated; the same one does nothing.
    void select(int variant);
    /// Checks the test conditions and, when they all hold, selects the variant that the check recognised.
    void recognise();
    void evaluate(int code);

    /// The test conditions; `variant` gets the variant recognised from the code when a condition failed.
    int checkConditions(int code, int& variant) const;
    /// The brake state of a state code for a variant and a brake-device state.
    static int brakeStateOf(int code, int variant, int brakeDeviceState);

    static std::string checkResultName(int result);
    static std::string variantName(int variant);
    static std::string brakeStateName(int state);

private:
    MiscSensor& _inputs;
    PressureSensor& _pressures;
    DpsSensor& _speed;
    mutable os::CCriticalSection _valuesLock;
    os::CCriticalSection _evaluationLock;
    int _code = kNoCode;
    int _variant = UnknownVariant;
    int _brakeState = Passive;
    int _checkResult = Ok;
};

SautSensor& theSautSensor();

}  // namespace sensors
