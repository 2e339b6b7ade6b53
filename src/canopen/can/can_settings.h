#pragma once
/// The settings record of one CAN adapter: a value, copied whole. Built by the driver layer, read by `ICan::create`.
#include <cstdint>
#include <string>

namespace canopen {

struct CCanSettings {
    /// Controller modes stored by the set-ups.
    static constexpr std::int32_t kModeGeneral = 2;
    static constexpr std::int32_t kModeDisabled = 10;
    /// Frame formats.
    static constexpr std::int32_t kStandardFrames = 1;  ///< "stframe": 11-bit identifiers
    static constexpr std::int32_t kExtendedFrames = 2;  ///< "exframe"

    std::string name = "unnnamed_can";  ///< thread name of the adapter's process and prefix of its messages
    std::uint16_t word = 0;             ///< kept and copied; no use in this system
    std::int32_t card = 1;              ///< 0 "marafon", 1 "fastwell"
    std::int32_t channel = 0;           ///< for the TCP adapter the index 0..3 of its port table
    std::string adapterType = "no";     ///< kind of adapter, read by `ICan::create`
    std::int32_t mode = 0;              ///< 0 "basican", 1 "pelican"; the set-ups store 2 or 10
    std::int32_t frameFormat = kStandardFrames;
    std::int32_t spare[3] = {0, 0, -1};  ///< kept and copied; no use in this system
    std::uint8_t spareBytes[2] = {0, 255};
    std::int32_t bitRate = 4;   ///< code 0..9, see `calcBusTiming0`
    std::uint8_t ocr = 0;       ///< output control byte of an SJA1000 controller
    std::uint8_t btr0 = 0;      ///< bus timing register 0
    std::uint8_t btr1 = 0;      ///< bus timing register 1
    std::int32_t priority = 0;  ///< thread priority number of the adapter's process

    /// Mode 2 with the given values; BTR0 and BTR1 from the bit-rate code. Throws for a code outside 0..9.
    void setup(const std::string& type, std::int32_t cardNumber, std::int32_t channelNumber, std::uint8_t outputControl,
               std::int32_t bitRateCode, std::int32_t threadPriority);
    /// Mode 10 and the adapter type "NO".
    void setupDisabled();

    /// The SJA1000 bus timing for a bit-rate code with a 16 MHz clock; throw "CCanSettings::calcBusTiming0" (1).
    static std::uint8_t calcBusTiming0(std::int32_t bitRateCode);
    static std::uint8_t calcBusTiming1(std::int32_t bitRateCode);
};

}  // namespace canopen
