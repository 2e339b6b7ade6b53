// Remote pneumatic braking and the manual control of the slave are not built yet: these answer as distributed
// traction that is switched off, with no partner. The file goes when they come.
#include "facades/rt.h"
#include "rt/communicators/rt_units.h"

namespace rt {

void commandBrakes(condevs::PneumoCmd) {}
void cancelBrakesRelease() {}

bool isManualControl() {
    return false;
}

ui::Sound causeSound(int cause) {
    switch (cause) {
        case 5:
            return ui::Sound::BrakeLineSignal;
        case 6:
            return ui::Sound::LowBrakeLinePressure;
        case 7:
            return ui::Sound::DriverIntervention;
        case 9:
            return ui::Sound::CircuitsOff;
        case 10:
            return ui::Sound::NoCabSignal;
        default:
            return ui::Sound::Attention;
    }
}

bool isBrakeCommandPending() {
    return false;
}
bool isReleasePending() {
    return false;
}

}  // namespace rt

// Without remote pneumatic braking no brake command is in work.
namespace rt {
bool isPneumoMasterBusy() {
    return false;
}
bool isPneumoMasterWaitingForRelease() {
    return false;
}
}  // namespace rt
