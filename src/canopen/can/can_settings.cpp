#include "canopen/can/can_settings.h"

#include <array>

#include "kernel/error.h"

namespace canopen {

namespace {

struct BusTiming {
    std::uint8_t btr0;
    std::uint8_t btr1;
};

// By bit-rate code: 1000, 800, 500, 250, 125, 100, 50, 25, 20 and 10 kbit/s.
constexpr std::array<BusTiming, 10> kBusTimings = {{{0x00, 0x14},
                                                    {0x00, 0x16},
                                                    {0x00, 0x1C},
                                                    {0x01, 0x1C},
                                                    {0x03, 0x1C},
                                                    {0x04, 0x1C},
                                                    {0x09, 0x1C},
                                                    {0x13, 0x1C},
                                                    {0x18, 0x1C},
                                                    {0x31, 0x1C}}};

bool isKnownBitRate(std::int32_t code) {
    return code >= 0 && code < static_cast<std::int32_t>(kBusTimings.size());
}

}  // namespace

void CCanSettings::setup(const std::string& type, std::int32_t cardNumber, std::int32_t channelNumber,
                         std::uint8_t outputControl, std::int32_t bitRateCode, std::int32_t threadPriority) {
    const std::uint8_t timing0 = calcBusTiming0(bitRateCode);
    const std::uint8_t timing1 = calcBusTiming1(bitRateCode);
    mode = kModeGeneral;
    adapterType = type;
    card = cardNumber;
    channel = channelNumber;
    ocr = outputControl;
    bitRate = bitRateCode;
    priority = threadPriority;
    btr0 = timing0;
    btr1 = timing1;
}

void CCanSettings::setupDisabled() {
    mode = kModeDisabled;
    adapterType = "NO";
}

std::uint8_t CCanSettings::calcBusTiming0(std::int32_t bitRateCode) {
    if (!isKnownBitRate(bitRateCode)) throw kernel::Error("CCanSettings::calcBusTiming0");
    return kBusTimings[static_cast<std::size_t>(bitRateCode)].btr0;
}

std::uint8_t CCanSettings::calcBusTiming1(std::int32_t bitRateCode) {
    if (!isKnownBitRate(bitRateCode)) throw kernel::Error("CCanSettings::calcBusTiming1");
    return kBusTimings[static_cast<std::size_t>(bitRateCode)].btr1;
}

}  // namespace canopen
