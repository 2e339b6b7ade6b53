// A short run of the driver layer against the simulated locomotive on real threads and real sockets, for the
// thread checker: the exchange greets and takes set-points, the motors draw current, a brake step reaches the brake
// unit, the pressures and the speed come back.
#include <gtest/gtest.h>

#include "drivers/on_locomotive.h"
#include "facades/condevs.h"
#include "facades/sensors.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(OnLocomotive);

namespace driver {
namespace {

using test::eventually;
using test::kOk;
using test::OnLocomotive;

TEST_F(OnLocomotive, ARunOnRealThreads) {
    startLayer();
    ASSERT_TRUE(eventually([] { return vora::exchangeState() == 1; }, 2.0));
    ASSERT_TRUE(eventually([] { return condevs::isconnected(); }, 3.0));
    ASSERT_EQ(exchange().startRequest(), kOk);
    giveTraction(150.0);
    EXPECT_TRUE(eventually([&] { return loco.armatureCurrent() > 50.0; }, 3.0));
    EXPECT_TRUE(eventually([&] { return loco.v() > 0.0 && sensors::dps::v() > 0.0; }, 3.0)) << "the train moves";

    condevs::pneumoBdu::operate({condevs::PneumoCmd::Step, 0.0});
    EXPECT_TRUE(eventually([] { return condevs::pneumoBdu::state() == condevs::PneumoBrkState(2); }, 5.0))
        << "the brake unit in lap after its step";
    exchange().stopRequest();
    EXPECT_TRUE(eventually([] { return vora::exchangeState() == 1; }, 2.0));
}

}  // namespace
}  // namespace driver
