// The before-departure test of the tail unit, run against the stand's simulator.
#include "drivers/bhv/bhv_before_run.h"

#include "drivers/bhv/bhv_config.h"
#include "drivers/layer/section_state.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "support/own_process.h"
#include "tail_unit.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(BeforeRun);

namespace driver::bhv::test {
namespace {

constexpr int kAddress = 12;
constexpr const char* kSection = "bhv_diagnostic";

// Fixture for the before-departure test, which is a single object shared by the whole process. It
// runs on its own after startTest(), so the cases let program time pass and then read its states.
// The section and the unit type are set up front, because a stored result is valid only together
// with them and the address.
class BeforeRun : public TailUnitFixture {
protected:
    void SetUp() override {
        TailUnitFixture::SetUp();
        SectionState::instance().setSection(1);
        setBhvType(Simulator);
    }
    void TearDown() override {
        // Some cases end while the test is still in progress; stopping it here keeps it from
        // running on into the next one.
        test().stopTest();
        TailUnitFixture::TearDown();
    }
    static BhvBeforeRun& test() { return theBhvBeforeRun(); }
    // With kNoAddress the simulator runs but is given no address, which is how a case gets a unit
    // that is present yet offline. The half second lets the request take effect.
    static void startSimulator(int address) {
        startBhvEmulator();
        if (address != BhvDevice::kNoAddress) BhvDevice::instance()->requestAddress(address);
        os::delay(0.5);
    }
    /// Waits until the test has ended. @return its program seconds
    static double runToEnd(double limit) {
        // Polls every 10 ms, so the returned time is that much too long at most. If the test never
        // ends, the wait gives up and returns at least the limit, which the callers' time checks
        // then reject.
        const double start = os::time();
        while (test().isRunning() && os::time() < start + limit) os::delay(0.01);
        return os::time() - start;
    }
    // Writes the settings only. The test object learns of them through loadResult(), as after a
    // restart.
    static void storeResult(int result, int type, int id, int section) {
        CIniFile& settings = kernel::mainSettings();
        settings.setInt(kSection, "bhv_test", result);
        settings.setInt(kSection, "tested_type", type);
        settings.setInt(kSection, "tested_id", id);
        settings.setInt(kSection, "tested_section", section);
    }
    // The default of -100 is no result code, so a key that was never written cannot pass for a
    // stored value.
    static int stored(const char* key) { return kernel::mainSettings().getInt(kSection, key, -100); }
};

TEST_F(BeforeRun, PassesWithTheSimulatorFifteenSecondsAfterTheBrakingAndStoresItsResult) {
    kelvo::test::LogCapture capture;
    startSimulator(kAddress);
    ASSERT_EQ(test().startTest(), 0);
    EXPECT_EQ(loco.manualTraction.load(), 0) << "traction no longer the driver's";
    const double took = runToEnd(60.0);
    EXPECT_NEAR(took, 0.5 + 15.0, 0.1) << "settling, then the simulator's braking time";
    // Each search continues from the line found before, so the texts must appear in this order and
    // not merely somewhere in the log.
    int line = -1;
    for (const char* text : {"Start BHV before run test", "Poezdnoe ", "BHV brake", "Has BHV brake ", "Test passed"}) {
        line = lineIndex(capture, text, line);
        EXPECT_GE(line, 0) << text << " in its order";
    }
    EXPECT_EQ(test().result(), BhvBeforeRun::Passed);
    EXPECT_EQ(test().kkmState(), BhvBeforeRun::Passed);
    EXPECT_EQ(test().poezdnoeState(), BhvBeforeRun::Passed);
    EXPECT_EQ(test().brakeState(), BhvBeforeRun::Passed);
    EXPECT_EQ(test().stepText(), "");
    EXPECT_EQ(test().getValidResult(), BhvBeforeRun::Passed);
    EXPECT_EQ(stored("bhv_test"), 1);
    // Type, address and section are stored with the result, since getValidResult() compares them
    // with the unit in use.
    EXPECT_EQ(stored("tested_type"), Simulator);
    EXPECT_EQ(stored("tested_id"), kAddress);
    EXPECT_EQ(stored("tested_section"), 1);
    double pressure = 0.0;
    EXPECT_EQ(BhvDevice::instance()->getCommand(pressure), Release) << "released at the end";
}

TEST_F(BeforeRun, ALineThatIsNeverReadyFailsAfterThreeMinutesAndTheFailureIsStored) {
    kelvo::test::LogCapture capture;
    // A pass is stored first, so that the 2 read at the end proves the failure replaced it.
    storeResult(1, Simulator, kAddress, 1);  // passed before
    test().loadResult();
    startSimulator(kAddress);
    ASSERT_EQ(test().startTest(), 0);
    // Withdrawn only after the start, so the test is accepted and then waits for a line that never
    // becomes ready. It gives up after 180 s; the limit of 400 s leaves ample room to see that.
    loco.autoBrakeAllowed.store(false);
    const double took = runToEnd(400.0);
    EXPECT_GT(took, 180.0);
    EXPECT_LT(took, 182.0);
    EXPECT_EQ(linesWith(capture, "No poezdnoe ").size(), 1u);
    EXPECT_EQ(test().result(), BhvBeforeRun::Failed);
    EXPECT_EQ(test().poezdnoeState(), BhvBeforeRun::Failed);
    EXPECT_EQ(test().stepText(), std::string("Ожид. поездного"_cp));
    EXPECT_EQ(stored("bhv_test"), 2) << "an earlier pass must not count again after a restart";
    // Reads the result back from the settings, so the check covers what was stored and not what
    // the object still remembers.
    test().loadResult();
    EXPECT_EQ(test().getValidResult(), BhvBeforeRun::Failed);
}

TEST_F(BeforeRun, TheLinesMayDifferByFourTenthsOfAnAtmosphere) {
    sensors::pressure::emuSetPlin(500000.0, consts::OwnSection);
    // A unit under the case's control rather than the simulator, because the line pressure it
    // reports has to be set by hand.
    auto unit = startUnit(kAddress);
    // 500000 - 455000 = 45000 Pa, just over the 40000 allowed. The stage keeps waiting and does
    // not fail, so the correction to 460000 can still let it pass: the limit itself is allowed.
    unit->reported.store(455000.0);
    os::delay(0.5);
    ASSERT_EQ(test().startTest(), 0);
    os::delay(5.0);
    EXPECT_EQ(test().poezdnoeState(), BhvBeforeRun::Running) << "0.45 atm apart";
    unit->reported.store(460000.0);  // exactly 0.4 atm
    os::delay(2.5);
    EXPECT_EQ(test().poezdnoeState(), BhvBeforeRun::Passed);
}

TEST_F(BeforeRun, ABrakeValveOutOfTheRunningPositionFailsAtOnce) {
    startSimulator(kAddress);
    // A wrong valve position is not a reason to refuse the start: startTest() still returns 0, and
    // the first stage then fails. The following stage is never begun and stays NotRun.
    sensors::kkm::emuSetPosition(sensors::kkm::Lap);
    ASSERT_EQ(test().startTest(), 0);
    EXPECT_LT(runToEnd(5.0), 0.1);
    EXPECT_EQ(test().result(), BhvBeforeRun::Failed);
    EXPECT_EQ(test().kkmState(), BhvBeforeRun::Failed);
    EXPECT_EQ(test().poezdnoeState(), BhvBeforeRun::NotRun);
    EXPECT_EQ(test().stepText(), std::string("Тест ККМ"_cp));
}

TEST_F(BeforeRun, AUnitSwitchedOffDuringTheTestFailsTheStageInProgress) {
    startSimulator(kAddress);
    ASSERT_EQ(test().startTest(), 0);
    // Past the 0.5 s of settling and well inside the 15 s of braking, so the loss of the unit
    // falls into the brake stage.
    os::delay(3.0);  // braking
    BhvDevice::replaceDevice(nullptr);
    runToEnd(5.0);
    EXPECT_EQ(test().result(), BhvBeforeRun::Failed);
    EXPECT_EQ(test().brakeState(), BhvBeforeRun::Failed);
}

TEST_F(BeforeRun, AStoredResultCountsOnlyForTheSameTypeAddressAndSection) {
    startSimulator(kAddress);
    struct Case {
        int type, id, section, valid;
    };
    // The first case matches in all three values and counts; each of the others differs in exactly
    // one of them, which is enough to make the stored pass worth 0.
    for (const Case c : {Case{Simulator, kAddress, 1, 1}, Case{Simulator, kAddress + 1, 1, 0},
                         Case{SutpUnit, kAddress, 1, 0}, Case{Simulator, kAddress, 2, 0}}) {
        storeResult(1, c.type, c.id, c.section);
        test().loadResult();
        EXPECT_EQ(test().getValidResult(), c.valid) << c.type << " " << c.id << " " << c.section;
    }
    BhvDevice::replaceDevice(nullptr);
    EXPECT_EQ(test().getValidResult(), 0) << "no unit";
}

// Several obstacles are put up together and then removed one by one, so each call must name the
// next reason in the order of the checks. A changed order would show as a different code while
// more than one obstacle stands.
TEST_F(BeforeRun, RefusesInItsOrder) {
    SectionState::instance().setSection(SectionState::kUndefined);
    EXPECT_EQ(test().startTest(), BhvBeforeRun::NoSection) << "no section and no unit";
    startSimulator(kAddress);
    // A stored Running state, once loaded, makes the object report a test in progress without one
    // having been started. NotRun is loaded later in the same way to clear it.
    storeResult(BhvBeforeRun::Running, Simulator, kAddress, 1);
    test().loadResult();
    loco.connected.store(false);
    sensors::pressure::emuSetPers(4.6 * kAtm);
    loco.automatic.store(true);
    sensors::dps::emuSet(0.0, 5.0, 0.0);
    EXPECT_EQ(test().startTest(), BhvBeforeRun::NoSection);
    SectionState::instance().setSection(1);
    EXPECT_EQ(test().startTest(), BhvBeforeRun::AlreadyRunning);
    storeResult(BhvBeforeRun::NotRun, Simulator, kAddress, 1);
    test().loadResult();
    EXPECT_EQ(test().startTest(), BhvBeforeRun::NotConnected);
    loco.connected.store(true);
    EXPECT_EQ(test().startTest(), BhvBeforeRun::ReservoirLow);
    // Exactly the least pressure is enough, so the refusal moves on to the next reason.
    sensors::pressure::emuSetPers(465000.0);  // the least
    EXPECT_EQ(test().startTest(), BhvBeforeRun::AutoDriving);
    loco.automatic.store(false);
    EXPECT_EQ(test().startTest(), BhvBeforeRun::Moving);
    sensors::dps::emuSet(0.0, 0.0, 0.0);
    BhvDevice::replaceDevice(nullptr);
    EXPECT_EQ(test().startTest(), BhvBeforeRun::NoDevice);
    // The unit exists again but has no address, so the reason changes from no device to offline.
    startSimulator(BhvDevice::kNoAddress);
    EXPECT_EQ(test().startTest(), BhvBeforeRun::Offline);
    EXPECT_FALSE(test().isRunning());
    // A successful start sets this to 0; the untouched -1 shows that no refused call took the
    // traction away from the driver.
    EXPECT_EQ(loco.manualTraction.load(), -1) << "nothing done while refusing";
}

}  // namespace
}  // namespace driver::bhv::test
