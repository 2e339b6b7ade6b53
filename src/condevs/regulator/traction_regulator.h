#pragma once
/// The traction force regulator: turns the traction device's task, a force to hold (force mode) or a target speed
/// with a force limit (velocity mode), into an armature-current set-point and a field-weakening stage for the 2ZI5D
/// locomotive. It reasons in force per traction motor (a "mover"), computed from currents through the motor tables,
/// and moves its output in timed current steps, so that the locomotive control system can follow.
///
/// The regulator is a control law: it takes its measurements from a `TrInputs` and returns its answer; it owns no
/// thread and no lock. It runs in the thread of the traction device's process. The settings come from
/// `trSettings()`, copied at the start of each call; the display values are atomics that the screen reads.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "condevs/regulator/traction_regulator_settings.h"

namespace condevs {

/// What the regulator reads of the locomotive, the train, the route and the controller. Units SI; forces in N.
class TrInputs {
public:
    struct ExchangeStatus {
        int state = 0;
        int lastError = 0;
        int currentError = 0;
        int requestState = 0;
    };

    virtual ~TrInputs() = default;
    virtual double now() = 0;                  ///< program time, s
    virtual double x() = 0;                    ///< m
    virtual double v() = 0;                    ///< m/s
    virtual double a() = 0;                    ///< m/s²
    virtual double armatureCurrentMean() = 0;  ///< A, over all motors
    virtual double motorVoltage() = 0;         ///< V, section 0, motor 1
    virtual bool isWheelspin() = 0;
    virtual bool isCheckWheelspin() = 0;  ///< the controller's "CheckWheelspin"
    /// Grade and resistance forces on the own train at a coordinate and speed; positive when they push it, N.
    virtual double trainForceSum(double x, double v) = 0;
    /// No climb of 150 or more (profile units) at x, x − 50 m and x + 50 m, and every 100 m up to x + length.
    virtual bool isNotClimb(double x, double length) = 0;
    virtual double iUst() = 0;        ///< A
    virtual double iUstStart() = 0;   ///< A, below 10 km/h
    virtual double uUst() = 0;        ///< V
    virtual double trainMass() = 0;   ///< kg
    virtual double locoWeight() = 0;  ///< kg
    virtual int locoSections() = 0;
    /// What the locomotive control system reports: its field-weakening stage, regulation zone (from 1) and ratio.
    virtual int curOP() = 0;
    virtual int zone() = 0;
    virtual double alpha() = 0;
    virtual ExchangeStatus exchangeStatus() = 0;
    /// Whether the trace journal takes lines now: while it does not, the regulator builds none.
    virtual bool journalOn() = 0;
    /// One line of the trace journal.
    virtual void journal(std::string_view line) = 0;
};

/// The system's own measurements and settings.
TrInputs& systemTrInputs();

/// The regulator's answer. code 0: no output; 1: no movers; otherwise OUT and OP are valid: 2 hold-off running,
/// 3 after a reset, 4 start, 5 scheme assembly, 10 regulating.
struct TR_out {
    double OUT = 0.0;  ///< A, armature-current set-point per motor
    int OP = 0;        ///< field-weakening stage
    int code = 0;
    bool operator==(const TR_out&) const = default;
};

/// Values that the regulator screen shows; whichever force regulator ran last wrote them.
struct RegulatorDisplay {
    std::atomic<char> stepMark{' '};
    std::atomic<double> speed{0.0};  ///< m/s
    std::atomic<int> climb{0};
    std::atomic<int> tFaKN{0};
    std::atomic<int> needFKN{0};
    std::atomic<double> curA{0.0};
    std::atomic<double> calcV0{0.0};
    /// The test inputs, which the test screens and the regulators both write: target speed, km/h, and force, kN.
    std::atomic<double> in_V0{4.0};
    std::atomic<int> in_F0{500};
    std::atomic<int> startSec{0};
    std::atomic<int> sobrSec{0};
    std::atomic<int> setOUT{0};
    std::atomic<int> shownCurrent{0};
    std::atomic<int> maxI{0};
    std::atomic<int> setF{0};
    std::atomic<int> setOP{0};
    std::atomic<int> sumFKN{0};
    std::atomic<int> needReachesMaxF{0};
};
RegulatorDisplay& regulatorDisplay();

/// Step codes of `TR_regulator::step`.
enum class TrStep : int {
    Regulate = 0,
    RegulateAfterChange = 1,  ///< a stop task has just come, or setF was lowered to maxF
    Wheelslip = 2,
    HoldOff = 3,
    Start = 4,
    Assembly = 5,
    NoData = 7,
};

class TR_regulator {
public:
    explicit TR_regulator(TrInputs& inputs);
    virtual ~TR_regulator() = default;

    /// @param tFa  N, external force on the train  @param F0  N for the locomotive
    TR_out forceMode(int tFa, int F0);
    /// @param V0  m/s  @param MaxF  N for the locomotive
    TR_out velocityMode(int tFa, double V0, int MaxF);

    // The device side, given by the variant of the locomotive.
    virtual void CurFtoMaxF() = 0;
    virtual void addWait(int dI) = 0;
    virtual int decF(int delta, int F) = 0;
    virtual int incF(int delta, int F) = 0;
    virtual double see_time_Fp(int fromF, int toF, int limF, int delta) = 0;
    virtual double see_time_Fm(int fromF, int toF, int delta) = 0;
    virtual bool isOverU() = 0;
    virtual int get_cur_OUT() = 0;
    virtual void resultOUT() = 0;
    virtual int getMaxF(double kmh, int OP) = 0;
    virtual int OUTtoF(int OUT) = 0;
    virtual bool get_data() = 0;
    virtual int FdnStep() = 0;
    virtual int FupStep() = 0;
    virtual int maxFatV(double v) = 0;
    /// The reset that the generic regulator asks for; the variant runs the base reset inside its own.
    virtual void reset() = 0;

    void baseReset();
    int checkStopTimes();
    double getV(bool refresh);
    int getIarm(bool refresh);
    int getUeng(bool refresh);
    void setMovers();
    bool isClimb();
    bool isWheelspin();

    int step();
    int FST(int F);
    TR_out result();

    int get_need_F(int st);
    int see_Fp(int pass, int F, int& toF, int& chosen, double A);
    int see_Fm(int pass, int F, int& toF, int& chosen, double A);
    int forecastToF(int& toF, double A, double t1, double t2, double t3, double v1, double v2, bool lowering,
                    double lastA);

    bool need_start();
    int do_start();
    int old_start();
    bool need_sobrati();
    int do_sobrati();

    int seeDH();
    int seeUH();

    /// Called by every base reset: the generic regulator forgets its remembered output.
    void setResetHook(void (*hook)()) { _resetHook = hook; }
    const TR_out& lastOut() const { return out; }
    const TrSettings& settings() const { return _s; }

protected:
    /// Whether the journal lines of a "LogFlags" bit are written: the bit is on and the journal takes lines.
    bool _logs(int bit) const { return (_s.logFlags & bit) != 0 && _in.journalOn(); }
    /// A journal line of a "LogFlags" bit, formatted only when it is written.
    [[gnu::format(printf, 3, 4)]] void _log(int bit, const char* format, ...);
    /// Raises to minF, then lowers to maxF: with maxF below minF the value is maxF.
    int clampF(int F) const;
    void _setCalcV0(double value, const char* why);
    double kmhOf(double value) const;  ///< a speed in km/h, a code as it stands
    class ForceSearch;
    int _searchForce(bool lowering, int pass, int F, int& toF, int& chosen, double A);
    // The steps of get_need_F.
    /// The force was cut to maxF: whether the force aimed at still reaches the target. @return the result code
    int _checkAimAfterCut(int cur, int toF, int retF, int& ret);
    /// The search of a higher or a lower force, and its second pass. @return the result code
    int _runSearches(bool above, int retF, int& toF, int& ret, double A);
    /// The force to aim at when no plan was found. @return it
    int _withoutPlan(int state, int balancing, int cur, int toF, int res, int ret);
    double _timeTo(int fromF, int toF);  ///< the simulated stepping from one force to another
    int velocityState() const;

    // The steps of the main step.
    void _limitMaxF();
    void _measureAcceleration();
    void _logMeasurements(int oldF);
    /// @return whether a wheel slip is being handled
    bool _handleWheelslip();

    // The steps of the velocity mode.
    void _logExchangeState();
    /// Notes what differs from the task of the last call. @return the bits of np
    int _noteVelocityTask(int tFa, double target, int MaxF);
    void _aimAtStop();
    void _noteVelocityStep(int r, int np);
    /// A regulating pass: the force to aim at, needF, from the forecast and the speed against the target.
    void _decideNeedF(int np, int r);
    void _invalidateForecast();
    /// One pass of the decision. @return whether the speed met the forecast and the search runs again
    bool _velocityPass(double oldC, int balancing, int& fl, int& n);
    /// At the target: the balancing force. @return whether the decision ends here
    bool _holdsAtTarget(double oldC, int balancing);
    void _searchNeedF(double oldC, int balancing, int& fl, int& n);
    bool _forecastMet(int& fl);
    /// The grade look-ahead, the balancing force where no plan runs, and the limits.
    void _settleNeedF(int balancing, int fl);
    void _lowerAboveTarget();

    TrInputs& _in;
    TrSettings _s;
    void (*_resetHook)() = nullptr;

public:
    // State, named as the regulator's log lines name it. Forces N per mover unless said.
    int setOUT = -1;
    int setOP = 0;
    int nSect = 0;
    TrDeltaDefaults dfltDelta{25, 25, 25, 200, 0};
    int dIstep = 25;
    int maxDelta = 100;
    int minF = 0, maxF = 0, curF = 0, setF = 0;
    int boksF = -1;
    int minOutF = 0;
    int prevMaxF = -1;
    int tFa = 0;   ///< N for the train
    int F0 = -2;   ///< N for the locomotive; -1 in velocity mode
    int MaxF = 0;  ///< N for the locomotive
    int ldF = 0, ndF = 0;
    int needF = -1;
    int Fup = -1, Fdn = -1;
    int prevTFa = -1;
    int p_st = 0;
    int side = -1;
    int st = 0, pst = 0;
    int nMover = 0;
    int Vpm = 0;
    int simF = 0;
    int gtV0 = 0;
    int nw_ret = -1;
    int FR = -5;
    int fst1 = 0;
    int NP = 0;
    int dOUT = 0;
    int simOUT = 0;
    int nudgeF = 6, seeUpF = 16, tolF = 12;
    bool heavy = false;
    bool maxF_flg = false;
    double mFa = 0.0;
    double Ma = 0.0;  ///< kg per mover
    double in_V0 = -2.0;
    double curV = -1.0;
    double prevV0 = 0.0;
    double prevV = -1.0;
    double calcV0 = -1.0;
    double stopT_1 = 0.0, stopT_2 = 0.5;
    double curA = 0.0;
    double a1 = 1000.0, a2 = 1000.0;
    double W = 0.0;
    double tStop1 = 0.0, tStop2 = 0.0;
    double tNeedF = 0.0;
    int code = 3;
    TR_out out{0.0, 0, 3};
    // Start and assembly.
    bool starting = false;
    bool assembling = false;
    int startF = 0;
    double startA = 0.0;
    int flg = 0;
    double tStart = 0.0, tStart2 = 0.0;
    int startSec = -1, sobrSec = -1;
    int F150 = 0;
    int Fhill = -1;  ///< negative: the device reset has not run since the last base reset
    // Stepping.
    int count = 0;
    int stepDir = 0;
    // Look-ahead.
    int hillAhead = 0;
    // Device side.
    int minI = 0;
    int maxI = 1200;
    int curI = -1;
    int saveOUT = -1;
    int curU = -1;
    int curOP = 0;
    int prevMaxI = -1;
    double tOP = 0.0;
};

/// The variant of the 2ZI5D: OUT is the armature current per motor, OP the field-weakening stage.
class TR_regulator2ZI5D final : public TR_regulator {
public:
    using TR_regulator::TR_regulator;

    void CurFtoMaxF() override;
    void addWait(int dI) override;
    int decF(int delta, int F) override;
    int incF(int delta, int F) override;
    double see_time_Fp(int fromF, int toF, int limF, int delta) override;
    double see_time_Fm(int fromF, int toF, int delta) override;
    bool isOverU() override;
    int get_cur_OUT() override;
    void resultOUT() override;
    int getMaxF(double kmh, int OP) override;
    int OUTtoF(int OUT) override;
    bool get_data() override;
    int FdnStep() override;
    int FupStep() override;
    int maxFatV(double v) override;
    void reset() override;

    /// Reads "reg_traction" with the defaults of this variant.
    void readSettings(const CIniFile& ini);
    static constexpr int maxOP() { return 3; }

    int tune_Ip(int aim, int dI, int max_I);
    int tune_Im(int aim, int dI);
    int get_time_count(int dI);

private:
    int _stepSize(int F, int cur, bool up);
    int _window(int current) const;  ///< ldF before the factor delta_min
};

/// The handle through which the generic regulator and the screen reach the one regulator.
class TR_handle {
public:
    explicit TR_handle(TrInputs& inputs) : _regulator(inputs) {}
    /// The mode choice: force mode from 200 km/h on (a = tFa, b = F0), velocity mode for 0..120 km/h (a = tFa,
    /// b = MaxF), otherwise no output. A task that is no number is a stop request; a force sum that is no number
    /// skips the step and repeats the last answer.
    TR_out regulate(double a, double b, double V, double c);
    void readSettings(const CIniFile& ini);
    /// Reads, resp. writes, the main settings; writing asks for a delayed save.
    void readSettings();
    void writeSettings();
    TrParams getParams() const;
    void setParams(const TrParams& params);
    TR_regulator2ZI5D& regulator() { return _regulator; }

private:
    TR_regulator2ZI5D _regulator;
};

/// The process-wide regulator over the system's inputs, built on first use.
TR_handle& theTRregulator();

}  // namespace condevs
