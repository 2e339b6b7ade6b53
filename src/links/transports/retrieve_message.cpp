#include "links/transports/retrieve_message.h"

#include <vector>

#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/to_int.h"
#include "rt/connection/connection.h"

namespace rt {

namespace {
constexpr double kSlowSource = 0.1;  // s
}  // namespace

bool retrieveMsgToSend(CRTLink& link, CRTMessage& out) {
    const bool workMode = CRTConnection::instance().isWorkMode();
    const std::uint8_t maxData = link.params().maxData;
    std::vector<std::uint8_t> data;
    const double begin = os::time();
    if (workMode)
        getMsgToSend(link, data, maxData);
    else
        retrieveSyncroMsgToSend(link, data, maxData);
    const double took = os::timeSince(begin);
    if (took > kSlowSource)
        logs::get(logs::Rt) << logs::Info
                            << (workMode ? "rt::retrieveMsgToSend exec time too large: "
                                         : "rt::retrieveSyncroMsgToSend exec time too large: ")
                            << util::toInt<long>(took * 1000.0) << "ms" << std::endl;
    if (data.size() > maxData) data.resize(maxData);
    constexpr std::uint8_t kSyncroFlag = 1;
    out = CRTMessage(link.frameStart(), link.messageKind(), static_cast<std::uint8_t>(data.size()), data.data(),
                     workMode ? 0 : kSyncroFlag);
    return true;
}

}  // namespace rt
