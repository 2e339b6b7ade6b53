// Queries of the current route through the facade: stations, block sections, positions, timetable access, names.
#include "storage/queries/route_queries.h"

#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "kernel/util/cp1251.h"
#include "small_route.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/names/route_names.h"
#include "support/installation.h"

namespace storage {
namespace {

using test::kShift;

// Publishes a small route with construct and asks the facade about it, mostly in coordinates moved
// by kShift, 3500 m. Setters are checked by reading the same route back through another query, so
// their order inside a test matters. Several tests then call destroy to check the answers without
// a route. The name and identifier tests at the end need neither a route nor an installation.
class RouteQueries : public kelvo::test::InstallationFixture {};

TEST_F(RouteQueries, ScheduledAndStopSearchesStepOverStationsWithoutTheirEntry) {
    auto wd = test::smallRoute();
    wd->spoStations().clear();
    // Shifted to 3500, 8500 and 15500; the middle one has no timetable entry and no stop.
    CStation first(0, "Первая", 0, 0, true, 1, 100000);
    // The schedule number is what gives a station its timetable entry here; the middle station
    // gets none and has zero times.
    first.setSchedId(5);
    CStation middle(5000, "Средняя", 0, 0, false, 2, 200000);
    CStation last(12000 - 3500 + 3500, "Последняя", 900, 960, false, 3, 300000);
    last.setSchedId(5);
    for (CStation* s : {&first, &middle, &last}) wd->spoStations().add(*s);
    construct(std::move(wd));
    // From 4500 the search forward passes the middle station at 8500 and ends at 15500; from 14500
    // backward it passes the same one and ends at 3500.
    EXPECT_DOUBLE_EQ(stations::findNearestScheduledForward(1000 + kShift).x, 12000 + kShift);
    EXPECT_DOUBLE_EQ(stations::findNearestScheduledBackword(11000 + kShift).x, kShift);
    EXPECT_DOUBLE_EQ(stations::findNearestScheduledForward(-10).x, kShift);
    EXPECT_DOUBLE_EQ(stations::findNearestStopForward(kShift + 1).x, 12000 + kShift);
    // One metre beyond the last station nothing is left, and the result says so in found.
    EXPECT_FALSE(stations::findNearestStopForward(12001 + kShift).found);
    // A station exactly at the given place counts as lying ahead.
    EXPECT_EQ(stations::findNearestForward(kShift).name, "Первая");
}

TEST_F(RouteQueries, StationSettersWriteTheStationFoundOneMetreBack) {
    construct(test::smallRoute());
    const double second = 6000 + kShift;
    EXPECT_TRUE(stations::setTimeArrivalAt(second, "", 700));
    EXPECT_DOUBLE_EQ(stations::findNearestForward(second).timeArrival, 700);
    // The search starts one metre behind the given place: 9501 still finds the station at 9500,
    // while 9502 starts at 9501 and finds nothing.
    EXPECT_TRUE(stations::setTimeRealAt(second + 1, "", 800));  // the last station answers at its own place
    EXPECT_DOUBLE_EQ(stations::findNearestForward(second).timeReal, 800);
    EXPECT_FALSE(stations::setTimeArrivalAt(second + 2, "", 900));
    // The station is chosen by its code here, not by its place. A negative arrival is refused, and
    // the same code with valid times is accepted.
    EXPECT_FALSE(stations::setSchedule(200000, -1, 0, false));
    EXPECT_TRUE(stations::setSchedule(200000, 1200, 1260, true));
    EXPECT_TRUE(stations::findNearestForward(second).controlPoint);
}

// A signal counts once it lies more than one metre behind: 5501 gives 0 and 5501.5 gives 1. At
// 8000 the signals at 5500 and 7500 make 2. At 11600 the station behind is the one at 9500, so the
// count starts again and only the signal at 11500 is in it.
TEST_F(RouteQueries, BlockSectionsCountTheSignalsPassedSinceTheStationBehind) {
    construct(test::smallRoute());
    // Stations at 4500 and 9500 m, signals at 5500, 7500 and 11500.
    for (const auto& [x, expected] : {std::pair{5000.0, 0}, {5501.0, 0}, {5501.5, 1}, {8000.0, 2}, {11600.0, 1}})
        EXPECT_EQ(svetofor::getPeregonBlckNum(x), expected) << "at " << x;
    // Beyond the route's end the count stops at the last signal instead of running on.
    EXPECT_EQ(svetofor::getPeregonBlckNum(1e9), 1);
    // An infinite position must end the count in the same way as a far one.
    EXPECT_EQ(svetofor::getPeregonBlckNum(std::numeric_limits<double>::infinity()), 1);
    destroy();
    EXPECT_EQ(svetofor::getPeregonBlckNum(1000), 0);
}

TEST_F(RouteQueries, SignalsWithoutASpeedShowTheYellowAspectLimit) {
    construct(test::smallRoute());
    EXPECT_DOUBLE_EQ(svetofor::findElemNearestForward(0).vel, vlims::getYellowMaxV());
    // With no signal ahead the answer is still filled in: its place is the route's length and its
    // speed a fixed value.
    const auto none = svetofor::findElemNearestForward(1e6);
    EXPECT_DOUBLE_EQ(none.x, dataBaselength());
    EXPECT_DOUBLE_EQ(none.vel, 11.11111111111111);
    for (const auto& s : svetofor::getList()) EXPECT_DOUBLE_EQ(s.vel, vlims::getYellowMaxV());
}

TEST_F(RouteQueries, KilometrePositionsGoBothWaysAndAMissingPartIsLookedUp) {
    construct(test::smallRoute());
    // 2000 m into the route the third kilometre begins, so the answer is kilometre 3, picket 1,
    // and the way back gives exactly the same coordinate.
    const KmPiket kp = FindKmPiketByCoord(2000 + kShift);
    EXPECT_TRUE(kp.valid);
    EXPECT_EQ(kp.km, 3);
    EXPECT_EQ(formatKmPiket(kp), "3.1");
    EXPECT_DOUBLE_EQ(FindCoordByKmPiket(CKmPiket(kp.km, kp.pk), nullptr), 2000 + kShift);
    // A kilometre that the route does not have gives 0.0, so that value also stands for not found.
    EXPECT_EQ(FindCoordByKmPiket(CKmPiket(500, 1), nullptr), 0.0);
    destroy();
    EXPECT_FALSE(FindKmPiketByCoord(0).valid);
    EXPECT_EQ(formatKmPiket(FindKmPiketByCoord(0)), "xxx.xx");
}

TEST_F(RouteQueries, DepartureTimeIsSetInWholeSecondsOfTheDay) {
    construct(test::smallRoute());
    // A negative time wraps into the day, 86400 - 100 = 86300, and fractions are cut off, not
    // rounded: 3599.9 is stored as 3599.
    for (const auto& [given, stored] : {std::pair{-100.0, 86300.0}, {3599.9, 3599.0}}) {
        EXPECT_TRUE(setDepartureFromFirstStation(given)) << given;
        EXPECT_DOUBLE_EQ(getDepartureFromFirstStation(), stored) << given;
    }
    // The first second of the next day is already out of range. A refused value leaves the stored
    // one alone, hence still 3599 at the end.
    EXPECT_FALSE(setDepartureFromFirstStation(86400.0));
    EXPECT_FALSE(setDepartureFromFirstStation(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_DOUBLE_EQ(getDepartureFromFirstStation(), 3599.0);
}

TEST_F(RouteQueries, ClearingTheTimetableAheadLeavesTheStationsBehind) {
    construct(test::smallRoute());
    // 9501 lies beyond the last station at 9500, so there is nothing to clear and the result is
    // false. From 5500 only the second station is ahead, and the first keeps its control point.
    EXPECT_FALSE(clearStationScheduleUnactual(1, 6001 + kShift));
    EXPECT_TRUE(clearStationScheduleUnactual(1, 2000 + kShift));
    const auto list = stations::getVector();
    EXPECT_TRUE(list[0].controlPoint);
    EXPECT_EQ(list[1].timeArrival, 0.0);
    EXPECT_EQ(list[1].timeDeparture, 0.0);
}

TEST(RouteNames, ShortNamesKeepTheirTrailingNumber) {
    // Six characters hold four of the name and the number 12. The name in capitals is simply cut
    // at six, and the one that fits loses nothing but its blank.
    EXPECT_EQ(shortenName("Abc-def 12", 6), "Abc-12");
    EXPECT_EQ(shortenName("ABC-DEF 12", 6), "ABC-DE");
    EXPECT_EQ(shortenName("Station 2", 20), "Station2");
}

TEST(RouteNames, IdentifiersAndEntriesInTextAndAsFileNames) {
    LoadedRouteId id = LoadedRouteId::fromDataRoute(DatabaseId(DatabaseId::Data), 12, 3);
    id.words[1] = 23;
    id.words[2] = 4;
    id.words[3] = 21;
    EXPECT_EQ(getDatabaseFileName(id), "..\\data\\dbcache\\21_04_23_12.dat");
    std::ostringstream people;
    describeLoadedRouteId(people, id);
    EXPECT_EQ(people.str(), "2021-04-23 (12,3)");
    EXPECT_EQ(getDatabaseFileName(LoadedRouteId::fromDatabase(DatabaseId(DatabaseId::Dummy))), "");

    std::ostringstream machine;
    printRouteListItem(machine, makeRouteListItem(RouteListItem::RouteFile, 0, 0, "abc.wd"));
    // The number between the tabs is the length of the text: "abc.wd" has 6 characters.
    EXPECT_EQ(machine.str(), "wdfile\t6\tabc.wd");
    std::istringstream in(machine.str());
    RouteListItem back;
    scanRouteListItem(in, back);
    EXPECT_EQ(back.source, RouteListItem::RouteFile);
    EXPECT_EQ(back.text, "abc.wd");

    std::ostringstream remote, remoteText;
    // A remote entry has no machine form, so nothing is written for it, and people see question
    // marks.
    printRouteListItem(remote, makeRouteListItem(RouteListItem::Remote));
    describeRouteListItem(remoteText, makeRouteListItem(RouteListItem::Remote));
    EXPECT_EQ(remote.str(), "");
    EXPECT_EQ(remoteText.str(), "???");
    std::istringstream bad("route");
    EXPECT_THROW(scanRouteListItem(bad, back), std::exception);
    // A name on a placeholder is lost when the route is built again, so an entry that has one is
    // not reloadable.
    EXPECT_TRUE(isReloadable(makeRouteListItem(RouteListItem::NotChosen)));
    EXPECT_FALSE(isReloadable(makeRouteListItem(RouteListItem::NotChosen, 0, 0, "имя")));
}

}  // namespace
}  // namespace storage

namespace {

TEST(StationShortName, KeepsAShortTailOfDigitsOrCapitalsAndDropsBlanksAndATrailingDash) {
    using util::cp1251::fromUtf8;
    using util::cp1251::toUtf8;
    // The limit counts characters, tail included: seven letters and the 2 make 8, five letters and
    // ЮГ make 7. Three capitals are no longer a short tail, so АБВ is dropped. "Москва-" fits the
    // limit of 7 but loses its dash.
    const struct {
        const char* name;
        int n;
        const char* expected;
    } cases[] = {
        {"Чехов", 8, "Чехов"},         {"Новая Деревня", 20, "НоваяДеревня"}, {"Сортировочная-2", 8, "Сортиро2"},
        {"Москва-Пасс.", 7, "Москва"}, {"Узловая ЮГ", 7, "УзловЮГ"},          {"Станция АБВ", 7, "Станция"},
        {"Разъезд 12", 5, "Раз12"},
    };
    // The function works on one byte per letter, so names are converted before the call and back
    // for comparison; in UTF-8 the limit would count two bytes for a Cyrillic letter.
    for (const auto& c : cases)
        EXPECT_EQ(toUtf8(storage::stations::shortName(fromUtf8(c.name), c.n)), c.expected) << c.name << " " << c.n;
}

}  // namespace
