#pragma once
// The partner train of a virtual coupling as its messages reach the own communicator: its state message, stored and
// processed, and its make-up, by the three commands of its sequence; and the two trains' channels for the units.
#include <cstdint>
#include <vector>

#include "../../links/sync/sync_fixture.h"
#include "virtrt/coupling/train_make_up.h"
#include "virtrt/coupling/virtual_communicator.h"

namespace kelvo::test {

/// The two trains' command channels, with the connection in the work mode at protocol 10 and distributed traction
/// off, as under virtual coupling.
class CouplingFixture : public SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        logs::get(logs::Virtrt).setThreshold(logs::All);
        workMode(10, rt::Role::Master);
        rt::setOff();
    }

    SyncChannel leader;
    SyncChannel follower;
};

inline void partnerSends(const virtrt::CVirtualRtState& state) {
    std::vector<std::uint8_t> body;
    state.write(body, false);
    virtrt::CVirtualRtCommunicator& communicator = virtrt::CVirtualRtCommunicator::instance();
    communicator.storeMsgReceived(body, 1);
    communicator.processReceived();
}

/// @param channel  the channel that the make-up receiver joins
inline void partnerMakeUp(SyncChannel& channel, double weight, int conditionalCoaches, int sections) {
    virtrt::VirtrtMakeUp m;
    m.consistWeight = weight;
    m.consistLength = conditionalCoaches * 14.0;
    m.sections = sections;
    const auto block = virtrt::encodeMakeUp(m);
    virtrt::VirtrtTrainRcv::instance().registerSync(channel);
    for (int i = 0; i < 3; ++i)
        channel.receive(
            rt::makeCmdId(static_cast<std::uint8_t>(50 + i), block[3 * i], block[3 * i + 1], block[3 * i + 2]));
}

}  // namespace kelvo::test
