// How a trip kept to the timetable, from the train's motion past the stations of a small route.
#include "host/timetable.h"

#include <sstream>

#include <gtest/gtest.h>

namespace host {
namespace {

constexpr double kStart = 8 * 3600.0;  // 08:00:00

/// Stations at 0, 20 km and 40 km; the train starts standing at the first and runs at 20 m/s with a stop of 5 min
/// at the second, where its head halts 300 m beyond the station.
class SmallRoute : public ::testing::Test {
protected:
    const std::vector<StationAhead> stations = {
        {"Первая", 0.0, kStart, kStart + 60.0},
        {"Вторая", 20000.0, kStart + 1000.0, kStart + 1300.0},
        {"Третья", 40000.0, kStart + 2400.0, kStart + 2400.0},
    };

    std::optional<StationAhead> ahead(double x) const {
        for (const auto& s : stations)
            if (s.x >= x) return s;
        return std::nullopt;
    }

    /// @param stopAtSecond  false: the train runs through the second station, where the timetable has its stop
    TimetableLog drive(bool stopAtSecond = true) const {
        TimetableLog log;
        double x = 0.0;
        for (double t = kStart; t < kStart + 3000.0; t += 1.0) {
            const bool stopping = stopAtSecond && x >= 20300.0 && t < kStart + 1420.0 + 300.0;
            const bool standing = t < kStart + 120.0 || stopping || x >= 40100.0;
            const double v = standing ? 0.0 : 20.0;
            log.add(t, x, v, ahead(x));
            x += v;
        }
        return log;
    }
};

TEST_F(SmallRoute, EachStationWithItsArrivalAndDepartureOrPassing) {
    const auto visits = drive().visits();
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[0].station.name, "Первая");
    EXPECT_EQ(visits[0].arrived, kStart);
    EXPECT_EQ(visits[0].left, kStart + 120.0);
    EXPECT_TRUE(visits[0].startedThere);
    EXPECT_FALSE(visits[1].startedThere);
    // The head passes the second station at 20 km at 08:18:20 and halts 300 m on, 15 s later.
    EXPECT_EQ(visits[1].arrived, kStart + 120.0 + 1015.0);
    EXPECT_EQ(visits[1].left, kStart + 1720.0) << "the departure, not the passing before the stop";
    EXPECT_EQ(visits[2].arrived, kStart + 1720.0 + 990.0) << "19.8 km at 20 m/s";
    EXPECT_FALSE(visits[2].left);
}

TEST_F(SmallRoute, PrintedWithTheDeviations) {
    std::ostringstream out;
    printTimetable(out, drive().visits());
    EXPECT_EQ(out.str(),
              "  Первая                departed 08:02:00 (+1:00)\n"
              "  Вторая                arrived 08:18:55 (+2:15)  left 08:28:40 (+7:00)\n"
              "  Третья                arrived 08:45:10 (+5:10)\n");
}

TEST_F(SmallRoute, WithoutItsStartTheTimesAloneAreGiven) {
    // A slave's timetable never gets its start: its times count from midnight, and the run at 08:00 would read as
    // eight hours late.
    std::ostringstream out;
    printTimetable(out, drive().visits(), false);
    EXPECT_EQ(out.str(),
              "  Первая                departed 08:02:00\n"
              "  Вторая                arrived 08:18:55  left 08:28:40\n"
              "  Третья                arrived 08:45:10\n");
}

TEST_F(SmallRoute, AStopOfTheTimetableNotMadeIsNamedWithItsLength) {
    // Leaving at 08:02:00 at 20 m/s, the train passes the second station 1000 s later, at 08:18:40, 3 min before
    // its departure; it stands at the third once its head is 100 m beyond it, at 08:35:25.
    std::ostringstream out;
    printTimetable(out, drive(false).visits());
    EXPECT_EQ(out.str(),
              "  Первая                departed 08:02:00 (+1:00)\n"
              "  Вторая                passed 08:18:40 (-3:00), its stop of 5:00 not made\n"
              "  Третья                arrived 08:35:25 (-4:35)\n"
              "  1 stop of the timetable not made (5:00 in all): automatic driving stops only where a limit or a "
              "signal asks it to\n");
    // Without the timetable's start there is no deviation for the stop to explain.
    std::ostringstream timesAlone;
    printTimetable(timesAlone, drive(false).visits(), false);
    EXPECT_EQ(timesAlone.str().find("not made"), std::string::npos) << timesAlone.str();
}

TEST_F(SmallRoute, TheTimesKnownOnceTheTrainLeftReplaceThoseSeenBefore) {
    // Before the departure the timetable counts from midnight; the route then gives the times of the stations above.
    TimetableLog log;
    const StationAhead unknownDeparture{"Первая", 0.0, 0.0, 60.0};
    log.add(kStart, 0.0, 0.0, unknownDeparture);
    log.add(kStart + 120.0, 20.0, 20.0, ahead(20.0));
    log.reschedule([this](double x) { return ahead(x); });
    ASSERT_EQ(log.visits().size(), 1u);
    EXPECT_EQ(log.visits()[0].station.arrival, kStart);
    EXPECT_EQ(log.visits()[0].station.departure, kStart + 60.0);
}

TEST(Timetable, PassingAStationAtSpeed) {
    TimetableLog log;
    const StationAhead station{"Разъезд", 1000.0, 36000.0, 36000.0};
    for (double t = 0.0; t < 100.0; t += 1.0) {
        const double x = 20.0 * t;
        log.add(36000.0 - 50.0 + t, x, 20.0, x <= 1000.0 ? std::optional(station) : std::nullopt);
    }
    ASSERT_EQ(log.visits().size(), 1u);
    EXPECT_FALSE(log.visits()[0].arrived);
    EXPECT_EQ(log.visits()[0].left, 36000.0);
    std::ostringstream out;
    printTimetable(out, log.visits());
    EXPECT_EQ(out.str(), "  Разъезд               passed 10:00:00 (+0:00)\n");
}

// The driver moves the place of a standing train 2 km on (the coordinate dialog): the train has not left its first
// station, and no departure is told, neither at the move nor when the train sets off from its new place a minute
// later; the next station is passed as any other.
TEST_F(SmallRoute, APlaceMovedOnWhileStandingIsNoDeparture) {
    TimetableLog log;
    double x = 0.0;
    for (double t = kStart; t < kStart + 1000.0; t += 1.0) {
        if (t == kStart + 30.0) x = 2000.0;
        const double v = t < kStart + 90.0 ? 0.0 : 20.0;
        log.add(t, x, v, ahead(x));
        x += v;
    }
    ASSERT_EQ(log.visits().size(), 2u);
    EXPECT_FALSE(log.visits()[0].left);
    std::ostringstream out;
    printTimetable(out, log.visits(), false);
    EXPECT_EQ(out.str(), "  Первая              \n  Вторая                passed 08:16:30\n")
        << "18 km at 20 m/s from 08:01:30";
}

}  // namespace
}  // namespace host
