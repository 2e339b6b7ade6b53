// The ground-link modem in a run of the whole system on the simulated locomotive: with the demo route chosen its
// readiness carries the route's mark, the block position and the coordinate go out each second, and the energy block
// goes to the ground on the change to manual driving, on moving off and on stopping, in 14 "COUNTER" frames with
// their check value; the train goes at the minute tick. An old modem software is told once, and a deferred
// timetable load becomes its event after 10 s.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "apps/texts_seen.h"
#include "apps/trip_on_locomotive.h"
#include "canopen/node/icanopen.h"
#include "drivers/layer/driver_facade.h"
#include "facades/groundlink.h"
#include "facades/sensors.h"
#include "support/bitwise_crc.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(ModemOnTheLine);

namespace host {
namespace {

using Heard = rig::SimulatedLocomotive::Heard;

class ModemOnTheLine : public test::TripOnLocomotive {
protected:
    std::vector<Heard> heardOn(std::uint32_t tpdoIndex) {
        return loco.heard(driver::getCanNode()->getTpdoInfo(tpdoIndex).cobId.id);
    }
    /// The energy blocks sent so far: each a run of 14 "COUNTER" frames numbered 0 to 13.
    std::vector<std::vector<std::uint8_t>> energyBlocks() {
        const std::vector<Heard> frames = heardOn(0x18C8);
        std::vector<std::vector<std::uint8_t>> blocks;
        for (std::size_t at = 0; at + 14 <= frames.size(); at += 14) {
            std::vector<std::uint8_t> block;
            for (std::size_t k = 0; k < 14; ++k) {
                EXPECT_EQ(frames[at + k].data.size(), 8u);
                EXPECT_EQ(frames[at + k].data[0], k) << "frame numbers count up from 0 in each block";
                block.insert(block.end(), frames[at + k].data.begin() + 1, frames[at + k].data.end());
            }
            blocks.push_back(block);
        }
        EXPECT_EQ(frames.size() % 14, 0u);
        return blocks;
    }
    std::vector<int> reasons() {
        std::vector<int> r;
        for (const auto& block : energyBlocks()) r.push_back(block[2]);
        return r;
    }
};

TEST_F(ModemOnTheLine, WithARouteTheModemReportsPositionAndTheEnergyAtEachChangeOfModeAndMotion) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    const double routeChosen = cab.time();
    cab.advance(3.0);
    const std::vector<Heard> ready = heardOn(0x18C7);
    ASSERT_FALSE(ready.empty());
    EXPECT_EQ(ready.back().data[0], 0x43) << "ready, manual driving, the database's timetable";
    EXPECT_EQ(ready.back().data[7], 0x80) << "the route is loaded";
    const auto since = [&](const std::vector<Heard>& frames, double t) {
        return std::count_if(frames.begin(), frames.end(), [&](const Heard& h) { return h.time > t; });
    };
    EXPECT_GE(since(heardOn(0x18C3), routeChosen), 2) << "the block position each second";
    EXPECT_GE(since(heardOn(0x18CC), routeChosen), 2) << "the coordinate each second";
    const std::vector<Heard> travelAlt = heardOn(0x18CC);
    const std::uint32_t x = travelAlt.back().data[0] | travelAlt.back().data[1] << 8 | travelAlt.back().data[2] << 16;
    EXPECT_NEAR(x, sensors::dps::x(), 1.0) << "the train's coordinate in whole metres";

    std::vector<int> seen = reasons();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 3) << "the first step with the route: manual driving";

    loco.holdSpeed(5.0);
    cab.advance(20.0);
    loco.holdSpeed(0.0);
    cab.advance(20.0);
    seen = reasons();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ((std::vector<int>(seen.end() - 2, seen.end())), (std::vector<int>{4, 5})) << "moving off, stopping";
    for (const auto& block : energyBlocks()) {
        EXPECT_EQ(block[0], 0x5D);
        EXPECT_EQ(block[1], 0x00);
        const std::uint16_t crc = kelvo::test::bitwiseCrc16(block.data(), 91);
        EXPECT_EQ(block[91] | block[92] << 8, crc);
        EXPECT_EQ((std::vector<std::uint8_t>(block.begin() + 93, block.end())), std::vector<std::uint8_t>(5, 0xFF));
    }
    cab.advance(61.0);
    EXPECT_GE(since(heardOn(0x18C4), routeChosen), 1) << "the train at the minute tick";
}

/// Counts the events of the ground link's event server.
struct EventCount : groundlink::ISimEventListener {
    EventCount() { groundlink::addListener(this); }
    ~EventCount() override { groundlink::removeListener(this); }
    void onSimEvent(int event) override {
        if (event == wanted) ++count;
    }
    int wanted = 0;
    std::atomic<int> count{0};
};

TEST_F(ModemOnTheLine, AnOldModemSoftwareIsToldOnceAndADeferredTimetableLoadBecomesItsEvent) {
    std::string printed;
    const std::string wizard(test::kThroughTheWizard);
    const std::size_t greeting = wizard.find('\n') + 1;
    auto failure = play(wizard.substr(0, greeting), printed);
    ASSERT_FALSE(failure) << failure->reason;
    bus.send(rig::BusFrame{driver::getCanNode()->getRpdoInfo(0x14CC).cobId.id, false, false, {5, 7, 0, 0, 0, 0, 0, 0}});
    failure = play(wizard.substr(greeting), printed);
    ASSERT_FALSE(failure) << failure->reason << "\n" << printed << failureReport();
    cab.advance(2.0);
    int warnings = 0;
    for (int n = 0; n < 10; ++n) {  // the newest messages
        const ui::CUIMessageRecord message = ui::UserInterface::getMessage(n);
        if (test::utf8(message.text) == "Обновите ПО модема версией не ниже 5.8") {
            ++warnings;
            EXPECT_EQ(test::utf8(message.caption), "Внимание");
        }
    }
    EXPECT_EQ(warnings, 1) << failureReport();

    cab.advance(12.0);  // a request that the controller made before is carried out by now
    EventCount load;
    load.wanted = 22;
    groundlink::raiseRequest();
    cab.advance(9.5);
    EXPECT_EQ(load.count.load(), 0) << "the load waits more than 10 s";
    cab.advance(2.0);
    EXPECT_EQ(load.count.load(), 1) << "manual driving, shunting off, automatic timetable load on";
    cab.advance(12.0);
    EXPECT_EQ(load.count.load(), 1) << "the request is carried out once";
}

TEST_F(ModemOnTheLine, TheStartRequestsGoOnceTheModemIsOnLineAndCloseUnansweredAfter122s) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    const std::uint32_t states = driver::getCanNode()->getRpdoInfo(0x14C5).cobId.id;
    for (int i = 0; i < 8; ++i) {  // the modem and its server link up
        bus.send(rig::BusFrame{states, false, false, {0x07, 0, 0, 0, 50, 0, 0, 0}});
        cab.advance(0.5);
    }
    cab.advance(6.0);
    const std::vector<Heard> ready = heardOn(0x18C7);
    const auto first = std::find_if(ready.begin(), ready.end(), [](const Heard& h) { return h.data[4] == 98; });
    ASSERT_NE(first, ready.end()) << "the train-data request started";
    const double opened = first->time;
    EXPECT_EQ(heardOn(0x18C1).back().data[0], 0x28) << "the timetable and train-data requests";

    cab.advance(opened + 120.0 - cab.time());
    EXPECT_EQ(heardOn(0x18C7).back().data[4], 98) << "not yet timed out";
    cab.advance(10.0);
    EXPECT_EQ(heardOn(0x18C1).back().data[0], 0x00);
    EXPECT_EQ(heardOn(0x18C7).back().data[2], 4) << "timed out";
    EXPECT_EQ(heardOn(0x18C7).back().data[4], 4);
    cab.advance(60.0);
    EXPECT_EQ(heardOn(0x18C1).back().data[0], 0x00) << "the start requests go once";
}

}  // namespace
}  // namespace host
