// The motion model is not built yet: these answer as a model with no integrator and empty trains. The file goes
// when the motion model comes.
#include "facades/integrator.h"

namespace integrator {

void construct() {}
bool recalcCurves(double, double) {
    return false;
}
bool rebuild(bool) {
    return false;
}

os::CMutex& lock() {
    static os::CMutex mutex("Intergator");
    return mutex;
}

double trainMass(TrainKind) {
    return 0.0;
}
double trainLength(TrainKind) {
    return 0.0;
}
double trainConsistLength(TrainKind) {
    return 0.0;
}
unsigned trainCoachCount(TrainKind) {
    return 0;
}
bool loadTrain(TrainKind) {
    return false;
}
bool saveTrain(TrainKind) {
    return false;
}
void adaptRtTrain() {}

}  // namespace integrator
