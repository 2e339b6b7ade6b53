// The ground-link record (kind 7) over the data modem's input side: whether the modem is heard, its state byte and
// where the track ahead is busy.
#include <gtest/gtest.h>

#include "../groundlink/modem/modem_fixture.h"
#include "groundlink/modem/modem_pdos.h"
#include "recorder/trip_records/record_sources.h"
#include "recorder/trip_records/unit_records.h"

namespace recorder {
namespace {

class GroundLinkRecord : public groundlink::test::ModemOnNode {
protected:
    static RegRecord record() {
        RegRecord r{};
        buildGroundLink(r, sources::groundLink());
        return r;
    }
};

TEST_F(GroundLinkRecord, CarriesTheModemsStateAndTheBusyTrackAhead) {
    EXPECT_EQ(record()[1] & 0x1D, 0) << "a modem not heard: not fresh, state 0";

    fromModem(groundlink::kDispSchedCommStatesA, {0x5A, 0, 0, 0, 55, 0, 0, 0});
    fromModem(groundlink::kAheadBusy, {0, 0, 0x39, 0x30, 0x01, 0x34, 0x12, 7});
    const RegRecord r = record();
    EXPECT_EQ(r[1] & 1, 1) << "the modem is heard";
    // State 0x5A: bits 6-4 in b1:4-2, bits 3-0 in b21:7-4.
    EXPECT_EQ((r[1] >> 2) & 7, 0x5A >> 4);
    EXPECT_EQ(r[21] >> 4, 0x5A & 0xF);
    EXPECT_EQ((std::array<int, 6>{r[22], r[23], r[24], r[25], r[26], r[27]}),
              (std::array<int, 6>{0x39, 0x30, 0x01, 0x34, 0x12, 7}))
        << "the distance 0x013039, the word 0x1234 and the byte, low bytes first";
}

}  // namespace
}  // namespace recorder
