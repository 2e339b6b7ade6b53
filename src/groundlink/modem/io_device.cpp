#include "groundlink/modem/io_device.h"

#include <atomic>

#include "facades/groundlink.h"

namespace driver {
namespace {
std::atomic<IODevice*> theDevice{nullptr};
}

void LorkIODevice::setInstance(IODevice* device) {
    theDevice.store(device);
}

IODevice* LorkIODevice::instance() {
    return theDevice.load();
}

// Before the registration (and without a modem) both sides are missing: every caller tests for null.
groundlink::InDevice* LorkIODevice::in() {
    IODevice* device = instance();
    return device ? device->input() : nullptr;
}

groundlink::OutDevice* LorkIODevice::out() {
    IODevice* device = instance();
    return device ? device->output() : nullptr;
}

}  // namespace driver

namespace groundlink {
bool hasModem() {
    return driver::LorkIODevice::instance() != nullptr;
}
}  // namespace groundlink
