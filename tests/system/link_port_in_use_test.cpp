// The system whose link to the other locomotive or train runs over UDP, on a desk where another system already listens
// on the link's listen port (a second pair started beside a running one, with the same settings): the start stops
// with the reason on the driver's screen and in the console, and the system sends nothing to the port where the
// running pair's partner listens. Before, it started, sent its syncro messages there with the same identity as the
// running pair's, and its partner's answers went to the other system.
#include <string>

#include <gtest/gtest.h>

#include "kelvo/kelvo.h"
#include "kernel/log_capture.h"
#include "kernel/sync/event.h"
#include "kernel/time/clock.h"
#include "platform/net.h"
#include "support/desk.h"
#include "support/own_process.h"
#include "system/sysm_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(LinkPortInUse);

namespace {

struct Side : kelvo::test::DeskRole {
    const char* settings;
    std::uint16_t listenPort;  // with PrimaryChannelCOM = 2 and no keys in driver.ini
    std::uint16_t sendPort;
};

constexpr const char* kPairSettings =
    "[RT]\r\n    PrimaryChannelCOMDEV = 4\r\n    PrimaryChannelCOMType = 2\r\n    PrimaryChannelCOM = 2\r\n"
    "    SecondaryChannelCOMDEV = 0\r\n";
constexpr const char* kCouplingSettings =
    "[RT]\r\n    PrimaryChannelCOMType = 2\r\n    PrimaryChannelCOM = 2\r\n"
    "[Virtrt]\r\n    PrimaryChannelCOMDEV = 4\r\n    SecondaryChannelCOMDEV = 0\r\n";

class LinkPortInUse : public kelvo::test::DeskFixture, public ::testing::WithParamInterface<Side> {};

TEST_P(LinkPortInUse, StopsTheStartWithItsReasonAndSendsNothing) {
    const Side& side = GetParam();
    put("data/_param.swp", side.settings);
    if (side.virtualMode != 0) put("data/virtrt.ini", "");
    platform::net::UdpSocket running, runningPartner;
    ASSERT_TRUE(running.bind("0.0.0.0", side.listenPort));
    ASSERT_TRUE(runningPartner.bind("0.0.0.0", side.sendPort));
    kelvo::test::LogCapture log;

    kelvo::IKelvo* system = startSystemAs(side);
    os::delay(10.0);

    const std::string refusal =
        "UDP port " + std::to_string(side.listenPort) + " is in use: another system listens there";
    EXPECT_FALSE(theSysmProcess().startComplete().test());
    EXPECT_NE(log.text().find("EXCEPTION: CSysmProcess: " + refusal), std::string::npos) << log.text();
    kelvo::createScreenBufferMutex();
    const auto screen = kelvo::getScreenBuffer();
    EXPECT_EQ(std::string(screen.text.begin(), screen.text.begin() + 20), refusal.substr(0, 20))
        << "the driver's screen tells it";
    std::uint8_t datagram[64];
    EXPECT_EQ(runningPartner.receiveFrom(datagram, sizeof datagram, 0, nullptr, nullptr).status,
              platform::net::IoStatus::Timeout)
        << "nothing reaches the running pair's partner";

    kelvo::destroy_kelvo();
    system->stop();
    EXPECT_EQ(otherThreads(), "") << "left after the shut-down";
}

INSTANTIATE_TEST_SUITE_P(Sides, LinkPortInUse,
                         ::testing::Values(Side{{"Master", 2, 0}, kPairSettings, 20002, 21002},
                                           Side{{"Slave", 3, 0}, kPairSettings, 21002, 20002},
                                           Side{{"LeadingTrain", 1, 1}, kCouplingSettings, 20002, 21002},
                                           Side{{"FollowingTrain", 1, 2}, kCouplingSettings, 21002, 20002}),
                         [](const auto& side) { return std::string(side.param.name); });

}  // namespace
