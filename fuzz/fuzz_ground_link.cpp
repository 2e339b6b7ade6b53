// Any payload on the fourteen receive PDOs of the ground link's data modem: the modem device, the timetable receiver
// and the ground-data receiver are built and published on the demo's main dictionary as the driver layer builds them,
// and every input frame goes to one of the modem's RPDOs, of any length. The timetable frames that the receive handler
// queues are handed on at once, as the modem input's loop would. No payload may crash the link or read out of bounds,
// and what the screens and the trip recorder read afterwards must be something a message could make: a modem status
// code among those the input gives, a finite speed, a valid satellite position only in range, lists within their
// capacities.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "drivers/layer/layer_part.h"
#include "facades/groundlink.h"
#include "groundlink/modem/in_device.h"
#include "groundlink/modem/lork_io_device.h"
#include "groundlink/modem/modem_pdos.h"
#include "groundlink/timetable/sim_schedule.h"
#include "groundlink/train_data/sim_data.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/time/clock.h"
#include "quiet_link.h"
#include "sensors/positioning/gps_manager.h"
#include "temporary_home.h"

namespace {

using namespace canopen;

/// A program second lasts a millisecond: a wait of the modem input for an empty queue costs nothing.
constexpr double kFastClock = 1000.0;

/// The main link with the ground link's three parts, built once; their processes never start.
struct GroundLink : fuzz::QuietLink {
    GroundLink() : QuietLink(KELVO_DEMO_DIR "/tovuicts/tovu_2zi5d.dic") {
        fuzz::temporaryHome();
        os::startClock();
        os::setTimeScale(kFastClock);
        for (const auto slot :
             {driver::LayerSlot::SimSchedule, driver::LayerSlot::SimData, driver::LayerSlot::LorkIoDevice})
            if (auto part = driver::makeLayerPart(slot, *driver)) parts.push_back(std::move(part));
        for (auto& part : parts) part->init();
        for (auto& part : parts) part->publish();
        for (const groundlink::ModemPdo& pdo : groundlink::kModemRpdos)
            ids.push_back(driver->getRpdoInfo(pdo.index).cobId.id);
    }
    void receive(std::size_t kind, CanObj& frame) {
        frame.canid = ids[kind];
        adapter->receive(frame);
        // The modem input's loop hands a queued timetable frame on; only a whole frame is queued.
        if (frame.candata.len != CanData::kMaxLength) return;
        groundlink::InDevice* in = driver::LorkIODevice::in();
        if (groundlink::kModemRpdos[kind].index == groundlink::kDispShedA)
            in->process();
        else if (groundlink::kModemRpdos[kind].index == groundlink::kDispShedDepA)
            in->processDeparture();
    }

    std::vector<std::unique_ptr<driver::LayerPart>> parts;
    std::vector<std::uint32_t> ids;  ///< COB-IDs in the order of `kModemRpdos`
};

constexpr double kQuarterTurn = 1.5707963267948966;  // rad
constexpr double kHalfTurn = 3.141592653589793;      // rad

void requireSoundReadings() {
    groundlink::InDevice* in = driver::LorkIODevice::in();
    std::uint8_t code = 0;
    const bool works = in->modemStatusCode(code);
    if (works != (code == 0) || !(code <= 4 || code == 8 || code == 14 || code == 15)) std::abort();
    (void)in->modemStatusText();
    (void)in->scheduleText();
    (void)in->versionText();
    (void)in->noteText();
    double speed = 0.0;
    in->getGpsSpeed(speed);
    if (!std::isfinite(speed) || speed < 0.0) std::abort();
    groundlink::GpsPosition position;
    (void)in->getGpsPosition(&position);  // the modem's own words, as received
    // The GPS manager gets a position only in radians, and calls it valid only within a quarter and a half turn.
    sensors::GPSData fix;
    sensors::GPSManager::getData(fix);
    if (fix.isValid() && !(std::fabs(fix.getLatitude()) < kQuarterTurn && std::fabs(fix.getLongitude()) < kHalfTurn))
        std::abort();

    const groundlink::SimData* data = groundlink::SimData::instance();
    const groundlink::SimLimits limits = data->getLimits();
    if (limits.count < 0 || limits.count >= groundlink::SimLimits::kCapacity) std::abort();
    const groundlink::SimDriverInfo driverRecord = data->getDriverInfo();
    if (driverRecord.name.back() != 0) std::abort();
    const groundlink::TrainSimCoaches coaches = data->getCoaches();
    if (coaches.coaches.size() > 254) std::abort();
    (void)data->getLocoInfoText();
    (void)data->getTrainNumberText();

    // Each timetable list holds at most one frame per index byte.
    if (groundlink::getSchedule().size() > 255) std::abort();
    (void)groundlink::modemLinkState();
    (void)groundlink::modemScheduleView();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Never destroyed, as the driver layer keeps its parts: at exit no part may outlive the locks it uses.
    static GroundLink& link = *new GroundLink;
    // Each frame: the RPDO's number among the modem's fourteen, a length byte (0..8), then the data.
    fuzz::forEachFrame(data, size, groundlink::kModemRpdos.size(),
                       [&](std::size_t kind, CanObj& frame) { link.receive(kind, frame); });
    requireSoundReadings();
    // The receivers write to the simulation-data log, whose process does not run here: its text would pile up.
    LogSimWriter::instance().writeCollected();
    return 0;
}
