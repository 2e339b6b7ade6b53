#pragma once
/// The abstract ground-link modem device: its CANopen driver (not owned), the priority of its processes, and its
/// input side (`InDevice`) and output side (`OutDevice`). The concrete device and its registration are in
/// lork_io_device.h.
#include <string>

namespace canopen {
class ICanopen;
}
namespace groundlink {
class InDevice;
class OutDevice;
}  // namespace groundlink

namespace driver {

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

}  // namespace driver
