// The start of distributed traction: the units join the communicator of the role and the connection in a fixed
// order (a receiver is offered each message in the order of registration), then the links start, the channels get
// their links from the settings, and the connection's task starts.
#include <iostream>

#include "controller/settings/controller_settings.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "rt/communicators/communicator.h"
#include "rt/connection/connection.h"
#include "rt/counters/recv_counter.h"
#include "rt/counters/sent_counter.h"
#include "rt/remote_control/cmd_delay.h"
#include "rt/remote_control/control_cmd_queue.h"
#include "rt/remote_control/pneumo_master.h"
#include "rt/remote_control/pneumo_slave.h"
#include "rt/role.h"
#include "rt/route_transfer/route_transfer.h"

namespace rt {

namespace {

// The units of both roles; each registration chooses the side of the role.
void registerUnits(CRTCommunicator& current) {
    if (isMaster())
        CRTControlCmdQueue::instance().start();
    else
        CRTCmdDelay::instance().start();
    links::attachSyncManagers(current);
    links::registerEmulatorUnit(current);
    links::registerTrainUnit(current);
    links::registerRouteUnits(current);
    links::registerTimeUnit(current);
    links::registerCoordUnit(current);
    links::registerMaxVlimUnit(current);
    links::registerNextVlimUnit(current);
    links::registerVelocityUnit(current);
    links::registerSautDbZeroUnit(current);
    CRTMsgCntrSent::registerParams();
    CRTMsgCntrRecv::registerParams();
    links::registerTractInfoUnit(current);
    links::registerSetpointUnits(current);
    links::registerSetpointEditUnit(current);
    registerRouteTransfer(current);
    links::registerCurrentsUnits(current);
    links::registerPressureInfoUnit(current);
    links::registerRouteLoadInfoUnit(current);
    links::registerFailuresUnit(current);
    links::registerDebugCommandUnits(current);
}

void startLinks(CRTCommunicator& current) {
    for (const links::LinkId id : links::kStartOrder) links::linkById(static_cast<int>(id)).start();
    for (int channel = 1; channel <= 2; ++channel)
        current.setChannelLink(links::linkById(controller::rtChannelComDev(channel)), channel);
    requireChannelPorts();
}

}  // namespace

void start() {
    CRTCommunicator* current = communicator();
    if (current == nullptr) {
        // The role restoration chooses the communicator; without it no unit has anywhere to register.
        logs::get(logs::Rt) << logs::Error << "RT start without a restored role: nothing started" << std::endl;
        return;
    }
    // The system starts once; a second start would start the links, the tasks and the connection again.
    static bool started = false;
    if (started) {
        logs::get(logs::Rt) << logs::Warn << "RT already started" << std::endl;
        return;
    }
    started = true;
    registerUnits(*current);
    CRTConnection::instance().setCouplingKind(CRTConnection::kDistributedTraction);
    startLinks(*current);
    if (isMaster())
        CRtPneumoMaster::instance().start();
    else
        CRtPneumoSlave::instance().start();
    if (isSlave()) CRTCmdDelay::instance().startTask();
    CRTConnection::instance().start();
    startRouteManager();
}

}  // namespace rt
