// The two regulator screens that step inside their painting, on simulated time: a step at most every 0.5 s at any
// paint rate, none while another screen or a popup is on the display, and what the recuperation regulator's step
// sends to the control system.
#include <gtest/gtest.h>

#include "brake/rbr_inputs.h"
#include "brake/regulator/rbr_regulator.h"
#include "integrator/motion/motion.h"
#include "integrator/motion/rule_forecast.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"
#include "ui/regulators/force_regul_screens.h"
#include "ui/regulators/recup_regul_screen.h"
#include "ui/regulators/regulator_fixture.h"

namespace {

using driver::CVORACmdExch;
using kelvo::test::Bytes;

/// The traction device as the screen drives it: the time of each task it is given.
struct RecordingTraction : ui::regulators::TractionDevice {
    void operate(double v, double maxForce, int, double) override {
        times.push_back(os::time());
        lastSpeed = v;
        lastForce = maxForce;
    }
    bool isFree() override { return free; }

    std::vector<double> times;
    double lastSpeed = -1.0;
    double lastForce = -1.0;
    bool free = true;
};

/// The recuperation regulator's measurements on the program's clock; the regulator reads the clock once in each
/// step it takes, so the readings count its steps.
struct CountingRbrInputs : kelvo::test::FakeRbrInputs {
    double now() override {
        times.push_back(os::time());
        return os::time();
    }
    std::vector<double> times;
};

class RegulatorPacing : public kelvo::test::RegulatorScreenFixture {
protected:
    /// Paints what the display shows `rate` times a second for `seconds`, as the user-interface task does.
    static void paintFor(double seconds, double rate) {
        const double end = os::time() + seconds;
        while (os::time() < end) {
            ui().paint();
            os::delay(1.0 / rate);
        }
    }
    /// The gaps between consecutive times, from index `from` on.
    static std::vector<double> gaps(const std::vector<double>& times, std::size_t from = 0) {
        std::vector<double> result;
        for (std::size_t i = from + 1; i < times.size(); ++i) result.push_back(times[i] - times[i - 1]);
        return result;
    }
    /// At each rate: every step comes at the first paint once the period has passed, so the gaps lie within one paint
    /// period above it, and none are closer.
    template <class Steps>
    static void expectPacedSteps(const Steps& steps, double period) {
        for (const double rate : {10.0, 3.0, 2.0}) {
            const std::size_t before = steps().size();
            paintFor(5.0, rate);
            const std::vector<double> between = gaps(steps(), before == 0 ? 0 : before - 1);
            ASSERT_GE(between.size(), 5u) << rate << " paints a second";
            for (const double gap : between) {
                EXPECT_GE(gap, period) << rate << " paints a second";
                EXPECT_LT(gap, period + 1.0 / rate + 0.01) << rate << " paints a second";
            }
        }
    }
    /// Another screen and then a popup on the display: no step; back on the display, a step at the first paint.
    template <class Steps>
    static void expectNoStepsWhileHidden(ui::CUIScreen& screen, const Steps& steps) {
        ui::CUITextWindow other("other", "another screen");
        ui().setCurrent(&other);
        const std::size_t before = steps().size();
        paintFor(3.0, 10.0);
        EXPECT_EQ(steps().size(), before) << "stepped under another screen";
        ui().setCurrent(&screen);
        ui::UserInterface::message("popup", "over the screen", 20, 0, 0, 0);
        ASSERT_TRUE(ui().hasPopup());
        paintFor(1.5, 10.0);
        ASSERT_TRUE(ui().hasPopup());
        EXPECT_EQ(steps().size(), before) << "stepped under a popup";
        ui().closePopup();
        ui().paint();
        EXPECT_EQ(steps().size(), before + 1) << "the first paint after 0.5 s steps";
        ui().setCurrent(nullptr);
    }
};

TEST_F(RegulatorPacing, TheTractionRegulatorRenewsItsTaskAtMostEveryHalfSecondAndOnlyWhileOnTheDisplay) {
    RecordingTraction device;
    ui::CTractionRegulCtrl screen("t", device);
    ui().setCurrent(&screen);
    paintFor(1.0, 10.0);
    EXPECT_TRUE(device.times.empty()) << "no task before digit 2";

    for (int i = 0; i < 6; ++i) press(screen, 8);  // 800 kN
    press(screen, 2);
    const auto steps = [&device]() -> const std::vector<double>& { return device.times; };
    expectPacedSteps(steps, ui::CTractionRegulCtrl::kStepPeriod);
    EXPECT_DOUBLE_EQ(device.lastSpeed, 4.0 / 3.6);
    EXPECT_DOUBLE_EQ(device.lastForce, 800000.0);
    expectNoStepsWhileHidden(screen, steps);

    // While the device still applies force, digit 9 holds the run for twelve renewals, not twelve paints.
    ui().setCurrent(&screen);
    device.free = false;
    press(screen, 9);
    const std::size_t before = device.times.size();
    paintFor(12.0, 10.0);
    EXPECT_FALSE(screen.running());
    EXPECT_EQ(device.times.size() - before, static_cast<std::size_t>(ui::CTractionRegulCtrl::kStopRenewals));
    EXPECT_DOUBLE_EQ(device.lastSpeed, 0.0);
    ui().setCurrent(nullptr);
}

TEST_F(RegulatorPacing, TheRecuperationRegulatorStepsAtMostEveryHalfSecondAndOnlyWhileOnTheDisplay) {
    CountingRbrInputs in;
    in.dir = directory().string();
    in.speed = 50.0 / 3.6;
    in.iarm = 300.0;
    in.ifld = 500.0;
    brake::RBR_regulator regulator(in);
    ui::CRecupRegulCtrl screen("r", regulator);
    ui().setCurrent(&screen);
    press(screen, 1);  // prepares the regulator
    press(screen, 2);
    const auto steps = [&in]() -> const std::vector<double>& { return in.times; };
    expectPacedSteps(steps, ui::CRecupRegulCtrl::kStepPeriod);
    expectNoStepsWhileHidden(screen, steps);
}

/// The regulator's measurements as the test sets them, on the program's clock that paces the screen.
struct ClockedRbrInputs : kelvo::test::FakeRbrInputs {
    double now() override { return os::time(); }
};

/// A run of the recuperation regulator's screen and what its regulator answers to each step. The pair lowered with
/// result 0 while the force stands above the limit, and the disabled regulator, are shown in the screens' own tests.
struct RecuperationCase {
    const char* name;
    double forceKN;   // the run force
    double speedKmh;  // the run speed
    int code;         // the regulator's answer
};

void PrintTo(const RecuperationCase& c, std::ostream* out) {
    *out << c.name;
}

/// The recuperation regulator's screen against the control system: what goes out after each regulator step.
class RecuperationSends : public kelvo::test::RegulatorScreenFixture,
                          public testing::WithParamInterface<RecuperationCase> {
protected:
    /// Steps the exchange for a while, painting the screen twice a second; the command records with a new counter.
    std::vector<Bytes> run(ui::CUIPaintWM& screen, double seconds) {
        std::vector<Bytes> records;
        std::uint8_t counter = exchange->getTxInfo().second;
        for (double t = 0.0; t < seconds; t += CVORACmdExch::kPeriod) {
            if (static_cast<int>(t * 10.0 + 0.5) % 5 == 0) screen.getText();
            const Bytes sent = step();
            if (sent.empty()) continue;
            if (sent[5] != counter) records.push_back(sent);
            counter = sent[5];
            take(sent);
        }
        return records;
    }
};

TEST_P(RecuperationSends, OnlyARegulatedStepSendsItsPair) {
    const RecuperationCase& c = GetParam();
    ClockedRbrInputs in;
    in.dir = directory().string();
    in.speed = 50.0 / 3.6;
    in.iarm = 300.0;
    in.ifld = 500.0;
    // The case is what it says: a regulator of the same measurements answers so to its first step.
    {
        const double x = sensors::dps::x();
        brake::RBR_regulator probe(in);
        probe.reset();
        const brake::RbrOut out =
            probe.regulate(*ui::CRecupRegulCtrl::perMotorForce(c.forceKN, in.sections), c.speedKmh / 3.6,
                           integrator::trainForceSum(x, sensors::dps::v(), true), integrator::IsNotDescent(x, 0));
        ASSERT_EQ(out.code, c.code);
        ASSERT_FALSE(out.changed);
    }
    brake::RBR_regulator regulator(in);
    reachReady();
    ui::CRecupRegulCtrl screen("r", regulator);
    while (screen.editedSpeed() > c.speedKmh) press(screen, 3);
    while (screen.editedSpeed() < c.speedKmh) press(screen, 4);
    while (screen.editedForce() > c.forceKN) press(screen, 7);
    press(screen, 1);
    confirmAutomatic();
    (void)run(screen, 0.5);  // digit 1's starting pair

    press(screen, 2);
    const std::vector<Bytes> records = run(screen, 2.0);
    if (c.code == brake::RbrOut::Regulated) {
        ASSERT_EQ(records.size(), 4u) << "one pair for each step, every 0.5 s";
        EXPECT_EQ(records.back()[0], CVORACmdExch::kRecuperation);
        EXPECT_EQ(records.back()[1] | records.back()[2] << 8, regulator.setIa());
        EXPECT_EQ(records.back()[6] | records.back()[7] << 8, regulator.setIb());
    } else {
        EXPECT_TRUE(records.empty()) << records.size() << " records sent";
    }
}

INSTANTIATE_TEST_SUITE_P(
    RegulatorAnswers, RecuperationSends,
    testing::Values(RecuperationCase{"Regulated", 500.0, 40.0, brake::RbrOut::Regulated},
                    RecuperationCase{"TargetAboveTheRegulatedSpeeds", 500.0, 120.0, brake::RbrOut::NoRegulation},
                    RecuperationCase{"ForceAboveTheLimitWithThePairKept", 0.0, 40.0, brake::RbrOut::Off}),
    [](const testing::TestParamInfo<RecuperationCase>& test) { return test.param.name; });

}  // namespace
