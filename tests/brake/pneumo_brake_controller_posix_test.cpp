// The pneumatic brake controller with its senders, the device's reports and the readers on real threads, so that
// the sanitizer sees every shared value.
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "sensors/sensors.h"

namespace {

using condevs::PneumoBrkState;
using condevs::PneumoCmd;

// Stands in for the brake device. Its state answers are constants and need no lock, while the last
// command and the count change during the run and are touched only under the mutex.
class LockedDevice final : public condevs::IPneumoBrk {
public:
    PneumoBrkState state() override { return PneumoBrkState::Running; }
    State stateEX() override { return {PneumoBrkState::Running, 0, 0, 0}; }
    sensors::kkm::Position resultingPos() override { return sensors::kkm::Running; }
    int resultingPosSource() override { return 1; }
    void operate(const PneumoCmd& command) override {
        _lock.lock();
        _last = command;
        ++_count;
        _lock.unlock();
    }
    void setPzar(double) override {}
    // The copy is taken under the lock and returned after it, so a caller cannot see a
    // half-written command.
    PneumoCmd getCurrentCommand() override {
        _lock.lock();
        const PneumoCmd last = _last;
        _lock.unlock();
        return last;
    }
    int count() {
        _lock.lock();
        const int n = _count;
        _lock.unlock();
        return n;
    }

private:
    platform::Mutex _lock{"LockedDevice"};
    PneumoCmd _last;
    int _count = 0;
};

TEST(PneumoControllerPosix, SendersReportsAndReadersRunSideBySide) {
    sensors::setEmulation(true);
    LockedDevice device;
    // Registered before the controller is built and cleared after the inner block has destroyed
    // it, so the pointer to this local stays valid throughout.
    condevs::pneumoBdu::setDevice(&device);
    {
        brake::PneumoBrakeController pbc;
        pbc.start();
        // Atomic because both threads poll it while the test thread writes it.
        std::atomic<bool> stop{false};
        platform::Thread sender;
        platform::Thread reporter;
        sender.start(
            [&] {
                for (int i = 0; !stop; ++i) {
                    // Since 2 and 5 share no factor, ten passes pair both kinds with each number
                    // from 0 to 4; i = 7 sends Release with 2.
                    pbc.setCommand({i % 2 == 0 ? PneumoCmd::Step : PneumoCmd::Release, 450000.0}, i % 5);
                    platform::sleepMs(1);
                }
            },
            {.name = "sender"});
        reporter.start(
            [&] {
                const PneumoBrkState cycle[] = {PneumoBrkState::Braking, PneumoBrkState::Lap, PneumoBrkState::Release,
                                                PneumoBrkState::Running};
                // Unlike the sender, this loop never sleeps, so reports crowd in between commands.
                for (int i = 0; !stop; ++i) {
                    pbc.onBduState({cycle[i % 4], 0, 0, 0}, true);
                    pbc.updatePzar();
                    pbc.onSensorEvent(static_cast<int>(sensors::SensorEvent::EpkSet));
                }
            },
            {.name = "reporter"});
        for (int i = 0; i < 2000; ++i) {
            (void)pbc.isAutoBrakeAllowed();
            (void)pbc.getQuietTime();
            (void)pbc.isStepCommandSent();
            (void)pbc.getZavyshenieRemaining();
            (void)pbc.statusText();
        }
        while (device.count() == 0) platform::sleepMs(1);
        // Reached only once the device has counted a command. The lambdas hold references to
        // locals of this block, so both threads are joined before the controller stops and goes
        // away.
        stop = true;
        EXPECT_TRUE(sender.join(5000));
        EXPECT_TRUE(reporter.join(5000));
        pbc.stop();
    }
    condevs::pneumoBdu::setDevice(nullptr);
    sensors::setEmulation(false);
}

}  // namespace
