#pragma once
/// What the route database asks of the motion model: a new motion integrator after each route change, the
/// recomputation of its speed curves, its lock, and the trains it models (the own locomotive's train and the train of
/// a distributed-traction master). The integrator's lock "Intergator" guards its curves and is taken before the route
/// database's speed-limit lock; the trains guard their own consists. Any thread may call.
#include <cstdint>

#include "kernel/sync/mutex.h"

namespace integrator {

/// Builds a new motion integrator over the current route, replacing the old one.
void construct();
/// Recomputes the speed-limit curves between two coordinates, m. @return false when there is no integrator, it is
/// busy with its own start, or not yet built
bool recalcCurves(double from, double to);
/// Rebuilds the train-dependent tables, then resets the curves. @return true when an integrator did it
bool rebuild(bool flag);
/// The integrator's lock, labelled "Intergator".
os::CMutex& lock();

/// The trains of the model.
enum class TrainKind : int {
    Single = 0,  ///< the own locomotive's train, file "Train.dat"
    Rt = 1,      ///< the train of the distributed-traction master
};
double trainMass(TrainKind kind);           ///< kg
double trainLength(TrainKind kind);         ///< m, locomotive and consist
double trainConsistLength(TrainKind kind);  ///< m
unsigned trainCoachCount(TrainKind kind);
/// The train's speed-limit category: limits of wagon category t apply to trains of category t or higher.
int trainVlimCategory(TrainKind kind);
/// Reads a train file (load mode 0 at start-up). @return false when the file could not be read
bool loadTrain(TrainKind kind);
/// Writes a train file. @return false when it could not be written
bool saveTrain(TrainKind kind);
/// Enlarges the distributed-traction train to cover the own train when it is smaller.
void adaptRtTrain();

}  // namespace integrator

// What the system process, the host interface and the open-system records ask of the motion model.
namespace integrator {
/// The process "IntegratorOfl": started at start-up; `stopOfl` stops and joins it.
void startOfl();
void stopOfl();
/// Creates and starts the corrector task; `destroyCorrector` terminates and deletes it.
void createCorrector();
void destroyCorrector();
/// Destroys the motion integrator when it exists.
void destroy();
/// The gradient resistance at x, m, per unit of train weight.
double uklonResistence(double x);
/// The grade and resistance forces on the own locomotive's train at x, m, and speed v, m/s: N for the whole train,
/// positive when they push it forward; 0 while no motion model is set up.
double trainForceSumSingle(double x, double v, bool flag);
/// No climb of 150 or more (profile gradient units) at x, x − 50 m and x + 50 m; for a length above 0 one position
/// every 100 m up to x + length that passes is enough. False without an integrator.
bool IsNotClimb(double x, double length);

/// One coach of a train; `exists` false for an index without a coach.
struct CoachInfo {
    bool exists = false;
    std::int32_t type = 0;
    double weight = 0.0;  ///< kg, the empty weight of the type plus the load
    double load = 0.0;    ///< kg
};
CoachInfo trainCoach(TrainKind kind, unsigned index);

/// Told with the train's mass, kg, whenever a train is saved, in the saving thread. Not owned.
class ITrainListener {
public:
    virtual void onTrainSaved(double mass) = 0;

protected:
    ~ITrainListener() = default;
};
void addTrainListener(TrainKind kind, ITrainListener* listener);
}  // namespace integrator

namespace ftcont {
/// Fills the traction characteristics; reports its own failure.
void init();
}  // namespace ftcont

namespace pdinamic {
/// The profile under the train whose head is at x, m: the fracture, the slope and the head-on-hill value.
void calculateProfileFractureUnderTrain(double x, double& fracture, double& uklon, double& headOnHill);
}  // namespace pdinamic

// What traction control asks of the motion model: the speed curves, the profile checks, the expected acceleration
// and motion forecasts. Each runs under the integrator's lock; without an integrator each answers its neutral value
// (0, false, a zero point, a zero forecast record).
namespace si {
/// A point of a run: coordinate along the route and velocity.
struct xv {
    double x = 0.0;  ///< m
    double v = 0.0;  ///< m/s
};
}  // namespace si

namespace integrator {
double getVelLims(double x);      ///< m/s, the speed limit in force at x
double getVelLimBrake(double x);  ///< m/s, the braking curve at x
double getVelLimVybeg(double x);  ///< m/s, the coasting curve at x
bool IsVelLimBrakeGorizont(double x);
bool IsVelLimVybegNull(double x);
/// The coordinate, m, where a walk from (x, v) along the braking curve's grid stops; x when it does not move.
double traceBrakeCurve(double x, double v);
/// The lowest point of the speed curves forward of x.
si::xv getMinVel(double x);
/// m, the look-ahead of the profile-fracture check at a speed, m/s.
double fractureLookAhead(double v);
/// 0 when no profile fracture lies within the distance, m, ahead of x.
int maxProfileFractureAhead(double x, double distance);
/// m/s², the acceleration from the external forces at (x, v).
double trainAccelSum(double x, double v, bool flag);
/// m/s², the same with the traction that an armature current, A, gives, capped by a force, N.
double trainAccelSum(double x, double v, double current, double maxForce, int unused, bool flag);

/// The task of one forecast: where it starts and when it ends.
struct ProbegTask {
    enum EndKind : std::int32_t { probeg_end_time = 0, probeg_end_coord = 1, probeg_end_none = 2 };
    ProbegTask(double x_, double v_, std::int32_t direction_) : direction(direction_), x(x_), v(v_) {}
    /// Ends after t, s.
    ProbegTask& setDT(double t) {
        endKind = probeg_end_time;
        endValue = t;
        return *this;
    }
    /// Ends at the coordinate x2, m.
    ProbegTask& setX2(double x2) {
        endKind = probeg_end_coord;
        endValue = x2;
        return *this;
    }
    std::int32_t endKind = probeg_end_none;
    double endValue = 0.0;
    std::int32_t direction = 0;  ///< 0 forward
    double x = 0.0;
    double v = 0.0;
};
constexpr std::int32_t probeg_forward = 0;

/// What acts on the train during a forecast.
struct ProbegForceSource {
    enum Kind : std::int32_t { probeg_fs_none = 0, probeg_fs_traction = 2 };
    /// Coasting.
    ProbegForceSource() = default;
    /// Traction from an armature-current set-point, A, capped by a force, N.
    ProbegForceSource(double current, double maxForce)
        : kind(probeg_fs_traction), tractionCurrent(current), tractionMaxForce(maxForce) {}
    std::int32_t kind = probeg_fs_none;
    double tractionCurrent = 0.0;
    double tractionMaxForce = 0.0;
};

/// When a forecast stops early: kind 0 at standstill, 1 also above the braking curve.
struct ProbegLimitations {
    enum Kind : std::int32_t { probeg_lim_stop = 0, probeg_lim_brake = 1 };
    /// An upper bound of 0 becomes the configured maximum velocity.
    ProbegLimitations(std::int32_t kind, double lower, double upper);
    std::int32_t kind = probeg_lim_brake;
    double vmin = 0.0;
    double vmax = 0.0;
};

/// How a forecast went.
struct ProbegResult {
    enum Result : std::int32_t { probeg_res_ok = 0, probeg_res_upper = 1, probeg_res_lower = 2, probeg_res_idle = 3 };
    si::xv begin;
    si::xv end;
    double time = 0.0;  ///< s
    std::int32_t result = probeg_res_ok;
};

/// A forecast of the train's motion from the task's start under one force source.
ProbegResult probeg(const ProbegTask& task, const ProbegForceSource& force, const ProbegLimitations& limits);
}  // namespace integrator

// What the automatic driving controller asks of the motion-model corrector.
namespace corrector {
/// Tells the corrector, when it exists, that the train's coordinate was set.
void onCoordChanged();
}  // namespace corrector
