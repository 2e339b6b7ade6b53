// The ground-data timetable windows over the timetable receiver on a five-station route, fed by the ground's frames
// through the modem: the words for the status codes, an accepted timetable in each window and page, one held back
// by the shunting mode and then confirmed by hand, refusals for the route's stations, a restored timetable longer
// than 255 rows, and the windows without a whole ground link.
#include "ui/schedule/ground_schedule_screens.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string_view>

#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "groundlink/timetable/timetable_fixture.h"
#include "kernel/util/cp1251.h"
#include "rt/role.h"
#include "storage/loading/schedule_acceptance.h"
#include "storage/loading/timetable.h"
#include "ui/core/display.h"
#include "ui/core/items.h"
#include "ui/core/keys.h"
#include "ui/menu_fixture.h"
#include "ui/menus/entries.h"
#include "ui/schedule/schedule_screens.h"
#include "ui/screen_lines.h"

namespace {

using groundlink::SimSchedule;
using groundlink::test::kEsr;
using groundlink::test::kXX;
using groundlink::test::Stop;
using kelvo::test::textRows;
using Lines = std::vector<std::string>;
using ui::Key;
using util::cp1251::fromUtf8;

TEST(ScheduleStatusText, PutsEachCodeIntoTheDriversWords) {
    const std::pair<int, const char*> cases[] = {
        {0, "верное\n"},
        {2, "прием данных\n"},
        {3, "ош. данных: 3\n"},
        {16, "ош. данных: 16\n"},
        {20, "ош. данных: 20\n"},
        {17, "Получено расп. с \nошибкой в номере\n"},
        {18, "Получено расп. \nне совпад.с маршрутом\n"},
        {19, "Станции в расп. \nполучены не последов.\n"},
        {22, ""},
        {23, "Ожидание станции \nдля загрузки\n"},
        {25, "совпадает с верным\n"},
        {26, "восстановлено\n"},
        {33, "на Ведомом расп.\nне используется\n"},
        {101, "Прием расп.прибытия\n станций: 1\n"},
        {150, "Прием расп.прибытия\n станций: 50\n"},
        {189, "Прием расп.прибытия\n станций: 89\n"},
        {201, "Прием расп.отправления\n станций: 1\n"},
        {210, "Прием расп.отправления\n станций: 10\n"},
        {254, "Прием расп.отправления\n станций: 54\n"},
        {100, "Последн. статус:100\n"},
        {190, "Последн. статус:190\n"},
        {200, "Последн. статус:200\n"},
        {255, "Последн. статус:255\n"},
        {57, "Последн. статус:57\n"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(util::cp1251::toUtf8(ui::scheduleStatusText(static_cast<std::uint8_t>(code))), text) << code;
}

/// The windows as the menus build them, over the receiver and the modem of the route's fixture.
class GroundScheduleWindows : public groundlink::test::TimetableOnRoute {
protected:
    void SetUp() override {
        TimetableOnRoute::SetUp();
        rt::setOff();
        controller::setScheduleEnabled(false);
        controller::setScheduleFit(true, 0);
    }
    void TearDown() override {
        rt::setOff();
        TimetableOnRoute::TearDown();
    }
    static Lines rows(ui::CUITextWindow& screen) { return textRows(screen.getText()); }
    /// The rows of a page of the server's window, stepping there with key 3.
    Lines page(int n) {
        while (server.page() != n) server.MsgKey(ui(), Key::Enter);
        return rows(server);
    }
    static ui::UserInterface& ui() { return ui::UIProcess::running()->ui(); }
    /// The five stations of the route backwards, with the station off the route second.
    static std::vector<Stop> againstTheRoute() {
        return {{kEsr[4], {kXX, kXX}, {10, 0}}, {kEsr[5], {10, 5}, {10, 6}},   {kEsr[3], {10, 10}, {10, 12}},
                {kEsr[2], {10, 30}, {10, 32}},  {kEsr[1], {10, 50}, {10, 52}}, {kEsr[0], {11, 10}, {kXX, kXX}}};
    }

    ui::CAsoupScheduleScr schedule{"Расписание"_cp, 0x40};
    ui::CAsoupScheduleStateScr state{"График"_cp, 0x40};
    ui::CServerScheduleScr server{"График"_cp, 0x80};
};

TEST_F(GroundScheduleWindows, AnAcceptedTimetableIsShownInEveryWindowAndPage) {
    timetable(7, groundlink::test::fiveStations());
    ASSERT_EQ(answer(), SimSchedule::kAccepted);
    controller::setScheduleEnabled(false);

    std::ostringstream accepted;
    os::dateTimeToString(accepted, receiver->getAcceptTime());
    EXPECT_EQ(rows(schedule), (Lines{"Расписание:", "<1> Выполняемое...", "  От сервера  Выкл.", "<2> От сервера...",
                                     "  Получено Годно", accepted.str()}));
    EXPECT_EQ(rows(state), (Lines{"Загруж.N7из модема ", "Годно, Выключено", "Последнее получ.N7", " верное ",
                                  "Верное расп.N7: ", "Получено успешно", "Найд.5Получ./Всего ",
                                  "Станции: приб. отпр. ", "861205+ 00:00 10:00", "861219+ 10:10 10:12",
                                  "861223+ 10:30 10:32", "861238+ 10:50 10:52", "861242+ 11:10 00:00"}));
    EXPECT_EQ(page(1), (Lines{"Расп. от сервера:", "Всего станций:   5", "Alpha  |00:00-10:00", "Beta   |10:10-10:12",
                              "Gamma  |10:30-10:32", "Delta  |10:50-10:52", "Eps    |11:10-00:00"}));
    EXPECT_EQ(page(2), (Lines{"Расп. от сервера:", "Время прибытия:", "Alpha      | 00:00", "Beta       | 10:10",
                              "Gamma      | 10:30", "Delta      | 10:50", "Eps        | 11:10"}));
    EXPECT_EQ(page(3), (Lines{"Расп. от сервера:", "Время отправления:", "Alpha      | 10:00", "Beta       | 10:12",
                              "Gamma      | 10:32", "Delta      | 10:52", "Eps        | 00:00"}));

    // Key 3 pressed three times from page 1 comes back to it.
    page(1);
    std::vector<int> pages;
    for (int i = 0; i < 3; ++i) {
        server.MsgKey(ui(), Key::Enter);
        pages.push_back(server.page());
    }
    EXPECT_EQ(pages, (std::vector<int>{2, 3, 1}));

    // A timetable that does not fit the route, and driving by the timetable switched on.
    controller::setScheduleFit(false, 1);
    controller::setScheduleEnabled(true);
    EXPECT_EQ(rows(schedule).at(2), "  От сервера   Вкл.");
    EXPECT_EQ(rows(schedule).at(4), "Получено Далек.ст.");
    EXPECT_EQ(rows(state).at(1), "далекие станции");
    controller::setScheduleFit(false, 2);
    EXPECT_EQ(rows(schedule).at(4), "Получено Неверн.вр");
    EXPECT_EQ(rows(state).at(1), "неверное время");
}

// Two neighbouring stations with the same times are the two parks of one station: the timetable ends at the first.
// The count is that of the stations found on the route, before the cut.
TEST_F(GroundScheduleWindows, ATimetableCutAtTwoParksSaysSo) {
    std::vector<Stop> stops = groundlink::test::fiveStations();
    stops[2].arrival = stops[1].arrival;
    stops[2].departure = stops[1].departure;
    timetable(7, stops);
    ASSERT_EQ(answer(), SimSchedule::kAccepted);
    const Lines stateRows = rows(state);
    ASSERT_GE(stateRows.size(), 7u);
    EXPECT_EQ(Lines(stateRows.begin() + 5, stateRows.end()),
              (Lines{"Получено успешно", "Одинак.время станц. ", "Найд.5Получ./Всего ", "Станции: приб. отпр. ",
                     "861205+ 00:00 10:00", "861219+ 10:10 10:12"}));
    EXPECT_EQ(page(1), (Lines{"Расп. от сервера:", "Одинак.время станций", "Всего станций:   5", "Alpha  |00:00-10:00",
                              "Beta   |10:10-10:12"}));
}

// A timetable held back by the shunting mode, confirmed by hand in the timetable menu's confirmation window, and a
// second one held back in the same run.
TEST_F(GroundScheduleWindows, ATimetableHeldBackWaitsUntilItIsConfirmedByHand) {
    constexpr std::size_t kSpinnerColumn = 7;  // after the station's name
    controller::setShuntingMode(true);
    timetable(7, groundlink::test::fiveStations());
    ASSERT_EQ(answer(), storage::kSchedShunting);
    EXPECT_EQ(data_loader::timetableState().source, data_loader::FromDatabase);

    const Lines shown = page(1);
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(Lines(shown.begin(), shown.begin() + 5),
              (Lines{"Расп. от сервера:", "Для обновл.вып.расп. ", "выключите маневров", "Получено успешно",
                     "Всего станций:   5"}));
    EXPECT_EQ(rows(state).at(5), "Не загружено: 28");
    controller::setShuntingMode(false);
    EXPECT_EQ(rows(server).at(1), "Ожидание станции ");
    EXPECT_EQ(rows(server).at(2), "для обновления расп.");

    // The timetable menu's received view finds the route's stations in it by their codes.
    ui::CScheduleGraphScr graph("График..."_cp, "График"_cp);
    const Lines view = textRows(graph.getText());
    EXPECT_EQ(view.at(0), "График ожид применения:");
    EXPECT_EQ(view.at(1), " " + util::cp1251::toUtf8(os::dateTimeToShortString(receiver->getAcceptTime())));
    // The first station ahead carries the activity spinner, whose glyph follows the process's counter: any of them.
    Lines stations(view.begin() + 3, view.end());
    ASSERT_FALSE(stations.empty());
    ASSERT_GT(stations[0].size(), kSpinnerColumn);
    EXPECT_NE(std::string_view("|/-\\").find(stations[0][kSpinnerColumn]), std::string_view::npos) << stations[0];
    stations[0][kSpinnerColumn] = '|';
    EXPECT_EQ(stations,
              (Lines{"Beta   |10:10-10:12", "Gamma  |10:30-10:32", "Delta  |10:50-10:52", "Eps    |11:10-00:00"}));

    ui::CScheduleConfirmScr apply("График"_cp, "График"_cp);
    EXPECT_EQ(util::cp1251::toUtf8(apply.getTitle()), "График подтверди...");
    apply.MsgKey(ui(), Key::Digit1);
    EXPECT_EQ(data_loader::timetableState().source, data_loader::FromModem);
    EXPECT_EQ(util::cp1251::toUtf8(apply.getTitle()), "График применен...");
    EXPECT_EQ(apply.state(), ui::CScheduleConfirmScr::State::Applied);
    EXPECT_EQ(textRows(graph.getText()).at(0), "График применен:");
    EXPECT_EQ(rows(server).at(1), "Всего станций:   5") << "no waiting note once applied";

    // Once applied, the window's confirmation makes no further attempt (25).
    EXPECT_EQ(storage::tryToLoadSchedule(std::string("Ручное подтвержд графика"_cp), false),
              storage::kSchedAlreadyApplied);

    // A second timetable in the same run is held back again. The receiver's own attempt was the last one and did
    // not apply it, so the confirmation may apply it.
    std::vector<Stop> later = groundlink::test::fiveStations();
    later[0].departure = {10, 2};
    controller::setShuntingMode(true);
    timetable(9, later);
    ASSERT_EQ(answer(), storage::kSchedShunting);
    EXPECT_EQ(util::cp1251::toUtf8(apply.getTitle()), "График подтверди...");
    EXPECT_EQ(data_loader::timetableState().scheduleId, 7);
    apply.MsgKey(ui(), Key::Digit1);
    EXPECT_EQ(util::cp1251::toUtf8(apply.getTitle()), "График применен...");
    EXPECT_EQ(data_loader::timetableState().scheduleId, 9);
}

TEST_F(GroundScheduleWindows, ATimetableAgainstTheRouteListsItsStationsByNameOrUnknown) {
    timetable(8, againstTheRoute());
    ASSERT_EQ(answer(), SimSchedule::kOppositeDirection);

    // Nothing was received correctly, so the refused list is shown: an unknown station as "??????" on page 1 and
    // by its code on the time pages.
    EXPECT_EQ(page(1), (Lines{"Расп. от сервера:", "Получено расп. на ", "противоположн.напр. ", "Eps    |00:00-10:00",
                              "?????? |10:05-10:06", "Delta  |10:10-10:12", "Gamma  |10:30-10:32",
                              "Beta   |10:50-10:52", "Alpha  |11:10-00:00"}));
    EXPECT_EQ(page(2), (Lines{"Расп. от сервера:", "Получено расп. с ", "противоположн.напр.", "cтанции: прибытие",
                              "Eps          |00:00", "861256       |10:05", "Delta        |10:10",
                              "Gamma        |10:30", "Beta         |10:50", "Alpha        |11:10"}));
    EXPECT_EQ(page(3), (Lines{"Расп. от сервера:", "Получено расп. с ", "противоположн.напр.", "cтанции:отправление",
                              "Eps          |10:00", "861256       |10:06", "Delta        |10:12",
                              "Gamma        |10:32", "Beta         |10:52", "Alpha        |00:00"}));
    EXPECT_EQ(rows(state),
              (Lines{"Загружено из БД ", "Последнее получ.N8", "Верное расписание: ", "Статус получения:22"}));
    EXPECT_EQ(rows(schedule).back(), "  Не получено");
}

TEST_F(GroundScheduleWindows, ATimetableOffTheRouteListsItsStationsByTheirCodes) {
    const std::vector<Stop> oneOnRoute{{kEsr[0], {kXX, kXX}, {10, 0}}, {kEsr[5], {10, 20}, {kXX, kXX}}};
    timetable(10, oneOnRoute);
    ASSERT_EQ(answer(), SimSchedule::kNotOnRoute);
    // By code, every station of the table has its name, the one off the route too.
    EXPECT_EQ(page(1), (Lines{"Расп. от сервера:", "Получено расп. ", "не совпад.с маршрутом", "не найдено  1 станций",
                              "Alpha  |00:00-10:00", "Zeta   |10:20-00:00"}));
    EXPECT_EQ(page(2), (Lines{"Расп. от сервера:", "Получено расп. ", "не совпад.с маршрутом",
                              "Не найдены cтанции:", " прибытие", "Alpha        |00:00", "Zeta         |10:20"}));
}

// A restored list only grows during a run; a list beyond what an 8-bit counter holds shows every row and ends.
TEST_F(GroundScheduleWindows, ARestoredTimetableOfThreeHundredRowsShowsEveryRow) {
    storage::CPersSet<CSched> records;
    constexpr int kRows = 300;
    for (int i = 0; i < kRows; ++i) {
        CSched r;
        r.SchedId = 7;
        r.StatId = i % 5 + 1;
        r.Arriv = 8 * 3600 + 5 * 60;           // 08:05
        r.Departure = 8 * 3600 + 5 * 60 + 40;  // 08:05:40, shown rounded
        records.add(r);
    }
    data_loader::keepRestoredStations(records);
    data_loader::changeTimetableState([](data_loader::TimetableState& s) {
        s.source = data_loader::RestoredFromRadio;
        s.scheduleId = 7;
    });

    EXPECT_EQ(rows(schedule).back(), "  Восстановлено");
    const Lines first = page(1);
    ASSERT_EQ(first.size(), 3u + kRows);
    EXPECT_EQ(Lines(first.begin(), first.begin() + 4),
              (Lines{"Расп. от сервера:", "Восстановлено ", "всего станций: 300", "Alpha  |08:05-08:06"}));
    EXPECT_EQ(first.back(), "Eps    |08:05-08:06");
    const Lines departures = page(3);
    const auto heading = std::find(departures.begin(), departures.end(), "Станции:отправление");
    ASSERT_NE(heading, departures.end());
    ASSERT_EQ(departures.end() - heading, 1 + kRows);
    EXPECT_EQ(*(heading + 1), "Alpha      | 08:06");

    const Lines stateRows = rows(state);
    const auto restored = std::find(stateRows.begin(), stateRows.end(), "Восстановл.расп.N7");
    ASSERT_NE(restored, stateRows.end());
    ASSERT_EQ(stateRows.end() - restored, 2 + 2 * kRows);
    EXPECT_EQ(*(restored + 1), "Всего станций: 300");
    EXPECT_EQ(*(restored + 2), "Alpha");
    EXPECT_EQ(*(restored + 3), "   08:05-08:06");
}

TEST_F(GroundScheduleWindows, OnASlaveTheTimetableIsNotUsed) {
    timetable(7, groundlink::test::fiveStations());
    controller::setScheduleEnabled(false);
    rt::setSlave();
    EXPECT_EQ(rows(state),
              (Lines{"На ведомом расп.", " не используется", "Последнее получ.N7", " верное",
                     "Верное расп.N7: ", "Получено успешно ", "Станции: приб. отпр.", "861205+ 00:00 10:00",
                     "861219+ 10:10 10:12", "861223+ 10:30 10:32", "861238+ 10:50 10:52", "861242+ 11:10 00:00"}));
    EXPECT_EQ(page(1), (Lines{"Расп. от сервера:", "На ведомом расп. ", "не используется"}));
    ui::UserInterface::setMode(ui::kServiceMode);
    EXPECT_EQ(page(1).at(3), "Всего станций:   5") << "the full service mode shows what came";
    ui::UserInterface::setMode(ui::kDriverMode);

    // Digit 3 switches driving by the timetable only where it is used.
    schedule.MsgKey(ui(), Key::Digit3);
    EXPECT_FALSE(controller::isScheduleEnabled());
    rt::setOff();
    schedule.MsgKey(ui(), Key::Digit3);
    EXPECT_TRUE(controller::isScheduleEnabled());
}

/// A modem device with one of its two sides missing.
class HalfModem : public driver::IODevice {
public:
    HalfModem(driver::IODevice& whole, bool withInput) : IODevice(nullptr, 0), _whole(whole), _withInput(withInput) {}
    std::string name() const override { return "half"; }
    groundlink::OutDevice* output() override { return _withInput ? nullptr : _whole.output(); }
    groundlink::InDevice* input() override { return _withInput ? _whole.input() : nullptr; }

private:
    driver::IODevice& _whole;
    bool _withInput;
};

TEST_F(GroundScheduleWindows, WithoutAWholeGroundLinkTheWindowsSaySoAndReadNothing) {
    timetable(7, groundlink::test::fiveStations());
    const Lines none{"Автодиспетчера нет"};
    const Lines serverNone{"Расп. от сервера:", "Автодиспетчера нет"};
    const Lines noModem{"Объектов для ", " получения расписания", " от GPRS модема нет "};
    // The modem's threads may reach the registration at any time: both halves live to the end of the test.
    HalfModem inputOnly(*device, true);
    HalfModem outputOnly(*device, false);
    for (const bool withInput : {true, false}) {
        driver::LorkIODevice::setInstance(withInput ? &inputOnly : &outputOnly);
        EXPECT_EQ(rows(schedule), none) << withInput;
        for (int p = 1; p <= 3; ++p) EXPECT_EQ(page(p), serverNone) << withInput;
        // These windows read the output side alone.
        if (withInput) {
            EXPECT_EQ(rows(state), none);
            ui::CScheduleGraphScr graph("График..."_cp, "График"_cp);
            const Lines shown = textRows(graph.getText());
            ASSERT_GE(shown.size(), 3u);
            EXPECT_EQ(Lines(shown.begin(), shown.begin() + 3), noModem) << "not \"График не получен\"";
        }
    }
    driver::LorkIODevice::setInstance(device.get());
    EXPECT_EQ(rows(state).at(0), "Загруж.N7из модема ");
    SimSchedule::setInstance(nullptr);
    EXPECT_EQ(rows(schedule), none);
    EXPECT_EQ(rows(state), none);
    EXPECT_EQ(rows(server), serverNone);
    SimSchedule::setInstance(receiver.get());
    driver::LorkIODevice::setInstance(nullptr);
    EXPECT_EQ(rows(schedule), none);
    EXPECT_EQ(rows(state), none);
    EXPECT_EQ(rows(server), serverNone);
    driver::LorkIODevice::setInstance(device.get());
}

}  // namespace

namespace {

/// The windows wired as the ground-data menu wires them, on a system without a data modem.
class GroundScheduleMenu : public kelvo::test::MenuFixture {};

TEST_F(GroundScheduleMenu, EveryWindowOpensAndLeavesInEachModeAndRoleWithoutAModem) {
    ui::CUIMenu other("Другие данные"_cp);
    std::unique_ptr<ui::CUIScreen> made = ui::entry::asoupScheduleScr({"Расписание"_cp, 0, 0x40});
    ASSERT_NE(made, nullptr);
    ui::CUIScreen& schedule = *made;
    made->setKeyReference(ui::entry::stationListScr({"Выполняемое"_cp}), Key::Digit1);
    made->setKeyReference(ui::entry::serverScheduleScr({"График"_cp}), Key::Digit2);
    other.addChild(std::move(made));
    ui::CUIScreen* state = other.addChild(ui::entry::asoupScheduleStateScr({"График"_cp, 0, 0x40}));
    ASSERT_NE(state, nullptr);
    ui::CUIScreen* server = schedule.getKeyReference(Key::Digit2);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->getMask(), 0x80);

    const auto shows = [](std::string_view what) {
        const driver::CabScreen frame = ui::CDisplay::instance().compose();
        return std::string(frame.text.begin(), frame.text.end()).find(what) != std::string::npos;
    };
    for (void (*role)() : {rt::setOff, rt::setMaster, rt::setSlave}) {
        role();
        for (const std::uint8_t mode : {ui::kDriverMode, ui::kExtendedMode, ui::kServiceMode}) {
            ui::UserInterface::setMode(mode);
            for (ui::CUIScreen* screen : {&schedule, state}) {
                ui().setCurrent(screen);
                press(Key::Digit5);
                EXPECT_EQ(ui().current(), screen) << int(mode);
                EXPECT_TRUE(shows(std::string("Автодиспетчера нет"_cp))) << int(mode);
                EXPECT_FALSE(shows("EInvalidIdInMask"));
                press(Key::Back);
                EXPECT_EQ(ui().current(), &other) << int(mode);
            }
            ui().setCurrent(&schedule);
            press(Key::Digit2);
            EXPECT_EQ(ui().current(), server) << int(mode);
            EXPECT_TRUE(shows(std::string("Расп. от сервера:"_cp))) << int(mode);
            press(Key::Back);
            EXPECT_EQ(ui().current(), &schedule) << int(mode);
        }
    }
}

}  // namespace
