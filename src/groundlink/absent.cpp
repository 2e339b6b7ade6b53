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

// Without the train-composition loader the modem's input has nobody to register.
namespace groundlink::receivers {
void subscribeLoader() {}
}  // namespace groundlink::receivers
