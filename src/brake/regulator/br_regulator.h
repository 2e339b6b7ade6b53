#pragma once
/// The brake force regulator: the electric (regenerative) braking force of the locomotive as a pair of current
/// set-points, the armature current Ia and the field current Ib. This file holds its state, its own settings
/// (section "reg_breaking"), its full and base resets, the data it reads at every step, its hold-off timers and the
/// record it answers. It shares the traction regulator's section "reg_traction" for its tuning and its log switches.
///
/// Forces are whole newtons per traction motor unless a name says total (whole locomotive); currents whole amperes;
/// speeds m/s. The force of a pair is `forceOf`.
///
/// The object has no lock: its owner serialises the calls of its users. The "reg_breaking" values are one
/// process-wide copy behind `brSettings()`, guarded by its own lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"

class CIniFile;

namespace condevs {
struct TrSettings;
}

namespace brake {

/// The wait of a caller that paces the regulator: a full period of program time, s, unless `wake` is set first.
/// The regulator lets a regulating step through only once a full 0.5 s has passed since the last, and a wait of
/// program seconds on a scaled clock counts whole real milliseconds, so a plain wait may end a little early and the
/// next step would be held off. @return true when `wake` was set
bool waitFullPeriod(os::CEvent& wake, double period);

/// Section "reg_breaking".
struct BrSettings {
    int F_corrP = 0;      ///< kN, shown in the log as the force correction (F_corrP − F_corrM)
    int F_corrM = 0;      ///< kN
    int T_corrP = 0;      ///< s, time correction of the force search: T_corrM − T_corrP
    int T_corrM = 0;      ///< s
    double max_A = 0.15;  ///< m/s², the largest acceleration the force search plans with
};

class BrSettingsStore {
public:
    BrSettings get() const;
    void set(const BrSettings& settings);

private:
    mutable os::CMutex _lock;
    BrSettings _s;
};
BrSettingsStore& brSettings();
class BrInputs;
/// Reads section "reg_breaking" into `brSettings()`; the settings line goes to the inputs' journal.
void readBrSettings(const CIniFile& ini, BrInputs& inputs);

/// What a regulator call answers.
struct BR_out {
    enum Code : int {
        Off = 0,        ///< disabled, or no traction motors
        HeldOff = 1,    ///< a hold-off runs
        Regulated = 3,  ///< a regulating step ran
    };
    double Ia = 0.0;  ///< A
    double Ib = 0.0;  ///< A
    int code = Off;
    bool operator==(const BR_out&) const = default;
};

/// What the regulator reads of the running system; tests give their own.
class BrInputs {
public:
    virtual ~BrInputs() = default;
    virtual double now() = 0;           ///< s, program time
    virtual double v() = 0;             ///< m/s
    virtual double armatureMean() = 0;  ///< A
    virtual double field() = 0;         ///< A, motor 1 of the own section
    virtual double trainMass() = 0;     ///< kg
    virtual double locoWeight() = 0;    ///< kg
    virtual int locoSections() = 0;
    virtual double a() = 0;  ///< m/s²
    virtual double x() = 0;  ///< m
    /// N, the train's force sum at a coordinate and speed, positive when it pushes.
    virtual double trainForceSum(double x, double v) = 0;
    virtual bool isWheelspin() = 0;
    virtual bool isCheckWheelspin() = 0;  ///< the controller's "CheckWheelspin"
    /// State and errors of the command exchange with the locomotive control system.
    virtual std::array<int, 4> exchangeStatus() = 0;
    /// Whether the trace journal takes lines now: while it does not, the regulator builds none.
    virtual bool journalOn() = 0;
    virtual void journal(std::string_view line) = 0;
};
BrInputs& systemBrInputs();

/// The currents that the brake regulator screens show; the forces and speeds it shares with the traction
/// regulator's display.
struct BrakeRegulatorDisplay {
    std::atomic<int> setIa{0}, setIb{0};  ///< A
    std::atomic<int> curIa{0}, curIb{0};  ///< A, measured
    std::atomic<int> maxIa{0}, maxIb{0};  ///< A, limits of the step
};
BrakeRegulatorDisplay& brakeRegulatorDisplay();

class BR_regulator2ZI5D {
public:
    explicit BR_regulator2ZI5D(BrInputs& inputs);

    /// Reads section "reg_breaking" of the settings.
    void readSettings(const CIniFile& ini);
    /// Writes the five values to section "reg_breaking".
    void writeSettings(CIniFile& ini);
    /// Writes them into the main settings and asks for their delayed save (the editor's "save").
    void writeSettings();
    /// {T_corrP, T_corrM, F_corrP, F_corrM} and max_A, the editor's order.
    static void getParams(int values[4], double& maxA);
    static void setParams(const int values[4], double maxA);

    /// Full reset for the present train: limits, masses, steps, then the base reset.
    void reset();
    /// The fields that every change of mode restarts.
    void baseReset();
    /// nMover = 4 × the locomotive's sections.
    void setMovers();
    /// Reads the measurements of a step and sets its limits; the first step after construction runs the full reset.
    bool get_data();
    /// 0 when no hold-off runs; 1 after a current change, 2 within the 0.5 s period, 3 both.
    int checkStopTimes();
    /// Holds the regulator until a current change of dI amperes can have followed.
    void SWS(int dI);
    /// The number of 0.5 s steps that cover t seconds: 1..20, or 4 beyond 10 s.
    int get_time_count(double t);
    /// The force of one smallest armature step at the set-points, and the near band.
    void updateStepForce();
    /// The record of the call: written to the display and answered.
    BR_out result();
    /// The force of a pair, N per motor: 1 for a non-zero pair whose table force is 0.
    int forceOf(int Ia, int Ib) const;

    /// Brings the braking force to F0 (N, whole locomotive). @param tFa  the train's force sum, only logged here
    BR_out forceMode(int tFa, int F0);
    /// Brings the train to the speed V0 (m/s) and holds it there, under the braking force limit MaxF (N, whole
    /// locomotive). @param tFa  the train's force sum, N, positive when it pushes; @param spare  no effect
    BR_out velocityMode(int tFa, double V0, int MaxF, int spare);
    /// The force to aim at in velocity mode, N per motor, from the force search; sets `calcV0` where a plan exists.
    int get_need_F(int st);
    /// Candidate searches toward lower (`see_Fm`) and higher (`see_Fp`) braking forces.
    int see_Fm(int pass, int F, int& toF, int& retF, double Ma, double A);
    int see_Fp(int pass, int F, int& toF, int& retF, double Ma, double A);
    /// The end force from the force sums of the route where the planned phases end.
    bool forecastEndForce(int& toF, double A, double t1, double t2, double t3, double v1, double v2);
    /// The downhill check after the search: may start raising the force or hold the present one.
    int seeDH();

    /// Codes of `step`.
    enum Step : int {
        StepMayFollow = 0,
        SlideHandled = 2,
        StepHeldOff = 3,
        CurrentsExchanged = 4,
        LoweredToMaxF = 6,
    };
    /// What both modes run first: measurements, limits, hold-off, wheel slide, current exchange.
    int step();
    /// One step toward the force toF (per motor): the result of `decF` or `incF`, 5 when there, -5 without "gap".
    int FST(int toF);

    /// Codes of `incF` and `decF`.
    enum Stepping : int {
        Reached = 1,
        Stepped = 0,
        AtLimit = -1,
        EndedAtLimit = -2,
        FineStepping = -3,
        FittedToMaxF = -4,
        NothingToDo = -6,
    };
    /// One step of one current toward F0 (per motor; -1: one step without a target). @param delta  caps the
    /// armature step when not 0
    int incF(int delta, int F0);
    int decF(int delta, int F0);
    /// Fits the currents to the force limit from the highest currents down.
    void MaxIforMaxF();
    /// At 63 km/h on a three-section locomotive, moves force between the currents as their limits change.
    int see_exchangeIaIb();
    int sameF_incIb();
    int sameF_incIa();
    /// Forecast time, s, of lowering the force from fromF to toF from the pair (`simIa`, `simIb`), by running the
    /// stepping on the regulator's own fields and restoring them; `simIa`, `simIb` and `Freach` tell where it ended.
    /// The last forecast is cached on its arguments.
    double see_time_Fm(int fromF, int toF, int delta);
    /// The same for a rise under the limit Max_F.
    double see_time_Fp(int fromF, int toF, int Max_F, int delta);
    /// An armature current may rise to Ia against the field Ib.
    bool iaStepAllowed(int Ia, int Ib) const;

    // State, for the modes and the tests.
    int nMover = 0;
    int tFa = 0, prevTFa = -1;
    int in_F0 = 1, prevF0 = -1, in_MaxF = 0;
    double in_V0 = 1.0, prevV0 = 0.0;
    double mFa = 0.0;
    int minF = -1, maxF = -1;
    int minIa = 150, minIb = 150, maxIa0 = 970, maxIb0 = 850, maxIa = 970, maxIb = 850;
    int Ia = 0, Ib = 0, curIa = -1, curIb = -1;
    int curF = 0, setF = 0, needF = -1, corF = 0;
    int FminRR = -1;  ///< negative until the first full reset
    double curV = -1.0, prevV = -1.0, curA = 0.0, aHist1 = 1000.0, aHist2 = 1000.0;
    double W = 0.0, MperMover = 0.0;
    double calcV0 = -1.0;
    int Fdn = -1, st = 0, pst = 0, side = -1, p_st = 0, Vpm = 0, gtV0 = 0, NP = 0, useFa = 0, FR = 0, nw_ret = -1;
    double tNeedF = 0.0;
    int boksF = -1, dhFlag = 0;
    int delta = 25, delta_min = 25, count = 0, dir = 0;
    double AperS = 50.0;
    int ldF = 0, ndF = 0, simIa = 0, simIb = 0, Freach = 0;
    int fmFromF = -1, fmToF = -1, fmCount = -1;
    int fpFromF = -1, fpToF = -1, fpMaxF = -1, fpCount = -1;
    int dFeq = 6, dFnear = 12, dIcap = 16;
    double stopT_1 = 0.0, tStop1 = 0.0, stopT_2 = 0.5, tStop2 = 0.0;
    int code = BR_out::Regulated;
    BR_out out{0.0, 0.0, BR_out::Regulated};

private:
    /// Whether the journal lines of a "LogFlags" bit are written: the bit is on and not silenced, and the journal
    /// takes lines.
    bool _logs(int bit) const;
    /// A journal line of a "LogFlags" bit, formatted only when it is written.
    [[gnu::format(printf, 3, 4)]] void _log(int bit, const char* format, ...);
    void _setCurrentLimits();
    void _exchangeLine();
    int _presentForce() const;  ///< setF, or curF with "Flags" bit 0x100
    /// 1 A steps of Ib, then of Ia, toward F0 from the present pair; @return the larger count
    int _fineStep(int F0, int direction);
    int _sameForceSearch(bool field);
    class ForceSearch;
    int _search(bool higher, int pass, int F, int& toF, int& retF, double Ma, double A);
    void _speedState();
    // The steps of the velocity mode.
    /// Notes what differs from the task of the last call. @return the bits of the change
    int _noteVelocityTask(int tFa, double V0, int MaxF);
    /// @return the step code, 10 for a task without target or force
    int _noteVelocityStep(int r, int changed);
    /// A regulating pass: the force to aim at, needF, from the forecast and the speed against the target.
    void _decideNeedF(int changed, const condevs::TrSettings& tr);
    /// One pass of the decision. @return whether the speed met the forecast and the search runs again
    bool _velocityPass(double oldCalcV0, const condevs::TrSettings& tr, int& lf, int& searched);
    /// At the target: the balancing force. @return whether the decision ends here
    bool _holdsAtTarget(double oldCalcV0, const condevs::TrSettings& tr);
    void _searchNeedF(double oldCalcV0, int& lf, int& searched);
    bool _forecastMet(const condevs::TrSettings& tr, int& lf);
    /// Steps the currents toward needF and gives the output record.
    BR_out _stepToNeedF();
    /// Runs the stepping from (`simIa`, `simIb`) and restores the fields. @return the 0.5 s periods it took
    int _forecast(bool rise, int fromF, int toF, int delta, int& passes);
    /// A, the first armature step of `incF` and `decF`; counts the small steps. @param close  near the target
    int _armatureStep(int dlt, bool close);
    static int _halvedFieldStep(int dB);  ///< A: 50, 25, 12 from 0
    char _mark = ' ';
    int _logMask = ~0;  ///< journal bits let through; the forecasts silence the stepping lines
    double _dV = 0.0;   ///< km/h, speed less target of the last search pass

    BrInputs& _in;
};

}  // namespace brake
