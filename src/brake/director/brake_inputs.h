#pragma once
/// What the brake director, its decision logic and the electric brake read of the running system and what they
/// command: the train's position and speed and the other sensors, the controller's switches and brake settings, the
/// electric-brake parameters, the pneumatic brake controller, the traction device, the command exchange with the
/// locomotive control system, the route and the motion model with its forecasts, and the driver's display. The
/// running system gives `systemBrakeInputs()`; tests give their own.
///
/// Each call runs in its caller's thread and takes the locks of the part it reads (the pneumatic brake controller's,
/// the integrator's, the sensors'); none calls back into braking.
#include <cmath>
#include <string>
#include <string_view>

#include "facades/controller.h"

namespace brake {

/// A point of a motion: coordinate and speed.
struct Point {
    double x = 0.0;  ///< m
    double v = 0.0;  ///< m/s
};

/// One forecast of the train's motion from a point, forward.
struct Run {
    enum class End {
        Time,        ///< after `endValue` seconds
        Coordinate,  ///< at the coordinate `endValue`
    };
    enum class Force {
        Coast,           ///< no force
        ElectroFull,     ///< the electric brake at the full force of its characteristic for the speed
        ElectroPresent,  ///< the electric brake at its present measured force, limited by the characteristic
        Pneumo,          ///< a pneumatic step of depth `dP`, acting `t0` s at the start and held `T` s in all
        ElectroPT,       ///< the electric brake of the brake-position table
        ElectroMin,      ///< the least electric-brake force
    };
    /// When the forecast ends early, values kept.
    enum class Limit : int {
        Stop = 0,        ///< at standstill (reason 2)
        BrakeCurve = 1,  ///< also above the braking curve (reason 1)
        Band = 3,        ///< at or above the lower of the braking curve and `upper` (1), at or below `lower` (2)
    };

    Point from;
    End end = End::Time;
    double endValue = 0.0;  ///< s or m
    Force force = Force::Coast;
    double dP = 0.0;  ///< Pa below the charging pressure
    double t0 = 0.0;  ///< s
    double T = 0.0;   ///< s
    Limit limit = Limit::Stop;
    double lower = 0.0;  ///< m/s
    double upper = 0.0;  ///< m/s; 0 stands for the route's maximum speed

    static Run forTime(Point from, double seconds) { return {from, End::Time, seconds}; }
    static Run toCoordinate(Point from, double x2) { return {from, End::Coordinate, x2}; }
    Run& by(Force f) {
        force = f;
        return *this;
    }
    Run& pneumo(double depth, double acted, double held) {
        force = Force::Pneumo;
        dP = depth;
        t0 = acted;
        T = held;
        return *this;
    }
    Run& limited(Limit l, double lo = 0.0, double hi = 0.0) {
        limit = l;
        lower = lo;
        upper = hi;
        return *this;
    }
};

/// How a forecast went. The zero record (what answers without a motion model) ends at once, avoiding the limit.
struct RunResult {
    enum Reason : int {
        Reached = 0,  ///< the end condition was met
        Upper = 1,    ///< the upper limit or the braking curve was exceeded
        Lower = 2,    ///< the lower limit was reached or the train stopped
        Idle = 3,     ///< ended before the first step
    };
    Point begin;
    Point end;
    double time = 0.0;        ///< s
    Point minVel;             ///< the point of the lowest speed
    Point maxVel;             ///< the point of the highest speed
    Point brakeCurve;         ///< the first point above the braking curve
    Point vlimReached;        ///< the first point at the speed limit
    bool avoidsLimit = true;  ///< the speed never reached the speed limit
    int reason = Reached;

    /// m/s: distance over time; 0 for a forecast without time.
    double averageVel() const { return time > 0.0 ? std::fabs(end.x - begin.x) / time : 0.0; }
};

/// The electric-brake parameter set as the brake reads it.
struct ElBrake {
    double FtMin = 30000.0;    ///< N
    double FtPT = 35000.0;     ///< N
    double T_PT = 20.0;        ///< s
    double IarmStart = 150.0;  ///< A
    double IfldStart = 300.0;  ///< A
    double V_MIN = 0.1 / 3.6;  ///< m/s
    double V_MAX = 120.0 / 3.6;
};

/// The nearest signal ahead.
struct SignalAhead {
    double x = 0.0;    ///< m
    double vel = 0.0;  ///< m/s, its speed
    int type = 0;
};

/// The nearest neutral section ahead.
struct NeutralSectionAhead {
    double begin = 0.0;  ///< m
    double end = 0.0;    ///< m
    bool found = false;
};

class BrakeInputs {
public:
    virtual ~BrakeInputs() = default;

    // Clock.
    virtual double now() = 0;      ///< s, program time
    virtual double dayTime() = 0;  ///< s since midnight

    // Sensors.
    virtual double x() = 0;  ///< m
    virtual double v() = 0;  ///< m/s
    virtual bool isStopped() = 0;
    virtual double pers() = 0;  ///< Pa, the equalising reservoir
    virtual double pcyl() = 0;  ///< Pa, the brake cylinder of the own section
    virtual int light() = 0;    ///< the cab-signal light, `sensors::alsn::Light`
    virtual bool isPermissiveLight(int light) = 0;
    virtual bool isExitOrEntrySignal(int type) = 0;
    virtual double iarmMax() = 0;    ///< A, the greatest armature current
    virtual double iarmMean() = 0;   ///< A
    virtual double ifld() = 0;       ///< A, motor 1 of the own section
    virtual double ifldMax() = 0;    ///< A
    virtual double fCurRecup() = 0;  ///< N, the present electric-brake force from the motor currents
    virtual double ucat() = 0;       ///< V, the contact line
    virtual bool isMachinistIntervention() = 0;
    virtual bool isInputsEmulation() = 0;  ///< the discrete inputs are emulated

    // The automatic driving controller.
    virtual bool isAuto() = 0;
    virtual bool isEnabledPneumatic() = 0;
    virtual bool isEnabledElectro() = 0;
    virtual bool isEnabledCombo() = 0;
    virtual void setEnabledElectro(bool on) = 0;
    virtual bool isPoUdaleniju() = 0;
    virtual bool isYellowMainTrackMode() = 0;
    virtual double forwardTrainClearTime() = 0;  ///< s
    virtual controller::BrakeSettings brakeSettings() = 0;
    virtual double elBrIarmMax() = 0;  ///< A, "EL_BR_IarmMax"
    virtual ElBrake elBrake() = 0;

    // The traction device and the locomotive control system.
    virtual bool isTractionFree() = 0;
    virtual int bduState() = 0;     ///< the brake unit: 1 braking, 2 lap, 3 release, 4 running position
    virtual int schemeState() = 0;  ///< `condevs::recup::SchemeState`
    virtual bool isControlOn() = 0;
    virtual void controlOff() = 0;
    /// @return 0 accepted, 1..3 the exchange takes no command now
    virtual int setCurrentRecuperation(double ia, double v, double ifld, bool kmh) = 0;
    /// @return 0 stored, 1..4 refused
    virtual int setTraction(double current, int stage) = 0;
    /// Opens a command request of the locomotive control system. @return 0 accepted
    virtual int startRequest() = 0;
    virtual void stopRequest() = 0;

    // The pneumatic brake controller.
    /// @param kind  `condevs::PneumoCmd::Kind`; @param source  `PneumoSource`
    virtual void setPneumoCommand(int kind, double pressure, int source) = 0;
    virtual bool isPneumoFree() = 0;
    virtual bool isAutoBrakeAllowed() = 0;
    virtual double getPzar() = 0;  ///< Pa
    virtual void updatePzar() = 0;
    virtual double perekrRemaining() = 0;      ///< s
    virtual double maxPerekrTime() = 0;        ///< s
    virtual double razradkaTime() = 0;         ///< s
    virtual double zavyshenieTime() = 0;       ///< s
    virtual double fullOtpuskTime() = 0;       ///< s
    virtual double zavyshenieRemaining() = 0;  ///< s
    virtual bool isZavyshenieRecent() = 0;

    // Train, route and distributed traction.
    virtual bool isWeightAbove500t() = 0;
    virtual bool isWeightAbove4500t() = 0;
    virtual double trainMass() = 0;  ///< kg
    virtual int trainAxes() = 0;
    virtual double trainLength() = 0;  ///< m
    virtual bool isRtOff() = 0;
    /// This train follows another in virtual coupling and the data of the train ahead are recent.
    virtual bool isVirtualFollower() = 0;
    virtual SignalAhead signalAhead(double x) = 0;
    virtual NeutralSectionAhead neutralSectionAhead(double x) = 0;
    virtual int grade(double x) = 0;     ///< the profile element's grade at x
    virtual double operatingVLim() = 0;  ///< m/s, the driver's operating speed limit

    // The motion model.
    virtual double velLims(double x) = 0;      ///< m/s, the limit in force
    virtual double velLimBrake(double x) = 0;  ///< m/s, the braking curve
    virtual double velLimVybeg(double x) = 0;  ///< m/s, the coasting curve
    virtual bool isVelLimBrakeFlat(double x) = 0;
    virtual bool isVelLimVybegNull(double x) = 0;
    virtual int velLimBrakeType(double x) = 0;
    virtual int velLimVybegType(double x) = 0;
    virtual std::string velLimVybegTypeText(double x, double v) = 0;
    virtual double pitfall() = 0;                            ///< m/s
    virtual double traceBrakeCurve(double x, double v) = 0;  ///< m
    /// The lowest braking-curve speed over [x, x + length].
    virtual Point minVelLimBrakePoint(double x, double length) = 0;
    virtual bool isNotDescent(double x, double length) = 0;
    virtual double uklonResistence(double x) = 0;
    /// m/s², from the external forces. @param traction  with the running resistance under traction, else coasting
    virtual double trainAccelSum(double x, double v, bool traction) = 0;
    /// N, the grade and resistance forces on the train, positive when they push.
    virtual double trainForceSum(double x, double v) = 0;
    virtual double electrobrakeForce(double ia, double ifld) = 0;  ///< N
    /// N, the grade and resistance forces on the own locomotive's train, positive when they push.
    virtual double trainForceSumSingle(double x, double v) = 0;
    virtual double getCoefBrake() = 0;
    virtual void setCoefBrake(double k) = 0;
    virtual void putCoefBrake(double k) = 0;  ///< to the motion model's corrector
    virtual RunResult probeg(const Run& run) = 0;
    /// A braking with a first step from (x, v) down to vEnd (0: to a stop).
    virtual RunResult brakeVEnd(double x, double v, double vEnd) = 0;
    /// A minimum first step with lap, then release.
    virtual RunResult minPerekrBrake(double x, double v) = 0;

    // The driver's display.
    virtual void play(int sound) = 0;
    virtual void message(std::string_view caption, std::string_view text, int a, int b, int c, int d) = 0;
    virtual int userMode() = 0;

    // The regulators' journal.
    virtual int regulatorLogFlags() = 0;  ///< the traction regulator's "LogFlags"
    virtual void journal(const std::string& line) = 0;
};

BrakeInputs& systemBrakeInputs();

}  // namespace brake
