// The KLUB-U record from what the device sends on its own CAN link: each field from its message bits.
#include <gtest/gtest.h>

#include "drivers/klub_on_gateway.h"
#include "kernel/time/clock.h"
#include "recorder/trip_records/record_sources.h"

namespace recorder {
namespace {

using Bytes = std::vector<std::uint8_t>;

class KlubRecordOnBus : public driver::test::KlubOnGateway {
protected:
    RegRecord record() {
        RegRecord r{};
        buildKlub(r, sources::klub());
        return r;
    }
};

TEST_F(KlubRecordOnBus, FlagsAndCodesComeFromTheirMessageBits) {
    // MCO_STATE_A: byte 0 bits 7, 6 and code 0x5; permitted 300 km/h (byte 3 bit 7, byte 1 = 44), target 120, 5000 m;
    // byte 5 bits 4 and 6 with code 0xA.
    send(0x1410, {0xC5, 44, 120, 0x80 | (5000 >> 8), 5000 & 0xFF, 0x50 | 0x0A, 0, 0});
    // IPD_STATE_A: codes 0xA (high) and 0x3 (low), byte 1 bit 7 and the speed 120 km/h.
    send(0x1414, {0xA3, 0x80, 120, 0, 0, 0, 0, 0});
    const RegRecord r = record();
    EXPECT_EQ(r[9], 0xA3) << "IPD codes: high in bits 7-4, low in bits 3-0";
    EXPECT_EQ(r[10] & 0x3F, 0x01 | 0x04 | 0x10 | 0x20) << "MCO flags 1 and 3 (byte 5 bits 4, 6), 5 and 6 (byte 0)";
    EXPECT_EQ(r[10] & 0x80, 0x80) << "the IPD flag";
    EXPECT_EQ(r[10] & 0x40, 0);
    EXPECT_EQ(r[11], 120);
    EXPECT_EQ(r[12] & 0x80, 0x80);
    EXPECT_EQ(r[13], 44);
    EXPECT_EQ(r[14], 120);
    EXPECT_EQ(r[12] & 0x1F, 19);
    EXPECT_EQ(r[16], 136);
    EXPECT_EQ(r[15], 0xA5) << "MCO codes: byte 5's in bits 7-4, byte 0's in bits 3-0";
}

}  // namespace
}  // namespace recorder
