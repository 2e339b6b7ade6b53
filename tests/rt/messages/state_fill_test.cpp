// The state records as the own equipment fills them.
#include <gtest/gtest.h>

#include "rt/messages/state_records.h"
#include "sensors/sensors.h"

namespace {

class StateFill : public ::testing::Test {
protected:
    // Both emulations must be on before a test sets a value, since fill() reads the sensors and
    // not the test's numbers. TearDown switches emulation off for the sensors as a whole, so no
    // emulated pressure or light reaches a later test.
    void SetUp() override {
        sensors::pressure::setEmulation(true);
        sensors::alsn::setEmulation(true);
    }
    void TearDown() override { sensors::setEmulation(false); }
};

TEST_F(StateFill, TheSlaveReportsItsPressuresAndCylindersAboveHalfAnAtmosphereAsFilled) {
    sensors::pressure::emuSetPers(490000.0);
    sensors::pressure::emuSetPlin(470000.0, consts::OwnSection);
    // The bound itself does not count as filled: 50000 Pa gives false and 50001 Pa gives true.
    for (const auto& [pcyl, filled] : {std::pair{50000.0, false}, {50001.0, true}, {0.0, false}}) {
        sensors::pressure::emuSetPcyl(pcyl, consts::OwnSection);
        rt::CRTSlaveState state;
        // The command and the counter get values before fill() so that the test can tell whether
        // it overwrites them.
        state.cmd = rt::makeCmdId(rt::Cmd::BrakeRelease, 50, 0, 0);
        state.r = 3;
        state.fill();
        EXPECT_DOUBLE_EQ(state.Pers, 490000.0);
        EXPECT_DOUBLE_EQ(state.Plin, 470000.0);
        EXPECT_EQ(state.pcyl, filled) << pcyl << " Pa";
        EXPECT_EQ(state.cmd, rt::makeCmdId(rt::Cmd::BrakeRelease, 50, 0, 0)) << "the slot is the channel's";
        EXPECT_EQ(state.r, 3u);
    }
}

TEST_F(StateFill, TheMasterReportsItsLightAndThatItDoesNotDriveAutomatically) {
    sensors::alsn::emuSetLight(sensors::alsn::RedYellow);
    rt::CRTMasterState state;
    // As with the slave's slot, the 5 set here has to survive fill().
    state.a = 5;
    state.fill();
    EXPECT_EQ(state.light, sensors::alsn::RedYellow);
    EXPECT_TRUE(state.manual);
    EXPECT_FALSE(state.main.a);
    EXPECT_FALSE(state.main.emcy);
    EXPECT_FALSE(state.main.pst);
    EXPECT_EQ(state.a, 5u) << "the acknowledgement is the channel's";
}

}  // namespace
