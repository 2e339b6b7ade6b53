// The KLUB-U link on real sockets and threads: its receive thread decodes and hands coordinates to the
// retransmitter's thread, which sends them on the main link, while other threads read and query.
#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "drivers/klub/klub_driver.h"
#include "drivers/klub/klub_in.h"
#include "drivers/layer_on_gateway.h"
#include "kernel/task_helpers.h"
#include "kernel/time/clock.h"
#include "rig/can_gateway.h"

namespace driver {
namespace {

/// Answers every data query with SYS_DATA, the value 1000 plus the id.
class Answerer final : public rig::SimulatedNode {
public:
    // The test sets both ids on its own thread while onFrame reads them on the gateway's side,
    // hence the atomics.
    std::atomic<std::uint32_t> queryCob{0};
    std::atomic<std::uint32_t> answerCob{0};
    void onFrame(const rig::BusFrame& frame, rig::CanGateway& bus) override {
        if (frame.id != queryCob.load() || frame.data.size() != 1) return;
        // 1000 plus an id is at most 1255, so the two low bytes are enough. They go last, high
        // byte first: id 5 gives 1005, sent as 05 00 00 03 ED.
        const std::uint32_t value = 1000u + frame.data[0];
        bus.send({answerCob.load(),
                  false,
                  false,
                  {frame.data[0], 0, 0, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)}},
                 this);
    }
};

class KlubOnSockets : public test::LayerOnGateway {
protected:
    void SetUp() override {
        LayerOnGateway::SetUp();
        startLayer(kNoRegistrationUnit, true);
    }
    void TearDown() override {
        stopLayer();
        LayerOnGateway::TearDown();
    }
};

TEST_F(KlubOnSockets, MessagesQueriesAndRetransmissionsRunSideBySide) {
    canopen::ICanopen& link = *KlubDriver::instance().canopen;
    Answerer answerer;
    answerer.queryCob = link.getTpdoInfo(0x1810).cobId.id;
    answerer.answerCob = link.getRpdoInfo(0x1426).cobId.id;
    // Attached once both ids are known, so that the first query can already be recognised and
    // answered.
    klubGateway.attach(&answerer);
    os::delay(0.5);  // the node passes its start-up states

    const std::uint32_t mco = link.getRpdoInfo(0x1410).cobId.id;
    const std::uint32_t ipd = link.getRpdoInfo(0x1414).cobId.id;
    const std::uint32_t alt = link.getRpdoInfo(0x1417).cobId.id;
    std::atomic<bool> done{false};
    // A hundred rounds 5 ms apart make at least half a second of traffic. The counter i is the
    // speed's low byte in one message and the first coordinate byte in another, so the final
    // coordinates can be recognised by 99.
    kelvo::test::FunctionTask sender([&] {
        for (std::uint8_t i = 0; i < 100; ++i) {
            klubGateway.send({mco, false, false, {0, 60, 0, 0, 0, 4, 0, 0}});
            klubGateway.send({ipd, false, false, {0, 0, i, 0, 0, 0, 0, 0}});
            klubGateway.send({alt, false, false, {i, 0, 0, 0, 0, 0, 0, 0}});
            os::delay(0.005);
        }
        done = true;
    });
    kelvo::test::FunctionTask reader([&] {
        // Runs without a pause until the sender is done, so its reads fall between and during the
        // receive thread's updates. The values themselves are not checked here.
        while (!done) {
            KLUBuIn* klub = KLUBuIn::instance();
            std::uint16_t kmh = 0;
            double allowed = 0;
            if (klub) {
                klub->getSpeedKmh(&kmh);
                klub->getAllowedSpeed(&allowed);
                klub->getAlsnLight();
            }
        }
    });
    sender.start();
    reader.start();
    int answered = 0;
    // The queries run on the test's own thread as a third party. Each id has a value of its own,
    // so an answer handed to the wrong query would show.
    for (std::uint8_t id = 1; id <= 5; ++id) {
        std::uint32_t value = 0;
        if (KLUBuIn::instance()->querySysData(id, value)) {
            ++answered;
            EXPECT_EQ(value, 1000u + id);
        }
    }
    // Both tasks use locals of this test by reference and have to end before those go. The sender
    // is joined first because it sets the flag that ends the reader.
    sender.join(-1.0);
    reader.join(-1.0);
    EXPECT_EQ(answered, 5);

    // The latest coordinates always go out.
    const std::uint32_t retransmitted = tpdo(0x18CD);
    ASSERT_TRUE(gateway.waitForFrames(1, 2.0));
    bool last = false;
    // Up to 100 looks 20 ms apart give the retransmitter about two seconds. Just the final 99 is
    // required, so coordinates overtaken by newer ones may be skipped.
    for (int tries = 0; tries < 100 && !last; ++tries) {
        for (const auto& f : gateway.received())
            if (f.id == retransmitted && !f.data.empty() && f.data[0] == 99) last = true;
        if (!last) os::delay(0.02);
    }
    EXPECT_TRUE(last) << "the last message reached the main link";
    // The gateway holds a pointer to the local answerer, which must be withdrawn before the test
    // returns.
    klubGateway.detach(&answerer);
}

}  // namespace
}  // namespace driver
