// A unit's thread delivers fixes while the manager's thread corrects, the route loading resets the correction and
// the display reads its texts: only real threads (under the thread sanitizer) can show a race.
#include <atomic>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/thread.h"
#include "sensors/positioning/gps_correction.h"
#include "sensors/positioning/gps_manager.h"
#include "support/installation.h"

namespace {

struct GpsPosix : kelvo::test::InstallationFixture {};

TEST_F(GpsPosix, FixesRouteLoadsAndReadersMeetUnderTheCorrectionLock) {
    sensors::GPSManager::setCorrectionOn(true);
    std::atomic<bool> stop{false};
    platform::Thread unit;
    unit.start(
        [&] {
            for (int i = 0; !stop.load(); ++i) {
                sensors::GPSData fix;
                fix.setLatitude(0.96 + i * 1e-7);
                fix.setLongitude(0.65);
                fix.setValid(true);
                sensors::GPSManager::putData(fix);
                platform::sleepMs(1);
            }
        },
        {.name = "unit"});

    for (int round = 0; round < 100; ++round) {
        gpscorr::init();
        static_cast<void>(gpscorr::infoTexts());
        sensors::GPSData last;
        sensors::GPSManager::getData(last);
        platform::sleepMs(2);
    }
    while (gpscorr::infoTexts().fixCount == 0) platform::sleepMs(1);
    stop = true;
    unit.join(-1);
    sensors::GPSManager::setCorrectionOn(false);
    EXPECT_GT(gpscorr::infoTexts().fixCount, 0);
}

}  // namespace
