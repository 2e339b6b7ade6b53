// The route cache of routes received from the other locomotive: written whole or not at all, read back or refused.
#include <filesystem>

#include <gtest/gtest.h>

#include "kernel/error.h"
#include "small_route.h"
#include "storage/cache/dyn_vlims_cache.h"
#include "storage/names/route_names.h"
#include "support/installation.h"

namespace storage {
namespace {

// Saves a small route under a fixed key and checks what the cache file and the target route hold
// afterwards. A good file gives the route back, a cut one is refused and empties the target, and a
// route that does not fit throws without changing the earlier file. The tests share the key, and
// with it the file name, but each saves its own file first.
class RouteCache : public kelvo::test::InstallationFixture {
protected:
    // The file name takes the words from last to first and then the route number: 21, 4, 23 and 12
    // become 21_04_23_12.dat. The division number 3 does not appear in it.
    static LoadedRouteId key() {
        LoadedRouteId id = LoadedRouteId::fromDataRoute(DatabaseId(DatabaseId::Data), 12, 3);
        id.words[1] = 23;
        id.words[2] = 4;
        id.words[3] = 21;
        return id;
    }
};

TEST_F(RouteCache, ARouteComesBackFromItsCacheFile) {
    saveRouteToCache(key(), *test::smallRoute());
    EXPECT_TRUE(std::filesystem::exists(dataDir() / "dbcache" / "21_04_23_12.dat"));
    EXPECT_TRUE(databaseFileExists(key()));
    CWorkDevision back;
    ASSERT_TRUE(loadRouteFromCache(key(), back));
    EXPECT_EQ(back.spoSvetofors().size(), 3u);
    EXPECT_EQ(back.spoStations().size(), 2u);
    EXPECT_DOUBLE_EQ(back.spoStations()[1].beginCoord(), 6000.0);
}

TEST_F(RouteCache, ADamagedFileGivesAnEmptyRouteAndFalse) {
    saveRouteToCache(key(), *test::smallRoute());
    const auto file = dataDir() / "dbcache" / "21_04_23_12.dat";
    std::filesystem::resize_file(file, 5);
    CWorkDevision back;
    // The target holds a signal beforehand, so finding it empty proves that the refused load
    // cleared it.
    back.spoSvetofors().add(CSvetofor(1, 0, 0, ""));
    EXPECT_FALSE(loadRouteFromCache(key(), back));
    EXPECT_TRUE(back.spoSvetofors().empty());
    EXPECT_FALSE(loadRouteFromCache(LoadedRouteId(), back));  // no file name for an undefined database
}

TEST_F(RouteCache, ARouteTooLongForTheBufferLeavesTheOldFile) {
    saveRouteToCache(key(), *test::smallRoute());
    const std::string before = contentOf("data/dbcache/21_04_23_12.dat");
    auto huge = test::smallRoute();
    // The 200000 extra chunks make the route outgrow the save buffer; the file's bytes are then
    // compared with those read before the attempt.
    for (int i = 0; i < 200000; ++i) huge->chuProfiles_0().add(CProfilChunk(i * 0.5, (i % 2) ? 900 : -900));
    EXPECT_THROW(saveRouteToCache(key(), *huge), kernel::Error);
    EXPECT_EQ(contentOf("data/dbcache/21_04_23_12.dat"), before);
}

}  // namespace
}  // namespace storage
