// The ground link is not built yet: these answer as a system without a data modem, whose event server has no
// listeners. The file goes when the ground link comes.
#include <atomic>

#include "facades/drivers.h"
#include "facades/groundlink.h"
#include "groundlink/modem/receivers.h"

namespace groundlink {

// The KLUB-U clock check (ClockSync) is built but not handed to the KLUB-U input yet: with it the whole-system trips
// on the simulated locomotive change their course, which is to be settled first.
std::unique_ptr<IDeviceTimeSync> makeDeviceTimeSync() {
    return nullptr;
}
// The trip's start stays a flag of its own until it is joined with the driver layer's departure flag, which changes
// the restored trips of the fault campaign.
namespace {
std::atomic<bool> g_tripStarted{false};
}
bool isTripStarted() {
    return g_tripStarted.load();
}
void setTripStarted(bool on) {
    g_tripStarted.store(on);
}

}  // namespace groundlink

// Without the train-composition loader the modem's input has nobody to register.
namespace groundlink::receivers {
void subscribeLoader() {}
}  // namespace groundlink::receivers
