/*
 * Owns the modem device through its life in the driver layer and gives the rest of the program a
 * way to reach it. The part builds the device, binds its two sides, publishes a plain pointer to
 * it, starts the sides and later withdraws the pointer before stopping them. Callers go through
 * `in` and `out`, which yield null outside the published time. `LorkDriver` separately builds a
 * CAN adapter and a CANopen driver on it, which has to be constructed before `start` has an
 * effect.
 */
#include "groundlink/modem/lork_io_device.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "canopen/can/can_settings.h"
#include "canopen/can/ican.h"
#include "canopen/node/canopen_drv.h"
#include "drivers/layer/driver_ini.h"
#include "facades/drivers.h"
#include "facades/groundlink.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/paths.h"

namespace driver {
namespace {

// Does not own the device. It is atomic because it may be read by other threads while it is being
// set or withdrawn.
std::atomic<IODevice*> theDevice{nullptr};

/// The modem device as a part of the driver layer's main link: built in its slot, its sides bound to their PDOs,
/// published, started once the link runs, and stopped and withdrawn at shut-down.
class ModemPart final : public LayerPart {
public:
    explicit ModemPart(canopen::ICanopen& link) : _device(createLorkIODevice(link, -1)) {
        logs::get(logs::Sim) << logs::Info << "Modem construct objects: " << _device->name() << std::endl;
    }
    void init() override {
        _device->input()->init();
        _device->output()->init();
    }
    void publish() override { LorkIODevice::setInstance(_device.get()); }
    void enable() override {
        _device->input()->start();
        _device->output()->start();
    }
    void stop() override {
        // A copy is needed, as a failed exchange overwrites it with the pointer found. The
        // exchange clears the registration only if this device is still the registered one.
        IODevice* self = _device.get();
        theDevice.compare_exchange_strong(self, nullptr);
        // The pointer is withdrawn by now, so new callers get null while the two sides are being
        // stopped.
        _device->lorkOut().stopOutput();
        _device->lorkIn().stopInput();
    }

private:
    std::unique_ptr<LorkIODevice> _device;
};

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

LorkIODevice::LorkIODevice(canopen::ICanopen& driver, int priority)
    : IODevice(&driver, priority), _in(driver, priority), _out(driver, priority) {}

std::string LorkIODevice::name() const {
    return "Lork Input&Output";
}

void LorkIODevice::setInstance(IODevice* device) {
    theDevice.store(device);
}

IODevice* LorkIODevice::instance() {
    return theDevice.load();
}

// Before the registration (and without a modem) both sides are missing: every caller tests for null.
groundlink::InDevice* LorkIODevice::in() {
    // Loaded once, so the test and the use see the same pointer even if the device is withdrawn in
    // between.
    IODevice* device = instance();
    return device ? device->input() : nullptr;
}

groundlink::OutDevice* LorkIODevice::out() {
    IODevice* device = instance();
    return device ? device->output() : nullptr;
}

std::unique_ptr<LorkIODevice> createLorkIODevice(canopen::ICanopen& driver, int priority) {
    return std::make_unique<LorkIODevice>(driver, priority);
}

LorkDriver& LorkDriver::instance() {
    // Built at the first call and then shared by all callers.
    static LorkDriver lorkDriver;
    return lorkDriver;
}

void LorkDriver::construct() {
    constexpr std::int32_t kFastwellBoard = 1;
    constexpr std::int32_t kSecondChannel = 1;
    constexpr std::uint8_t kOutputControl = 0x1A;
    constexpr std::int32_t kBitRateCode = 7;
    constexpr std::int32_t kAdapterPriority = 15;
    canopen::CCanSettings settings;
    settings.setup(upper(readIniValue("adapter_eos")), kFastwellBoard, kSecondChannel, kOutputControl, kBitRateCode,
                   kAdapterPriority);
    settings.name = "eos:can";
    settings.frameFormat = canopen::CCanSettings::kStandardFrames;
    // The name and the frame format must be set before this line, as the adapter is created from
    // the settings.
    auto adapter = canopen::ICan::create(settings);
    const canopen::NodeConfig config = canopen::NodeConfig::fromWords(0x00000001, 0x00000001, 1, 3);
    const canopen::NodeIdentity identity{0x309, 1, 0, 3};
    // `release` ends the local ownership: from here on the adapter is reachable only through the
    // driver.
    _driver = std::make_unique<canopen::CCanopenDrv>(adapter.release(), config, identity,
                                                     kernel::getPath(kernel::kPathDictionaries) + "eos.dic", 0,
                                                     "can2:canopen", false);
    logs::get(logs::Eos) << logs::Warn << "Lork driver construct" << std::endl;
    _driver->construct();
}

void LorkDriver::start() {
    // Does nothing before `construct`.
    if (_driver) _driver->start();
}

}  // namespace driver

namespace groundlink {

bool hasModem() {
    return driver::LorkIODevice::instance() != nullptr;
}

std::unique_ptr<driver::LayerPart> makeLorkIoDevice(canopen::ICanopen& link) {
    // The device itself is built here at once; binding to the PDOs waits for the part's `init`.
    return std::make_unique<driver::ModemPart>(link);
}

// What the driving screen shows of the modem's timetable request.
ModemScheduleView modemScheduleView() {
    InDevice* in = driver::LorkIODevice::in();
    OutDevice* out = driver::LorkIODevice::out();
    // Both sides are needed; otherwise the screen gets a default view.
    if (!in || !out) return {};
    std::uint8_t answer = 0;
    ModemScheduleView view;
    // The call also fills `answer`, which the view does not show.
    view.newNumber = out->getSchedAnswer(answer);
    view.requestRunning = out->isScheduleRequested();
    view.requestState = in->scheduleStatus();
    view.statusText = in->scheduleText();
    return view;
}

}  // namespace groundlink
