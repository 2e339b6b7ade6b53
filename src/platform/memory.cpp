// The memory status from the kernel's system information and the process's address-space limit.
#include <limits>
#include <sys/resource.h>
#include <sys/sysinfo.h>

#include "platform/misc.h"

namespace platform {

// Scales the kernel's counts to bytes and adds the address-space figures; when `sysinfo` fails,
// only `length` is set and the rest stays zero.
MemoryStatus memoryStatus() {
    MemoryStatus status;
    status.length = sizeof(MemoryStatus);
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return status;
    // A unit of zero counts as one byte, or every product below would be zero.
    const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    status.totalPhys = info.totalram * unit;
    status.availPhys = (info.freeram + info.bufferram) * unit;
    status.totalPageFile = status.totalPhys + info.totalswap * unit;
    status.availPageFile = status.availPhys + info.freeswap * unit;
    if (status.totalPhys > 0)
        status.memoryLoad = static_cast<std::uint32_t>(100 - status.availPhys * 100 / status.totalPhys);
    rlimit limit{};
    const bool limited = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    status.totalVirtual = limited ? limit.rlim_cur : std::numeric_limits<std::uintptr_t>::max() / 2;
    status.availVirtual = status.totalVirtual;
    return status;
}

}  // namespace platform
