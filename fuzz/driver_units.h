#pragma once
/// The unit drivers of the system's own link, the KLUB-U link and the EKS link, built on the demo's dictionaries as the
/// driver layer builds them, once for the process (`driverUnits`), fed frame by frame by the thread that built them.
/// Of the unit threads only those that the units start in their initialisation run: the KLUB-U input's time-outs.
/// That thread is stopped and joined at exit before any static object that it uses is destroyed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "drivers/eks/eks.h"
#include "drivers/klub/klub_in.h"
#include "drivers/layer/layer_part.h"
#include "kernel/time/clock.h"
#include "quiet_link.h"
#include "sensors/positioning/gps_manager.h"
#include "sensors/signal/alsn_sensor.h"

namespace fuzz {

/// One link on a quiet adapter, with its received PDOs' identifiers.
struct UnitLink : QuietLink {
    using QuietLink::QuietLink;
    void listIds() {
        std::vector<std::uint32_t> rpdos;
        driver->getRpdoIndexes(rpdos);
        for (std::uint32_t index : rpdos) ids.push_back(driver->getRpdoInfo(index).cobId.id);
    }
    std::vector<std::uint32_t> ids;
};

struct DriverUnits {
    DriverUnits() {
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
        for (UnitLink* link : {&main, &klub, &eks}) link->listIds();
        _stopTheTimeOutsAtExit();
    }
    std::size_t frameKinds() const { return main.ids.size() + klub.ids.size() + eks.ids.size(); }
    /// @param kind  the RPDO's number among the three links' RPDOs, below `frameKinds`
    void receive(std::size_t kind, canopen::CanObj& frame) {
        for (UnitLink* link : {&main, &klub, &eks}) {
            if (kind < link->ids.size()) {
                frame.canid = link->ids[kind];
                link->adapter->receive(frame);
                return;
            }
            kind -= link->ids.size();
        }
    }

    UnitLink main{KELVO_DEMO_DIR "/tovuicts/tovu_2zi5d.dic"};
    UnitLink klub{KELVO_DEMO_DIR "/tovuicts/klub_u.dic"};
    UnitLink eks{KELVO_DEMO_DIR "/tovuicts/eks.dic"};
    std::vector<std::unique_ptr<driver::LayerPart>> parts;
    std::unique_ptr<driver::KLUBuIn> klubInput;
    std::unique_ptr<driver::EksIn> eksInput;

private:
    static constexpr double kFastClock = 1000.0;

    /// The program ends with `exit` while the time-out thread runs, and the static objects that it reaches, built on
    /// first use, are destroyed in the reverse order of their construction, after the handlers registered later.
    /// So every object that the time-out step reaches is built first: the step drops the lost light at the cab-signal
    /// sensor (a light is shown first, so that the step's change of light is walked too) and the lost coordinate at
    /// the GPS manager; a fast clock runs it through the time-outs in milliseconds. Then the handler that stops and
    /// joins the thread is registered.
    void _stopTheTimeOutsAtExit() {
        static DriverUnits* self = this;
        sensors::GPSManager::instance();
        sensors::theAlsnSensor().setLight(sensors::alsn::Green);
        os::setTimeScale(kFastClock);
        os::delay(driver::KLUBuIn::kStateTimeout + 3 * driver::KLUBuIn::kPeriod);  // past the light's hold time
        os::setTimeScale(1.0);
        std::atexit([] { self->klubInput->stopUnit(); });
    }
};

/// The units, built on the first call. Never destroyed, as the driver layer keeps its units: at exit no unit may
/// outlive the locks it uses.
inline DriverUnits& driverUnits() {
    static DriverUnits& units = *new DriverUnits;
    return units;
}

}  // namespace fuzz
