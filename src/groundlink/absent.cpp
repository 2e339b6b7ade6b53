// The ground link is not built yet: these answer as a system without a data modem, whose event server has no
// listeners and whose train-composition store holds nothing. The file goes when the ground link comes.
#include <atomic>

#include "facades/drivers.h"
#include "facades/groundlink.h"

namespace groundlink {

bool hasModem() {
    return false;
}
std::unique_ptr<IDeviceTimeSync> makeDeviceTimeSync() {
    return nullptr;
}
void setScheduleState(std::uint8_t) {}
void setLastReceivedSchedule(std::uint8_t) {}
void setLoadDataFlag(DataKind, std::uint8_t) {}
void setScheduleInfo(std::uint8_t, std::uint8_t, std::uint8_t) {}

std::uint8_t getScheduleState(std::uint8_t& state) {
    state = 0;
    return 0;
}

std::uint8_t getScheduleLoadFlag() {
    return 0;
}
std::uint8_t getScheduleIssueCode() {
    return 0;
}
double gpsSpeed() {
    return 0.0;
}
ModemLinkState modemLinkState() {
    return {};
}
ModemScheduleView modemScheduleView() {
    return {};
}
void reportStationPassed(std::uint16_t, int) {}
void raiseRequest() {}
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
namespace trainSim {
TrainSimInfo info() {
    return {};
}
TrainSimCoaches coaches() {
    return {};
}
bool isInfoUpdatePending() {
    return false;
}
bool isCoachesUpdatePending() {
    return false;
}
void saveStatus(int) {}
bool isDataExist() {
    return false;
}
bool isSlavePartEqual(float, int, int) {
    return false;
}
}  // namespace trainSim

void informListeners(int) {}
void addListener(ISimEventListener*) {}
void removeListener(ISimEventListener*) {}
bool hasScheduleReceiver() {
    return false;
}
std::vector<ScheduleEntry> getSchedule() {
    return {};
}
std::uint8_t lastScheduleRequestNumber() {
    return 0;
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
std::unique_ptr<driver::LayerPart> makeLorkIoDevice(canopen::ICanopen&) {
    return nullptr;
}
}  // namespace groundlink
