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
    if (!(s.AperSec > 0.0)) s.AperSec = kDefaultAperSec;
    if (s.Boks_dF <= 0) s.Boks_dF = kDefaultBoksDF;
}

void journalLines(const TrSettings& s, const char* tag, bool reading, int sectionsOrFreeJou) {
    jou::write(util::format("%s Enable=%d V0_eq=%d V0_near=%d near_time=%d d=%d d_min=%d d_start=%d T_corr=%d", tag,
                            kEnable, s.V0_eq, s.V0_near, s.near_time, s.delta, s.delta_min, s.delta_start, s.T_corr));
    jou::write(util::format("%s start_V=%.1f gap=%d maxF_time=%d min_hill_IF=%d start_A=%.3f max_A=%.2f", tag,
                            s.start_V, s.gap, s.maxF_time, s.min_hill_IF, s.start_A, s.max_A));
    jou::write(util::format("%s Flags=%d dec2Delta=%c LogFlags=%d start_T=%d F_corr=%d M_corr=%d max_dOUT=%d %s=%d",
                            tag, s.flags, s.dec2Delta ? '*' : '-', s.logFlags, s.start_T, s.F_corr, s.M_corr,
                            s.max_dOUT, reading ? "nSect" : "FreeJou", sectionsOrFreeJou));
    jou::write(util::format("%s boksK=%.2f uzK=%.2f old_start=%d Boks_dF=%d", tag, s.boks_K, s.uz_K, s.OldStart,
                            s.Boks_dF));
    if (reading)
        jou::write(util::format("TR : min_t2=%.1f decV=%.2f freeJou=%u", kMinT2, kDecV, jou::getFreeSpace()));
    jou::write(util::format("%s AmperPerSec=%.0f OP_wait=%d", tag, s.AperSec, s.OP_wait));
}

}  // namespace

TrSettings TrSettingsStore::get() const {
    os::Lock lock(_lock);
    return _settings;
}

void TrSettingsStore::set(const TrSettings& settings) {
    os::Lock lock(_lock);
    _settings = settings;
    keepDivisorsPositive(_settings);
}

void TrSettingsStore::read(const CIniFile& ini, const TrDeltaDefaults& d, int sections) {
    const TrSettings compiled;
    TrSettings s;
    s.flags = ini.getInt(kSection, "Flags", compiled.flags);
    s.dec2Delta = ini.getBool(kSection, "Dec2Delta", false);
    s.logFlags = ini.getInt(kSection, "LogFlags", compiled.logFlags);
    s.V0_eq = ini.getInt(kSection, "V0_eq", 1);
    s.V0_near = ini.getInt(kSection, "V0_near", 2);
    s.near_time = ini.getInt(kSection, "near_time", 5);
    s.delta = ini.getInt(kSection, "delta", d[0]);
    s.delta_min = ini.getInt(kSection, "delta_min", d[1]);
    s.delta_start = ini.getInt(kSection, "delta_start", d[2]);
    s.start_V = ini.getInt(kSection, "start_V", 2);
    s.start_T = ini.getInt(kSection, "start_T", 40);
    s.gap = ini.getInt(kSection, "gap", 1);
    s.maxF_time = ini.getInt(kSection, "maxF_time", 8);
    s.min_hill_IF = ini.getInt(kSection, "min_hill_IF", d[3]);
    s.AperSec = ini.getInt(kSection, "AperSec", 25);
    s.OP_wait = ini.getInt(kSection, "OP_wait", 7);
    s.F_corr = ini.getInt(kSection, "F_corr", 0);
    s.M_corr = ini.getInt(kSection, "M_corr", 0);
    s.T_corr = ini.getInt(kSection, "T_corr", 5);
    s.max_dOUT = ini.getInt(kSection, "max_dOUT", d[4]);
    s.OldStart = ini.getInt(kSection, "OldStart", 0);
    s.Boks_dF = ini.getInt(kSection, "Boks_dF", kDefaultBoksDF);
    s.start_A = ini.getDouble(kSection, "start_A", 0.05);
    s.max_A = ini.getDouble(kSection, "max_A", 0.1);
    s.boks_K = ini.getDouble(kSection, "boks_K", 0.91);
    s.uz_K = ini.getDouble(kSection, "uz_K", 0.92);
    keepDivisorsPositive(s);
    {
        os::Lock lock(_lock);
        _settings = s;
    }
    if (s.logFlags & TrLog::kMain) journalLines(s, "TR RD:", true, sections);
}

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
    ini.setInt(kSection, "Flags", s.flags);
    ini.setBool(kSection, "Dec2Delta", s.dec2Delta);
    ini.setInt(kSection, "LogFlags", s.logFlags);
    ini.setInt(kSection, "V0_eq", s.V0_eq);
    ini.setInt(kSection, "V0_near", s.V0_near);
    ini.setInt(kSection, "near_time", s.near_time);
    ini.setInt(kSection, "delta", s.delta);
    ini.setInt(kSection, "delta_min", s.delta_min);
    ini.setInt(kSection, "delta_start", s.delta_start);
    ini.setDouble(kSection, "start_V", s.start_V);
    ini.setInt(kSection, "start_T", s.start_T);
    ini.setInt(kSection, "gap", s.gap);
    ini.setInt(kSection, "maxF_time", s.maxF_time);
    ini.setInt(kSection, "min_hill_IF", s.min_hill_IF);
    ini.setDouble(kSection, "AperSec", s.AperSec);
    ini.setInt(kSection, "OP_wait", s.OP_wait);
    ini.setInt(kSection, "F_corr", s.F_corr);
    ini.setInt(kSection, "M_corr", s.M_corr);
    ini.setInt(kSection, "T_corr", s.T_corr);
    ini.setInt(kSection, "max_dOUT", s.max_dOUT);
    ini.setInt(kSection, "OldStart", s.OldStart);
    ini.setInt(kSection, "Boks_dF", s.Boks_dF);
    ini.setDouble(kSection, "start_A", s.start_A);
    ini.setDouble(kSection, "max_A", s.max_A);
    ini.setDouble(kSection, "boks_K", s.boks_K);
    ini.setDouble(kSection, "uz_K", s.uz_K);
}

TrParams TrSettingsStore::getParams() const {
    const TrSettings s = get();
    TrParams p;
    p.ints = {s.flags,       s.logFlags,    s.V0_eq,   s.V0_near,
              s.near_time,   s.delta,       s.delta_min, s.delta_start,
              s.min_hill_IF, s.max_dOUT,    util::toInt<std::int32_t>(s.start_V),
              s.gap,         s.maxF_time,   s.start_T, s.F_corr,
              s.M_corr,      s.T_corr,      util::toInt<std::int32_t>(s.AperSec),
              s.OP_wait,     0,             s.OldStart, s.Boks_dF / kBoksDFUnit};
    p.doubles = {s.start_A, s.max_A, s.boks_K, s.uz_K};
    return p;
}

void TrSettingsStore::setParams(const TrParams& p) {
    os::Lock lock(_lock);
    TrSettings& s = _settings;
    s.flags = p.ints[0];
    s.logFlags = p.ints[1];
    s.V0_eq = p.ints[2];
    s.V0_near = p.ints[3];
    s.near_time = p.ints[4];
    s.delta = p.ints[5];
    s.delta_min = p.ints[6];
    s.delta_start = p.ints[7];
    s.min_hill_IF = p.ints[8];
    s.max_dOUT = p.ints[9];
    s.start_V = kFixedStartV;
    s.gap = p.ints[11];
    s.maxF_time = p.ints[12];
    s.start_T = p.ints[13];
    s.F_corr = p.ints[14];
    s.M_corr = p.ints[15];
    s.T_corr = p.ints[16];
    s.AperSec = p.ints[17];
    s.OP_wait = p.ints[18];
    _freeJou = p.ints[19];
    s.OldStart = p.ints[20];
    s.Boks_dF = p.ints[21] > 0 && p.ints[21] <= INT32_MAX / kBoksDFUnit ? p.ints[21] * kBoksDFUnit : 0;
    s.start_A = p.doubles[0];
    s.max_A = p.doubles[1];
    s.boks_K = p.doubles[2];
    s.uz_K = p.doubles[3];
    keepDivisorsPositive(s);
}

TrSettingsStore& trSettings() {
    static TrSettingsStore store;
    return store;
}

}  // namespace condevs
