// The serial log output: port 3 at 115200 baud, every character written to the device at once.
#include <ostream>

#include "kernel/logs/log_registry.h"
#include "kernel/logs/outputs.h"
#include "kernel/logs/switched_output.h"
#include "kernel/serial/com_device.h"
#include "kernel/serial/com_stream_buf.h"

namespace logs {
namespace {

constexpr int kLogPort = 3;
constexpr std::uint32_t kLogBaudRate = 115200;

/// `CComOutStream` and its device live for the whole run; `lock` guards switching them.
struct ComOutput {
    platform::Mutex lock{"logs.com"};
    os::CComDevice device;
    os::CComStreamBuf buffer{device, std::ios::out};
    std::ostream stream{&buffer};
};

ComOutput& comOutput() {
    static auto* output = new ComOutput;
    return *output;
}

}  // namespace

void setComOutput(bool on, bool colour) {
    ComOutput& out = comOutput();
    const auto open = [&] {
        os::CComPortSettings settings;
        settings.baudRate = kLogBaudRate;  // the time-outs stay those of the default rate
        return out.device.open(kLogPort, settings);
    };
    switchOutput(
        out.lock, out.stream, on, colour, [&] { return out.device.isOpen(); }, open, [&] { out.device.close(); });
}

bool isComOutputOn() {
    return CLogRegistry::instance().hasSink(comOutput().stream);
}

}  // namespace logs
