// The information windows: trip data with the radio timetable's numbers, the route database's identity, the version,
// the display test pattern and the execution-time counters.
#include "ui/driving/info_windows.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>

#include <gtest/gtest.h>

#include "kernel/diagnostics/exec_time.h"
#include "kernel/util/cp1251.h"
#include "storage/current/route_db.h"
#include "storage/loading/database.h"
#include "support/own_process.h"
#include "ui/ui_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(InfoWindows);

namespace {

// Copies the bytes unchanged, without any conversion, so that the literals can be joined and
// compared as std::string.
std::string cp(std::string_view text) {
    return std::string(text);
}

// With no line break in the text, rfind gives npos, which wraps to 0 when 1 is added, and the
// whole text is returned.
std::string lastLine(const std::string& text) {
    return text.substr(text.rfind('\n') + 1);
}

class InfoWindows : public kelvo::test::UiFixture {};

// The same window is asked three times while the file changes under it, so getText has to read the
// file anew at each call.
TEST_F(InfoWindows, TripDataShowsTheRadioTimetablesNumbersAfterItsTagAndDate) {
    ui::CTripInfoScr trip("поездка"_cp);
    const std::string text = trip.getText();
    EXPECT_EQ(text.substr(0, text.rfind('\n') + 1), cp("Текущие параметры:\nПоезд N -1(-2)\nМаршрут N -1\n"
                                                       "Расп. из БД\nДан.из SchedEos.dat \n"_cp));
    // Numbers that cannot be read are shown as -1.
    EXPECT_EQ(lastLine(text), cp("Р.N-1 П.-1 М.-1"_cp)) << "no file";

    put("data/SchedEos.dat", "ver3.0\n05/03/2009 07:05:09\n12 2034 7\n");
    EXPECT_EQ(lastLine(trip.getText()), cp("Р.N12 П.2034 М.7"_cp));
    // Reading stops at the "x": 12 is kept, and both the second and the third number fall back to
    // -1.
    put("data/SchedEos.dat", "ver3.0\n05/03/2009 07:05:09\n12 x\n");
    EXPECT_EQ(lastLine(trip.getText()), cp("Р.N12 П.-1 М.-1"_cp)) << "the numbers up to the first unreadable one";
}

TEST_F(InfoWindows, DatabaseDateHasNoLeadingZeroButTheYearHasOne) {
    put("data/dbdescr.dat", "7\n5 3 9\n0\n");
    // The description must be loaded after the file is put in place, or the window would have no
    // date and no identity to show.
    data_loader::checkDescription();
    ui::CDbInfoScr db("база данных"_cp);
    // With kind 0 the window reports an error although the description has been loaded; with kind
    // 1 the same data give the date. Day and month stay as they are, 5 and 3, while the year 9 is
    // padded to "09".
    storage::setDatabaseKind(0);
    EXPECT_EQ(db.getText(), cp("\nОшибка отображения\nинформации о БД"_cp));
    storage::setDatabaseKind(1);
    EXPECT_EQ(db.getText(), cp("\nДата базы: 5.3.09\nID базы:   7\n"_cp));
}

namespace {

// Dates as the compiler writes them: "Dec 29 2026", "Jan  1 2027".
std::optional<std::chrono::sys_days> compilerDate(const std::string& text) {
    static const std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The standard form always has 11 characters, because a day below 10 is padded with a blank.
    if (text.size() != 11) return std::nullopt;
    const auto month = std::find(months.begin(), months.end(), text.substr(0, 3));
    if (month == months.end()) return std::nullopt;
    unsigned day = 0;
    int year = 0;
    // Reading starts after the month and its blank. The conversion skips leading blanks, so " 1"
    // gives 1.
    if (std::sscanf(text.c_str() + 4, "%2u %4d", &day, &year) != 2) return std::nullopt;
    // The place in the table counts from 0 and the month from 1: "Dec" is at 11 and becomes 12.
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month - months.begin() + 1)},
                                           std::chrono::day{day}};
    // Rejects days that the calendar does not have, such as 30 February.
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days{date};
}

// The order of the arguments matters: the shown date may be one day behind but not ahead. Counting
// in days carries over months and years, so Dec 31 2026 and Jan 1 2027 are neighbours. A text that
// is no date gives false.
bool isThisOrThePreviousDay(const std::string& shown, const std::string& today) {
    const auto a = compilerDate(shown);
    const auto b = compilerDate(today);
    return a && b && (*a == *b || *a + std::chrono::days{1} == *b);
}

}  // namespace

TEST_F(InfoWindows, VersionLeavesOutAnEmptyNameAndShowsTheBuild) {
    ui::CVersionInfoScr version("борт. прогр."_cp);
    const std::string text = version.getText();
    // The screen shows the library's build date. It was compiled before this test, and a build that crosses
    // midnight gives the two different dates: the shown one is this test's date or the day before.
    EXPECT_TRUE(isThisOrThePreviousDay(text.substr(0, 11), __DATE__)) << text;
    EXPECT_NE(text.find("\n_DU5D 5.3.2.2\n" + cp("сборка:-------\nЕDUROVA\nСИМ ЛОРК РТ \n"_cp)), std::string::npos)
        << text;
    // The label of the name must be missing too, not just the name behind it.
    EXPECT_EQ(text.find(cp("имя:"_cp)), std::string::npos);
}

TEST_F(InfoWindows, DisplayTestBlinksThreeBlocksOfEveryRow) {
    ui::CDisplayTestScr test("Мигающ.символы"_cp, ui::kDriverMode);
    const std::string text = test.getText();
    // Eight rows of 20 characters and seven line breaks between them make 167; the last row has no
    // break.
    EXPECT_EQ(text.size(), 167u);
    EXPECT_EQ(text.substr(0, 21), "XXXX  | \xA1\xA2\xA2\xA1 |  XXXX\n");
    for (int row = 0; row < ui::kRows; ++row) EXPECT_EQ(test.rowAttributes(row), "*****   ****   *****") << row;
}

TEST_F(InfoWindows, KeyFiveZeroesTheCountersAndTheAverageStaysZero) {
    // The counter is never handed to the window; constructing it is enough for its name to appear
    // in the text.
    ExecTmCntr counter("proba");
    counter.add(0.002);
    counter.add(0.004);
    // Cuts out the counter's two lines, from its name up to the second line break, or returns an
    // empty string if the name is not listed.
    const auto linesOf = [](const std::string& text) {
        const std::size_t at = text.find("proba: ");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', text.find('\n', at) + 1) - at);
    };
    const std::string header = cp(" выз сред мин. макс\n"_cp);
    EXPECT_EQ(ui::execTimeText(ui::Key::Digit1).substr(0, header.size()), header);
    // Follows the header's columns: 2 calls, then 3, 2 and 4 ms as average, least and greatest
    // time. Showing the text with other keys resets nothing.
    EXPECT_EQ(linesOf(ui::execTimeText(ui::Key::Down)), "proba:    4\n   2    3    2    4");
    const std::string reset = linesOf(ui::execTimeText(ui::Key::List));
    // Compares the first line and the columns for calls and average, 12 + 10 characters. The least
    // and greatest times after a reset are left open. With no calls the average must be 0 and not
    // the result of a division by zero.
    EXPECT_EQ(reset.substr(0, 22), "proba:    0\n   0    0 ") << reset;
}

TEST_F(InfoWindows, GpsStateBeforeAnyFixNamesTheCounter) {
    ui::CGpsInfoScr gps("Состояние"_cp);
    EXPECT_EQ(gps.getText(), "In GPS: 0\n");
}

}  // namespace
