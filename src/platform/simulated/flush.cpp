// Files on simulated time are real but never flushed to the disk: a test run writes much and needs none of it kept.
#include "platform/detail.h"

namespace platform::detail {

bool flushToDisk(int /*fd*/) {
    return true;
}

}  // namespace platform::detail
