// Routes change while other threads query them (run under ThreadSanitizer and AddressSanitizer by CI).
#include <atomic>
#include <cmath>

#include <gtest/gtest.h>

#include "platform/thread.h"
#include "small_route.h"
#include "storage/current/route_db.h"
#include "storage/export/railway_objects.h"
#include "storage/limits/vlims.h"
#include "storage/queries/route_queries.h"
#include "support/installation.h"

namespace storage {
namespace {

// Replaces the current route again and again on the main thread while three readers query it, and
// changes speed limits and passed objects in between. Two readers run a mix of queries, the third
// only those that take no lock. Counters show that both kinds got answers, and the stop flag ends
// the loops before the joins. A first route is in place before any reader starts.
class RouteReload : public kelvo::test::InstallationFixture {};

TEST_F(RouteReload, QueriesRunCleanWhileRoutesAreReplaced) {
    construct(test::smallRoute(1));
    std::atomic<bool> stop{false};
    std::atomic<long> answered{0};
    const auto query = [&] {
        while (!stop.load()) {
            const double x = 1000.0 + static_cast<double>(answered.load() % 20000);
            double sum =
                svetofor::findNearestForward(x) + stations::findNearestForward(x).x + profile::findElem(x).begin;
            // The list stays in scope while its part pointers are read, because the route may be
            // replaced between this call and the loop.
            const ContPartList parts = getContPartDescrs();
            sum += vlims::findElem(x).vel;
            for (const SContPartDescr* part : parts.parts()) sum += part->xend();
            unsigned char out[kObjectRecordBuffer];
            collectObjectRecords(out);
            if (sum >= 0.0) ++answered;
        }
    };
    // The queries that take no lock meet a change with nothing but the route's publication between them.
    std::atomic<long> answeredLockFree{0};
    // This loop moves on by its own counter and calls no locking query, since a lock taken in
    // between could hide a race with the replacement.
    const auto lockFree = [&] {
        for (long n = 0; !stop.load(); ++n) {
            const double x = 1000.0 + static_cast<double>(n % 20000);
            const double sum =
                profile::findElem(x).begin + svetofor::findNearestForward(x) + stations::findNearestForward(x).x;
            if (std::isfinite(sum)) ++answeredLockFree;
        }
    };
    platform::Thread readers[3];
    readers[0].start(query, {.name = "reader"});
    readers[1].start(query, {.name = "reader"});
    readers[2].start(lockFree, {.name = "lock-free reader"});
    // At least 40 changes, and on until the readers have answered between them.
    for (std::uint32_t i = 0; i < 40 || (answered.load() < 200 && i < 100000); ++i) {
        // The argument runs through 2, 3 and 4, so each route is built from another value than the
        // one before. The limit and the passed mark follow on the new route, the mark 100 m
        // further each time. If the readers never answer, the loop still ends at 100000 rounds and
        // the checks below fail.
        construct(test::smallRoute(2 + i % 3));
        vlims::addDynVlim(storage::vlims::DinamicVelLimElem(5000, 6000, test::kmh(40)));
        markPassedObjects(5000.0 + i * 100);
    }
    stop = true;
    for (auto& r : readers) EXPECT_TRUE(r.join(10000));
    EXPECT_GT(answered.load(), 0);
    EXPECT_GT(answeredLockFree.load(), 0);
    EXPECT_EQ(stations::getVector().size(), 2u);
    // The limits added in the loop are removed, so that none of them remain after the test.
    vlims::setDynVlims({});
}

}  // namespace
}  // namespace storage
