#include "condevs/params/named_params.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "kernel/files/file_faults.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/settings/ini_file.h"
#include "kernel/sync/critical_section.h"
#include "kernel/sync/lock.h"
#include "platform/files.h"

namespace condevs {

namespace {

constexpr double kUbauUpperBound = 1200.0;  // A
constexpr double kUnset = 0.0;              // a value without a default until the file or the editor sets it

constexpr std::array<std::string_view, TractionRegParams::kCount> kTractionNames = {
    "cDeltaUp", "cDeltaDown",  "cDerivMax",   "cTRazvrt",  "cKExp",     "cIarmExit",
    "cKVTotal", "cKIarmTotal", "cKIarmStart", "cKUdTotal", "cKFtTotal", "cKDVTotal",
    "cKFt",     "cIarmMax",    "cUdMax",      "cFtMax",    "cUBAUMax"};

constexpr std::array<std::string_view, ElBrakeParams::kCount> kElBrakeNames = {
    "FtMin",  "FtSt",    "FtDown",    "FtPT",    "T_PT",   "IarmMin", "IarmMax", "IarmStart", "IarmDown", "IarmUp",
    "IarmPT", "IfldMin", "IfldStart", "IfldMax", "V_S_SP", "V_SP_P",  "V_ZONE",  "V_MIN",     "V_MAX"};

template <std::size_t N>
std::string nameOf(const std::array<std::string_view, N>& names, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < N ? std::string(names[static_cast<std::size_t>(i)]) : "???";
}

/// The parameter files' writes. A load's write-back that the disk refused leaves the keys it was to add owed to the
/// file: the next write of the file that goes through (a save, or the retry on the delayed writer) adds those the
/// file still lacks, so a retry never undoes a later save. The user-interface thread and the delayed writer's both
/// write: `lock` keeps each read, change and write of a file whole, and guards `owed`.
struct ParamFiles {
    using Keys = std::map<std::pair<std::string, std::string>, double>;  ///< {section, key} -> value
    os::CCriticalSection lock;
    std::map<std::string, Keys> owed;  ///< by file name
};

ParamFiles& paramFiles() {
    // Never destroyed: the delayed writer may write until the program ends.
    static auto* files = new ParamFiles;
    return *files;
}

void retryOwedWriteBacks();

/// Reads a parameter file from its plain name. One that is there but cannot be read (access refused, a directory in
/// its place) is a failed read: taken as empty, it would have the present values written over what it holds. The
/// table's own read still runs, so that such a file is noted as damaged as every start file is.
bool readParamFile(CIniFile& file) {
    file.setCopy(1);
    const std::string path = file.path(1);
    const bool unreadable = platform::fs::exists(path) && !platform::fs::readFile(path);
    return file.read() && !unreadable;
}

// A parameter file is read from its plain name and written back to the same name, so that what is saved is what
// the next load reads. A write that goes through pays what the file was owed and ends its spell of failed writes.
// Call with the lock held.
bool writeBack(CIniFile& file) {
    ParamFiles& files = paramFiles();
    const auto owed = files.owed.find(file.name());
    if (owed != files.owed.end())
        for (const auto& [where, value] : owed->second)
            if (!file.contains(where.first, where.second)) file.setDouble(where.first, where.second, value);
    file.setCopy(1);
    const std::string path = file.path(1);
    if (!platform::fs::writeFileAtomic(path, file.text())) return false;
    if (owed != files.owed.end()) files.owed.erase(owed);
    kernel::noteWrite(path, true);
    return true;
}

/// A refused write-back: the driver is told as for every kept file, and it is tried again until written. Call with
/// the lock held.
void owe(CIniFile& file, const ParamFiles::Keys& keys) {
    ParamFiles::Keys& owed = paramFiles().owed[file.name()];
    for (auto& [where, value] : keys) owed.insert_or_assign(where, value);
    kernel::noteWrite(file.path(1), false);
}

void queueRetry() {
    DWriter::add(DWriter::kParamFileItem, retryOwedWriteBacks);
}

void retryOwedWriteBacks() {
    ParamFiles& files = paramFiles();
    bool again = false;
    {
        os::Lock lock(files.lock);
        std::vector<std::string> names;
        for (const auto& entry : files.owed) names.push_back(entry.first);
        for (const std::string& name : names) {
            CIniFile file{name};
            if (readParamFile(file) && writeBack(file)) continue;
            owe(file, {});
            again = true;
        }
    }
    if (again) queueRetry();
}

}  // namespace

NamedParams::NamedParams(std::size_t count) : _count(count), _values(new std::atomic<double>[count]) {
    for (std::size_t i = 0; i < count; ++i) _values[i] = 0.0;
}

double NamedParams::get(int i) const {
    return i >= 0 && static_cast<std::size_t>(i) < _count ? _values[static_cast<std::size_t>(i)].load() : 0.0;
}

void NamedParams::set(int i, double value) {
    if (i >= 0 && static_cast<std::size_t>(i) < _count) _values[static_cast<std::size_t>(i)] = value;
}

bool NamedParams::load(std::string_view fileName, std::string_view section) {
    bool refused = false;
    {
        os::Lock lock(paramFiles().lock);
        CIniFile file{std::string(fileName)};
        if (!readParamFile(file)) return false;
        ParamFiles::Keys keys;
        for (std::size_t i = 0; i < _count; ++i) {
            const int index = static_cast<int>(i);
            const std::string key = paramName(index);
            set(index, file.getDouble(section, key, get(index)));
            file.setDouble(section, key, get(index));
            keys.emplace(std::pair{std::string(section), key}, get(index));
        }
        // The values are taken once the file is read; the write-back only adds the keys the file lacks.
        refused = !writeBack(file);
        if (refused) owe(file, keys);
    }
    if (refused) queueRetry();
    return true;
}

bool NamedParams::save(std::string_view fileName, std::string_view section) {
    os::Lock lock(paramFiles().lock);
    CIniFile file{std::string(fileName)};
    if (!readParamFile(file)) return false;
    for (std::size_t i = 0; i < _count; ++i) {
        const int index = static_cast<int>(i);
        file.setDouble(section, paramName(index), get(index));
    }
    return writeBack(file);
}

TractionRegParams::TractionRegParams() : NamedParams(kCount) {
    setDefaults();
}

std::string TractionRegParams::paramName(int i) const {
    return nameOf(kTractionNames, i);
}

void TractionRegParams::setDefaults() {
    set(cDeltaUp, 2.0);
    set(cDeltaDown, 4.0);
    set(cDerivMax, 0.15);
    set(cTRazvrt, 15.0);
    set(cKExp, 0.5);
    set(cKVTotal, 1.0);
    set(cKIarmTotal, 0.004);
    set(cKIarmStart, 10.001);
    set(cKUdTotal, 0.08);
    set(cKFtTotal, 1.0);
    set(cKDVTotal, 25.0);
    set(cKFt, 1.0 / 1000.0 / 100.0);
    set(cIarmMax, 1200.0);
    set(cUdMax, 980.0);
    set(cFtMax, 900000.0);
    set(cUBAUMax, 1200.0);
}

ElBrakeParams::ElBrakeParams() : NamedParams(kCount) {
    set(FtMin, 30000.0);
    set(FtSt, 45000.0);
    set(FtDown, 80000.0);
    set(FtPT, 35000.0);
    set(T_PT, 20.0);
    set(IarmMin, 130.0);
    set(IarmMax, 970.0);
    set(IarmStart, 150.0);
    set(IarmDown, 100.0);
    set(IarmUp, 150.0);
    set(IarmPT, 120.0);
    set(IfldMin, 200.0);
    set(IfldStart, 300.0);
    set(IfldMax, 900.0);
    set(V_S_SP, kUnset);
    set(V_SP_P, kUnset);
    set(V_ZONE, kUnset);
    set(V_MIN, 0.1 / 3.6);
    set(V_MAX, 33.333);
}

std::string ElBrakeParams::paramName(int i) const {
    return nameOf(kElBrakeNames, i);
}

TractionRegParams& tractionRegParams() {
    static TractionRegParams params;
    return params;
}

ElBrakeParams& elBrakeParams() {
    static ElBrakeParams params;
    return params;
}

void loadTractionRegParams() {
    TractionRegParams& params = tractionRegParams();
    params.setDefaults();
    params.load(kParamFile, kParamSection);
    // The controller holds the set-point limit between 1200 A and its own upper bound for it, which is 1200 A too.
    params.set(TractionRegParams::cUBAUMax, kUbauUpperBound);
}

}  // namespace condevs
