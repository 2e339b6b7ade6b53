#pragma once
/// The two-valued signals of the locomotive: emergency braking, the EPK, driver intervention, brake actuation,
/// wheel spin, the coordinate-correction impulse, the main circuit breaker, compressors, relays, fans, converters
/// and the state flags of the locomotive control system. Unit drivers set them; brake control, the controller,
/// distributed traction, the recorder and the screens read them.
///
/// Each input has its own lock, so reading one never waits for the sensor's lock. A few inputs are filtered in
/// time and raise events, after their input's lock is released, in the setter's thread. `_filterLock` guards the
/// filters' times and the SAUT counter.
#include <array>

#include "sensors/base/sensor.h"

namespace sensors {

/// The plain inputs: name, what the reader gives in emulation, whether the setter ignores values in emulation.
#define KELVO_PLAIN_INPUTS(X)                   \
    X(GV, Stored, true)                         \
    X(GeneralProtection, False, true)           \
    X(TC, Stored, true)                         \
    X(MK, Stored, false)                        \
    X(DM, Stored, false)                        \
    X(EquipmentFailure, False, false)           \
    X(EngineStart, Stored, false)               \
    X(ShortCircuit, Stored, false)              \
    X(DPState, Stored, false)                   \
    X(PCHF, Stored, false)                      \
    X(SandU11, Stored, false)                   \
    X(DBSignal, Stored, false)                  \
    X(RelayKV17, Stored, false)                 \
    X(RecupScheme, Stored, false)               \
    X(KV21_23On, Stored, false)                 \
    X(SautTractionBan, Stored, false)           \
    X(Fire, Stored, false)                      \
    X(RelayKV4, Stored, false)                  \
    X(BatteryDischarge, Stored, false)          \
    X(AutoSanding, Stored, false)               \
    X(RelayKV15, Stored, false)                 \
    X(VoltageRelay, Stored, false)              \
    X(VUV, False, false)                        \
    X(Fan1Off, Stored, false)                   \
    X(Fan2Off, Stored, false)                   \
    X(Fan3Off, Stored, false)                   \
    X(VIP, False, false)                        \
    X(M15Off, Stored, false)                    \
    X(RZKV1, Stored, false)                     \
    X(NoGVPressure, Stored, false)              \
    X(MaxTraction, True, true)                  \
    X(ZeroSpeed, True, true)                    \
    X(AutoRegulation, False, true)              \
    X(ControlOP, StoredOrAboveFieldSpeed, true) \
    X(TractionLimit, False, true)               \
    X(TdOff, False, true)                       \
    X(SI, False, true)

class MiscSensor : public Sensor {
public:
    enum class PlainInput : int {
#define KELVO_INPUT_ENUM(name, emulated, ignored) name,
        KELVO_PLAIN_INPUTS(KELVO_INPUT_ENUM)
#undef KELVO_INPUT_ENUM
            Count
    };
    /// What a plain input's reader gives in emulation.
    enum class InEmulation : int { Stored, False, True, StoredOrAboveFieldSpeed };

    explicit MiscSensor(Neighbours& world = neighbours()) : Sensor(world) {}

    // Filtered inputs.
    bool isExtrimBraking() const {
        return _extrimBraking.get();
    }
    bool isSautSignal() const {
        return _sautSignal.get();
    }
    /// The input as the controller's settings have it read: false while the check is off, inverted unless direct.
    bool isMachinistIntervention() const;
    bool isTM() const {
        return _brakeActuation.get();
    }
    bool isBduSignal() const {
        return _bduSignal.get();
    }
    bool isCorrectionImpuls() const {
        return _correctionImpuls.get();
    }
    bool isWheelspin() const {
        return _wheelspin.get();
    }
    bool isEPK() const {
        return _epk.get();
    }

    /// Set once a true value has lasted more than 1.0 s; from then on every true raises `EmergencyBraking`.
    void setExtrimBraking(bool on);
    /// As emergency braking, raising `EmergencyBraking` and then `EpkSet`.
    void setEPK(bool on);
    /// Set once a true value has lasted more than 0.5 s, with one `BrakesActuated`.
    void setBrakeActuation(bool on);
    /// A set raises `SautSignalSet`; the next three resets raise `SautSignalReset` and leave the input set; the
    /// fifth reset clears it.
    void setSautSignal(bool on);
    /// `DriverIntervention` when the input becomes set.
    void setMachinistIntervention(bool on);
    void setBduSignal(bool on);
    /// The device's impulse: a rising edge starts the coordinate correction, except on a distributed-traction
    /// slave.
    void setCorrectionImpuls(bool on);
    /// The emulated impulse: a rising edge starts the correction on any locomotive. In emulation only.
    void emuSetCorrectionImpuls(bool on);
    /// Stores the value and hands it to the wheel-slip guard.
    void setWheelspin(bool on);

    // Plain inputs.
    bool is(PlainInput input) const;
    void set(PlainInput input, bool on);
    /// In emulation only.
    void emuSet(PlainInput input, bool on);
#define KELVO_INPUT_ACCESS(name, emulated, ignored) \
    bool is##name() const {                         \
        return is(PlainInput::name);                \
    }                                               \
    void set##name(bool on) {                       \
        set(PlainInput::name, on);                  \
    }
    KELVO_PLAIN_INPUTS(KELVO_INPUT_ACCESS)
#undef KELVO_INPUT_ACCESS

private:
    /// The time filter of emergency braking and the EPK. @return true when the input is accepted as set
    bool _filter(CSyncValue<bool>& input, double& start, bool on, double delay);
    void _impulse(bool on, bool fromDevice);

    CSyncValue<bool> _extrimBraking{false};
    CSyncValue<bool> _sautSignal{false};
    CSyncValue<bool> _machinistIntervention{false};
    CSyncValue<bool> _brakeActuation{false};
    CSyncValue<bool> _bduSignal{false};
    CSyncValue<bool> _correctionImpuls{false};
    CSyncValue<bool> _wheelspin{false};
    CSyncValue<bool> _epk{false};

    mutable os::CMutex _filterLock;
    bool _lastImpulse = false;
    double _extrimStart = 0.0;  ///< program time of the first true, 0 when none
    double _epkStart = 0.0;
    double _brakeActuationStart = 0.0;
    int _sautResets = 0;

    std::array<CSyncValue<bool>, static_cast<std::size_t>(PlainInput::Count)> _plain;
};

MiscSensor& theMiscSensor();

}  // namespace sensors
