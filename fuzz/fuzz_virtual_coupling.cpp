// The decoders and receivers of a virtual coupling against any input: the partner's state messages (12-byte bodies,
// and shorter ones) through the communicator, and any stream of command ids through the receivers of the general
// information, the brake settings, the make-up and the dynamic speed limits, in the order the start registers them.
// The first byte picks the side and which of the two streams the rest is. Nothing may crash, hang or grow without
// bound, and no value handed out may be anything but a finite number.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kernel/error.h"
#include "links/sync/sync_managers.h"
#include "rt/commands/command_channel.h"
#include "rt/communicators/communicator.h"
#include "rt/messages/cmd_id.h"
#include "rt/messages/state_records.h"
#include "temporary_home.h"
#include "virtrt/coupling/coupling.h"
#include "virtrt/coupling/dyn_vlims.h"
#include "virtrt/coupling/gen_info.h"
#include "virtrt/coupling/train_make_up.h"
#include "virtrt/coupling/virtual_communicator.h"

namespace {

/// The receivers join one channel with one slot each way, as the communicator's own does.
class Channel final : public rt::CRTCommandChannel {
public:
    Channel() { reset({}); }
    int sendCommandCount() override { return 1; }
    int recvCommandCount() override { return 1; }
    void offer(const rt::CmdId& id) {
        _counter = nextCounter(_counter);
        receiveCommand(0, id, _counter, 1);
    }

private:
    int _counter = 0;
};

Channel& channel() {
    static Channel c;
    static const bool registered = [] {
        virtrt::VirtrtGenInfoRcv::instance().registerSync(c);
        virtrt::VirtrtTrainRcv::instance().registerSync(c);
        virtrt::VirtrtUstavkiRcv::instance().registerSync(c);
        virtrt::VirtrtDynVlims::instance().registerSync(c);
        return true;
    }();
    (void)registered;
    return c;
}

void requireFinite(double value) {
    if (!std::isfinite(value)) std::abort();
}

/// Every partner value of the side, as the controller and the screens read them.
void readEverything() {
    for (const double v :
         {virtrt::forwardTrainV(), virtrt::forwardTrainA(), virtrt::forwardTrainF(), virtrt::forwardTrainBrakeStep(),
          virtrt::forwardTrainLen(), virtrt::forwardTrainWeight(), virtrt::forwardTrainMaxVLim(),
          virtrt::forwardTrainTargetV(), virtrt::forwardTrainPtStep(), virtrt::forwardTrainPtNextStep(),
          virtrt::forwardTrainFRecup(), virtrt::forwardTrainVTolerance(), virtrt::backwordTrainV(),
          virtrt::backwordTrainA(), virtrt::backwordTrainF(), virtrt::backwordTrainLen(), virtrt::backwordTrainDist()})
        requireFinite(v);
    for (const auto& list : {virtrt::forwardTrainDynVlims(), virtrt::backwordTrainDynVlims()})
        for (const auto& limit : list) {
            requireFinite(limit.begin);
            requireFinite(limit.end);
            requireFinite(limit.v);
        }
    if (virtrt::VirtrtDynVlims::instance().count() > rt::CRTCommandSequenceReceiver::kMaxCollected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::temporaryHome();
    if (size < 1) return 0;
    static const bool modes = [] {
        rt::setRouteCheck(false);
        return true;
    }();
    (void)modes;
    virtrt::restoreMode((data[0] & 1) ? 1 : 2);
    virtrt::CVirtualRtCommunicator& communicator = virtrt::CVirtualRtCommunicator::instance();
    if (data[0] & 2) {
        // State messages of 12 bytes each, and whatever is left as a short one.
        for (std::size_t at = 1; at < size; at += rt::kMessageBodySize) {
            const std::size_t n = std::min(size - at, rt::kMessageBodySize);
            try {
                communicator.storeMsgReceived(std::vector<std::uint8_t>(data + at, data + at + n), 1 + (data[at] & 1));
            } catch (const kernel::Error&) {
                if (n == rt::kMessageBodySize) std::abort();  // only a short body may fail
            }
            communicator.processReceived();
        }
    } else {
        for (std::size_t at = 1; at + 4 <= size; at += 4)
            channel().offer(rt::makeCmdId(data[at], data[at + 1], data[at + 2], data[at + 3]));
    }
    readEverything();
    return 0;
}
