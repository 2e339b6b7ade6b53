// The macro-command transmitter and the brake device of the real locomotive: the records that go out on
// "TMacroCmd" for each command, their pacing, the full queue, and the resulting brake position.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "drivers/demo_node.h"
#include "drivers/layer/section_state.h"
#include "drivers/macro/cmd_transmitter.h"
#include "drivers/macro/debug_receivers.h"
#include "drivers/macro/kkm_state.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(MacroCommands);

namespace driver {
namespace {

using Bytes = std::vector<std::uint8_t>;

class MacroCommands : public kelvo::test::DemoNode {
protected:
    void SetUp() override {
        DemoNode::SetUp();
        transmitter = std::make_unique<cmdTransmitter>(*driver);
        transmitter->init();
        cmdTransmitter::setInstance(transmitter.get());
        SectionState::instance().setSection(1);
    }
    void TearDown() override {
        transmitter.reset();
        SectionState::instance().setSection(SectionState::kUndefined);
        DemoNode::TearDown();
    }
    std::vector<Bytes> sent() { return sentOn(0x1835); }
    void sendAll() {
        while (transmitter->waiting() > 0) transmitter->step();
    }

    std::unique_ptr<cmdTransmitter> transmitter;
};

TEST_F(MacroCommands, ACommandGoesAsTwoRecordsWithARisingStrobeOneStepApart) {
    transmitter->run();
    const double queued = os::time();
    EXPECT_EQ(transmitter->sendDirect(1, 5, 0x385D, 0x0203, 9), 0);
    os::delay(0.15);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{1, 1, 5, 0x5D, 0x38, 0x03, 0x02, 0}})) << "one record a step";
    os::delay(0.1);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{1, 1, 5, 0x5D, 0x38, 0x03, 0x02, 0}, {1, 1, 5, 0x5D, 0x38, 0x03, 0x02, 1}}))
        << "value C is not part of the record";
    EXPECT_LT(os::time() - queued, 0.3);
    transmitter->stop();
}

TEST_F(MacroCommands, SendRefusesBeforeTheLayerIsReadyAndWithoutASection) {
    EXPECT_EQ(transmitter->send(1, 2, 0, 0, 0, false), cmdTransmitter::kNotReady);
    EXPECT_EQ(transmitter->waiting(), 0);

    SectionState::instance().setSection(SectionState::kUndefined);
    EXPECT_EQ(transmitter->send(1, 2, 0, 0, 0, true), cmdTransmitter::kNoSection);
    EXPECT_EQ(transmitter->sendDirect(1, 2, 0, 0, 0), cmdTransmitter::kNoSection);
    EXPECT_EQ(transmitter->waiting(), 0);

    SectionState::instance().setSection(2);
    EXPECT_EQ(transmitter->send(1, 2, 0, 0, 0, true), cmdTransmitter::kQueued);
    sendAll();
    EXPECT_EQ(sent().front()[0], 2) << "the section in use";
}

// With no motor current a service step is marked in value B; other codes and the direct path keep theirs.
TEST_F(MacroCommands, AServiceStepWithoutMotorCurrentCarriesValueBOne) {
    transmitter->send(1, 5, 14429, 0, 0, true);
    transmitter->send(1, 6, 14429, 0, 0, true);
    transmitter->sendDirect(1, 5, 14429, 0, 0);
    sendAll();
    const auto frames = sent();
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0], (Bytes{1, 1, 5, 0x5D, 0x38, 1, 0, 0}));
    EXPECT_EQ(frames[1], (Bytes{1, 1, 5, 0x5D, 0x38, 1, 0, 1}));
    EXPECT_EQ(frames[2][5], 0);
    EXPECT_EQ(frames[4][5], 0);

    can->clear();
    sensors::current::setIfld(30.0, 1, 1);
    transmitter->send(1, 5, 14429, 0, 0, true);
    sendAll();
    EXPECT_EQ(sent().front(), (Bytes{1, 1, 5, 0x5D, 0x38, 0, 0, 0})) << "field current of 30 A";
    sensors::current::setIfld(0.0, 1, 1);
}

// Ten commands fill the queue. An eleventh drops the oldest command whose two records are both waiting: the second
// record of a command under way still goes out, and no command loses one of its records.
TEST_F(MacroCommands, AFullQueueDropsTheOldestWholeCommandAndTakesTheNewest) {
    for (std::uint8_t code = 1; code <= 10; ++code) transmitter->sendDirect(1, code, 0, 0, 0);
    EXPECT_EQ(transmitter->waiting(), 20);
    transmitter->step();  // command 1, strobe 0
    transmitter->sendDirect(1, 11, 0, 0, 0);
    transmitter->sendDirect(1, 12, 0, 0, 0);
    EXPECT_EQ(transmitter->waiting(), 19);
    sendAll();
    std::vector<std::pair<int, int>> order;
    for (const Bytes& frame : sent()) order.emplace_back(frame[2], frame[7]);
    std::vector<std::pair<int, int>> expected{{1, 0}, {1, 1}};
    for (int code = 4; code <= 12; ++code) {
        expected.emplace_back(code, 0);
        expected.emplace_back(code, 1);
    }
    EXPECT_EQ(order, expected) << "commands 2 and 3 dropped";
}

TEST(PressureCode, IsTwelveThousandAtZeroAndSaturates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [pa, code] : std::initializer_list<std::pair<double, int>>{{50000.0, 14429},
                                                                                {100000.0, 16834},
                                                                                {0.0, 12024},
                                                                                {-30000.0, 12024},
                                                                                {nan, 12024},
                                                                                {1.2e6, 65535},
                                                                                {1e300, 65535}})
        EXPECT_EQ(pressureCode(pa), code) << pa;
}

// Brake commands of the control-device layer become macro commands once the layer runs; here, before it is ready,
// only the stored command and the charging pressure's direct path are seen.
TEST_F(MacroCommands, TheBrakeDeviceKeepsItsLastCommandAndSendsTheChargingPressureDirectly) {
    KkmState state;
    state.operate({condevs::PneumoCmd::Step, 50000.0});
    EXPECT_EQ(transmitter->waiting(), 0) << "the layer is not ready";
    EXPECT_EQ(state.getCurrentCommand().kind, condevs::PneumoCmd::Step);
    EXPECT_EQ(state.getCurrentCommand().value, 50000.0);
    state.setPzar(500000.0);
    sendAll();
    EXPECT_EQ(sent().front(), (Bytes{1, 1, 7, 0xEA, 0x8C, 0, 0, 0})) << "5 atm: 12024 + 24050 = 36074";
}

TEST_F(MacroCommands, TheResultingPositionLeavesTheValveInChargeWhileTheControlDevicesAreNotConnected) {
    namespace kkm = sensors::kkm;
    KkmState state;
    state.init();
    ASSERT_FALSE(condevs::isconnected());
    for (kkm::Position k : {kkm::NoData, kkm::Running, kkm::Release, kkm::Lap, kkm::Service, kkm::Emergency}) {
        sensors::theKkmSensor().setPosition(k);
        state.setBduState(condevs::PneumoBrkState::Braking, 0, 0, 0);
        const kkm::Position expected = k == kkm::NoData ? kkm::Running : k;
        EXPECT_EQ(state.resultingPos(), expected) << k;
        EXPECT_EQ(state.resultingPosSource(), 1) << k;
    }
    state.stop();
}

// Without the train emulator the bench's clock command is not taken; the playback flag is bit 0 of its byte.
TEST_F(MacroCommands, TheDebugClockCommandNeedsTheEmulatorAndPlaybackIsBitZero) {
    DebugCmdReceiver debug(*driver);
    CVORAPlayback playback(*driver);
    debug.init();
    playback.init();
    const double scale = os::timeScale();
    receive(0x151F, {0x01, 0x00, 0x00, 0x08, 0, 0, 0, 0});
    EXPECT_EQ(os::timeScale(), scale);

    EXPECT_FALSE(playback.isPlaying());
    receive(0x14FB, {0x03});
    EXPECT_TRUE(playback.isPlaying());
    receive(0x14FB, {0x02});
    EXPECT_FALSE(playback.isPlaying());
}

}  // namespace
}  // namespace driver
