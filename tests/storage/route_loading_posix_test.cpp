// Routes are loaded from the database and from route files while other threads query the route and the station
// names (run under ThreadSanitizer and AddressSanitizer by CI).
#include <atomic>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/thread.h"
#include "storage/current/route_db.h"
#include "storage/loading/route_builder.h"
#include "storage/loading/route_list.h"
#include "storage/loading/timetable.h"
#include "storage/names/route_names.h"
#include "storage/queries/route_queries.h"
#include "support/installation.h"

namespace storage {
namespace {

// Two reader threads query the current route and the station tables while the main thread loads
// the same division in turn from the database and from a text file. An atomic flag ends the
// readers and an atomic counter shows that they got answers. The database and the text file have
// to be ready before the threads start.
class RouteLoading : public kelvo::test::InstallationFixture {};

TEST_F(RouteLoading, QueriesRunCleanWhileRoutesLoad) {
    putDemoDatabase();
    preload();
    CWorkDevision demo;
    data_loader::loadRoute(1, 1, demo);
    std::ostringstream text;
    demo.print(text);
    put("data/demo.wd", text.str());

    std::atomic<bool> stop{false};
    std::atomic<long> answered{0};
    const auto query = [&] {
        while (!stop.load()) {
            // The place moves on by one metre with each counted answer, from 3500 m, and starts
            // over after 100000.
            const double x = 3500.0 + static_cast<double>(answered.load() % 100000);
            const std::string name = getStationNameByCode(8640);
            const int id = data_loader::stationIdByCode(8670);
            // An answer counts when the route query and both station look-ups gave something
            // usable.
            if (stations::findNearestForward(x).x >= 0.0 && !name.empty() && id > 0) ++answered;
        }
    };
    platform::Thread readers[2];
    for (auto& r : readers) r.start(query, {.name = "reader"});
    for (int i = 0; i < 10; ++i) {
        loadRoute(makeRouteListItem(RouteListItem::Database, 1, 1), false);
        loadRoute(makeRouteListItem(RouteListItem::RouteFile, 0, 0, "..\\data\\demo.wd"), false);
    }
    // The flag must be set before joining, or the readers would never leave their loop and the
    // joins would time out.
    stop = true;
    for (auto& r : readers) EXPECT_TRUE(r.join(10000));
    EXPECT_GT(answered.load(), 0);
    // The last load came from the text file, so the seven stations also show that its copy is
    // complete.
    EXPECT_EQ(getCurrentWd()->spoStations().size(), 7u);
}

}  // namespace
}  // namespace storage
