/*
 * Checks that a position element prints its coordinate, speed and time, then a tail chosen by the
 * constructor's last argument: a number, the word electro, or nothing by default. An element built
 * from a brake state reports pneumatic braking, and elements compare by coordinate.
 */
#include "storage/records/position_elem.h"

#include <sstream>

#include <gtest/gtest.h>

namespace storage {
namespace {

std::string text(const CPositionElem& e) {
    std::ostringstream out;
    out << e;
    return out.str();
}

TEST(PositionElem, TheActionDecidesWhatFollowsTheTime) {
    // Fractions are dropped, not rounded: 1234.9 prints as 1234 and 61.7 as 61.
    EXPECT_EQ(text(CPositionElem(1234.9, 40 * 0.2777777777777778, 61.7, 7)),
              "[CPositionElem]  x=  1234 [m] v=  39 [kmh] t=61 [s]7\n");  // 39.99999999999999 km/h
    EXPECT_EQ(text(CPositionElem(5, 0, 0, true)), "[CPositionElem]  x=     5 [m] v=   0 [kmh] t=0 [s]electro\n");
    EXPECT_EQ(text(CPositionElem()), "[CPositionElem]  x=     0 [m] v=   0 [kmh] t=0 [s]");
    const CPositionElem brake(10, 0, 0, condevs::PneumoBrkState::Lap);
    EXPECT_EQ(brake.activitySrcType(), condevs::TActivitySrc::PneumaticBrake);
    EXPECT_EQ(brake.brakeState(), condevs::PneumoBrkState::Lap);
    EXPECT_EQ(brake.pneumopos(), condevs::pbpos());
    EXPECT_TRUE(CPositionElem(10, 0, 0, 1) < CPositionElem(20, 0, 0, 1));
    EXPECT_TRUE(brake == 10.0);
}

}  // namespace
}  // namespace storage
