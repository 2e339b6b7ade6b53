#include "integrator/traction/ftc_model.h"

#include <gtest/gtest.h>

#include "integrator/train/weight_curve.h"

namespace {

// Two sections (the controller's default): 8 motors.
constexpr double kMotors = 8.0;

TEST(TractionCharacteristics, ForcesFromTheMagnetisationTable) {
    // Column 0, row 100 A: flux 0.212.
    EXPECT_NEAR(ftcont::electrobrakeForce(100.0, 100.0), 0.212 * 65.7 * 100 * kMotors, 1e-6);
    // Row 200 A, 500 A of armature current: between columns 435 and 870 A.
    const double y = 402 + (425 - 402) * (870.0 - 500) / 435;
    EXPECT_NEAR(ftcont::electrobrakeForce(500.0, 200.0), y * 0.001 * 65.7 * 500 * kMotors, 1e-6);
    // Between rows: 225 A of field current, half way from row 200 to row 250 at column 0.
    EXPECT_NEAR(ftcont::electrobrakeForce(100.0, 225.0), (426 + 526) / 2.0 * 0.001 * 65.7 * 100 * kMotors, 1e-6);
    // Above 900 A the field counts as 900 A; above 1200 A the armature selects as 1200 A but multiplies as given.
    EXPECT_DOUBLE_EQ(ftcont::electrobrakeForce(1300.0, 1000.0),
                     ftcont::electrobrakeForce(1200.0, 900.0) * 1300.0 / 1200.0);
}

TEST(TractionCharacteristics, PointsWithoutValueGiveNoForce) {
    EXPECT_EQ(ftcont::electrobrakeForce(150.0, 100.0), 0.0);
    EXPECT_EQ(ftcont::electrobrakeForce(900.0, 175.0), 0.0);
    EXPECT_EQ(ftcont::tractionForce(1200.5, 0), 0.0);
    EXPECT_GT(ftcont::tractionForce(1200.0, 0), 0.0);
    for (const int stage : {-1, 4, 100}) EXPECT_EQ(ftcont::tractionForce(500.0, stage), 0.0) << stage;
    EXPECT_NEAR(ftcont::tractionForce(500.0, 1), ftcont::electrobrakeForce(500.0, 500.0 * 0.74), 1e-9);
}

TEST(TractionCharacteristics, LargestElectricBrakeForceFollowsTheCurrentLimits) {
    ftcont::setInverseMass(1.0);
    EXPECT_DOUBLE_EQ(ftcont::maxElectrobrakeAccel(17.5), ftcont::electrobrakeForce(625.0, 850.0));
    EXPECT_DOUBLE_EQ(ftcont::maxElectrobrakeAccel(17.6), ftcont::electrobrakeForce(625.0 + 0.1 * 3.6 * 75 / 17, 650.0));
    EXPECT_DOUBLE_EQ(ftcont::maxElectrobrakeAccel(30.0), ftcont::electrobrakeForce(700.0, 650.0));
    EXPECT_EQ(ftcont::maxElectrobrakeAccel(-1.0), 0.0);
    ftcont::setInverseMass(0.0);
}

TEST(TractionCharacteristics, EmptyTableAndBandage) {
    EXPECT_EQ(ftcont::force(1, 0, 10.0), 0.0);
    EXPECT_EQ(ftcont::current(1, 0, 10.0), 0.0);
    EXPECT_EQ(ftcont::getIFtcData()->getPositionCount(), 0);
    EXPECT_FALSE(ftcont::getIFtcData()->contains(0));
    for (const auto& [diameter, ratio] : {std::pair{0.0, 1.0}, {1.205, 1.0}, {-1.0, 1.0}, {1.325, 1.325 / 1.205}}) {
        ftcont::setBandage(diameter);
        EXPECT_DOUBLE_EQ(ftcont::theModel().bandageRatio(), ratio) << diameter;
    }
    ftcont::setBandage(1.205);
    EXPECT_EQ(ftcont::fieldCurrent(100.0, 4), 0.0);
    EXPECT_EQ(ftcont::fieldCurrent(100.0, -1), 0.0);
    EXPECT_FALSE(ftcont::isConstructed());
}

TEST(WeightCurve, MassFromTheTailInMetres) {
    CTrain train("unused.dat");
    train.addCoach(80000.0 - 22000.0, 6);
    train.recalc(false);
    const CTrainWeightCurve curve(train);
    EXPECT_DOUBLE_EQ(curve.getLength(), 14.0 + 35.004);
    EXPECT_DOUBLE_EQ(curve.getMass(), 272000.0);
    EXPECT_DOUBLE_EQ(curve.getMassAt(14.0), 80000.0);
    EXPECT_DOUBLE_EQ(curve.getMassAt(7.0), 40000.0);
    // A ground-link coach keeps its length in conditional coaches, here one: 14 m in the curve, also after the file.
    CTrain ground("unused.dat");
    ground.loadText(0, std::string("ver 9.0\n14\n80\n1\n6\t58\t1\tg\t\n"));
    EXPECT_DOUBLE_EQ(CTrainWeightCurve(ground).getMassAt(14.0), 80000.0);
    EXPECT_DOUBLE_EQ(CTrainWeightCurve(ground).getLength(), 14.0 + 35.004);
    for (int i = 0; i < 255; ++i) train.addCoach(0.0, 6);
    EXPECT_THROW(CTrainWeightCurve{train}, std::runtime_error);
}

}  // namespace
