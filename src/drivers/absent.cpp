// The units that are not built yet: these answer as a driver layer whose link has none of
// them. Each answer goes when its unit comes.
#include "drivers/bhv/bhv_config.h"

namespace driver::bhv {
// No SUTP link: the SUTP unit's start leaves no device.
void startSutpBhv() {}
}  // namespace driver::bhv
