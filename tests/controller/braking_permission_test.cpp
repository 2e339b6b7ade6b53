// Which braking the controller may use under each role of distributed traction, before any setting is read.
#include <gtest/gtest.h>

#include "facades/controller.h"
#include "rt/role.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(BrakingPermission);

namespace {

TEST(BrakingPermission, SlaveAlwaysBrakesPneumaticallyAndOnlyASingleLocomotiveBrakesElectrically) {
    const struct {
        void (*set)();
        const char* role;
        bool pneumatic, electro;
    } cases[] = {
        {rt::setOff, "off", false, true},
        {rt::setSlave, "slave", true, false},
        {rt::setMaster, "master", false, false},
    };
    for (const auto& c : cases) {
        c.set();
        EXPECT_EQ(controller::isEnabledPneumatic(), c.pneumatic) << c.role;
        EXPECT_EQ(controller::isEnabledElectro(), c.electro) << c.role;
    }
}

}  // namespace
