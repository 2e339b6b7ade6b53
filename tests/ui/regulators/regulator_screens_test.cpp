// The manual test screens: the section guard, the set-point keys and what reaches the control system, the end of a
// request after its zero command, the two regulator screens' edits and texts, the sand test's bytes, the pneumatic
// test's commands and the menu.
#include <functional>

#include <gtest/gtest.h>

#include "brake/electro/test_recup.h"
#include "brake/rbr_inputs.h"
#include "brake/regulator/rbr_regulator.h"
#include "condevs/regulator/motor_tables.h"
#include "condevs/regulator/traction_regulator.h"
#include "facades/condevs.h"
#include "ui/regulators/force_regul_screens.h"
#include "ui/regulators/manual_traction_screen.h"
#include "ui/regulators/pneumo_test_screen.h"
#include "ui/regulators/recup_regul_screen.h"
#include "ui/regulators/regulator_fixture.h"
#include "ui/regulators/regulator_menu.h"
#include "ui/regulators/sand_test_screen.h"

namespace {

using driver::CVORACmdExch;
using kelvo::test::Bytes;
using ui::Key;
using RegulatorScreens = kelvo::test::RegulatorScreenFixture;

/// The command records a screen's keys put on the wire while the exchange steps, taking each as it goes out.
class RegulatorExchange : public RegulatorScreens {
protected:
    /// Steps the exchange for a while and collects the records that differ from the one before; twice a second
    /// `pass` does what a step of the user-interface task does.
    std::vector<Bytes> exchangeRun(double seconds, const std::function<void()>& pass) {
        std::vector<Bytes> records;
        for (double t = 0.0; t < seconds; t += CVORACmdExch::kPeriod) {
            // t grows by repeated additions of the period, so its tenths may fall a little short;
            // adding 0.5 before the cast rounds them. At t = 0.49999, 4.9999 + 0.5 gives 5 and
            // `pass` runs, where plain truncation would give 4 and skip it.
            if (static_cast<int>(t * 10.0 + 0.5) % 5 == 0) pass();
            const Bytes sent = step();
            if (sent.empty()) continue;
            // Byte 0 is the command and byte 5 the counter that the answer echoes. A record that
            // repeats both is a resend, not a new command, and is left out. The list starts empty
            // on each call, so the first record of a run is kept even when it repeats the last one
            // of the run before.
            if (records.empty() || sent[0] != records.back()[0] || sent[5] != records.back()[5])
                records.push_back(sent);
            // Repeats are answered too, not just the collected records, so that the exchange does
            // not run into a missing answer while the test goes on.
            take(sent);
        }
        return records;
    }
    /// The same, with the task showing the screen.
    std::vector<Bytes> run(ui::CUIPaintWM& screen, double seconds) {
        // The text is thrown away: painting is called for its effect, since the regulator screens
        // take their steps inside getText(). stepKept() comes first, so work the interface keeps
        // for a screen advances as well.
        return exchangeRun(seconds, [&] {
            ui().stepKept();
            screen.getText();
        });
    }
    /// The records end with the sand test's zero command, then the close of the request.
    static void expectZeroTestThenClose(const std::vector<Bytes>& records) {
        // The check guards the index size() - 2 below. Being an ASSERT in a helper, it leaves just
        // this helper when it fails; the calling test runs on.
        ASSERT_GE(records.size(), 2u);
        EXPECT_EQ(records.back()[0], CVORACmdExch::kLeaveAuto);
        const Bytes& zero = records[records.size() - 2];
        EXPECT_EQ(zero[0], CVORACmdExch::kTest);
        EXPECT_EQ(zero[1], 0);
        EXPECT_EQ(zero[2], 0);
    }
};

TEST_F(RegulatorScreens, WithNoSectionTheGuardedScreensShowOnlyThatAndSendNothing) {
    // The fixture's SetUp has set section 1, so the undefined section must be set again here,
    // before the screens are painted.
    driver::SectionState::instance().setSection(driver::SectionState::kUndefined);
    ui::CUiManualAnalogTraction manual("m", true);
    ui::CRecupRegulCtrl recup("r");
    ui::CTractionRegulCtrl traction("t");
    ui::CRecupRegulatorCtrl test("t2");
    press(traction, 2);  // a run that would renew the traction task at every paint
    for (ui::CUIPaintWM* screen : std::initializer_list<ui::CUIPaintWM*>{&manual, &recup, &traction, &test})
        EXPECT_EQ(utf8(screen->getText()), "СЕКЦИЯ НЕ ОПРЕДЕЛЕНА");
    ui::CScrPneumoTest pneumo("p", 107);
    EXPECT_EQ(pneumo.getText(), lang::getString(108));
    // Real mode is left on at the end; the next test's SetUp turns it off again before it builds
    // its screens.
    controller::setRealMode(true);  // and no relay group closed
    EXPECT_EQ(pneumo.getText(), "DICOINNECTED (K9)");
}

// The set-points stop at their ends instead of wrapping: three presses of 4 from 100 A stay at 0,
// and ten presses of 5 stop at 900 A. The same digits edit other values in the two modes, so the
// order of the mode keys decides what the later presses mean.
TEST_F(RegulatorScreens, ManualTractionStepsItsSetPointsWithinTheirRangesAndEditingOneModeZeroesTheOther) {
    ui::CUiManualAnalogTraction screen("m", true);
    // (digit keys in traction mode, current, stage)
    press(screen, 5);
    EXPECT_EQ(screen.tractionCurrent(), 100);
    for (int digit : {4, 4, 4}) press(screen, digit);
    EXPECT_EQ(screen.tractionCurrent(), 0);
    for (int i = 0; i < 10; ++i) press(screen, 5);
    EXPECT_EQ(screen.tractionCurrent(), 900);
    for (int i = 0; i < 4; ++i) press(screen, 8);
    EXPECT_EQ(screen.stage(), 3);
    press(screen, 7);
    EXPECT_EQ(screen.stage(), 2);
    EXPECT_EQ(screen.recupArmature(), 0) << "a traction edit zeroes the recuperation values";

    press(screen, Key::Back2);
    ASSERT_FALSE(screen.tractionMode());
    // In recuperation mode digit 4 raises the speed. This first edit also clears the 900 A and
    // stage 2 left from the traction part above.
    press(screen, 4);
    EXPECT_EQ(screen.tractionCurrent(), 0);
    EXPECT_EQ(screen.stage(), 0);
    for (int i = 0; i < 6; ++i) press(screen, 4);
    EXPECT_EQ(screen.recupSpeed(), 120);
    press(screen, 3);
    EXPECT_EQ(screen.recupSpeed(), 110);
    // From 110 km/h in steps of 10, eleven presses reach 0 and the twelfth must hold there.
    for (int i = 0; i < 12; ++i) press(screen, 3);
    EXPECT_EQ(screen.recupSpeed(), 0);
    // The armature and field values start from 0 here because the traction edits cleared them; one
    // press of each key then gives 50.
    press(screen, 6);
    press(screen, 8);
    EXPECT_EQ(screen.recupArmature(), 50);
    EXPECT_EQ(screen.recupField(), 50);
    press(screen, Key::Enter2);
    EXPECT_TRUE(screen.tractionMode());
}

TEST_F(RegulatorExchange, ManualTractionSendsItsCurrentAtOnceAndClosesTheRequestOnDigit2) {
    reachReady();
    ui::CUiManualAnalogTraction screen("m", true);
    // Both keys come before confirmAutomatic(), which needs an open request and a staged command:
    // its second exchange step must already carry the request for the automatic mode.
    press(screen, 1);
    press(screen, 5);
    confirmAutomatic();
    std::vector<Bytes> records = run(screen, 0.5);
    ASSERT_FALSE(records.empty());
    // 100 A, stage 0, 120 km/h.
    EXPECT_EQ(records.front()[0], CVORACmdExch::kTraction);
    // Currents travel low byte first: 100 A is byte 1 = 100 and byte 2 = 0, and 150 A would be 150
    // and 0. The higher byte matters from 256 up, as with 300 = 44 + 1 * 256.
    EXPECT_EQ(records.front()[1] | records.front()[2] << 8, 100);
    EXPECT_EQ(records.front()[3], 0);
    EXPECT_EQ(records.front()[6], 120);
    press(screen, 2);
    records = run(screen, 0.5);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back()[0], CVORACmdExch::kLeaveAuto);
    EXPECT_NE(lines(screen).at(4).find("вкл."), std::string::npos);
}

TEST_F(RegulatorExchange, RecuperationDigit0SendsTheZerosBeforeTheRequestCloses) {
    reachReady();
    ui::CUiManualAnalogTraction screen("m", false);
    press(screen, 9);  // the edited 150 A / 250 A at 0 km/h
    confirmAutomatic();
    std::vector<Bytes> records = run(screen, 0.3);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back()[0], CVORACmdExch::kRecuperation);
    press(screen, 0);
    // The run lasts a whole answer timeout, so the zero command and the close after it both have
    // time to go out and be answered.
    records = run(screen, CVORACmdExch::kAnswerTimeout);
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records.back()[0], CVORACmdExch::kLeaveAuto) << "the request closes within 3 s";
    // The order is the point of the test: the close must be last and the zero current directly
    // before it, so the last two records are checked and earlier ones may vary.
    const Bytes& beforeClose = records[records.size() - 2];
    EXPECT_EQ(beforeClose[0], CVORACmdExch::kRecuperation) << "the zero reaches the control system first";
    EXPECT_EQ(beforeClose[1] | beforeClose[2] << 8, 0);
}

TEST_F(RegulatorScreens, TheRecuperationRegulatorSharesTheForceOverEveryMotorAndEndsItsRunWithTheRequest) {
    // The force is given in kN for the whole train and returned in N for one motor, with four
    // motors to a section: 500 kN over 2 sections is 500000 / 8 = 62500 N, and 100 kN over 1
    // section is 100000 / 4 = 25000 N. With no sections the result is an empty optional, so
    // callers must check it before they dereference it.
    EXPECT_DOUBLE_EQ(*ui::CRecupRegulCtrl::perMotorForce(500.0, 2), 62500.0);
    EXPECT_DOUBLE_EQ(*ui::CRecupRegulCtrl::perMotorForce(100.0, 1), 25000.0);
    EXPECT_FALSE(ui::CRecupRegulCtrl::perMotorForce(500.0, 0)) << "no step without a section count";

    ui::CRecupRegulCtrl screen("r");
    // More presses than needed show that this screen's values stop at 0 and 120 km/h, and at 0 and
    // 500 kN. The traction regulator's screen wraps instead.
    for (int i = 0; i < 70; ++i) press(screen, 4);
    EXPECT_DOUBLE_EQ(screen.editedSpeed(), 120.0);
    for (int i = 0; i < 30; ++i) press(screen, 5);
    EXPECT_DOUBLE_EQ(screen.editedSpeed(), 0.0);
    press(screen, 8);
    EXPECT_DOUBLE_EQ(screen.editedForce(), 500.0);
    for (int i = 0; i < 6; ++i) press(screen, 7);
    EXPECT_DOUBLE_EQ(screen.editedForce(), 0.0);
    EXPECT_EQ(lines(screen).at(2), "V: 0 / 0.0 ");
    // (the key that ends the run)
    for (Key end : {Key::Digit0, Key::Back2, Key::Enter2, Key::Digit9}) {
        // The run is started anew for each key, so that every key is shown to end a running one by
        // itself.
        press(screen, 2);
        ASSERT_TRUE(screen.running());
        press(screen, end);
        EXPECT_FALSE(screen.running()) << static_cast<int>(end);
    }
}

/// The regulator's measurements as the test sets them, on the program's clock that paces the screen.
struct ClockedRbrInputs : kelvo::test::FakeRbrInputs {
    // The screen paces its steps by os::time(). The regulator must read the same clock, or the
    // time between its steps would not match the steps it is given.
    double now() override { return os::time(); }
};

TEST_F(RegulatorExchange, TheRecuperationRegulatorSendsThePairItLowersAndNothingOnceTheRunEnds) {
    ClockedRbrInputs in;
    in.dir = directory().string();
    in.speed = 50.0 / 3.6;
    in.ifld = 600.0;
    // A force of the screen's steps and an armature current well inside the regulator's range whose pair brakes a
    // little harder than that force over 2 sections of 4 motors allows.
    double force = 0.0;
    for (double kN = 100.0; kN <= 500.0 && force == 0.0; kN += 100.0) {
        const double perMotor = *ui::CRecupRegulCtrl::perMotorForce(kN, 2);
        // The empty loop is a search: it raises the armature current by 1 A until the pair's force
        // is 1000 N above the share of one motor. For 100 kN that share is 12500 N, so it looks
        // for 13500 N. The loop variable is the measurement itself, so the current found stays in
        // `in.iarm` for the regulator.
        for (in.iarm = 250.0; in.iarm < 800.0 && condevs::IabtoF(in.iarm, in.ifld) < perMotor + 1000.0; ++in.iarm) {
        }
        // A current of 800 means the search ran out, and one below 400 is too near the low end. In
        // both cases the next force is tried; a hit sets `force`, which ends the outer loop before
        // `in.iarm` is overwritten.
        if (in.iarm >= 400.0 && in.iarm < 800.0) force = kN;
    }
    // Without a hit the regulator would have no force to lower, and the checks below would say
    // nothing about it.
    ASSERT_GT(force, 0.0);
    brake::RBR_regulator regulator(in);
    reachReady();
    ui::CRecupRegulCtrl screen("r", regulator);
    for (int i = 0; i < 4; ++i) press(screen, 5);  // 40 km/h, below the present 50
    while (screen.editedForce() > force) press(screen, 7);
    press(screen, 1);
    confirmAutomatic();
    std::vector<Bytes> records = run(screen, 0.3);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back()[0], CVORACmdExch::kRecuperation);
    EXPECT_EQ(records.back()[1] | records.back()[2] << 8, 150) << "digit 1 starts with 150 A and 300 A";
    EXPECT_EQ(records.back()[6] | records.back()[7] << 8, 300);

    // The regulator answers "off" with a changed pair while the force stands above the limit: the pair goes out.
    press(screen, 2);
    records = run(screen, 1.0);
    ASSERT_FALSE(records.empty()) << "the lowered pair reaches the control system";
    EXPECT_EQ(records.back()[0], CVORACmdExch::kRecuperation);
    // The regulator lowers the armature current below the measured one and leaves the field at the
    // measured 600 A, so the pair brakes less.
    EXPECT_LT(records.back()[1] | records.back()[2] << 8, static_cast<int>(in.iarm));
    EXPECT_EQ(records.back()[6] | records.back()[7] << 8, 600);

    // Disabled, the regulator is stepped no more: only the last record repeats.
    const Bytes lowered = records.back();
    // A copy with just Enable cleared keeps the other settings as they were, so a change in what
    // is sent can come from nothing but the disabling.
    brake::RbrSettings off = regulator.settings();
    off.Enable = 0;
    regulator.setSettings(off);
    // run() always collects the first record it sees, so this loop gets the repeated one. Its
    // counter, byte 5, must still be that of the lowered pair: a new command would carry another.
    for (const Bytes& sent : run(screen, 1.0)) {
        EXPECT_EQ(sent[0], lowered[0]);
        EXPECT_EQ(sent[5], lowered[5]) << "no new command";
    }
    // A default-made set replaces the disabled one before the run is stopped, so the silence
    // checked at the end is tied to the end of the run and not to Enable = 0.
    regulator.setSettings({});

    press(screen, 0);
    records = run(screen, 0.5);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back()[0], CVORACmdExch::kLeaveAuto);
    EXPECT_FALSE(screen.running());
    for (const Bytes& sent : run(screen, 1.0))
        EXPECT_EQ(sent[0], CVORACmdExch::kLeaveAuto) << "painted again, the screen feeds the regulator no more";
}

// Digit 2 starts from 150 A and 300 A, whereas digit 9 in the test above sends the edited pair.
TEST_F(RegulatorExchange, RecuperationDigit2OpensTheRequestWithTheStartingCurrents) {
    reachReady();
    ui::CUiManualAnalogTraction screen("m", false);
    press(screen, 2);
    confirmAutomatic();
    const std::vector<Bytes> records = run(screen, 0.3);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back()[0], CVORACmdExch::kRecuperation);
    EXPECT_EQ(records.back()[1] | records.back()[2] << 8, 150);
    EXPECT_EQ(records.back()[6] | records.back()[7] << 8, 300);
}

TEST(RegulatorTexts, AccelerationAndJournalRoom) {
    using ui::regulators::accelerationText;
    using ui::regulators::journalText;
    // (acceleration, text)
    for (const auto& [a, text] : {std::pair{0.0123, "+.0123"}, {-0.0123, "-.0123"}, {0.0, " .0000"}, {60.0, " .0000"}})
        EXPECT_EQ(accelerationText(a), text) << a;
    // The room is shown in units of 1024 bytes: raising the first argument by 10 * 1024 while the
    // second stays the same turns the next case's 0 into 10.
    EXPECT_EQ(journalText(600000 + 10 * 1024, 100000), "   10j");
    EXPECT_EQ(journalText(600000, 100000), "    0j") << "written up to the limit";
    EXPECT_EQ(journalText(100000, 400000), "    0j") << "past it: the room is never negative";
}

// The start values are 4 km/h and 500 kN. Five presses of 3 go 3, 2, 1, 0 and then round to 200.
// The force moves by 50: 500 to 450 on one press of 7, then eleven presses of 8 reach 1000 and the
// twelfth gives 0.
TEST_F(RegulatorScreens, TheTractionRegulatorsEditsWrapAtTheirEnds) {
    ui::CTractionRegulCtrl screen("t");
    for (int i = 0; i < 5; ++i) press(screen, 3);
    EXPECT_DOUBLE_EQ(screen.editedSpeed(), 200.0) << "below 0 the speed wraps to 200";
    press(screen, 4);
    EXPECT_DOUBLE_EQ(screen.editedSpeed(), 0.0);
    press(screen, 7);
    EXPECT_DOUBLE_EQ(screen.editedForce(), 450.0);
    for (int i = 0; i < 12; ++i) press(screen, 8);
    EXPECT_DOUBLE_EQ(screen.editedForce(), 0.0) << "above 1000 the force wraps to 0";
    press(screen, 7);
    EXPECT_DOUBLE_EQ(screen.editedForce(), 1000.0);
    // An edit is written through to the input shared by the regulators, as whole kN.
    EXPECT_EQ(condevs::regulatorDisplay().in_F0.load(), 1000);
}

TEST_F(RegulatorScreens, TheTractionRegulatorsTitleShowsEachPressOfDigit1) {
    ui::CTractionRegulCtrl screen("t");
    std::string digits;
    for (int i = 0; i < 5; ++i) {
        press(screen, 1);
        const std::string title = lines(screen).at(0);
        const std::size_t at = title.find(std::string("РЕГ.ТЯГИ"));
        ASSERT_NE(at, std::string::npos);
        // The press counter is the one character directly before the title's words. It counts
        // modulo 5, so the fifth press shows 0 again.
        digits += title[at - 1];
    }
    EXPECT_EQ(digits, "12340");
    // This press brings the left counter to 1 first; otherwise it would already be 0 and the reset
    // by digit 2 could not be seen.
    press(screen, 1);
    press(screen, 2);
    EXPECT_TRUE(screen.running());
    EXPECT_NE(lines(screen).at(0).find("0" + std::string("РЕГ.ТЯГИ") + "0"), std::string::npos)
        << "digit 2 resets both counters";
}

TEST_F(RegulatorScreens, TheTractionRegulatorsStopEndsTheRunOnceTheDeviceIsFree) {
    ui::CTractionRegulCtrl screen("t");
    press(screen, 2);
    press(screen, 9);
    EXPECT_EQ(screen.countdown(), ui::CTractionRegulCtrl::kStopRenewals);
    // Painting renews the task once a whole step period has passed, so without this wait the next
    // getText() might not step and the run would go on.
    os::delay(ui::CTractionRegulCtrl::kStepPeriod);
    screen.getText();  // the traction device applies no force here: the run ends at this renewal
    EXPECT_FALSE(screen.running());
}

/// The traction device as the screen hands it tasks.
struct TaskedTraction : ui::regulators::TractionDevice {
    struct Task {
        double v, maxForce;
    };
    void operate(double v, double maxForce, int, double) override { tasks.push_back({v, maxForce}); }
    // The device counts as free before its first task and again after a task with zero speed and
    // zero force. A run is thus over for it only when the screen hands it such a stop task.
    bool isFree() override { return tasks.empty() || (tasks.back().v == 0.0 && tasks.back().maxForce == 0.0); }
    std::vector<Task> tasks;
};

TEST_F(RegulatorScreens, TheTractionRegulatorsRunLeftAtOnceEndsTheDevicesTask) {
    for (const Key leave : {Key::Back2, Key::Enter2}) {
        TaskedTraction device;
        ui::CTractionRegulCtrl screen("t", device);
        press(screen, 2);
        os::delay(ui::CTractionRegulCtrl::kStepPeriod);
        screen.getText();
        ASSERT_EQ(device.tasks.size(), 1u);
        // The screen edits km/h and the device takes m/s: 4 km/h is 4 / 3.6 = 1.11 m/s.
        EXPECT_DOUBLE_EQ(device.tasks[0].v, 4.0 / 3.6);
        press(screen, leave);
        EXPECT_FALSE(screen.running());
        // No paint or delay lies between the key and this check, so the stop task must come from
        // the key itself. A screen that has been left is painted no more and could not send it
        // later.
        ASSERT_EQ(device.tasks.size(), 2u) << "a stop task at once";
        EXPECT_DOUBLE_EQ(device.tasks[1].v, 0.0);
        EXPECT_DOUBLE_EQ(device.tasks[1].maxForce, 0.0);
        press(screen, leave);
        EXPECT_EQ(device.tasks.size(), 2u) << "an idle screen leaves the device alone";
    }
}

TEST_F(RegulatorScreens, TheTractionRegulatorShowsTheSharedInputsWhileIdleAndStoresBackTheCodesItLimits) {
    condevs::RegulatorDisplay& shared = condevs::regulatorDisplay();
    TaskedTraction device;
    ui::CTractionRegulCtrl screen("t", device);
    EXPECT_EQ(lines(screen).at(2).substr(0, 5), "V 4.0") << "4 km/h at start";
    EXPECT_EQ(lines(screen).at(3).substr(2, 4), " 500") << "500 kN at start";
    // A regulator's force step writes 200 km/h and its force.
    shared.in_V0 = 200.0;
    shared.in_F0 = 300;
    EXPECT_EQ(lines(screen).at(2).substr(0, 5), "V 200");
    EXPECT_EQ(lines(screen).at(3).substr(2, 4), " 300");
    press(screen, 6);
    // The edit starts from the screen's own 4 km/h, not from the 200 shown from the shared input:
    // 4 + 5 = 9.
    EXPECT_DOUBLE_EQ(shared.in_V0.load(), 9.0) << "an edit writes the edited speed";

    shared.startSec = 150;
    shared.sobrSec = -2;
    // Painting does the limiting, so the shared values are checked after it: 150 is cut to 99 and
    // written back, while the negative code is shown as blank and left as it is.
    EXPECT_EQ(lines(screen).at(7).substr(0, 10), "<1>99  <2>") << "start code limited, the other unset";
    EXPECT_EQ(shared.startSec.load(), 99) << "stored back";
    EXPECT_EQ(shared.sobrSec.load(), -2);
    shared.startSec = 0;
    shared.sobrSec = 0;
}

TEST_F(RegulatorScreens, TheRecuperationTestShowsTheSharedInputsUntilEditedAndHandsTheTaskOver) {
    ui::CRecupRegulatorCtrl screen("t2");
    ASSERT_FALSE(brake::isTestRecupActive());
    EXPECT_EQ(lines(screen).at(3).substr(0, 5), "V 4.0");
    EXPECT_EQ(lines(screen).at(4).substr(2, 4), " 500");
    press(screen, 1);  // nothing
    // The screen's own speed is 200 from the start, although the display shows the shared 4.0.
    // Until the first edit the two differ; the edit makes the display follow the screen's value,
    // and one press up from 200 wraps to 0.
    EXPECT_DOUBLE_EQ(screen.editedSpeed(), 200.0);
    press(screen, 4);
    EXPECT_DOUBLE_EQ(screen.editedSpeed(), 0.0);
    EXPECT_EQ(lines(screen).at(3).substr(0, 5), "V 0.0");
    for (int i = 0; i < 9; ++i) press(screen, 8);
    EXPECT_DOUBLE_EQ(screen.editedForce(), 0.0) << "above 500 the force wraps to 0";
    press(screen, 7);
    EXPECT_DOUBLE_EQ(screen.editedForce(), 500.0);

    // The request and stop flags belong to the process, not to the screen. They are cleared before
    // the keys, so that a 1 comes from the press, and again at the end, so that no later test
    // finds a request pending.
    brake::recupTestRequest = 0;
    press(screen, 2);
    EXPECT_EQ(brake::recupTestRequest.load(), 1);
    EXPECT_DOUBLE_EQ(brake::recupTestV0.load(), 0.0);
    EXPECT_DOUBLE_EQ(brake::recupTestMaxF.load(), 500.0);
    brake::recupTestStop = 0;
    press(screen, Key::Back2);
    EXPECT_EQ(brake::recupTestStop.load(), 1);
    brake::recupTestRequest = 0;
    brake::recupTestStop = 0;
}

TEST_F(RegulatorExchange, TheSandTestSendsBothTimesAndStopsWithTheZeroBeforeClosing) {
    // (seconds, byte)
    for (const auto& [seconds, byte] : {std::pair{0.5, 25}, {3.0, 153}, {5.0, 255}, {0.0, 0}})
        EXPECT_EQ(ui::CScrVORASandTest::timeByte(seconds), byte) << seconds;

    ui::CScrVORASandTest screen("s");
    press(screen, 2);
    press(screen, 2);
    press(screen, 2);
    press(screen, 2);
    EXPECT_DOUBLE_EQ(screen.period(), 5.0);
    press(screen, 3);
    press(screen, 3);
    EXPECT_DOUBLE_EQ(screen.duration(), 0.0);
    press(screen, 4);
    // Steps of 0.5 s take the period from its upper end of 5.0 down to 3.0 in four presses. With
    // the duration of 0.5 s these are the 153 and 25 expected on the wire below.
    for (int i = 0; i < 4; ++i) press(screen, 1);
    EXPECT_DOUBLE_EQ(screen.period(), 3.0);
    EXPECT_EQ(lines(screen).at(2), "период:       3.0c");
    EXPECT_EQ(lines(screen).at(3), "длительность: 0.5c");

    reachReady();
    press(screen, 9);
    confirmAutomatic();
    std::vector<Bytes> records = run(screen, 0.3);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back()[0], CVORACmdExch::kTest);
    EXPECT_EQ(records.back()[1], 153);
    EXPECT_EQ(records.back()[2], 25);
    press(screen, 0);
    records = run(screen, CVORACmdExch::kAnswerTimeout);
    expectZeroTestThenClose(records);
}

/// The sand test in the menu of the running user-interface task, which paints whatever screen is shown.
class SandTestInTheMenu : public RegulatorExchange {
protected:
    void SetUp() override {
        RegulatorExchange::SetUp();
        menu.setChild(&screen, true);
        ui().setHomeScreen(&menu);
        ui().setCurrent(&screen);
        // The task starts last: from here on it paints on its own, and it must find the home
        // screen and the current screen already set.
        ui::UIProcess::startRunning();
    }
    void TearDown() override {
        // The task still paints `screen` and `menu`, which are members of this fixture, so it has
        // to end before they are destroyed. The base TearDown calls the same shutdown again.
        ui::UIProcess::shutdown();  // before the screens go
        RegulatorExchange::TearDown();
    }
    /// A key as the task hands it over, under its lock.
    static void key(ui::CUIScreen& on, ui::Key key) {
        // The running task uses the same screens and interface at the same time. The lock keeps a
        // key from arriving in the middle of a paint.
        os::Lock lock(ui::UIProcess::running()->sync());
        press(on, key);
    }
    ui::CUIScreen menu{"menu"};
    ui::CScrVORASandTest screen{"s"};
};

// Key 0 and the screen left at once, before the zero went out: the zero reaches the control system and the request
// closes all the same, not only once the screen is opened again.
TEST_F(SandTestInTheMenu, LeftRightAfterItsStopTheRequestStillCloses) {
    reachReady();
    key(screen, ui::digitKey(9));
    confirmAutomatic();
    // The running task paints the screen it shows and steps what it keeps; this test only steps the exchange.
    const auto taskRuns = [] {};
    std::vector<Bytes> records = exchangeRun(0.3, taskRuns);
    ASSERT_FALSE(records.empty());
    ASSERT_EQ(records.back()[0], CVORACmdExch::kTest);
    key(screen, ui::digitKey(0));
    // No exchange step lies between the two keys, so the zero command is still waiting when the
    // screen stops being current. What remains must be carried on by what the interface keeps, not
    // by the screen's painting.
    key(screen, Key::Back);
    ASSERT_EQ(ui().current(), &menu);
    records = exchangeRun(CVORACmdExch::kAnswerTimeout, taskRuns);
    EXPECT_FALSE(exchange->isRequestOpen());
    expectZeroTestThenClose(records);
}

/// A brake device that records the commands it is given.
class RecordingBrake : public condevs::IPneumoBrk {
public:
    condevs::PneumoBrkState state() override { return condevs::PneumoBrkState::Running; }
    State stateEX() override { return {}; }
    sensors::kkm::Position resultingPos() override { return sensors::kkm::Running; }
    int resultingPosSource() override { return 7; }
    void operate(const condevs::PneumoCmd& command) override { commands.push_back(command); }
    void setPzar(double) override {}
    condevs::PneumoCmd getCurrentCommand() override {
        // Before the first command there is no last element to return, so an empty command stands
        // for it.
        return commands.empty() ? condevs::PneumoCmd{} : commands.back();
    }
    std::vector<condevs::PneumoCmd> commands;
};

TEST_F(RegulatorScreens, ThePneumaticTestSendsTheStepsAlwaysAndTheBasicCommandsOnlyWhenConnected) {
    RecordingBrake brake;
    // The device is registered for the whole process while `brake` lives on this test's stack. It
    // must be taken out again before the test returns, or the registration would point to a
    // destroyed object.
    condevs::pneumoBdu::setDevice(&brake);
    ui::CScrPneumoTest screen("p", 107);
    // Digit 8 is pressed too and adds no command: the eight keys give seven records while
    // connected and three while disconnected, ten in all.
    for (int digit = 1; digit <= 8; ++digit) press(screen, digit);
    controller::setRealMode(true);  // disconnected
    for (int digit = 1; digit <= 8; ++digit) press(screen, digit);
    condevs::pneumoBdu::setDevice(nullptr);

    using K = condevs::PneumoCmd::Kind;
    // (kind, Pa): 1 to 7 connected, then 5 to 7 only
    const std::vector<std::pair<int, double>> expected = {{K::QuietStep, 0},         {K::Lap, 0},
                                                          {K::QuietRelease, 0},      {K::Running, 0},
                                                          {K::QuietStep, 450000},    {K::QuietStep, 410000},
                                                          {K::QuietRelease, 540000}, {K::QuietStep, 450000},
                                                          {K::QuietStep, 410000},    {K::QuietRelease, 540000}};
    // The sizes must match before the loop indexes both lists by the same i.
    ASSERT_EQ(brake.commands.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(brake.commands[i].kind, expected[i].first) << i;
        EXPECT_DOUBLE_EQ(brake.commands[i].value, expected[i].second) << i;
    }
}

TEST(PneumaticTestText, ThePositionNameIsCutOrPaddedTo13) {
    // The name is cut or padded in cp1251, one byte to a character. Twenty characters keep the
    // first 13; eight get five spaces, and one more separates them from the source. Source 7 is
    // shown as its number, source 1 as a letter.
    EXPECT_EQ(util::cp1251::toUtf8(ui::CScrPneumoTest::resultLine("12345678901234567890", 7)), "с:1234567890123 И:7");
    EXPECT_EQ(util::cp1251::toUtf8(ui::CScrPneumoTest::resultLine("12345678", 1)), "с:12345678      И:Р");
}

TEST_F(RegulatorScreens, TheMenuHoldsTheSevenItemsInOrder) {
    ui::CUIMenu parent("p");
    ui::createRegulatorMenu(parent, "Ручные тесты"_cp);
    ASSERT_EQ(parent.items().size(), 1u);
    const auto& items = parent.items().front()->items();
    std::vector<std::string> titles;
    for (const auto& item : items) titles.push_back(utf8(item->getTitle()));
    // The title comes from the language table when it has string 107 and falls back to a fixed
    // text, so the test holds with either.
    const std::string pneumatics = lang::findString(107) ? utf8(*lang::findString(107)) : "ПНЕВМАТИКА";
    EXPECT_EQ(titles, (std::vector<std::string>{"ТЯГА->РЕКУПЕРАЦИЯ", "РЕГУЛЯТОР РЕКУП", pneumatics, "ПЕСОК",
                                                "РЕГУЛЯТОР ТЯГИ", "РЕГУЛЯТОР ТЯГИ  2", "РЕГУЛЯТОР РЕКУП 2"}));
    // Index 4 is the fifth title above, so moving an item in the menu means changing this index as
    // well as the list.
    EXPECT_EQ(items[4]->getMask(), 32) << "the coefficients are for the service mode";
}

}  // namespace
