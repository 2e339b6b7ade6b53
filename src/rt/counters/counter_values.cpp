#include "rt/counters/counter_values.h"

#include "facades/links.h"
#include "facades/rt.h"

namespace rt {

namespace {

struct CounterParam {
    Cmd id;
    std::uint32_t bit;  // in the partner's request mask
};
constexpr CounterParam kChannel1Param{Cmd::SyncMainCounter, 64};
constexpr CounterParam kChannel2Param{Cmd::SyncExtraCounter, 128};

// The counters' values are never named in the status text, are not sent again on a reset of the compatibility mode
// and count at every protocol version; the counters themselves refuse to synchronise below version 8.
constexpr bool kResendOnReset = false;
constexpr bool kHiddenInStatus = true;
constexpr int kMinProtocol = 0;

}  // namespace

std::optional<std::uint8_t> counterParamOf(const CRTLink* link) {
    int channel = 0;
    if (link == nullptr || !channelOfLink(*link, channel)) return std::nullopt;
    return static_cast<std::uint8_t>(channel == 1 ? kChannel1Param.id : kChannel2Param.id);
}

void registerCounterParams(bool send) {
    for (const CounterParam& param : {kChannel1Param, kChannel2Param}) {
        const int id = static_cast<int>(param.id);
        if (send)
            links::sendmgr::addParam(id, param.bit, kCounterSyncPriority, kResendOnReset, kHiddenInStatus,
                                     kMinProtocol);
        else
            links::recvmgr::addParam(id, param.bit, kCounterSyncPriority, kResendOnReset, kHiddenInStatus,
                                     kMinProtocol);
    }
}

}  // namespace rt
