// The station list: where the train stands among the stations and the column that key 3 chooses; the signal list
// of the route loaded when it opens.
#include "ui/driving/route_lists.h"

#include <gtest/gtest.h>

#include "facades/controller.h"
#include "facades/sensors.h"
#include "kernel/util/cp1251.h"
#include "storage/current/route_db.h"
#include "storage/queries/route_queries.h"
#include "storage/small_route.h"
#include "ui/screen_lines.h"
#include "ui/three_stations.h"
#include "ui/ui_fixture.h"

namespace {

using storage::test::kmh;
using storage::test::kShift;
using Column = ui::CStationListScr::Column;

constexpr std::size_t kMarkerColumn = 11;
constexpr double kEight = 8 * 3600.0;  // s of the day

class StationList : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        storage::construct(kelvo::test::threeStations());
        ASSERT_TRUE(storage::setDepartureFromFirstStation(kEight));
    }
    void TearDown() override {
        storage::destroy();
        UiFixture::TearDown();
    }

    std::vector<std::string> rows() { return kelvo::test::textRows(_screen.getText()); }
    std::string markers() {
        std::string out;
        const auto lines = rows();
        for (std::size_t i = 1; i < lines.size(); ++i) out += util::cp1251::fromUtf8(lines[i]).at(kMarkerColumn);
        return out;
    }
    void showColumn(Column column) {
        while (_screen.column() != column) _screen.MsgKey(ui(), ui::Key::Enter);
    }

    ui::CStationListScr _screen{"станции..."_cp};
};

bool isSpinner(char c) {
    return std::string_view("|/-\\").find(c) != std::string_view::npos;
}

TEST_F(StationList, MarksPassedStationsAndTheSpinnerBeforeTheNextOne) {
    struct Case {
        double x;
        std::string expected;  // 'S': the activity spinner
    };
    for (const Case& c : {Case{4000, "+-*"}, {4500 + 0.0, "+S*"}, {6000, "|S*"}, {8500, "||S"}, {12000, "|||"}}) {
        sensors::dps::setX(c.x, false);
        const std::string shown = markers();
        ASSERT_EQ(shown.size(), 3u) << "at " << c.x;
        for (std::size_t i = 0; i < 3; ++i) {
            if (c.expected[i] == 'S')
                EXPECT_TRUE(isSpinner(shown[i])) << "at " << c.x << " station " << i << ": " << shown[i];
            else
                EXPECT_EQ(shown[i], c.expected[i]) << "at " << c.x << " station " << i;
        }
    }
}

TEST_F(StationList, KeyThreeStepsTheColumnsAndTheEsrColumnNeedsItsModeBit) {
    const auto cycle = [](bool slave, std::uint8_t mode) {
        std::vector<int> seen;
        Column c = Column::KmPicket;
        for (int i = 0; i < 7; ++i)
            seen.push_back(static_cast<int>(c = ui::CStationListScr::nextColumn(c, slave, mode)));
        return seen;
    };
    EXPECT_EQ(cycle(false, 128), (std::vector<int>{1, 2, 3, 4, 0, 1, 2}));
    EXPECT_EQ(cycle(false, 255), (std::vector<int>{1, 2, 3, 4, 6, 0, 1}));
    EXPECT_EQ(cycle(true, 128), (std::vector<int>{1, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(cycle(true, 255), (std::vector<int>{1, 6, 0, 1, 6, 0, 1}));

    ui::UserInterface::setMode(128);
    _screen.MsgKey(ui(), ui::Key::Enter);
    EXPECT_EQ(_screen.column(), Column::Passed);
    EXPECT_EQ(rows().at(0), "Станции:просл.факт.");
}

TEST_F(StationList, ColumnsShowTheTimetableAndBlanksWhereThereIsNothingToShow) {
    sensors::dps::setX(4000, false);
    ui::UserInterface::setMode(255);
    const std::string n1 = "Первая     ", n2 = "Промежуточн", n3 = "Конечная   ";
    struct Case {
        Column column;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {Column::KmPicket, {"Станции:    ", n1 + "+2.1     ", n2 + "-6.1     ", n3 + "*9.1     "}},
        {Column::Arrival, {"Станции: приб.", n1 + "+  ", n2 + "- 08:05 ", n3 + "* 08:10 "}},
        {Column::Departure, {"Станции: отпр.", n1 + "+ 08:00 ", n2 + "- 08:05 ", n3 + "* 08:11 "}},
        {Column::StopTime, {"Станции:стоян.", n1 + "+  ", n2 + "-  ", n3 + "* 00:01 "}},
        {Column::Esr, {"Станции:     ESR", n1 + "+1000   ", n2 + "-2000   ", n3 + "*3456   "}},
    };
    for (const Case& c : cases) {
        showColumn(c.column);
        EXPECT_EQ(rows(), c.lines) << "column " << static_cast<int>(c.column);
    }

    // A passing time under 30 s was never recorded.
    ASSERT_TRUE(storage::stations::setTimeRealAt(5000 + kShift, "", 20));
    ASSERT_TRUE(storage::stations::setTimeRealAt(8000 + kShift, "", kEight + 1234));
    showColumn(Column::Passed);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Станции:просл.факт.", n1 + "+  ", n2 + "-  ", n3 + "* 08:21 "}));
}

TEST_F(StationList, AFailedForecastMarksThisAndEveryLaterTime) {
    // No train model: the run to the first station takes no time, every later forecast fails (the train never moves),
    // and the prefix stays once set.
    controller::setScheduleEnabled(true);
    sensors::dps::setX(4000, false);
    showColumn(Column::Departure);
    const auto lines = rows();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(util::cp1251::fromUtf8(lines[1]).substr(kMarkerColumn + 1), " 08:00 ");
    EXPECT_EQ(util::cp1251::fromUtf8(lines[2]).substr(kMarkerColumn + 1), "?08:05 ");
    EXPECT_EQ(util::cp1251::fromUtf8(lines[3]).substr(kMarkerColumn + 1), "?08:11 ");
    controller::setScheduleEnabled(false);
    EXPECT_EQ(util::cp1251::fromUtf8(rows()[3]).substr(kMarkerColumn + 1), " 08:11 ");
}

TEST_F(StationList, AnEmptyListShowsTheHeaderOnly) {
    auto wd = storage::test::smallRoute();
    wd->spoStations().clear();
    storage::construct(std::move(wd));
    EXPECT_EQ(rows(), std::vector<std::string>{"Станции:    "});
}

class SignalList : public kelvo::test::UiFixture {
protected:
    void TearDown() override {
        storage::destroy();
        UiFixture::TearDown();
    }
};

TEST_F(SignalList, ListsEachSignalWithItsSpeedAndKindAndFollowsANewRouteWhenOpened) {
    storage::construct(storage::test::smallRoute());
    ui::CSignalListScr list("светофоры..."_cp);
    EXPECT_EQ(kelvo::test::textRows(list.getText()).size(), 3u);

    auto wd = storage::test::smallRoute(8);
    wd->spoSvetofors().clear();
    wd->spoSvetofors().add(storage::CSvetofor(2000, kmh(60), 0, ""));
    wd->spoSvetofors().add(storage::CSvetofor(8000, kmh(40), 4, ""));
    wd->spoSvetofors().add(storage::CSvetofor(9000, kmh(25), 13, ""));
    storage::construct(std::move(wd));
    EXPECT_EQ(kelvo::test::textRows(list.getText()).size(), 3u) << "built when the window opened";
    list.execute();
    EXPECT_EQ(list.getText(),
              "3.1 : 60.0kmh \n"
              "9.1 : 40.0kmh  \n выходной\n"_cp
              "10.1: 25.0kmh  \n X\n");
}

}  // namespace
