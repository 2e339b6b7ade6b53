// The GPS correction: its settings, the check of the reference points, and fixes that find the train and correct
// its coordinate at a reference point.
#include "sensors/positioning/gps_correction.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "fake_neighbours.h"
#include "kernel/logs/lost_lines.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/simulation.h"
#include "sensors/positioning/gps_manager.h"
#include "support/installation.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(GpsCorrectionTest);

namespace {

using gpscorr::GpsCorrection;
using kelvo::test::FakeNeighbours;
using Point = sensors::Neighbours::GpsPoint;

constexpr double kUnitsPerRad = 34377467.70784939;  // 600000 a degree
constexpr double kMetresPerUnitNorth = 0.1852;      // 1852 m an arc minute
// Metres a unit of latitude on the ellipsoid at the equator: pi x a(1 - e2) / 108e6.
constexpr double kEllipsoidMetresPerUnit = 0.18429;

sensors::GPSData fixAt(int latUnits, int lonUnits, bool valid = true) {
    sensors::GPSData fix;
    fix.setLatitude(latUnits / kUnitsPerRad);
    fix.setLongitude(lonUnits / kUnitsPerRad);
    fix.setValid(valid);
    return fix;
}

TEST(GpsData, ANewRecordIsEmptyAndOnlyOneIsValid) {
    sensors::GPSData fix;
    EXPECT_EQ(fix.getSource(), 0u);
    EXPECT_EQ(fix.getLatitude(), 0.0);
    EXPECT_FALSE(fix.isValid());
    EXPECT_EQ(fix.getDate(), 2452276u);
    EXPECT_EQ(fix.getTime(), 0u);
    fix.setValid(true);
    EXPECT_TRUE(fix.isValid());
    fix.setValidField(2);
    EXPECT_FALSE(fix.isValid());
}

TEST(GpsSettings, TheStoredAdditionAbove10000IsNegative) {
    for (const auto& [stored, addition] : {std::pair{10025, -25}, {10000, 10000}, {9999, 9999}, {0, 0}})
        EXPECT_EQ(gpscorr::additionFromStored(stored), addition) << stored;
    EXPECT_EQ(gpscorr::additionToStored(-25), 10025);
    EXPECT_EQ(gpscorr::additionToStored(25), 25);
}

struct GpsCorrectionTest : kelvo::test::InstallationFixture {
    FakeNeighbours world;
    GpsCorrection correction{world};
};

TEST_F(GpsCorrectionTest, AnAbsentSectionGivesTheDefaultsAndWritingCompletesIt) {
    correction.readSettings();
    EXPECT_EQ(correction.params(), (gpscorr::Params{1, 0, 10, 0, 50, 0, 8, 0}));
    gpscorr::Params p = correction.params();
    p.Addition = -25;
    correction.setParams(p, false);
    correction.writeSettings();
    EXPECT_EQ(kernel::mainSettings().getInt("GPS", "Addition", 0), 10025);
    EXPECT_EQ(kernel::mainSettings().getInt("GPS", "Accuracy", 0), 50);
    correction.readSettings();
    EXPECT_EQ(correction.params().Addition, -25);
}

TEST_F(GpsCorrectionTest, TheDialogSwitchesTheManagerOnlyWhenItDiffers) {
    gpscorr::Params p = gpscorr::defaultSettings();
    sensors::GPSManager::setCorrectionOn(false);
    gpscorr::setParams(p, true);
    EXPECT_TRUE(sensors::GPSManager::isCorrectionOn());
    p.GpsCorrOn = 0;
    gpscorr::setParams(p, true);
    EXPECT_FALSE(sensors::GPSManager::isCorrectionOn());
    EXPECT_EQ(kernel::mainSettings().getInt("GPS", "GpsCorrOn", 1), 0);
}

TEST_F(GpsCorrectionTest, TheCheckExcludesPointsThatContradictTheirCoordinates) {
    struct Case {
        const char* what;
        std::vector<Point> points;
        int accuracy;
        std::vector<bool> excluded;
    };
    const int north1000 = static_cast<int>(std::lround(1000.0 / kEllipsoidMetresPerUnit));
    const int north1060 = static_cast<int>(std::lround(1060.0 / kEllipsoidMetresPerUnit));
    const Case cases[] = {
        // The first of a pair without route distance goes too: no distance can be checked from it.
        {"same place, same coordinate", {{1000, 0, 0, 0}, {1000, 0, 0, 0}, {2000, 0, 9000, 0}}, 0, {true, true, false}},
        {"two places, one coordinate",
         {{1000, 0, 0, 0}, {1000, 0, 9000, 0}, {3000, 0, 20000, 0}},
         0,
         {true, true, false}},
        {"closer than 3000 units", {{1000, 0, 0, 0}, {5000, 0, 2999, 2999}}, 0, {false, true}},
        {"60 m off, accuracy 50", {{1000, 0, 0, 0}, {2000, 0, double(north1060), 0}}, 50, {true, false}},
        {"60 m off, no accuracy test", {{1000, 0, 0, 0}, {2000, 0, double(north1060), 0}}, 0, {false, false}},
        {"consistent", {{1000, 0, 0, 0}, {2000, 0, double(north1000), 0}}, 50, {false, false}},
    };
    for (const Case& c : cases) {
        world.gpsPoints = c.points;
        gpscorr::Params p = gpscorr::defaultSettings();
        p.Accuracy = c.accuracy;
        correction.setParams(p, false);
        ASSERT_TRUE(correction.buildTable());
        std::vector<bool> excluded;
        for (const gpscorr::RefPoint& e : correction.table()) excluded.push_back((e.flags & gpscorr::Excluded) != 0);
        EXPECT_EQ(excluded, c.excluded) << c.what;
    }
    world.gpsPoints = {{1000, 0, 0, 0}};
    ASSERT_TRUE(correction.buildTable());
    EXPECT_EQ(correction.lastValid(), -2);
}

TEST_F(GpsCorrectionTest, ChangingTheAccuracyFromTheDialogChecksTheTableAgain) {
    const int north1060 = static_cast<int>(std::lround(1060.0 / kEllipsoidMetresPerUnit));
    world.gpsPoints = {{1000, 0, 0, 0}, {2000, 0, double(north1060), 0}};
    gpscorr::Params p = gpscorr::defaultSettings();
    correction.setParams(p, false);
    correction.buildTable();
    ASSERT_TRUE(correction.table()[0].flags & gpscorr::Excluded);
    p.Accuracy = 100;
    correction.setParams(p, true);
    EXPECT_FALSE(correction.table()[0].flags & gpscorr::Excluded);
}

/// Three reference points 5 km apart on a line due north at 55°, and a train running north at 20 m/s with one fix
/// a second.
struct GpsRun : GpsCorrectionTest {
    static constexpr int kLat0 = 55 * 600000;
    static constexpr int kLon0 = 37 * 600000;
    void SetUp() override {
        GpsCorrectionTest::SetUp();
        world.length = 30000.0;
        world.gpsPoints = {
            {10000, 0, kLat0, kLon0}, {15000, 0, kLat0 + 27000.0, kLon0}, {20000, 0, kLat0 + 54000.0, kLon0}};
        world.drivingSpeed = 20.0;
        gpscorr::Params p = gpscorr::defaultSettings();
        correction.setParams(p, false);
        correction.init();
    }
    /// A fix where the train truly is, y metres along the line (10000 at the first point).
    int at(double y) {
        os::delay(1.0);
        return correction.processFix(
            fixAt(kLat0 + static_cast<int>(std::lround((y - 10000.0) / kMetresPerUnitNorth)), kLon0));
    }
};

TEST_F(GpsRun, TheFirstFixPutsTheTrainOnTheRouteAndPassingAPointCorrectsTheDrift) {
    world.coordinate = 500.0;
    EXPECT_EQ(at(9805.0), gpscorr::ResNotPassed) << "near point 0 at once";
    ASSERT_EQ(world.gpsCoordinates.size(), 1u);
    EXPECT_NEAR(world.gpsCoordinates[0], 9805.0, 1.0);
    for (double y = 9825.0; y < 9990.0; y += 20.0) {
        world.coordinate = y - 60.0;  // the odometer falls behind
        EXPECT_EQ(at(y), gpscorr::ResNotPassed) << y;
    }
    world.coordinate = 10005.0 - 60.0;
    EXPECT_EQ(at(10005.0), gpscorr::ResAttempt);
    // 5 m beyond the point plus half a second at 20 m/s.
    EXPECT_DOUBLE_EQ(world.coordinate, 10015.0);
    EXPECT_EQ(correction.counts(), (std::pair{1, 0}));
    EXPECT_EQ(correction.infoTexts().lastCorrection.substr(0, 8), util::cp1251::fromUtf8("1КОРРЕКЦ"));
    // One attempt per approach.
    EXPECT_EQ(at(10025.0), gpscorr::ResNotPassed);
    EXPECT_EQ(correction.counts(), (std::pair{1, 0}));
}

/// The train runs from `from` to `to` in steps of 20 m a second (either way), its odometer `lag` metres behind.
struct GpsDrive : GpsRun {
    void drive(double from, double to, double lag) {
        const double step = to > from ? 20.0 : -20.0;
        for (double y = from; step > 0 ? y <= to : y >= to; y += step) {
            world.coordinate = y - lag;
            at(y);
        }
    }
    /// The attempts made so far, carried out or refused.
    int attempts() const {
        const auto [made, refused] = correction.counts();
        return made + refused;
    }
    void setParams(int maxDelta, int flags, int pointsOn10km) {
        gpscorr::Params p = correction.params();
        p.MaxDelta = maxDelta;
        p.Flags = flags;
        p.PointsOn10km = pointsOn10km;
        correction.setParams(p, false);
    }
};

// A shift limited to its largest value is made at once: a correction that the limit lets through is not refused
// for coming too soon after the last one, nor for any later reason.
TEST_F(GpsDrive, AShiftBeyondItsLimitIsMadeWithTheLimitUnderItsFlagAndRefusedWithout) {
    const struct {
        int flags;
        double moved;
        const char* result;
    } cases[] = {{gpscorr::LimitToMaxDelta, 100.0, "КОРРЕКЦ"}, {0, 0.0, "> максим"}};
    for (const auto& c : cases) {
        correction.init();
        setParams(100, c.flags, 1);  // corrections 9500 m apart at the least
        world.coordinate = 500.0;
        at(9805.0);
        drive(9825.0, 10005.0, 60.0);
        ASSERT_EQ(correction.counts(), (std::pair{1, 0})) << "the first correction is never limited";
        drive(10025.0, 15005.0, 300.0);  // the odometer has lost 300 m by point 1
        EXPECT_EQ(attempts(), 2) << c.flags;
        EXPECT_DOUBLE_EQ(world.coordinate, 15005.0 - 300.0 + c.moved) << c.flags;
        const std::string texts = correction.infoTexts().result + correction.infoTexts().lastCorrection;
        EXPECT_NE(texts.find(util::cp1251::fromUtf8(c.result)), std::string::npos) << c.flags << ": " << texts;
    }
}

// Minus the index marks the point the train has left. Point 0 has no minus: it stays the current point, so the
// train that comes back to it finds it attempted already, while any other point is approached afresh.
TEST_F(GpsDrive, APointPassedAgainAfterLeavingItIsAttemptedAgainButPoint0IsNot) {
    // The result text ends with the start point, the first point of the window and the current point.
    const auto indices = [this] {
        const std::string result = correction.infoTexts().result;
        return result.substr(result.rfind(' ') + 1);
    };
    const struct {
        double point;
        const char* before;
        const char* whileAway;
        int attempts;
    } cases[] = {{10000.0, "0/0/-999", "0/0/0", 1}, {15000.0, "1/1/-999", "1/1/-1", 2}};
    // A fourth point, so that point 1 is not the route's last usable point, after which every fix is refused.
    world.gpsPoints.push_back({25000, 0, kLat0 + 81000.0, kLon0});
    for (const auto& c : cases) {
        correction.init();
        world.coordinate = 500.0;
        at(c.point - 315.0);
        EXPECT_EQ(indices(), c.before) << "before any approach";
        drive(c.point - 295.0, c.point + 5.0, 60.0);
        ASSERT_EQ(attempts(), 1) << c.point;
        drive(c.point + 25.0, c.point + 405.0, 0.0);
        EXPECT_EQ(indices(), c.whileAway) << c.point;
        drive(c.point + 385.0, c.point - 315.0, 0.0);  // back past the point
        EXPECT_EQ(attempts(), c.attempts) << c.point;
    }
}

// Once the train has left a point, point 0 included, the window follows the later start searches: a train whose
// fixes stay away over the next three points still finds the point it comes to after them.
TEST_F(GpsDrive, AfterFixesMissedOverThreePointsTheNextPointIsAttemptedAlsoAfterPoint0) {
    world.length = 60000.0;
    world.gpsPoints.clear();
    for (int k = 0; k < 8; ++k) world.gpsPoints.push_back({10000.0 + 5000.0 * k, 0, kLat0 + 27000.0 * k, kLon0});
    for (const int left : {0, 1}) {
        correction.init();
        const double point = 10000.0 + 5000.0 * left;
        world.coordinate = 500.0;
        at(point - 315.0);
        drive(point - 295.0, point + 405.0, 60.0);
        ASSERT_EQ(attempts(), 1) << left;
        const double next = point + 4 * 5000.0;  // no fix near the three points between
        drive(next - 1395.0, next + 405.0, 0.0);
        EXPECT_EQ(attempts(), 2) << "after leaving point " << left;
    }
}

TEST_F(GpsRun, ASmallShiftIsRefused) {
    world.coordinate = 500.0;
    at(9805.0);
    for (double y = 9825.0; y < 9990.0; y += 20.0) at(y);
    world.coordinate = 10005.0 + 8.0;  // 2 m short of the corrected value
    EXPECT_EQ(at(10005.0), gpscorr::ResAttempt);
    EXPECT_DOUBLE_EQ(world.coordinate, 10013.0);
    EXPECT_EQ(correction.counts(), (std::pair{0, 1}));
    EXPECT_NE(correction.infoTexts().result.find(util::cp1251::fromUtf8("< миним")), std::string::npos);
}

TEST_F(GpsRun, ACoordinateTheSetterRefusesIsNotSet) {
    world.coordinate = 500.0;
    at(9805.0);
    for (double y = 9825.0; y < 9990.0; y += 20.0) {
        world.coordinate = y - 60.0;
        at(y);
    }
    world.acceptGpsCoordinate = false;
    world.coordinate = 10005.0 - 60.0;
    EXPECT_EQ(at(10005.0), gpscorr::ResAttempt);
    EXPECT_DOUBLE_EQ(world.coordinate, 10005.0 - 60.0);
    EXPECT_EQ(correction.counts(), (std::pair{0, 1}));
    EXPECT_NE(correction.infoTexts().result.find("NotSet"), std::string::npos);
    EXPECT_EQ(correction.infoTexts().lastCorrection.substr(0, 8), std::string(8, ' '));
}

TEST_F(GpsRun, TheCheckIsReportedWhileTheDebugSwitchExists) {
    EXPECT_TRUE(contentOf("bin/gpscorr.txt").empty());
    put("data/DEBUG.ini", "");
    correction.buildTable();
    const std::string report = contentOf("bin/gpscorr.txt");
    EXPECT_NE(report.find("GPS: init exclude 0 from 3\n"), std::string::npos) << report;
    EXPECT_NE(report.find("0:3, 1:0, "), std::string::npos) << report;
}

// The report of a check that a full disk refused is lost, and the report of the next check says how many of its
// lines were, as every log does; the check after it finds the disk there and writes its report whole.
TEST_F(GpsRun, TheReportOfACheckTellsTheLinesThatTheDiskRefusedBeforeIt) {
    put("data/DEBUG.ini", "");
    correction.buildTable();
    const std::string report = contentOf("bin/gpscorr.txt");
    const auto lines = static_cast<std::size_t>(std::count(report.begin(), report.end(), '\n'));
    ASSERT_GT(lines, 2u) << report;
    std::filesystem::remove(programDir() / "gpscorr.txt");
    platform::sim::FileFault full;
    full.diskFull = true;
    platform::sim::setFileFault(full);
    correction.buildTable();
    platform::sim::setFileFault({});
    correction.buildTable();
    EXPECT_EQ(contentOf("bin/gpscorr.txt"), logs::lostLinesText(lines) + "\n" + report);
}

TEST_F(GpsRun, AJumpFurtherThanTheTrainCanGoIsRefused) {
    world.coordinate = 500.0;
    at(9805.0);
    EXPECT_EQ(at(9855.0), gpscorr::ResJump);  // 50 m in a second at 20 m/s: reach 22 m
    EXPECT_EQ(correction.infoTexts().position[16], '-');
}

TEST_F(GpsRun, AFarFirstFixPutsTheTrainAt3500mWithAMessageEvery30Fixes) {
    for (int i = 0; i < 31; ++i) {
        os::delay(1.0);
        EXPECT_EQ(correction.processFix(fixAt(kLat0 - 300000 - 10 * i, kLon0)), gpscorr::ResFarAtStart);
    }
    EXPECT_EQ(world.messageBoxes.size(), 2u);
    EXPECT_EQ(world.gpsCoordinates, (std::vector<double>{3500.0, 3500.0}));
}

TEST_F(GpsRun, FixesThatNoPositionCanComeFromAreNotValid) {
    const double bad[] = {NAN, INFINITY, 1.6};  // 1.6 rad is beyond the pole
    for (const double lat : bad) {
        sensors::GPSData fix;
        fix.setLatitude(lat);
        fix.setValid(true);
        EXPECT_EQ(correction.processFix(fix), gpscorr::ResNotValid) << lat;
    }
    EXPECT_EQ(correction.infoTexts().fixCount, 3);
}

TEST_F(GpsRun, ARouteLoadWhileDisabledDropsTheOldTable) {
    gpscorr::Params p = correction.params();
    p.Flags = gpscorr::Disabled;
    correction.setParams(p, false);
    correction.init();
    EXPECT_EQ(correction.correction(fixAt(kLat0, kLon0)), gpscorr::ResDisabled);
    p.Flags = 0;
    correction.setParams(p, false);
    EXPECT_EQ(correction.correction(fixAt(kLat0, kLon0)), gpscorr::ResNoTable);
    correction.checkTable(true);  // nothing to check
    EXPECT_TRUE(correction.table().empty());
}

TEST_F(GpsRun, ASinglePointStartsTheTrainAtItsCoordinate) {
    world.gpsPoints = {{10000, 0, kLat0, kLon0}};
    correction.init();
    os::delay(1.0);
    correction.processFix(fixAt(kLat0 - 500, kLon0));
    ASSERT_EQ(world.gpsCoordinates.size(), 1u);
    EXPECT_DOUBLE_EQ(world.gpsCoordinates[0], 10000.0);
}

TEST_F(GpsCorrectionTest, TheManagerKeepsTheLastRecord) {
    sensors::GPSData out;
    sensors::GPSManager::getData(out);
    EXPECT_FALSE(out.isValid());
    sensors::GPSManager::putData(fixAt(100, 200));
    sensors::GPSManager::getData(out);
    EXPECT_TRUE(out.isValid());
    EXPECT_EQ(sensors::gps::data().valid, true);
    EXPECT_DOUBLE_EQ(sensors::gps::data().latitude, 100 / kUnitsPerRad);
}

TEST_F(GpsCorrectionTest, TheManagerHandsOnlyTheLatestOfQuickFixes) {
    sensors::GPSManager::setCorrectionOn(true);
    os::delay(1.5);
    const int before = gpscorr::infoTexts().fixCount;
    sensors::GPSManager::putData(fixAt(100, 200));
    sensors::GPSManager::putData(fixAt(300, 400));
    os::delay(0.5);
    EXPECT_EQ(gpscorr::infoTexts().fixCount, before + 1);
    sensors::GPSManager::setCorrectionOn(false);
    sensors::GPSManager::putData(fixAt(500, 600));
    os::delay(0.5);
    EXPECT_EQ(gpscorr::infoTexts().fixCount, before + 1);
}

}  // namespace
