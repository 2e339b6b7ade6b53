// Speed limits of the current route: the operating limit and its window, the configured speeds, the queries.
#include "storage/limits/vlims.h"

#include <gtest/gtest.h>

#include "facades/integrator.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "small_route.h"
#include "storage/current/route_db.h"
#include "support/installation.h"

namespace storage {
namespace {

using test::kmh;

class CountingListener final : public vlims::IChangeListener {
public:
    void onDynVlimsChanged() override { ++calls; }
    int calls = 0;
};

class SpeedLimits : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        vlims::addChangeListener(&listener);  // listeners stay for the whole run, as the system's do
        listener.calls = 0;
    }
    void TearDown() override {
        // The limits live for the whole process: the next test starts with neither the driver's nor the safety unit's.
        vlims::setOperatingVLim(kmh(200));
        vlims::setEksKlubVLim(kmh(200));
        vlims::setDynVlims({});
        InstallationFixture::TearDown();
    }
    static inline CountingListener listener;
};

TEST_F(SpeedLimits, OperatingLimitChangesOnlyOnADifferentValue) {
    vlims::setOperatingVLim(kmh(70));
    const int after = listener.calls;
    EXPECT_DOUBLE_EQ(vlims::getOperatingVLim(), kmh(70));
    vlims::setOperatingVLim(kmh(70));
    EXPECT_EQ(listener.calls, after);
    vlims::setOperatingVLim(kmh(50));
    EXPECT_EQ(listener.calls, after + 1);
}

TEST_F(SpeedLimits, SafetyUnitLimitKeepsItsBandForSixSeconds) {
    vlims::setOperatingVLim(kmh(200));
    vlims::setEksKlubVLim(kmh(60));  // the first value is always taken
    EXPECT_DOUBLE_EQ(vlims::getOperatingVLim(), kmh(60));
    // Each accepted value restarts the 6 s; the band excludes both its bounds (5 km/h below, 10 km/h above).
    for (const auto& [input, inForce] :
         {std::pair{59.0, 60.0}, {69.9, 60.0}, {70.0, 70.0}, {65.0, 65.0}, {60.0, 60.0}, {55.0, 55.0}, {54.0, 55.0}}) {
        vlims::setEksKlubVLim(kmh(input));
        EXPECT_NEAR(vlims::getOperatingVLim(), kmh(inForce), 1e-12) << input << " km/h";
    }
    os::delay(6.1);
    vlims::setEksKlubVLim(kmh(54));
    EXPECT_NEAR(vlims::getOperatingVLim(), kmh(54), 1e-12);
}

TEST_F(SpeedLimits, ConfiguredSpeedsAreBoundedByTheRouteMaximumAndStoredInKmh) {
    EXPECT_TRUE(vlims::setMaxVLim(25.0));
    EXPECT_DOUBLE_EQ(kernel::mainSettings().getDouble("controller", "MaxVelocity", 0.0), 90.0);
    EXPECT_FALSE(vlims::setMaxVLim(25.1));
    EXPECT_FALSE(vlims::setMaxVLim(0.0));
    EXPECT_DOUBLE_EQ(vlims::getMaxVLim(), 25.0);
    EXPECT_TRUE(vlims::setYellowMaxV(kmh(50)));
    EXPECT_DOUBLE_EQ(vlims::getYellowMaxV(), kmh(50));
    EXPECT_FALSE(vlims::setYellowMaxV(-1.0));
    EXPECT_TRUE(vlims::resetMaxVLim());
    EXPECT_DOUBLE_EQ(vlims::getMaxVLimUnlocked(), getMaxVelocity());
}

TEST_F(SpeedLimits, FullListQueriesCapTheSpeedByTheOperatingLimit) {
    auto wd = std::make_unique<CWorkDevision>();
    wd->addContPartDescr(SContPartDescr(1, 0, 1, 1, 5000, 6, 1));
    wd->chuProfiles_0().add(CProfilChunk(0, 0));
    wd->chuPlans().add(CPlanChunk(0, 0));
    // After the route is current its limits lie 3500 m further: [3500, 4500] at 20 m/s, [4500, 8500] at 30 m/s.
    wd->secAllPermanentVelLims().add(CVelLim(0, 1000, 20.0, 0));
    wd->secAllPermanentVelLims().add(CVelLim(1000, 5000, 25.0, 0));
    construct(std::move(wd));
    vlims::setOperatingVLim(22.0);
    vlims::setEksKlubVLim(200.0);
    EXPECT_EQ(vlims::findElem(4500).vel, 20.0);
    EXPECT_EQ(vlims::findElem(6000).vel, 22.0);
    // A limit holds until the whole train (here the locomotive alone) has left it.
    const double train = integrator::trainLength(integrator::TrainKind::Single);
    const vlims::elem next = vlims::findElemNextToCoord(4000, false);
    EXPECT_TRUE(next.found);
    EXPECT_DOUBLE_EQ(next.begin, 4500.0 + train);
    EXPECT_EQ(next.vel, 25.0);
    EXPECT_EQ(vlims::findElemNextToCoord(4000).v, 22.0) << "the cartridge's next limit is capped";
    EXPECT_EQ(vlims::findIndex(4500 + train), vlims::findIndex(3600));
    EXPECT_EQ(vlims::findIndex(4501 + train), vlims::findIndex(3600) + 1);
    EXPECT_EQ(vlims::findElemsInRange(5000, 0.0, false).size(), static_cast<std::size_t>(vlims::size()));
}

TEST_F(SpeedLimits, DynamicLimitsAsAListAreOrderedAndCutAtTheRouteEnd) {
    construct(test::smallRoute());
    const double length = dataBaselength();
    vlims::DinamicVelLimElem reversed;
    reversed.begin = 6000;
    reversed.end = 5000;
    reversed.v = kmh(25);
    vlims::DinamicVelLimElem beyond;
    beyond.begin = length + 100;
    beyond.end = length + 200;
    beyond.v = kmh(15);
    vlims::DinamicVelLimElem signalLogic = reversed;
    signalLogic.kind = 2;
    signalLogic.v = kmh(5);
    vlims::setDynVlims({reversed, beyond, signalLogic});
    const auto list = vlims::getDynListAsLimits(0.0, 0.0);
    const auto at = [&list](double x) {
        for (const auto& e : list)
            if (e.begin <= x && x < e.end) return e.vel;
        return -1.0;
    };
    EXPECT_DOUBLE_EQ(at(5500), kmh(25));  // swapped ends; the kind 2 limit is left out
    EXPECT_DOUBLE_EQ(at(4000), 55.55555555555556);
    EXPECT_DOUBLE_EQ(list.back().end, length);
}

TEST_F(SpeedLimits, WithoutAWindowTheRouteMaximumAppliesEverywhere) {
    vlims::setOperatingVLim(kmh(40));
    EXPECT_DOUBLE_EQ(vlims::getOperatingVLimAt(1000.0), getMaxVelocity());
}

}  // namespace
}  // namespace storage
