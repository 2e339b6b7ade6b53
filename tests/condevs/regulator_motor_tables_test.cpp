// Expected forces are worked by hand from the magnetisation table: F = I × 65.7 × flux, flux interpolated in both
// currents.
#include <gtest/gtest.h>

#include "condevs/regulator/motor_tables.h"
#include "regulator_rig.h"

namespace condevs {
namespace {

TEST(MotorTables, SeriesFieldForceOfArmatureCurrent) {
    for (const auto& [I, expected] :
         {std::pair{0, 0.0}, {50, 348.0}, {150, 3120.0}, {800, 52678.0}, {1200, 86139.0}, {1500, 86139.0}, {-5, 0.0}})
        EXPECT_EQ(ItoF(I), expected) << I << " A";
}

TEST(MotorTables, FluxInterpolatesAndMarksMissingCells) {
    EXPECT_DOUBLE_EQ(fluxIab(149, 100), 0.212);  // below 150 A the 0 A column alone
    EXPECT_EQ(fluxIab(150, 100), -2.0);          // no value at 435 A, 100 A
    EXPECT_EQ(fluxIab(600, 120), -2.0);
    EXPECT_NEAR(fluxIab(600, 150), 0.30993, 1e-5);
    EXPECT_EQ(fluxIab(600, 901), -1.0);
    EXPECT_EQ(fluxIab(1201, 500), -1.0);
    EXPECT_NEAR(fluxSeries(1200), (1088 + 105.0 * 19 / 435) / 1000, 1e-12);  // row 24 serves the series field
}

TEST(MotorTables, ForceOfTwoCurrentsWithAndWithoutCache) {
    EXPECT_NEAR(IabtoF(800, 400, false), 800 * 65.7 * (721 + 70.0 * 24 / 435) / 1000, 1e-9);
    EXPECT_EQ(IabtoF(800, 400, true), 38098.0);
    EXPECT_EQ(IabtoF(150, 100, false), 0.0);
    EXPECT_EQ(IabtoF(1300, 500, false), 0.0);                     // out of the table
    EXPECT_EQ(IabtoF(1300, 500, true), IabtoF(1200, 500, true));  // the cache clamps
}

TEST(MotorTables, OutputForceIsNeverZeroForACurrent) {
    test::Rig rig;
    EXPECT_EQ(rig.reg.OUTtoF(0), 0);
    EXPECT_EQ(rig.reg.OUTtoF(1), 1);
    EXPECT_EQ(rig.reg.OUTtoF(-1), 1);
    EXPECT_EQ(rig.reg.OUTtoF(800), 52678);
}

TEST(MotorTables, ForceLimitBySpeedAndStage) {
    struct Case {
        double kmh;
        int stage;
        bool curveB;
        int expected;
    };
    for (const auto& c : {Case{55, 0, false, 44600},
                          {55, 0, true, 65600},
                          {70, 1, false, 47000},
                          {60, 1, false, 60000},
                          {150, 0, false, 8500},
                          {-3, 0, false, 90000},
                          {0, 2, true, 90000},
                          {110, 3, true, 22000}})
        EXPECT_EQ(tractionForceLimit(c.kmh, c.stage, c.curveB), c.expected) << c.kmh << " km/h stage " << c.stage;
}

}  // namespace
}  // namespace condevs
