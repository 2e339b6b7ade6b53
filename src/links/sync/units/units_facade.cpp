// The facades' doors to the units: their registration at the start of distributed traction and virtual coupling,
// the marks and queries of facades/links.h, and the values of facades/rt.h that the units keep.
#include "facades/links.h"
#include "facades/rt.h"
#include "links/sync/units/brake_info_sync.h"
#include "links/sync/units/coord_sync.h"
#include "links/sync/units/debug_sync.h"
#include "links/sync/units/failures_sync.h"
#include "links/sync/units/setpoint_edit.h"
#include "links/sync/units/setpoint_sync.h"
#include "links/sync/units/velocity_sync.h"
#include "links/sync/units/vlim_sync.h"
#include "rt/role.h"

namespace links {

// The usual pattern for a one-way unit: one end registers the sender, the other the receiver. With
// neither role nothing is registered.
void registerEmulatorUnit(rt::CRTCommandChannel& communicator) {
    if (rt::isMaster()) CRTEmySender::instance().registerUnit(communicator);
    if (rt::isSlave()) CRTEmyRcv::instance().registerUnit(communicator);
}

void registerCoordUnit(rt::CRTCommandChannel& communicator) {
    if (rt::isMaster()) CRTCoordSender::instance().registerUnit(communicator);
    if (rt::isSlave()) CRTCoordRcv::instance().registerUnit(communicator);
}

void registerMaxVlimUnit(rt::CRTCommandChannel& communicator) {
    if (rt::isMaster()) CRTMaxVlimSender::instance().registerUnit(communicator);
    if (rt::isSlave()) CRTMaxVlimRcv::instance().registerUnit(communicator);
}

void registerNextVlimUnit(rt::CRTCommandChannel& communicator) {
    if (rt::isMaster()) CRTNextVlimSender::instance().registerUnit(communicator);
    if (rt::isSlave()) CRTNextVlimRcv::instance().registerUnit(communicator);
}

// Both velocity units send and receive, so the role picks the side of the exchange here, not the
// direction. velocitySync() must make the same choice, because each unit keeps its own history and
// coefficient.
void registerVelocityUnit(rt::CRTCommandChannel& communicator) {
    if (rt::isMaster()) CRTVelocity2::instance().registerUnit(communicator);
    if (rt::isSlave()) CRTVelocity1::instance().registerUnit(communicator);
}

void registerTractInfoUnit(rt::CRTCommandChannel& communicator) {
    if (rt::isMaster()) CRTTractInfoSender::instance().registerUnit(communicator);
    if (rt::isSlave()) CRTTractInfoRcv::instance().registerUnit(communicator);
}

// The direction is reversed compared with the limits: the slave reports, so it takes the sender
// and the master the receiver.
void registerSetpointUnits(rt::CRTCommandChannel& communicator) {
    if (rt::isMaster()) CRTUstavkiRcv::instance().registerUnit(communicator);
    if (rt::isSlave()) CRTUstavkaSender::instance().registerUnit(communicator);
}

// There is no role test, because each end both reports and listens. The same parameter numbers
// serve both directions without a clash, since the sender adds them to the send manager and the
// receiver to the receive manager.
void registerSetpointUnitsBothWays(rt::CRTCommandChannel& communicator) {
    CRTUstavkaSender::instance().registerUnit(communicator);
    CRTUstavkiRcv::instance().registerUnit(communicator);
}

// The master gets the editor that remoteSetpoint() and setRemoteSetpoint() work on, the slave its
// counterpart.
void registerSetpointEditUnit(rt::CRTCommandChannel& communicator) {
    if (rt::isMaster()) CRTUstEdit::instance().registerUnit(communicator);
    if (rt::isSlave()) CRTUstEditRcv::instance().registerUnit(communicator);
}

// Both ends register both units whatever their role.
void registerCurrentsUnits(rt::CRTCommandChannel& communicator) {
    CRTCurrentsSender::instance().registerUnit(communicator);
    CRTCurrentsRcv::instance().registerUnit(communicator);
}

void registerPressureInfoUnit(rt::CRTCommandChannel& communicator) {
    if (rt::isMaster()) CRTPressureInfoSender::instance().registerUnit(communicator);
    if (rt::isSlave()) CRTPressureInfoRcv::instance().registerUnit(communicator);
}

// As with the set-points, the master registers the receiver and the slave the sender.
void registerFailuresUnit(rt::CRTCommandChannel& communicator) {
    if (rt::isMaster()) CRTFailuresRcv::instance().registerUnit(communicator);
    if (rt::isSlave()) CRTFailuresSender::instance().registerUnit(communicator);
}

void registerDebugCommandUnits(rt::CRTCommandChannel& communicator) {
    CRTDbgCmdSender::instance().registerUnit(communicator);
    CRTDbgCmdRcv::instance().registerUnit(communicator);
}

// One mark covers the running, starting and maximum currents, which travel in one command. The
// force limit is a separate parameter and needs syncTrUst().
void markSetpointsChanged() {
    CRTUstavkaSender::syncIUst();
}

// This ends in a debug log line; nothing is marked for sending.
void syncIUstElBrAsI() {
    CRTUstavkaSender::syncIUstElBrAsI();
}

void onRouteChangedCoordRcv() {
    CRTCoordRcv::needSync();
}

// The result is worked out afresh from this train's own position on each call, so it needs no
// earlier message. Both arguments are overwritten in every case.
void getNextVLim(double& speed, double& x) {
    CRTNextVlimSender::current(speed, x);
}

bool isSetpointEditing() {
    return CRTUstEdit::instance().anyPending();
}

}  // namespace links

namespace rt {

double remoteTractForce() {
    return links::CRTTractInfoRcv::instance().force();
}

double partnerPers() {
    return links::CRTPressureInfoRcv::instance().pers();
}

double partnerPlin() {
    return links::CRTPressureInfoRcv::instance().plin();
}

// The receiver hands out speed and distance as a pair, of which this keeps the speed. A later call
// of partnerNextVLimDistance() may already see a newer command, so the two results need not belong
// together.
double partnerNextVLim() {
    double speed = 0.0, x = 0.0;
    links::CRTNextVlimRcv::instance().get(speed, x);
    return speed;
}

double partnerNextVLimDistance() {
    double speed = 0.0, x = 0.0;
    links::CRTNextVlimRcv::instance().get(speed, x);
    return x;
}

double partnerIarm() {
    return links::CRTCurrentsRcv::instance().armatureCurrent();
}

double partnerIfld() {
    return links::CRTCurrentsRcv::instance().fieldCurrent();
}

// The unit is chosen by the role at the time of the call, not by the role at registration.
double correctedDpsScale() {
    return links::velocitySync().correctedDpsScale();
}

// Only the master has values to edit; elsewhere the answer is 0.0, which callers can't tell from a
// set-point of zero.
double remoteSetpoint(RemoteSetpoint which) {
    if (!isMaster()) return 0.0;
    links::CRTUstEdit& editor = links::CRTUstEdit::instance();
    switch (which) {
        case RemoteSetpoint::IUst:
            return editor.iUst();
        case RemoteSetpoint::IUstStart:
            return editor.iUstStart();
        case RemoteSetpoint::IUstDangerous:
            return editor.iUstMax();
        case RemoteSetpoint::ForceLimit:
            return editor.fMax();
    }
    // Reached only by a value that no case above names.
    return 0.0;
}

void setRemoteSetpoint(RemoteSetpoint which, double value) {
    // Off the master the new value is dropped silently.
    if (!isMaster()) return;
    links::CRTUstEdit& editor = links::CRTUstEdit::instance();
    switch (which) {
        case RemoteSetpoint::IUst:
            editor.setIUst(value);
            break;
        case RemoteSetpoint::IUstStart:
            editor.setIUstStart(value);
            break;
        case RemoteSetpoint::IUstDangerous:
            editor.setIUstMax(value);
            break;
        case RemoteSetpoint::ForceLimit:
            editor.setFMax(value);
            break;
    }
}

// This marks the parameter without a role test; the message goes out once a registered source is
// polled and the protocol allows it.
void syncTrUst() {
    links::CRTUstavkaSender::syncTrUst();
}

void setTimerScale(double scale) {
    // With distributed traction off, the scale is not sent and not kept for later.
    if (!isOff()) links::CRTDbgCmdSender::instance().sendTimeScale(scale);
}

}  // namespace rt
