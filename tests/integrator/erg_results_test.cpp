/*
 * Builds regime maps from hand-made data and checks how CErgResults searches, prints, writes,
 * reads, filters and normalizes them. A map holds two arrays: regime records that cover stretches
 * of track, and points between which v and w are interpolated. The tests fill both through attach
 * or read, run an operation and compare counts, fields or text. The filter also depends on the
 * speed limits, so the last test constructs a route in storage and sets the limits before it calls
 * the filter.
 */
#include "integrator/regime/erg_results.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/route/work_devision.h"
#include "support/installation.h"

namespace {

constexpr double kmh(double v) {
    return v / 3.6;
}

// The fourth field is the running time l / v, so v must not be zero. At the default 10 m/s a
// record of 400 m gets 40 s.
SErgRegim rec(double x, double l, char regime, double v = 10.0) {
    return {x, l, v, l / v, 0.0, regime};
}

/// A map holding the records and points (constructed in place: the map owns its lock).
struct Map : CErgResults {
    // attach takes the points before the records, in the arrays as in the counts: the reverse of
    // this constructor's parameters.
    explicit Map(const std::vector<SErgRegim>& regims, const std::vector<SErgSvwt>& points = {}) {
        attach(copied(points), copied(regims), static_cast<unsigned>(points.size()),
               static_cast<unsigned>(regims.size()));
    }
    /// The records in an array of their own, which the map takes over.
    template <class T>
    static T* copied(const std::vector<T>& records) {
        // For an empty vector this is a zero-length array, not a null pointer, and it goes to
        // attach with the count 0.
        T* array = new T[records.size()];
        std::copy(records.begin(), records.end(), array);
        return array;
    }
};

TEST(RegimeMap, SearchesExtentAndInterpolation) {
    Map map({rec(100, 400, 'a'), rec(500, 500, 'c')}, {{100, 10, 0, 0}, {300, 20, 4, 10}});
    // The records cover 100 to 500 and 500 to 1000. A shared boundary belongs to the record that
    // begins there, so 500 finds record 1 and 499.9 still finds record 0.
    EXPECT_EQ(map.findRegim(500), 1);
    EXPECT_EQ(map.findRegim(499.9), 0);
    EXPECT_EQ(map.findRegim(99), -1);
    // Both ends of the map lie outside it: contains is false at 100 and at 1000, but true at 999.
    EXPECT_FALSE(map.contains(map.startX()));
    EXPECT_FALSE(map.contains(map.endX()));
    EXPECT_TRUE(map.contains(999));
    EXPECT_DOUBLE_EQ(map.length(), 900.0);
    EXPECT_DOUBLE_EQ(map.vAt(200), 15.0);
    // 250 lies 150 of the 200 m from the first point to the second, so w is 0 + 4 * 150 / 200 = 3.
    EXPECT_DOUBLE_EQ(map.wAt(250), 3.0);
    EXPECT_DOUBLE_EQ(map.vAt(1000), 20.0) << "no extrapolation beyond the last point";
    // Before the first point the speed is 0, while beyond the last one it holds that point's
    // value.
    EXPECT_DOUBLE_EQ(map.vAt(50), 0.0);
    EXPECT_EQ(map.regim(2), nullptr);
    EXPECT_EQ(map.svwt(5), nullptr);
    map.setRegim(7, rec(0, 1, 'a'));  // no record 7: nothing happens
    EXPECT_EQ(map.regimCount(), 2u);

    map.setRegim(0, rec(50, 450, 'a'));
    // The extent follows the records as they are replaced: the start is the x of record 0, the end
    // is x + l of the last one, here 500 + 700.
    EXPECT_DOUBLE_EQ(map.startX(), 50.0);
    map.setRegim(1, rec(500, 700, 'c'));
    EXPECT_DOUBLE_EQ(map.endX(), 1200.0);
    EXPECT_DOUBLE_EQ(map.length(), 900.0) << "setRegim leaves the length";

    map.assign(map);
    EXPECT_EQ(map.regimCount(), 2u) << "assigning a map to itself keeps it";
    CErgResults empty;
    empty.normalize();
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(getErgDataAccessor(), getErgDataAccessor());
}

// The host prints the map through its printable interface, and takes its lock through the lock interface that comes
// first: both reach the map's own operations.
TEST(RegimeMap, PrintsThroughItsPrintableInterfaceAndLocksThroughItsLock) {
    // 36 km/h is 10 m/s, so the 50 m take the 5 s printed as dt. Print shows speeds in km/h
    // although the map holds them in m/s.
    const Map map({rec(100.0, 50.0, 'a', kmh(36.0))}, {{100.0, kmh(36.0), 2.0, 5.0}});
    const printable::CPrintable& printable = map;
    std::ostringstream text;
    printable.Print(text, 1);
    EXPECT_EQ(text.str(),
              "\t\tSVWT\n\t\tsvwt:{s:  100 v:36.00 w:  2 t: 5.0}\n\tRegims\n"
              "\t\t{x:    100, v:36.00, l:   50, t:    0, dt:   5, ' a'}\n");
    ILockable& lock = *getErgDataAccessor();
    // The lock counts its owner's acquisitions, so lock and lockFor are paired with two unlocks.
    // The accessor is shared, and a missing unlock would leave it held after this test.
    lock.lock();
    EXPECT_TRUE(lock.lockFor(0.0)) << "the owning thread locks again";
    lock.unlock();
    lock.unlock();
}

TEST(RegimeMap, TextFormRoundTripAndReadLimits) {
    Map map({rec(100, 400, 'a'), rec(500, 500, 'Z')}, {{100, 10, 0, 0}, {300, 20, 4, 10.5}});
    std::stringstream text;
    map.write(text);
    // A separator line, the point count, the points as s, v, w, t, then the record count and the
    // records as x, l, v, dt, t, regime. Speeds stand in m/s here, unlike in Print.
    EXPECT_EQ(text.str(),
              "------------------------\n2\n100\t10\t0\t0\n300\t20\t4\t10.5\n2\n100\t400\t10\t40\t0\ta\n"
              "500\t500\t10\t50\t0\tZ\n");
    CErgResults back;
    back.read(text);
    ASSERT_EQ(back.regimCount(), 2u);
    EXPECT_EQ(back.regim(1)->regime, 'Z');
    EXPECT_DOUBLE_EQ(back.svwt(1)->t, 10.5);

    // In turn: a point count of 0, a point count of 40001, and a first line that is not a dash.
    // The first and the third go on with a well-formed record, which must not be taken either.
    for (const char* refused : {"-\n0\n1\n1 2 3 4 5 a\n", "-\n40001\n", "x\n1\n1 2 3 4\n1\n1 2 3 4 5 a\n"}) {
        std::istringstream in(refused);
        CErgResults m;
        m.read(in);
        EXPECT_EQ(m.regimCount(), 0u) << refused;
    }
    // The record count is checked after the points are stored, so 10001 records are refused but
    // the point already read stays.
    std::istringstream tooMany("-\n1\n1 2 3 4\n10001\n");
    CErgResults m;
    m.read(tooMany);
    EXPECT_EQ(m.svwtCount(), 1u);
    EXPECT_EQ(m.regimCount(), 0u);
    // Two records are announced and one follows. The announced count decides the size, so the
    // second record exists without having been read.
    std::istringstream cut("-\n1\n1 2 3 4\n2\n1 2 3 4 5 a\n");
    m.read(cut);
    ASSERT_EQ(m.regimCount(), 2u);
    EXPECT_EQ(m.regim(1)->regime, 'x') << "a record after the stream failed";
    EXPECT_EQ(m.svwtCount(), 2u) << "reading appends";
}

TEST(RegimeMap, ShortCoastingBeforeStabilisationIsDropped) {
    // For this coast of 700 m the deciding speed lies between 68 and 72 km/h: the faster coast
    // goes, the slower one stays.
    for (const auto& [speed, dropped] : {std::pair{72.0, true}, {68.0, false}}) {
        Map map({rec(0, 1000, 'a'), rec(1000, 700, 'c', kmh(speed)), rec(1700, 500, 'd')});
        // Pass 2 needs 'b' after the coast; the map under test has none, so pass 1 is seen alone with a 'b' set after.
        map.regim(2)->regime = 'b';
        map.filter();
        ASSERT_GE(map.regimCount(), 1u);
        EXPECT_EQ(map.regim(0)->regime, 'a');
        // Dropping the coast gives its 700 m to the record before it, 1000 + 700, so the map keeps
        // no gap.
        EXPECT_EQ(map.regim(0)->l == 1700.0, dropped) << speed;
    }
    // The first and the last record stay whatever they are.
    Map ends({rec(0, 100, 'c'), rec(100, 100, 'a'), rec(200, 100, 'c')});
    ends.filter();
    EXPECT_EQ(ends.regimCount(), 3u);
}

TEST(RegimeMap, NormalizeDropsRecordsOutOfOrder) {
    // Record 1 begins at 400, before record 0 ends at 500, and record 2 goes back to 300. Record 1
    // is dropped and record 0 is cut to end at 300, where record 2 begins. The points go back from
    // 500 to 300 in the same way, and the one at 500 is dropped.
    Map map({rec(0, 500, 'a'), rec(400, 300, 'c'), rec(300, 100, 'd')}, {{0, 1, 0, 0}, {500, 2, 0, 0}, {300, 3, 0, 0}});
    map.normalize();
    ASSERT_EQ(map.regimCount(), 2u);
    EXPECT_DOUBLE_EQ(map.regim(0)->l, 300.0);
    EXPECT_DOUBLE_EQ(map.regim(1)->x, 300.0);
    EXPECT_DOUBLE_EQ(map.endX(), 400.0);
    ASSERT_EQ(map.svwtCount(), 2u);
    EXPECT_DOUBLE_EQ(map.svwt(0)->v, -1.0) << "the point before the gap is marked";
    EXPECT_DOUBLE_EQ(map.svwt(1)->s, 300.0);
}

class RegimeMapOnRoute : public kelvo::test::InstallationFixture {};

TEST_F(RegimeMapOnRoute, StabilisationSplitsAtTheLimits) {
    auto wd = std::make_unique<storage::CWorkDevision>();
    wd->addContPartDescr(storage::SContPartDescr(1, 0, 1, 1, 5000, 6, 1));
    wd->chuProfiles_0().add(storage::CProfilChunk(0, 0));
    wd->chuPlans().add(storage::CPlanChunk(0, 0));
    wd->secAllPermanentVelLims().add(storage::CVelLim(0, 1000, kmh(80), 0));
    wd->secAllPermanentVelLims().add(storage::CVelLim(1000, 2000, kmh(62), 0));
    wd->secAllPermanentVelLims().add(storage::CVelLim(2000, 5000, kmh(61), 0));
    // Storage takes ownership here, so wd is empty from now on and the limits are reached through
    // storage::vlims.
    storage::construct(std::move(wd));
    // Both other limits are set far above 80 km/h so that the permanent limits of the route decide
    // the split.
    storage::vlims::setOperatingVLim(kmh(200));
    storage::vlims::setEksKlubVLim(kmh(200));
    // The boundary is read back from storage, and the map is laid out around it, so the test does
    // not rely on the route's coordinates being kept as they were entered.
    const double a = storage::vlims::findElemNextToCoord(0, false).begin;  // the 80 km/h limit's end
    ASSERT_GT(a, 0.0);
    const double begin = a - 500;
    // The 'b' record runs 1500 m at 60 km/h, hence 90 s: 500 m under the 80 km/h limit, where it
    // is 20 below, and 1000 m past the boundary, where it is 2 below the 62.
    Map map({rec(begin - 100, 100, 'a'), {begin, 1500, kmh(60), 90, 0, 'b'}, rec(a + 1500, 10, 'd')},
            {{begin, kmh(60), 0, 0}});
    map.filter();
    ASSERT_EQ(map.regimCount(), 4u);
    EXPECT_EQ(map.regim(1)->regime, 'b');
    EXPECT_DOUBLE_EQ(map.regim(1)->l, 500.0);
    EXPECT_EQ(map.regim(2)->regime, 'e') << "the 62 and 61 km/h pieces are one run at the limit";
    EXPECT_DOUBLE_EQ(map.regim(2)->l, 1000.0);
    // The time is worked out anew for the split piece: 1000 m at 60 km/h take 60 of the former 90
    // s.
    EXPECT_NEAR(map.regim(2)->dt, 1000.0 / kmh(60), 1e-9);
}

}  // namespace
