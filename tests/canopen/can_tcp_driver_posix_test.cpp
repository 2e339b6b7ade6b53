// The CAN over TCP adapter on real sockets and threads: senders and the receive thread at once, a prompt stop, and a
// gateway that stops reading.
#include <atomic>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "canopen/adapters/can_tcp_driver.h"
#include "canopen/frame_log.h"
#include "kernel/time/clock.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "rig/can_gateway.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(CanTcpAdapterOnSockets);

namespace canopen {
namespace {

class CanTcpAdapterOnSockets : public testing::Test {
protected:
    void SetUp() override {
        os::startClock();
        // The gateway's port has to be in the table, and the log registered, before the adapter
        // starts. Otherwise it could connect elsewhere or receive frames with no consumer.
        setCanTcpPort(0, gateway.port());
        adapter.registerDllConsumer(&log);
        adapter.start();
        ASSERT_TRUE(gateway.waitForConnections(1, 5.0));
        // The gateway may see the connection before the adapter marks itself connected, so both
        // ends are awaited.
        ASSERT_TRUE(test::eventually([&] { return adapter.isConnected(); }, 5.0));
    }

    static CCanSettings settings() {
        CCanSettings s;
        s.name = "bus";
        s.adapterType = "TCP";
        return s;
    }

    // Members are destroyed in reverse order, so the adapter goes first, while the log it delivers
    // to and the gateway it talks to still exist. Keep it declared last.
    rig::CanGateway gateway;
    test::FrameLog log;
    CanTcpDriver adapter{settings(), "127.0.0.1"};
};

TEST_F(CanTcpAdapterOnSockets, SendersAndTheReceiveThreadRunTogetherWithoutLoss) {
    constexpr int kSenders = 4;
    constexpr int kFramesEach = 1000;
    std::vector<std::unique_ptr<platform::Thread>> senders;
    std::atomic<int> refused{0};
    for (int s = 0; s < kSenders; ++s) {
        senders.push_back(std::make_unique<platform::Thread>());
        // The sender number is captured by value because s changes with the loop. The rest is
        // captured by reference, so the threads must be joined before these locals go.
        senders.back()->start(
            [&, s] {
                for (int i = 0; i < kFramesEach; ++i) {
                    CanObj frame;
                    frame.canid = CanId(static_cast<std::uint32_t>(0x200 + s));
                    frame.candata.len = 2;
                    // The counter is split low byte first, since one byte would wrap at 256: 300
                    // travels as 0x2C, 0x01 and is read back as 0x2C | 0x01 << 8 = 300.
                    frame.candata.data[0] = static_cast<std::uint8_t>(i);
                    frame.candata.data[1] = static_cast<std::uint8_t>(i >> 8);
                    if (!adapter.send(frame, 0)) ++refused;
                }
            },
            {"sender"});
    }
    // This traffic runs the other way while the senders are busy. Its data byte wraps at 256,
    // which does not matter because these frames are only counted.
    for (int i = 0; i < kFramesEach; ++i) gateway.send({0x181, false, false, {static_cast<std::uint8_t>(i)}});
    for (auto& sender : senders) sender->join(-1);

    EXPECT_EQ(refused.load(), 0);
    // A successful send does not mean that the frame has arrived, so the test waits for all 4 x
    // 1000 frames before it looks at them.
    ASSERT_TRUE(gateway.waitForFrames(kSenders * kFramesEach, 10.0));
    ASSERT_TRUE(log.waitFor(kFramesEach, 10.0));
    // Each sender's frames arrive whole and in its order.
    std::vector<int> next(kSenders, 0);
    for (const rig::BusFrame& frame : gateway.received()) {
        // An identifier below 0x200 turns into a huge index here and fails the range check before
        // next is touched.
        const auto s = static_cast<std::size_t>(frame.id - 0x200);
        ASSERT_LT(s, next.size());
        ASSERT_EQ(frame.data.size(), 2u);
        // Senders may interleave freely, but each one's counter must rise by exactly one, so a
        // lost, repeated or reordered frame fails at once.
        EXPECT_EQ(frame.data[0] | frame.data[1] << 8, next[s]++);
    }
    EXPECT_EQ(adapter.framesReceived(), static_cast<std::uint32_t>(kFramesEach));
}

TEST_F(CanTcpAdapterOnSockets, StopReturnsPromptlyWithASilentGatewayConnected) {
    platform::sleepMs(200);  // the receive thread waits in its read
    const double before = platform::counterSeconds();
    adapter.stop();
    // The time is taken from the real counter, because stop has to end a blocked read by itself:
    // the gateway sends nothing that would wake it.
    EXPECT_LT(platform::counterSeconds() - before, 0.5);
    EXPECT_FALSE(adapter.isConnected());
}

TEST_F(CanTcpAdapterOnSockets, AGatewayThatStopsReadingHoldsASenderOnlyForTheSendLimit) {
    gateway.stopReading();
    CanObj frame;
    frame.canid = CanId(0x201);
    frame.candata.len = 8;
    double slowest = 0.0;
    bool refused = false;
    const double giveUp = platform::counterSeconds() + 60.0;
    // Sends keep succeeding until the socket buffers are full, and the next one then waits out its
    // limit and is refused. The 60 s only keep the test from running forever.
    while (!refused && platform::counterSeconds() < giveUp) {
        const double before = platform::counterSeconds();
        refused = !adapter.send(frame, 0);
        // The refused send is measured too, and it is the one expected to come near the limit.
        slowest = std::max(slowest, platform::counterSeconds() - before);
    }
    ASSERT_TRUE(refused) << "the socket buffers never filled";
    EXPECT_LT(slowest, CanTcpDriver::kSendTimeoutMs / 1000.0 + 0.2);
    // The loop ends with the first refusal, so exactly one failure is counted. The disconnection
    // may be counted a little later and is therefore awaited.
    EXPECT_EQ(adapter.sendFailures(), 1u);
    EXPECT_TRUE(test::eventually([&] { return adapter.disconnections() == 1; }, 5.0));
}

}  // namespace
}  // namespace canopen
