#pragma once
/// The settings of the traction force regulator, section "reg_traction" of the main settings: read at start-up,
/// changed by the regulator screen and written back from it. The brake force regulators read many of them too.
///
/// One process-wide copy behind `trSettings()`. Its lock guards it: the screen's thread changes it while the traction
/// device's thread regulates, and the regulator takes a copy at the start of each call, so a change applies from
/// the next step on.
#include <array>
#include <cstdint>

#include "kernel/sync/mutex.h"

class CIniFile;

namespace condevs {

/// Option bits of "Flags".
namespace TrFlags {
constexpr int kLimitRiseAboveCurrent = 0x1;  ///< OUT exceeds the measured current by at most max_dOUT
constexpr int kBrakeOnly2 = 0x2;
constexpr int kHalveLoweringWait = 0x4;
constexpr int kWeakCurveAtFullField = 0x8;
constexpr int kDeltaBelowAtTarget = 0x10;     ///< at the target, needF is lowered by the force of one delta
constexpr int kFastLowering = 0x20;           ///< 40 A lowering steps far above the target
constexpr int kMeanAcceleration = 0x40;       ///< curA is the mean of three samples
constexpr int kCachedForces = 0x80;           ///< the force cache of whole amperes
constexpr int kFromMeasuredForce = 0x100;     ///< search and stepping start from curF
constexpr int kSecondPass = 0x200;            ///< the force search forecasts the balancing force and runs again
constexpr int kForceSumFromModel = 0x400;     ///< velocity mode takes the force sum from the motion model
constexpr int kFstFromMeasuredForce = 0x800;  ///< FST starts from curF
constexpr int kForceLoweringAboveTarget = 0x1000;
constexpr int kNoFineRise = 0x2000;     ///< tune_Ip makes no fine step
constexpr int kNudgeAtTarget = 0x4000;  ///< at the target, needF = balancing force ± nudge
}  // namespace TrFlags

/// Bits of "LogFlags": which journal lines are written.
namespace TrLog {
constexpr int kMain = 0x1;
constexpr int kExchangeErrors = 0x2;
constexpr int kRecupTest = 0x4;
constexpr int kCalcV0 = 0x8;
constexpr int kStart = 0x10;
constexpr int kLookAhead = 0x20;
constexpr int kStepping = 0x80;
constexpr int kSearchDetail = 0x100;
constexpr int kHoldOff = 0x200;
constexpr int kSeeTime = 0x800;
constexpr int kLoopLimit = 0x1000;
}  // namespace TrLog

struct TrSettings {
    int flags = 655;
    bool dec2Delta = false;  ///< kept, shown and written
    int logFlags = 4191;
    int V0_eq = 1;    ///< km/h
    int V0_near = 2;  ///< km/h
    int near_time = 5;
    int delta = 25;        ///< A
    int delta_min = 25;    ///< A
    int delta_start = 25;  ///< A
    double start_V = 2.0;  ///< km/h
    int start_T = 40;      ///< s
    int gap = 1;
    int maxF_time = 8;      ///< s
    int min_hill_IF = 200;  ///< A
    double AperSec = 25.0;  ///< A/s
    int OP_wait = 7;        ///< s
    int F_corr = 0;         ///< kept, shown and written
    int M_corr = 0;         ///< t
    int T_corr = 5;
    int max_dOUT = 96000;  ///< A, 0 no limit
    int OldStart = 0;
    int Boks_dF = 2000;
    double start_A = 0.05;  ///< m/s²
    double max_A = 0.1;     ///< m/s²
    double boks_K = 0.9;
    double uz_K = 0.9;
};

/// The defaults that a reader takes for delta, delta_min, delta_start, min_hill_IF and max_dOUT.
using TrDeltaDefaults = std::array<int, 5>;

/// The record of the regulator screen: 22 integers and 4 doubles.
struct TrParams {
    std::array<std::int32_t, 22> ints{};
    std::array<double, 4> doubles{};
};

class TrSettingsStore {
public:
    TrSettings get() const;
    void set(const TrSettings& settings);
    /// "Dec2Delta" alone; it belongs to no regulator object, so it is set also when the regulator is absent.
    void setDec2Delta(bool on);

    /// Reads section "reg_traction"; a missing key takes its default.
    void read(const CIniFile& ini, const TrDeltaDefaults& deltaDefaults, int sections);
    /// Sets every key of section "reg_traction" (nothing is saved here).
    void write(CIniFile& ini) const;
    TrParams getParams() const;
    /// Takes the screen's record; start_V stays 2 km/h whatever the record holds.
    void setParams(const TrParams& params);

private:
    mutable os::CMutex _lock{"TRsettings"};
    TrSettings _settings;
    int _freeJou = 0;  ///< the screen's value, only printed
};

TrSettingsStore& trSettings();

}  // namespace condevs
