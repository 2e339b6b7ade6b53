// Records that own a part of themselves in an allocation of their own: signals and stations their names, continuous
// parts their non-standard pickets, speed-limit arrays their working state. Copies are deep, a moved-from record is
// still usable, and a growing vector of records moves them rather than copying each name and list again.
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "storage/records/cont_part_descr.h"
#include "storage/records/spots.h"
#include "storage/records/vel_lim.h"

namespace storage {
namespace {

const std::string kLongName = "a station name too long for a string's own buffer";

TEST(OwnedFields, CopiesAreDeepAndMovedFromRecordsAreUsableAgain) {
    CStation a(10.0, kLongName, 0, 60, true, 1, 2);
    CStation copy(a);
    copy.setName("other");
    EXPECT_EQ(a.getName(), kLongName);

    CStation moved(std::move(a));
    EXPECT_EQ(moved.getName(), kLongName);
    EXPECT_EQ(a.getName(), "");  // NOLINT(bugprone-use-after-move): a moved-from station is empty, not broken
    a.setName("again");
    EXPECT_EQ(a.getName(), "again");

    CSvetofor s(5.0, 10.0, 3, kLongName);
    CSvetofor& same = s;
    s = same;
    EXPECT_EQ(s.getName(), kLongName);
    s = std::move(same);
    EXPECT_EQ(s.getName(), kLongName);

    SContPartDescr part(1, 0, 1, 1, 1000, 2, 1);
    part.addUnstandart(CUnstPiket(100, 250, 1, 2));
    SContPartDescr taken(std::move(part));
    EXPECT_EQ(taken.unstandart().size(), 1u);
    EXPECT_TRUE(part.unstandart().empty());  // NOLINT(bugprone-use-after-move)
    part.addUnstandart(CUnstPiket(300, 400, 1, 4));
    SContPartDescr& itself = part;
    part = itself;
    EXPECT_EQ(part.unstandart().size(), 1u);
}

TEST(OwnedFields, AGrowingVectorMovesItsRecords) {
    EXPECT_TRUE(std::is_nothrow_move_constructible_v<CStation>);
    EXPECT_TRUE(std::is_nothrow_move_constructible_v<CSvetofor>);
    EXPECT_TRUE(std::is_nothrow_move_constructible_v<SContPartDescr>);
    EXPECT_TRUE(std::is_nothrow_move_constructible_v<CVelLimArray>);
    EXPECT_TRUE(std::is_nothrow_move_assignable_v<CStation>);
    EXPECT_TRUE(std::is_nothrow_move_assignable_v<CSvetofor>);
    EXPECT_TRUE(std::is_nothrow_move_assignable_v<SContPartDescr>);
    EXPECT_TRUE(std::is_nothrow_move_assignable_v<CVelLimArray>);

    // The names' own allocations travel with the records through every reallocation.
    std::vector<CStation> stations;
    stations.reserve(100);
    for (int i = 0; i < 100; ++i) {
        stations.emplace_back(i, kLongName + std::to_string(i), 0, 0, false, i, i);
    }
    const std::string first = stations.front().getName();
    const CStation* before = stations.data();
    stations.emplace_back(100.0, kLongName, 0, 0, false, 0, 0);
    ASSERT_NE(stations.data(), before);
    EXPECT_EQ(stations.front().getName(), first);
    EXPECT_EQ(stations[99].getName(), kLongName + "99");
}

}  // namespace
}  // namespace storage
