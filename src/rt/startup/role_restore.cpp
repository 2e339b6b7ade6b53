// The restoring of the role, which chooses and starts the communicator of the role, and the stop of distributed
// traction, which joins every task it started.
#include "facades/integrator.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "kernel/error.h"
#include "kernel/serial/com_port.h"
#include "kernel/util/cp1251.h"
#include "rt/communicators/master_communicator.h"
#include "rt/communicators/slave_communicator.h"
#include "rt/connection/connection.h"
#include "rt/messages/train_make_up.h"
#include "rt/remote_control/cmd_delay.h"
#include "rt/remote_control/control_cmd_queue.h"
#include "rt/remote_control/dp_manual.h"
#include "rt/remote_control/pneumo_master.h"
#include "rt/remote_control/pneumo_slave.h"
#include "rt/role.h"
#include "rt/route_transfer/route_transfer.h"

namespace rt {

namespace {
enum RestoredMode : int { kModeOff = 1, kModeMaster = 2, kModeSlave = 3 };
}  // namespace

int knownMode(int mode) {
    return mode >= kModeOff && mode <= kModeSlave ? mode : kModeOff;
}

// The second argument tells a restoring after a restart from the driver's choice; both restore alike.
void restoreMode(int mode, bool) {
    switch (mode) {
        case kModeOff:
            setOff();
            break;
        case kModeMaster:
            setMaster();
            setCommunicator(&CRTMasterCommunicator::instance());
            CRTMasterCommunicator::instance().start();
            break;
        case kModeSlave:
            setSlave();
            setCommunicator(&CRTSlaveCommunicator::instance());
            CRTSlaveCommunicator::instance().start();
            break;
        default:
            throw kernel::Error(std::string("Попытка восстановиться в неизвестном режиме"_cp));
    }
    if (isOff()) return;
    initTrainRTRoles();
    loadTrainRT();
    if (isMaster()) {
        integrator::loadTrain(integrator::TrainKind::Rt);
        integrator::adaptRtTrain();
    }
    requestAllSync();
}

void stop() {
    stopRouteManager();
    CRTControlCmdQueue::instance().shutdown();
    CRTCmdDelay::instance().shutdown();
    CRtPneumoMaster::instance().shutdown();
    CRtPneumoSlave::instance().shutdown();
    DPManual::instance().shutdown();
    CRTMasterCommunicator::instance().shutdown();
    CRTSlaveCommunicator::instance().shutdown();
    links::stopLinks();
    // The channels' devices (a datagram device runs a task of its own) close while the platform is still there.
    channelPort(1).close();
    channelPort(2).close();
    CRTConnection::instance().shutdown();
}

}  // namespace rt
