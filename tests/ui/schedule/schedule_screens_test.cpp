// The timetable windows of the "Расписание" menu over a route of three stations: their rows in each view, the
// marker of the station ahead and of the selection, the scrolling of a long name, the view keys and the confirmation
// window on a system without a data modem.
#include "ui/schedule/schedule_screens.h"

#include <set>

#include <gtest/gtest.h>

#include "facades/sensors.h"
#include "kernel/util/cp1251.h"
#include "rt/role.h"
#include "storage/current/route_db.h"
#include "storage/loading/timetable.h"
#include "storage/queries/route_queries.h"
#include "storage/small_route.h"
#include "support/own_process.h"
#include "ui/screen_lines.h"
#include "ui/three_stations.h"
#include "ui/ui_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(ScheduleWindows);

namespace {

using storage::test::kShift;
using ui::Key;
using View = ui::CScheduleScr::View;
using util::cp1251::fromUtf8;
using util::cp1251::toUtf8;

constexpr double hms(int h, int m, int s) {
    return h * 3600.0 + m * 60.0 + s;
}
constexpr std::size_t kMarkColumn = 7;

class ScheduleWindows : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        rt::setOff();
        storage::construct(kelvo::test::threeStations());
        ASSERT_TRUE(storage::setDepartureFromFirstStation(hms(8, 0, 0)));
        sensors::dps::setX(kShift + 500, false);  // before the first station
    }
    void TearDown() override {
        storage::destroy();
        rt::setOff();
        UiFixture::TearDown();
    }
    static std::vector<std::string> rows(ui::CScheduleScr& screen) { return kelvo::test::textRows(screen.getText()); }
    /// The name field of one station's row (from 0) at the next paint.
    static std::string nameAt(ui::CScheduleScr& screen, std::size_t station) {
        return toUtf8(fromUtf8(rows(screen).at(station + 1)).substr(0, kMarkColumn));
    }
    static void setSource(int source) {
        data_loader::changeTimetableState([source](data_loader::TimetableState& s) { s.source = source; });
    }
};

TEST_F(ScheduleWindows, EachViewShowsItsTimesOfTheRouteStations) {
    ASSERT_TRUE(storage::stations::setTimeRealAt(5000 + kShift, "", hms(8, 5, 40)));
    ui::CScheduleExecScr executed("Выполняемое..."_cp, "Выполняемое"_cp);
    ui::CSchedulePassTimeScr passing("Время проследов..."_cp, "Время проследов"_cp);
    ui::CScheduleGraphScr graph("График..."_cp, "График"_cp);
    const std::string noModem[] = {"Объектов для ", " получения расписания", " от GPRS модема нет "};

    // The selection stands on the first row; a passing station shows one time, a stop both, right-aligned in 11.
    EXPECT_EQ(rows(executed), (std::vector<std::string>{"База данных:", "Первая >      08:00", "Промежу|      08:05",
                                                        "Конечна|08:10-08:11"}));
    EXPECT_EQ(rows(passing), (std::vector<std::string>{"Время проследования:", "Первая >      --:--",
                                                       "Промежу|      08:06", "Конечна|      --:--"}));
    // Without a data modem the header and every row say so.
    std::vector<std::string> expected(std::begin(noModem), std::end(noModem));
    for (const std::string prefix : {"Первая >", "Промежу|", "Конечна|"}) {
        expected.push_back(prefix + noModem[0]);
        expected.insert(expected.end(), std::begin(noModem) + 1, std::end(noModem));
    }
    EXPECT_EQ(rows(graph), expected);

    // A timetable from elsewhere than the database has no time for a station without times.
    setSource(data_loader::FromModem);
    EXPECT_EQ(rows(executed), (std::vector<std::string>{"Выполняется график:", "Первая >      --:--",
                                                        "Промежу|      08:05", "Конечна|08:10-08:11"}));
}

TEST_F(ScheduleWindows, WithoutStationsOnlyTheHeaderShowsAndTheSelectionStays) {
    storage::destroy();
    ui::CScheduleExecScr executed("Выполняемое..."_cp, "Выполняемое"_cp);
    ui::CSchedulePassTimeScr passing("Время проследов..."_cp, "Время проследов"_cp);
    EXPECT_EQ(rows(executed), std::vector<std::string>{"База данных:"});
    EXPECT_EQ(rows(passing), std::vector<std::string>{"Время проследования:"});
    executed.MsgKey(ui(), Key::Down);
    EXPECT_EQ(executed.selected(), 1);
}

TEST_F(ScheduleWindows, TheReceivedTimetableFindsAStationByItsCodeWithoutTheCheckDigit) {
    // Route codes carry three digits more than the received codes without their check digit.
    const std::vector<groundlink::ScheduleEntry> received = {
        {.station = "", .arrival = int(hms(8, 5, 0)), .departure = int(hms(8, 5, 0)), .code = 1234567},
        {.station = "", .arrival = int(hms(23, 59, 40)), .departure = int(hms(0, 10, 29)), .code = 2345678},
    };
    struct Case {
        std::int32_t stationCode;
        std::string field;
    };
    for (const Case& c : {Case{123456789, "      08:05\n"},
                          {234567000, "00:00-00:10\n"},
                          {123457000, "      --:--\n"},
                          {1234567, "      --:--\n"}})
        EXPECT_EQ(ui::CScheduleScr::receivedTimes(received, c.stationCode), c.field) << c.stationCode;
    EXPECT_EQ(ui::CScheduleScr::receivedTimes({}, 123456789), "      --:--\n");
}

TEST_F(ScheduleWindows, TheSelectedLongNameMovesOneCharacterEverySecondPaintThroughItsGap) {
    ui::CScheduleExecScr screen("Выполняемое..."_cp, "Выполняемое"_cp);
    EXPECT_EQ(nameAt(screen, 1), "Промежу");
    screen.MsgKey(ui(), Key::Down);
    ASSERT_EQ(screen.selected(), 2);
    // The key's own scrolling has read the text once already, so the window stands at 1 from the first paint.
    std::vector<std::string> shown;
    for (int paint = 0; paint < 35; ++paint) shown.push_back(nameAt(screen, 1));
    // "Промежуточная" and three blanks, 16 characters, the window wrapping to the start; at 16 it shows the start,
    // and past 16 it starts again from 0.
    const std::vector<std::pair<int, std::string>> expected = {{0, "ромежут"},  {1, "ромежут"},  {2, "омежуто"},
                                                               {18, "ная   П"}, {24, "   Пром"}, {30, "Промежу"},
                                                               {33, "Промежу"}, {34, "ромежут"}};
    for (const auto& [paint, name] : expected) EXPECT_EQ(shown.at(paint), name) << "paint " << paint;
    // The unselected rows keep their first seven characters, the selected short name stands unchanged.
    EXPECT_EQ(nameAt(screen, 2), "Конечна");
    screen.MsgKey(ui(), Key::Up);
    EXPECT_EQ(nameAt(screen, 0), "Первая ");
    EXPECT_EQ(toUtf8(fromUtf8(rows(screen).at(1)).substr(0, 8)), "Первая >");
}

TEST_F(ScheduleWindows, TheSelectionMayStandBelowTheLastRowWhereNoRowIsMarked) {
    ui::CSchedulePassTimeScr screen("Время проследов..."_cp, "Время проследов"_cp);
    rows(screen);
    for (int i = 0; i < 5; ++i) screen.MsgKey(ui(), Key::Down2);
    EXPECT_EQ(screen.selected(), 4);
    for (const std::string& row : rows(screen)) EXPECT_EQ(row.find('>'), std::string::npos) << row;
    for (int i = 0; i < 5; ++i) screen.MsgKey(ui(), Key::Up2);
    EXPECT_EQ(screen.selected(), 1);
}

TEST_F(ScheduleWindows, TheSpinnerMarksTheFirstStationAheadOnlyOnceTheTrainIsAtTheFirst) {
    ui::CScheduleExecScr screen("Выполняемое..."_cp, "Выполняемое"_cp);
    rows(screen);
    for (int i = 0; i < 3; ++i) screen.MsgKey(ui(), Key::Down);  // no row selected
    // The rows whose mark changes from paint to paint.
    const auto spinning = [&screen] {
        std::vector<std::set<char>> seen(3);
        for (int paint = 0; paint < 8; ++paint) {
            const std::vector<std::string> lines = rows(screen);
            for (std::size_t i = 0; i < 3; ++i) seen[i].insert(fromUtf8(lines.at(i + 1)).at(kMarkColumn));
        }
        std::string out;
        for (const std::set<char>& marks : seen) out += marks.size() > 1 ? 'S' : *marks.begin();
        return out;
    };
    for (const auto& [x, expected] :
         {std::pair{500.0, "|||"}, {1000.0, "|S|"}, {6000.0, "||S"}, {8000.0, "|||"}, {9000.0, "|||"}}) {
        sensors::dps::setX(x + kShift, false);
        EXPECT_EQ(spinning(), expected) << "at " << x;
    }
}

TEST_F(ScheduleWindows, KeyThreeStepsTheViewsAndLeavingPutsTheFirstBack) {
    ui::CScheduleGraphScr graph("График..."_cp, "График"_cp);
    ui::CSchedulePassTimeScr passing("Время проследов..."_cp, "Время проследов"_cp);
    ui::CScheduleExecScr executed("Выполняемое..."_cp, "Выполняемое"_cp);
    struct Case {
        ui::CScheduleScr& screen;
        std::vector<int> afterEnter;  // the view at the start and after each key 3
        int afterBack;
    };
    for (Case c : {Case{graph, {1, 2, 3, 1, 2}, 1}, {passing, {3, 2, 3, 2, 3}, 3}, {executed, {2, 3, 2, 3, 2}, 2}}) {
        std::vector<int> seen{static_cast<int>(c.screen.view())};
        for (int i = 0; i < 4; ++i) {
            c.screen.MsgKey(ui(), Key::Enter);
            seen.push_back(static_cast<int>(c.screen.view()));
        }
        EXPECT_EQ(seen, c.afterEnter) << toUtf8(c.screen.getTitle());
        c.screen.MsgKey(ui(), Key::Back);
        EXPECT_EQ(static_cast<int>(c.screen.view()), c.afterBack) << toUtf8(c.screen.getTitle());
    }
}

TEST_F(ScheduleWindows, WithNoTimetableReceivedTheTitlesSaySoAndDigitOneAppliesNothing) {
    ui::CScheduleGraphScr graph("График..."_cp, "График"_cp);
    ui::CScheduleConfirmScr apply("График"_cp, "График"_cp);
    EXPECT_EQ(toUtf8(graph.getTitle()), "График...   (Нет)");
    EXPECT_EQ(toUtf8(apply.getTitle()), "Графика нет...");
    EXPECT_EQ(apply.state(), ui::CScheduleConfirmScr::State::NoneReceived);
    apply.MsgKey(ui(), Key::Digit1);
    EXPECT_EQ(apply.state(), ui::CScheduleConfirmScr::State::NoneReceived);
    EXPECT_EQ(apply.view(), View::Received);
    EXPECT_EQ(toUtf8(apply.getText()).find("Применить"), std::string::npos);
    // The confirmation has no selection keys.
    apply.MsgKey(ui(), Key::Down);
    EXPECT_EQ(apply.selected(), 1);

    // A slave uses no timetable of its own: the title stands as it is.
    rt::setSlave();
    EXPECT_EQ(toUtf8(apply.getTitle()), "График");
}

}  // namespace
