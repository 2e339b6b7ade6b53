#pragma once
/// The regenerative-brake regulator of the regeneration service screen: holds the train at a target speed with the
/// regenerative brake by choosing the armature current Ia and the field current Ib of the traction motors. Each step
/// classifies the speed error, works out the brake force per motor that the train needs from its own force sum and
/// its mass, finds a current pair that gives that force (a candidate table, the fixed force table, or a stepwise
/// search) and moves the set-points towards it in steps of `dIa_min`, within the step's current limits and below the
/// force limit.
///
/// Forces are newtons per traction motor, currents whole amperes, speeds m/s unless a name says km/h. The force of a
/// pair is `condevs::IabtoF`.
///
/// One object, `theRBRregulator()`; it has no lock: only the service screen's thread calls `reset` and `regulate`, and
/// the settings are read in the start sequence before the screen exists.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/logs/lost_lines.h"
#include "platform/files.h"

class CIniFile;

namespace brake {

/// Bits of "Flags" of section "reg_brake_pid".
namespace RbrFlags {
constexpr int kLogSettings = 0x0001;        ///< settings lines, the step's summary and the published set-points
constexpr int kFieldFirst = 0x0002;         ///< search the currents raising the field first; no table
constexpr int kArmatureFirst = 0x0004;      ///< search the currents raising the armature first; no table
constexpr int kLogNearMax = 0x0008;         ///< the line of the lowering below the force limit
constexpr int kLogDetail = 0x0010;          ///< lines of the analysis, the force choice, the stepping and the searches
constexpr int kTwoRaisingSteps = 0x0080;    ///< up to two raising steps per call
constexpr int kTwoLoweringSteps = 0x0100;   ///< up to two lowering steps per call
constexpr int kReferenceSpeed = 0x0200;     ///< states 5 and 6 near the reference speed
constexpr int kLogEntry = 0x0800;           ///< the force choice's entry line and every search trial
constexpr int kLogWarnings = 0x1000;        ///< force warnings, the current range, shortcuts, unchanged results
constexpr int kFieldWithArmature = 0x2000;  ///< lowering the armature below 1.5 × field lowers the field too
constexpr int kFixedTable = 0x4000;         ///< the built-in force table instead of the candidate table
constexpr int kRbrFile = 0x8000;            ///< append the step's lines to "rbr.txt"
}  // namespace RbrFlags

/// Section "reg_brake_pid".
struct RbrSettings {
    int Enable = 1;    ///< 0: a step does nothing
    int dIa_min = 25;  ///< A, grid step of the candidate table and step of every set-point change
    int dV0_V0 = 1;    ///< km/h below the target speed that is regulated
    int dV0_0 = 5;     ///< tenths of km/h: the hold band
    int dV0_Ae = 2;    ///< km/h: the fine band
    int Flags = RbrFlags::kFieldFirst;
    double regT = 2.0;   ///< kept and written back, not used
    double regAb = 0.2;  ///< m/s², acceleration of the coarse correction
    double regAe = 0.1;  ///< m/s², acceleration of the fine correction
};

/// The speed-error states of the analysis; dV is |V − V0| in km/h.
enum class RbrState : int {
    None = 0,
    SlightlyFast = 1,  ///< within the fine band, above V0: a little more braking
    Fast = 2,          ///< above V0 beyond the fine band: coarse increase
    Slow = 3,          ///< below V0 beyond the fine band: coarse decrease
    Hold = 4,          ///< within the hold band
    FastNearRef = 5,   ///< near the reference speed, above V0
    SlowNearRef = 6,   ///< near the reference speed, below V0
    SlightlySlow = 7,  ///< within the fine band, below V0: a little less braking
};

/// What a step answers.
struct RbrOut {
    enum Code : int {
        Off = 0,           ///< regulator off, no motors, no usable table, or force lowered below the limit
        TooSoon = 1,       ///< within 0.45 s of the last step, or a step skipped on a force sum without value
        NoRegulation = 2,  ///< limit below the smallest force, or no regulated speed within 0..109 km/h
        Regulated = 3,     ///< the speed analysis ran; the set-points are valid
    };
    double setIa = 0.0;  ///< A
    double setIb = 0.0;  ///< A
    int code = Off;
    /// The set-points changed in a step that answers `Off` (the present force was above the limit): they must
    /// still be sent, or the excess force stays.
    bool changed = false;
};

/// What the regulator reads of the running system; tests give their own.
class RbrInputs {
public:
    virtual ~RbrInputs() = default;
    virtual double now() = 0;           ///< s, program time
    virtual double dayTime() = 0;       ///< s since midnight
    virtual double v() = 0;             ///< m/s
    virtual double a() = 0;             ///< m/s²
    virtual double armatureMean() = 0;  ///< A
    virtual double armatureMin() = 0;   ///< A
    virtual double armatureMax() = 0;   ///< A
    virtual double field() = 0;         ///< A, motor 1 of the own section
    virtual double fieldMax() = 0;      ///< A
    virtual double trainMass() = 0;     ///< kg
    virtual int locoSections() = 0;
    virtual double elBrIarmMax() = 0;  ///< A, the driver's limit of the armature current in electric braking
    virtual std::string filePath(std::string_view name) = 0;  ///< where the regulator's own files go
    /// A trace-journal line. @param format  journal format code
    virtual void journal(std::string_view line, std::uint32_t format) = 0;
    virtual void debugLog(std::string_view line) = 0;  ///< a debug line of the electric-brake log
};

/// The system's measurements and settings.
RbrInputs& systemRbrInputs();

class RBR_regulator {
public:
    /// One row of a force table.
    struct Row {
        int Ib;    ///< A
        int Ia;    ///< A
        double F;  ///< N per motor
    };

    explicit RBR_regulator(RbrInputs& inputs);

    void readSettings(const CIniFile& ini);
    void writeSettings(CIniFile& ini);
    /// Writes the settings into the main settings and asks for their delayed save.
    void writeSettings();
    const RbrSettings& settings() const { return _s; }
    /// Takes new settings; a step below 2 A takes the default, as on reading.
    void setSettings(const RbrSettings& settings);

    /// Restarts the regulation for the present locomotive; the first reset builds the tables.
    void reset();
    /// One step.
    /// @param F           N per motor, the brake-force limit
    /// @param Vt          m/s, target speed
    /// @param Fc          N, the train's own force sum, positive when it pushes
    /// @param notDescent  no descent lies ahead
    RbrOut regulate(double F, double Vt, double Fc, bool notDescent);

    /// The built-in force table, rising force.
    static const std::vector<Row>& fixedTable();
    const std::vector<Row>& candidates() const { return _candidates; }
    int motors() const { return _motors; }
    int iaLimit() const { return _IaLim; }
    int ibLimit() const { return _IbLim; }
    double brakeForce() const { return _Frbr; }  ///< N per motor chosen by the last analysis
    RbrState lastState() const { return static_cast<RbrState>(_s_st); }
    double fmin() const { return _Fmin; }
    /// The whole set-point steps and remainders still to go.
    int pendingIa() const { return _nIa; }
    int remainderIa() const { return _remIa; }
    /// Moves the set-points towards a pair (0: keep the pending steps); exposed for the screen's tests.
    int stI(int needIa, int needIb, int tag);
    void setSetPoints(int Ia, int Ib) { _setIa = Ia, _setIb = Ib; }
    void setForceLimit(double F0) { _F0 = F0; }
    int setIa() const { return _setIa; }
    int setIb() const { return _setIb; }

private:
    struct Sample {
        std::int64_t tick;  ///< ms
        double V, a2, a1;
    };
    struct Bound {
        int value;
        bool bounded;
    };

    RbrOut _step(double F, double Vt, double Fc, bool notDescent);
    void _buildTables();
    void _buildCandidates();
    void _writeFixedTable();
    void _setCurrentLimits();
    void _addSpeedSample(std::int64_t tick);
    void _checkForceSum(double Fc);

    double get_real_a();
    int analyze_V();
    void reg0(double Fc, double V0, double F0, int state);
    int _reg(double Fc, double V0, double F0, int state);
    int _nearestFixedRow(int F) const;
    int _nearestCandidate(double F) const;
    int see_target_FV(int Ft);
    int see_target_FV0(int Ft);
    class CurrentSearch;
    int _searchCurrents(int Ft, bool fieldFirst);
    int set_near_maxF(int Ia, int Ib);
    void setF(int tag);
    Bound _armatureBound(int Ia, int Ib) const;
    bool _crossingDown63() const;
    bool _crossingUp63() const;
    int _dI() const;  ///< A, the set-point step in use

    void _journal(const std::string& line, std::uint32_t format = 0);
    void _rbr(const std::string& line);  ///< a line of "rbr.txt", with the time of day first
    std::string _clock();                ///< the time of day as "%2d:%02d:%02d", the clock of "rbr.txt"

    RbrInputs& _in;
    RbrSettings _s;

    bool _tablesPending = false;
    bool _firstStep = true;
    double _Vref = -1.0;  ///< km/h
    double _dV = 0.0;     ///< km/h
    int _IbMin = 150, _IbMax = 850, _IaMin = 150, _IaMax = 970;
    int _IaLim = 970, _IbLim = 850;
    int _setIa = 0, _setIb = 0;
    int _Ia = 0, _Ib = 0;
    double _V = 0.0, _Vprev = 0.0;
    double _Fcur = 0.0, _Fprev = 0.0;
    double _Fc = 1e8;
    double _F0 = 0.0;
    double _V0 = 0.0;
    double _Fmax = 0.0;
    double _Fmin = 0.0;
    double _Frbr = 0.0;
    double _Ac = 0.0;
    int _s_st = 0;
    double _savedFc = 0.0, _savedV0 = 0.0, _savedF0 = 0.0, _savedAb = 0.0, _savedAe = 0.0;
    int _lastNdx = -1;
    int _nIa = 0, _nIb = 0, _remIa = 0, _remIb = 0;
    int _maxNdx = 0;
    std::int64_t _lastTick = 0;  ///< ms
    bool _marker = true;
    bool _useFixed = false;
    int _motors = 0;
    std::deque<Sample> _samples;
    std::vector<Row> _candidates;
    platform::fs::File _rbrFile;
    logs::LostLines _rbrLost;
};

RBR_regulator& theRBRregulator();

}  // namespace brake
