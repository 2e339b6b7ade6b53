// The rig's VEBR modem: it answers each command with its reply ended by a carriage return, puts the computer's
// frames on the air and hands frames from the air over after their "RXP" line; the partner behind it answers a
// working frame with a counted one and a block header with its acknowledgement.
#include "rig/vebr_modem.h"

#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "platform/serial.h"
#include "platform/simulation.h"
#include "rig/rt_peer.h"
#include "support/fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string readText(platform::serial::Port& port) {
    Bytes bytes(64);
    const auto r = port.read(bytes.data(), bytes.size(), 200);
    return {bytes.begin(),
            bytes.begin() + static_cast<std::ptrdiff_t>(r.status == platform::net::IoStatus::Ok ? r.bytes : 0)};
}

void write(platform::serial::Port& port, const std::string& text) {
    port.write(text.data(), text.size());
}

class VebrModemRig : public kelvo::test::Fixture {};

TEST_F(VebrModemRig, CommandsAreAnsweredAndFramesCrossTheAir) {
    platform::sim::connectPorts(41, 42);
    rig::VebrModem modem(42, false);
    rig::VebrPartner partner(modem, 0x0102);
    modem.start();
    platform::serial::Port computer;
    ASSERT_TRUE(computer.open(41, {}));
    os::delay(0.1);
    for (const auto& [command, reply] : {std::pair<const char*, const char*>{"+prot\r", "PROT OK\r"},
                                         {"+ch05\r", "CH05\r"},
                                         {"+mrst\r", "MDM RST\r"},
                                         {"+vswr\r", "SWR=1.2\r"},
                                         {"+rssi\r", "RSSI = 95\r"}}) {
        write(computer, command);
        EXPECT_EQ(readText(computer), reply) << command;
    }

    // A working frame of the master: the partner answers with its counter 0, from kind 2 to kind 1.
    Bytes frame = {0x2B, 0x0C, 0x02, 0x01, 0x12, 0x00};
    frame.resize(18, 0);
    const std::uint16_t crc = rig::modbusCrc(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    computer.write(frame.data(), frame.size());
    const std::string answer = readText(computer);
    ASSERT_EQ(answer.size(), 8u + 20u);
    EXPECT_EQ(answer.substr(0, 8), "RXP: 20\r");
    EXPECT_EQ(Bytes(answer.begin() + 8, answer.begin() + 14), (Bytes{0x2B, 0x0C, 0x02, 0x01, 0x21, 0x00}));
    ASSERT_EQ(modem.frames().size(), 1u);
    EXPECT_EQ(modem.commands().size(), 5u);
}

}  // namespace
