/*
 * Runs a state machine that moves on by one pressure reading per update(). The manual and the
 * automatic check share the same timing steps but fill separate results. The driver's key only
 * sets the state, and the next reading acts on it. References are read from the settings once,
 * then kept in the manual result and written back when they change.
 */
#include "sensors/pneumatic/solidity_meter.h"

#include <cstdlib>

#include "kernel/settings/ini_file.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/to_int.h"

namespace sensors {

namespace {
constexpr std::string_view kSection = "SolidityMeter";
constexpr std::string_view kKey05 = "Solidity_05";
constexpr std::string_view kKey02 = "Solidity_02";

// Lies above the start band, so a measurement is armed while the pressure is still higher, and the
// timing begins as it sinks into the band.
constexpr double kChargedReservoir = 880000.0000000001;  // Pa: a measurement needs more than this
constexpr double kStartLow = 867000.0;                   // Pa: the timing starts inside this band
constexpr double kStartHigh = 872000.0000000001;         // Pa
constexpr double kFirstFall = 20000.0;                   // Pa
constexpr double kSecondFall = 50000.0;                  // Pa
constexpr int kAlarmDeviation = 20;                      // %

/// Percent deviation from a reference, truncated; `previous` when there is no reference.
int deviation(double time, double reference, int previous) {
    // Written as a negation so that a NaN reference is refused as well as zero and negative ones.
    if (!(reference > 0.0)) return previous;
    // 61.8 s against a reference of 50 s gives 23.6, hence 23; a faster fall gives a negative
    // number.
    return util::toInt<int>((time - reference) / reference * 100.0);
}
}  // namespace

void TMSolidityMeter::_loadReferences() {
    if (_refsLoaded) return;
    const CIniFile& settings = kernel::mainSettings();
    _result.t05Ref = settings.getInt(kSection, kKey05, 0);
    _result.t02Ref = settings.getInt(kSection, kKey02, 0);
    _refsLoaded = true;
}

void TMSolidityMeter::_writeReferences() {
    CIniFile& settings = kernel::mainSettings();
    settings.setDouble(kSection, kKey05, _result.t05Ref);
    settings.setDouble(kSection, kKey02, _result.t02Ref);
    kernel::saveSettingsDelayed();
}

// The caller holds _lock and passes the result fields of its own check. Step 0 waits for a reading
// inside the start band, step 1 for the first fall, step 2 for the second. The second fall counts
// from the reading that ended the first: if that was 849000 Pa, it needs 799000 or less.
bool TMSolidityMeter::_measure(double p, double& t02, int& dev02, double& t05, int& dev05, double& endTime) {
    const double now = os::time();
    switch (_step) {
        case 0:
            if (p >= kStartLow && p <= kStartHigh) {
                _stepPressure = p;
                _stepTime = now;
                _step = 1;
            }
            return false;
        case 1:
            if (p <= _stepPressure - kFirstFall) {
                t02 = now - _stepTime;
                dev02 = deviation(t02, _result.t02Ref, dev02);
                _stepPressure = p;
                _stepTime = now;
                _step = 2;
            }
            return false;
        default:
            if (p <= _stepPressure - kSecondFall) {
                t05 = now - _stepTime;
                endTime = now;
                dev05 = deviation(t05, _result.t05Ref, dev05);
                _step = 0;
                return true;
            }
            return false;
    }
}

void TMSolidityMeter::update(double p) {
    const bool shunting = _world.isShuntingMode();
    const bool pretrip = _world.needPretripTest();
    const double v = _world.v();
    bool alarm = false;
    {
        os::Lock lock(_lock);
        // The reference lives in the settings, so the automatic check works from the start, before any screen
        // has asked for a result.
        _loadReferences();
        switch (_state) {
            case State::Idle:
                // The references are dropped once: with t05Ref at 0 the condition fails for the
                // next records, so the settings are not written each time. Without that reference
                // no automatic check starts either.
                if (shunting && pretrip && _result.t05Ref > 0.0) {
                    _result.t05Ref = 0.0;
                    _result.t02Ref = 0.0;
                    _writeReferences();
                    _result.refTime = 0.0;
                    _result.dev05 = 0;
                    _result.dev02 = 0;
                    const double keptT02 = _auto.t02;
                    _auto = {};
                    _auto.t02 = keptT02;
                } else if (_result.t05Ref > 0.0 && v == 0.0 && !shunting && p > kChargedReservoir) {
                    // A zero step time marks that no sub-step runs yet, so getStepDuration() gives
                    // 0 while the pressure is still on its way down to the start band.
                    _stepTime = 0.0;
                    _step = 0;
                    _state = State::AutoCheck;
                }
                break;
            case State::StartRequested:
                if (p > kChargedReservoir) {
                    _result.dev05 = 0;
                    _result.t02 = 0.0;
                    _result.dev02 = 0;
                    _result.t05 = 0.0;
                    _result.resultTime = 0.0;
                    _stepPressure = 0.0;
                    _stepTime = 0.0;
                    _step = 0;
                    _state = State::Measuring;
                } else {
                    _state = State::PressureTooLow;
                }
                break;
            case State::Measuring:
                if (_measure(p, _result.t02, _result.dev02, _result.t05, _result.dev05, _result.resultTime))
                    _state = State::Idle;
                break;
            case State::PressureTooLow:
                // Left through toggle() only; a rise in pressure does not start the measurement.
                break;
            case State::AutoCheck:
                if (_measure(p, _auto.t02, _auto.dev02, _auto.t05, _auto.dev05, _auto.time)) {
                    _auto.done = true;
                    _state = State::Idle;
                    // Slower and faster falls count alike: -20 raises the alarm as 20 does, and
                    // dev02 plays no part.
                    alarm = std::abs(_auto.dev05) >= kAlarmDeviation;
                }
                break;
        }
        if (alarm) _world.popup(" Внимание "_cp, "проверьте плотность"_cp);
    }
}

// Pressed during an automatic check, the key gives that check up for a manual one. _step needs no
// reset here, as both ways into a measurement set it to 0.
void TMSolidityMeter::toggle() {
    os::Lock lock(_lock);
    switch (_state) {
        case State::Idle:
        case State::PressureTooLow:
        case State::AutoCheck:
            _state = State::StartRequested;
            break;
        case State::StartRequested:
        case State::Measuring:
            _state = State::Idle;
            break;
    }
}

TMSolidityMeter::State TMSolidityMeter::getState() const {
    os::Lock lock(_lock);
    return _state;
}

double TMSolidityMeter::getStepPressure() const {
    os::Lock lock(_lock);
    return _stepPressure;
}

double TMSolidityMeter::getStepDuration() const {
    os::Lock lock(_lock);
    return _stepTime == 0.0 ? 0.0 : os::time() - _stepTime;
}

// Not const, unlike the other getters: a screen may ask before the first pressure record, and then
// the references are loaded here.
TMSolidityMeter::Result TMSolidityMeter::getResult() {
    os::Lock lock(_lock);
    _loadReferences();
    return _result;
}

TMSolidityMeter::AutoResult TMSolidityMeter::getAutoResult() const {
    os::Lock lock(_lock);
    return _auto;
}

void TMSolidityMeter::saveReference() {
    os::Lock lock(_lock);
    // Outside Idle the result may be half filled, so nothing is saved.
    if (_state != State::Idle) return;
    _result.t05Ref = _result.t05;
    _result.t02Ref = _result.t02;
    _result.refTime = _result.resultTime;
    _writeReferences();
}

TMSolidityMeter& theSolidityMeter() {
    static TMSolidityMeter meter;
    return meter;
}

}  // namespace sensors
