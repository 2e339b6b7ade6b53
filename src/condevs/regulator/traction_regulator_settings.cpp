/*
 * Moves the regulator's settings between the ini section, the shared copy and the screen's record.
 * One table of keys drives both reading and writing of the section, and a table of member pointers
 * drives both directions of the record, so most settings are handled by their row alone. Whole
 * sets are corrected by keepDivisorsPositive() before another thread can see them. Ini access and
 * journal output stay outside the lock, which covers only the copying and changing of the shared
 * values.
 */
#include "condevs/regulator/traction_regulator_settings.h"

#include "kernel/journal/journal.h"
#include "kernel/settings/ini_file.h"
#include "kernel/sync/lock.h"
#include "kernel/util/format.h"
#include "kernel/util/to_int.h"

namespace condevs {
namespace {

constexpr const char* kSection = "reg_traction";
// Written for the screen's sake and never read back: bit 1 the regulator works, bit 2 the generic regulator hands
// its task to it.
constexpr int kEnable = 3;
constexpr double kFixedStartV = 2.0;  // km/h: the screen cannot change it
constexpr double kDefaultAperSec = 25.0;
constexpr int kDefaultBoksDF = 2000;
constexpr int kBoksDFUnit = 1000;  // the screen shows Boks_dF in thousands

// Shown by the settings lines: the least hold-off gate and the lowering of a velocity target.
constexpr double kMinT2 = 0.5;  // s
constexpr double kDecV = 0.3;   // km/h

// Both are divisors further on: a value that is not positive cannot be meant.
void keepDivisorsPositive(TrSettings& s) {
    // The negated comparison also catches NaN, for which s.AperSec > 0.0 is false; s.AperSec <=
    // 0.0 would let it through.
    if (!(s.AperSec > 0.0)) s.AperSec = kDefaultAperSec;
    if (s.Boks_dF <= 0) s.Boks_dF = kDefaultBoksDF;
}

// The last number has two meanings: with reading set it is printed as nSect, otherwise as FreeJou.
// The constants line is printed only when reading.
void journalLines(const TrSettings& s, const char* tag, bool reading, int sectionsOrFreeJou) {
    jou::write(util::format("%s Enable=%d V0_eq=%d V0_near=%d near_time=%d d=%d d_min=%d d_start=%d T_corr=%d", tag,
                            kEnable, s.V0_eq, s.V0_near, s.near_time, s.delta, s.delta_min, s.delta_start, s.T_corr));
    jou::write(util::format("%s start_V=%.1f gap=%d maxF_time=%d min_hill_IF=%d start_A=%.3f max_A=%.2f", tag,
                            s.start_V, s.gap, s.maxF_time, s.min_hill_IF, s.start_A, s.max_A));
    jou::write(util::format("%s Flags=%d dec2Delta=%c LogFlags=%d start_T=%d F_corr=%d M_corr=%d max_dOUT=%d %s=%d",
                            tag, s.flags, s.dec2Delta ? '*' : '-', s.logFlags, s.start_T, s.F_corr, s.M_corr,
                            s.max_dOUT, reading ? "nSect" : "FreeJou", sectionsOrFreeJou));
    jou::write(
        util::format("%s boksK=%.2f uzK=%.2f old_start=%d Boks_dF=%d", tag, s.boks_K, s.uz_K, s.OldStart, s.Boks_dF));
    if (reading) jou::write(util::format("TR : min_t2=%.1f decV=%.2f freeJou=%u", kMinT2, kDecV, jou::getFreeSpace()));
    jou::write(util::format("%s AmperPerSec=%.0f OP_wait=%d", tag, s.AperSec, s.OP_wait));
}

}  // namespace

TrSettings TrSettingsStore::get() const {
    os::Lock lock(_lock);
    return _settings;
}

// The correction runs on the shared copy under the same lock, so no reader can see a zero divisor
// between the assignment and the check.
void TrSettingsStore::set(const TrSettings& settings) {
    os::Lock lock(_lock);
    _settings = settings;
    keepDivisorsPositive(_settings);
}

void TrSettingsStore::setDec2Delta(bool on) {
    os::Lock lock(_lock);
    _settings.dec2Delta = on;
}

namespace {

// The keys in file order, with where each is kept and its default when the key is absent.
struct Key {
    enum Kind { Int, WholeNumber, Double, Bool };  // WholeNumber: read as an integer, kept and written as a double
    const char* name;
    Kind kind;
    // Exactly one of these three pointers is set in a row, the one its kind calls for. read() and
    // write() follow it without a null check, so a new row must pair kind and pointer correctly.
    int TrSettings::*integer = nullptr;
    double TrSettings::*real = nullptr;
    bool TrSettings::*flag = nullptr;
    double fileDefault = 0;
    // -1 selects fileDefault; 0 to 4 index TrDeltaDefaults and must keep its order.
    int deltaDefault = -1;  ///< index into the variant's defaults of the step sizes
};

// The size must match the rows: with fewer than 26 the array still compiles, and the remaining
// entries have a null name and null pointers. The defaults here are separate from the initial
// values in TrSettings, so changing one leaves the other as it was.
const std::array<Key, 26>& keys() {
    static const std::array<Key, 26> table = {{
        {"Flags", Key::Int, &TrSettings::flags, nullptr, nullptr, 655},
        {"Dec2Delta", Key::Bool, nullptr, nullptr, &TrSettings::dec2Delta, 0},
        {"LogFlags", Key::Int, &TrSettings::logFlags, nullptr, nullptr, 4191},
        {"V0_eq", Key::Int, &TrSettings::V0_eq, nullptr, nullptr, 1},
        {"V0_near", Key::Int, &TrSettings::V0_near, nullptr, nullptr, 2},
        {"near_time", Key::Int, &TrSettings::near_time, nullptr, nullptr, 5},
        {"delta", Key::Int, &TrSettings::delta, nullptr, nullptr, 0, 0},
        {"delta_min", Key::Int, &TrSettings::delta_min, nullptr, nullptr, 0, 1},
        {"delta_start", Key::Int, &TrSettings::delta_start, nullptr, nullptr, 0, 2},
        {"start_V", Key::WholeNumber, nullptr, &TrSettings::start_V, nullptr, 2},
        {"start_T", Key::Int, &TrSettings::start_T, nullptr, nullptr, 40},
        {"gap", Key::Int, &TrSettings::gap, nullptr, nullptr, 1},
        {"maxF_time", Key::Int, &TrSettings::maxF_time, nullptr, nullptr, 8},
        {"min_hill_IF", Key::Int, &TrSettings::min_hill_IF, nullptr, nullptr, 0, 3},
        {"AperSec", Key::WholeNumber, nullptr, &TrSettings::AperSec, nullptr, kDefaultAperSec},
        {"OP_wait", Key::Int, &TrSettings::OP_wait, nullptr, nullptr, 7},
        {"F_corr", Key::Int, &TrSettings::F_corr, nullptr, nullptr, 0},
        {"M_corr", Key::Int, &TrSettings::M_corr, nullptr, nullptr, 0},
        {"T_corr", Key::Int, &TrSettings::T_corr, nullptr, nullptr, 5},
        {"max_dOUT", Key::Int, &TrSettings::max_dOUT, nullptr, nullptr, 0, 4},
        {"OldStart", Key::Int, &TrSettings::OldStart, nullptr, nullptr, 0},
        {"Boks_dF", Key::Int, &TrSettings::Boks_dF, nullptr, nullptr, kDefaultBoksDF},
        {"start_A", Key::Double, nullptr, &TrSettings::start_A, nullptr, 0.05},
        {"max_A", Key::Double, nullptr, &TrSettings::max_A, nullptr, 0.1},
        {"boks_K", Key::Double, nullptr, &TrSettings::boks_K, nullptr, 0.91},
        {"uz_K", Key::Double, nullptr, &TrSettings::uz_K, nullptr, 0.92},
    }};
    return table;
}

}  // namespace

// Fills a local set without the lock and publishes it in one assignment, so the regulating thread
// sees either the old set or the new one, never a mixture. The section count goes to the journal
// only.
void TrSettingsStore::read(const CIniFile& ini, const TrDeltaDefaults& deltas, int sections) {
    TrSettings s;
    for (const Key& k : keys()) {
        // For max_dOUT, index 4 makes deltas[4] the default and the 0 in its fileDefault is not
        // used.
        const double fallback = k.deltaDefault >= 0 ? deltas[std::size_t(k.deltaDefault)] : k.fileDefault;
        switch (k.kind) {
            case Key::Int:
                s.*k.integer = ini.getInt(kSection, k.name, util::toInt<int>(fallback));
                break;
            case Key::WholeNumber:
                s.*k.real = ini.getInt(kSection, k.name, util::toInt<int>(fallback));
                break;
            case Key::Double:
                s.*k.real = ini.getDouble(kSection, k.name, fallback);
                break;
            case Key::Bool:
                s.*k.flag = ini.getBool(kSection, k.name, fallback != 0);
                break;
        }
    }
    keepDivisorsPositive(s);
    {
        os::Lock lock(_lock);
        _settings = s;
    }
    // Tests the flags just read, so a changed LogFlags already decides about these lines.
    if (s.logFlags & TrLog::kMain) journalLines(s, "TR RD:", true, sections);
}

// Copies the settings and _freeJou under one lock, then journals and fills the ini object from the
// copies, so the regulating thread does not wait for either.
void TrSettingsStore::write(CIniFile& ini) const {
    TrSettings s;
    int freeJou;
    {
        os::Lock lock(_lock);
        s = _settings;
        freeJou = _freeJou;
    }
    if (s.logFlags & TrLog::kMain) journalLines(s, "TR WR:", false, freeJou);
    ini.setInt(kSection, "Enable", kEnable);
    for (const Key& k : keys()) {
        switch (k.kind) {
            case Key::Int:
                ini.setInt(kSection, k.name, s.*k.integer);
                break;
            case Key::WholeNumber:
            case Key::Double:
                ini.setDouble(kSection, k.name, s.*k.real);
                break;
            case Key::Bool:
                ini.setBool(kSection, k.name, s.*k.flag);
                break;
        }
    }
}

namespace {
// The integers of the screen's record in their order; the four of other kinds are handled apart.
constexpr std::size_t kStartV = 10, kAperSec = 17, kFreeJou = 19, kBoksDF = 21;
// A null entry marks a slot that getParams() and setParams() handle by name. The nulls must stay
// at 10, 17, 19 and 21, the indexes above, because the loops skip nothing else. dec2Delta has no
// slot, so the record cannot change it and setDec2Delta() exists beside it.
constexpr std::array<int TrSettings::*, 22> kRecord = {
    &TrSettings::flags,
    &TrSettings::logFlags,
    &TrSettings::V0_eq,
    &TrSettings::V0_near,
    &TrSettings::near_time,
    &TrSettings::delta,
    &TrSettings::delta_min,
    &TrSettings::delta_start,
    &TrSettings::min_hill_IF,
    &TrSettings::max_dOUT,
    nullptr,
    &TrSettings::gap,
    &TrSettings::maxF_time,
    &TrSettings::start_T,
    &TrSettings::F_corr,
    &TrSettings::M_corr,
    &TrSettings::T_corr,
    nullptr,
    &TrSettings::OP_wait,
    nullptr,
    &TrSettings::OldStart,
    nullptr,
};
}  // namespace

TrParams TrSettingsStore::getParams() const {
    const TrSettings s = get();
    TrParams p;
    for (std::size_t i = 0; i < kRecord.size(); ++i)
        if (kRecord[i]) p.ints[i] = s.*kRecord[i];
    p.ints[kStartV] = util::toInt<std::int32_t>(s.start_V);
    p.ints[kAperSec] = util::toInt<std::int32_t>(s.AperSec);
    p.ints[kFreeJou] = 0;
    // Integer division drops the part below a thousand: 2500 is shown as 2, and comes back through
    // setParams() as 2000.
    p.ints[kBoksDF] = s.Boks_dF / kBoksDFUnit;
    p.doubles = {s.start_A, s.max_A, s.boks_K, s.uz_K};
    return p;
}

// Holds the lock from the first field to the last, so the record takes effect as a whole. What the
// record lacks, such as dec2Delta, keeps its present value.
void TrSettingsStore::setParams(const TrParams& p) {
    os::Lock lock(_lock);
    TrSettings& s = _settings;
    for (std::size_t i = 0; i < kRecord.size(); ++i)
        if (kRecord[i]) s.*kRecord[i] = p.ints[i];
    s.start_V = kFixedStartV;
    s.AperSec = p.ints[kAperSec];
    _freeJou = p.ints[kFreeJou];
    const std::int32_t boks = p.ints[kBoksDF];
    // The upper bound, 2147483, keeps the product within 32 bits: 3 becomes 3000, while 0, a
    // negative or a larger number becomes 0, which keepDivisorsPositive() turns into 2000.
    s.Boks_dF = boks > 0 && boks <= INT32_MAX / kBoksDFUnit ? boks * kBoksDFUnit : 0;
    s.start_A = p.doubles[0];
    s.max_A = p.doubles[1];
    s.boks_K = p.doubles[2];
    s.uz_K = p.doubles[3];
    // Must come after AperSec and Boks_dF are stored, since both come from the screen unchecked.
    keepDivisorsPositive(s);
}

TrSettingsStore& trSettings() {
    static TrSettingsStore store;
    return store;
}

}  // namespace condevs
