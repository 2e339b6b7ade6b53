// The driver layer on the CAN gateway with the cartridge naming section 1: a brake step of the control-device layer
// reaches the bus as two "TMacroCmd" records 0.1 s apart.
#include <mutex>

#include <gtest/gtest.h>

#include "canopen/frame_log.h"
#include "canopen/node/icanopen.h"
#include "drivers/layer/driver_facade.h"
#include "drivers/layer/section_state.h"
#include "drivers/layer_on_gateway.h"
#include "facades/condevs.h"
#include "facades/drivers.h"
#include "kernel/time/clock.h"
#include "rig/can_gateway.h"
#include "support/installation.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(BrakeCommandsOnBus);

namespace driver {
namespace {

using canopen::test::eventually;

/// Keeps the frames of one identifier with the program time at which the bus carried them.
class Recorder final : public rig::SimulatedNode {
public:
    explicit Recorder(std::uint32_t id) : _id(id) {}
    // The time is taken as the gateway hands the frame over, so differences between entries
    // measure the spacing on the bus.
    void onFrame(const rig::BusFrame& frame, rig::CanGateway&) override {
        if (frame.id != _id) return;
        std::lock_guard lock(_lock);
        _frames.emplace_back(os::time(), frame.data);
    }
    // Returns a copy made under the lock, so a test can index it while further frames arrive.
    std::vector<std::pair<double, std::vector<std::uint8_t>>> frames() {
        std::lock_guard lock(_lock);
        return _frames;
    }

private:
    std::uint32_t _id;
    std::mutex _lock;
    std::vector<std::pair<double, std::vector<std::uint8_t>>> _frames;
};

class BrakeCommandsOnBus : public test::LayerOnGateway {
protected:
    void SetUp() override {
        LayerOnGateway::SetUp();
        startLayer(kNoRegistrationUnit);
        // A fatal failure inside startLayer only returns from startLayer, so it has to be checked
        // here before going on.
        if (HasFatalFailure()) return;
        // The recorder joins after the layer has started and before any command, so the first
        // brake step finds its list empty.
        recorder = std::make_unique<Recorder>(tpdo(0x1835));
        gateway.attach(recorder.get());
        gateway.send({rpdo(0x1420), false, false, {0x01}});
        ASSERT_TRUE(eventually([] { return SectionState::instance().getSection() == 1; }, 1.0));
    }
    void TearDown() override {
        stopLayer();
        // The gateway holds a plain pointer, so it must let go before the recorder is destroyed;
        // the recorder is null when SetUp stopped early.
        if (recorder) gateway.detach(recorder.get());
        LayerOnGateway::TearDown();
    }

    std::unique_ptr<Recorder> recorder;
};

TEST_F(BrakeCommandsOnBus, ABrakeStepGoesOutTwiceWithARisingStrobe) {
    condevs::pneumoBdu::operate({condevs::PneumoCmd::Step, 50000.0});
    ASSERT_TRUE(eventually([&] { return recorder->frames().size() == 2; }, 1.0));
    const auto frames = recorder->frames();
    // Bytes 3 and 4 are one value, low byte first: 0x385D is 14429 for a step of 50000. The last
    // byte is the strobe, 0 and then 1.
    EXPECT_EQ(frames[0].second, (std::vector<std::uint8_t>{1, 1, 5, 0x5D, 0x38, 1, 0, 0}));
    EXPECT_EQ(frames[1].second, (std::vector<std::uint8_t>{1, 1, 5, 0x5D, 0x38, 1, 0, 1}));
    EXPECT_NEAR(frames[1].first - frames[0].first, 0.1, 0.02);

    // The code depends on the pressure too: a step of 0 goes out as 1, while the step of 50000
    // above went out as 5. Here -1 means that no frame is expected.
    for (const auto& [command, code] :
         std::initializer_list<std::pair<condevs::PneumoCmd, int>>{{{condevs::PneumoCmd::Step, 0.0}, 1},
                                                                   {{condevs::PneumoCmd::Release, 0.0}, 3},
                                                                   {{condevs::PneumoCmd::QuietRelease, 50000.0}, 6},
                                                                   {{condevs::PneumoCmd::Lap, 0.0}, 2},
                                                                   {{condevs::PneumoCmd::Running, 0.0}, 4},
                                                                   {{condevs::PneumoCmd::TextOnly3, 0.0}, -1}}) {
        // The recorder keeps its frames through the whole test, so this count is also the index of
        // the command's first record.
        const std::size_t before = recorder->frames().size();
        condevs::pneumoBdu::operate(command);
        // Three times the 0.1 s spacing lets both records arrive and would also show an unwanted
        // third.
        os::delay(0.3);
        const auto now = recorder->frames();
        if (code < 0) {
            EXPECT_EQ(now.size(), before) << "a text-only kind sends nothing";
            continue;
        }
        // This has to be fatal, because the lines below index the new records.
        ASSERT_EQ(now.size(), before + 2) << command.kind;
        EXPECT_EQ(now[before].second[2], code) << command.kind;
        if (code == 1) {
            // A step of 0 still carries a value: 12024 is 0x2EF8, sent as 0xF8, 0x2E.
            EXPECT_EQ(now[before].second[3] | now[before].second[4] << 8, 12024);
        }
    }
}

}  // namespace
}  // namespace driver
