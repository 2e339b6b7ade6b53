// The simulated locomotive's gradients come from the installed route database: the parts in the order the route
// binds them, laid end to end, gradients in per mille.
#include "rig/route_profile.h"

#include <fstream>

#include "support/fixture.h"

namespace rig {
namespace {

class RouteProfile : public kelvo::test::Fixture {
protected:
    void put(const std::string& name, const std::string& content) { std::ofstream(directory() / name) << content; }
};

// A part file: its number, the profile set, two further sets, and the row with the part's length last.
std::string part(int id, const std::string& profile, const std::string& length) {
    return std::to_string(id) + "\n" + profile + "2\n0\t0\n10\t5\n0\n0\t" + length + "\t120\t1\t159\t10\n";
}

TEST_F(RouteProfile, PartsFollowInTheRoutesOrderEachFromTheWholeMetresOfThoseBefore) {
    // Route 1 runs part 7, then part 3; route 2's part is not on it.
    put("bind.dat", "3\n1\t3\t2\n2\t5\t1\n1\t7\t1\n");
    put("cp7.dat", part(7, "2\n0\t0\n2500\t350\n", "3000.7"));
    put("cp3.dat", part(3, "2\r\n0\t-900\r\n1200\t150\r\n", "5000"));
    const std::vector<Gradient> profile = routeProfile(directory(), 1);
    const std::vector<std::pair<double, double>> expected{{0, 0.0}, {2500, 3.5}, {3000, -9.0}, {4200, 1.5}};
    ASSERT_EQ(profile.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(profile[i].from, expected[i].first) << i;
        EXPECT_DOUBLE_EQ(profile[i].permille, expected[i].second) << i;
    }
}

TEST_F(RouteProfile, AMissingOrMalformedFileIsAnError) {
    EXPECT_THROW(routeProfile(directory(), 1), RouteProfileError) << "no bind.dat";
    put("bind.dat", "1\n1\t4\t1\n");
    EXPECT_THROW(routeProfile(directory(), 2), RouteProfileError) << "no part of the route";
    EXPECT_THROW(routeProfile(directory(), 1), RouteProfileError) << "no part file";
    put("cp4.dat", part(4, "2\n0\t0\n", "1000"));
    EXPECT_THROW(routeProfile(directory(), 1), RouteProfileError) << "a profile shorter than its count";
    put("cp4.dat", "4\n1\n0\t0\n");
    EXPECT_THROW(routeProfile(directory(), 1), RouteProfileError) << "no length row";
}

}  // namespace
}  // namespace rig
