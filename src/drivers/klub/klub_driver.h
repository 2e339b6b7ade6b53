#pragma once
/// The KLUB-U link holder: builds the second CAN link ("klub:can", dictionary "klub_u.dic") from "driver.ini" with
/// the KLUB-U input unit, the SAUT value store and the parameter reader, and puts the two SAUT values that other
/// nodes write into the link's dictionary (record "saut", 0x3404). Log lines start with "[CAN2] ".
///
/// Built and started on the system process's thread; the parts are set once by `init` and then only read.
#include <cstdint>
#include <memory>
#include <string>

#include "canopen/can/can_settings.h"
#include "facades/drivers.h"

namespace canopen {
class ICanopen;
}

namespace driver {

class KLUBuIn;
class KlubParams;
class SautValueStore;

/// The adapter of the KLUB-U link as "driver.ini" sets it up.
struct KlubLinkSetup {
    static constexpr std::int32_t kBitRate25 = 7;  ///< bit-rate code of 25 kbit/s
    static constexpr std::int32_t kBitRate250 = 3;

    canopen::CCanSettings can;
    std::uint32_t syncRole = 0;
};

/// The bit-rate code of "adapter_klub_speed": 250 kbit/s only for the number 250, else 25 kbit/s.
std::int32_t klubBitRate(const std::string& value);
/// Reads "adapter_klub", "adapter_klub_channel", "adapter_klub_speed" and "syncsrv".
KlubLinkSetup readKlubLinkSetup();

class KlubDriver {
public:
    static constexpr std::uint32_t kSautIndex = 0x3404;
    static constexpr std::uint32_t kSautAllowedSpeed = 6;
    static constexpr std::uint32_t kSautDistance = 7;
    static constexpr const char* kDictionary = "klub_u.dic";

    static KlubDriver& instance();

    /// Builds the link and its parts; a dictionary that does not fit throws.
    void init();
    /// Starts the link, then the parameter reader.
    void start();
    /// The link stays as it is while the program runs.
    void stop() {}
    /// At shut-down: stops the units' threads, then the link.
    void shutdown();

    KLUBuIn* input = nullptr;
    SautValueStore* sautStore = nullptr;
    KlubParams* params = nullptr;
    canopen::ICanopen* canopen = nullptr;

private:
    KlubDriver() = default;
    void _createSautEntries();
};

}  // namespace driver
