#pragma once
/// What the route database asks of the motion model: a new motion integrator after each route change, the
/// recomputation of its speed curves, its lock, and the trains it models (the own locomotive's train and the train of
/// a distributed-traction master). The integrator's lock "Intergator" guards its curves and is taken before the route
/// database's speed-limit lock; the trains guard their own consists. Any thread may call.
#include <cstdint>

#include "kelvo/api.h"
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
KELVO_API double uklonResistence(double x);
/// The grade and resistance forces on the own locomotive's train at x, m, and speed v, m/s: N for the whole train,
/// positive when they push it forward; 0 while no motion model is set up.
KELVO_API double trainForceSumSingle(double x, double v, bool flag);
/// No climb of 150 or more (profile gradient units) at x, x − 50 m and x + 50 m; for a length above 0 one position
/// every 100 m up to x + length that passes is enough. False for a negative length.
KELVO_API bool IsNotClimb(double x, double length);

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
    virtual void onTrainChanged(double mass) = 0;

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
KELVO_API void calculateProfileFractureUnderTrain(double x, double& fracture, double& uklon, double& headOnHill);
}  // namespace pdinamic
