// Files on simulated time are real but never flushed to the disk: a test run writes much and needs none of it kept.
// A flush is where a fault campaign's power cut may strike.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <errno.h>
#include <mutex>
#include <strings.h>
#include <unistd.h>

#include "platform/detail.h"
#include "platform/simulation.h"

namespace platform {
namespace {

constexpr int kNoCut = -1;
std::atomic<int> cutStatus{kNoCut};

/// The storage faults in force and what they refused; a plain mutex, since the refusals come from every thread.
struct FileFaults {
    std::mutex lock;
    sim::FileFault fault;
    sim::FileFaultCounts counts;
};

FileFaults& theFileFaults() {
    static auto* faults = new FileFaults;
    return *faults;
}

std::atomic<bool> fileFaultsSet{false};

std::string baseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool named(std::string_view path, const std::string& name) {
    return !name.empty() && ::strcasecmp(baseName(path).c_str(), name.c_str()) == 0;
}

std::string lowered(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

namespace sim {

void cutPowerAtNextFlush(int status) {
    cutStatus = status;
}

void setFileFault(const FileFault& fault) {
    FileFaults& f = theFileFaults();
    std::lock_guard lock(f.lock);
    f.fault = fault;
    fileFaultsSet =
        fault.diskFull || !fault.failWrites.empty() || !fault.failReads.empty() || !fault.failRemoves.empty();
}

FileFaultCounts fileFaultCounts() {
    FileFaults& f = theFileFaults();
    std::lock_guard lock(f.lock);
    return f.counts;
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

bool refusesWrite(std::string_view path) {
    if (!fileFaultsSet) return false;
    FileFaults& f = theFileFaults();
    std::lock_guard lock(f.lock);
    if (!f.fault.diskFull && !named(path, f.fault.failWrites)) return false;
    ++f.counts.writes;
    ++f.counts.writesOf[lowered(baseName(path))];
    errno = ENOSPC;
    return true;
}

bool refusesRead(std::string_view path) {
    if (!fileFaultsSet) return false;
    FileFaults& f = theFileFaults();
    std::lock_guard lock(f.lock);
    if (!named(path, f.fault.failReads)) return false;
    ++f.counts.reads;
    errno = EIO;
    return true;
}

bool refusesRemove(std::string_view path) {
    if (!fileFaultsSet) return false;
    FileFaults& f = theFileFaults();
    std::lock_guard lock(f.lock);
    if (!named(path, f.fault.failRemoves)) return false;
    errno = EACCES;
    return true;
}

}  // namespace detail
}  // namespace platform
