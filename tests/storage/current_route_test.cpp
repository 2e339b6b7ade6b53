// The current route: construction, neutral answers, dynamic limits and their cache.
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "facades/integrator.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_registry.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/time/clock.h"
#include "platform/simulation.h"
#include "small_route.h"
#include "storage/cache/dyn_vlims_cache.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/queries/route_queries.h"
#include "support/dyn_limit.h"
#include "support/installation.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(CurrentRoute);

namespace storage {
namespace {

using test::kmh;
using test::kShift;
using test::smallRoute;

class CurrentRoute : public kelvo::test::InstallationFixture {
protected:
    void TearDown() override {
        vlims::setDynVlims({});
        InstallationFixture::TearDown();
    }
    std::filesystem::path cacheFile(int route) const { return dataDir() / ("_dvl" + std::to_string(route) + ".swp"); }
    /// The disk refuses every write of the file so named, or takes every write again with an empty name.
    static void refuseWrites(const std::string& name) {
        platform::sim::FileFault fault;
        fault.failWrites = name;
        platform::sim::setFileFault(fault);
    }
};

TEST_F(CurrentRoute, ConstructionPublishesTheShiftedRouteAndDestructionLeavesNeutralAnswers) {
    construct(smallRoute());
    ASSERT_TRUE(isConstructed());
    EXPECT_EQ(getRouteIdRouteId(), 7);
    EXPECT_DOUBLE_EQ(dataBaselength(), test::kRawLength + kLengthPre + kLengthPost);
    const auto list = stations::getVector();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_DOUBLE_EQ(list[0].x, 1000 + kShift);
    EXPECT_TRUE(list[0].controlPoint);
    EXPECT_DOUBLE_EQ(svetofor::findNearestForward(1000 + kShift), 2000 + kShift);
    // The permanent limit of 60 km/h over [4000, 6000) of the loaded route.
    EXPECT_DOUBLE_EQ(vlims::findElem(5000 + kShift).vel, kmh(60));

    construct(smallRoute(8));
    EXPECT_TRUE(isConstructed());
    EXPECT_EQ(getRouteIdRouteId(), 8);

    destroy();
    EXPECT_FALSE(isConstructed());
    EXPECT_EQ(getRouteId(), LoadedRouteId());
    EXPECT_EQ(dataBaselength(), 0.0);
    EXPECT_EQ(getRouteIdDatabase(), 0);
    EXPECT_EQ(svetofor::findNearestForward(100.0), 0.0);
    EXPECT_FALSE(stations::findNearestForward(0.0).found);
    EXPECT_TRUE(vlims::findElem(100.0).found);  // without a route the zero record says found
    EXPECT_EQ(vlims::size(), 0);
}

TEST_F(CurrentRoute, AFailingConstructionLeavesTheCurrentRoute) {
    construct(smallRoute(7));
    auto broken = smallRoute(9);
    broken->ClearAll();  // no continuous part: the profile cannot be extended
    EXPECT_THROW(construct(std::move(broken)), std::exception);
    EXPECT_EQ(getRouteIdRouteId(), 7);
    EXPECT_EQ(stations::getVector().size(), 2u);
}

TEST_F(CurrentRoute, AReaderKeepsTheRouteItHoldsAcrossAChange) {
    construct(smallRoute(7));
    const ContPartList parts = getContPartDescrs();
    const RouteRef held = getCurrentWd();
    construct(smallRoute(8));
    // Still the parts of route 7, alive (the sanitiser run would see a freed one).
    EXPECT_EQ(held->getRouteId().routeNumber(), 7u);
    ASSERT_EQ(parts.size(), held->getContPartDescr().size());
    EXPECT_EQ(parts[0], &held->getContPartDescr()[0]);
    EXPECT_DOUBLE_EQ(parts[parts.size() - 1]->xend(), test::kRawLength + kLengthPre + kLengthPost);
    EXPECT_NE(getCurrentWd(), held);
}

TEST_F(CurrentRoute, ATemporaryLimitLowersTheSpeedReachesItsCacheAfterFiveSecondsAndComesBack) {
    theDWriter().start();
    construct(smallRoute(7));
    const double begin = 2000 + kShift, end = 3000 + kShift;
    // The limit holds until the whole train (here the locomotive alone) has left it.
    const double cleared = end + integrator::trainLength(integrator::TrainKind::Single);
    vlims::addDynVlim(storage::vlims::DinamicVelLimElem(begin, end, kmh(40)));
    vlims::saveDynVlimsDelayed();
    for (const auto& [x, expected] :
         {std::pair{begin - 10, 80.0}, {begin + 10, 40.0}, {end - 10, 40.0}, {cleared + 10, 80.0}})
        EXPECT_NEAR(vlims::findElem(x).vel, kmh(expected), 1e-9) << "at " << x;

    os::delay(DWriter::writeDelay - 0.5);
    EXPECT_FALSE(std::filesystem::exists(cacheFile(7)));
    os::delay(1.0);
    const std::string text = contentOf("data/_dvl7.swp");
    EXPECT_EQ(text.substr(0, 3), "1\r\n");
    EXPECT_NE(text.find("\t40\t\r\n"), std::string::npos) << text;

    // As after a restart: nothing in memory, the same route again.
    vlims::removeDynVlimsOfKind(vlims::DinamicVelLimElem::kOtherKind);
    EXPECT_NEAR(vlims::findElem(begin + 10).vel, kmh(80), 1e-9);
    construct(smallRoute(7));
    ASSERT_EQ(vlims::getDynVlims().size(), 1u);
    EXPECT_NEAR(vlims::findElem(begin + 10).vel, kmh(40), 1e-9);
    EXPECT_EQ(vlims::getDynVlims()[0].kind, 4);

    vlims::removeDynVlimsOfKind(4);
    EXPECT_TRUE(vlims::saveDynVlimsNow());
    EXPECT_EQ(contentOf("data/_dvl7.swp"), "0\r\n");
    theDWriter().stop();
    theDWriter().join(-1);
}

TEST_F(CurrentRoute, ASavePendingAtARouteChangeIsWrittenForTheOldRoute) {
    construct(smallRoute(7));
    vlims::addDynVlim(storage::vlims::DinamicVelLimElem(2000 + kShift, 3000 + kShift, kmh(40)));
    vlims::saveDynVlimsDelayed();
    construct(smallRoute(8));
    EXPECT_NE(contentOf("data/_dvl7.swp").find("\t40\t"), std::string::npos);
    theDWriter().flushAll();
    EXPECT_FALSE(std::filesystem::exists(cacheFile(8)));
}

TEST_F(CurrentRoute, ASavePendingAtARouteChangeThatTheDiskRefusesIsWrittenForTheOldRouteOnceItTakesWrites) {
    construct(smallRoute(7));
    vlims::addDynVlim(storage::vlims::DinamicVelLimElem(2000 + kShift, 3000 + kShift, kmh(40)));
    vlims::saveDynVlimsDelayed();
    refuseWrites("_dvl7.swp");
    construct(smallRoute(8));
    theDWriter().flushAll();
    EXPECT_FALSE(std::filesystem::exists(cacheFile(7)));
    ASSERT_EQ(kernel::failingWrites().size(), 1u);
    EXPECT_TRUE(vlims::removeDriversDynVlims()) << "route 8's deletion, with none of its own saves refused, is kept";

    refuseWrites("");
    theDWriter().flushAll();
    EXPECT_NE(contentOf("data/_dvl7.swp").find("\t40\t"), std::string::npos) << "the old route's list";
    EXPECT_FALSE(std::filesystem::exists(cacheFile(8))) << "not the new route's";
    EXPECT_TRUE(kernel::failingWrites().empty());
}

TEST_F(CurrentRoute, ARouteBuiltAgainWhileItsSaveIsOwedTakesTheOwedListNotTheOlderFile) {
    construct(smallRoute(7));
    vlims::addDynVlim(storage::vlims::DinamicVelLimElem(2000 + kShift, 3000 + kShift, kmh(40)));
    ASSERT_TRUE(vlims::saveDynVlimsNow());
    vlims::addDynVlim(storage::vlims::DinamicVelLimElem(4000 + kShift, 5000 + kShift, kmh(30)));
    vlims::saveDynVlimsDelayed();
    refuseWrites("_dvl7.swp");
    construct(smallRoute(7));
    EXPECT_EQ(vlims::getDynVlimsFiltered().size(), 2u) << "the change the disk refused stays";

    refuseWrites("");
    theDWriter().flushAll();
    EXPECT_NE(contentOf("data/_dvl7.swp").find("\t30\t"), std::string::npos) << "and reaches the file";
}

TEST_F(CurrentRoute, ADamagedCacheKeepsOnlyItsCompleteLimits) {
    put("data/_dvl7.swp", "3\r\n1\t2\t5500\t6500\t1\t1\t40\t\r\n1\t2\t7000\t75");
    std::ostringstream log;
    logs::CLogRegistry::instance().addSink(log, false);
    construct(smallRoute(7));
    logs::CLogRegistry::instance().removeSink(log);
    const auto limits = vlims::getDynVlims();
    ASSERT_EQ(limits.size(), 1u);
    EXPECT_NE(log.str().find("Temporary limits: 3 announced, the first 1 read whole"), std::string::npos) << log.str();
    EXPECT_NEAR(limits[0].v, kmh(40), 1e-12);
    EXPECT_DOUBLE_EQ(limits[0].begin, 5500.0);
}

TEST_F(CurrentRoute, ACacheThatCannotBeWrittenReportsFailure) {
    construct(smallRoute(7));
    std::filesystem::remove_all(dataDir());
    EXPECT_FALSE(vlims::saveDynVlimsNow());
}

TEST_F(CurrentRoute, CacheNamesFollowTheRouteIdAndARouteNameCannotLeaveTheDirectory) {
    const LoadedRouteId mpsu = LoadedRouteId::fromDatabase(DatabaseId(DatabaseId::MpsuId));
    EXPECT_EQ(vlims::getDynVlimsCacheName(mpsu, "..\\x/y\x01"), "..\\data\\_dvls.._x_y_.swp");
    EXPECT_EQ(vlims::getDynVlimsCacheName(LoadedRouteId(), "a"), "..\\data\\_dvld.swp");
    LoadedRouteId bad;
    bad.words[0] = 7;
    EXPECT_THROW(vlims::getDynVlimsCacheName(bad, ""), std::exception);
}

TEST(DynVlimsText, RealsHaveSixSignificantDigitsAndAThreeDigitExponentAndBothFormsReadBack) {
    const vlims::DinamicVelLimElem d = kelvo::test::dynLimit({.beginKm = 1234,
                                                              .beginPk = 6,
                                                              .endKm = 1235,
                                                              .endPk = 2,
                                                              .begin = 1234567.0,
                                                              .end = 11800.0,
                                                              .v = 40.0 / 3.6});
    std::ostringstream out;
    vlims::writeDynVlim(out, d);
    EXPECT_EQ(out.str(), "1234\t1235\t1.23457e+006\t11800\t6\t2\t40\t");

    std::istringstream in(out.str() + " 1\t2\t9.5e+05\t950100\t1\t2\t25\t");
    vlims::DinamicVelLimElem back;
    ASSERT_TRUE(vlims::readDynVlim(in, back));
    EXPECT_DOUBLE_EQ(back.begin, 1234570.0);
    EXPECT_DOUBLE_EQ(back.end, 11800.0);
    ASSERT_TRUE(vlims::readDynVlim(in, back));
    EXPECT_DOUBLE_EQ(back.begin, 950000.0);
    EXPECT_DOUBLE_EQ(back.end, 950100.0);
}

}  // namespace
}  // namespace storage
