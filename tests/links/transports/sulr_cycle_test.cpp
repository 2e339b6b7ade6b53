// The SULR link's task against the rig's modems on simulated time: a data frame every 2 s, each only after a KDG pause
// frame and the KDG gap, and a link with nothing to send keeps the modem answering with a test frame every 5 s.
#include <gtest/gtest.h>

#include "facades/controller.h"
#include "facades/rt.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "links/transports/link_tuning.h"
#include "links/transports/sulr_link.h"
#include "platform/simulation.h"
#include "rig/sulr_modem.h"
#include "rt/communicators/communicator.h"
#include "support/fixture.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(SulrCycle);

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kComputerPort = 21, kModemPort = 22;  // this locomotive's line to its modem
constexpr int kPartnerPort = 23, kPartnerModemPort = 24;

/// A master communicator whose link health stays below or at what it needs, and that sends twelve zero bytes.
class Demanding final : public rt::CRTCommunicator {
public:
    explicit Demanding(int needed) : _needed(needed) {}
    void applyNetAddress() override {}
    int linkHealth() override { return 0; }
    int neededLinkHealth() override { return _needed; }
    int exchangeRate() override { return 100; }
    void processReceived() override {}
    void getMsgToSend(int, Bytes& bytes, std::uint8_t) override { bytes.assign(12, 0); }
    void storeMsgReceived(const Bytes&, int) override {}
    int sendCommandCount() override { return 1; }
    int recvCommandCount() override { return 1; }

private:
    int _needed;
};

class SulrCycle : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        platform::sim::connectPorts(kComputerPort, kModemPort);
        platform::sim::connectPorts(kPartnerPort, kPartnerModemPort);
        air = std::make_unique<rig::SulrAir>(kModemPort, kPartnerModemPort);
        air->start();
        kernel::mainSettings().setInt("RT", "PrimaryChannelCOMType", 0);
        kernel::mainSettings().setInt("RT", "PrimaryChannelCOM", kComputerPort);
        controller::readSettings();
        links::tuning().sulrPeriod = 0;
    }
    void TearDown() override {
        link.stop();
        rt::setCommunicator(nullptr);
        air.reset();
        Fixture::TearDown();
    }
    /// The link as the master's channel 1, running for `seconds`.
    void run(rt::CRTCommunicator& communicator, double seconds) {
        rt::setCommunicator(&communicator);
        link.setNetAddress({{0, 1}, 1});
        communicator.setChannelLink(link, 1);
        link.start();
        os::delay(seconds);
    }
    /// What this locomotive's computer gave its modem, times from the start.
    std::vector<rig::SulrAir::Heard> fromComputer() const {
        std::vector<rig::SulrAir::Heard> frames;
        for (auto heard : air->heard())
            if (heard.modem == 0) frames.push_back(heard);
        return frames;
    }

    CSulrLink& link = CSulrLink::instance();
    std::unique_ptr<rig::SulrAir> air;
};

TEST_F(SulrCycle, OnceEveryTwoSecondsADataFrameFollowsAKdgPauseAfterTheGap) {
    Demanding communicator(100);
    run(communicator, 10.0);
    const Bytes kdgPause = {0x30, 0x05, 0x06, 0x1E, 0x9C, 0x8D};  // 300 ms in tens of milliseconds
    std::vector<double> data, due;  // each data frame, and the KDG pause that its period's end brought
    double lastKdg = -1.0;
    for (const auto& heard : fromComputer()) {
        if (heard.frame == kdgPause) {
            lastKdg = heard.time;
        } else if (heard.frame.at(1) == 0x01) {
            data.push_back(heard.time);
            due.push_back(lastKdg);
            ASSERT_GE(lastKdg, 0.0) << "data frame " << data.size() << " without a KDG pause before it";
            EXPECT_GE(heard.time - lastKdg, 0.1) << "data frame " << data.size();
            lastKdg = -1.0;
        }
    }
    // One data frame every 2 s (the period, -0.05..0.2 s of jitter without an answer) over 10 s: the KDG pause goes
    // out when the period since the last data frame is over.
    EXPECT_GE(data.size(), 4u);
    EXPECT_LE(data.size(), 6u);
    // The period ends at the first pass after it: a pass lasts up to the read time-out (0.1 s and 2 ms a byte) and the
    // idle pause (10 ms), and one that reads a modem answer up to the 0.05 s interval after its last byte more.
    constexpr double kPass = 0.1 + 0.002 + 0.01 + 0.05 + 0.005;  // s, with a little for the clock
    for (std::size_t i = 1; i < data.size(); ++i) {
        EXPECT_GT(due[i] - data[i - 1], 2.0 - 0.05) << "data frame " << i;
        EXPECT_LT(due[i] - data[i - 1], 2.0 + 0.2 + kPass) << "data frame " << i;
    }
}

TEST_F(SulrCycle, WithNothingToSendATestFrameKeepsTheModemAnsweringEveryFiveSeconds) {
    Demanding communicator(0);  // the radio is not needed: no working messages
    run(communicator, 16.0);
    const Bytes keepAlive = {0x30, 0x03, 0x05, 0xB1, 0x3C};
    std::vector<double> times;
    for (const auto& heard : fromComputer()) {
        EXPECT_EQ(heard.frame, keepAlive);
        times.push_back(heard.time);
    }
    ASSERT_GE(times.size(), 3u);
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GT(times[i] - times[i - 1], 5.0);
        EXPECT_LT(times[i] - times[i - 1], 5.2);
    }
    EXPECT_NE(link.status(), CRTLink::kNoModem) << "the modem's answers keep coming";
}

}  // namespace
