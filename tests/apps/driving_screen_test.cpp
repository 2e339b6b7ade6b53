// The cab's status line reads automatic driving, the limit and the target from the driving screen's rows.
#include "host/driving_screen.h"

#include <gtest/gtest.h>

namespace host {
namespace {

using Rows = std::array<std::string, kScreenRows>;

// Baseline screen for the tests below, which swap single rows by index: 2 holds the target, 3 the
// limit, 4 the bracketed marks.
const Rows kDriving = {"к:121.1   07:15:30 \\", "с:2.1     [зел] === ", "р:[37    ]440A      ", "о:40>80*123.6       ",
                       "[.....]стаб 37кмч   ",  "р:37.5_             ", "07:15 [121.1]       ", "Озёрная             "};

// Takes the rows by value, so kDriving stays unchanged and calls can be nested.
Rows with(Rows rows, std::size_t row, std::string text) {
    rows[row] = std::move(text);
    return rows;
}

// Letter case decides: "З" as first mark leaves driving on, "з" means off. The mark is counted
// from the bracket, since "(6)" may precede it.
TEST(DrivingScreen, AutomaticDrivingIsOnUnlessTheFirstMarkSaysOff) {
    const struct {
        const char* marks;
        bool automatic;
    } cases[] = {
        {"[.....]стаб 37кмч   ", true},  {"[З....]стаб 37кмч   ", true},  {"(6)[п....]          ", true},
        {"[А....]ПРОЙД. ТЕСТ  ", false}, {"[a....]НАЖМИТЕ ПУСК ", false}, {"[з....]НАЖМИТЕ ПУСК ", false},
    };
    for (const auto& c : cases) {
        const auto view = readDrivingScreen(with(kDriving, 4, c.marks));
        ASSERT_TRUE(view) << c.marks;
        EXPECT_EQ(view->automatic, c.automatic) << c.marks;
    }
}

TEST(DrivingScreen, TheLimitAtTheTrainAndTheTarget) {
    const struct {
        const char* limitRow;
        const char* targetRow;
        std::optional<std::string> limit, target;
    } cases[] = {
        {"о:40>80*123.6       ", "р:[37    ]440A      ", "40", "37"},
        {"о:80                ", "р:[0     ]Поездное  ", "80", "0"},
        {"о:(60)>40,850       ", "р:[??    ]          ", "(60)", std::nullopt},
        {"о:  о:---           ", "р:[      ]          ", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto view = readDrivingScreen(with(with(kDriving, 3, c.limitRow), 2, c.targetRow));
        ASSERT_TRUE(view) << c.limitRow;
        EXPECT_EQ(view->limit, c.limit) << c.limitRow;
        EXPECT_EQ(view->target, c.target) << c.targetRow;
    }
}

TEST(DrivingScreen, TheCartridgePromptMovesTheHeaderDownAndAMenuIsNoDrivingScreen) {
    Rows prompted = {"вставьте картридж ! "};
    // Shifts all rows but the last down by one, so the limit row moves from index 3 to 4 and must
    // still be found.
    std::copy(kDriving.begin(), kDriving.end() - 1, prompted.begin() + 1);
    const auto view = readDrivingScreen(prompted);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->limit, "40");

    // Rows not listed here are empty strings.
    const Rows menu = {"Главное меню        ", "①Режимы             ", "②Диагностика        "};
    EXPECT_FALSE(readDrivingScreen(menu));
}

}  // namespace
}  // namespace host
