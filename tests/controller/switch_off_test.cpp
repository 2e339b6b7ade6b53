// Every way in which automatic driving of a single locomotive goes off, driven through the driving logic and the
// main controller together: the causes that the logic's search finds, the stop at a restrictive light, braking to a
// stop, the loss of the control circuits, the critical errors of the device drivers and the causes reported by the
// locomotive control system. Each row sees the driver's text, the sounds and what became of traction.
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "controller/core/service_switches.h"
#include "controller/logic/controller_logic.h"
#include "controller/process/controller.h"
#include "controller/settings/brake_settings.h"
#include "controller/settings/controller_settings.h"
#include "fake_logic_world.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "support/fixture.h"

namespace {

using kelvo::test::FakeLogicWorld;
using Sound = ui::Sound;

/// The logic's world with the main controller behind it: what the logic switches off, brakes or asks about
/// automatic driving reaches the real controller and its core.
class Locomotive : public FakeLogicWorld {
public:
    Locomotive() : main(0, 0, *this) {}

    bool isAuto() override { return main.core().isAutoFlag(); }
    bool isShuntingMode() override { return main.core().isShuntingMode(); }
    bool isExtrimBraking() override { return main.core().isExtrimBraking() != 0; }
    void extrimBraking() override { main.extrim_braking(); }
    // As the facade does: the controller's switch-off, announced.
    void switchOff(bool keepTraction) override { main.switchOffAndAnnounce(keepTraction); }

    controller::Controller main;
};

enum class Traction { Off, Reset };

struct Row {
    const char* what;
    std::function<void(Locomotive&)> cause;
    double seconds;  // of logic steps after the cause; 0: the cause acts at once
    std::string_view caption;
    std::string_view text;  // empty: no popup announces it
    std::vector<Sound> sounds;
    Traction traction = Traction::Off;
    double speed = 15.0;  // m/s before the cause
};

constexpr std::string_view kOff = "откл управления!"_cp;
constexpr std::string_view kDriverError = "откл. автоведения!"_cp;

class SwitchOff : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        kernel::mainSettings().parse("[controller]\r\nCheckMashinistInterrupt = on\r\nCheckLowTM = on\r\n");
        controller::readSettings();
        controller::readBrakeSettings();
    }

    void drive(const Row& row) {
        SCOPED_TRACE(row.what);
        Locomotive loco;
        loco.mode = 0;  // popups shown
        loco.speed = row.speed;
        controller::ControllerLogic logic(loco);
        loco.main.core().setShuntingMode(false);
        loco.main.core().setAuto(true);
        // One step of driving first, so that the start of movement is announced before the cause.
        os::delay(1.0);
        logic.step();
        ASSERT_TRUE(loco.main.core().isAutoFlag());
        loco.forget();
        loco.tractionTasks.clear();

        row.cause(loco);
        for (double t = 0.0; t < row.seconds; t += 1.0) {
            os::delay(1.0);
            logic.step();
        }

        EXPECT_FALSE(loco.main.core().isAutoFlag());
        if (row.text.empty()) {
            EXPECT_TRUE(loco.popups.empty());
        } else {
            ASSERT_FALSE(loco.popups.empty());
            EXPECT_EQ(loco.popups.back().caption, row.caption);
            EXPECT_EQ(loco.popups.back().text, row.text);
        }
        ASSERT_GE(loco.sounds.size(), row.sounds.size());
        EXPECT_EQ(std::vector<Sound>(loco.sounds.end() - static_cast<long>(row.sounds.size()), loco.sounds.end()),
                  row.sounds);
        if (row.traction == Traction::Off) {
            // The traction device's task of speed 0: force limit 1000 kN, operation 0, current limit 1200 A.
            ASSERT_EQ(loco.tractionTasks.size(), 1u);
            EXPECT_EQ(loco.tractionTasks[0].speed, 0.0);
            EXPECT_EQ(loco.tractionTasks[0].forceLimit, 1.0e6);
            EXPECT_EQ(loco.tractionTasks[0].op, 0);
            EXPECT_EQ(loco.tractionTasks[0].currentLimit, 1200.0);
        } else {
            // Braking to a stop keeps the task but resets traction and applies the emergency step.
            EXPECT_TRUE(loco.tractionTasks.empty());
            EXPECT_EQ(loco.tractionResets, 1);
            ASSERT_EQ(loco.pneumoCommands.size(), 1u);
            EXPECT_EQ(loco.pneumoCommands[0].kind, condevs::PneumoCmd::Step);
        }
    }
};

TEST_F(SwitchOff, EveryCauseOfASingleLocomotiveShowsItsTextPlaysItsSoundAndTakesTractionOff) {
    // Sound numbers: 575 automatic driving off, 576 attention, 608 to stop, 612 driver intervention, 615 brake-line
    // signal, 616 low brake-line pressure, 617 no cab signal, 619 circuits off, 563 brake unit fault.
    const Sound off = Sound::AutoDriveAdvisory;
    const Row rows[] = {
        // The logic's cause search.
        {"driver intervention",
         [](Locomotive& l) { l.intervention = true; },
         1.0,
         kOff,
         "вмеш. машиниста управл. тягой"_cp,
         {Sound::DriverIntervention, off}},
        {"brake valve at lap",
         [](Locomotive& l) { l.valve = sensors::kkm::Lap; },
         1.0,
         kOff,
         "срабатывание ККМ"_cp,
         {Sound::Attention, off}},
        {"main breaker", [](Locomotive& l) { l.gv = true; }, 1.0, kOff, "срабатывание ГВ"_cp, {Sound::Attention, off}},
        {"speed handle off zero after four warnings",
         [](Locomotive& l) { l.zeroSpeed = false; },
         76.0,
         kOff,
         "установите задатчик скорости в 0"_cp,
         {Sound::Attention, off}},
        {"traction controller not at maximum",
         [](Locomotive& l) { l.maxTraction = false; },
         1.0,
         kOff,
         "установите контроллер в максимум"_cp,
         {Sound::Attention, off}},
        {"brake-line signal",
         [](Locomotive& l) { l.tm = true; },
         1.0,
         kOff,
         "срабатывание ТМ"_cp,
         {Sound::BrakeLineSignal, off}},
        {"low brake-line pressure for 2 s",
         [](Locomotive& l) { l.plinValue = 190000.0; },
         3.0,
         kOff,
         "низкое давление ТМдавление ТМ"_cp,
         {Sound::LowBrakeLinePressure, off}},
        {"pneumatic brake unit failure for 2 s",
         [](Locomotive& l) { l.pneumoFailure = true; },
         3.0,
         kOff,
         "сбой пневм. тормоза"_cp,
         {Sound::Attention, off}},
        {"control devices disconnected",
         [](Locomotive& l) { l.connected = false; },
         1.0,
         kOff,
         "отключение цепей"_cp,
         {Sound::CircuitsOff, off}},
        {"cartridge out after four warnings",
         [](Locomotive& l) { l.sectionInUse = -1; },
         50.0,
         kOff,
         "отсутствует картридж"_cp,
         {Sound::Attention, off}},
        {"no cab-signal code for 2 s",
         [](Locomotive& l) { l.signal = sensors::alsn::NoCode; },
         3.0,
         kOff,
         "не работает АЛСН"_cp,
         {Sound::NoCabSignal, off}},
        {"shunting mode",
         [](Locomotive& l) { l.main.core().setShuntingMode(true); },
         1.0,
         kOff,
         "маневровый режим"_cp,
         {Sound::Attention, off}},
        {"pre-trip test needed",
         [](Locomotive& l) { l.pretripNeeded = true; },
         1.0,
         kOff,
         "запрет автоведения"_cp,
         {Sound::Attention, off}},
        {"stopped at a red-yellow light",
         [](Locomotive& l) {
             l.speed = 0.0;
             l.signal = sensors::alsn::RedYellow;
         },
         1.0,
         {},
         {},
         {off},
         Traction::Off,
         0.0},
        {"red light while moving: braking to a stop",
         [](Locomotive& l) { l.signal = sensors::alsn::Red; },
         1.0,
         "Внимание!"_cp,
         "Торможение до останова"_cp,
         {Sound::ToStop, off},
         Traction::Reset},

        // The control circuits.
        {"circuits lost",
         [](Locomotive& l) { l.main.onConnect(false); },
         0.0,
         "Откл. автоведения!"_cp,
         " отключены & цепи управления"_cp,
         {Sound::CircuitsOff}},

        // Critical errors of the device drivers.
        {"driver error 2",
         [](Locomotive& l) { l.main.evDriverCriticalError(2, ""); },
         0.0,
         kDriverError,
         "отсутствует картридж"_cp,
         {}},
        {"driver error 3",
         [](Locomotive& l) { l.main.evDriverCriticalError(3, ""); },
         0.0,
         kDriverError,
         "выключены цепи"_cp,
         {}},
        {"driver error 7",
         [](Locomotive& l) { l.main.evDriverCriticalError(7, ""); },
         0.0,
         kDriverError,
         "неисправность БДУ"_cp,
         {Sound::BduFault}},
        {"driver error 12",
         [](Locomotive& l) { l.main.evDriverCriticalError(12, ""); },
         0.0,
         kDriverError,
         "изменилась секция"_cp,
         {}},
        {"driver error 13",
         [](Locomotive& l) { l.main.evDriverCriticalError(13, ""); },
         0.0,
         kDriverError,
         "нет связи с СУЛ"_cp,
         {Sound::Attention}},
        {"driver error 14",
         [](Locomotive& l) { l.main.evDriverCriticalError(14, ""); },
         0.0,
         kDriverError,
         "вмеш. машиниста (ПТ)"_cp,
         {Sound::DriverIntervention}},
        {"driver error without a text",
         [](Locomotive& l) { l.main.evDriverCriticalError(15, ""); },
         0.0,
         kDriverError,
         "неизвестная причина"_cp,
         {}},

        // Causes that the locomotive control system reports.
        {"control system: contact-line voltage",
         [](Locomotive& l) { l.main.evDriverOffCause(1); },
         0.0,
         kOff,
         " падение конт. сети"_cp,
         {Sound::Attention, off}},
        {"control system: converter",
         [](Locomotive& l) { l.main.evDriverOffCause(3); },
         0.0,
         kOff,
         " срабатывание ВИП"_cp,
         {Sound::Attention, off}},
        {"control system: high-speed breaker",
         [](Locomotive& l) { l.main.evDriverOffCause(4); },
         0.0,
         kOff,
         " срабатывание ВУВ"_cp,
         {Sound::Attention, off}},
        {"control system: protection",
         [](Locomotive& l) { l.main.evDriverOffCause(16); },
         0.0,
         kOff,
         " общ. сигнал защит"_cp,
         {Sound::Attention, off}},
        {"control system: equipment",
         [](Locomotive& l) { l.main.evDriverOffCause(17); },
         0.0,
         kOff,
         " отказ оборудования"_cp,
         {Sound::Attention, off}},
        {"control system: not ready",
         [](Locomotive& l) { l.main.evDriverOffCause(20); },
         0.0,
         kOff,
         " лок. не готов к АВ"_cp,
         {Sound::Attention, off}},
        {"control system: safety device",
         [](Locomotive& l) { l.main.evDriverOffCause(22); },
         0.0,
         kOff,
         " вмеш. приб. безопаст."_cp,
         {Sound::Attention, off}},
        {"control system: motor off",
         [](Locomotive& l) { l.main.evDriverOffCause(26); },
         0.0,
         kOff,
         " отключен двигатель"_cp,
         {Sound::Attention, off}},
        {"control system: a code beyond the table",
         [](Locomotive& l) { l.main.evDriverOffCause(29); },
         0.0,
         kOff,
         " неизвестная причина"_cp,
         {Sound::Attention, off}},
    };
    for (const Row& row : rows) drive(row);
}

}  // namespace
