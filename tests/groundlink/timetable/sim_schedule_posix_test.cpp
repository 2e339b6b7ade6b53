// The timetable receiver on real threads: frames are handled on one thread while the screens read on another and
// the output process starts and stops the reception test on a third; every value they share is locked (run under
// ThreadSanitizer).
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "groundlink/modem/sim_event_server.h"
#include "groundlink/timetable/sim_schedule.h"
#include "support/installation.h"

namespace groundlink {
namespace {

class ScheduleThreads : public kelvo::test::InstallationFixture {};

TEST_F(ScheduleThreads, FramesGettersAndTheTestMeetOnlyUnderTheLock) {
    SimSchedule receiver;
    SimSchedule::setInstance(&receiver);
    CSimEventServer& server = *CSimEventServer::instance();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            std::vector<SchedStation> list;
            SchedFrameCounters counters;
            std::uint8_t twoParks = 0;
            int notOnRoute = 0;
            receiver.getSchedule(list, counters, twoParks);
            receiver.getReceivedSchedule(list, notOnRoute);
            receiver.getLastFrames(counters);
            (void)receiver.getAcceptTime();
            (void)receiver.getTestScheduleNumber();
            (void)getSchedule();
        }
    });
    std::thread tester([&] {
        while (!done.load()) {
            receiver.startScheduleTest();
            (void)receiver.getTestState();
            receiver.stopScheduleTest();
            receiver.finishScheduleTest();
        }
    });
    for (int round = 0; round < 100; ++round) {
        const auto number = static_cast<std::uint8_t>(round + 1);
        for (std::uint8_t i = 1; i <= 3; ++i) {
            server.setArrivalFrame({number, i, 3, 861205u + 14u * i, 10, static_cast<std::uint8_t>(10 * i)});
            server._informListeners(evSchedArrivalFrame);
            server.setDepartureFrame({number, i, 3, 861205u + 14u * i, 10, static_cast<std::uint8_t>(10 * i + 1)});
            server._informListeners(evSchedDepartureFrame);
        }
    }
    done.store(true);
    reader.join();
    tester.join();
    receiver.stopScheduleTest();
    EXPECT_EQ(receiver.getMode(), SimSchedule::Mode::Normal);
    SchedFrameCounters last;
    receiver.getLastFrames(last);
    EXPECT_EQ(last.departureFrame, 3);
    SimSchedule::setInstance(nullptr);
}

}  // namespace
}  // namespace groundlink
