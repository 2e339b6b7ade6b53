#pragma once
// The timetable receiver on a loaded route with the modem device running on the demo node: the test is the ground
// modem, sending timetable frames as PDOs and reading what the modem's output side reports and sends. The route has
// five stations whose table codes are ESR code × 100, so that the railway codes of the ground find them, and the
// station table holds a sixth station off the route.
#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controller/functions.h"
#include "facades/controller.h"
#include "groundlink/modem/modem_fixture.h"
#include "groundlink/modem/out_device.h"
#include "groundlink/timetable/sim_schedule.h"
#include "kernel/time/clock.h"
#include "storage/current/route_db.h"
#include "storage/loading/database.h"
#include "storage/loading/route_builder.h"
#include "storage/route/cont_part.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"

namespace groundlink::test {

/// The railway codes of the route's stations 1 to 5 and of station 6, which is off the route.
inline constexpr std::array<std::uint32_t, 6> kEsr{861205, 861219, 861223, 861238, 861242, 861256};
inline constexpr std::uint8_t kXX = SchedFrame::kNoTime;

/// One station of a timetable as the ground sends it.
struct Stop {
    std::uint32_t esr;
    SchedTime arrival;
    SchedTime departure;
};

/// The route's five stations in order, from 10:00 to 11:10, the first arrival and the last departure XX.
inline std::vector<Stop> fiveStations() {
    return {{kEsr[0], {kXX, kXX}, {10, 0}},
            {kEsr[1], {10, 10}, {10, 12}},
            {kEsr[2], {10, 30}, {10, 32}},
            {kEsr[3], {10, 50}, {10, 52}},
            {kEsr[4], {11, 10}, {kXX, kXX}}};
}

class TimetableOnRoute : public ModemOnNode {
protected:
    void SetUp() override {
        ModemOnNode::SetUp();
        putRoute();
        data_loader::createTables();
        data_loader::loadDatabase();
        buildRoute();
        ui::UIProcess::create(nullptr);
        controller::init(nullptr);
        controller::setShuntingMode(false);
        receiver = std::make_unique<SimSchedule>();
        SimSchedule::setInstance(receiver.get());
        startModem();
    }
    void TearDown() override {
        out().stopOutput();
        in().stopInput();
        SimSchedule::setInstance(nullptr);
        receiver.reset();
        controller::destroy();
        storage::destroy();
        ui::UIProcess::shutdown();
        ModemOnNode::TearDown();
    }

    /// Builds the route again, as a new start of the installation does.
    static void buildRoute() {
        auto wd = std::make_unique<storage::CWorkDevision>();
        data_loader::loadRoute(1, 1, *wd);
        storage::construct(std::move(wd));
    }

    /// One frame from the ground, handled by the modem's input thread.
    void frame(bool arrival, std::uint8_t number, std::uint8_t index, std::uint8_t count, std::uint32_t esr,
               SchedTime time) {
        const SchedFrame f{number, index, count, esr, time.hours, time.minutes};
        const SchedFrame::Bytes b = f.pack();
        fromModem(arrival ? kDispShedA : kDispShedDepA, Bytes(b.begin(), b.end()));
        os::delay(0.05);
    }
    /// A whole list, or the frames of it whose indexes `skip` does not name.
    void list(bool arrival, std::uint8_t number, const std::vector<Stop>& stops, int skip = 0) {
        const auto count = static_cast<std::uint8_t>(stops.size());
        for (std::uint8_t i = 1; i <= count; ++i) {
            if (i == skip) continue;
            const Stop& s = stops[i - 1];
            frame(arrival, number, i, count, s.esr, arrival ? s.arrival : s.departure);
        }
    }
    /// The two lists frame by frame, each arrival frame followed by the departure frame of the same station, as the
    /// ground sends a test timetable.
    void interleaved(std::uint8_t number, const std::vector<Stop>& arrivals, const std::vector<Stop>& departures) {
        const auto count = static_cast<std::uint8_t>(arrivals.size());
        for (std::uint8_t i = 1; i <= count; ++i) {
            frame(true, number, i, count, arrivals[i - 1].esr, arrivals[i - 1].arrival);
            frame(false, number, i, count, departures[i - 1].esr, departures[i - 1].departure);
        }
    }
    /// The arrival list, then the departure list.
    void timetable(std::uint8_t number, const std::vector<Stop>& stops) {
        list(true, number, stops);
        list(false, number, stops);
    }

    std::uint8_t answer() {
        std::uint8_t a = 0;
        out().getSchedAnswer(a);
        return a;
    }
    /// The last "OZEMB_READY_A" and "RES_A" that the output process sent.
    Bytes lastReady() { return lastSent(0x18C7); }
    Bytes lastRes() { return lastSent(0x18C1); }
    Bytes lastSent(std::uint32_t index) {
        const std::vector<Bytes> frames = sentOn(index);
        return frames.empty() ? Bytes{} : frames.back();
    }
    /// The newest message in the driver's history (popups that also go to the display unit land there).
    static ui::CUIMessageRecord lastMessage() { return ui::UserInterface::getMessage(0); }

    std::unique_ptr<SimSchedule> receiver;

private:
    void putRoute() const {
        CContPart p;
        p.id = 1;
        constexpr double kLength = 10000.0;
        p.chuProfiles.add(storage::CProfilChunk(0.0, 100));
        p.m_chuPlans.add(storage::CPlanChunk(0.0, 0.0));
        p.m_secVelLimits.add(storage::CVelLim(0.0, kLength, 60.0 / 3.6, {}));
        p.m_spoSvetofors.add(storage::CSvetofor(kLength / 2, 0.0, 0, ""));
        for (int id = 1; id <= 5; ++id) {
            CStationTemp s;
            s.Id = id;
            s.setBeginCoord(2000.0 * id - 1000.0);
            p.m_spoStations.push_back(s);
        }
        p.m_ContPartDescr = storage::SContPartDescr(1, 0.0, 100, 1, kLength, 109, 10);
        std::ostringstream text;
        p.print(text);
        put("data/cp1.dat", text.str());

        std::string stations = "6\n";
        const char* names[] = {"Alpha", "Beta", "Gamma", "Delta", "Eps", "Zeta"};
        for (std::size_t i = 0; i < kEsr.size(); ++i) {
            stations += std::to_string(i + 1) + "\t" + std::to_string(kEsr[i] * 100) + "\t" +
                        std::to_string(std::string(names[i]).size()) + "\t" + names[i] + "\n";
        }
        put("data/Stations.dat", stations);
        put("data/Routes.dat", "1\n1\t5\tAlpha\n");
        put("data/wd.dat", "1\n1\t1\t1\t5\n");
        put("data/bind.dat", "1\n1\t1\t1\n");
        put("data/SchedBnd.dat", "1\n7\t10001\t1\t0\n");
        put("data/Sched.dat", "2\n7\t1\t0\t0\tx\n7\t5\t1200\t1200\tx\n");
        put("data/cpdesrs.dat", "1\n1\t1000\t1\t1\t2\t1\n");
        describeDatabase(1);
    }
};

}  // namespace groundlink::test
