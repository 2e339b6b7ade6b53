#pragma once
/// The driver layer's functions for the parts above it that include it directly: forwarders to the units built by
/// the layer, and the console tools of the service screens. Each reads the unit's pointer at the call.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/cartridge/avto_pdo_set.h"
#include "drivers/cartridge/program_image.h"
#include "kernel/time/calendar.h"

namespace canopen {
class ICanopen;
}

namespace driver {

/// The main link; null before the build step.
canopen::ICanopen* getCanNode();

// The BDU output module's relay and read-back.
void relayOn();
void relayOff();
std::uint16_t getBduOutputs();

/// The command request of the locomotive control system. @return true when it was accepted
bool startCommandRequest();
bool stopCommandRequest();
bool isCommandRequestOpen();

// The cab unit's text line and status word.
void setCabTextLine(std::string_view text);
void sendCabStatusWord(std::uint8_t first, std::uint8_t second);

// The automatic-driving data for the cartridge unit; nothing before the layer is built.
void avtoSendStatusWord(const CAvtoPdoSet::Frame& word);
void avtoWriteStaticData(const AvtoStaticData& data);
void avtoSendMotion(const AvtoMotion& motion);
void avtoSendControl(const AvtoControl& control);
void avtoSendSensors(const AvtoSensors& sensors);
void avtoWriteDynamicLimits(const std::vector<AvtoDynLimit>& limits);
void avtoWriteCoaches(const std::vector<AvtoCoach>& coaches);
void avtoSendTripRecord(const CAvtoPdoSet::TripRecord& record);

/// The cartridge unit's clock; 1 January 1970, 0 ms, before it reported one.
datetime::CSDateTime getDeviceTime();
void setDeviceTime(std::uint32_t dayNumber, std::uint32_t ms);
/// Throws kernel::Error "нет доступа к БР" when the unit does not answer or is not there.
std::uint32_t readLocoNumber();
/// Reads the program image from the cartridge (`cuTovu200::loadNewProgramVersionFromCartrigeDataImage`). While it
/// runs, the main link passes only the received PDOs 0x4AF and 0x4B0, so every other unit on it hears nothing; the
/// filter goes however the load ends. Without the cartridge unit: false with "нет доступа к картриджу".
bool loadProgramFromCartridge(std::uint32_t version, const std::string& target, std::string& error,
                              ICartridgeLoadProgress* progress);

/// A text view of the main link for the CAN service screens ("DRV=NULL" without the link).
/// @param level  passed to the view; @param reset  1 asks the view to reset its counters
std::string canStatusText(int view, std::int32_t& level, std::int32_t& reset);

/// Console SDO tools of the service screens. @return whether the upload succeeded
bool sdoTesterUpload(std::int32_t node, std::int32_t index, std::int32_t subIndex, std::int32_t transferType);
void sdoTesterDownload(std::int32_t node, std::int32_t index, std::int32_t subIndex, std::int32_t length,
                       const std::uint8_t* data, std::int32_t transferType);

}  // namespace driver
