// The fault campaign's judge of the hidden screen: while automatic driving runs the train, popups in a row hide the
// driving screen for no longer than 5 s, measured on the screen image the driver sees, from the first paint of a
// popup to the first paint of the screen beneath.
#include "host/faults/hidden_screen_judge.h"

#include <fmt/format.h>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace host::faults {
namespace {

using Rows = std::array<std::string, kScreenRows>;

const Rows kDriving = {"к:121.1   07:15:30 \\", "с:2.1     [зел] === ", "р:[37    ]440A      ", "о:40>80*123.6       ",
                       "[.....]стаб 37кмч   ",  "р:37.5_             ", "07:15 [121.1]       ", "Озёрная             "};
const Rows kMenu = {"Главное меню:       ", ">① Настройка        ", " ② Диагностика      ", " ③ Кнопочный контрол",
                    " ④ Доп. функции     ", " ⑤ Расписание       ", " ⑥ Информация       ", "                    "};

/// A popup's picture as the user interface paints it, `seconds` after it came.
Rows popup(const std::string& caption, const std::string& text, int seconds) {
    const std::string blank(kScreenColumns, ' ');
    return {caption + " !", "", text, fmt::format("{:>18}  ", seconds), blank, blank, blank, blank};
}

TEST(HiddenScreenJudge, APopupIsKnownByItsPictureAndNamedByTheCaptionItShows) {
    const struct {
        Rows rows;
        std::optional<std::string> caption;
        const char* what;
    } cases[] = {
        {popup("Ошибка записи", "antizavis", 4), "Ошибка записи", "a popup"},
        {popup("Восстановлено", "к:121.6", 12), "Восстановлено", "a popup that has stood 12 s"},
        {kDriving, std::nullopt, "the driving screen"},
        {[] {
             Rows prompted = kDriving;
             prompted[0] = "вставьте картридж ! ";
             return prompted;
         }(),
         std::nullopt, "the driving screen under the cartridge prompt, whose row 0 ends as a popup's caption"},
        {kMenu, std::nullopt, "a menu"},
    };
    for (const auto& c : cases) EXPECT_EQ(popupOnScreen(c.rows), c.caption) << c.what;
}

/// The paints of the screen in turn, one each 0.5 s.
std::vector<Rows> paints(std::initializer_list<std::pair<Rows, int>> runs) {
    std::vector<Rows> all;
    for (const auto& [rows, count] : runs) all.insert(all.end(), count, rows);
    return all;
}

/// The train as the judge sees it at each step.
struct Train {
    double kmh = 60.0;
    bool automatic = true;
    double tractionKn = 0.0;
    double brakeKn = 0.0;
};

/// What the judge makes of a train whose screen shows the driving screen, then `shown` in turn, then the driving
/// screen again. The campaign looks at each 0.1 s step; the screen is painted between two of them.
std::optional<std::string> judged(const std::vector<Rows>& shown, Train train = {}) {
    constexpr int kStepsAPaint = 5;
    HiddenScreenSpans spans;
    for (std::size_t step = 0; step < (shown.size() + 2) * kStepsAPaint; ++step) {
        const std::size_t paint = (step + kStepsAPaint - 1) / kStepsAPaint;
        const Rows& rows = paint == 0 || paint > shown.size() ? kDriving : shown[paint - 1];
        TraceSample s;
        s.t = static_cast<double>(step) * 0.1;
        s.x = 1000.0;
        s.v = train.kmh / kMsToKmh;
        s.automatic = train.automatic;
        s.traction = train.tractionKn * 1000.0;
        s.brake = train.brakeKn * 1000.0;
        if (auto fault = spans.look(s, rows)) return fault;
    }
    return std::nullopt;
}

TEST(HiddenScreenJudge, PopupsInARowBreakItOnceTheirPaintsHaveStoodLongerThan5s) {
    const Rows failure = popup("Ошибка записи", "antizavis", 0);
    const Rows button = popup("Тест кнопки", "Кнопка РТ", 0);
    // Ten paints stand 5 s, the tenth until the eleventh shows the driving screen again.
    EXPECT_EQ(judged(paints({{failure, 10}})), std::nullopt);
    EXPECT_EQ(judged(paints({{failure, 11}})),
              "the popup \"Ошибка записи\" hid the screen from 0.1 s for longer than 5 s in a row while the train ran, "
              "at 60.0 km/h at 1000 m");
    EXPECT_EQ(judged(paints({{failure, 6}, {button, 5}})),
              "the popups \"Ошибка записи\", \"Тест кнопки\" hid the screen from 0.1 s for longer than 5 s in a row "
              "while the train ran, at 60.0 km/h at 1000 m");
    // One paint of the screen beneath between them ends the span, whichever screen it is.
    EXPECT_EQ(judged(paints({{failure, 6}, {kDriving, 1}, {button, 6}})), std::nullopt);
    EXPECT_EQ(judged(paints({{failure, 6}, {kMenu, 1}, {button, 6}})), std::nullopt);
    // Only while automatic driving runs the train.
    EXPECT_EQ(judged(paints({{failure, 20}}), {.kmh = 0.5}), std::nullopt);
    EXPECT_EQ(judged(paints({{failure, 20}}), {.automatic = false}), std::nullopt);
}

TEST(HiddenScreenJudge, ATrainThatAutomaticDrivingHasMovedOffRunsBelow1Kmh) {
    const Rows failure = popup("Ошибка записи", "antizavis", 0);
    const struct {
        Train train;
        bool runs;
        const char* what;
    } cases[] = {
        {{.kmh = 0.3, .tractionKn = 272.0}, true, "creeping off under traction, the brakes released"},
        {{.kmh = 0.0, .tractionKn = 120.0}, true, "traction rising before the train stirs"},
        {{.kmh = 0.0, .tractionKn = 120.0, .brakeKn = 400.0}, false, "traction against the brakes still applied"},
        {{.kmh = 0.3, .automatic = false, .tractionKn = 272.0}, false, "moved off by the driver"},
    };
    for (const auto& c : cases) EXPECT_EQ(judged(paints({{failure, 20}}), c.train).has_value(), c.runs) << c.what;
}

}  // namespace
}  // namespace host::faults
