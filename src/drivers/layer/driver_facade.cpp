#include "drivers/layer/driver_facade.h"

#include <iostream>
#include <limits>
#include <string>

#include "canopen/adapters/can_tcp_driver.h"
#include "canopen/node/icanopen.h"
#include "drivers/cartridge/cu200_monitor.h"
#include "drivers/cu600/cu600_unit.h"
#include "drivers/layer/driver_layer.h"
#include "facades/drivers.h"
#include "kernel/error.h"
#include "kernel/settings/paths.h"
#include "kernel/util/cp1251.h"

namespace driver {
namespace {

constexpr std::uint32_t kUnixEpochDay = 2440588;
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

template <class Unit>
Unit* unit(LayerSlot slot) {
    return dynamic_cast<Unit*>(DriverLayer::instance().part(slot));
}
CAvtoPdoSet* avto() {
    return unit<CAvtoPdoSet>(LayerSlot::AvtoPdoSet);
}
cuTovu200* monitor() {
    return unit<cuTovu200>(LayerSlot::CartridgeMonitor);
}

std::string address(std::int32_t node, std::int32_t index, std::int32_t subIndex) {
    return std::to_string(node) + ":" + std::to_string(index) + ":" + std::to_string(subIndex);
}

/// The console tools take their values from a service form as they stand: what the SDO client would refuse by its
/// run-time check is reported as an invalid parameter (1) instead.
bool sdoArgumentsValid(std::int32_t node, std::int32_t index, std::int32_t subIndex, std::int32_t size,
                       std::int32_t transferType) {
    return node >= 1 && node <= 127 && index >= 0 && index < 0x10000 && subIndex >= 0 && subIndex < 0x100 && size > 0 &&
           !(transferType == canopen::sdo_transfer::kExpedited && size > 4);
}

}  // namespace

// The system's start and shut-down.

void initDrivers() {
    DriverLayer::instance().init();
}
void startDrivers() {
    DriverLayer::instance().enable();
}
void requestStop() {
    DriverLayer::instance().requestStop();
}
void stopDrivers() {
    DriverLayer::instance().stop();
}
bool isReady() {
    return DriverLayer::instance().isReady();
}
bool configFlag() {
    return false;
}

void setCanTcpPort(int index, std::uint16_t port) {
    if (index < 0 || index > 3) throw "Unknown tcpcan interface index";
    canopen::setCanTcpPort(index, port);
}

canopen::ICanopen* getCanNode() {
    return DriverLayer::instance().link();
}
bool hasCanNode() {
    return getCanNode() != nullptr;
}
bool waitSync(double seconds) {
    canopen::ICanopen* link = getCanNode();
    return link != nullptr && link->waitSync(seconds);
}

bool startCommandRequest() {
    return vora::startRequest() <= 0;
}
bool stopCommandRequest() {
    vora::stopRequest();
    return true;
}
bool isCommandRequestOpen() {
    return TrainEmu::isActive() || vora::isRequestOpen();
}

void setCabTextLine(std::string_view text) {
    if (Cu600Unit* cab = Cu600Unit::instance()) cab->setTextLine(text);
}
void sendCabStatusWord(std::uint8_t first, std::uint8_t second) {
    if (Cu600Unit* cab = Cu600Unit::instance()) cab->sendStatusWord(first, second);
}

void avtoSendStatusWord(const CAvtoPdoSet::Frame& word) {
    if (CAvtoPdoSet* set = avto()) set->sendStatusWord(word);
}
void avtoWriteStaticData(const AvtoStaticData& data) {
    if (CAvtoPdoSet* set = avto()) set->writeStaticData(data);
}
void avtoSendMotion(const AvtoMotion& motion) {
    if (CAvtoPdoSet* set = avto()) set->sendMotion(motion);
}
void avtoSendControl(const AvtoControl& control) {
    if (CAvtoPdoSet* set = avto()) set->sendControl(control);
}
void avtoSendSensors(const AvtoSensors& sensors) {
    if (CAvtoPdoSet* set = avto()) set->sendSensors(sensors);
}
void avtoWriteDynamicLimits(const std::vector<AvtoDynLimit>& limits) {
    if (CAvtoPdoSet* set = avto()) set->writeDynamicLimits(limits);
}
void avtoWriteCoaches(const std::vector<AvtoCoach>& coaches) {
    if (CAvtoPdoSet* set = avto()) set->writeCoaches(coaches);
}
void avtoSendTripRecord(const CAvtoPdoSet::TripRecord& record) {
    if (CAvtoPdoSet* set = avto()) set->sendTripRecord(record);
}

datetime::CSDateTime getDeviceTime() {
    cuTovu200* unit = monitor();
    return unit ? unit->getCartridgeTime() : datetime::CSDateTime(kUnixEpochDay, 0);
}
void setDeviceTime(std::uint32_t dayNumber, std::uint32_t ms) {
    if (cuTovu200* unit = monitor()) unit->setCartridgeTime(dayNumber, ms);
}
std::uint32_t readLocoNumber() {
    cuTovu200* unit = monitor();
    if (unit == nullptr) throw kernel::Error(std::string("нет доступа к БР"_cp));
    return unit->readLocoNumber();
}

namespace {
/// The received PDOs that pass the main link while the program image is read.
const std::vector<std::uint32_t> kLoadPdos = {0x4AF, 0x4B0};

/// Lets only the load's PDOs through the link while it lives.
class LoadFilter {
public:
    explicit LoadFilter(canopen::ICanopen* link) : _link(link) {
        if (_link != nullptr) _link->addRpdoFilter(kLoadPdos);
    }
    ~LoadFilter() {
        if (_link != nullptr) _link->clearRpdoFilter();
    }
    LoadFilter(const LoadFilter&) = delete;
    LoadFilter& operator=(const LoadFilter&) = delete;

private:
    canopen::ICanopen* _link;
};
}  // namespace

bool loadProgramFromCartridge(std::uint32_t version, const std::string& target, std::string& error,
                              ICartridgeLoadProgress* progress) {
    cuTovu200* unit = monitor();
    if (unit == nullptr) {
        error = std::string("нет доступа к картриджу"_cp);
        return false;
    }
    const LoadFilter filter(getCanNode());
    return unit->loadNewProgramVersionFromCartrigeDataImage(version, target, error, progress);
}

std::string canStatusText(int view, std::int32_t& level, std::int32_t& reset) {
    canopen::ICanopen* link = getCanNode();
    if (link == nullptr) return "DRV=NULL";
    std::string text;
    link->getInfo(text, view, level, reset == 1);
    return text;
}

bool sdoTesterUpload(std::int32_t node, std::int32_t index, std::int32_t subIndex, std::int32_t transferType) {
    std::cout << "(SDOTESTER): start upload " << address(node, index, subIndex) << std::endl;
    canopen::ICanopen* link = getCanNode();
    std::int8_t buffer[32] = {};
    std::int32_t received = 0;
    const std::int32_t result =
        link && sdoArgumentsValid(node, index, subIndex, 1, canopen::sdo_transfer::kNormal)
            ? link->sdoUpload(node, index, subIndex, buffer, sizeof buffer, &received, transferType, 0.0, kNoLimit)
            : 1;
    if (result != 0) {
        std::cout << "(SDOTESTER):  upload of #" << address(node, index, subIndex)
                  << "finished with error: " << static_cast<std::uint32_t>(result) << std::endl;
        return false;
    }
    const std::string rule(43, '=');
    std::cout << rule << std::endl;
    std::cout << "(SDOTESTER): UPLOAD RESULTS NID:" << address(node, index, subIndex) << "[";
    for (std::int32_t i = 0; i < received && i < 32; ++i) std::cout << static_cast<int>(buffer[i]) << ",";
    std::cout << "]" << std::endl;
    std::cout << rule << std::endl;
    return true;
}

void sdoTesterDownload(std::int32_t node, std::int32_t index, std::int32_t subIndex, std::int32_t length,
                       const std::uint8_t* data, std::int32_t transferType) {
    if (kernel::isIniPresent("stand")) return;
    std::cout << "(SDOTESTER): start download NID:" << address(node, index, subIndex) << "   [value]=";
    for (std::int32_t i = 0; i < length; ++i) std::cout << static_cast<unsigned>(data[i]) << ",";
    std::cout << std::endl;
    canopen::ICanopen* link = getCanNode();
    const std::int32_t result =
        link && sdoArgumentsValid(node, index, subIndex, length, transferType)
            ? link->sdoDownloadRetry(node, index, subIndex, data, length, transferType, 0.0, kNoLimit, 3)
            : 1;
    if (result == 0)
        std::cout << "(SDOTESTER):  DOWNLOAD SUCCESS ! " << address(node, index, subIndex) << std::endl;
    else
        std::cout << "(SDOTESTER):  DOWNLOAD ERROR " << address(node, index, subIndex)
                  << " error=" << static_cast<std::uint32_t>(result) << std::endl;
}

}  // namespace driver
