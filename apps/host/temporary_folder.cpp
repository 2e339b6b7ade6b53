/*
 * Chooses a parent for temporary files, makes folders there whose names carry the process id, and
 * clears away those of dead processes. The id in the name is the only link between a folder and
 * its owner, so the pattern in `makeTemporaryFolder` and the parsing in `ownerOf` must change
 * together.
 */
#include "host/temporary_folder.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <linux/magic.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/statfs.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace host {
namespace {

constexpr const char* kMemoryFileSystem = "/dev/shm";
constexpr const char* kDiskTemporaries = "/tmp";

bool isWritableMemoryFileSystem(const char* path) {
    struct statfs about {};
    // Making an entry in a folder needs the right to search it as well as to write to it.
    return ::statfs(path, &about) == 0 && about.f_type == TMPFS_MAGIC && ::access(path, W_OK | X_OK) == 0;
}

/// The process id in a name "<kind>-<id>-...", or 0.
pid_t ownerOf(std::string_view name, std::string_view kind) {
    // For the kind "sim", "sim-4711-aB3xYz" gives 4711; "sim-4711", with no second hyphen, and
    // "simple-4711-x" give 0. The size check comes first, so that the index of the hyphen is in
    // range.
    if (name.size() <= kind.size() + 1 || !name.starts_with(kind) || name[kind.size()] != '-') return 0;
    const char* const begin = name.data() + kind.size() + 1;
    const char* const end = name.data() + name.size();
    pid_t pid = 0;
    const auto [next, error] = std::from_chars(begin, end, pid);
    if (error != std::errc{} || next == begin || next == end || *next != '-' || pid <= 0) return 0;
    return pid;
}

/// Only a process that certainly does not exist: one of another user answers "not permitted" and stays.
bool isGone(pid_t pid) {
    // Signal 0 delivers nothing and only asks whether the process could be signalled.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

std::filesystem::path temporaryFolder() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return tmp;
    return isWritableMemoryFileSystem(kMemoryFileSystem) ? kMemoryFileSystem : kDiskTemporaries;
}

// Collects the paths first and removes them afterwards, so that the folder does not change under
// its iterator. Errors do not throw: a folder that cannot be read ends the listing, and a path
// that cannot be removed is not counted.
int removeLeftByTheDead(const std::filesystem::path& folder, std::string_view kind) {
    std::error_code ec;
    std::vector<std::filesystem::path> left;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const pid_t owner = ownerOf(it->path().filename().string(), kind);
        if (owner != 0 && owner != ::getpid() && isGone(owner)) left.push_back(it->path());
    }
    int removed = 0;
    for (const auto& path : left)
        if (std::filesystem::remove_all(path, ec) > 0 && !ec) ++removed;
    return removed;
}

std::filesystem::path makeTemporaryFolder(std::string_view kind) {
    const std::filesystem::path parent = temporaryFolder();
    removeLeftByTheDead(parent, kind);
    std::string pattern = (parent / (std::string(kind) + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    // `mkdtemp` replaces the X's in place, so afterwards `pattern` holds the name of the new
    // folder.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    return pattern;
}

}  // namespace host
