#include "sensors/electric/traction_device_info.h"

#include "facades/drivers.h"
#include "kernel/util/cp1251.h"

namespace sensors {

std::ostream& operator<<(std::ostream& out, ElectroBrakeScheme scheme) {
    switch (scheme) {
        case ElectroBrakeScheme::Off:
            return out << "выкл"_cp;
        case ElectroBrakeScheme::Regenerative:
            return out << "рек"_cp;
        case ElectroBrakeScheme::RegenerativeRheostatic:
            return out << "р-р"_cp;
        case ElectroBrakeScheme::Rheostatic:
            return out << "рео"_cp;
    }
    return out << "???";
}

int TractionDeviceInfo::controllerPosition() const {
    return driver::vora::controllerPosition();
}
ElectroBrakeScheme TractionDeviceInfo::electroBrakeScheme() const {
    return static_cast<ElectroBrakeScheme>(driver::vora::electroBrakeScheme());
}
bool TractionDeviceInfo::isAutoRegulationOn() const {
    return driver::vora::isAutoRegulationOn();
}
std::uint8_t TractionDeviceInfo::tdOffMask() const {
    return driver::vora::tdOffMask();
}
double TractionDeviceInfo::armatureCurrentLimit() const {
    return driver::vora::armatureCurrentLimit();
}
bool TractionDeviceInfo::isFieldWeakening() const {
    return driver::vora::isFieldWeakening();
}
bool TractionDeviceInfo::isFieldCurrentLimited() const {
    return driver::vora::isFieldCurrentLimited();
}
std::uint8_t TractionDeviceInfo::vipOffMask() const {
    return driver::vora::vipOffMask();
}
bool TractionDeviceInfo::isBuAuto() const {
    return driver::vora::isBuAuto();
}
bool TractionDeviceInfo::isZeroSpeedFlag() const {
    return driver::vora::isZeroSpeedSet();
}
bool TractionDeviceInfo::isMaxTractionFlag() const {
    return driver::vora::isMaxTractionSet();
}
int TractionDeviceInfo::stateValue() const {
    return driver::vora::stateValue();
}

const TractionDeviceInfo& theTractionDeviceInfo() {
    static const TractionDeviceInfo info;
    return info;
}

}  // namespace sensors
