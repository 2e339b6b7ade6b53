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

}  // namespace integrator

// No motion model: no process, no corrector, no integrator, a level track and an empty consist.
namespace integrator {
void startOfl() {}
void stopOfl() {}
void createCorrector() {}
void destroyCorrector() {}
void destroy() {}
double trainForceSumSingle(double, double, bool) {
    return 0.0;
}
bool IsNotClimb(double, double) {
    return false;
}
double uklonResistence(double) {
    return 0.0;
}
}  // namespace integrator

// No corrector to tell.
namespace corrector {
void onCoordChanged() {}
}  // namespace corrector
