// The receivers of the synchronised parameters against any stream of command ids, as the partner's command channel
// hands them over: each id is offered to the receivers in the order of registration until one takes it. The first
// input byte picks this end's role. Nothing may crash, hang or grow without bound, and what the receivers keep stays
// a finite number.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "kernel/diagnostics/sim_data_log.h"
#include "links/sync/route_sync.h"
#include "links/sync/saut_db_zero.h"
#include "links/sync/sync_managers.h"
#include "links/sync/time_sync.h"
#include "links/sync/train_sync.h"
#include "rt/messages/cmd_id.h"
#include "rt/messages/train_make_up.h"
#include "rt/role.h"
#include "temporary_home.h"

namespace {

/// Both managers know every parameter of the table, needed and pending.
void registerParams() {
    static const bool registered = [] {
        for (const links::SyncParamRow& row :
             {links::SyncParamRow{152, 1, 36, true, false, 0}, links::CRTTimeSender::kParam,
              links::CRTRouteSender::kParam, links::CRTTrainSender::kParam,
              links::SyncParamRow{229, 2048, 30, true, false, 10}}) {
            links::CSyncSendMgr::instance().addParam(row);
            links::CSyncRecvMgr::instance().addParam(row);
        }
        return true;
    }();
    (void)registered;
}

rt::CRTMsgReceiver* const kReceivers[] = {
    &links::CSyncSendMgr::instance(), &links::CRTRouteSync::instance(),  &links::CRTTimeRcv::instance(),
    &links::CRTTrainRcv::instance(),  &links::CRTSautDbZero::instance(), &links::CRTRouteLoadInfo::instance(),
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::temporaryHome();
    registerParams();
    if (size < 1) return 0;
    if (data[0] & 1)
        rt::setSlave();
    else
        rt::setMaster();
    for (std::size_t at = 1; at + 4 <= size; at += 4) {
        const rt::CmdId id = rt::makeCmdId(data[at], data[at + 1], data[at + 2], data[at + 3]);
        for (rt::CRTMsgReceiver* receiver : kReceivers)
            if (receiver->process(id)) break;
    }
    if (links::CRTRouteSync::instance().count() > links::CRTRouteSync::kMaxCommands) std::abort();
    if (!std::isfinite(links::CRTSautDbZero::instance().zero())) std::abort();
    if (!std::isfinite(rt::CTrainRT::slave().masterRecord().distance)) std::abort();
    links::CRTRouteSync::instance().status();
    links::CRTRouteLoadInfo::instance().text();
    links::CSyncSendMgr::instance().pendingName();
    // The train's re-initialisation writes to the simulation-data log, whose process does not run here.
    LogSimWriter::instance().writeCollected();
    return 0;
}
