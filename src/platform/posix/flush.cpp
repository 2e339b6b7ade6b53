// Durability of written files on the real machine.
#include <errno.h>
#include <string_view>
#include <unistd.h>

#include "platform/detail.h"

namespace platform::detail {

bool flushToDisk(int fd) {
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    // Some file systems cannot sync a directory; the rename is then as durable as they make it.
    return rc == 0 || errno == EINVAL;
}

bool flushesToDisk() {
    return true;
}

bool refusesWrite(std::string_view /*path*/) {
    return false;
}

bool refusesRead(std::string_view /*path*/) {
    return false;
}

bool refusesRemove(std::string_view /*path*/) {
    return false;
}

}  // namespace platform::detail
