// The SAUT window of the devices menu: what it shows of the SAUT's variant, brake state and check, and what its
// digit keys make the SAUT do.
#include <gtest/gtest.h>

#include "kernel/util/cp1251.h"
#include "sensors/dps/dps_sensor.h"
#include "sensors/fake_neighbours.h"
#include "sensors/inputs/misc_sensor.h"
#include "sensors/pneumatic/pressure_sensor.h"
#include "sensors/saut/saut_sensor.h"
#include "support/own_process.h"
#include "ui/core/user_interface.h"
#include "ui/menu_fixture.h"
#include "ui/menus/builders.h"
#include "ui/sensors/sensor_screens.h"

// The window works on the SAUT object of the program, which lives until the process ends.
KELVO_TEST_IN_OWN_PROCESS(SautWindow);

namespace {

using Saut = sensors::SautSensor;
using ui::Key;

std::vector<std::string> linesOf(const std::string& cp1251) {
    std::vector<std::string> lines;
    std::istringstream in(cp1251);
    for (std::string line; std::getline(in, line);) lines.push_back(util::cp1251::toUtf8(line));
    return lines;
}

/// A standing train with answering devices, brakes charged to 5.2 atm and the brake device in its running state:
/// every test condition holds until a test breaks one.
class SautScreen : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        charge(520000.0);
    }
    void charge(double equalisingReservoir) {
        const double record[4] = {0.0, equalisingReservoir, 520000.0, 900000.0};
        pressures.setFromDriver(record);
    }
    std::vector<std::string> shownAfter(Key key) { return linesOf(ui::sautScreenText(saut, key)); }

    kelvo::test::FakeNeighbours world;
    sensors::MiscSensor inputs{world};
    sensors::TMSolidityMeter meter{world};
    sensors::PressureSensor pressures{world, meter};
    sensors::DpsSensor speed{world};
    Saut saut{world, inputs, pressures, speed};
};

const std::vector<std::string> kHelp{"1-авто 2-Ц 3-ЦМ", "0-сброс"};

std::vector<std::string> withHelp(std::vector<std::string> lines) {
    lines.insert(lines.end(), kHelp.begin(), kHelp.end());
    return lines;
}

TEST_F(SautScreen, ANegativeBrakeStateShowsTheErrorWithTheChecksCauseAndAnyOtherTheState) {
    struct Case {
        int variant, brakeState, checkResult;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {Saut::UnknownVariant,
         Saut::Hardware,
         Saut::NotRunning,
         {"Тип:", "САУТ-неопределен", "Ошибка:", "АППАРАТНАЯ", "Причина:", "Нет поездного"}},
        {Saut::SautC, Saut::Unavailable, Saut::Ok, {"Тип:", "САУТ-Ц", "Ошибка:", "РЕЖИМ НЕДОСТУПЕН", "Причина:", "ОК"}},
        {Saut::SautCM,
         Saut::Hardware,
         Saut::LowPressure,
         {"Тип:", "САУТ-ЦМ", "Ошибка:", "АППАРАТНАЯ", "Причина:", "Давление <5 атм."}},
        // A cause found by the last check is not shown while the brake state is no fault.
        {Saut::SautCM, Saut::Passive, Saut::LowPressure, {"Тип:", "САУТ-ЦМ", "Состояние:", "ПАССИВЕН"}},
        {Saut::SautC, Saut::Lap, Saut::Ok, {"Тип:", "САУТ-Ц", "Состояние:", "ПЕРЕКРЫША"}},
        {Saut::SautCM, Saut::Braking, Saut::Moving, {"Тип:", "САУТ-ЦМ", "Состояние:", "ТОРМОЗИТ"}},
        // Values outside the lists show the last entry of each.
        {3, 3, 6, {"Тип:", "САУТ-неопределен", "Состояние:", "САУТ-неопредел"}},
        {-1, -3, 6, {"Тип:", "САУТ-неопределен", "Ошибка:", "САУТ-неопредел", "Причина:", "нет распзнв САУТ"}},
    };
    for (const Case& c : cases) {
        saut.setVariantValue(c.variant);
        saut.setBrakeState(c.brakeState);
        saut.setCheckResult(c.checkResult);
        const std::string text = ui::sautScreenText(saut, Key::None);
        EXPECT_EQ(linesOf(text), withHelp(c.shown)) << c.variant << " " << c.brakeState << " " << c.checkResult;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            EXPECT_LE(line.size(), std::size_t{ui::kColumns}) << "cut at the display's edge: " << line;
    }
}

TEST_F(SautScreen, TwoAndThreeChooseTheVariantOneRecognisesItAndZeroResetsIt) {
    EXPECT_EQ(shownAfter(Key::Digit2), withHelp({"Тип:", "САУТ-Ц", "Ошибка:", "АППАРАТНАЯ", "Причина:", "ОК"}))
        << "no unit gives the SAUT's state code, so a chosen variant has the hardware brake state";
    EXPECT_FALSE(inputs.isSautSignal());
    EXPECT_EQ(shownAfter(Key::Digit3)[1], "САУТ-ЦМ");

    world.bduState = 2;  // no train brake: recognition fails and the variant stays
    EXPECT_EQ(shownAfter(Key::Digit1),
              withHelp({"Тип:", "САУТ-ЦМ", "Ошибка:", "АППАРАТНАЯ", "Причина:", "Нет поездного"}));
    EXPECT_EQ(saut.variant(), Saut::SautCM);

    // The reset checks again: the cause is the one now.
    world.bduState = 4;
    charge(490000.0);
    EXPECT_EQ(shownAfter(Key::Digit0),
              withHelp({"Тип:", "САУТ-неопределен", "Ошибка:", "АППАРАТНАЯ", "Причина:", "Давление <5 атм."}));
    EXPECT_EQ(saut.variant(), Saut::UnknownVariant);

    // Every condition holding, recognition finds no variant in the absent state code: back to unknown.
    charge(520000.0);
    (void)shownAfter(Key::Digit2);
    EXPECT_EQ(shownAfter(Key::Digit1),
              withHelp({"Тип:", "САУТ-неопределен", "Ошибка:", "АППАРАТНАЯ", "Причина:", "ОК"}));
    EXPECT_EQ(saut.variant(), Saut::UnknownVariant);
}

TEST_F(SautScreen, NoOtherKeyTouchesTheSaut) {
    (void)shownAfter(Key::Digit3);
    saut.setBrakeState(Saut::Passive);  // an evaluation would make it the hardware state again
    saut.setCheckResult(Saut::Moving);  // a check would find every condition holding
    for (const Key key : {Key::None, Key::Enter, Key::Back, Key::Up, Key::Down, Key::Enter2, Key::Digit4, Key::Digit5,
                          Key::Digit6, Key::Digit7, Key::Digit8, Key::Digit9}) {
        EXPECT_EQ(shownAfter(key), withHelp({"Тип:", "САУТ-ЦМ", "Состояние:", "ПАССИВЕН"})) << static_cast<int>(key);
        EXPECT_EQ(saut.checkResult(), Saut::Moving);
    }
}

using kelvo::test::row20;

class SautWindow : public kelvo::test::MenuFixture {};

// The window of the menu works on the program's SAUT object: its keys reach that object through the interface.
TEST_F(SautWindow, TheDevicesMenusWindowKeysTheProgramsSaut) {
    ui::CUIMenu root("root");
    ui::createDevicesMenu(root);
    ui::UserInterface::setMode(0xC0);
    ui::CUIScreen& devices = line(root, "Устройства");
    EXPECT_EQ(lines(devices).back(), "САУТ") << "after the KLUB-U menu";
    ui::CUIScreen& window = line(devices, "САУТ");
    ui().setCurrent(&window);

    press(Key::Digit3);
    EXPECT_EQ(sensors::theSautSensor().variant(), Saut::SautCM);
    EXPECT_EQ(shownRow(0), row20("Тип:"_cp));
    EXPECT_EQ(shownRow(1), row20("САУТ-ЦМ"_cp));
    EXPECT_EQ(shownRow(2), row20("Ошибка:"_cp));
    press(Key::Digit0);
    EXPECT_EQ(sensors::theSautSensor().variant(), Saut::UnknownVariant);
    EXPECT_EQ(shownRow(1), row20("САУТ-неопределен"_cp));
    press(Key::Back);
    EXPECT_EQ(ui().current(), &devices);
    ui::UserInterface::setMode(ui::kDriverMode);
}

}  // namespace
