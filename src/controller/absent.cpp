// The neutral-section monitor, the EKS controller and the informer are not built yet: no neutral section is watched
// and neither task exists. The file goes when they come.
#include "controller/logic/driving_logic.h"
#include "facades/controller.h"

namespace controller {

bool isNeutralSectionPassing() {
    return false;
}
void resetNeutralSectionMonitor() {}
void startNSecMonitor() {}
void stopNSecMonitor() {}

namespace nsec {
bool isNearSection() {
    return false;
}
}  // namespace nsec

}  // namespace controller

namespace controller_eks {
void create() {}
void start() {}
void setActive(bool) {}
void stop() {}
}  // namespace controller_eks

namespace informer {
void create(IProcessListener*) {}
void start() {}
void setActive(bool) {}
void destroy() {}
}  // namespace informer
