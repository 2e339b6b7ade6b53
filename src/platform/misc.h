#pragma once
/// The remaining services of the machine: sound, loadable modules, the raw console, the environment.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

namespace sound {
/// Starts playing a sound file (WAV) and returns at once; a sound still playing is cut. Silent without a device.
void play(std::string_view path);
void stop();
}  // namespace sound

/// A loadable module (shared library).
class Module {
public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    bool load(std::string_view path);
    bool isLoaded() const { return _handle != nullptr; }
    /// The address of an exported symbol, or null.
    void* symbol(std::string_view name) const;
    void unload();
    /// The last loader error text.
    std::string error() const;

private:
    void* _handle = nullptr;
    std::string _error;
};

namespace console {
/// Switches the terminal of the standard input to raw, unechoed input (restored by `restore` and at exit).
bool enterRaw();
void restore();
/// Waits up to the limit for one input byte. A wait. @return the byte, or nothing on time-out or end of input
std::optional<unsigned char> readByte(std::int64_t timeoutMs);
void write(std::string_view text);
}  // namespace console

/// The machine's memory, in bytes, and its load in percent, as the memory status of the console reports it.
struct MemoryStatus {
    std::uint64_t length = 0;  ///< the size of this record
    std::uint32_t memoryLoad = 0;
    std::uint64_t totalPhys = 0, availPhys = 0;
    std::uint64_t totalPageFile = 0, availPageFile = 0;  ///< physical memory and swap together
    std::uint64_t totalVirtual = 0, availVirtual = 0;    ///< the process's address space
};
/// All zero when the machine does not answer.
MemoryStatus memoryStatus();

/// An environment variable, or nothing.
std::optional<std::string> environment(std::string_view name);

}  // namespace platform
