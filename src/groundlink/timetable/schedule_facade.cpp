// The timetable receiver on the driver layer's main link, and what the rest of the system reads of it through the
// ground link's facade, the trip's start among it.
#include <memory>

#include "facades/drivers.h"
#include "facades/groundlink.h"
#include "groundlink/modem/sim_event_server.h"
#include "groundlink/timetable/sim_schedule.h"
#include "kernel/util/to_int.h"

namespace groundlink {

namespace {

/// The receiver built in its slot and published; it lives until the program ends, as the layer's objects do.
class SchedulePart final : public driver::LayerPart {
public:
    void publish() override { SimSchedule::setInstance(&_receiver); }

private:
    SimSchedule _receiver;
};

ScheduleEntry entryOf(const SchedStation& s) {
    ScheduleEntry e;
    e.station = s.name;
    e.arrival = util::toInt<std::int32_t>(s.arrival);
    e.departure = util::toInt<std::int32_t>(s.departure);
    e.code = static_cast<std::int32_t>(s.esr);
    e.number = static_cast<std::int32_t>(s.stationId);
    return e;
}

}  // namespace

std::unique_ptr<driver::LayerPart> makeSimSchedule() {
    return std::make_unique<SchedulePart>();
}

bool hasScheduleReceiver() {
    return SimSchedule::instance() != nullptr;
}

// The accepted timetable while there is one; before it, the one last published to the driver (with names).
std::vector<ScheduleEntry> getSchedule() {
    std::vector<SchedStation> stations;
    if (SimSchedule* receiver = SimSchedule::instance()) {
        SchedFrameCounters counters;
        std::uint8_t twoParks = 0;
        receiver->getSchedule(stations, counters, twoParks);
    }
    if (stations.empty()) stations = CSimEventServer::instance()->getSchedule();
    std::vector<ScheduleEntry> entries;
    entries.reserve(stations.size());
    for (const SchedStation& s : stations) entries.push_back(entryOf(s));
    return entries;
}

datetime::STimeStamp scheduleReceiveTime() {
    SimSchedule* receiver = SimSchedule::instance();
    return receiver ? receiver->getAcceptTime() : datetime::STimeStamp{};
}

// The trip's start is the driver layer's departure from the first station: the timetable strategy and the route
// database's timetable acceptance share that one flag, so the receiver keeps no copy of its own.
bool isTripStarted() {
    return driver::isDepartedFirstStation();
}
void setTripStarted(bool on) {
    driver::setDepartedFirstStation(on);
}

}  // namespace groundlink
