// The role flag of distributed traction and what the route comparison answers for each role.
#include "rt/role.h"

#include <gtest/gtest.h>

#include "facades/rt.h"

namespace {

struct RoleCase {
    void (*set)();
    rt::Role role;
    bool master, slave, off;
};

TEST(RoleFlag, FreshSystemTakesNoPartInDistributedTraction) {
    EXPECT_EQ(rt::role(), rt::Role::Off);
    EXPECT_TRUE(rt::isOff());
    EXPECT_FALSE(rt::isMaster());
    EXPECT_FALSE(rt::isSlave());
}

TEST(RoleFlag, EachSetterSelectsExactlyOneRoleWithItsStoredValue) {
    // Set in an order that leaves every role once from each of the others.
    const RoleCase cases[] = {
        {rt::setMaster, rt::Role::Master, true, false, false}, {rt::setSlave, rt::Role::Slave, false, true, false},
        {rt::setOff, rt::Role::Off, false, false, true},       {rt::setSlave, rt::Role::Slave, false, true, false},
        {rt::setMaster, rt::Role::Master, true, false, false}, {rt::setOff, rt::Role::Off, false, false, true},
    };
    for (const auto& c : cases) {
        c.set();
        const auto stored = static_cast<int>(c.role);
        EXPECT_EQ(rt::role(), c.role) << "role " << stored;
        EXPECT_EQ(rt::isMaster(), c.master) << "role " << stored;
        EXPECT_EQ(rt::isSlave(), c.slave) << "role " << stored;
        EXPECT_EQ(rt::isOff(), c.off) << "role " << stored;
    }
}

TEST(RouteComparison, OnlyTheMasterWaitsForThePartnersRoute) {
    // Without a partner no route identity has arrived, so the master does not know yet; elsewhere the answer is the
    // one for equal routes, whatever the routes are.
    EXPECT_EQ(rt::isRouteCorrect(), rt::RtRouteStatus::Equal) << "off";
    rt::setSlave();
    EXPECT_EQ(rt::isRouteCorrect(), rt::RtRouteStatus::Equal) << "slave";
    rt::setMaster();
    EXPECT_EQ(rt::isRouteCorrect(), rt::RtRouteStatus::Unknown) << "master";
    rt::setOff();
    EXPECT_EQ(rt::isRouteCorrect(), rt::RtRouteStatus::Equal) << "off again";
}

}  // namespace
