#pragma once
/// The driver layer: at start-up it builds the system's main CAN link from "driver.ini", builds every object that
/// lives on that link in a fixed order (the unit drivers and the objects of higher subsystems, each in its slot),
/// initialises and publishes them, then the other links; its enable step starts the links and the units' processes.
/// At shut-down it stops the parts' threads, then the links; the objects live until the program ends.
///
/// The build and enable steps run on the system process's thread; `isReady`, `link` and `part` may be asked from any
/// thread. `_lock` guards the link and part pointers.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "canopen/can/can_settings.h"
#include "canopen/node/node_state.h"
#include "drivers/layer/layer_part.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"

namespace canopen {
class CCanopenDrv;
}

namespace driver {

/// The main link as "driver.ini" sets it up.
struct MainLinkSetup {
    static constexpr std::int32_t kNoChannel = 255;
    static constexpr std::int32_t kBitRate250 = 3;  ///< kbit/s, bit-rate code
    static constexpr std::int32_t kBitRate25 = 7;
    static constexpr std::uint8_t kOutputControl = 0x1A;
    static constexpr std::int32_t kFastwellBoard = 1;
    static constexpr std::int32_t kAdapterPriority = 15;

    canopen::CCanSettings can;
    canopen::NodeConfig node;
    bool adapterDisabled = true;  ///< no adapter type, or "NO": nothing is sent or received
};

/// The channel of "adapter_channel": a decimal number below 4 (negative ones pass), else 255.
std::int32_t adapterChannel(const std::string& value);
/// The bit-rate code of "adapter_speed": 25 kbit/s when the value starts with the number 25, else 250 kbit/s.
std::int32_t adapterBitRate(const std::string& value);
/// The SYNC role of "syncsrv": producer for exactly "enable", else consumer.
std::uint32_t syncRole(const std::string& value);
/// Reads "adapter", "adapter_channel", "adapter_speed" and "syncsrv".
MainLinkSetup readMainLinkSetup();
/// The node parameters that every link of the layer shares, with the link's SYNC role.
canopen::NodeConfig linkNodeConfig(std::uint32_t syncRole);
/// The identity of this node on every link.
const canopen::NodeIdentity& linkIdentity();

class DriverLayer {
public:
    static constexpr const char* kDictionary = "tovu_2zi5d.dic";
    static constexpr double kSyncSlice = 1.0;  ///< s, one wait for the first SYNC between tests of the stop request

    static DriverLayer& instance();

    /// The build step. Throws kernel::Error "EdriverInitFail" on any failure, the layer then not ready.
    void init();
    /// The enable step: starts the main link, the parts that run with it, waits for the link's first SYNC (not on a
    /// disabled adapter, and no longer once a stop is requested), then the other links and the late processes.
    void enable();
    /// Makes a waiting `enable` return.
    void requestStop();
    /// Stops the parts (in the reverse order of their construction), then the links; once.
    void stop();

    bool isReady();
    canopen::ICanopen* link();
    /// The part of a slot; null when the slot is empty or the layer not built.
    LayerPart* part(LayerSlot slot);

private:
    static constexpr std::size_t kSlots = static_cast<std::size_t>(LayerSlot::KlubRetransmitter) + 1;

    DriverLayer() = default;
    void _buildMainLink();
    void _buildParts(LayerSlot first, LayerSlot last);
    void _registerSectionListeners();
    void _waitFirstSync();
    template <class Phase>
    void _each(std::initializer_list<LayerSlot> order, Phase&& phase);

    os::CEvent _built{false, "DriverBuilt"};
    os::CEvent _initialised{false, "DriverInitialised"};
    os::CEvent _stopRequest{false, "DriverStop"};
    os::CMutex _lock{"DriverLayer"};
    std::unique_ptr<canopen::CCanopenDrv> _link;
    std::array<std::unique_ptr<LayerPart>, kSlots> _parts;
    std::atomic<bool> _stopped{false};
    bool _adapterDisabled = true;
    bool _eksEnabled = false;
};

}  // namespace driver
