// The traction device with the traction force regulator driving a simple train on simulated time: 2000 t, eight
// motors, 20 kN of resistance, a control unit whose current follows the set-point at 25 A/s. Automatic driving is on
// unless a test says otherwise.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "condevs/traction/traction_2zi5d.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/to_int.h"
#include "regulator_rig.h"
#include "support/fixture.h"
#include "traction_device_rig.h"

namespace condevs {
namespace {

using test::kmh;

constexpr double kMass = 2000000.0;       // kg
constexpr double kResistance = -20000.0;  // N
constexpr double kFollowRate = 25.0;      // A/s
constexpr double kTick = 0.1;             // s
constexpr int kMotors = 8;

/// The port to the regulator, keeping the time and the code of every call.
class WatchedPort final : public ForceRegulatorPort {
public:
    struct Call {
        double t;  ///< s
        int code;
    };
    explicit WatchedPort(TR_handle& handle) : _port(handle) {}
    TR_out regulate(double a, double b, double V, double c) override {
        const TR_out out = _port.regulate(a, b, V, c);
        calls.push_back({os::time(), out.code});
        return out;
    }
    void reset() override { _port.reset(); }

    std::vector<Call> calls;

private:
    TrHandlePort _port;
};

class ClosedLoop : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        trSettings().set(test::fileDefaults());
        in.mass = kMass;
        in.sections = 2;
        in.force = [](double, double v) { return v > 0 ? kResistance : 0.0; };
        io.autoOn = true;
        device.startTask();
    }
    void TearDown() override {
        device.shutdown();
        Fixture::TearDown();
    }

    /// The train for a time; calls `watch` after every tick.
    template <class Watch>
    void drive(double seconds, Watch watch) {
        for (double t = 0; t < seconds; t += kTick) {
            os::delay(kTick);
            const double aim = io.sent.empty() ? 0.0 : io.sent.back().current;
            current += std::clamp(aim - current, -kFollowRate * kTick, kFollowRate * kTick);
            traction = kMotors * handle.regulator().OUTtoF(util::toInt<int>(current));
            double accel = (traction + (speed > 0 ? kResistance : 0.0)) / kMass;
            if (speed <= 0 && accel < 0) accel = 0;
            speed = std::max(0.0, speed + accel * kTick);
            pos += speed * kTick;
            in.t = os::time();
            in.speed = io.speed = speed;
            in.pos = io.pos = pos;
            in.accel = accel;
            in.iarm = current;
            io.iarmMaxValue = io.iarmMinValue = io.iMaxValue = current;
            io.force = traction;
            io.forceSumValue = speed > 0 ? kResistance : 0.0;
            watch();
        }
    }
    void drive(double seconds) {
        drive(seconds, [] {});
    }

    test::FakeInputs in;
    TR_handle handle{in};
    WatchedPort port{handle};
    test::FakeDeviceIo io;
    Traction2ZI5D device{-1, 0, io, port};
    double current = 0.0, traction = 0.0, speed = 0.0, pos = 1000.0;
};

TEST_F(ClosedLoop, StartsAndHoldsTheTargetSpeedWithinTheCurrentLimits) {
    double top = 0.0, passed2At = -1.0, t = 0.0;
    ASSERT_TRUE(device.operate(kmh(40), 900000.0, 0, 1200.0));
    drive(900, [&] {
        t += kTick;
        top = std::max(top, speed);
        if (passed2At < 0 && speed > kmh(2)) passed2At = t;
    });
    EXPECT_GT(passed2At, 0.0);
    EXPECT_LT(passed2At, 180.0);
    EXPECT_LE(top * 3.6, 41.0);
    EXPECT_NEAR(speed * 3.6, 40.0, 1.5);
    EXPECT_EQ(device.stateText(), std::string("ск. 40км/ч"_cp));

    ASSERT_GT(io.sent.size(), 1000u);
    for (std::size_t i = 1; i < io.sent.size(); ++i) {
        const auto& s = io.sent[i];
        EXPECT_LE(s.current, s.measured + 50.0) << "at " << s.t;
        EXPECT_LE(s.current, s.v > kmh(10) ? io.iust : io.iustStart) << "at " << s.t;
        EXPECT_NEAR(s.t - io.sent[i - 1].t, 0.5, 0.05);
    }
}

TEST_F(ClosedLoop, AStopUnderLoadWindsDownAndClosesTheRequest) {
    ASSERT_TRUE(device.operate(kmh(40), 900000.0, 0, 1200.0));
    drive(300);
    ASSERT_GT(current, 100.0);  // under load
    io.autoOn = false;          // the driver's start key switches automatic driving off, which takes the task away
    const double atStop = current;
    device.operate(0.0, 1000000.0, 0, 1200.0);
    std::vector<std::string> texts;
    drive(5, [&] {
        const std::string text = device.stateText();
        if (texts.empty() || texts.back() != text) texts.push_back(text);
    });
    EXPECT_EQ(texts, (std::vector<std::string>{std::string("вых.подг."_cp), std::string("выход"_cp),
                                               std::string("выбег"_cp)}));
    EXPECT_EQ(io.controlOffs, 1);
    EXPECT_NEAR(io.sent.back().current, 0.7 * (atStop - 100.0), 0.01) << "one accepted fast wind-down";
}

TEST_F(ClosedLoop, WheelSpinLowersTheSetPointUnlessTheCheckIsOff) {
    for (const bool check : {true, false}) {
        in.checkSpin = check;
        in.spin = false;
        ASSERT_TRUE(device.operate(kmh(40), 900000.0, 0, 1200.0));
        drive(60);  // accelerating under load
        const double before = io.sent.back().current;
        in.spin = true;
        drive(5);
        if (check) {
            EXPECT_LT(io.sent.back().current, before);
        } else {
            EXPECT_GE(io.sent.back().current, before);
        }
        device.operate(0.0, 0.0, 0, 1200.0);
        in.spin = false;
        drive(30);
    }
}

TEST_F(ClosedLoop, ForceModeConvergesOnTheForce) {
    ASSERT_TRUE(device.operate(kmh(250), 200000.0, 0, 1200.0));
    drive(180);
    EXPECT_NEAR(traction, 200000.0, 20000.0);
    EXPECT_EQ(device.stateText(), std::string("сила200кН"_cp));
}

TEST_F(ClosedLoop, TheRegulatorRegulatesAboutTwiceASecondAndEverySearchEndsWithinItsCandidates) {
    constexpr int kRegulating = 10;  // the output code of a regulating pass
    TrSettings settings = test::fileDefaults();
    settings.logFlags |= TrLog::kSearchDetail;  // a line for every candidate force of a search, with its number
    trSettings().set(settings);
    ASSERT_TRUE(device.operate(kmh(40), 900000.0, 0, 1200.0));
    drive(600);

    std::vector<double> passes;
    for (const auto& call : port.calls)
        if (call.code == kRegulating) passes.push_back(call.t);
    ASSERT_GT(passes.size(), 100u);
    // The device calls every 0.5 s while it regulates, and the regulator's gate lets a pass through 0.45 s after
    // the one before; only a hold-off after a current step skips a call.
    for (std::size_t i = 1; i < passes.size(); ++i) EXPECT_GE(passes[i] - passes[i - 1], 0.45) << "at " << passes[i];
    const double perSecond = (passes.size() - 1) / (passes.back() - passes.front());
    EXPECT_GT(perSecond, 1.9);

    int searches = 0, most = 0;
    for (const std::string& line : in.lines) {
        if (line.find(" toF=") != std::string::npos && line.find(" actA=") != std::string::npos) ++searches;
        const std::size_t count = line.find(" count=");
        if (count != std::string::npos) most = std::max(most, std::stoi(line.substr(count + 7)));
        EXPECT_EQ(line.find("ERR state=-1"), std::string::npos) << "a search ran out of candidates: " << line;
    }
    std::cout << passes.size() << " regulating passes, " << perSecond << " a second; " << searches
              << " force searches, at most " << most << " candidates in one\n";
    EXPECT_GT(searches, 0);
}

}  // namespace
}  // namespace condevs
