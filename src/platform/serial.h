#pragma once
/// Serial ports (radio modems, null-modem lines). The system numbers its ports like the locomotive's computer does
/// (1 for the first); `setPortPath` maps a number to a device (a pseudo-terminal in tests), and an unmapped number N
/// opens "/dev/ttyS<N-1>". On simulated time `connectPorts` joins two numbers as an in-memory null-modem pair.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/net.h"

namespace platform::serial {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

struct Settings {
    std::uint32_t baud = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
};

void setPortPath(int port, std::string devicePath);
std::string portPath(int port);

class PortState;

class Port {
public:
    Port();
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    /// Opens and configures the port. Settings the device refuses (DTR, parity on a pseudo-terminal) are not fatal.
    bool open(int port, const Settings& settings);
    bool isOpen() const;
    void close();
    /// Waits up to the limit for the first byte, then returns what is there (at most `size`).
    net::IoResult read(void* buffer, std::size_t size, std::int64_t timeoutMs);
    /// @return bytes written, or -1 on error
    std::int64_t write(const void* data, std::size_t size);
    /// Drops what is buffered in both directions.
    void purge();
    void setDtr(bool on);
    void setRts(bool on);
    /// Ends a blocked `read` in another thread.
    void interrupt();

private:
    std::shared_ptr<PortState> _state;
};

}  // namespace platform::serial
