// The registrator as a process on simulated time: what it records before a route is loaded, how it stops, and its
// logs of distributed-traction commands.
#include "recorder/trip_records/registrator.h"

#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "kernel/time/clock.h"
#include "rt/role.h"
#include "support/installation.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Registrator);

namespace recorder {
namespace {

class Registrator : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        controller::setRegistrationLog(true);
    }
    void TearDown() override {
        RM::instance().stopAll();
        controller::setRegistrationLog(false);
        InstallationFixture::TearDown();
    }
};

TEST_F(Registrator, BeforeARouteIsLoadedOnlyTheKlubRecordComesOnceASecond) {
    RM& rm = RM::instance();
    rm.startAll();
    rm.setActive(true);
    os::delay(30.0);
    rm.stopAll();
    const std::string bytes = contentOf("bin/cartrig.img");
    ASSERT_EQ(bytes.size() % 32, 0u);
    const std::size_t records = bytes.size() / 32;
    EXPECT_GE(records, 25u);
    EXPECT_LE(records, 30u);
    for (std::size_t i = 0; i < records; ++i) {
        RegRecord r;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * 32), 32, r.begin());
        EXPECT_EQ(r[0], 0x21);
        EXPECT_EQ(((r[28] >> 5) & 3) << 2 | ((r[29] >> 5) & 3), 14) << "record " << i << " is a KLUB-U record";
        const std::uint16_t crc = recordCrc(r);
        EXPECT_EQ(r[30], crc >> 8);
        EXPECT_EQ(r[31], crc & 0xFF);
    }
}

TEST_F(Registrator, StopsPromptlyWhileSwitchedOffAndKeepsEveryRecordMade) {
    RM& rm = RM::instance();
    rm.startAll();
    rm.setActive(true);
    os::delay(10.0);
    rm.setActive(false);
    const std::size_t made = rm.log().pending() + contentOf("bin/cartrig.img").size() / 32;
    os::delay(20.0);
    const double asked = os::time();
    rm.stopAll();
    EXPECT_LE(os::time() - asked, 1.0);
    EXPECT_EQ(contentOf("bin/cartrig.img").size() / 32, made) << "nothing while off, nothing lost at the stop";
    EXPECT_GE(made, 8u);
}

TEST_F(Registrator, CommandLogsKeepTheLastTwentyOfTheRecordedCodes) {
    RM& rm = RM::instance();
    for (std::uint8_t i = 1; i <= 21; ++i) rm.onRtCommandSent({0x10, i, 0, 0});
    rm.onRtCommandSent({0x92, 0, 0, 0});
    rm.onRtCommandReceived({0xE2, 0, 0, 0}, true);
    rm.onRtCommandReceived({0x94, 1, 2, 3}, true);
    rm.onRtCommandReceived({0xD3, 0, 0, 0}, false);
    const std::vector<RtCmdEntry> sent = rm.sentRtCommands();
    ASSERT_EQ(sent.size(), 20u);
    EXPECT_EQ(sent.front().id[1], 2) << "the 21st pushed out the oldest";
    EXPECT_EQ(rm.sentRtCount(), 21) << "0x92 is not counted";
    const std::vector<RtCmdEntry> received = rm.receivedRtCommands();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].channel2, 1);
    EXPECT_EQ(received[1].channel2, 0);
    for (const std::uint8_t code : {0x00, 0x90, 0x93, 0xD4, 0xD9, 0xE1, 0xE3})
        EXPECT_FALSE(RM::isRecordedRtCommand({code, 0, 0, 0})) << int(code);
    for (const std::uint8_t code : {0x01, 0x8F, 0x94, 0xD3, 0xDA, 0xE0, 0xE4})
        EXPECT_TRUE(RM::isRecordedRtCommand({code, 0, 0, 0})) << int(code);
}

TEST_F(Registrator, TheMastersStateRecordTakesItsCommandsOutOfTheLogs) {
    rt::setMaster();
    RM& rm = RM::instance();
    for (std::uint8_t i = 1; i <= 3; ++i) rm.onRtCommandSent({0x30, i, 0, 0});
    rm.onRtCommandReceived({0x40, 1, 0, 0}, true);
    RegRecord first{};
    ASSERT_TRUE(rm.build(DistributedTraction, first));
    EXPECT_EQ((std::array<int, 4>{first[2], first[3], first[6], first[7]}), (std::array<int, 4>{0x30, 1, 0x30, 2}));
    EXPECT_EQ(first[10], 0x40) << "the slave's answer";
    EXPECT_EQ(first[15] & 0x80, 0x80) << "it came on channel 2";
    EXPECT_EQ(first[16] & 0x06, 0x02) << "a sent command is left, no received one";
    RegRecord second{};
    rm.build(DistributedTraction, second);
    EXPECT_EQ(second[3], 3);
    EXPECT_EQ((std::array<int, 2>{second[6], second[10]}), (std::array<int, 2>{0x90, 0x90})) << "empty slots";
    EXPECT_EQ(second[16] & 0x06, 0);
    EXPECT_EQ(second[17], 1 << 4 | 3) << "the counts stay";
    rt::setOff();
}

}  // namespace
}  // namespace recorder
