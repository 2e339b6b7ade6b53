// Any payload in any PDO that the unit drivers receive on the system's own link, the KLUB-U link and the EKS link:
// the units are built on the demo's dictionaries as the driver layer builds them, and every input frame goes to one
// of the links' RPDOs. No payload may crash a unit, read out of bounds or hang it, nor give the regulators a value
// that is not a finite number: every measurement from which a traction or brake set-point is computed is checked
// after each input.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "driver_units.h"
#include "facades/drivers.h"
#include "facades/sensors.h"

namespace {

/// What the traction and brake regulators read of the units: speed, coordinate, acceleration, currents, voltages,
/// forces, pressures, the control system's current limit and the safety device's speeds and target.
void requireFiniteMeasurements(driver::KLUBuIn& klub) {
    using consts::OtherSection;
    using consts::OwnSection;
    const double values[] = {sensors::dps::x(),
                             sensors::dps::v(),
                             sensors::dps::a(),
                             sensors::pressure::Pers(),
                             sensors::pressure::Plin(OwnSection),
                             sensors::pressure::Plin(OtherSection),
                             sensors::pressure::Pcyl(OwnSection),
                             sensors::pressure::Pcyl(OtherSection),
                             sensors::current::IMax(),
                             sensors::current::IarmMax(),
                             sensors::current::Ifld(OwnSection),
                             sensors::voltage::Ucat(),
                             sensors::traction::FCurTraction(),
                             sensors::recup::FCurRecup(),
                             driver::vora::speed(),
                             driver::vora::distance(),
                             driver::vora::acceleration(),
                             driver::vora::armatureCurrentLimit()};
    for (const double value : values)
        if (!std::isfinite(value)) __builtin_trap();
    double klubValues[4] = {};
    klub.getAllowedSpeed(&klubValues[0]);
    klub.getTargetSpeed(&klubValues[1]);
    klub.getTargetDistance(&klubValues[2]);
    klub.getSpeed(&klubValues[3]);
    for (const double value : klubValues)
        if (!std::isfinite(value)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::DriverUnits& units = fuzz::driverUnits();
    if (units.frameKinds() == 0) return 0;
    // Each frame: the RPDO's number among the links' RPDOs, a length byte (0..8), then the data.
    fuzz::forEachFrame(data, size, units.frameKinds(),
                       [&](std::size_t kind, canopen::CanObj& frame) { units.receive(kind, frame); });
    requireFiniteMeasurements(*units.klubInput);
    return 0;
}
