// The emulation menu and the switches of the debugging menus: the emulator and the stand flag, the sensors'
// emulation, the cab-signal light that reaches the controller, the trace journal and the check enables.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/core/service_switches.h"
#include "controller/fake_logic_world.h"
#include "controller/logic/controller_logic.h"
#include "controller/settings/brake_settings.h"
#include "controller/settings/controller_settings.h"
#include "drivers/emulator/train_emulator.h"
#include "facades/controller.h"
#include "facades/system.h"
#include "facades/ui.h"
#include "kernel/journal/journal.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/sensors.h"
#include "support/own_process.h"
#include "ui/core/lang.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"
#include "ui/ui_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Emulation);

namespace {

using sensors::alsn::Light;
using ui::Check;
using ui::Key;
using util::cp1251::toUtf8;

// The subsystem's singletons keep their state from one test to the next, so SetUp puts language,
// home screen and mode into a known state, and TearDown takes down the emulator and the sensors'
// emulation.
class Emulation : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        lang::loadDefault();
        ui().setHomeScreen(&home);
        // The emulation submenu has mask 32, service mode only, and choose() finds only visible
        // lines, so the mode is set before a test opens the menus.
        ui::UserInterface::setMode(ui::kServiceMode);
    }
    void TearDown() override {
        // Only some tests create an emulator; where existingEmulator() is null there is nothing to
        // shut down.
        if (TrainEmu::existingEmulator() != nullptr) TrainEmu::shutdown();
        // The red-light test ends with the cab signal still emulated, while the sensor-switch test
        // requires each emulation to be off when it begins.
        sensors::setEmulation(false);
        UiFixture::TearDown();
    }
    /// The lines of a menu as they read, in UTF-8.
    static std::vector<std::string> lines(const ui::CUIScreen& menu) {
        std::vector<std::string> titles;
        // Hidden items are skipped, so an index in the result is the line's position on the
        // screen, which choose() turns into a digit key. It can differ from the index in items().
        for (const auto& item : menu.items())
            if (item->isVisible()) titles.push_back(toUtf8(item->getTitle()));
        return titles;
    }
    /// Chooses the line of that title (UTF-8) by its number, as the driver does, in the current menu.
    static void choose(std::string_view title) {
        // Titles are matched by their beginning, so "Красный" finds the line whether it reads
        // ":вкл" or ":выкл"; the first match wins. "Эмул.светофора" stands third in the emulation
        // menu, so n is 2 and the key is Digit1 + 2, Digit3.
        const std::vector<std::string> shown = lines(*ui().current());
        for (std::size_t n = 0; n < shown.size(); ++n)
            if (shown[n].starts_with(title)) {
                // Only the digits 1 to 9 choose a line, so n may be 8 at most. A failed assertion
                // leaves choose() alone; the calling test goes on in the menu it was in.
                ASSERT_LT(n, 9u);
                press(static_cast<Key>(static_cast<int>(Key::Digit1) + static_cast<int>(n)));
                return;
            }
        FAIL() << "no line " << title << " in " << toUtf8(ui().current()->getTitle());
    }
    // The user interface is given this screen's address in SetUp; as a member of the fixture it is
    // still there throughout TearDown.
    kelvo::test::ProbeScreen home{"Home"};
};

TEST_F(Emulation, TheMenuReadsLikeItsTableAndTheCabSignalMenuHasNoCouplingLineOnASingleTrain) {
    ui::CUIMenu debug("Отладка"_cp);
    ui::createEmulationMenu(debug);
    ASSERT_EQ(debug.items().size(), 1u);
    ui::CUIScreen& emulation = *debug.items().front();
    EXPECT_EQ(toUtf8(emulation.getTitle()), "Эмуляция");
    EXPECT_EQ(emulation.getMask(), 32) << "service mode only";
    EXPECT_EQ(lines(emulation),
              (std::vector<std::string>{"Эмулятор:выкл", "Эмул. скор.", "Эмул.светофора", "Эму напряж:выкл",
                                        "Эму линий:выкл", "Эму давл:выкл", "Настр.эмулятора", "Эмул. БХВ:выкл"}));
    // Index 2 is "Эмул.светофора", the third title of the list above.
    ui::CUIScreen& alsn = *emulation.items()[2];
    EXPECT_EQ(lines(alsn), (std::vector<std::string>{"Эмуляция:выкл", "Зеленый:выкл", "Кр-желт:выкл", "Желтый:выкл",
                                                     "Белый:выкл", "Красный:выкл"}));
}

// The light travels the whole way: key, menu line, emulated sensor,
// controller::Neighbours::light(), logic step. The rest of the world is faked, so the test sets
// speed and mode itself and counts the brakings.
TEST_F(Emulation, ARedLightChosenInTheMenuReachesTheSensorAndBrakesAMovingTrainToAStop) {
    // The controller's logic on a locomotive of the test's own, but with the system's cab signal.
    struct SystemSignal : kelvo::test::FakeLogicWorld {
        // Going past the fake's own light to the base class is what lets a choice in the menu
        // reach the logic.
        Light light() override { return controller::Neighbours::light(); }
    } world;
    // The text must be parsed before the two read calls, which take the controller's values from
    // the settings; the logic is built after them.
    kernel::mainSettings().parse("[controller]\r\nCheckMashinistInterrupt = on\r\nCheckLowTM = on\r\n");
    controller::readSettings();
    controller::readBrakeSettings();
    world.autoDrive = true;
    world.mode = 0;
    world.speed = 10.0;
    controller::ControllerLogic logic(world);

    ui::CUIMenu debug("Отладка"_cp);
    ui::createEmulationMenu(debug);
    ui().setCurrent(&debug);
    // Each choice works on the menu that the one before it opened: the debugging menu, the
    // emulation menu, then the cab-signal menu. The first and third share a title but are
    // different lines.
    choose("Эмуляция");
    choose("Эмул.светофора");
    choose("Эмуляция");
    EXPECT_TRUE(sensors::alsn::isEmulation());
    EXPECT_EQ(sensors::alsn::light(), sensors::alsn::Green) << "emulation starts under green";
    // A step under green must not brake, so the single braking counted later can only come from
    // the change to red.
    os::delay(1.0);
    logic.step();
    EXPECT_EQ(world.extrimBrakings, 0);

    choose("Красный");
    EXPECT_EQ(sensors::alsn::light(), sensors::alsn::Red);
    // The lights exclude each other: choosing red also turned off the green that emulation began
    // with.
    EXPECT_EQ(lines(*ui().current()), (std::vector<std::string>{"Эмуляция:вкл", "Зеленый:выкл", "Кр-желт:выкл",
                                                                "Желтый:выкл", "Белый:выкл", "Красный:вкл"}));
    os::delay(1.0);
    logic.step();
    EXPECT_EQ(world.extrimBrakings, 1);
    EXPECT_TRUE(world.played(ui::Sound::ToStop));
}

TEST_F(Emulation, ALightIsSetOnlyWhileTheCabSignalIsEmulated) {
    const Light device = sensors::alsn::light();
    // The refused light must differ from the device's own, or the unchanged reading below would
    // prove nothing.
    ASSERT_NE(device, sensors::alsn::White);
    EXPECT_FALSE(ui::switchAlsnLight(sensors::alsn::White, true));
    EXPECT_EQ(sensors::alsn::light(), device) << "the device's light stands without emulation";
    ASSERT_TRUE(ui::switchAlsnEmulation(true));
    EXPECT_TRUE(ui::switchAlsnLight(sensors::alsn::White, true));
    // Emulation starts under green, so green is the light before white.
    EXPECT_EQ(sensors::alsn::light_previous(), sensors::alsn::Green);
    // Choosing the light that already shows changes nothing, not even the light before it.
    EXPECT_TRUE(ui::switchAlsnLight(sensors::alsn::White, true));
    // Had the repeated choice counted as a change, the previous light would now be white.
    EXPECT_EQ(sensors::alsn::light_previous(), sensors::alsn::Green);
    // With false the call only asks whether yellow shows; white does, so the answer is false and
    // nothing changes.
    EXPECT_FALSE(ui::switchAlsnLight(sensors::alsn::Yellow, false));
    EXPECT_FALSE(ui::switchAlsnEmulation(true));
}

TEST_F(Emulation, TheSensorSwitchesFlipTheirSensorsEmulationEach) {
    const struct {
        const char* name;
        // With true the function flips the switch and returns the new state; with false it only
        // returns the state.
        bool (*flip)(bool);
        bool (*emulated)();
    } cases[] = {
        {"voltage", ui::switchVoltageEmulation, sensors::voltage::isEmulation},
        {"lines", ui::switchLineEmulation, sensors::misc::isEmulation},
        {"pressure", ui::switchPressureEmulation, sensors::pressure::isEmulation},
        {"cab signal", ui::switchAlsnEmulation, sensors::alsn::isEmulation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.flip(false));
        EXPECT_TRUE(c.flip(true));
        for (const auto& other : cases) {
            // Rows are told apart by address; while one emulation is on, the other three must be
            // off.
            if (&other != &c) {
                EXPECT_FALSE(other.emulated()) << other.name;
            }
        }
        // The second flip restores the off state that the next row's check relies on.
        EXPECT_FALSE(c.flip(true));
        EXPECT_FALSE(c.emulated());
    }
}

TEST_F(Emulation, TheEmulatorRunsOnlyWhileItIsOnAndTheStandFlagTakesItAlong) {
    TrainEmu::init();  // as the start-up does: running, inactive off the stand
    TrainEmu::CTrainEmulator& emulator = TrainEmu::trainEmulator();
    ASSERT_FALSE(ui::switchEmulator(false));

    EXPECT_TRUE(ui::switchEmulator(true));
    EXPECT_TRUE(TrainEmu::isActive());
    EXPECT_TRUE(sensors::pressure::isEmulation()) << "the sensors show the emulator's train";
    EXPECT_FALSE(emulator.isSuspended());
    emulator.onTrainChanged(4.0e6);
    emulator.setV(10.0);
    os::delay(2.0);
    const double x = emulator.getX();
    EXPECT_GT(x, 0.0) << "it integrates while on";

    EXPECT_FALSE(ui::switchEmulator(true));
    EXPECT_TRUE(emulator.isSuspended());
    EXPECT_FALSE(TrainEmu::isActive());
    EXPECT_FALSE(sensors::pressure::isEmulation());
    os::delay(2.0);
    // The comparison is exact because a parked thread takes no step at all; the speed was never
    // set back to zero, so a single step would move x.
    EXPECT_EQ(emulator.getX(), x) << "parked";

    // The stand flag is stored with the controller settings, and the emulator follows it.
    ASSERT_FALSE(kernel::isStand());
    EXPECT_TRUE(ui::switchStandMode(true));
    EXPECT_TRUE(kernel::isStand());
    EXPECT_TRUE(emulator.isActive());
    EXPECT_FALSE(emulator.isSuspended());
    // The default is the opposite of the expected value, here and below, so a key that was never
    // written fails the test.
    EXPECT_TRUE(kernel::mainSettings().getBool("controller", "SimulatorMode", false));
    EXPECT_FALSE(ui::switchStandMode(true));
    EXPECT_FALSE(emulator.isActive());
    EXPECT_FALSE(kernel::mainSettings().getBool("controller", "SimulatorMode", true));

    // Off the stand with the emulator switched on by hand, leaving the stand finds them in step and stops nothing.
    EXPECT_TRUE(ui::switchEmulator(true));
    // The flag goes on while the emulator already runs; merely flipping the emulator along with it
    // would turn it off.
    EXPECT_TRUE(ui::switchStandMode(true));
    EXPECT_TRUE(emulator.isActive());
}

TEST_F(Emulation, TheJournalLineSwitchesTheJournalsMenuSwitch) {
    ASSERT_FALSE(ui::switchJournal(false));
    EXPECT_TRUE(ui::switchJournal(true));
    EXPECT_TRUE(jou::isSwitchOn()) << "on also without DEBUG.ini, where the journal itself stays off";
    EXPECT_FALSE(ui::switchJournal(true));
    EXPECT_FALSE(jou::isSwitchOn());
}

TEST_F(Emulation, EveryCheckIsOnAtStartAndTheStoredOnesAreWrittenWithTheControllerSettings) {
    const struct {
        Check check;
        const char* key;  // of section "controller"; null for a switch that is never stored
    } cases[] = {
        {Check::CircuitOutputs, nullptr},
        {Check::WheelSlip, "CheckWheelspin"},
        {Check::LowBrakePipe, "CheckLowTM"},
        {Check::BrakePipeSignal, nullptr},
        {Check::PretripTest, nullptr},
        {Check::GeneralProtection, nullptr},
        {Check::EquipmentFailure, nullptr},
        {Check::Bdu39Failure, nullptr},
        {Check::DriverIntervention, "CheckMashinistInterrupt"},
        {Check::LocoReady, nullptr},
        {Check::BrakeUnitFailure, nullptr},
        {Check::MotorsOff, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.check));
        // Asked before any flip, this shows the check's state at the start.
        EXPECT_TRUE(ui::switchCheck(c.check, false));
        EXPECT_FALSE(ui::switchCheck(c.check, true));
        EXPECT_FALSE(ui::switchCheck(c.check, false));
        if (c.key != nullptr) {
            EXPECT_FALSE(kernel::mainSettings().getBool("controller", c.key, true));
        }
        // Each check is turned on again, since the next test takes its first flip to mean off.
        EXPECT_TRUE(ui::switchCheck(c.check, true));
        if (c.key != nullptr) {
            EXPECT_TRUE(kernel::mainSettings().getBool("controller", c.key, false));
        }
    }
}

// Each call flips a check from on to off, and the effect is read where the program reads it, not
// from the returned state.
TEST_F(Emulation, EachCheckLineSwitchesWhatItsReadersTest) {
    ui::switchCheck(Check::CircuitOutputs, true);
    EXPECT_FALSE(controller::isRealMode()) << "the control devices count as connected";
    ui::switchCheck(Check::WheelSlip, true);
    EXPECT_FALSE(controller::isCheckWheelspin());
    ui::switchCheck(Check::LowBrakePipe, true);
    EXPECT_FALSE(controller::isCheckLowTM());

    // The driver events and the controller read one flag per line.
    ui::switchCheck(Check::BrakePipeSignal, true);
    EXPECT_FALSE(checks::tmSignal());
    EXPECT_FALSE(controller::serviceSwitches().brakeLineSignal);
    ui::switchCheck(Check::Bdu39Failure, true);
    EXPECT_FALSE(checks::bduFault());
    EXPECT_FALSE(controller::serviceSwitches().bduFault);
    ui::switchCheck(Check::DriverIntervention, true);
    EXPECT_FALSE(checks::driverIntervention());
    // This check reaches the controller through its stored setting, not through serviceSwitches()
    // like the two before it.
    EXPECT_FALSE(controller::isCheckMashinistInterrupt());

    ui::switchCheck(Check::PretripTest, true);
    EXPECT_FALSE(controller::serviceSwitches().pretripTest);
    ui::switchCheck(Check::BrakeUnitFailure, true);
    EXPECT_FALSE(controller::serviceSwitches().pneumoBrakeFault);
    // This check was not flipped, so it must still be on among its switched-off neighbours.
    EXPECT_TRUE(controller::serviceSwitches().generalProtection) << "each line switches its own check only";
}

}  // namespace
