// The unit drivers that the fuzz targets build by hand, on real threads: at exit the KLUB-U input's time-out thread
// has ended before the static objects that it uses are destroyed.
#include <cstdlib>

#include <gtest/gtest.h>

#include "driver_units.h"
#include "kernel/time/clock.h"

namespace {

constexpr int kThreadStillRunning = 3;

/// Built before the units, so destroyed after every static object built after it, the sensors and the GPS manager
/// among them: by then no thread of the units may run.
struct LastAtExit {
    ~LastAtExit() {
        if (units != nullptr && units->klubInput->isRunning()) std::_Exit(kThreadStillRunning);
    }
    fuzz::DriverUnits* units = nullptr;
};

TEST(DriverUnitsAtExit, TheKlubInputsTimeOutThreadEndsBeforeTheObjectsItUsesAreDestroyed) {
    EXPECT_EXIT(
        {
            static LastAtExit last;
            last.units = &fuzz::driverUnits();
            // A pass of the time-outs every millisecond, each dropping the lost light at the cab-signal sensor.
            os::setTimeScale(1000.0);
            os::delay(20.0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
