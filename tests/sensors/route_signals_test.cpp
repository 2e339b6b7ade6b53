// The cab signal against the signals of a loaded route.
#include <gtest/gtest.h>

#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/route/work_devision.h"
#include "support/installation.h"

namespace {

constexpr double kLength = 10000.0;
constexpr double kShift = 3500.0;  // where a point of the loaded route lies once it is current

/// One continuous part of 10 km with a semi-automatic block signal at 2000 m and an entry signal that ends the
/// semi-automatic block, without correction, at 4000 m.
std::unique_ptr<storage::CWorkDevision> routeWithSignals() {
    auto wd = std::make_unique<storage::CWorkDevision>();
    wd->addContPartDescr(storage::SContPartDescr(1, 0, 1, 1, kLength, 11, 1));
    wd->chuProfiles_0().add(storage::CProfilChunk(0, 0));
    wd->chuProfiles_0().add(storage::CProfilChunk(kLength, 0));
    wd->chuPlans().add(storage::CPlanChunk(0, 0));
    wd->chuPlans().add(storage::CPlanChunk(kLength, 0));
    wd->secAllPermanentVelLims().add(storage::CVelLim(0, kLength, 80.0 / 3.6, 0));
    wd->spoSvetofors().add(storage::CSvetofor(2000, 0, sensors::alsn::BlockSemiAuto, ""));
    wd->spoSvetofors().add(storage::CSvetofor(4000, 0, sensors::alsn::EntrySemiAutoEndNoCorrection, ""));
    return wd;
}

struct RouteSignals : kelvo::test::InstallationFixture {
    void SetUp() override {
        InstallationFixture::SetUp();
        storage::construct(routeWithSignals());
    }
    void TearDown() override {
        storage::destroy();
        InstallationFixture::TearDown();
    }
};

TEST_F(RouteSignals, WhiteIsPermissiveOnlyTowardsASemiAutomaticBlockSignal) {
    sensors::dps::setX(1500.0 + kShift, false);
    EXPECT_TRUE(sensors::alsn::isPermissiveLight(sensors::alsn::White));
    sensors::dps::setX(3000.0 + kShift, false);
    EXPECT_FALSE(sensors::alsn::isPermissiveLight(sensors::alsn::White));
    EXPECT_TRUE(sensors::alsn::isPermissiveLight(sensors::alsn::Green));
}

TEST_F(RouteSignals, ThePreviousLightLastsUntilTheTrainIsWellBeyondTheSignalAhead) {
    sensors::alsn::setEmulation(true);  // green
    sensors::dps::setX(1500.0 + kShift, false);
    sensors::alsn::emuSetLight(sensors::alsn::Yellow);  // the signal ahead is the one at 2000 m
    sensors::dps::setX(1990.0 + kShift, false);
    sensors::alsn::emuSetLight(sensors::alsn::Yellow);
    EXPECT_EQ(sensors::alsn::light_previous(), sensors::alsn::Green);
    sensors::dps::setX(2001.0 + kShift, false);  // standing: beyond the signal is well beyond it
    sensors::alsn::emuSetLight(sensors::alsn::Yellow);
    EXPECT_EQ(sensors::alsn::light_previous(), sensors::alsn::Yellow);
}

}  // namespace
