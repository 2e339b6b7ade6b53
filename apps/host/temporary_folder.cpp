#include "host/temporary_folder.h"

#include <cstdlib>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace host {
namespace {

constexpr const char* kMemoryFileSystem = "/dev/shm";
constexpr const char* kDiskTemporaries = "/tmp";

bool isWritableMemoryFileSystem(const char* path) {
    struct statfs about {};
    return ::statfs(path, &about) == 0 && about.f_type == TMPFS_MAGIC && ::access(path, W_OK | X_OK) == 0;
}

}  // namespace

std::filesystem::path temporaryFolder() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return tmp;
    return isWritableMemoryFileSystem(kMemoryFileSystem) ? kMemoryFileSystem : kDiskTemporaries;
}

}  // namespace host
