/*
 * Checks the profile figures and the stretching-force limit that pdinamic works out for a train on
 * a small artificial route. The fixture installs a level line with one hill and three curves
 * behind it, and gives the shared train 20 coaches. Placing the route can move its coordinates, so
 * the tests ask chunkBegin or planBegin where a gradient or curve ended up and count metres from
 * there.
 */
#include "integrator/forces/profile_forces.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "facades/integrator.h"
#include "integrator/train/train.h"
#include "integrator/train/weight_curve.h"
#include "storage/current/route_db.h"
#include "storage/queries/route_queries.h"
#include "storage/route/work_devision.h"
#include "support/installation.h"

namespace {

// The sign of u times a logistic curve of its size, so the value jumps at zero instead of passing
// through it: sigma(0) is 0.5, sigma(300) about 0.818 and sigma(-300) about -0.818.
double sigma(double u) {
    return (u >= 0 ? 1.0 : -1.0) / (1.0 + std::exp(-0.005 * std::abs(u)));
}

class ProfileForces : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        auto wd = std::make_unique<storage::CWorkDevision>();
        wd->addContPartDescr(storage::SContPartDescr(1, 0, 1, 1, 6000, 6, 1));
        wd->chuProfiles_0().add(storage::CProfilChunk(0, 0));
        // Gradients are in hundredths of ‰: 300 climbs at 3 ‰ for 1 km, then -300 falls for the
        // next.
        wd->chuProfiles_0().add(storage::CProfilChunk(2000, 300));
        wd->chuProfiles_0().add(storage::CProfilChunk(3000, -300));
        wd->chuProfiles_0().add(storage::CProfilChunk(4000, 0));
        wd->chuPlans().add(storage::CPlanChunk(0, 0));
        // Curves add to the working gradient: they lie beyond the hill.
        wd->chuPlans().add(storage::CPlanChunk(4500, 650));
        // The radii 200 and 199 lie on either side of a step in the force limit.
        wd->chuPlans().add(storage::CPlanChunk(5000, 200));
        wd->chuPlans().add(storage::CPlanChunk(5300, 199));
        wd->chuPlans().add(storage::CPlanChunk(5600, 0));
        storage::construct(std::move(wd));
        integrator::train::single().ReInit(20, 20, 1500, 6, 0, 80, true);  // 280 m of coaches
    }
    /// The begin of the first profile chunk of gradient u, after the route was placed.
    static double chunkBegin(int u) {
        // Gradient 0 occurs before and after the hill; the first match is the stretch before it.
        for (int i = 0; i < storage::profile::size(); ++i)
            if (storage::profile::byIndex(i).U == u) return storage::profile::byIndex(i).begin;
        ADD_FAILURE() << "no chunk of " << u;
        return 0.0;
    }
    static double planBegin(double radius) {
        for (int i = 0; i < storage::plan::size(); ++i)
            if (storage::plan::byIndex(i).radius == radius) return storage::plan::byIndex(i).begin;
        ADD_FAILURE() << "no curve of " << radius;
        return 0.0;
    }
};

TEST_F(ProfileForces, OneGradientUnderTheWholeTrain) {
    double fracture = -1, uklon = -1, head = -1;
    pdinamic::calculateProfileFractureUnderTrain(chunkBegin(300) + 500, fracture, uklon, head);
    EXPECT_NEAR(fracture, 0.0, 1e-12);
    EXPECT_NEAR(uklon, sigma(300), 1e-9);
    EXPECT_NEAR(head, sigma(300), 1e-9);
    pdinamic::calculateProfileFractureUnderTrain(chunkBegin(0) + 1000, fracture, uklon, head);
    EXPECT_NEAR(fracture, 0.0, 1e-12);
    EXPECT_NEAR(uklon, 0.5, 1e-9);
    EXPECT_NEAR(head, 0.5, 1e-9);
}

TEST_F(ProfileForces, HeadOverTheCrestOfAHill) {
    const CTrainWeightCurve curve(integrator::train::single());
    const double M = curve.getMass(), L = curve.getLength();
    // With the head half a train length past the crest, the front half falls while the rear half
    // still climbs.
    const double head = chunkBegin(-300) + L / 2;
    // getMassAt counts from the tail, so at L / 2 it gives the rear mass.
    const double front = M - curve.getMassAt(L / 2), rear = curve.getMassAt(L / 2);  // falling, rising
    double fracture = 0, uklon = 0, onHill = 0;
    pdinamic::calculateProfileFractureUnderTrain(head, fracture, uklon, onHill);
    // The smaller product is divided by the larger: 600 t behind and 900 t in front would give
    // 2/3. The last factor is 1 here, as the two parts make up the whole train.
    const double p1 = 300 * rear, p2 = 300 * front;
    EXPECT_NEAR(fracture, std::min(p1, p2) / std::max(p1, p2) * (front + rear) / M, 1e-9);
    EXPECT_NEAR(uklon, front / M * sigma(-300) + rear / M * sigma(300), 1e-9);
    EXPECT_NEAR(onHill, front / M * sigma(-300), 1e-9) << "only the front piece counts";
}

TEST_F(ProfileForces, HeadBeforeTheProfileGivesZeros) {
    // Starting from ones shows that the call writes the zeros itself.
    double fracture = 1, uklon = 1, head = 1;
    pdinamic::calculateProfileFractureUnderTrain(storage::profile::byIndex(0).begin - 10, fracture, uklon, head);
    EXPECT_EQ(fracture, 0.0);
    EXPECT_EQ(uklon, 0.0);
    EXPECT_EQ(head, 0.0);
}

TEST_F(ProfileForces, StretchingForceBySharpestCurveAndWeightRow) {
    const double c650 = planBegin(650), c200 = planBegin(200), c199 = planBegin(199);
    // The row is weight / 10000 without its fraction, so 25000 reads row 2. The result 1500000
    // stands both for straight track and for a row or radius without a value.
    const struct {
        double x0, x1, weight, force;
    } cases[] = {
        {c650 - 500, c650 - 100, 0, 1500000.0},     // straight
        {c200 + 10, c200 + 20, 0, 600000.0},        // 200 m, row 0
        {c199 + 10, c199 + 20, 0, 1500000.0},       // below 200 m
        {c650 + 10, c650 + 20, 0, 1200000.0},       // 650 m, row 0
        {c650 + 10, c650 + 20, 25000, 1500000.0},   // row 2 has no value
        {c650 + 10, c650 + 20, 30000, 1500000.0},   // row 3
        {c650 + 10, c200 + 1, 10000, 900000.0},     // the 200 m curve starts before x1
        {c650 + 10, c200, 10000, 1500000.0},        // a curve starting at x1 does not count; 650 m row 1: none
        {c200 + 10, c200 + 20, -10000, 1500000.0},  // a negative row
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(pdinamic::maxStretchingForceOnStrip(c.x0, c.x1, c.weight), c.force)
            << c.x0 << ".." << c.x1 << " weight " << c.weight;
}

}  // namespace
