// The sensor screens: what each painter writes from the values of the sensors and units, what a line shows while
// its unit is not configured, the information screen's emulation keys, and where the windows stand in the menus.
#include "ui/sensors/sensor_screens.h"

#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "drivers/demo_node.h"
#include "drivers/seppt/seppt_meter.h"
#include "drivers/seppt_records.h"
#include "drivers/vora/vora_cmd_exch.h"
#include "drivers/vora/vora_state.h"
#include "drivers/vora_bench.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/positioning/gps_manager.h"
#include "sensors/sensors.h"
#include "support/own_process.h"
#include "ui/core/user_interface.h"
#include "ui/menu_fixture.h"
#include "ui/menus/builders.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(SensorScreens);

namespace {

using ui::Key;

// Calls the text functions of the sensor screens with a key and compares the returned text line by
// line, converted from CP1251 to UTF-8. The values reach those functions through program-wide
// sensor objects, emulation setters or raw records given to driver objects, so a test sets its
// state first and takes the text afterwards. Emulation, user mode and the number of sections
// outlive a test, hence the resets in the teardowns and at the end of some tests. The last tests
// build the menus and find the windows in them by title.
std::vector<std::string> linesOf(const std::string& cp1251) {
    std::vector<std::string> lines;
    std::istringstream in(util::cp1251::toUtf8(cp1251));
    // A line feed at the very end adds no empty entry, while an empty line inside the text keeps
    // its place. The line counts and indexes in the tests rely on both.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
std::string utf8(const std::string& cp1251) {
    return util::cp1251::toUtf8(cp1251);
}

class SensorScreens : public kelvo::test::UiFixture {
protected:
    void TearDown() override {
        // Both settings go back before the base teardown, since a later test would otherwise read
        // emulated values or see lines that the driver mode hides.
        sensors::setEmulation(false);
        ui::UserInterface::setMode(ui::kDriverMode);
        UiFixture::TearDown();
    }
};

TEST_F(SensorScreens, TheSpeedScreenShowsKmhAndOnlyTheFullServiceModeSeesTheSensorDetail) {
    sensors::dps::setEmulation(true);
    sensors::dps::setX(120.0, false);
    // The speed is given in m/s and shown in km/h: 10 * 3.6 = 36. Coordinate and acceleration are
    // shown as they are given.
    sensors::dps::emuSet(120.0, 10.0, 0.5);
    ui::UserInterface::setMode(ui::kDriverMode);
    const auto ordinary = linesOf(ui::dpsText(Key::None));
    ASSERT_EQ(ordinary.size(), 4u);
    EXPECT_EQ(ordinary[1], "  x = 120");
    EXPECT_EQ(ordinary[2], "  v = 36.0000");
    EXPECT_EQ(ordinary[3], "  a = 0.5000");
    // 0xC0 has only the bits 128 and 64, 0xFF has all eight. Four lines here and eleven there mean
    // that the detail hangs on one of the lower six bits.
    ui::UserInterface::setMode(0xC0);
    EXPECT_EQ(linesOf(ui::dpsText(Key::None)).size(), 4u) << "the extended mode lacks the full-service bit";
    ui::UserInterface::setMode(0xFF);
    const auto full = linesOf(ui::dpsText(Key::None));
    ASSERT_EQ(full.size(), 11u) << "distributed traction off: no partner lines";
    EXPECT_EQ(full[4], "Vпр = 0.00");
    EXPECT_EQ(full[5], "Vср = 0.00  0.000");
    EXPECT_EQ(full[7], "");
    EXPECT_EQ(full[8], "aпр =  0.00");
}

TEST_F(SensorScreens, TheCurrentScreenHasAColumnPerSectionAndAFieldMaximumPerSection) {
    controller::setAmountLocoSections(3);
    sensors::CurrentSensor& sensor = sensors::theCurrentSensor();
    for (int s = 1; s <= 3; ++s)
        for (int m = 1; m <= 4; ++m) {
            // The value names its own place: 203 is section 2, motor 3. Swapped indexes or a value
            // from the wrong section would therefore show up in the expected rows.
            sensor.setIarm(100.0 * s + m, static_cast<unsigned char>(s), static_cast<unsigned char>(m));
            sensor.setIfld(10.0 * s + m, static_cast<unsigned char>(s), static_cast<unsigned char>(m));
        }
    const auto lines = linesOf(ui::currentText(Key::None));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "Iя 1    2    3    ");
    EXPECT_EQ(lines[2], " 101  201  301 ") << "rows are motors, columns sections";
    EXPECT_EQ(lines[5], " 104  204  304 ");
    EXPECT_EQ(lines[6], "IвМакс   Iв Мин   11");
    // The field currents of section s run from 10s + 1 to 10s + 4, so the maxima are 14, 24 and
    // 34. The 11 in the line above is the smallest of all twelve.
    EXPECT_EQ(lines[7], "  14   24   34 ") << "the largest field current of each section, no line feed after";
    // The speed comparison test counts its lines for two sections, so the number must not stay at
    // three.
    controller::setAmountLocoSections(2);
}

TEST_F(SensorScreens, ThePressureDropLinesBothReadTheOneDropFlag) {
    sensors::pressure::setEmulation(true);
    // The reservoir pressure is set as 500000 and reads 5.00 on the screen, a factor of 100000.
    sensors::pressure::emuSetPers(500000.0);
    const std::string text = utf8(ui::pressureText(Key::None));
    EXPECT_NE(text.find("  УР = 5.00 Атм\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  ТМ = 5.20 Атм\n"), std::string::npos) << "the emulated charged brake line";
    // Comparing the end of the text also proves that no line feed follows the last line.
    EXPECT_TRUE(text.ends_with("  ПАДЕНИЕ ТМ: нет\n  ПАДЕНИЕ ТЦ: нет")) << text;
}

TEST_F(SensorScreens, WithoutTheControlSystemItsValuesReadQuestionMarksAndTheForcesHaveNoData) {
    // The question marks are expected only while neither driver object exists, so the test stops
    // here if one does.
    ASSERT_EQ(driver::CVORACmdExch::instance(), nullptr);
    ASSERT_EQ(driver::VORAState::instance(), nullptr);
    const auto state = linesOf(ui::voraStateText(Key::None));
    ASSERT_EQ(state.size(), 8u);
    EXPECT_EQ(state[0], "VORA: ???");
    EXPECT_EQ(state[1], " Секц. ??? Автов:???");
    EXPECT_EQ(state[4], " АльфаВИП ???");
    const auto voltage = linesOf(ui::voltageText(Key::None));
    EXPECT_EQ(voltage[3], " Ar      =   ???");
    const auto forces = linesOf(ui::forceText(Key::None));
    EXPECT_EQ(forces[3], "  VORA   нет данных");
    EXPECT_EQ(forces[4], "  DIZEDA ???");
    const auto info = linesOf(ui::infoText(Key::None));
    EXPECT_EQ(info[40], "Откл. ТД1  :???") << "the 41st line without the engine start";
    EXPECT_EQ(info.back(), "Iяк. lim:  :???");
    EXPECT_EQ(linesOf(ui::speedCompareText(Key::None))[2], "     ???");
    const auto klub = linesOf(ui::klubDataText(Key::None));
    // Only the fixed start is compared, because a string looked up by its id in the language table
    // follows it.
    EXPECT_EQ(klub[1].substr(0, 7), "V: ??? ");
    EXPECT_EQ(linesOf(ui::klubEpkText(Key::None))[0], "Ключ:    ???");
}

// Runs the same text functions with the control system present. The bench supplies the exchange
// and state objects, and the tests feed them raw records of eight bytes.
class ControlSystemScreens : public kelvo::test::VoraBench {
protected:
    /// An answer record of the control system with a new sequence byte, taken by the next exchange step.
    void report(std::uint8_t stageAndZone, std::uint8_t firing, std::uint8_t delay, std::uint8_t sectionAndAuto) {
        exchange->receive({0, stageAndZone, firing, delay, sectionAndAuto, ++sequence, 0, 0});
        exchange->code();
    }
};

TEST_F(ControlSystemScreens, TheStateWindowDecodesTheAnswerAndNeverDividesByAZeroDelay) {
    report(0x00, 30, 0, 0x00);
    auto lines = linesOf(ui::voraStateText(Key::None));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], " Секц. 1 Автов:выкл") << "section and zone are counted from 0";
    EXPECT_EQ(lines[3], " Зона ВИП 1");
    // The r value is the firing angle divided by the delay. With a delay of 0 the angle itself
    // appears, 30.0, as if the delay were 1; the second report gives 30 / 4 = 7.5.
    EXPECT_EQ(lines[4], " АльфаВИП  30 r 30.0");
    EXPECT_EQ(lines[5], " Альфа0задерж   0");
    // The high digit of 0x32 is the field weakening stage, shown as 3, and the low digit the zone,
    // 2 counted from 0 and so shown as 3. The two bits of the last byte turn section 1 with
    // automatic off into section 2 with automatic on.
    report(0x32, 30, 4, 0x80 | 0x20);
    lines = linesOf(ui::voraStateText(Key::None));
    EXPECT_EQ(lines[1], " Секц. 2 Автов:вкл");
    EXPECT_TRUE(lines[2].starts_with(" Ослаб.поля 3 ")) << lines[2];
    EXPECT_EQ(lines[3], " Зона ВИП 3");
    EXPECT_EQ(lines[4], " АльфаВИП  30 r 7.5");
    // The voltage screen takes its Ar and A0 from the same report, so the angle 30 and the delay 4
    // must come up again without a new record.
    const auto voltage = linesOf(ui::voltageText(Key::None));
    EXPECT_EQ(voltage[3], " Ar      =    30");
    EXPECT_EQ(voltage[4], " A0      =     4");
}

TEST_F(ControlSystemScreens, TheInformationScreenShowsEachSwitchedOffMotorByItsBit) {
    // Byte 2 of the state record carries the switched-off motors.
    state->receive({0, 0, 0x81, 0, 0, 0, 0, 0});
    const auto lines = linesOf(ui::infoText(Key::None));
    // Collecting every line that says yes, instead of looking up two known ones, makes the test
    // fail also when a motor too many is shown.
    std::vector<std::string> motorsOff;
    for (const std::string& line : lines)
        if (line.starts_with("Откл. ТД") && line.ends_with(":да")) motorsOff.push_back(line);
    // 0x81 sets the lowest and the highest bit, so two lines are expected. The number in a label
    // is not simply the bit position plus one, as the 15 shows.
    EXPECT_EQ(motorsOff, (std::vector<std::string>{"Откл. ТД1  :да", "Откл. ТД15 :да"}));
}

TEST_F(SensorScreens, TheSpeedComparisonListsFourAxlesOfEverySection) {
    const auto lines = linesOf(ui::speedCompareText(Key::None));
    ASSERT_EQ(lines.size(), 4u + 8u) << "two sections";
    EXPECT_TRUE(lines[4].starts_with("1:1  ")) << lines[4];
    // After four heading lines, axle a of section s stands at index 4 + 4(s - 1) + (a - 1), which
    // gives 8 for 2:1 and 11 for 2:4.
    EXPECT_TRUE(lines[8].starts_with("2:1  ")) << lines[8];
    EXPECT_TRUE(lines[11].starts_with("2:4  ")) << lines[11];
}

TEST_F(SensorScreens, InEmulationADigitTogglesItsInputUnlessKeyTenHeldIt) {
    // Reads the input itself rather than the screen, so a toggle can be told from the text
    // returned by the same call.
    const auto breaker = [] { return sensors::misc::isGV(); };
    (void)ui::infoText(Key::Digit9);
    (void)ui::infoText(Key::Enter2);
    EXPECT_FALSE(breaker()) << "outside emulation no key changes an input";
    EXPECT_FALSE(ui::isInfoKeyHeld()) << "nor does key 10 hold";

    sensors::misc::setEmulation(true);
    const std::string before = ui::infoText(Key::Digit9);
    EXPECT_NE(utf8(before).find("ГВ         :нет"), std::string::npos) << "the text is that of before the toggle";
    EXPECT_TRUE(breaker());
    // A call with a digit returns its text first and toggles afterwards, so the new state needs
    // one more call, made with Key::None to press nothing.
    EXPECT_NE(utf8(ui::infoText(Key::None)).find("ГВ         :да"), std::string::npos);
    (void)ui::infoText(Key::Enter2);
    (void)ui::infoText(Key::None);
    EXPECT_TRUE(ui::isInfoKeyHeld()) << "a paint does not release the hold";
    (void)ui::infoText(Key::Digit9);
    EXPECT_TRUE(breaker()) << "the key after 10 only releases the hold";
    (void)ui::infoText(Key::Digit9);
    // The second digit toggles again because the first used up the hold. The test thus ends with
    // no hold pending; a leftover one would swallow the first digit of a later test.
    EXPECT_FALSE(breaker());
}

// Emergency braking passes the sensor's time filter also when emulated: digit 4 starts it, and a press after more
// than a second sets it; one press clears it.
TEST_F(SensorScreens, InEmulationDigit4SetsEmergencyBrakingOnceTheSensorsSecondHasPassed) {
    sensors::misc::setEmulation(true);
    // A press of the digit toggles the input, so it has to start from a known off state for the
    // first press to ask for braking.
    sensors::misc::emuSetExtrimBraking(false);
    const auto shown = [] { return utf8(ui::infoText(Key::None)).find("ЭКСТОРМ    :да") != std::string::npos; };
    (void)ui::infoText(Key::Digit4);
    EXPECT_FALSE(shown()) << "the first press only starts the sensor's 1 s";
    // The wait must exceed the filter's one second. With a shorter one the second press would
    // still find the braking not set.
    os::delay(1.1);
    (void)ui::infoText(Key::Digit4);
    EXPECT_TRUE(shown());
    (void)ui::infoText(Key::Enter2);
    (void)ui::infoText(Key::Digit4);
    EXPECT_TRUE(shown()) << "key 10 held the next key";
    (void)ui::infoText(Key::Digit4);
    // Only switching on is filtered, so no wait is needed before this check.
    EXPECT_FALSE(shown()) << "a release passes at once";
}

TEST_F(SensorScreens, TheEngineStartInputBringsTheDpStateLine) {
    const auto hasDpState = [] { return utf8(ui::infoText(Key::None)).find("Сост. ДП") != std::string::npos; };
    EXPECT_FALSE(hasDpState());
    sensors::theMiscSensor().set(sensors::MiscSensor::PlainInput::EngineStart, true);
    // The line exists only while the engine start input is on, which is why the test without the
    // control system gives its line number for the input being off.
    EXPECT_TRUE(hasDpState());
}

TEST_F(SensorScreens, TheGpsScreenShowsRadiansAndDegreesValidOrNot) {
    sensors::GPSData fix;
    fix.setLatitude(1.0);
    fix.setLongitude(0.5);
    sensors::GPSManager::putData(fix);
    auto lines = linesOf(ui::gpsText(Key::None));
    ASSERT_EQ(lines.size(), 8u);
    // A new GPSData is not valid until setValid(true). The screen still prints its coordinates
    // under the heading that reports no data.
    EXPECT_EQ(lines[0], "GPS !!!нет данных!!!");
    EXPECT_EQ(lines[1], "ш. 1.00000000 рад");
    // The same latitude is shown twice, in radians and in degrees: 1 * 180 / pi = 57.295780.
    EXPECT_EQ(lines[6], "ш. 57.295780 град");
    fix.setValid(true);
    sensors::GPSManager::putData(fix);
    lines = linesOf(ui::gpsText(Key::None));
    EXPECT_EQ(lines[0], "GPS Ок");
    EXPECT_EQ(lines[7], "д. 28.647890 град");
}

TEST_F(SensorScreens, WithoutTheMeterTheEnergyScreenMarksEachOfAtMostFourChannels) {
    // Five sections are one more than the screen has channels for. Without the limit of four,
    // index 5 would hold a fifth row of question marks instead of the empty line.
    controller::setAmountLocoSections(5);
    const auto lines = linesOf(ui::energyMeterText(Key::None));
    EXPECT_EQ(lines[0], "Напряжение,В  Ток,A");
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(lines[static_cast<std::size_t>(c)], "???");
    EXPECT_EQ(lines[5], "") << "four channels, then the section's empty line";
    controller::setAmountLocoSections(2);
}

class EnergyMeterScreen : public kelvo::test::DemoNode {
protected:
    void SetUp() override {
        DemoNode::SetUp();
        meter = std::make_unique<driver::SepptMeter>(*driver);
        meter->init();
        // energyMeterText() receives only a key and no meter, so the object has to be published
        // before the screen can show its values.
        meter->publish();
    }
    void TearDown() override {
        // The meter was built on the driver of the base fixture, so it is stopped and destroyed
        // before the base teardown runs.
        meter->stop();
        meter.reset();
        controller::setAmountLocoSections(2);
        DemoNode::TearDown();
    }
    std::unique_ptr<driver::SepptMeter> meter;
};

TEST_F(EnergyMeterScreen, MeasurementsAndEnergiesHaveTheirWidthsAndDecimals) {
    using namespace driver::seppt_records;
    // One section means one channel, which fixes the line numbers used below: the channel at index
    // 1, the energies from index 12.
    controller::setAmountLocoSections(1);
    // Energies with 3 decimals, U with 1 and I with 2.
    receive(recordIndex(4, 1), frequency(5000, 87, 1, 3, 0x12, 0x22));
    // The records carry whole numbers, scaled by the decimals of the frequency record: 3004 with
    // one is 300.4 and is shown as 300, 1250 with two is 12.50.
    receive(recordIndex(3, 1), two(3004, 1250));
    receive(recordIndex(0, 1), two(123500, 0));
    const auto lines = linesOf(ui::energyMeterText(Key::None));
    ASSERT_GT(lines.size(), 16u);
    EXPECT_EQ(lines[1], "      300   12.50") << "the voltage right-aligned in nine without decimals";
    EXPECT_EQ(lines[12], "Активная энергия");
    // 123500 with three decimals is 123.500, seven characters, so six blanks fill the field of 13.
    EXPECT_EQ(lines[14], " 123.500      ") << "after one blank, left-aligned in 13 with the frequency's 3 decimals";
}

class SensorMenus : public kelvo::test::MenuFixture {};

TEST_F(SensorMenus, TheSensorsMenuListsItsElevenWindowsAndTheCurrentsAreFOneFour) {
    ui::CUIMenu diagnostics("Диагностика");
    ui::createDiagnosticsMenu(diagnostics);
    // The builder adds a menu of its own below the one it is given. Both bear the same title here,
    // so the title is looked up once before the sensors menu.
    const ui::CUIScreen& menu = line(line(diagnostics, "Диагностика"), "Датчики");
    EXPECT_EQ(lines(menu), (std::vector<std::string>{"ДПС", "АЛСН", "ДАВЛЕНИЕ", "ТОК", "НАПРЯЖЕНИЕ", "ИНФО", "KKM",
                                                     "счетчик СЭППТ", "GPS", "СИЛЫ", "ДПС КЛУБ и VORA"}));
    // Comparing addresses proves that the key leads to the very window in the menu and not to a
    // second one with the same title.
    EXPECT_EQ(ui().getKeyReference(Key::Digit4), &line(menu, "ТОК"));
}

TEST_F(SensorMenus, TheDevicesMenuGainsTheStateWindowTheKlubMenuWithItsServiceLinesHiddenFromTheDriverAndTheSaut) {
    ui::CUIMenu root("root");
    ui::createDevicesMenu(root);
    ui::CUIScreen& devices = line(root, "Устройства");
    // 0xFF sets all mode bits, so every line is visible at first. The narrower modes that follow
    // can only take lines away.
    ui::UserInterface::setMode(0xFF);
    EXPECT_EQ(lines(devices), (std::vector<std::string>{"Пневматика", "Звук", "VORA Состояние", "КЛУБ-У", "САУТ"}));
    ui::CUIScreen& klub = line(devices, "КЛУБ-У");
    EXPECT_EQ(lines(klub), (std::vector<std::string>{"Общие данные", "KLUB statistics", "debug message inc", "ЭПК"}));
    ui::UserInterface::setMode(0xC0);
    EXPECT_EQ(lines(klub), (std::vector<std::string>{"Общие данные", "ЭПК"}));
    ui::UserInterface::setMode(ui::kDriverMode);
    EXPECT_EQ(lines(klub), (std::vector<std::string>{"Общие данные"}));
    // items() also counts hidden lines: index 2 is the debug step, although the driver mode shows
    // one line. The test passes if the call simply returns.
    klub.items()[2]->execute();  // without a KLUB-U link the debug step does nothing
}

}  // namespace
