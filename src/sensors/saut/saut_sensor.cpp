/*
 * Works out what the SAUT is doing to the brakes from its state code, its variant and the state of
 * the pneumatic brake device. evaluate() is the centre: it settles the variant if that is still
 * unknown, maps the three values with brakeStateOf(), stores the result and passes it on as the
 * SAUT signal of the inputs. _evaluationLock keeps one evaluation whole, while _valuesLock is held
 * just for a single read or write of a stored value.
 */
#include "sensors/saut/saut_sensor.h"

#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "sensors/dps/dps_sensor.h"
#include "sensors/inputs/misc_sensor.h"
#include "sensors/pneumatic/pressure_sensor.h"

namespace sensors {

namespace {
constexpr double kTestPressure = 5.0 * 100000.0;  // Pa
constexpr int kBrakeDeviceRunning = 4;            // the pneumatic brake device's state the test needs
// The SAUT's state codes that the rules name.
constexpr int kCodeCM = 0;
constexpr int kCodeC = 7;
}  // namespace

SautSensor::SautSensor(Neighbours& world) : SautSensor(world, theMiscSensor(), thePressureSensor(), theDpsSensor()) {}

// Keeps references only, so the sensors given here must outlive this one.
SautSensor::SautSensor(Neighbours& world, MiscSensor& inputs, PressureSensor& pressures, DpsSensor& speed)
    : Sensor(world), _inputs(inputs), _pressures(pressures), _speed(speed) {}

// Each getter locks for itself, so two calls in a row may see values from different evaluations.
int SautSensor::code() const {
    os::Lock lock(_valuesLock);
    return _code;
}
int SautSensor::variant() const {
    os::Lock lock(_valuesLock);
    return _variant;
}
int SautSensor::brakeState() const {
    os::Lock lock(_valuesLock);
    return _brakeState;
}
int SautSensor::checkResult() const {
    os::Lock lock(_valuesLock);
    return _checkResult;
}
void SautSensor::setVariantValue(int variant) {
    os::Lock lock(_valuesLock);
    _variant = variant;
}
void SautSensor::setBrakeState(int state) {
    os::Lock lock(_valuesLock);
    _brakeState = state;
}
void SautSensor::setCheckResult(int result) {
    os::Lock lock(_valuesLock);
    _checkResult = result;
}

// A changed variant gives the same code another meaning, so the brake state is worked out again
// from the stored code. An unchanged one returns at once.
void SautSensor::select(int v) {
    if (v == variant()) return;
    setVariantValue(v);
    evaluate(code());
}

void SautSensor::recognise() {
    int v = UnknownVariant;
    const int r = checkConditions(code(), v);
    setCheckResult(r);
    if (r == Ok) select(v);
}

int SautSensor::checkConditions(int code, int& variant) const {
    variant = UnknownVariant;
    int r = Ok;
    // The tests run in rising priority and each failure overwrites the one before, so the last
    // failing test is reported: a moving train with 450000 Pa in the brake line gives LowPressure,
    // not Moving.
    if (!_world.devicesConnected()) r = NotConnected;
    if (_inputs.isTM()) r = BrakeLineInput;
    // Both values are compared with exactly 0.0, so any acceleration counts as moving even at zero
    // speed.
    if (_world.v() != 0.0 || _speed.a() != 0.0) r = Moving;
    // Either pressure below the limit is enough to fail; exactly 500000 Pa passes.
    if (_pressures.Pers() < kTestPressure || _pressures.Plin(consts::OwnSection) < kTestPressure) r = LowPressure;
    if (_world.pneumoBduState() != kBrakeDeviceRunning) r = NotRunning;
    if (r != Ok) {
        if (code == kCodeCM) variant = SautCM;
        if (code == kCodeC) variant = SautC;
    }
    return r;
}

// Codes 2 and 6 mean Lap whatever the variant and device state, even one outside 1 to 4. For other
// codes such a device state gives Hardware.
int SautSensor::brakeStateOf(int code, int variant, int b) {
    if (code == 2 || code == 6) return Lap;
    if (b != 1 && b != 2 && b != 3 && b != 4) return Hardware;
    // Each rule falls through to the one of the next lower device state, as the device's states nest.
    if (variant == SautC) {
        // Example: device state 4 with code 1 matches neither rule here, goes on as state 1 and
        // gives Unavailable. Code 0 gives Braking in states 2, 3 and 4 but Unavailable in state 1.
        if (b >= 3) {
            if (code == 0) return Braking;
            if (code == 7) return Passive;
            b = 1;
        }
        if (b == 1) {
            if (code == 0 || code == 1 || code == 4) return Unavailable;
            b = 2;
        }
        if (code == 0) return Braking;
        if (code == 5) return Unavailable;
        return Hardware;
    }
    if (variant == SautCM) {
        // Codes 0 and 7 have the opposite meaning to SautC here, so a wrong variant would swap
        // Passive and Braking. Code 5 gives Braking in all four device states.
        if (b >= 3) {
            if (code == 0) return Passive;
            if (code == 7) return Braking;
            b = 1;
        }
        if (b == 1) {
            if (code == 4) return Unavailable;
            b = 2;
        }
        if (code == 3) return Unavailable;
        if (code == 5) return Braking;
        return Hardware;
    }
    // With an unknown variant only the Lap codes are told apart.
    return Hardware;
}

void SautSensor::evaluate(int code) {
    os::Lock lock(_evaluationLock);
    // b starts as the stored variant and checkConditions() may replace it, so a variant found now
    // already counts in the mapping below.
    int b = variant();
    if (b == UnknownVariant) {
        setCheckResult(checkConditions(code, b));
        setVariantValue(b);
        // The setting is written only when an unknown variant becomes known, not on every
        // evaluation.
        if (b != UnknownVariant) {
            kernel::mainSettings().setString("Saut", "Type", variantName(b));
            kernel::saveSettingsDelayed();
        }
    }
    const int s = brakeStateOf(code, b, _world.pneumoBduState());
    setBrakeState(s);
    // Passive, Unavailable and Hardware all clear the signal.
    _inputs.setSautSignal(s == Lap || s == Braking);
}

// The pressure text names the limit in words, so it has to change together with kTestPressure.
std::string SautSensor::checkResultName(int result) {
    switch (result) {
        case Ok:
            return std::string("ОК"_cp);
        case NotConnected:
            return std::string("Включение цепей"_cp);
        case BrakeLineInput:
            return std::string("Индикация ТМ"_cp);
        case Moving:
            return std::string("Скорость не 0"_cp);
        case LowPressure:
            return std::string("Давление <5 атм."_cp);
        case NotRunning:
            return std::string("Нет поездного"_cp);
        default:
            return std::string("нет распзнв САУТ"_cp);
    }
}

// evaluate() also stores this text as the setting "Type", so rewording it changes what is saved.
std::string SautSensor::variantName(int variant) {
    switch (variant) {
        case SautC:
            return std::string("САУТ-Ц"_cp);
        case SautCM:
            return std::string("САУТ-ЦМ"_cp);
        default:
            return std::string("САУТ-неопределен"_cp);
    }
}

std::string SautSensor::brakeStateName(int state) {
    switch (state) {
        case Hardware:
            return std::string("АППАРАТНАЯ"_cp);
        case Unavailable:
            return std::string("РЕЖИМ НЕДОСТУПЕН"_cp);
        case Passive:
            return std::string("ПАССИВЕН"_cp);
        case Lap:
            return std::string("ПЕРЕКРЫША"_cp);
        case Braking:
            return std::string("ТОРМОЗИТ"_cp);
        default:
            return std::string("САУТ-неопредел"_cp);
    }
}

// Built on the first call, which fetches the input, pressure and speed sensors first.
SautSensor& theSautSensor() {
    static SautSensor sensor;
    return sensor;
}

}  // namespace sensors
