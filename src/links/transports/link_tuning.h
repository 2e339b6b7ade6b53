#pragma once
/// The tuning values that every link reads in each cycle and that the link service screens edit. Each is atomic:
/// the screens write while the link tasks read. The SULR modem's KDG delay is a setting of the main settings file,
/// kept with the controller's settings.
#include <atomic>
#include <cstdint>

namespace links {

struct LinkTuning {
    std::atomic<bool> sendOn{true};     ///< links send only while it is on
    std::atomic<bool> receiveOn{true};  ///< links receive only while it is on
    std::atomic<bool> vebrOn{true};
    std::atomic<std::uint16_t> kdgGap{100};            ///< ms between the KDG pause frame and the data
    std::atomic<std::uint16_t> pauseAfterSend{10};     ///< ms
    std::atomic<std::uint16_t> pauseAfterReceive{10};  ///< ms, after a data message was handled
    std::atomic<std::uint16_t> idlePause{10};          ///< ms, after a cycle without traffic
    std::atomic<std::uint16_t> averagingCount{10};     ///< cycles per mean of the cycle-time statistics
    std::atomic<std::uint16_t> nullModemPeriod{0};     ///< ms; replaces the null-modem links' period when not 0
    std::atomic<std::uint16_t> sulrPeriod{0};          ///< ms; replaces the SULR link's base period when not 0
    std::atomic<std::uint16_t> vebrPeriod{0};          ///< ms; replaces both VEBR links' period when not 0
};

LinkTuning& tuning();

/// A tuning value in milliseconds as seconds.
inline double seconds(const std::atomic<std::uint16_t>& ms) {
    return ms.load(std::memory_order_relaxed) * 0.001;
}

}  // namespace links
