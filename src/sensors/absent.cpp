// Positioning is not built yet: the coordinate corrections at signals and by impulse, the GPS manager and the GPS
// correction answer as they do when switched off (no fix, no correction, a jump refused). The file goes when
// positioning comes.
#include "facades/sensors.h"
#include "sensors/sensors.h"

namespace sensors {

namespace dps {
bool jumpToNearestTrafficLight() {
    return false;
}
void coordCorrectionImpuls() {}
}  // namespace dps

namespace gps {
Fix data() {
    return {};
}
void setCorrectionOn(bool) {}
}  // namespace gps

}  // namespace sensors

namespace gpscorr {
void init() {}
void readSettings() {}
}  // namespace gpscorr
