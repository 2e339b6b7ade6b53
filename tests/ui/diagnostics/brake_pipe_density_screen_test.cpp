// The brake-pipe density screen over a tightness meter of its own, fed by hand on simulated time, and the energy
// counter's text.
#include "ui/diagnostics/brake_pipe_density_screen.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "rt/role.h"
#include "sensors/fake_neighbours.h"
#include "sensors/pneumatic/solidity_meter.h"
#include "support/own_process.h"
#include "ui/menus/builders.h"
#include "ui/screen_lines.h"
#include "ui/ui_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(DensityScreen);

namespace {

using kelvo::test::screenLines;
using ui::Key;
using util::cp1251::toUtf8;

class DensityScreen : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        ui().setHomeScreen(&screen);
    }
    std::vector<std::string> shown() { return screenLines(screen.getText()); }
    /// A manual measurement from a charged main reservoir: 0.2 atm in `t02` s, then 0.5 atm in `t05` s.
    void measure(double t02, double t05) {
        press(Key::Digit1);
        meter.update(890000.0);
        meter.update(870000.0);
        os::delay(t02);
        meter.update(850000.0);
        os::delay(t05);
        meter.update(800000.0);
    }

    kelvo::test::FakeNeighbours world;
    sensors::TMSolidityMeter meter{world};
    ui::CBrakePipeDensityScr screen{"Плотность ТМ"_cp, 1, meter};
};

TEST_F(DensityScreen, BeforeAnyMeasurementEveryValueIsUnknown) {
    EXPECT_EQ(shown(), (std::vector<std::string>{"Плотность ТМ:", "    00:00      00:00", "0.5: ????  +0% ????",
                                                 "0.2: ????  +0% ????", "ПМ: 0.0", "<1>начать измерение", "",
                                                 "аи: ??:?? ???? ????%"}));
}

TEST_F(DensityScreen, AManualMeasurementIsShownOfferedAndStoredAsTheReference) {
    os::delay(3600.0 - os::time());  // an hour into the trip
    press(Key::Digit1);
    auto lines = shown();
    EXPECT_EQ(lines[4], "ПМ: 0.0  0.0  0");
    EXPECT_EQ(lines[5], "идет замер...");
    EXPECT_EQ(lines[6], "<1>остановить");
    press(Key::Digit1);
    EXPECT_EQ(shown()[5], "<1>начать измерение") << "digit 1 again stops it";

    measure(30.0, 60.0);
    lines = shown();
    EXPECT_EQ(lines[1], "    01:01      00:00");
    EXPECT_EQ(lines[2], "0.5:   60  +0% ????");
    EXPECT_EQ(lines[3], "0.2:   30  +0% ????");
    EXPECT_EQ(lines[6], "<2>записать значение");

    press(Key::Digit2);
    lines = shown();
    EXPECT_EQ(lines[1], "    01:01      01:01");
    EXPECT_EQ(lines[2], "0.5:   60  +0%   60");
    EXPECT_EQ(lines[6], "") << "the last measurement is the reference now";

    // Against that reference: 0.5 atm in 50.7 s is 15.5 % quicker, 0.2 atm in 75.15 s is 150.5 % slower; whole
    // percent, truncated.
    measure(75.15, 50.7);
    lines = shown();
    EXPECT_EQ(lines[2], "0.5:   50 -15%   60");
    EXPECT_EQ(lines[3], "0.2:   75 +150%   30");
}

TEST_F(DensityScreen, TheAutomaticMeasurementRunsAndLeavesItsResult) {
    measure(30.0, 60.0);
    press(Key::Digit2);
    meter.update(890000.0);  // standing, charged, with a reference: the meter starts by itself
    meter.update(870000.0);
    os::delay(12.0);
    auto lines = shown();
    EXPECT_EQ(lines[5], "<1>начать измерение");
    EXPECT_EQ(lines[7], "идет автозамер 12");
    meter.update(850000.0);
    os::delay(45.3);
    meter.update(800000.0);
    lines = shown();
    EXPECT_EQ(lines[7].substr(0, 6), "аи: ");
    EXPECT_EQ(lines[7].substr(11), "  +45 -24%") << "its duration carries a sign";
}

TEST_F(DensityScreen, ALowMainReservoirRefusesTheStartUntilDigitOneAgain) {
    press(Key::Digit1);
    meter.update(800000.0);
    auto lines = shown();
    EXPECT_EQ(lines[4], "ПМ: 0.0  порог 8.9");
    EXPECT_EQ(lines[5], "низкое давление в ПМ");
    EXPECT_EQ(lines[6], "<1>начать измерение");
    press(Key::Digit1);
    EXPECT_EQ(shown()[5], "идет замер...");
}

TEST(EnergyCounter, ShowsTheChannelsAndTheModesOfThoseNotNormal) {
    EXPECT_EQ(screenLines(ui::energyCounterText()), (std::vector<std::string>{"Расход, кВтч", "Рекуперация, кВтч"}))
        << "without the energy meter there are no channels";
    EXPECT_EQ(
        screenLines(ui::energyCounterText({{1234.56, 7.04, 1}, {0.0, 0.0, 1}})),
        (std::vector<std::string>{"Расход, кВтч", "N1: 1234.6", "N2: 0.0", "Рекуперация, кВтч", "N1: 7.0", "N2: 0.0"}));
    EXPECT_EQ(screenLines(ui::energyCounterText({{1.0, 2.0, 1}, {3.0, 4.0, 0}})),
              (std::vector<std::string>{"Расход, кВтч", "N1: 1.0", "N2: 3.0", "Рекуперация, кВтч", "N1: 2.0", "N2: 4.0",
                                        "Режим работы:", "?????", "N2: постоянный ток"}));
    const auto four = screenLines(ui::energyCounterText({{0, 0, 5}, {0, 0, 2}, {0, 0, 255}, {0, 0, 4}}));
    ASSERT_EQ(four.size(), 15u);
    EXPECT_EQ(std::vector<std::string>(four.begin() + 10, four.end()),
              (std::vector<std::string>{"Режим работы:", "N1: нет данных   ", "N2: частота вне границ",
                                        "N3: отказ оборуд.", "N4: нет данных   "}));
}

class ExtraFunctionsMenu : public kelvo::test::UiFixture {};

TEST_F(ExtraFunctionsMenu, HoldsTheEnergyCounterAndTheDensityScreen) {
    kelvo::test::ProbeScreen home{"Home"};
    ui().setHomeScreen(&home);
    rt::setOff();
    ui::createMainMenu();
    const ui::CUIScreen* extra = nullptr;
    for (const auto& item : ui().getMainMenu()->items())
        if (toUtf8(item->getTitle()) == "Доп. функции") extra = item.get();
    ASSERT_NE(extra, nullptr);
    ASSERT_EQ(extra->items().size(), 2u);
    EXPECT_EQ(toUtf8(extra->items()[0]->getTitle()), "Счетчик энергии");
    EXPECT_EQ(toUtf8(extra->items()[1]->getTitle()), "Плотность ТМ");
    EXPECT_NE(dynamic_cast<ui::CBrakePipeDensityScr*>(extra->items()[1].get()), nullptr);
    ui().setMainMenu(nullptr);
    ui().clearScreens();
    ui().setHomeScreen(nullptr);
}

}  // namespace
