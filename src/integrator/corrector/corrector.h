#pragma once
/// The corrector of the motion model. While the train coasts it compares the real speed with the speed that a
/// coasting forecast from the same start predicts, turns the difference into an estimate of the coasting-resistance
/// coefficient Kv, keeps the last 30 estimates in a window and writes the window's mean into the integrator when it
/// departs enough from the coefficient in use. It also keeps the estimates of the brake coefficient that the brake
/// director hands it, and writes the run log "r_calc.log" and the correction log "correct.log".
///
/// One process "Corrector" with its own thread, one step a second. `_guard` guards the state and the windows; it is
/// taken before the integrator's lock, and only after every neighbour has been read: the brake director calls in here
/// while it holds its own lock. The integrator's coefficients and the curve recomputation are written after `_guard`
/// is released.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "kernel/process/process.h"
#include "kernel/sync/critical_section.h"
#include "kernel/sync/event.h"
#include "kernel/util/xv.h"

class Corrector final : public LoopProcess {
public:
    static constexpr std::size_t kWindowSize = 30;

    /// The last accepted samples of one coefficient, newest first; 0.0 marks an empty place.
    struct CoefWindow {
        double mean = 1.0;  ///< of the non-zero samples; 1.0 while there is none
        std::array<double, kWindowSize> samples{};
        double spread = 1.0;  ///< 1.0 while fewer than 3 samples are non-zero
        double upperFactor = 2.5;
        double lowerFactor = 0.04;

        /// Rejects (false, unchanged) a sample that is not a finite number, is negative, or lies above
        /// upperFactor × mean or below lowerFactor × mean.
        bool add(double s);
    };

    enum class State : std::int32_t {
        Idle = 0,       ///< waiting for coasting
        Settling = 1,   ///< coasting has begun; waiting the settling time
        Measuring = 2,  ///< the start point is fixed; the motion since then is compared with a forecast
    };

    /// What a step reads of its neighbours, before it takes the lock.
    struct Inputs {
        double t = 0.0;     ///< program time, s
        double x = 0.0;     ///< m
        double v = 0.0;     ///< m/s
        double pcyl = 0.0;  ///< Pa
        double pers = 0.0;  ///< Pa
        bool automatic = false;
        bool directorBraking = false;
        bool shunting = false;
        bool rtSlave = false;
        bool partnerCoasting = true;  ///< the partner's state is coasting, or distributed traction is off
        bool tractionFree = true;
        double iMax = 0.0;                    ///< A
        double iarmMax = 0.0;                 ///< A
        int valve = 0;                        ///< brake-valve position
        bool runLogMode = false;              ///< the user-interface mode asks for the run log
        bool follower = false;                ///< this train follows another in a virtual coupling
        double kv = 1.0, kt = 1.0, kb = 1.0;  ///< the integrator's coefficients in use
        std::string runLine;                  ///< the run-log data line for this step
    };

    /// What a step asks of the integrator after the lock is released.
    struct Outcome {
        bool sampleAccepted = false;
        bool writeKv = false;
        double kv = 1.0;
        bool recalcCurves = false;
    };

    static constexpr double kSettleTime = 15.0;      // s of coasting before a measurement
    static constexpr double kMinMeasureTime = 50.0;  // s: shorter measurements give no estimate
    static constexpr double kMaxMeasureTime = 90.0;  // s
    static constexpr double kMinSpeed = 0.0;         // m/s
    static constexpr double kDeadBand = 0.06;

    Corrector();
    ~Corrector() override;

    // The facade's operations on this corrector.
    void reset();
    bool isEnabled();
    /// Off also resets the integrator's coefficients to 1.0 and recomputes the curves.
    void setEnabled(bool on);
    std::string statusText();
    void setLogging(bool on);
    bool isLogging() const { return _logging; }
    bool addBrakeSample(double k);
    double brakeCoefEstimate();

    /// Whether a window's mean replaces the coefficient in use: a consistent window (spread below 0.05) always,
    /// another only when its mean lies outside [current − 0.06, current + 0.12].
    static bool needsUpdate(const CoefWindow& w, double current);

    /// Reads the neighbours for a step now.
    static Inputs readInputs();
    /// One step on given inputs (the step of the thread without its pause); applies its outcome.
    Outcome step(const Inputs& in);

    // For the screens and tests, under the lock.
    State state();
    CoefWindow coastWindow();
    CoefWindow brakeWindow();

protected:
    void code() override;

private:
    Outcome _step(const Inputs& in);
    static void _apply(const Outcome& outcome);
    void _startMeasurement(State s, double t, si::xv p);
    void _resetMeasurement();
    void _seedWindows(const Inputs& in);
    static bool _isCoasting(const Inputs& in);
    static bool _isBrakeApplied(const Inputs& in);
    bool _isJump(si::xv p) const;
    double _estimateCoefVybeg(double t, si::xv p);
    bool _writeCorrectionLog(bool withHeader, double t);
    void _writeRunLine(const Inputs& in);
    std::string _stateText(double t) const;
    std::string _windowRow(std::size_t i, double t) const;
    std::string _correctionLine(double t) const;

    State _state = State::Idle;
    os::CEvent _tick;
    os::CCriticalSection _guard;
    bool _enabled = true;
    double _coastEstimate = 0.0;
    double _coastSpeedError = 0.0;  // m/s
    std::atomic<bool> _logging{false};
    double _stateStart = 0.0;
    si::xv _startPoint;
    si::xv _lastPoint;
    CoefWindow _coastWindow;
    CoefWindow _tractionWindow;
    CoefWindow _brakeWindow;
    bool _firstRunLine = true;
    bool _runGap = false;
};

namespace corrector {
/// Creates and starts the corrector when none exists. @return it, or null when it could not be created
Corrector* start();
/// Stops and deletes the corrector.
void destroy();
/// Abandons the measurement in progress (the coordinate was changed).
void reset();
bool isEnabled();  ///< false without a corrector
void setEnabled(bool on);
std::string statusText();  ///< "Корректор \nне запущен" without a corrector
void setLogging(bool on);
bool isLogging();  ///< false without a corrector
/// Offers a brake-coefficient estimate to the brake window. @return accepted; false without a corrector
bool addBrakeSample(double k);
double brakeCoefEstimate();  ///< the brake window's mean; 0.0 without a corrector
}  // namespace corrector
