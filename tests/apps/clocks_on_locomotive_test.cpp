// The clocks on the simulated locomotive: the KLUB-U and the registration unit keep the calendar, so the system's
// clock check finds the equipment clock in line and leaves it alone; an equipment clock set wrong is set back to the
// KLUB-U's time at the next check, and the unit runs on from what it was set to.
#include <cstdint>
#include <cstdlib>

#include <gtest/gtest.h>

#include "apps/trip_on_locomotive.h"
#include "drivers/layer/driver_facade.h"
#include "kernel/time/calendar.h"
#include "kernel/time/clock.h"

namespace host {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

/// The calendar as day number and ms, and a date-time in ms since day 0, for comparisons across midnight.
std::int64_t calendarMs() {
    const platform::LocalTime t = os::getLocalTime();
    return std::int64_t{os::dateToDayNumber(t.year, t.month, t.day)} * kMsPerDay +
           ((t.hour * 60 + t.minute) * 60 + t.second) * 1000;
}
std::int64_t msOf(const datetime::CSDateTime& t) {
    return std::int64_t{t.day} * kMsPerDay + t.milliseconds;
}

using ClocksOnLocomotive = test::TripOnLocomotive;

TEST_F(ClocksOnLocomotive, TheEquipmentClockKeptByTheCalendarIsLeftAloneAndOneSetWrongIsSetBack) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    cab.advance(60.0);
    EXPECT_TRUE(loco.heard(rig::cob::kSetCartridgeClock).empty()) << "the clock check set the equipment clock";
    EXPECT_LE(std::llabs(msOf(driver::getDeviceTime()) - calendarMs()), 1000) << "the registration unit's clock";
    const double calendarDayTime = static_cast<double>(calendarMs() % kMsPerDay) * 0.001;
    EXPECT_NEAR(os::wrapDayTime(os::dayTime(), calendarDayTime), 0.0, 1.0) << "the program's time of day";

    // Set an hour back, as the date dialog would: the unit takes it, and the next KLUB-U date brings it back.
    const std::int64_t wrong = calendarMs() - 3'600'000;
    driver::setDeviceTime(static_cast<std::uint32_t>(wrong / kMsPerDay), static_cast<std::uint32_t>(wrong % kMsPerDay));
    cab.advance(3.0);
    EXPECT_EQ(loco.heard(rig::cob::kSetCartridgeClock).size(), 2u) << "the wrong time, then the KLUB-U's";
    EXPECT_LE(std::llabs(msOf(driver::getDeviceTime()) - calendarMs()), 2000);
    cab.advance(10.0);
    EXPECT_EQ(loco.heard(rig::cob::kSetCartridgeClock).size(), 2u) << "in line again: nothing more is set";
}

}  // namespace
}  // namespace host
