#pragma once
/// The ground-link data modem as the rest of the system reaches it: one registered device object, whose input side
/// (`InDevice`) and output side (`OutDevice`) the accessors `driver::LorkIODevice::in` and `::out` hand out. The
/// driver layer's start creates the device, registers it, initialises and then starts its two sides.
///
/// Threads: the registration is written once by the system process during the driver layer's start, before any
/// process that reads it runs, and withdrawn at shut-down; it is atomic, so a reader never meets half a pointer.
/// The modem's data are locked inside its two sides.
#include <string>

namespace canopen {
class ICanopen;
}
namespace groundlink {
class InDevice;
class OutDevice;
}  // namespace groundlink

namespace driver {

/// The abstract device object: its CANopen driver (not owned), the priority of its processes, and its two sides.
class IODevice {
public:
    IODevice(canopen::ICanopen* driver, int priority) : _driver(driver), _priority(priority) {}
    IODevice(const IODevice&) = delete;
    IODevice& operator=(const IODevice&) = delete;
    virtual ~IODevice() = default;

    virtual std::string name() const = 0;
    /// The output side, or null.
    virtual groundlink::OutDevice* output() = 0;
    /// The input side, or null.
    virtual groundlink::InDevice* input() = 0;

    canopen::ICanopen* canopenDriver() const { return _driver; }
    int priority() const { return _priority; }

private:
    canopen::ICanopen* _driver;
    int _priority;
};

/// The registration of the modem device and its accessors.
class LorkIODevice {
public:
    /// Stores the device (null withdraws it).
    static void setInstance(IODevice* device);
    /// The registered device; null before the driver layer's start and without a modem.
    static IODevice* instance();
    /// The registered device's input side; null without a device.
    static groundlink::InDevice* in();
    /// The registered device's output side; null without a device.
    static groundlink::OutDevice* out();
};

}  // namespace driver
