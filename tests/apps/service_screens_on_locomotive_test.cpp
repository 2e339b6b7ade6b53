// The service screens of the sensors and of the manual tests on the simulated locomotive: the sensor screens show
// the locomotive's own speed, pressures and currents and the KLUB-U's data within a second of opening, and the
// manual test screens' keys reach the control system and the brake unit as the commands they name.
#include "apps/service_screens_on_locomotive.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "facades/controller.h"
#include "kernel/util/cp1251.h"
#include "support/own_process.h"
#include "ui/core/screen.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(ServiceScreensOnLocomotive);

namespace host {
namespace {

using test::armature;
using test::field;
using test::Heard;
using test::kLeaveAutomatic;
using test::kRegenerative;
using test::kTraction;
using test::ServiceScreensOnLocomotive;
using ui::Key;

// Opens one screen after another while the train is held at 36 km/h, 10 m/s, and compares the
// number behind each label with the simulation's own value at that moment.
TEST_F(ServiceScreensOnLocomotive, TheSensorScreensShowTheLocomotivesValuesWithinASecond) {
    chooseTheRoute();
    // An ASSERT inside a helper returns only from that helper, so the test must look for the
    // failure itself or it would go on with the wrong screen.
    if (HasFatalFailure()) return;
    loco.holdSpeed(36.0 * test::kKmh);
    cab.advance(20.0);

    open({"Диагностика", "Датчики", "ДПС"});
    if (HasFatalFailure()) return;
    // Together with the settling time of the last menu key this makes up the one second a screen
    // has to show its values.
    cab.advance(1.0 - kKeySettle);
    std::cout << "ДПС:\n" << shown();
    EXPECT_NEAR(number("v = "), loco.v() * 3.6, 0.5) << shown();

    open({"Диагностика", "Датчики", "ДАВЛЕНИЕ"});
    if (HasFatalFailure()) return;
    cab.advance(1.0 - kKeySettle);
    std::cout << "ДАВЛЕНИЕ:\n" << shown();
    // The simulation's pressures are divided by 100000 to match the screen: 450000 is compared as
    // 4.5.
    EXPECT_NEAR(number("УР = "), loco.airBrake().reservoir() / 100000.0, 0.06) << shown();
    EXPECT_NEAR(number("ТМ = "), loco.airBrake().line() / 100000.0, 0.06) << shown();
    EXPECT_NEAR(number("ТЦ = "), loco.airBrake().cylinder() / 100000.0, 0.06) << shown();

    open({"Диагностика", "Датчики", "НАПРЯЖЕНИЕ"});
    if (HasFatalFailure()) return;
    cab.advance(1.0 - kKeySettle);
    std::cout << "НАПРЯЖЕНИЕ:\n" << shown();
    // Only the presence of a number is checked here: NaN means that none was read after the label.
    EXPECT_FALSE(std::isnan(number("сеть    = "))) << shown();
    EXPECT_FALSE(std::isnan(number("Ar      = "))) << "the control system's answer is there: " << shown();

    // F1 4 opens the currents from anywhere, a column per section.
    interface().setCurrent(interface().getMainMenu());
    press(Key::Function);
    press(Key::Digit4, 1.0 - kKeySettle);
    std::cout << "ТОК:\n" << shown();
    EXPECT_NE(shown().find("ТОКИ"), std::string::npos) << shown();
    // The expected heading grows with the train: two sections give "Iя 1    2    ", spaces
    // included.
    std::string columns = "Iя ";
    for (int s = 1; s <= controller::amountLocoSections(); ++s) columns += std::to_string(s) + "    ";
    std::cout << controller::amountLocoSections() << " sections\n";
    EXPECT_NE(shown().find(columns), std::string::npos) << "a column per section: " << shown();

    ui::setMode(ui::kExtendedMode);
    open({"Диагностика", "Устройства", "КЛУБ-У", "Общие данные"});
    if (HasFatalFailure()) return;
    cab.advance(1.0 - kKeySettle);
    std::cout << "КЛУБ-У:\n" << shown();
    EXPECT_NEAR(number("V: "), std::round(loco.v() * 3.6), 1.0) << shown();
    // Exactly eight digits must stand between the point and the unit; seven or nine would not
    // match.
    EXPECT_TRUE(std::regex_search(shown(), std::regex("[0-9]\\.[0-9]{8}рад"))) << "eight decimals: " << shown();
}

TEST_F(ServiceScreensOnLocomotive, TheManualTractionKeysReachTheControlSystem) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    cab.advance(10.0);

    open({"Диагностика", "Ручные тесты", "ТЯГА->РЕКУПЕРАЦИЯ"});
    if (HasFatalFailure()) return;
    // Taken before the keys, so that commands sent earlier cannot satisfy the checks below; it is
    // taken anew before each later key under test.
    double since = cab.time();
    press(Key::Digit1);
    press(Key::Digit5, 3.0);
    std::vector<Heard> commands = commandsSince(since);
    // Looks for the first traction command, since commands with other codes may come before it.
    const auto traction =
        std::find_if(commands.begin(), commands.end(), [](const Heard& h) { return h.data[0] == kTraction; });
    ASSERT_NE(traction, commands.end()) << shown();
    EXPECT_EQ(armature(*traction), 100);
    EXPECT_EQ(traction->data[3], 0) << "stage";
    EXPECT_EQ(traction->data[6], 120) << "km/h, the brake in its running position";
    // While the current flows, the current and voltage screens show it.
    press(Key::Function);
    press(Key::Digit4, 1.0 - kKeySettle);
    std::cout << "ТОК, " << loco.armatureCurrent() << " A per motor on the locomotive:\n" << shown();
    // Without this check two zeros would pass the comparison below, which allows 10 A either way.
    EXPECT_GT(loco.armatureCurrent(), 0.0);
    EXPECT_NEAR(number("ТОКИ Iя"), loco.armatureCurrent(), 10.0) << shown();
    open({"Диагностика", "Датчики", "НАПРЯЖЕНИЕ"});
    if (HasFatalFailure()) return;
    cab.advance(1.0 - kKeySettle);
    std::cout << "НАПРЯЖЕНИЕ:\n" << shown();
    EXPECT_GT(number("U двиг  = "), 0.0) << shown();
    // The request has stayed open while the other screens showed; its own screen must be back
    // before key 2 can end it.
    open({"Диагностика", "Ручные тесты", "ТЯГА->РЕКУПЕРАЦИЯ"});
    if (HasFatalFailure()) return;
    since = cab.time();
    press(Key::Digit2, 3.0);
    commands = commandsSince(since);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().data[0], kLeaveAutomatic);

    // Code 9 turns the screen to recuperation and leaves it.
    press(Key::Back2);
    // The path is the same as before, but key 2 now sends a regenerative command, where on the
    // traction screen it ended the request.
    open({"Диагностика", "Ручные тесты", "ТЯГА->РЕКУПЕРАЦИЯ"});
    if (HasFatalFailure()) return;
    since = cab.time();
    press(Key::Digit2, 3.0);
    commands = commandsSince(since);
    const auto regenerative =
        std::find_if(commands.begin(), commands.end(), [](const Heard& h) { return h.data[0] == kRegenerative; });
    ASSERT_NE(regenerative, commands.end()) << shown();
    EXPECT_EQ(armature(*regenerative), 150);
    EXPECT_EQ(field(*regenerative), 300);
    since = cab.time();
    press(Key::Digit0, 4.0);
    commands = commandsSince(since);
    // The index size() - 2 below is unsigned and would wrap round with fewer than two commands.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands.back().data[0], kLeaveAutomatic);
    const Heard& zero = commands[commands.size() - 2];
    EXPECT_EQ(zero.data[0], kRegenerative) << "the zeros go out before the request closes";
    EXPECT_EQ(armature(zero), 0);
    EXPECT_EQ(field(zero), 0);
}

// Presses one key, allows ten seconds, then checks both ends: the macro command heard on the bus
// and the pressure the reservoir has reached.
TEST_F(ServiceScreensOnLocomotive, ThePneumaticTestStepsTheBrakeUnitTo45Atmospheres) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    cab.advance(10.0);
    open({"Диагностика", "Ручные тесты", "ПНЕВМАТИКА"});
    if (HasFatalFailure()) return;
    const double since = cab.time();
    press(Key::Digit5, 10.0);
    std::vector<Heard> steps;
    // The length is tested before byte 2 is read, so a shorter frame is passed over and never
    // indexed beyond its end.
    for (const Heard& heard : loco.heard(rig::cob::kMacroCommand))
        if (heard.time >= since && heard.data.size() == 8 && heard.data[2] == 5) steps.push_back(heard);
    // Must stop the test when nothing was heard, because front() of an empty vector is undefined.
    ASSERT_FALSE(steps.empty()) << shown();
    // The value is sent low byte first: bytes 0x2C and 0x01 give 44 + 256 = 300.
    std::cout << "braking step: macro command 5, value " << (steps.front().data[3] | steps.front().data[4] << 8)
              << "; reservoir " << loco.airBrake().reservoir() / 100000.0 << " atm\n";
    // Accepts 440000 to 460000, that is 4.4 to 4.6 in the unit printed above.
    EXPECT_NEAR(loco.airBrake().reservoir(), 450000.0, 10000.0);
}

}  // namespace
}  // namespace host
