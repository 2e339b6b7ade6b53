// The units of distributed traction beyond the connection, the command channel and the communicators are not built
// yet: these answer as distributed traction that is switched off, with no partner. The file goes when they come.
#include "facades/rt.h"
#include "kernel/util/cp1251.h"
#include "rt/communicators/rt_units.h"

namespace rt {

void commandTractor(const tractor::CComand&) {}
void commandForce(double, double) {}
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

// The partner's state records hold their reset values until a first message arrives.
double remotePers() {
    return 0.0;
}
double remotePlin() {
    return 0.0;
}
double remoteTraction() {
    return 0.0;
}
bool isRemoteAutoDrive() {
    return false;
}
bool isRemotePneumoState4() {
    return true;
}
bool isRemoteNotBraking() {
    return true;
}
bool hasRemoteSulCause() {
    return false;
}
int remoteSulCause() {
    return 0;
}
bool isRemoteTractionOff() {
    return true;
}

double masterVLim() {
    return 0.0;
}
int masterAlsnLight() {
    return 0;
}
bool isMasterAutoDrive() {
    return false;
}
bool isMasterManual() {
    return true;
}
bool isMasterPneumoState4() {
    return true;
}
bool isMasterNotBraking() {
    return true;
}
bool isMasterTractionOff() {
    return true;
}

int remotePneumo() {
    return 4;
}
// The partner's record holds electric scheme state 3 from its reset; with distributed traction off the answer is 0.
int remoteSchemeCurrentState() {
    constexpr int kResetSchemeState = 3;
    return isOff() ? 0 : kResetSchemeState;
}
bool isRemotePcylHigh() {
    return false;
}
bool isRemoteEmergency() {
    return false;
}
bool isRemoteWheelSlip() {
    return false;
}

// The texts of the reset records: a slave that neither drives nor pulls, and a master command without force.
std::string slaveStateText() {
    return std::string("[пассив]"_cp);
}
std::string masterCommandText() {
    return std::string("выб"_cp);
}
bool isBrakeCommandPending() {
    return false;
}
bool isReleasePending() {
    return false;
}

}  // namespace rt

// Without the control-command queue and remote pneumatic braking nothing is queued and no brake command is in work.
namespace rt {
bool hasFreshNewControlCommand() {
    return false;
}
bool hasFreshControlCommand() {
    return false;
}
bool isPneumoMasterBusy() {
    return false;
}
bool isPneumoMasterWaitingForRelease() {
    return false;
}
}  // namespace rt
