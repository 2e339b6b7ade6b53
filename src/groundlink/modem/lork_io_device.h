#pragma once
/// The ground-link data modem as one device object: its input process and its output process, built together on the
/// driver layer's main CANopen driver, and the registration through which the rest of the system reaches their two
/// sides (`driver::LorkIODevice::in` and `::out`). Beside it, the modem's own CANopen driver on the second CAN
/// channel, which the system builds only when the layer's switch for it is on (it never is).
///
/// Threads: the registration is written by the system process during the driver layer's start and at shut-down, and
/// read by any thread; it is atomic. The modem's data are locked inside its two sides.
#include <memory>
#include <string>

#include "groundlink/modem/io_device.h"
#include "groundlink/modem/lork_in.h"
#include "groundlink/modem/lork_out.h"

namespace canopen {
class ICanopen;
}

namespace driver {

class LorkIODevice final : public IODevice {
public:
    /// Builds the input side, then the output side, each on the driver with the priority; starts nothing.
    LorkIODevice(canopen::ICanopen& driver, int priority);

    /// "Lork Input&Output".
    std::string name() const override;
    groundlink::OutDevice* output() override { return &_out; }
    groundlink::InDevice* input() override { return &_in; }
    groundlink::LorkIn& lorkIn() { return _in; }
    groundlink::LorkOut& lorkOut() { return _out; }

    /// Stores the device (null withdraws it).
    static void setInstance(IODevice* device);
    /// The registered device; null before the driver layer's start and without a modem.
    static IODevice* instance();
    /// The registered device's input side; null without a device.
    static groundlink::InDevice* in();
    /// The registered device's output side; null without a device.
    static groundlink::OutDevice* out();

private:
    groundlink::LorkIn _in;
    groundlink::LorkOut _out;
};

/// Allocates and builds the modem device.
std::unique_ptr<LorkIODevice> createLorkIODevice(canopen::ICanopen& driver, int priority);

/// The modem's own CANopen driver on the second CAN channel, dictionary "eos.dic".
class LorkDriver {
public:
    static LorkDriver& instance();

    /// Null before `construct`.
    canopen::ICanopen* driver() const { return _driver.get(); }
    /// Builds the adapter named by driver.ini's "adapter_eos" and the CANopen driver on it, and brings the node up.
    /// A failure passes to the caller.
    void construct();
    /// Starts the node's services; does nothing without a driver.
    void start();

private:
    LorkDriver() = default;
    std::unique_ptr<canopen::ICanopen> _driver;
};

}  // namespace driver
