// The unit drivers against the simulated locomotive alone, on the CAN gateways as on the real one: no stand
// settings, no emulator. The locomotive makes the SYNC, names section 1 by its cartridge and answers as its equipment
// does; what the system sees and sends is checked on both sides.
#include "drivers/on_locomotive.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "drivers/vora/vora_receivers.h"
#include "facades/condevs.h"
#include "facades/sensors.h"
#include "kernel/time/clock.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(OnLocomotive);

namespace driver {
namespace {

using test::Bytes;
using test::eventually;
using test::kError;
using test::kOk;
using test::OnLocomotive;

TEST_F(OnLocomotive, TheExchangeGreetsAsksForAutomaticAndCountsItsSetPoints) {
    loco.setControlSystemSilent(true);
    startLayer();
    const double from = os::time();
    os::delay(1.0);
    // Unanswered, the hello goes out every 0.1 s with the send counter rising.
    const auto hellos = commandsSince(from);
    ASSERT_GE(hellos.size(), 9u);
    for (std::size_t i = 1; i < hellos.size(); ++i) {
        EXPECT_EQ(hellos[i][0], 0x3F);
        EXPECT_EQ(static_cast<std::uint8_t>(hellos[i][4] - hellos[i - 1][4]), 1) << "record " << i;
    }

    loco.setControlSystemSilent(false);
    ASSERT_TRUE(eventually([] { return vora::exchangeState() == 1; }, 1.0)) << "ready once the hello is answered";
    ASSERT_TRUE(eventually([] { return condevs::isconnected(); }, 3.0)) << "all six relays closed";
    ASSERT_EQ(exchange().startRequest(), kOk);

    const double commanded = os::time();
    std::vector<std::uint8_t> counters;
    for (const double current : {100.0, 150.0, 200.0}) {
        giveTraction(current);
        ASSERT_TRUE(eventually([&] { return loco.tractionSetPoint() == current; }, 2.0)) << current << " A";
    }
    std::vector<std::uint8_t> codes;
    for (const Bytes& record : commandsSince(commanded)) {
        if (codes.empty() || codes.back() != record[0]) codes.push_back(record[0]);
        if (record[0] == 0x2F && (counters.empty() || counters.back() != record[5])) counters.push_back(record[5]);
    }
    EXPECT_EQ(codes, (Bytes{0x3F, 0x1B, 0x2F})) << "the ready mode repeats the hello, then automatic, then set-points";
    ASSERT_EQ(counters.size(), 3u);
    EXPECT_EQ(static_cast<std::uint8_t>(counters[1] - counters[0]), 1);
    EXPECT_EQ(static_cast<std::uint8_t>(counters[2] - counters[1]), 1);
    EXPECT_TRUE(eventually([&] { return loco.armatureCurrent() > 0.0; }, 1.0)) << "the motors draw current";

    const double released = os::time();
    exchange().stopRequest();
    ASSERT_TRUE(eventually([] { return vora::exchangeState() == 1; }, 2.0)) << "ready again once automatic is left";
    const auto after = commandsSince(released);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front()[0], 0x1A);
    EXPECT_FALSE(loco.isAutomatic());
}

TEST_F(OnLocomotive, ASilentControlSystemRestartsTheExchangeAndSetPointsFail) {
    startLayer();
    ASSERT_TRUE(eventually([] { return condevs::isconnected(); }, 3.0));
    ASSERT_EQ(exchange().startRequest(), kOk);
    giveTraction(100.0);
    ASSERT_TRUE(eventually([] { return vora::exchangeState() == 3; }, 2.0)) << "working";

    loco.setControlSystemSilent(true);
    const double silent = os::time();
    ASSERT_TRUE(eventually([] { return vora::curExchError() == 1; }, 4.0));
    EXPECT_NEAR(os::time() - silent, 3.0, 0.25) << "no answer for 3 s";
    EXPECT_EQ(exchange().setCurrentTraction(100.0, 0, 10.0, false), kError);
    os::delay(0.5);
    auto records = commandsSince(silent);
    const auto restart = std::find_if(records.begin(), records.end(), [](const Bytes& r) { return r[0] == 0x3F; });
    ASSERT_NE(restart, records.end());
    EXPECT_EQ(*restart, (Bytes{0x3F, 0x19, 0, 0, 0, 0, 0, 0})) << "the hello starts again with both counters 0";
    EXPECT_GE(records.end() - restart, 5) << "and repeats every 0.1 s";
    for (auto r = restart; r != records.end(); ++r) EXPECT_EQ((*r)[0], 0x3F);

    loco.setControlSystemSilent(false);
    ASSERT_TRUE(eventually([] { return vora::curExchError() == 0; }, 1.0)) << "until the hello is answered";
}

TEST_F(OnLocomotive, SpeedCoordinateAndPressuresComeFromTheLocomotive) {
    startLayer();
    loco.holdSpeed(20.0);  // raw 720: 72 km/h
    ASSERT_TRUE(eventually([] { return sensors::dps::v() == 20.0; }, 1.0));
    EXPECT_DOUBLE_EQ(vora::speed(), 20.0);
    const double x0 = vora::distance();
    os::delay(10.0);
    EXPECT_NEAR(vora::distance() - x0, 200.0, 12.0) << "20 m/s for 10 s";

    // Pressure unit 1 gives line, reservoir and main reservoir, unit 2 the brake cylinder; the section's are used.
    // The pressure unit takes its data only after the registration unit has named the section (its first read
    // comes 15 s after the start).
    const rig::AirBrake brake = loco.airBrake();
    ASSERT_TRUE(eventually([] { return sensors::pressure::Pers() > 0.0; }, 20.0));
    EXPECT_NEAR(sensors::pressure::Pers(), brake.reservoir(), 25.0);
    EXPECT_NEAR(sensors::pressure::Plin(consts::OwnSection), brake.line(), 25.0);
    EXPECT_NEAR(sensors::pressure::Pcyl(consts::OwnSection), brake.cylinder(), 25.0);
}

TEST_F(OnLocomotive, ABrakeStepReachesTheBrakeUnitAndTheTrainBrakes) {
    startLayer();
    ASSERT_TRUE(eventually([] { return sensors::pressure::Pers() > 0.0; }, 20.0));
    const double before = os::time();
    condevs::pneumoBdu::operate({condevs::PneumoCmd::Step, 0.0});
    ASSERT_TRUE(eventually([&] { return loco.airBrake().lastCode() == rig::AirBrake::StepWithoutPressure; }, 1.0));
    std::vector<rig::SimulatedLocomotive::Heard> records;
    for (const auto& heard : loco.heard(rig::cob::kMacroCommand))
        if (heard.time >= before) records.push_back(heard);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].data, (Bytes{1, 1, 1, 0xF8, 0x2E, 0, 0, 0}));
    EXPECT_EQ(records[1].data, (Bytes{1, 1, 1, 0xF8, 0x2E, 0, 0, 1}));
    EXPECT_NEAR(records[1].time - records[0].time, 0.1, 0.02);

    // The unit reports braking, then lap once its reservoir stands; the pressures fall on the system's gauges.
    ASSERT_TRUE(eventually([] { return condevs::pneumoBdu::state() == condevs::PneumoBrkState(1); }, 1.0));
    ASSERT_TRUE(eventually([] { return condevs::pneumoBdu::state() == condevs::PneumoBrkState(2); }, 5.0));
    os::delay(3.0);
    EXPECT_NEAR(sensors::pressure::Pers(), 4.5 * rig::kAtm, 0.01 * rig::kAtm);
    EXPECT_GT(sensors::pressure::Pcyl(consts::OwnSection), 0.5 * rig::kAtm);
    // The control system reports the forces of its own circuits: the air brake is none of them.
    ASSERT_TRUE(VORAForces::instance()->isDataFresh());
    EXPECT_EQ(VORAForces::instance()->getBrakeForce(), 0u) << "kN";

    condevs::pneumoBdu::operate({condevs::PneumoCmd::Release, 0.0});
    ASSERT_TRUE(eventually([] { return condevs::pneumoBdu::state() == condevs::PneumoBrkState(3); }, 1.0));
    ASSERT_TRUE(eventually([] { return condevs::pneumoBdu::state() == condevs::PneumoBrkState(4); }, 5.0));
}

}  // namespace
}  // namespace driver
