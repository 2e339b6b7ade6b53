// Station times against the departure from the first station, and the schedule cache's name.
#include "storage/route/schedule.h"

#include <sstream>

#include <gtest/gtest.h>

#include "kernel/error.h"
#include "storage/route/work_devision.h"
#include "support/captured_output.h"

namespace storage {
namespace {

// Day number on which the route departs; the cases past midnight expect kDay + 1.
constexpr std::uint32_t kDay = 2461000;

// Milliseconds, the unit CSchedule takes its departure in: hours(22) is 79200000.
std::uint32_t hours(int h) {
    return static_cast<std::uint32_t>(h) * 3600000u;
}

class StationSchedule : public ::testing::Test {
protected:
    void SetUp() override {
        wd.spoStations().add(CStation(1000, "Первая", 0, 0, true, 1, 100100));
        // The cases below ask for this station as 123999 and 123000: a code matches by its
        // thousands, here 123.
        wd.spoStations().add(CStation(5000, "Вторая", 0, 0, false, 2, 123456));
        wd.setSchedule(std::make_unique<CSchedule>(kDay, hours(22)));
    }
    const CStation& second() { return wd.spoStations()[1]; }
    CWorkDevision wd;
};

TEST_F(StationSchedule, TimesOfDayBecomeOffsetsFromTheFirstDeparture) {
    struct Case {
        double arrival, departure, time, depart;
    };
    // The departure is 22:00, 79200 s into the day, so 82800 becomes 82800 - 79200 = 3600. A time
    // earlier than that belongs to the next day: 1800 + 86400 - 79200 = 9000. The pair 0 and -5
    // gives 0 for both, yet a departure of 0 beside an arrival of 600 is midnight, 7200.
    for (const Case& c :
         {Case{82800, 83400, 3600, 4200}, {1800, 1800, 9000, 9000}, {0, -5, 0, 0}, {600, 0, 7800, 7200}}) {
        ASSERT_TRUE(wd.updateStationSchedule(7, 123999, c.arrival, c.departure, true));
        EXPECT_EQ(second().getTimeArrival(), c.time) << c.arrival;
        EXPECT_EQ(second().getTimeDeparture(), c.depart) << c.departure;
    }
    EXPECT_EQ(second().getSchedId(), 7);
    EXPECT_TRUE(second().isControlPoint());
    EXPECT_TRUE(wd.isUpdatedByDispetcher());
}

TEST_F(StationSchedule, OffsetsAreSetAsGivenAndUnknownCodesChangeNothing) {
    // These values are already offsets, so the departure is not subtracted, and the route is not
    // marked as updated.
    ASSERT_TRUE(wd.setStationSchedule(123000, 120.0, 120.0, true));
    EXPECT_EQ(second().getTimeArrival(), 120.0);
    EXPECT_EQ(second().getTimeDeparture(), 120.0);
    EXPECT_FALSE(wd.isUpdatedByDispetcher());
    kelvo::test::captureStdout();
    // A code that matches no station returns false and prints one line per call, hence the same
    // line twice below.
    EXPECT_FALSE(wd.updateStationSchedule(1, 999000, 100, 200, false));
    EXPECT_FALSE(wd.checkStationSchedule(999000));
    EXPECT_EQ(kelvo::test::capturedStdout(), "no ESR 999000\nno ESR 999000\n");
    EXPECT_FALSE(wd.isUpdatedByDispetcher());
    EXPECT_TRUE(wd.checkStationSchedule(100999));
}

TEST_F(StationSchedule, StationMomentsAreSecondsOfTheDayCarriedPastMidnight) {
    // 23:00 plus the offset of 7200 s is 01:00 of the next day: 3600 s, day kDay + 1.
    wd.Schedule().setDepartureTime(hours(23));
    CStation s(0, "", 0, 7200, false, 0, 0);
    EXPECT_EQ(wd.GetStationDepartureAsSiTime(s), 3600.0);
    EXPECT_EQ(wd.Schedule().stationDeparture(s).day, kDay + 1);
    // Exactly one day of offset keeps the time of day and moves only the date; one second more
    // shows in the seconds.
    s.setTimeDeparture(86400);
    EXPECT_EQ(wd.Schedule().stationDeparture(s), datetime::CSDateTime(kDay + 1, hours(23)));
    s.setTimeDeparture(86401);
    EXPECT_EQ(wd.GetStationDepartureAsSiTime(s), 23 * 3600.0 + 1);
    s.setTimeArrival(600);
    EXPECT_EQ(wd.GetStationArrivalAsSiTime(s), 23 * 3600.0 + 600);
    EXPECT_EQ(wd.DepartureFromFirstStationAsTime().ms(), hours(23));

    // Without a schedule the getters answer with -1 or 0 and the setter returns false; none of
    // them throws.
    CWorkDevision none;
    EXPECT_EQ(none.GetStationDepartureAsSiTime(s), -1.0);
    EXPECT_EQ(none.DepartureFromFirstStationAsTime().ms(), 0u);
    EXPECT_FALSE(none.SetDepartureFromFirstStationAsTime(datetime::CSTime(hours(8))));
}

TEST(ScheduleCache, TheNameFollowsTheDatabaseTypeAndCannotLeaveTheDirectory) {
    EXPECT_EQ(scheduleCacheFileName(LoadedRouteId(), "x", "..\\data\\"), "..\\data\\_scd.swp");
    // The route number 7 goes into the name; the last argument, 2, does not.
    EXPECT_EQ(scheduleCacheFileName(LoadedRouteId::fromDataRoute(DatabaseId(DatabaseId::Data), 7, 2), "", "d\\"),
              "d\\_sc7.swp");
    // Both slashes and the line break become underscores while dots stay, so the text remains a
    // single file name.
    EXPECT_EQ(scheduleCacheFileName(LoadedRouteId::fromDatabase(DatabaseId(DatabaseId::MpsuId)), "..\\..\\a/b\n", ""),
              "_scs.._.._a_b_.swp");
    EXPECT_THROW(scheduleCacheFileName(LoadedRouteId::fromDatabase(DatabaseId(5)), "", ""), kernel::Error);
    EXPECT_FALSE(probeScheduleCache(LoadedRouteId(), "", "no such directory\\"));
}

TEST(ScheduleText, TheDepartureIsWrittenAsDateAndTime) {
    std::ostringstream out;
    out << CSchedule(os::dateToDayNumber(2026, 3, 5), hours(8));
    EXPECT_EQ(out.str(), "Departure from first station at:  05.03.2026 08:00:00\n\nSchedule: \n");
}

}  // namespace
}  // namespace storage
