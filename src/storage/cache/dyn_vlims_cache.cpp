// The dynamic-limit cache and the route cache.
#include "storage/cache/dyn_vlims_cache.h"

#include <atomic>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "facades/integrator.h"
#include "facades/virtrt.h"
#include "kernel/error.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/format.h"
#include "platform/files.h"
#include "storage/current/route_db.h"
#include "storage/forms/text_codec.h"
#include "storage/limits/vlims.h"
#include "storage/limits/vlims_internal.h"
#include "storage/names/route_names.h"
#include "storage/records/units.h"
#include "storage/route/file_name.h"

namespace storage {

namespace {

constexpr std::uint64_t kMinFreeSpace = 0x80000;  // bytes: below this no route is cached
constexpr std::size_t kRouteBuffer = 0x20000;     // bytes: the largest binary route kept

/// A write queued with the delayed writer and not yet done. Taken and cleared only under both limit locks, so that a
/// write that finds it set writes the list of the change that set it.
std::atomic<bool>& savePending() {
    static std::atomic<bool> pending{false};
    return pending;
}

/// The saves the disk refused when they could wait no longer (a deletion, a route change), as file name and text: the
/// list as it stood then, written as it is until the disk takes it, whatever the list in memory has become. Under both
/// limit locks.
std::map<std::string, std::string>& owedSaves() {
    static std::map<std::string, std::string> owed;
    return owed;
}

/// Line ends as the stored files have them.
constexpr const char* kLineEnd = "\r\n";

/// A real as the limit files have always had it: the stream's default six significant digits, with an exponent of
/// at least three digits (1234567 is "1.23457e+006").
void printFileReal(std::ostream& os, double value) {
    std::ostringstream text;
    text << value;
    std::string s = text.str();
    const std::size_t e = s.find('e');
    if (e != std::string::npos && e + 2 < s.size()) {
        const std::size_t digits = s.size() - (e + 2);
        if (digits < 3) s.insert(e + 2, 3 - digits, '0');
    }
    os << s;
}

}  // namespace

namespace vlims {

std::string getDynVlimsCacheName(const LoadedRouteId& id, const std::string& routeName) {
    const std::string dir = kernel::getPath(kernel::kPathDatabase);
    switch (id.type()) {
        case DatabaseId::Undef:
        case DatabaseId::Dummy:
            return dir + "_dvld.swp";
        case DatabaseId::Data:
            return dir + util::format("_dvl%d.swp", static_cast<int>(id.routeNumber()));
        case DatabaseId::MpsuId:
            return dir + "_dvls" + fileNameSafe(routeName) + ".swp";
        default:
            throw kernel::Error("Invalid route database type");
    }
}

std::string getDynVlimsCacheName() {
    const RouteRef wd = getCurrentWd();
    if (!wd) return kernel::getPath(kernel::kPathDatabase) + "_dvld.swp";
    return getDynVlimsCacheName(wd->getRouteId(), wd->getRouteName());
}

void writeDynVlim(std::ostream& os, const DinamicVelLimElem& d) {
    os << d.beginKm << '\t' << d.endKm << '\t';
    printFileReal(os, d.begin);
    os << '\t';
    printFileReal(os, d.end);
    os << '\t' << d.beginPk << '\t' << d.endPk << '\t';
    printFileReal(os, d.v * units::kMsToKmh);
    os << '\t';
}

void writeDynVlims(std::ostream& os, const std::vector<DinamicVelLimElem>& limits) {
    os << limits.size() << kLineEnd << std::flush;
    for (const DinamicVelLimElem& d : limits) {
        writeDynVlim(os, d);
        os << kLineEnd;
    }
}

bool readDynVlim(std::istream& is, DinamicVelLimElem& limit) {
    DinamicVelLimElem d = limit;
    double kmh = 0.0;
    if (!(is >> d.beginKm >> d.endKm >> d.begin >> d.end >> d.beginPk >> d.endPk >> kmh)) return false;
    d.v = kmh * units::kKmhToMs;
    limit = d;
    return true;
}

std::vector<DinamicVelLimElem> readDynVlims(std::istream& is) {
    std::vector<DinamicVelLimElem> out;
    long long n = 0;
    if (!(is >> n)) return out;
    // The count is only a promise: a short or damaged file ends at its last complete limit.
    for (long long i = 0; i < n; ++i) {
        DinamicVelLimElem d;
        if (!readDynVlim(is, d)) {
            logs::get(logs::Stor) << logs::Warn << "Temporary limits: " << n << " announced, the first " << i
                                  << " read whole, the rest dropped" << std::endl;
            break;
        }
        out.push_back(d);
    }
    return out;
}

namespace {

/// The limits of a file's text; false, with `out` unchanged, when there is none.
bool readDynVlimsText(const std::optional<std::string>& text, std::vector<DinamicVelLimElem>& out) {
    if (!text) return false;
    std::istringstream is(*text);
    out = readDynVlims(is);
    return true;
}

}  // namespace

bool readDynVlimsCache(const std::string& fileName, std::vector<DinamicVelLimElem>& out) {
    return readDynVlimsText(platform::fs::readFile(fileName), out);
}

bool readDynVlimsAsKept(const std::string& fileName, std::vector<DinamicVelLimElem>& out) {
    const auto owed = owedSaves().find(fileName);
    if (owed == owedSaves().end()) return readDynVlimsCache(fileName, out);
    return readDynVlimsText(owed->second, out);
}

namespace {

/// A write of the limit cache, noted as every kept file's is. @return false when the disk refused it
bool writeCache(const std::string& name, const std::string& text) {
    const bool written = platform::fs::writeFileAtomic(name, text);
    kernel::noteWrite(name, written);
    if (!written) logs::get(logs::Stor) << logs::Warn << "Cannot write " << name << std::endl;
    return written;
}

/// The current route's file and the text of its list now; the caller holds both limit locks.
std::pair<std::string, std::string> currentCache() {
    std::ostringstream text;
    writeDynVlims(text, getDynVlimsFiltered());
    return {getDynVlimsCacheName(), text.str()};
}

/// The caller holds both limit locks.
bool saveLocked() {
    const auto [name, text] = currentCache();
    return writeCache(name, text);
}

/// Writes the queued save, if any, and every owed one; the caller holds both limit locks. The queued save writes the
/// list as it is now, which is newer than what is owed for the same file. @return false while any is left unwritten
bool writeOwedLocked() {
    bool all = true;
    if (savePending().exchange(false)) {
        const auto [name, text] = currentCache();
        owedSaves().erase(name);
        if (!writeCache(name, text)) {
            savePending().store(true);
            all = false;
        }
    }
    for (auto it = owedSaves().begin(); it != owedSaves().end();) {
        if (writeCache(it->first, it->second)) {
            it = owedSaves().erase(it);
        } else {
            all = false;
            ++it;
        }
    }
    return all;
}

/// Writes the queued save now, as the list stands, for the current route's file; the caller holds both limit locks,
/// about to change the list or the route. One the disk refuses stays owed as it stands. @return false when refused
bool settlePendingLocked() {
    if (savePending().exchange(false)) {
        auto [name, text] = currentCache();
        owedSaves()[name] = std::move(text);
    }
    return writeOwedLocked();
}

/// Queues the writes still owed. One the disk refused (a full disk) is queued again: the limits are only in memory,
/// and without a later change nothing else would write them.
void queuePendingSave() {
    DWriter::add(DWriter::kDynamicLimitsItem, [] {
        {
            LimitLocks locks;
            if (writeOwedLocked()) return;
        }
        queuePendingSave();
    });
}

}  // namespace

bool saveDynVlimsDelayed() {
    savePending().store(true);
    queuePendingSave();
    return true;
}

void flushPendingDynVlimsSave() {
    bool written = true;
    {
        LimitLocks locks;
        written = settlePendingLocked();
    }
    if (!written) queuePendingSave();
}

bool saveDynVlimsNow() {
    LimitLocks locks;
    return saveLocked();
}

bool removeDriversDynVlims() {
    bool kept = true;
    bool unwritten = false;
    {
        LimitLocks locks;
        // The file keeps the driver's last change, and no save left queued writes the emptied list after it.
        unwritten = !settlePendingLocked();
        // Another route's refused save, still owed, is no change of this list.
        kept = owedSaves().count(getDynVlimsCacheName()) == 0;
        detail::replaceDynamicKeepingKinds0to3({});
    }
    mergeVLims(false);
    if (unwritten) queuePendingSave();
    return kept;
}

bool loadDynVlimsCache() {
    std::vector<DinamicVelLimElem> read;
    {
        LimitLocks locks;
        if (!readDynVlimsAsKept(getDynVlimsCacheName(), read)) return false;
        detail::replaceDynamicKeepingKinds0to3(read);
    }
    mergeVLims(false);
    if (virtrt::virtrtmode()) virtrt::syncDynVlims();
    return true;
}

}  // namespace vlims

void saveRouteToCache(LoadedRouteId key, const CWorkDevision& route) {
    const std::string name = getDatabaseFileName(key);
    if (name.empty()) return;
    const std::string cwd = platform::fs::currentDirectory();
    const auto free = platform::fs::freeSpace(cwd);
    if (!free || *free < kMinFreeSpace) {
        logs::get(logs::App) << logs::Warn << "No free space on " << cwd << " for db cache" << std::endl;
        return;
    }
    std::string dir = kernel::getPath(kernel::kPathDatabaseCache);
    if (!dir.empty()) dir.pop_back();
    platform::fs::makeDirectory(dir);
    // Encoded first: a route too long for the buffer throws here, before any file is touched.
    std::vector<std::uint8_t> buffer(kRouteBuffer, 0);
    util::bitstream bs{buffer.data(), static_cast<std::uint32_t>(buffer.size()), 0};
    route.print(bs);
    if (!platform::fs::writeFileAtomic(
            name, std::string_view(reinterpret_cast<const char*>(buffer.data()), bs.filledBytes())))
        logs::get(logs::Stor) << logs::Warn << "Cannot write " << name << std::endl;
}

bool loadRouteFromCache(LoadedRouteId key, CWorkDevision& route) {
    const std::string name = getDatabaseFileName(key);
    if (name.empty()) return false;
    const std::optional<std::string> bytes = platform::fs::readFile(name);
    if (!bytes) return false;
    logs::get(logs::Stor) << logs::Debug << "Loading " << name << std::endl;
    try {
        std::vector<std::uint8_t> buffer(bytes->begin(), bytes->end());
        util::bitstream bs{buffer.data(), static_cast<std::uint32_t>(buffer.size()), 0};
        route.scan(bs);
        return true;
    } catch (...) {
        logs::get(logs::Stor) << logs::Warn << "Cannot load " << name << std::endl;
        route.ClearAll();
        return false;
    }
}

}  // namespace storage
