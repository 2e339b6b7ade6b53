#pragma once
/// Questions about the traction equipment, answered by the locomotive control system's state object (which gives
/// fixed values while the train emulator runs). Stateless; any thread.
#include <cstdint>
#include <ostream>

namespace sensors {

/// The electric-brake scheme with its stored values.
enum class ElectroBrakeScheme : int {
    Off = 0,                     ///< "выкл"
    Regenerative = 1,            ///< "рек"
    RegenerativeRheostatic = 2,  ///< "р-р"
    Rheostatic = 3,              ///< "рео"
};
/// Writes the scheme's short name (code page 1251); "???" for any other value.
std::ostream& operator<<(std::ostream& out, ElectroBrakeScheme scheme);

class TractionDeviceInfo {
public:
    int controllerPosition() const;  ///< the driver's controller position 1..5
    ElectroBrakeScheme electroBrakeScheme() const;
    bool isAutoRegulationOn() const;
    std::uint8_t tdOffMask() const;       ///< one bit per switched-off traction motor
    double armatureCurrentLimit() const;  ///< A
    bool isFieldWeakening() const;
    bool isFieldCurrentLimited() const;
    std::uint8_t vipOffMask() const;  ///< converters whose pulses are removed
    bool isBuAuto() const;
    bool isZeroSpeedFlag() const;
    bool isMaxTractionFlag() const;
    int stateValue() const;  ///< 1 or 2; 0 when neither bit is set
};

const TractionDeviceInfo& theTractionDeviceInfo();

}  // namespace sensors
