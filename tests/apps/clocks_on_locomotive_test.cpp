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
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(ClocksOnLocomotive);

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

constexpr std::int64_t ms(int hour, int minute, int second = 0) {
    return ((hour * 60 + minute) * 60 + second) * std::int64_t{1000};
}
int fromBcd(std::uint8_t value) {
    return (value >> 4) * 10 + (value & 0x0F);
}

// The clock check on the wire: the KLUB-U's date each second against the registration unit's clock, both on today's
// date. The equipment clock is set ("settime1") when the hours differ or the minutes differ by more than one, and
// then once only, to the KLUB-U's time; a clock within a minute of it is left alone.
TEST_F(ClocksOnLocomotive, TheEquipmentClockIsSetWhenAndOnlyWhenItIsOutOfLineWithTheKlub) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    struct Case {
        std::int64_t klub, equipment;  ///< ms since midnight
        bool set;
        const char* what;
    };
    const Case cases[] = {
        {ms(10, 0, 30), ms(10, 1, 10), false, "40 s apart, the minutes differ by one"},
        {ms(10, 58), ms(11, 0), true, "the hours differ"},
        {ms(10, 0), ms(10, 59), true, "59 minutes apart within one hour"},
        {ms(10, 0), ms(10, 0) + kMsPerDay, true, "the same time a day ahead"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The KLUB-U keeps silent while both clocks move, so that no check sees one moved and the other not.
        loco.setSilent(rig::SimulatedLocomotive::Unit::Klub, true);
        const std::int64_t now = calendarMs();
        const std::int64_t today = now - now % kMsPerDay;
        loco.setKlubClockAhead(today + c.klub - now);
        loco.setCartridgeClockAhead(today + c.equipment - now);
        cab.advance(2.0);
        const std::size_t before = loco.heard(rig::cob::kSetCartridgeClock).size();
        loco.setSilent(rig::SimulatedLocomotive::Unit::Klub, false);
        cab.advance(10.0);
        const auto heard = loco.heard(rig::cob::kSetCartridgeClock);
        ASSERT_EQ(heard.size() - before, c.set ? 1u : 0u) << "equipment clock set";
        if (!c.set) continue;
        // Seconds, minutes, hours, day, month, year in BCD: the KLUB-U's time of today.
        const std::vector<std::uint8_t>& record = heard.back().data;
        ASSERT_EQ(record.size(), 8u);
        const platform::LocalTime t = os::getLocalTime();
        EXPECT_EQ(fromBcd(record[2]) * 60 + fromBcd(record[1]), c.klub / 60'000) << "hours and minutes";
        EXPECT_EQ(fromBcd(record[3]), t.day);
        EXPECT_EQ(fromBcd(record[4]), t.month);
        EXPECT_EQ(fromBcd(record[5]), t.year % 100);
    }
}

}  // namespace
}  // namespace host
