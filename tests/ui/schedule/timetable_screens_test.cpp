// The route-time screen, the route start time and the station times, on the small route: stations at 1000 m (the
// first, no arrival) and 6000 m (arrival 600 s and departure 660 s after the route start), route coordinates 3500 m
// further on.
#include <cmath>
#include <fmt/format.h>

#include <gtest/gtest.h>

#include "facades/controller.h"
#include "facades/sensors.h"
#include "integrator/motion/motion.h"
#include "integrator/motion/rule_forecast.h"
#include "integrator/motion_route.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/queries/route_queries.h"
#include "support/own_process.h"
#include "ui/menu_fixture.h"
#include "ui/menus/builders.h"
#include "ui/schedule/route_time_screen.h"
#include "ui/schedule/station_times.h"
#include "ui/train/train_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Timetable);

namespace {

using kelvo::test::RouteScreens;
using storage::test::kShift;
using ui::Key;
using util::cp1251::fromUtf8;
using util::cp1251::toUtf8;

constexpr double hms(int h, int m, int s) {
    return h * 3600.0 + m * 60.0 + s;
}

class Timetable : public RouteScreens {
protected:
    void SetUp() override {
        RouteScreens::SetUp();
        sensors::dps::setX(kShift + 500, false);
        ASSERT_TRUE(storage::setDepartureFromFirstStation(hms(9, 50, 0)));
    }
    static storage::stations::elem station(int i) { return storage::stations::getVector().at(i); }
    static std::string field(ui::CRouteTimeScr& screen, int id) { return toUtf8(screen.getFieldText(id)); }
};

TEST_F(Timetable, TheNextStopShowsItsTimesAndTheTimeLeftOrLate) {
    controller::setScheduleEnabled(true);
    ui::CRouteTimeScr screen(fromUtf8("остановки"));
    screen.getText();
    ASSERT_EQ(screen.mode(), ui::CRouteTimeScr::Mode::Timetable);
    sensors::dps::setX(kShift + 2000, false);
    EXPECT_EQ(field(screen, 1), "Вторая");
    EXPECT_EQ(field(screen, 5), "прибытие    10:00:00");
    EXPECT_EQ(field(screen, 6), "отправлен.  10:01:00");
    EXPECT_EQ(field(screen, 4), "4.0 км");
    os::setDayTime(hms(9, 58, 30));
    EXPECT_EQ(field(screen, 7), " 00:01:30");
    os::setDayTime(hms(10, 0, 30));
    EXPECT_EQ(field(screen, 7), "!00:00:30");
    EXPECT_EQ(field(screen, 13), "EInvalidIdInMask");

    sensors::dps::setX(kShift + 6200, false);  // standing 200 m past it
    EXPECT_EQ(field(screen, 1), "Вторая") << "the look-back keeps the station";
    EXPECT_EQ(field(screen, 4), "0.2 км");
    EXPECT_EQ(field(screen, 7), "");
}

TEST_F(Timetable, TheTimetableViewPaintsItsRowsInTheDisplaysCodePage) {
    controller::setScheduleEnabled(false);
    ui::CRouteTimeScr screen(fromUtf8("остановки"));
    open(screen);
    press(Key::Enter);  // from the stations ahead to the timetable
    ASSERT_EQ(screen.mode(), ui::CRouteTimeScr::Mode::Timetable);
    os::setDayTime(hms(9, 58, 30));
    sensors::dps::setX(kShift + 2000, false);
    ui().paint();
    EXPECT_TRUE(toUtf8(shownRow(0)).starts_with("к:")) << toUtf8(shownRow(0));
    EXPECT_TRUE(toUtf8(shownRow(1)).starts_with("с:  0.0")) << toUtf8(shownRow(1));
    EXPECT_EQ(toUtf8(shownRow(2)), " 4.0 км     00:01:30");

    ui::UserInterface::setMode(ui::kServiceMode);
    EXPECT_EQ(field(screen, 8), " 0.0р: 0") << "the target speed's mark is a letter of the display too";
}

TEST_F(Timetable, TheStationsAheadScrollNoFurtherThanTheLastStation) {
    ui::CRouteTimeScr screen(fromUtf8("остановки"));
    open(screen);
    ASSERT_EQ(screen.mode(), ui::CRouteTimeScr::Mode::StationsAhead) << "driving by the timetable is off";
    for (int i = 0; i < 10; ++i) press(Key::Down);
    EXPECT_EQ(screen.skipCount(), 2);
    EXPECT_EQ(toUtf8(screen.getFieldText(4)), "\"Вторая\"");
    press(Key::Enter);
    EXPECT_EQ(screen.mode(), ui::CRouteTimeScr::Mode::Timetable);
    EXPECT_EQ(screen.skipCount(), 0);
    press(Key::Enter);
    EXPECT_EQ(toUtf8(screen.getFieldText(4)), "\"Первая\"") << "from the first station ahead again";
}

TEST_F(Timetable, AStartTimeThatCannotBeForecastStaysAsItWas) {
    controller::setScheduleEnabled(true);
    ui::CRouteTimeScr screen(fromUtf8("остановки"));
    open(screen);
    press(Key::Digit0);  // no integrator: no forecast
    EXPECT_TRUE(shows("Неудача")) << shown();
    EXPECT_DOUBLE_EQ(storage::getDepartureFromFirstStation(), hms(9, 50, 0));
}

TEST_F(Timetable, TheDigitKeysSwitchTheDrivingModes) {
    ui::CRouteTimeScr screen(fromUtf8("остановки"));
    open(screen);
    press(Key::Digit1);
    EXPECT_TRUE(controller::isScheduleEnabled());
    EXPECT_TRUE(shows("Режим по расписанию включен"));
    const bool byRunTime = controller::isScheduleNullification();
    press(Key::Digit3);
    EXPECT_NE(controller::isScheduleNullification(), byRunTime);
}

TEST_F(Timetable, TheStartTimeDialogDropsTheSecondsAndAnUnchangedEntryKeepsTheAutomaticTimetables) {
    ASSERT_TRUE(storage::setDepartureFromFirstStation(hms(8, 5, 30)));
    ui::CRouteStartTimeDlg dialog(fromUtf8("Изм. время начала"));
    open(dialog);
    EXPECT_EQ(dialog.getIntValue(1), 8);
    EXPECT_EQ(dialog.getIntValue(2), 5);
    press(Key::Enter);
    EXPECT_TRUE(shows("Время начала маршрута изменено"));
    EXPECT_DOUBLE_EQ(storage::getDepartureFromFirstStation(), hms(8, 5, 0));
    EXPECT_TRUE(controller::isScheduleAutoLoad());
}

TEST_F(Timetable, TheFirstStationHasNoArrivalAndUntouchedTimesKeepTheirOffsets) {
    ASSERT_TRUE(storage::setDepartureFromFirstStation(hms(8, 5, 30)));
    ui::CUIListWindow list(fromUtf8("Изм. время станц."), ui::fillStationTimesList);
    list.rebuild();
    ASSERT_EQ(list.items().size(), 2u);
    EXPECT_EQ(toUtf8(list.items()[1]->getTitle()), " Вторая    00:10 ");
    // Confirming a dialog returns to the list, which builds its dialogs anew.
    const auto dialog = [&list](std::size_t i) -> ui::CUIScreen& { return *list.items().at(i); };

    open(dialog(0));
    EXPECT_TRUE(shows("прибытие-:-")) << shown();
    EXPECT_TRUE(shows("отправлен.08:05"));
    press(Key::Enter);
    EXPECT_EQ(ui().current(), &list);
    EXPECT_DOUBLE_EQ(station(0).timeDeparture, 0.0) << "untouched: no departure at 08:05:00";

    open(dialog(1));
    EXPECT_EQ(dynamic_cast<ui::CStationScheduleDlg&>(dialog(1)).getIntValue(2), 15);
    press(Key::Enter);
    EXPECT_DOUBLE_EQ(station(1).timeArrival, 600.0) << "not 08:15:00";
    EXPECT_DOUBLE_EQ(station(1).timeDeparture, 660.0);

    // A changed arrival leaves the departure as it was.
    open(dialog(1));
    press(Key::Enter2);
    type(16);
    press(Key::Enter);
    EXPECT_DOUBLE_EQ(station(1).timeArrival, hms(8, 16, 0) - hms(8, 5, 30));
    EXPECT_DOUBLE_EQ(station(1).timeDeparture, 660.0);

    // A departure within a minute of the arrival makes a passing point.
    open(dialog(1));
    press(Key::Enter2);
    type(17);
    press(Key::Enter2);
    press(Key::Enter2);
    type(17);
    press(Key::Enter);
    EXPECT_DOUBLE_EQ(station(1).timeArrival, hms(8, 17, 0) - hms(8, 5, 30));
    EXPECT_DOUBLE_EQ(station(1).timeDeparture, station(1).timeArrival);
}

TEST_F(Timetable, AnArrivalBeforeTheStartIsOnTheNextDayAndAStationGoneStoresNothing) {
    ui::CStationScheduleDlg second(fromUtf8("Вторая"), station(1).rowId);
    open(second);
    type(7);
    press(Key::Enter);
    EXPECT_DOUBLE_EQ(station(1).timeArrival, hms(7, 0, 0) - hms(9, 50, 0) + 86400.0);

    ui::CStationScheduleDlg gone(fromUtf8("?"), 4711);
    open(gone);
    press(Key::Enter);
    EXPECT_DOUBLE_EQ(station(0).timeDeparture, 0.0);
    EXPECT_DOUBLE_EQ(station(1).timeDeparture, 660.0);
}

}  // namespace

namespace {

using kelvo::test::kRouteShift;

/// The forecasts of the route-time screen on a route the motion model can run: level, 80 km/h, the first station
/// 500 m in and a stop 6000 m in (arrival 600 s after the route start, 10:00:00); the train 2000 m in at 60 km/h.
class TimetableForecast : public kelvo::test::TrainScreens {
protected:
    struct Route : kelvo::test::MotionRouteFixture {
        using MotionRouteFixture::loadRoute;
        using MotionRouteFixture::setTrain;
    };
    static constexpr double kStop = kRouteShift + 6000;
    static constexpr double kSpeed = 60 / 3.6;

    void SetUp() override {
        TrainScreens::SetUp();
        Route::setTrain();
        Route::loadRoute(20000, {{0, 0}}, {{0, 20000, kelvo::test::kmh(80)}},
                         {storage::CStation(500, fromUtf8("Первая"), 0, 0, false, 1, 100000),
                          storage::CStation(6000, fromUtf8("Вторая"), 600, 660, false, 2, 200000)});
        ASSERT_TRUE(storage::setDepartureFromFirstStation(hms(9, 50, 0)));
        sensors::dps::setEmulation(true);
        sensors::dps::setX(kRouteShift + 2000, false);
        sensors::dps::emuSet(kRouteShift + 2000, kSpeed, 0.0);
        sensors::alsn::setEmulation(true);  // green
        ui::UserInterface::setMode(ui::kServiceMode);
        const integrator::ProbegAutoResult r =
            integrator::probegAuto(kRouteShift + 2000, kSpeed, kStop, integrator::getVelLimBrake(kStop) * 0.5, 10.0,
                                   false, 0.0, integrator::dummy_parray);
        ASSERT_TRUE(r.ok);
        travel = r.time;
        ASSERT_GT(travel, 100.0);
    }
    /// The clock set so that the scheduled arrival at 10:00:00 is that far ahead.
    static void timeLeft(double seconds) { os::setDayTime(hms(10, 0, 0) - seconds); }
    static std::string hhmmss(double seconds) {
        const long s = std::lround(seconds);
        return fmt::format("{:02}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
    }

    double travel = 0.0;  // s, by the driving rules from the train to the stop
};

TEST_F(TimetableForecast, TheLateMarkAndTheExpectedDelayHoldUntilTheForecastIsClearlyShorter) {
    ui::CRouteTimeScr screen(fromUtf8("остановки"));
    controller::setScheduleEnabled(true);
    screen.getText();
    const auto field = [&screen](int id) { return toUtf8(screen.getFieldText(id)); };
    const std::string time = hhmmss(travel);

    // The late mark shows from 25 s beyond the time left and goes once the forecast is shorter than it.
    for (const auto& [left, marked] :
         {std::pair{travel - 20, false}, std::pair{travel - 30, true}, std::pair{travel - 10, true},
          std::pair{travel + 5, false}, std::pair{travel - 10, false}}) {
        timeLeft(left);
        EXPECT_EQ(field(9), (marked ? "мин. время !" : "мин. время  ") + time) << travel - left << " s beyond";
    }
    // The expected delay shows from 60 s beyond and goes below 30 s.
    for (const auto& [left, shown] : {std::pair{travel - 50, false}, std::pair{travel - 70, true},
                                      std::pair{travel - 40, true}, std::pair{travel - 20, false}}) {
        timeLeft(left);
        EXPECT_EQ(field(14), shown ? "ож.опозд.   " + hhmmss(travel - left) : " ") << travel - left << " s beyond";
    }
}

TEST_F(TimetableForecast, DigitZeroMovesTheStartSoThatTheArrivalComesTenSecondsAfterTheForecast) {
    ui::CRouteTimeScr screen(fromUtf8("остановки"));
    controller::setScheduleEnabled(true);
    open(screen);
    os::setDayTime(hms(9, 55, 0));
    press(Key::Digit0);
    EXPECT_TRUE(shows("Время начала маршрута изменено")) << shown();
    // Arrival 600 s after the new start = now + forecast + 10 s.
    EXPECT_NEAR(storage::getDepartureFromFirstStation(), hms(9, 55, 0) + travel + 10 - 600, 1.0);
}

using TimetableKeys = kelvo::test::MenuFixture;

// F1 6 reaches the route-time screen from anywhere; its digits 4, 6 and 7 open the start time, the stations and
// the station times, except on a slave, whose timetable is the master's.
TEST_F(TimetableKeys, TheDigitsOfTheRouteTimeScreenOpenItsDialogsExceptOnASlave) {
    for (const bool slave : {false, true}) {
        if (slave) rt::setSlave();
        ui::createMainMenu();
        for (const auto& [digit, title] :
             {std::pair{Key::Digit4, "Изм. время начала"}, std::pair{Key::Digit6, "станции..."},
              std::pair{Key::Digit7, "Изм. время станц."}}) {
            ui().setCurrent(&home);
            press(Key::Function);
            press(Key::Digit6);
            ASSERT_NE(ui().current(), nullptr);
            ASSERT_EQ(toUtf8(ui().current()->getTitle()), "остановки");
            press(digit);
            EXPECT_EQ(toUtf8(ui().current()->getTitle()), slave ? "остановки" : title) << title;
        }
    }
}

TEST(TimeOfDay, HugeAndInfiniteTimesAreReducedInOneStep) {
    EXPECT_EQ(ui::hoursAndMinutes(hms(23, 59, 59)), (std::pair{23, 59}));
    EXPECT_EQ(ui::hoursAndMinutes(hms(24, 10, 30)), (std::pair{0, 10}));
    EXPECT_EQ(ui::hoursAndMinutes(86400.0 * 1e12 + hms(7, 30, 0)).first, 7);
    EXPECT_EQ(ui::hoursAndMinutes(INFINITY), (std::pair{0, 0}));
    EXPECT_EQ(ui::hoursAndMinutes(NAN), (std::pair{0, 0}));
}

}  // namespace
