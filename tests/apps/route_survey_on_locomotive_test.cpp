// The route survey of the whole system on the simulated locomotive, in the full user mode that "DEBUG.ini" gives: the
// driver's keys from the driving screen start a registration, mark objects, enter a speed limit and end it, and
// "uremdata.ur" holds what they marked beside the GPS fixes of the moving train; a file that cannot be opened and
// the deletion of the file during a survey as the driver sees them.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/trip_on_locomotive.h"
#include "facades/controller.h"
#include "facades/recorder.h"
#include "facades/sensors.h"
#include "integrator/motion/motion.h"
#include "kernel/time/calendar.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(SurveyOnLocomotive);

namespace host {
namespace {

using test::kKmh;
using test::TripOnLocomotive;

constexpr std::size_t kRecord = 48;  // bytes of a survey record

std::int64_t le(const std::string& bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
    if (width < 8 && (value >> (8 * width - 1)) != 0) value |= ~std::uint64_t{0} << (8 * width);  // sign
    return static_cast<std::int64_t>(value);
}

/// The run with "DEBUG.ini" in the data directory: the full user mode, in which the main menu offers "Регистратор".
class SurveyOnLocomotive : public TripOnLocomotive {
protected:
    SurveyOnLocomotive() { std::ofstream(_installation.home() / "data" / "DEBUG.ini").close(); }

    std::filesystem::path file() const { return _installation.programDirectory() / "uremdata.ur"; }
    std::vector<std::string> records() const {
        std::ifstream in(file(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        const std::string bytes = content.str();
        EXPECT_EQ(bytes.size() % kRecord, 0u) << "whole records only";
        std::vector<std::string> found;
        for (std::size_t at = 0; at + kRecord <= bytes.size(); at += kRecord)
            found.push_back(bytes.substr(at, kRecord));
        return found;
    }
    /// The object records (not the header, not GPS fixes) from record `from` on, by their kind codes.
    std::vector<std::string> objectsFrom(std::size_t from) const {
        std::vector<std::string> found;
        const std::vector<std::string> all = records();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i][0] != 15 && all[i][8] != 18 && all[i][8] != 19) found.push_back(all[i]);
        return found;
    }
    void run(const std::string& script) {
        std::string printed;
        const auto failure = play(script, printed);
        ASSERT_FALSE(failure) << failure->reason << "\n" << printed << failureReport();
    }
    /// Keys one by one, paced: the key mailbox holds one.
    void keys(std::initializer_list<ui::Key> pressed) {
        for (const ui::Key key : pressed) {
            cab.postKey(key);
            cab.advance(0.3);
        }
    }
    std::string screenText() {
        std::string text;
        for (const std::string& row : cab.screen()) text += row + "\n";
        return text;
    }
    bool screenShows(std::string_view text) { return screenText().find(text) != std::string::npos; }
    /// Moves the train `metres` at 36 km/h and stops it again.
    void drive(double metres) {
        constexpr double kSpeed = 36.0 * kKmh;
        loco.holdSpeed(kSpeed);
        cab.advance(metres / kSpeed);
        loco.holdSpeed(0.0);
        cab.advance(3.0);
    }
};

TEST_F(SurveyOnLocomotive, TheDriversKeysSurveyTheLineIntoTheFile) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    // From the driving screen: the main menu, its row 8 "Регистратор", the survey menu's row 2 "РЕГИСТРАЦИЯ".
    keys({ui::Key::Back, ui::Key::Digit8, ui::Key::Digit2});
    ASSERT_TRUE(screenShows("Регистрация: выкл")) << screenText();
    cab.postKey(ui::Key::Enter);
    cab.advance(0.5);
    EXPECT_TRUE(screenShows("Регистрация: вкл")) << screenText();
    EXPECT_TRUE(screenShows("*СТАНЦИЯ ")) << "in the first second\n" << screenText();
    cab.advance(2.0);
    EXPECT_TRUE(screenShows("СТАНЦИЯ ") && !screenShows("*СТАНЦИЯ")) << "up to 5 s\n" << screenText();
    cab.advance(3.0);
    EXPECT_FALSE(screenShows("СТАНЦИЯ ")) << "gone after 5 s\n" << screenText();
    EXPECT_TRUE(rwo::isRecording());
    EXPECT_FALSE(controller::isAuto()) << "automatic driving is off during a survey";
    EXPECT_TRUE(screenShows("ожидание ввода:")) << screenText();

    std::vector<std::string> written = records();
    ASSERT_EQ(written.size(), 2u) << "the header and the first station";
    const std::string& header = written[0];
    EXPECT_EQ(header[0], 15);
    EXPECT_EQ(header.substr(1, 15), "URem121 GEOC >>");
    EXPECT_EQ(header[16], 8);
    int year = 0, month = 0, day = 0;
    os::dayNumberToDate(datetime::todayJulianDay(), year, month, day);
    char today[9];
    std::snprintf(today, sizeof today, "%02d%02d%02d", day, month, year % 100);
    EXPECT_EQ(header.substr(17, 8), std::string(today) + "  ");
    EXPECT_EQ(le(header, 25, 2), std::lround(sensors::dps::rim() * 1000.0));
    EXPECT_EQ(le(header, 27, 2), sensors::dps::cogs());
    EXPECT_EQ(written[1][8], 10);
    EXPECT_EQ(le(written[1], 0, 4), 0);
    EXPECT_EQ(le(written[1], 4, 4), 0);

    // A neutral section: its start marked, 212.6 m driven, its end marked.
    keys({ui::Key::Digit2});
    const double start = sensors::dps::x();
    const double locoStart = loco.x();
    EXPECT_EQ(records().size(), 2u) << "the start of a neutral section writes nothing";
    drive(212.6);
    const double end = sensors::dps::x();
    keys({ui::Key::Digit2});
    std::vector<std::string> objects = objectsFrom(2);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0][8], 2);
    EXPECT_EQ(le(objects[0], 12, 2), static_cast<std::int64_t>(end - start)) << end - start << " m";
    EXPECT_NEAR(end - start, loco.x() - locoStart, 0.02 * (loco.x() - locoStart))
        << "the system's coordinate follows the locomotive's " << loco.x() - locoStart << " m";

    // The fixes of the moving train went into the file, the KLUB-U's as kind 18.
    int fixes = 0;
    for (const std::string& r : records()) {
        if (r[8] != 18 || r[0] == 15) continue;
        ++fixes;
        EXPECT_EQ(le(r, 12, 2), 1);
    }
    EXPECT_GT(fixes, 5) << "about one a second over 21 s of driving";

    // An entry signal with its limit: digit 3 is 50 km/h.
    keys({ui::Key::Back2, ui::Key::Digit3});
    objects = objectsFrom(2);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[1][8], 15);
    EXPECT_EQ(objects[2][8], 13);
    EXPECT_EQ(le(objects[2], 12, 2), 50);
    EXPECT_TRUE(screenShows("ОГР. СКОР. = 50")) << screenText();

    // "М" asks, a second "М" ends it.
    keys({ui::Key::Enter});
    EXPECT_TRUE(screenShows("выход ??")) << screenText();
    EXPECT_TRUE(rwo::isRecording());
    keys({ui::Key::Enter});
    EXPECT_FALSE(rwo::isRecording());
    EXPECT_TRUE(screenShows("Регистрация: выкл")) << screenText();
    const std::size_t size = records().size();
    drive(100.0);
    EXPECT_EQ(records().size(), size) << "no GPS records after the survey";
}

TEST_F(SurveyOnLocomotive, AnUnwritableFileIsToldAndDeletingTheFileEndsTheSurveyAndRebuildsTheCurves) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    std::filesystem::create_directory(file());  // where the file should be
    keys({ui::Key::Back, ui::Key::Digit8, ui::Key::Digit2, ui::Key::Enter});
    EXPECT_TRUE(screenShows("Ошибка") && screenShows("Файл не открыт!")) << screenText();
    EXPECT_FALSE(rwo::isRecording());
    cab.advance(5.0);  // the popup goes
    EXPECT_TRUE(screenShows("Регистрация: выкл")) << screenText();

    std::filesystem::remove(file());
    keys({ui::Key::Enter});
    ASSERT_TRUE(rwo::isRecording()) << screenText();
    const double surveyed = integrator::getCalcedFrom();
    drive(1500.0);
    EXPECT_DOUBLE_EQ(integrator::getCalcedFrom(), surveyed) << "no curve is rebuilt during the survey";

    // Back to the survey menu, its row 3 "УД.ФАЙЛА", "М".
    keys({ui::Key::Back, ui::Key::Digit3});
    ASSERT_TRUE(screenShows("УДАЛИТЬ ФАЙЛ?")) << screenText();
    keys({ui::Key::Enter});
    EXPECT_TRUE(screenShows("Подтверждение") && screenShows("Файл удален!")) << screenText();
    EXPECT_FALSE(rwo::isRecording());
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_GT(integrator::getCalcedFrom(), surveyed + 1000.0) << "the curves are rebuilt around the train";
}

}  // namespace
}  // namespace host
