// The receivers of the synchronised parameters against any stream of command ids, as the partner's command channel
// hands them over: each id is offered to the receivers of this end's role in the order of registration until one
// takes it. The first input byte picks the role (bit 0) and whether the train emulator is active (bit 1), under which
// the debug command and the emulator's state act. Nothing may crash, hang or grow without bound, and what the
// receivers keep stays a finite number.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "drivers/emulator/train_emulator.h"
#include "facades/drivers.h"
#include "facades/sensors.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/time/clock.h"
#include "links/sync/route_sync.h"
#include "links/sync/saut_db_zero.h"
#include "links/sync/sync_managers.h"
#include "links/sync/time_sync.h"
#include "links/sync/train_sync.h"
#include "links/sync/units/brake_info_sync.h"
#include "links/sync/units/coord_sync.h"
#include "links/sync/units/debug_sync.h"
#include "links/sync/units/failures_sync.h"
#include "links/sync/units/setpoint_edit.h"
#include "links/sync/units/setpoint_sync.h"
#include "links/sync/units/velocity_sync.h"
#include "links/sync/units/vlim_sync.h"
#include "rt/messages/cmd_id.h"
#include "rt/messages/train_make_up.h"
#include "rt/role.h"
#include "storage/limits/vlims.h"
#include "temporary_home.h"

namespace {

/// Both managers know every parameter of the table, needed and pending.
void registerParams() {
    static const bool registered = [] {
        for (const links::SyncParamRow& row :
             {links::CRTCoordSender::kParam, links::CRTTimeSender::kParam, links::CRTRouteSender::kParam,
              links::CRTMaxVlimSender::kParam, links::CRTNextVlimSender::kParam, links::CRTTrainSender::kParam,
              links::CRTUstavkaSender::kCurrentsParam, links::CRTUstavkaSender::kForceParam,
              links::CRTFailuresSender::kParam1, links::CRTFailuresSender::kParam2}) {
            links::CSyncSendMgr::instance().addParam(row);
            links::CSyncRecvMgr::instance().addParam(row);
        }
        return true;
    }();
    (void)registered;
}

/// The receivers that the start registers on a master, in its order.
const std::vector<rt::CRTMsgReceiver*>& masterReceivers() {
    static const std::vector<rt::CRTMsgReceiver*> receivers{
        &links::CSyncSendMgr::instance(),   &links::CRTRouteSync::instance(),  &links::CRTRouteLoadInfo::instance(),
        &links::CRTVelocity2::instance(),   &links::CRTUstavkiRcv::instance(), &links::CRTCurrentsRcv::instance(),
        &links::CRTFailuresRcv::instance(), &links::CRTDbgCmdRcv::instance(),
    };
    return receivers;
}

/// The receivers that the start registers on a slave, in its order.
const std::vector<rt::CRTMsgReceiver*>& slaveReceivers() {
    static const std::vector<rt::CRTMsgReceiver*> receivers{
        &links::CSyncSendMgr::instance(),    &links::CRTRouteSync::instance(),       &links::CRTTimeRcv::instance(),
        &links::CRTTrainRcv::instance(),     &links::CRTSautDbZero::instance(),      &links::CRTCoordRcv::instance(),
        &links::CRTMaxVlimRcv::instance(),   &links::CRTNextVlimRcv::instance(),     &links::CRTVelocity1::instance(),
        &links::CRTTractInfoRcv::instance(), &links::CRTPressureInfoRcv::instance(), &links::CRTUstEditRcv::instance(),
        &links::CRTCurrentsRcv::instance(),  &links::CRTEmyRcv::instance(),          &links::CRTDbgCmdRcv::instance(),
    };
    return receivers;
}

bool allFinite(std::initializer_list<double> values) {
    for (const double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::temporaryHome();
    registerParams();
    if (size < 1) return 0;
    const bool slave = (data[0] & 1) != 0;
    if (slave)
        rt::setSlave();
    else
        rt::setMaster();
    TrainEmu::setActive((data[0] & 2) != 0);
    const auto& receivers = slave ? slaveReceivers() : masterReceivers();
    for (std::size_t at = 1; at + 4 <= size; at += 4) {
        const rt::CmdId id = rt::makeCmdId(data[at], data[at + 1], data[at + 2], data[at + 3]);
        for (rt::CRTMsgReceiver* receiver : receivers)
            if (receiver->process(id)) break;
    }
    if (links::CRTRouteSync::instance().count() > links::CRTRouteSync::kMaxCommands) std::abort();
    if (!std::isfinite(links::CRTSautDbZero::instance().zero())) std::abort();
    if (!std::isfinite(rt::CTrainRT::slave().masterRecord().distance)) std::abort();

    double nextSpeed = 0.0, nextX = 0.0;
    links::CRTNextVlimRcv::instance().get(nextSpeed, nextX);
    links::CRTUstavkiRcv& setpoints = links::CRTUstavkiRcv::instance();
    links::CRTPressureInfoRcv& pressures = links::CRTPressureInfoRcv::instance();
    if (!allFinite({sensors::dps::x(), storage::vlims::getMaxVLim(), nextSpeed, nextX,
                    links::CRTCurrentsRcv::instance().armatureCurrent(),
                    links::CRTCurrentsRcv::instance().fieldCurrent(), setpoints.iUst(), setpoints.iUstStart(),
                    setpoints.iUstMax(), setpoints.fMax(), pressures.pers(), pressures.plin(),
                    links::CRTTractInfoRcv::instance().force(), links::CRTVelocity1::instance().coefficient(),
                    links::CRTVelocity2::instance().coefficient(), links::CRTVelocity1::instance().lastRemoteSpeed(),
                    os::timeScale()}))
        std::abort();
    // The scale of 1/1024 steps is never 0.
    if (!(os::timeScale() > 0.0)) std::abort();

    links::CRTRouteSync::instance().status();
    links::CRTRouteLoadInfo::instance().text();
    links::CSyncSendMgr::instance().pendingName();
    links::CRTFailuresRcv::instance().view();
    // The train's re-initialisation writes to the simulation-data log, whose process does not run here.
    LogSimWriter::instance().writeCollected();
    TrainEmu::setActive(false);
    os::setTimeScale(1.0);
    return 0;
}
