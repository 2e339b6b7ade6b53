// The coordinate jumps onto the nearest signal on demand and on a correction impulse, with the correction log.
#include "sensors/positioning/coord_correction.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "fake_neighbours.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"

namespace {

using kelvo::test::FakeNeighbours;
using sensors::CoordCorrection;

struct CoordCorrectionTest : kelvo::test::Fixture {
    // Signals are absolute coordinates, not distances: place(1000, 1040, 900) puts one 40 m ahead
    // and one 100 m behind. A successful jump overwrites world.coordinate, so call this again
    // before the next attempt.
    void place(double x, double ahead, double behind) {
        world.coordinate = x;
        world.signalAhead = ahead;
        world.signalBehind = behind;
    }
    // A log that was never created reads as an empty string, so an empty result covers both no
    // file and no lines. Binary mode keeps the line ends as they were written.
    std::string logText() const {
        std::ifstream in(directory() / "coord_c.log", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    FakeNeighbours world;
    CoordCorrection correction{world};
};

TEST_F(CoordCorrectionTest, OnDemandTheCoordinateGoesToTheNearerSignalInsideTheWindow) {
    struct Case {
        double ahead, behind;
        double shift;  // the result; 9999.9 refused
        double x;      // the coordinate afterwards
        const char* message;
    };
    // With a window of 500 m, the first row picks 40 m ahead over 100 m behind, and the second 30
    // m behind over 200 m ahead. The third has signals at 600 m and 700 m, so neither qualifies.
    // In the last two the coordinate stays put, yet the jump counts as done and is confirmed.
    const Case cases[] = {
        {1040.0, 900.0, 40.0, 1040.0, "Подтверждение|Координата изменена"},
        {1200.0, 970.0, -30.0, 970.0, "Подтверждение|Координата изменена"},
        {1600.0, 300.0, 9999.9, 1000.0, "Внимание|Светофор далеко"},
        {1050.0, 950.0, 0.0, 1000.0, "Подтверждение|Координата изменена"},  // equal distances
        {1000.0, 800.0, 0.0, 1000.0, "Подтверждение|Координата изменена"},  // a signal at the train
    };
    for (const Case& c : cases) {
        place(1000.0, c.ahead, c.behind);
        // The world outlives a row, so without this the size check below would count the boxes of
        // earlier rows.
        world.messageBoxes.clear();
        EXPECT_DOUBLE_EQ(correction.jumpToNearestTrafficLight(500.0, 0.0, true), c.shift) << c.ahead;
        EXPECT_DOUBLE_EQ(world.coordinate, c.x) << c.ahead;
        ASSERT_EQ(world.messageBoxes.size(), 1u);
        EXPECT_EQ(world.messageBoxes[0], util::cp1251::fromUtf8(c.message));
    }
}

TEST_F(CoordCorrectionTest, AnExternalCoordinateSourceForbidsTheJump) {
    // The same layout is accepted with a shift of 40 when no external source is in use, so the
    // flag alone causes the refusal.
    place(1000.0, 1040.0, 900.0);
    world.externalX = true;
    EXPECT_DOUBLE_EQ(correction.jumpToNearestTrafficLight(500.0, 0.0, true), CoordCorrection::kRefused);
    EXPECT_DOUBLE_EQ(world.coordinate, 1000.0);
    ASSERT_EQ(world.messageBoxes.size(), 1u);
    EXPECT_EQ(world.messageBoxes[0], util::cp1251::fromUtf8("|Запрещено"));
}

TEST_F(CoordCorrectionTest, AnImpulseTakesASignalFrom850mBehindTo150mAheadSilently) {
    // This bit of the user mode turns on the log that is read at the end.
    world.mode = 0x20;
    world.sensorV = 10.0;
    place(5000.0, 5400.0, 4700.0);  // 300 m behind
    EXPECT_TRUE(correction.correctionImpuls());
    EXPECT_DOUBLE_EQ(world.coordinate, 4700.0);
    // The signal behind is 1000 m away, past the 850 m limit, so neither side offers a target.
    place(5000.0, 5200.0, 4000.0);  // 200 m ahead: beyond the upper bound
    EXPECT_FALSE(correction.correctionImpuls());
    EXPECT_DOUBLE_EQ(world.coordinate, 5000.0);
    // A distance of exactly 150 m is refused, so the upper bound itself is outside the window.
    place(5000.0, 5150.0, 4000.0);  // exactly at the bound
    const double before = os::time();
    EXPECT_FALSE(correction.correctionImpuls());
    EXPECT_TRUE(world.messageBoxes.empty());
    EXPECT_EQ(correction.label(), util::cp1251::fromUtf8("УКК cигнал"));
    // The time is bracketed because the clock may advance during the call. A refused impulse still
    // sets the label and the time.
    EXPECT_GE(correction.impulseTime(), before);
    EXPECT_LE(correction.impulseTime(), os::time());

    // One line per impulse, the refused ones with the refusal's 10000.
    std::istringstream lines(logText());
    std::string line;
    // The last 18 characters are compared: 10 bytes of label in CP1251, two tabs and a shift 6
    // wide. This drops the time, which varies. The refusal value 9999.9 is printed without
    // decimals and so becomes 10000.
    std::vector<std::string> ends;
    while (std::getline(lines, line)) ends.push_back(line.substr(line.size() - 18));
    const std::string label = util::cp1251::fromUtf8("УКК cигнал");
    EXPECT_EQ(ends, (std::vector<std::string>{label + "\t\t  -300", label + "\t\t 10000", label + "\t\t 10000"}));
}

TEST_F(CoordCorrectionTest, AnImpulseWithTheCheckOffDoesNothing) {
    world.mode = 0x20;
    // The signal 300 m behind would be accepted with the check on, and the log bit is set, so
    // whatever stays untouched below is due to this switch.
    world.checkUkk = false;
    place(5000.0, 5400.0, 4700.0);
    // The result is true although nothing moved, so true does not prove that the coordinate
    // changed.
    EXPECT_TRUE(correction.correctionImpuls());
    EXPECT_DOUBLE_EQ(world.coordinate, 5000.0);
    EXPECT_TRUE(correction.label().empty());
    EXPECT_DOUBLE_EQ(correction.impulseTime(), 0.0);
    EXPECT_TRUE(logText().empty());
}

TEST_F(CoordCorrectionTest, TheLogIsWrittenOnlyWithItsModeBit) {
    world.sensorV = 10.0;
    place(1000.0, 1040.0, 900.0);
    // 0xDF sets the low eight bits except 0x20, which shows that no other bit of that byte opens
    // the log.
    world.mode = 0xDF;
    correction.jumpToNearestTrafficLight(500.0, 0.0, true);
    EXPECT_TRUE(logText().empty());
    world.mode = 0x20;
    // The unlogged jump already moved the train to 1040, so the start is restored to get a shift
    // of 40 again.
    place(1000.0, 1040.0, 900.0);
    correction.jumpToNearestTrafficLight(500.0, 0.0, true);
    const std::string line = logText();
    // time, position after the jump, 36.0 km/h, the event, the shift
    EXPECT_EQ(line.substr(9), "\t      1.1\t    36.0\tjumpToNearestTrafficLight\t    40\n");
}

TEST(CoordLogLine, FieldsHaveTheirWidths) {
    // 3723.9 s is 1 h 2 min 3.9 s, and the fraction is cut off, not rounded. The speed goes from
    // m/s to km/h, 20 x 3.6 = 72.0, and the shift is rounded to whole metres.
    EXPECT_EQ(sensors::coordLogLine(3723.9, "12.3", 20.0, "x\t", 39.5), " 01:02:03\t     12.3\t    72.0\tx\t    40");
    EXPECT_EQ(sensors::coordLogLine(0.0, "1.1", 0.0, "x\t", -30.6), " 00:00:00\t      1.1\t     0.0\tx\t   -31");
}

}  // namespace
