// The ground link in a run of the whole system on real threads and real sockets, for the thread checker: while the
// system runs with the demo route and the modem's output reports the locomotive each second, the data modem on the
// main link sends its states, a train composition, a driver record and a limits list from the test's thread, the
// receivers take them in the CAN receive thread, and the test reads them back as the screens and the trip recorder
// do; then the shut-down joins the modem's processes.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "apps/trip_on_locomotive.h"
#include "canopen/node/icanopen.h"
#include "drivers/layer/driver_facade.h"
#include "facades/groundlink.h"
#include "groundlink/modem/modem_pdos.h"
#include "groundlink/train_data/sim_data.h"
#include "kelvo/kelvo.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(GroundLinkOnLocomotive);

namespace host {
namespace {

using test::TripOnLocomotive;

// The start-up loads the route while the user interface's watchdog counts 15 s of program time: twice real time
// leaves the thread checker's slow threads room for it.
constexpr double kStartUpScale = 2.0;
constexpr double kPatience = 30.0;  // s of program time for the records to arrive

class GroundLinkOnLocomotive : public TripOnLocomotive {
protected:
    void fromModem(std::uint32_t index, std::vector<std::uint8_t> data) {
        data.resize(8, 0);
        bus.send(rig::BusFrame{driver::getCanNode()->getRpdoInfo(index).cobId.id, false, false, std::move(data)});
    }
    std::vector<rig::SimulatedLocomotive::Heard> heardOn(std::uint32_t tpdoIndex) {
        return loco.heard(driver::getCanNode()->getTpdoInfo(tpdoIndex).cobId.id);
    }
};

TEST_F(GroundLinkOnLocomotive, TheModemsRecordsReachTheReceiversWhileTheSystemRunsOnRealThreads) {
    kelvo::os_timer_setscale(kStartUpScale);
    chooseTheRoute();
    if (HasFatalFailure()) return;
    const groundlink::SimData* data = groundlink::SimData::instance();
    ASSERT_NE(data, nullptr);

    using namespace groundlink;
    // Server, base station and SIM card; the composition: the locomotive, the general record (700 m, 3000 t,
    // train 2512, 50 wagons), list 7 of two coaches; driver 1234 "ABC"; limits list 9 of one limit.
    fromModem(kDispSchedCommStatesA, {0x07, 0, 0, 0, 40, 0, 0, 0});
    fromModem(kSvltrLoc, {0xD2, 0x04, 63, 0, 0});
    fromModem(kAsoupTrainInfo1, {0xBC, 0x02, 0xB8, 0x0B, 0xD0, 0x09});
    fromModem(kAsoupTrainInfo2, {50, 2, 200, 0, 90});
    fromModem(kAsoupTrainCoaches, {0, 2, 7, 10, 0, 60, 152, 0});
    fromModem(kAsoupTrainCoaches, {1, 0xF4, 0x15, 25, 181, 1});
    fromModem(kAsoupDriver, {0, 7, 0xD2, 0x04, 0, 'A', 'B', 'C'});
    fromModem(kLimits, {0, 9, 1});
    fromModem(kLimits, {1, 0xE8, 0x03, 0xE2, 0x04, 0x12, 0, 40});

    bool arrived = false;
    for (double waited = 0.0; waited < kPatience && !arrived; waited += 0.5) {
        fromModem(kDispSchedCommStatesA, {0x07, 0, 0, 0, 40, 0, 0, 0});  // the modem stays on line
        cab.advance(0.5);
        (void)modemLinkState();
        (void)modemScheduleView();
        arrived =
            data->getCoaches().id == 7 && data->getDriverInfo().tableNumber == 1234 && data->getLimits().number == 9;
    }
    ASSERT_TRUE(arrived) << failureReport();
    EXPECT_EQ(data->getCoaches().coaches.size(), 2u);
    EXPECT_EQ(data->getTrainNumber(), 2512);
    EXPECT_EQ(data->getLimits().count, 1);
    EXPECT_TRUE(modemLinkState().alive);
    // "RES_A" goes every fifth second and names the lists taken.
    const auto lastResult = [&] {
        const auto results = heardOn(0x18C1);
        return results.empty() ? std::vector<std::uint8_t>(8, 0) : results.back().data;
    };
    for (double waited = 0.0; waited < kPatience && lastResult()[4] != 7; waited += 0.5) cab.advance(0.5);
    EXPECT_EQ(lastResult()[4], 7) << "the coach list's id";
    EXPECT_EQ(lastResult()[5], 9) << "the limits list's number";
}

}  // namespace
}  // namespace host
