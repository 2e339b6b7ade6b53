// The locomotive control system's other data: forces, discrete signals, motor currents, the cab screens' words,
// and the monitor that warns of what is missing.
#include "drivers/vora/vora_receivers.h"

#include <gtest/gtest.h>

#include "drivers/bdu/bdu_input_state.h"
#include "drivers/demo_node.h"
#include "drivers/emulator/train_emulator.h"
#include "drivers/layer/section_state.h"
#include "drivers/vora/vora_data_monitor.h"
#include "drivers/vora/vora_state.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/sensors.h"
#include "support/own_process.h"

// The unit drivers leave their state in the driver layer's singletons, which later tests of the process find: a
// process of its own.
KELVO_TEST_IN_OWN_PROCESS(VoraData);

namespace driver {
namespace {

using Record = VoraReceiver::Record;

class VoraData : public kelvo::test::DemoNode {};

TEST_F(VoraData, TheForcesAreTwoWordsInKilonewtons) {
    VORAForces forces(*driver);
    forces.init();
    // Both words are low byte first: 2C 01 at byte 0 is 0x012C = 300, and 10 00 at byte 4 is 16.
    receive(0x14F5, {0x2C, 0x01, 0, 0, 0x10, 0, 0, 0});
    EXPECT_EQ(forces.getTractionForce(), 300u);
    EXPECT_EQ(forces.getBrakeForce(), 16u);
    EXPECT_TRUE(forces.isDataFresh());
    os::delay(3.1);
    EXPECT_FALSE(forces.isDataFresh());
}

TEST_F(VoraData, OneSignalBitSetsTheDpStateOrThePchfByTheEngineStartBit) {
    VORADiscreteSignals signals(*driver);
    signals.init();
    // 0x50 sets bit 4, the engine start, and bit 6, the shared signal. With bit 4 set, bit 6 goes
    // to the DP state; the second record, 0x40, has bit 4 clear, so the same bit 6 goes to the
    // PCHF.
    receive(0x14FA, {0x50, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(sensors::misc::isEngineStart());
    EXPECT_TRUE(sensors::misc::isDPState());
    EXPECT_FALSE(sensors::misc::isPCHF());
    receive(0x14FA, {0x40, 0x80, 0, 0x80, 0, 0, 0, 0});
    EXPECT_FALSE(sensors::misc::isEngineStart());
    EXPECT_TRUE(sensors::misc::isPCHF());
    EXPECT_TRUE(sensors::misc::isDPState()) << "the flag not chosen keeps its value";
    EXPECT_TRUE(sensors::misc::isFire());
    EXPECT_TRUE(sensors::misc::isNoGVPressure());
}

TEST_F(VoraData, MotorCurrentsGoToTheirMotorsAndOnlyMotors1And2RefreshThem) {
    VORAEngsCurrents currents(*driver);
    currents.init();
    // Waiting past the 3 s first means that the freshness checked below can come from nothing but
    // a record received afterwards.
    os::delay(3.1);
    // The words are 100, 200, 110 and 210. The armature currents of motors 5 and 6 are the first
    // and third.
    receive(0x14E2, {0x64, 0, 0xC8, 0, 0x6E, 0, 0xD2, 0});
    EXPECT_DOUBLE_EQ(sensors::theCurrentSensor().IarmOfIndex(5), 100.0);
    EXPECT_DOUBLE_EQ(sensors::theCurrentSensor().IarmOfIndex(6), 110.0);
    EXPECT_FALSE(currents.isDataFresh());
    receive(0x14E0, {1, 0, 2, 0, 3, 0, 4, 0});
    EXPECT_TRUE(currents.isDataFresh());
}

TEST_F(VoraData, TheScreenInUseIsThatOfTheActiveSectionsCab) {
    CVORAScreen screen(*driver);
    screen.init();
    EXPECT_FALSE(screen.isScreenActive()) << "nothing received";
    // The first word belongs to the cab of section 1 and has its bit set, the second to that of
    // section 2 and has it clear. Choosing the section therefore switches the result without a new
    // record. With the section undefined, the one set bit is enough.
    receive(0x14FD, {0x01, 0});
    receive(0x14FE, {0x00, 0});
    SectionState::instance().setSection(2);
    EXPECT_FALSE(screen.isScreenActive());
    SectionState::instance().setSection(1);
    EXPECT_TRUE(screen.isScreenActive());
    SectionState::instance().setSection(SectionState::kUndefined);
    EXPECT_TRUE(screen.isScreenActive());
    os::delay(3.1);
    EXPECT_FALSE(screen.isScreenActive());
}

TEST_F(VoraData, TheGraphicsFlagIsThatOfTheRegisteredScreen) {
    EXPECT_FALSE(CVORAScreen::getGraphicsFlag()) << "no screen object";
    CVORAScreen screen(*driver);
    screen.init();
    // The flag is read through a static call, which finds the screen object only once it is
    // published; without one it reads false.
    screen.publish();
    receive(0x14FD, {0x01, 0});
    EXPECT_TRUE(CVORAScreen::getGraphicsFlag());
    receive(0x14FD, {0x02, 0});
    EXPECT_FALSE(CVORAScreen::getGraphicsFlag()) << "only bit 0 asks for graphics";
    screen.stop();
}

TEST_F(VoraData, TheMonitorNamesTheMissingDataInTurnOnceAMinute) {
    VORAState state(*driver);
    VORAEngsCurrents currents(*driver);
    state.publish();
    currents.publish();
    os::delay(3.1);  // neither has reported
    VORADataMonitor monitor;
    // Each call runs one check, so a warning that it returns also starts the next wait. The text
    // is held in code page 1251 and is converted for comparison; a dash stands for no warning.
    auto text = [&] {
        const auto warning = monitor.check();
        return warning ? util::cp1251::toUtf8(warning->text) : std::string("-");
    };
    EXPECT_EQ(text(), "нет данных VORA 1");
    EXPECT_EQ(text(), "-") << "not before 60 s";
    os::delay(60.5);
    EXPECT_EQ(text(), "нет данных I или U");
    os::delay(60.5);
    // Both sources are still silent, so the turn goes back to the first after the second.
    EXPECT_EQ(text(), "нет данных VORA 1");
    currents.stop();
    state.stop();
}

TEST_F(VoraData, InAutomaticTheMonitorNamesTheFirstSignalSet) {
    VORAState state(*driver);
    state.publish();
    VORADiscreteSignals signals(*driver);
    signals.init();
    // The control unit in automatic, converter pulses removed (СИ); the generalised protection set too.
    state.receive({0, 0x40 | 0x02, 0, 0x10, 0, 0, 0, 0});
    // The generalised protection rises only after its bit has been set for half a second, so the
    // same record is sent again 0.6 s later. Bit 4 of byte 3 is in the VIP mask. With both signals
    // present, the text shows that the converter pulses are named ahead of the protection.
    os::delay(0.6);
    state.receive({0, 0x40 | 0x02, 0, 0x10, 0, 0, 0, 0});
    ASSERT_TRUE(sensors::misc::isGeneralProtection());
    VORADataMonitor monitor;
    const auto warning = monitor.check();
    ASSERT_TRUE(warning);
    EXPECT_EQ(util::cp1251::toUtf8(warning->text), "СИ ВИП");
    EXPECT_EQ(warning->sound, ui::Sound::Attention);
    state.stop();
}

TEST_F(VoraData, AFaultyBduKeyIsWarnedOfEvery30Seconds) {
    TrainEmu::activate(true);  // the emulated control devices count as connected
    // The key's input 2 disagrees with output 1 (off) for more than 2 s while input 1 is set.
    BduInputState& inputs = BduInputState::instance();
    {
        // The lock covers the write alone; the braces release it before the monitor is handed the
        // inputs.
        os::Lock lock(inputs.lock());
        inputs.setInputBytes(0x03, 0, 0);
    }
    EquipMon::instance().onInputs(inputs);
    os::delay(2.1);
    // The disagreement must last, so the unchanged inputs are shown a second time, 2.1 s after the
    // first pass, to turn it into a fault.
    EquipMon::instance().onInputs(inputs);
    ASSERT_FALSE(EquipMon::instance().isBduOk());

    VORADataMonitor monitor;  // the program clock is long past 30 s: the first check warns
    auto warning = monitor.check();
    ASSERT_TRUE(warning);
    EXPECT_EQ(util::cp1251::toUtf8(warning->caption), "отказ БДУ!");
    EXPECT_EQ(util::cp1251::toUtf8(warning->text), "отключите цепи ОЗЕМБ!");
    EXPECT_EQ(warning->sound, ui::Sound::BduFault);
    os::delay(25.0);
    EXPECT_FALSE(monitor.check());
    // The total is 30.5 s since the warning. The check at 25 s gave none and did not restart the
    // interval, or this one would be silent too.
    os::delay(5.5);
    EXPECT_TRUE(monitor.check()) << "again 30 s after the last warning";
    TrainEmu::activate(false);
}

}  // namespace
}  // namespace driver
