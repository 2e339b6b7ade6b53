// Files on simulated time are real but never flushed to the disk: a test run writes much and needs none of it kept.
// A flush is where a fault campaign's power cut may strike.
#include <atomic>
#include <unistd.h>

#include "platform/detail.h"
#include "platform/simulation.h"

namespace platform {
namespace {

constexpr int kNoCut = -1;
std::atomic<int> cutStatus{kNoCut};

}  // namespace

namespace sim {

void cutPowerAtNextFlush(int status) {
    cutStatus = status;
}

}  // namespace sim

namespace detail {

bool flushToDisk(int /*fd*/) {
    if (const int status = cutStatus.load(); status != kNoCut) ::_exit(status);
    return true;
}

bool flushesToDisk() {
    return false;
}

}  // namespace detail
}  // namespace platform
