// Any payload in any PDO that the unit drivers receive on the system's own link, the KLUB-U link and the EKS link:
// the units are built on the demo's dictionaries as the driver layer builds them, and every input frame goes to one
// of the links' RPDOs. No payload may crash a unit, read out of bounds or hang it, nor give the regulators a value
// that is not a finite number: every measurement from which a traction or brake set-point is computed is checked
// after each input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drivers/eks/eks.h"
#include "drivers/klub/klub_in.h"
#include "drivers/layer/layer_part.h"
#include "facades/drivers.h"
#include "facades/sensors.h"
#include "kernel/time/clock.h"
#include "quiet_link.h"

namespace {

using namespace canopen;

/// One link on a quiet adapter, with its received PDOs' identifiers.
struct Link : fuzz::QuietLink {
    using QuietLink::QuietLink;
    void listIds() {
        std::vector<std::uint32_t> rpdos;
        driver->getRpdoIndexes(rpdos);
        for (std::uint32_t index : rpdos) ids.push_back(driver->getRpdoInfo(index).cobId.id);
    }
    std::vector<std::uint32_t> ids;
};

/// The links and their units, built once. Of the unit threads only those that the units start in their
/// initialisation run (the KLUB-U input unit's time-outs); every frame is handled here.
struct Units {
    Units() {
        os::startClock();
        for (int slot = 0; slot <= static_cast<int>(driver::LayerSlot::NodeTable); ++slot)
            if (auto part = driver::makeLayerPart(static_cast<driver::LayerSlot>(slot), *main.driver)) {
                part->init();
                parts.push_back(std::move(part));
            }
        klubInput = std::make_unique<driver::KLUBuIn>(*klub.driver);
        klubInput->init();
        driver::KLUBuIn::setInstance(klubInput.get());
        eksInput = std::make_unique<driver::EksIn>(*eks.driver);
        eksInput->init();
        for (Link* link : {&main, &klub, &eks}) link->listIds();
    }
    std::size_t frameKinds() const { return main.ids.size() + klub.ids.size() + eks.ids.size(); }
    void receive(std::size_t kind, CanObj& frame) {
        for (Link* link : {&main, &klub, &eks}) {
            if (kind < link->ids.size()) {
                frame.canid = link->ids[kind];
                link->adapter->receive(frame);
                return;
            }
            kind -= link->ids.size();
        }
    }

    Link main{KELVO_DEMO_DIR "/tovuicts/tovu_2zi5d.dic"};
    Link klub{KELVO_DEMO_DIR "/tovuicts/klub_u.dic"};
    Link eks{KELVO_DEMO_DIR "/tovuicts/eks.dic"};
    std::vector<std::unique_ptr<driver::LayerPart>> parts;
    std::unique_ptr<driver::KLUBuIn> klubInput;
    std::unique_ptr<driver::EksIn> eksInput;
};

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
    // Never destroyed, as the driver layer keeps its units: at exit no unit may outlive the locks it uses.
    static Units& units = *new Units;
    if (units.frameKinds() == 0) return 0;
    // Each frame: the RPDO's number among the links' RPDOs, a length byte (0..8), then the data.
    fuzz::forEachFrame(data, size, units.frameKinds(),
                       [&](std::size_t kind, CanObj& frame) { units.receive(kind, frame); });
    requireFiniteMeasurements(*units.klubInput);
    return 0;
}
