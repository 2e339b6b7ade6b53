// The role flag of distributed traction and what the route comparison answers for each role.
#include "rt/role.h"

#include <gtest/gtest.h>

#include "facades/rt.h"
#include "kernel/util/cp1251.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(RouteComparison);
KELVO_TEST_IN_OWN_PROCESS(RoleFlag);

namespace {

struct RoleCase {
    void (*set)();
    rt::Role role;
    int stored;  // the value that the flag keeps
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
        {rt::setMaster, rt::Role::Master, 0, true, false, false},
        {rt::setSlave, rt::Role::Slave, 1, false, true, false},
        {rt::setOff, rt::Role::Off, 2, false, false, true},
        {rt::setSlave, rt::Role::Slave, 1, false, true, false},
        {rt::setMaster, rt::Role::Master, 0, true, false, false},
        {rt::setOff, rt::Role::Off, 2, false, false, true},
    };
    for (const auto& c : cases) {
        c.set();
        const int stored = c.stored;
        EXPECT_EQ(static_cast<int>(rt::role()), stored);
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

TEST(PartnerState, BeforeAnyMessageTheResetRecordsAnswer) {
    // The partner's records start as reset records: brake unit in the running state 4, electric scheme state 3, no
    // automatic driving, no force and no cylinder pressure. With distributed traction off the scheme answers 0.
    EXPECT_EQ(rt::remotePneumo(), 4);
    EXPECT_EQ(rt::remoteSchemeCurrentState(), 0) << "off";
    for (auto set : {rt::setMaster, rt::setSlave}) {
        set();
        EXPECT_EQ(rt::remotePneumo(), 4);
        EXPECT_EQ(rt::remoteSchemeCurrentState(), 3);
    }
    rt::setOff();
    EXPECT_EQ(rt::slaveStateText(), "[пассив]"_cp);
    EXPECT_EQ(rt::masterCommandText(), "выб"_cp);
}

}  // namespace
