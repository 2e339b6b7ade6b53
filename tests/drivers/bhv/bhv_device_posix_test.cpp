// The tail unit on real threads: requests, readers, the trip record and the braking task meet the device's own
// thread, and switching off takes it down while they go on.
#include <array>
#include <thread>

#include "drivers/bhv/bhv_config.h"
#include "drivers/bhv/bhv_kkm_braking.h"
#include "facades/drivers.h"
#include "tail_unit.h"

namespace driver::bhv::test {
namespace {

using RealThreads = TailUnitFixture;

// Two extra threads keep using the unit while it serves them and while it is taken down. The
// checks are few, since the aim is mainly that all threads get through the overlap.
TEST_F(RealThreads, RequestsReadersAndTheSwitchOffMeetTheSimulatorsThread) {
    startBhvEmulator();
    BhvDevice::instance()->requestAddress(5);
    std::atomic<bool> done{false};
    std::thread poster([&] {
        for (int i = 0; !done.load(); ++i) {
            // The local pointer keeps the device alive for the call even if it is switched off
            // meanwhile. After that instance() is null and the branch is skipped, while
            // forwardPbcToBhv() goes on being called without a unit.
            if (const BhvDevice::Pointer device = BhvDevice::instance()) device->submitCommand(i % 3, 4.0 * kAtm);
            forwardPbcToBhv({condevs::PneumoCmd::Step, 4.2 * kAtm});
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::thread reader([&] {
        std::array<std::uint8_t, BhvDevice::kRecordSize> record{};
        while (!done.load()) {
            if (const BhvDevice::Pointer device = BhvDevice::instance()) {
                device->fillRecord(record);
                (void)device->getStatusLine();
                (void)device->valveText();
                device->UpdateZaryadnoeDavlenie();
            }
            (void)driver::bhv::isBraking();
            (void)driver::bhv::commandState();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    for (const auto position : {sensors::kkm::Running, sensors::kkm::Service, sensors::kkm::Lap,
                                sensors::kkm::Emergency, sensors::kkm::Running}) {
        sensors::kkm::emuSetPosition(position);
        os::delay(0.3);
    }
    os::delay(1.0);
    EXPECT_TRUE(BhvDevice::instance()->isOnline());
    // The switch-off comes before done is set, so that both threads are still running during it.
    // They must be joined before the test returns: they use done by reference, and destroying a
    // joinable std::thread ends the process.
    driver::bhv::switchOff();
    EXPECT_FALSE(BhvDevice::exists());
    done.store(true);
    poster.join();
    reader.join();
}

}  // namespace
}  // namespace driver::bhv::test
