// The partner's state as the rest of the system reads it: the slave's last state message on the master, the
// master's on a slave, and the values that the synchronisation receivers keep; and the short texts that the cab
// screens show of it. Each value is a copy taken under its owner's lock; nothing here holds a lock of its own.

#include "facades/links.h"
#include "facades/rt.h"
#include "rt/communicators/master_communicator.h"
#include "rt/communicators/slave_communicator.h"
#include "rt/remote_control/partner_texts.h"
#include "rt/route_transfer/route_manager.h"

namespace rt {

namespace {

CRTSlaveState slave() {
    return CRTMasterCommunicator::instance().partnerState();
}
CRTMasterState master() {
    return CRTSlaveCommunicator::instance().partnerState();
}

/// 0 or below; a value that is not a number is neither.
bool isOff(double force) {
    return force <= 0.0;
}

}  // namespace

double remotePers() {
    return slave().Pers;
}
double remotePlin() {
    return slave().Plin;
}
double remoteTraction() {
    return slave().tb.tractn;
}
bool isRemoteAutoDrive() {
    return slave().main.a;
}
bool isRemotePneumoState4() {
    return slave().tb.pneumo.state == condevs::PneumoBrkState::Running;
}
bool isRemoteNotBraking() {
    return !slave().main.brk;
}
bool hasRemoteSulCause() {
    return slave().cause != 0;
}
int remoteSulCause() {
    return static_cast<int>(slave().cause);
}
bool isRemoteTractionOff() {
    return isOff(slave().tb.tractn);
}

double masterVLim() {
    return master().vlim;
}
int masterAlsnLight() {
    return static_cast<int>(master().light);
}
bool isMasterAutoDrive() {
    return master().main.a;
}
bool isMasterManual() {
    return !master().main.a;
}
bool isMasterPneumoState4() {
    return master().tb.pneumo.state == condevs::PneumoBrkState::Running;
}
bool isMasterNotBraking() {
    return !master().main.brk;
}
bool isMasterTractionOff() {
    return isOff(remoteTractForce());
}

int remotePneumo() {
    if (isMaster()) return static_cast<int>(slave().tb.pneumo.state);
    if (isSlave()) return static_cast<int>(master().tb.pneumo.state);
    return static_cast<int>(condevs::PneumoBrkState::Running);
}
int remoteSchemeCurrentState() {
    if (isMaster()) return slave().tb.scheme;
    if (isSlave()) return master().tb.scheme;
    return 0;
}
bool isRemotePcylHigh() {
    if (isMaster()) return slave().pcyl;
    if (isSlave()) return links::isPartnerCylinderFilled();
    return false;
}
bool isRemoteEmergency() {
    if (isMaster()) return slave().main.emcy;
    if (isSlave()) return master().main.emcy;
    return false;
}
bool isRemoteWheelSlip() {
    if (isMaster()) return slave().main.wslp;
    if (isSlave()) return master().main.wslp;
    return false;
}

std::string slaveStateText() {
    return slaveStateText(slave());
}
std::string masterCommandText() {
    return masterCommandText(master(), remoteTractForce(), links::isPartnerCylinderFilled());
}

std::string routeManagerStatusText() {
    return CRtRouteMgr::instance().getStatusText();
}

std::string syncActivityText() {
    return syncActivityText(false);
}
std::string syncActivityTextWithRoute() {
    return syncActivityText(true);
}

}  // namespace rt
