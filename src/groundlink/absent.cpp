// The ground link is not built yet: these answer as a system without a data modem, whose event server has no
// listeners. The file goes when the ground link comes.
#include <atomic>

#include "facades/drivers.h"
#include "facades/groundlink.h"
#include "groundlink/modem/receivers.h"

namespace groundlink {

std::unique_ptr<IDeviceTimeSync> makeDeviceTimeSync() {
    return nullptr;
}
int storedTrainNumber() {
    return 0;
}
// Without the timetable's store the flag lives here, so that the departure is recorded once.
namespace {
std::atomic<bool> g_tripStarted{false};
}
bool isTripStarted() {
    return g_tripStarted.load();
}
void setTripStarted(bool on) {
    g_tripStarted.store(on);
}

bool hasScheduleReceiver() {
    return false;
}
std::vector<ScheduleEntry> getSchedule() {
    return {};
}
std::optional<DriverRecord> driverRecord() {
    return std::nullopt;
}
datetime::STimeStamp scheduleReceiveTime() {
    return {};
}

}  // namespace groundlink

// No ground link objects on the driver layer's link.
namespace groundlink {
std::unique_ptr<driver::LayerPart> makeSimSchedule() {
    return nullptr;
}
std::unique_ptr<driver::LayerPart> makeSimData() {
    return nullptr;
}
}  // namespace groundlink

// Without the ground-data receiver, the timetable receiver and the train-composition loader the modem's processes
// have nobody to hand their checks and tests to.
namespace groundlink::receivers {
bool hasDataReceiver() {
    return false;
}
void dataPeriodicCheck() {}
bool dataStates(std::array<std::int32_t, 4>&) {
    return false;
}
void startDataTest() {}
void stopDataTest() {}
void checkDataTest() {}
void finishDataTest() {}
void subscribeLoader() {}
}  // namespace groundlink::receivers
