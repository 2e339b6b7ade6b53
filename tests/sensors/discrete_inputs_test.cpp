/*
 * Feeds on/off inputs to the sensor the way a device would, by repeated reports, and checks the
 * readings, the event codes and the calls that reach the neighbours. Time-filtered inputs need a
 * report, a delay and another report before they count, so the order of set and delay calls
 * matters. Emulation swaps some readings for emulated or derived ones and gives the device values
 * back when it ends. The last test covers the separate broadcaster that passes notifications on to
 * registered listeners.
 */
#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "sensors/fake_neighbours.h"
#include "sensors/inputs/eks_listeners.h"
#include "sensors/inputs/misc_sensor.h"

namespace {

using kelvo::test::EventLog;
using kelvo::test::FakeNeighbours;
using Input = sensors::MiscSensor::PlainInput;

using DiscreteInputs = kelvo::test::SensorFixture<sensors::MiscSensor>;

TEST_F(DiscreteInputs, TheEpkCountsOnceItHasLastedMoreThanASecond) {
    sensor.setEPK(true);
    os::delay(0.5);
    sensor.setEPK(true);
    EXPECT_FALSE(sensor.isEPK());
    // The input has now lasted 0.5 + 0.7 = 1.2 s, so the next report is past the limit of 1 s.
    os::delay(0.7);
    sensor.setEPK(true);
    EXPECT_TRUE(sensor.isEPK());
    EXPECT_EQ(events.codes, (std::vector<int>{8, 16}));
    os::delay(0.1);
    sensor.setEPK(true);  // every later report while it lasts tells again
    EXPECT_EQ(events.codes, (std::vector<int>{8, 16, 8, 16}));
    // A single false report drops the state at once and discards the time counted so far.
    sensor.setEPK(false);
    EXPECT_FALSE(sensor.isEPK());
    sensor.setEPK(true);
    os::delay(0.5);
    sensor.setEPK(true);
    EXPECT_FALSE(sensor.isEPK());  // a new wait of 1 s
}

TEST_F(DiscreteInputs, EmergencyBrakingIsFilteredLikeTheEpk) {
    sensor.setExtrimBraking(true);
    os::delay(1.1);
    sensor.setExtrimBraking(true);
    EXPECT_TRUE(sensor.isExtrimBraking());
    // Acceptance raises code 8 alone here, while the EPK raises 8 and 16.
    EXPECT_EQ(events.codes, (std::vector<int>{8}));
}

TEST_F(DiscreteInputs, BrakeActuationIsToldOncePerActivation) {
    for (int i = 0; i < 10; ++i) {
        sensor.setBrakeActuation(true);
        // Reports come at about 0, 0.1, 0.2 s and so on, so i = 5 is the first at 0.5 s.
        EXPECT_EQ(sensor.isTM(), i >= 5) << i;  // the first call after 0.5 s (waits end a little late)
        os::delay(0.1);
    }
    // Five of the ten reports fall after acceptance, yet the event comes once, unlike the EPK,
    // which tells again.
    EXPECT_EQ(events.codes, (std::vector<int>{12}));
    sensor.setBrakeActuation(false);
    EXPECT_FALSE(sensor.isTM());
}

TEST_F(DiscreteInputs, TheSautSignalHoldsThroughThreeResets) {
    sensor.setSautSignal(true);
    std::vector<bool> readings;
    for (int i = 0; i < 6; ++i) {
        sensor.setSautSignal(false);
        // The reading is taken after each reset, so the first entry already belongs to a reset
        // signal.
        readings.push_back(sensor.isSautSignal());
    }
    // Of the six resets three raise code 10 after the 9 of the set, and the reading is still true
    // four times before it falls.
    EXPECT_EQ(events.codes, (std::vector<int>{9, 10, 10, 10}));
    EXPECT_EQ(readings, (std::vector<bool>{true, true, true, true, false, false}));
}

TEST_F(DiscreteInputs, DriverInterventionFollowsTheControllerSettings) {
    sensor.setMachinistIntervention(true);
    sensor.setMachinistIntervention(true);
    EXPECT_EQ(events.codes, (std::vector<int>{17}));
    EXPECT_TRUE(sensor.isMachinistIntervention());
    // No new report follows, so the setting is applied when the state is read.
    world.checkIntervention = false;
    EXPECT_FALSE(sensor.isMachinistIntervention());
    world.checkIntervention = true;
    // With the direct setting off the input is inverted, so a reported false means that the driver
    // did intervene.
    world.interventionDirect = false;
    sensor.setMachinistIntervention(false);
    EXPECT_TRUE(sensor.isMachinistIntervention());
}

TEST_F(DiscreteInputs, ACorrectionStartsOnEachRisingEdgeOfTheImpulse) {
    sensor.setCorrectionImpuls(true);
    // The input is still on, so this repeat is no edge. It has to go off before another correction
    // can start.
    sensor.setCorrectionImpuls(true);
    EXPECT_EQ(world.impulseCorrections, 1);
    sensor.setCorrectionImpuls(false);
    sensor.setCorrectionImpuls(true);
    EXPECT_EQ(world.impulseCorrections, 2);
    sensor.setCorrectionImpuls(false);
    world.rtSlave = true;
    sensor.setCorrectionImpuls(true);
    EXPECT_EQ(world.impulseCorrections, 2);
    // A slave starts no correction from the device, but the input itself is still stored and
    // readable.
    EXPECT_TRUE(sensor.isCorrectionImpuls());
    sensor.setEmulation(true);
    sensor.emuSetCorrectionImpuls(false);
    sensor.emuSetCorrectionImpuls(true);  // the emulated impulse works on a slave too
    EXPECT_EQ(world.impulseCorrections, 3);
}

TEST_F(DiscreteInputs, WheelSpinGoesToTheWheelSlipGuard) {
    sensor.setWheelspin(true);
    sensor.setWheelspin(false);
    EXPECT_EQ(world.wheelspins, (std::vector<bool>{true, false}));
    EXPECT_FALSE(sensor.isWheelspin());
}

TEST_F(DiscreteInputs, PlainInputsInEmulation) {
    sensor.setGeneralProtection(true);
    sensor.setMK(true);
    // Kept false so that a true reading later can come only from the emulated rule, not from the
    // device.
    sensor.setControlOP(false);
    sensor.setEmulation(true);
    // Nobody set these two inputs; emulation alone makes them read true.
    EXPECT_TRUE(sensor.isMaxTraction());
    EXPECT_TRUE(sensor.isZeroSpeed());
    // Emulation hides the protection set above, while MK keeps the device value.
    EXPECT_FALSE(sensor.isGeneralProtection());
    EXPECT_TRUE(sensor.isMK());
    sensor.setGV(true);  // ignored in emulation
    sensor.setDM(true);  // stored always
    EXPECT_FALSE(sensor.isGV());
    EXPECT_TRUE(sensor.isDM());
    sensor.emuSet(Input::GV, true);
    EXPECT_TRUE(sensor.isGV());
    // In emulation this input follows the driving speed: exactly 15.0 is not enough, 15.1 is.
    world.drivingSpeed = 15.0;
    EXPECT_FALSE(sensor.isControlOP());
    world.drivingSpeed = 15.1;
    EXPECT_TRUE(sensor.isControlOP());
    // Emulation did not overwrite the device values: the protection set at the start reads true
    // again, and the speed of 15.1 no longer matters.
    sensor.setEmulation(false);
    EXPECT_FALSE(sensor.isControlOP());
    EXPECT_TRUE(sensor.isGeneralProtection());
    EXPECT_FALSE(sensor.isMaxTraction());
}

// Stores each call as text with its argument, so that one vector comparison checks kind, value and
// order together.
struct EksRecorder final : sensors::IEksListener {
    void fullBraking() override { calls.push_back("full"); }
    void notify1() override { calls.push_back("1"); }
    void notify2(int value) override { calls.push_back("2:" + std::to_string(value)); }
    void notify3(bool value) override { calls.push_back(value ? "3:on" : "3:off"); }
    std::vector<std::string> calls;
};

TEST(EksListeners, TheBroadcasterPassesEveryNotificationOnInOrder) {
    EksRecorder first, second;
    sensors::registerEksListener(&first);
    sensors::registerEksListener(&second);
    // Registering the same listener twice must not double its calls; the comparison with three
    // entries below would fail otherwise.
    sensors::registerEksListener(&first);
    auto& broadcaster = sensors::eksBroadcaster();
    broadcaster.fullBraking();
    broadcaster.notify2(7);
    broadcaster.notify3(true);
    EXPECT_EQ(first.calls, (std::vector<std::string>{"full", "2:7", "3:on"}));
    EXPECT_EQ(second.calls, first.calls);
    // The limit is held in m/s: 60 km/h is about 16.67.
    EXPECT_DOUBLE_EQ(sensors::eks::klubVLim(), 60.0 / 3.6);
}

}  // namespace
