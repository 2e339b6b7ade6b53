#pragma once
/// What the unit drivers hand to the sensors: the locomotive's discrete flags, the inputs of the BDU and the KLUB-U,
/// the cab-signal code, the driver's brake-valve position and the cab keys. Each function passes one value on, in
/// the caller's thread (mostly the CAN receive thread); the sensors keep, time and lock the values.
#include <cstdint>

#include "facades/sensors.h"
#include "facades/ui.h"

namespace driver {

// Flags of the discrete-input sensor, passed on unconditionally.
#define KELVO_DRIVER_FLAGS(X)                  \
    X(setGV, GV)                               \
    X(setGeneralProtection, GeneralProtection) \
    X(setTC, TC)                               \
    X(setMK, MK)                               \
    X(setDM, DM)                               \
    X(setEquipmentFailure, EquipmentFailure)   \
    X(setEngineStart, EngineStart)             \
    X(setShortCircuit, ShortCircuit)           \
    X(setDPState, DPState)                     \
    X(setPCHF, PCHF)                           \
    X(setSandU11, SandU11)                     \
    X(setDBSignal, DBSignal)                   \
    X(setKV17, RelayKV17)                      \
    X(setRecupScheme, RecupScheme)             \
    X(setKV21_23, KV21_23On)                   \
    X(setSautTractionBan, SautTractionBan)     \
    X(setFire, Fire)                           \
    X(setRelayKV4, RelayKV4)                   \
    X(setBatteryDischarge, BatteryDischarge)   \
    X(setSandAuto, AutoSanding)                \
    X(setRelayKV15, RelayKV15)                 \
    X(setVoltageRelay, VoltageRelay)           \
    X(setVUV, VUV)                             \
    X(setFan1Off, Fan1Off)                     \
    X(setFan2Off, Fan2Off)                     \
    X(setFan3Off, Fan3Off)                     \
    X(setVIP, VIP)                             \
    X(setM15Off, M15Off)                       \
    X(setRZKV1, RZKV1)                         \
    X(setNoGVPressure, NoGVPressure)           \
    X(setMaxTraction, MaxTraction)             \
    X(setZeroSpeed, ZeroSpeed)                 \
    X(setAutoRegulation, AutoRegulation)       \
    X(setControlOP, ControlOP)                 \
    X(setTractionLimit, TractionLimit)         \
    X(setTdOff, TdOff)                         \
    X(setSI, SI)

#define KELVO_DRIVER_FLAG_DECLARATION(function, input) void function(bool on);
KELVO_DRIVER_FLAGS(KELVO_DRIVER_FLAG_DECLARATION)
#undef KELVO_DRIVER_FLAG_DECLARATION

// Inputs: ignored while the discrete-input sensor is emulated.
void setExtrimBraking(bool on);
void setMachinistIntervention(bool on);
void setWheelspin(bool on);
/// Brakes applied on the brake line.
void setTM(bool on);
void setCorrectionImpuls(bool on);
void setBduSignal(bool on);
void setEPK(bool on);
/// Always passed on: the brake-valve sensor applies its own emulation rule.
void setKkmPosition(sensors::kkm::Position position);

/// The BDU's cab-signal code 0..4 as a light (0 red, 1 yellow, 2 red-yellow, 3 green, 4 white); any other code is
/// no light.
sensors::alsn::Light alsnLight(std::int32_t code);
void setAlsnCode(std::int32_t code);

/// The system's key code of a cab keyboard character; `None` for a character that is no key.
ui::Key cabKeyCode(char character);
/// Posts the key of the buffer's first character as the host's key entry does; a character that is no key posts
/// nothing.
void postCabKey(const char* buffer);

/// The cartridge unit's data messages carry nothing the system uses.
void onCu200Data(const std::uint8_t* bytes);

}  // namespace driver
