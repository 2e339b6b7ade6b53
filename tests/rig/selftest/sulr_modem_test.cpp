// The rig's SULR modems: data handed to one arrive at the other computer as received data with a valid checksum,
// commands are answered with their own kind, and a cut air carries nothing.
#include "rig/sulr_modem.h"

#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "platform/serial.h"
#include "platform/simulation.h"
#include "rig/rt_peer.h"
#include "support/fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes framed(Bytes frame) {
    const std::uint16_t crc = rig::modbusCrc(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

Bytes readAll(platform::serial::Port& port) {
    Bytes bytes(64);
    const auto r = port.read(bytes.data(), bytes.size(), 200);
    bytes.resize(r.status == platform::net::IoStatus::Ok ? r.bytes : 0);
    return bytes;
}

class SulrModems : public kelvo::test::Fixture {};

TEST_F(SulrModems, DataCrossTheAirAndCommandsAreAnswered) {
    platform::sim::connectPorts(21, 22);  // computer A and its modem
    platform::sim::connectPorts(23, 24);  // computer B and its modem
    rig::SulrAir air(22, 24);
    ASSERT_TRUE(air.start());
    platform::serial::Port a, b;
    ASSERT_TRUE(a.open(21, {}));
    ASSERT_TRUE(b.open(23, {}));
    os::delay(0.1);

    const auto dataFrame = [](std::uint8_t kind) {
        Bytes frame = {0x30, kind, 0x15, 0x00, 0x00, 0x12};
        for (std::uint8_t i = 0; i < 13; ++i) frame.push_back(i);
        return framed(frame);
    };
    const Bytes sent = dataFrame(0x01);
    a.write(sent.data(), sent.size());
    EXPECT_EQ(readAll(b), dataFrame(0x02));

    const Bytes kdg = framed({0x30, 0x05, 0x06, 0x1E});
    EXPECT_EQ(kdg, (Bytes{0x30, 0x05, 0x06, 0x1E, 0x9C, 0x8D}));
    b.write(kdg.data(), kdg.size());
    EXPECT_EQ(readAll(b), framed({0x30, 0x05, 0x05}));

    air.cut(true);
    a.write(sent.data(), sent.size());
    EXPECT_TRUE(readAll(b).empty());
    EXPECT_EQ(air.heard().size(), 3u);
}

}  // namespace
