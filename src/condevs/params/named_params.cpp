#include "condevs/params/named_params.h"

#include <array>

#include "kernel/settings/ini_file.h"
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

// A parameter file is read from its plain name and written back to the same name, so that what is saved is what
// the next load reads.
bool writeBack(CIniFile& file) {
    file.setCopy(1);
    return platform::fs::writeFileAtomic(file.path(1), file.text());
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
    CIniFile file{std::string(fileName)};
    file.setCopy(1);
    if (!file.read()) return false;
    for (std::size_t i = 0; i < _count; ++i) {
        const int index = static_cast<int>(i);
        const std::string key = paramName(index);
        set(index, file.getDouble(section, key, get(index)));
        file.setDouble(section, key, get(index));
    }
    return writeBack(file);
}

bool NamedParams::save(std::string_view fileName, std::string_view section) {
    CIniFile file{std::string(fileName)};
    file.setCopy(1);
    if (!file.read()) return false;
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
