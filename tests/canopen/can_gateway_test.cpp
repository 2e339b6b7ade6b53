// The test gateway's bus: nodes hear the system and each other, and the system hears the nodes but never itself.
#include "rig/can_gateway.h"

#include <gtest/gtest.h>

#include "canopen/adapters/can_tcp_driver.h"
#include "canopen/frame_log.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"

namespace canopen {
namespace {

using rig::BusFrame;

// Answers a request on 0x600 + node with the same data on 0x580 + node, as a server node would.
class AnsweringNode final : public rig::SimulatedNode {
public:
    explicit AnsweringNode(std::uint32_t node) : _node(node) {}
    void onFrame(const BusFrame& frame, rig::CanGateway& bus) override {
        if (frame.id == 0x600 + _node) bus.send({0x580 + _node, false, false, frame.data}, this);
    }

private:
    std::uint32_t _node;
};

// Records what it hears.
class ListeningNode final : public rig::SimulatedNode {
public:
    void onFrame(const BusFrame& frame, rig::CanGateway&) override {
        os::Lock lock(_lock);
        heard.push_back(frame.id);
    }
    std::vector<std::uint32_t> ids() {
        os::Lock lock(_lock);
        return heard;
    }

private:
    platform::Mutex _lock{"ListeningNode"};
    std::vector<std::uint32_t> heard;
};

TEST(CanGatewayBus, NodesAnswerTheSystemAndHearEachOther) {
    os::startClock();
    rig::CanGateway gateway;
    AnsweringNode server(3);
    ListeningNode listener;
    gateway.attach(&server);
    gateway.attach(&listener);
    setCanTcpPort(0, gateway.port());
    test::FrameLog log;
    CCanSettings settings;
    settings.name = "bus";
    CanTcpDriver adapter(settings, "127.0.0.1");
    adapter.registerDllConsumer(&log);
    adapter.start();
    ASSERT_TRUE(gateway.waitForConnections(1, 1.0));

    CanObj request;
    request.canid = CanId(0x603);
    request.candata.len = 2;
    request.candata.data[0] = 0x40;
    ASSERT_TRUE(adapter.send(request, 0));
    ASSERT_TRUE(log.waitFor(1, 1.0));
    os::delay(0.01);
    const std::vector<CanObj> frames = log.frames();
    ASSERT_EQ(frames.size(), 1u) << "the system's own request is not echoed";
    EXPECT_EQ(frames[0].canid.id, 0x583u);
    EXPECT_EQ(frames[0].candata.data[0], 0x40);
    EXPECT_EQ(listener.ids(), (std::vector<std::uint32_t>{0x603, 0x583}));

    gateway.detach(&listener);
    adapter.send(request, 0);
    ASSERT_TRUE(log.waitFor(2, 1.0));
    EXPECT_EQ(listener.ids().size(), 2u) << "a detached node hears nothing more";
    adapter.stop();
}

}  // namespace
}  // namespace canopen
