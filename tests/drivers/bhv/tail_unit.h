#pragma once
// A scripted tail unit and a scripted locomotive for the tail-unit tests: the unit answers or keeps silent as the test
// says, takes as long as a radio exchange takes, and notes every command it was sent; the locomotive gives the brake
// controller's values that the test sets.
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "../../kernel/log_capture.h"
#include "drivers/bhv/bhv_device.h"
#include "drivers/bhv/bhv_locomotive.h"
#include "facades/sensors.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"
#include "support/installation.h"

namespace driver::bhv::test {

constexpr double kAtm = 100000.0;  // Pa

class ScriptedLocomotive final : public BhvLocomotive {
public:
    double chargePressure() override { return pzar.load(); }
    double steadyTime() override { return steady.load(); }
    double reservoirOverLine() override { return urTm.load(); }
    bool isAutoBrakeAllowed() override { return autoBrakeAllowed.load(); }
    bool isRunningPositionAllowed() override { return runningPositionAllowed.load(); }
    bool isConnected() override { return connected.load(); }
    bool isAuto() override { return automatic.load(); }
    bool isShuntingMode() override { return shunting.load(); }
    bool isPretripTestRunning() override { return pretripTest.load(); }
    bool isDistributedTractionOff() override { return rtOff.load(); }
    void setManualTraction(bool on) override { manualTraction.store(on ? 1 : 0); }
    void requestRecord() override { ++records; }
    void message(std::string_view caption, std::string_view text) override {
        popups.push_back(std::string(caption) + "/" + std::string(text));
    }

    std::atomic<double> pzar{5.0 * kAtm};
    std::atomic<double> steady{0.0};
    std::atomic<double> urTm{0.1 * kAtm};
    std::atomic<bool> autoBrakeAllowed{true};
    std::atomic<bool> runningPositionAllowed{true};
    std::atomic<bool> connected{true};
    std::atomic<bool> automatic{false};
    std::atomic<bool> shunting{false};
    std::atomic<bool> pretripTest{false};
    std::atomic<bool> rtOff{true};
    std::atomic<int> manualTraction{-1};
    std::atomic<int> records{0};
    std::vector<std::string> popups;
};

/// A unit at the SUTP pace whose exchanges take `exchangeTime` and are answered while `answers` is set.
class ScriptedUnit final : public BhvDevice {
public:
    struct Sent {
        double time;  ///< program time the exchange began
        int kind;
        double pressure;
    };

    ScriptedUnit() : BhvDevice(0, "scriptedUnit", 0, 0) {}
    ~ScriptedUnit() override { BhvDevice::stop(); }

    std::string kindName() const override { return "scripted"; }
    BhvExchangeResult requestStatus() override {
        ++statusQueries;
        os::delay(exchangeTime.load());
        if (!answers.load()) return {BhvExchangeResult::NoAnswer, BhvExchangeResult::NotApplicable};
        setPressure(reported.load(), true);
        return {BhvExchangeResult::Answered, BhvExchangeResult::NotApplicable};
    }
    BhvTimings getTimings() const override { return {1.0, 1.0, 1.2, 1.0, 1.2, 0.7}; }
    int valveCode() const override { return valve.load(); }
    std::string valveTextFull() const override { return "closed (0.0)"; }
    std::string valveText() const override { return "closed"; }
    std::string valveLetter() const override { return "."; }
    bool isBraking() const override { return braking.load(); }
    std::string voltageText() const override { return "12 V"; }
    std::string voltageBar() const override { return "###"; }
    std::pair<double, double> getBrakePressureRange() const override { return {rangeMin.load(), rangeMax.load()}; }
    int getChannel() const override { return channel.load(); }
    std::pair<int, int> getChannelRange() const override { return {1, 16}; }
    bool setChannel(int to, bool announce) override {
        {
            os::Lock lock(_lock);
            channelCalls.push_back({os::time(), to, announce ? 1.0 : 0.0});
        }
        os::delay(channelTime.load());
        if (!channelAnswers.load()) return false;
        channel.store(to);
        return true;
    }
    bool setPoezdnoe() override {
        ++runningPositions;
        return true;
    }
    BhvExchangeResult brakeCommand(int kind, double pressure) override {
        {
            os::Lock lock(_lock);
            _sent.push_back({os::time(), kind, pressure});
        }
        os::delay(exchangeTime.load());
        if (!answers.load()) return {BhvExchangeResult::NoAnswer, BhvExchangeResult::NotApplicable};
        if (kind == ServiceBraking) _resetDeadline.store(os::time() + 30.0);
        return {BhvExchangeResult::Answered, BhvExchangeResult::NotApplicable};
    }

    std::vector<Sent> sent() const {
        os::Lock lock(_lock);
        return _sent;
    }
    std::vector<Sent> channelChanges() const {
        os::Lock lock(_lock);
        return channelCalls;
    }
    /// Waits (program time) until `count` commands have been sent, at most `limit` s.
    bool waitForCommands(std::size_t count, double limit) {
        const double end = os::time() + limit;
        while (sent().size() < count) {
            if (os::time() > end) return false;
            os::delay(0.01);
        }
        return true;
    }

    std::atomic<bool> answers{true};
    std::atomic<double> exchangeTime{0.1};
    std::atomic<double> reported{4.9 * kAtm};
    std::atomic<bool> braking{false};
    std::atomic<int> valve{0};
    std::atomic<double> rangeMin{0.0};
    std::atomic<double> rangeMax{6.0 * kAtm};
    std::atomic<int> channel{1};
    std::atomic<double> channelTime{0.1};
    std::atomic<bool> channelAnswers{true};
    std::atomic<int> statusQueries{0};
    std::atomic<int> runningPositions{0};

private:
    mutable os::CMutex _lock;
    std::vector<Sent> _sent;
    std::vector<Sent> channelCalls;
};

/// An installation with the sensors in emulation (standing, charged, valve "Поездное"), the scripted locomotive in
/// place and the tail unit's log at every level; the end switches the device off.
class TailUnitFixture : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        sensors::setEmulation(true);
        sensors::pressure::emuSetPers(5.0 * kAtm);
        sensors::pressure::emuSetPlin(5.0 * kAtm, consts::OwnSection);
        setLocomotive(&loco);
        logs::get(logs::Bhv).setThreshold(logs::All);
    }
    void TearDown() override {
        BhvDevice::replaceDevice(nullptr);
        setLocomotive(nullptr);
        InstallationFixture::TearDown();
    }

    /// Makes a scripted unit current and gives it an address, which starts it.
    std::shared_ptr<ScriptedUnit> startUnit(int address = 7) {
        auto unit = std::make_shared<ScriptedUnit>();
        BhvDevice::replaceDevice(unit);
        unit->requestAddress(address);
        return unit;
    }

    /// The lines of the capture that contain `text`.
    static std::vector<std::string> linesWith(const kelvo::test::LogCapture& capture, std::string_view text) {
        std::vector<std::string> found;
        for (const std::string& line : capture.lines())
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }
    /// The index of the first line containing `text` after line `from`, or -1.
    static int lineIndex(const kelvo::test::LogCapture& capture, std::string_view text, int from = -1) {
        const std::vector<std::string> lines = capture.lines();
        for (int i = from + 1; i < static_cast<int>(lines.size()); ++i)
            if (lines[i].find(text) != std::string::npos) return i;
        return -1;
    }

    ScriptedLocomotive loco;
};

}  // namespace driver::bhv::test
