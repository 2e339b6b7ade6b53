// The ground-data receiver on real threads: the messages arrive on one thread while the screens read on another and
// the output process runs the data-reception test on a third; every value they share is locked (run under
// ThreadSanitizer).
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "groundlink/modem/sim_event_server.h"
#include "groundlink/train_data/sim_data.h"
#include "support/installation.h"

namespace groundlink {
namespace {

// Runs one receiver from three threads at once: the test body publishes records through the event
// server, one thread reads the getters, and another starts, checks, stops and finishes the
// reception test. Nothing is asserted while the threads run, since a record may fall inside or
// outside a test. The state is checked after both threads have joined, when the order of calls is
// fixed again.
class GroundDataThreads : public kelvo::test::InstallationFixture {};

TEST_F(GroundDataThreads, MessagesGettersAndTheTestMeetOnlyUnderTheLock) {
    SimData receiver;
    CSimEventServer& server = *CSimEventServer::instance();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            (void)receiver.getDriverInfo();
            (void)receiver.getLimits();
            (void)receiver.getCoaches();
            (void)receiver.getLocoInfoText();
            (void)receiver.getTestAnswers();
        }
    });
    std::thread tester([&] {
        while (!done.load()) {
            receiver.startDataTest();
            receiver.checkDataTest();
            receiver.stopDataTest();
            receiver.finishDataTest();
        }
    });
    for (int round = 0; round < 200; ++round) {
        // Rounds 0 to 199 fit in a byte, so the list number never wraps and falls back.
        const auto n = static_cast<std::uint8_t>(round);
        server.setDriverRecord(SimListRecord::fromPayload({0, 7, n, 0, 0, 'A', 'B', 'C'}));
        server._informListeners(evAsoupDriver);
        server.setLimitsRecord(SimListRecord::fromPayload({0, n, 1}));
        server._informListeners(evLimits);
        server.setLimitsRecord(SimListRecord::fromPayload({1, 1, 0, 2, 0, 0, 0, 50}));
        server._informListeners(evLimits);
        server.setCoachRecord(SimListRecord::fromPayload({0, 1, 3, 200, 0, 60, 100, 0}));
        server._informListeners(evAsoupTrainCoach);
        server.setSvltrLoc({n, 0, 63, 0, 0});
        server._informListeners(evSvltrLoc);
    }
    done.store(true);
    reader.join();
    tester.join();
    // Closes a test the tester thread may have left open, because a running test would judge the
    // limits below instead of storing them.
    receiver.finishDataTest();
    EXPECT_EQ(receiver.getDataTestState(), SimData::TS_FAILED);
    // Number 255 is above the loop's highest, 199, and a count of 0 completes the list with record
    // 0 alone.
    server.setLimitsRecord(SimListRecord::fromPayload({0, 255, 0}));
    server._informListeners(evLimits);
    EXPECT_EQ(receiver.getLimits().number, 255u) << "after the test real data are taken";
}

}  // namespace
}  // namespace groundlink
