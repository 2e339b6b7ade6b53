// The stand's simulator of the tail unit, and the configuration that decides which unit exists.
#include "drivers/bhv/bhv_config.h"

#include <array>

#include "drivers/bhv/bhv_kkm_braking.h"
#include "drivers/bhv/bhv_simulator.h"
#include "facades/drivers.h"
#include "kernel/error.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "tail_unit.h"

namespace driver::bhv::test {
namespace {

// Counts the tail unit's state changes and ignores other events. The code arrives as a plain int,
// hence the cast of the enumerator.
class CountingListener final : public sensors::ISensorListener {
public:
    void onSensorEvent(int code) override {
        if (code == static_cast<int>(sensors::SensorEvent::TailUnitStateChanged)) ++events;
    }
    int events = 0;
};

// The simulator is a member of the fixture and is never installed as the current device, so no
// second thread touches it. Time passes for it only through os::delay() and its own calls, which
// lets the tests count its answers exactly.
class SimulatorUnit : public TailUnitFixture {
protected:
    void SetUp() override {
        TailUnitFixture::SetUp();
        simulator.setAddress(5);  // on this thread: the simulator's exchanges are plain calls
        bhvListeners().add(&listener);
    }
    // The listener is a member of the fixture registered by address. It has to leave the list
    // before the fixture is destroyed, or the list would keep a dangling pointer.
    void TearDown() override {
        bhvListeners().remove(&listener);
        TailUnitFixture::TearDown();
    }
    int status() { return simulator.requestStatus().first; }

    BhvSimulator simulator;
    CountingListener listener;
};

TEST_F(SimulatorUnit, AnswersWithNewsEveryFifthStatusWhileNothingChanges) {
    std::vector<int> answers;
    for (int i = 0; i < 6; ++i) answers.push_back(status());
    // 1 is an answer with news and 2 an answer without. The first status has news, four have none,
    // and the sixth, five after the first, has news again.
    EXPECT_EQ(answers, (std::vector<int>{1, 2, 2, 2, 2, 1}));
    EXPECT_DOUBLE_EQ(simulator.getPressure(), 4.9 * kAtm) << "the locomotive's line less 0.1 atm";
    sensors::pressure::emuSetPlin(4.8 * kAtm, consts::OwnSection);
    // This is the seventh status, which would have no news by the count; the 1 comes from the
    // changed line pressure.
    EXPECT_EQ(status(), 1) << "a change is news";
}

TEST_F(SimulatorUnit, AnswersNothingWithoutAnAddressAndNeverReadsBelowZero) {
    BhvSimulator unaddressed;
    // The line less 0.1 atm would be -0.05 atm here, and the reading stops at zero.
    sensors::pressure::emuSetPlin(0.05 * kAtm, consts::OwnSection);
    EXPECT_EQ(unaddressed.requestStatus(), (BhvExchangeResult{0, 3}));
    EXPECT_EQ(unaddressed.brakeCommand(Release, 0.0), (BhvExchangeResult{0, 3}));
    EXPECT_DOUBLE_EQ(unaddressed.getPressure(), 0.0);
    EXPECT_EQ(unaddressed.stateText(), std::string("Не задан номер"_cp));
}

// A braking ends in one of two ways, and both are tried: the time limit with the line held up,
// then the target with no time passing. A status is asked before each check of the state.
TEST_F(SimulatorUnit, ABrakingEndsAtItsTargetOrAfterTenSeconds) {
    status();
    EXPECT_EQ(simulator.brakeCommand(ServiceBraking, 4.0 * kAtm), (BhvExchangeResult{1, 3}));
    EXPECT_EQ(status(), 1);
    EXPECT_TRUE(simulator.isBraking());
    EXPECT_EQ(simulator.valveText(), std::string("торм"_cp));
    EXPECT_EQ(simulator.valveLetter(), std::string("С"_cp));
    EXPECT_EQ(listener.events, 1);
    os::delay(9.9);
    status();
    EXPECT_TRUE(simulator.isBraking());
    os::delay(0.2);
    status();
    EXPECT_FALSE(simulator.isBraking()) << "10 s at most";
    // One event for the start and one for the end; the status at 9.9 s, which found the valve
    // still braking, raised none.
    EXPECT_EQ(listener.events, 2);

    simulator.brakeCommand(ServiceBraking, 4.0 * kAtm);
    status();
    EXPECT_TRUE(simulator.isBraking());
    // The simulator reads the line less 10000 Pa, so 415000 is read as 405000, exactly the target
    // of 400000 plus 5000, and the braking goes on. At 414000 it reads 404000, below that limit,
    // and the braking ends.
    sensors::pressure::emuSetPlin(415000.0, consts::OwnSection);
    status();
    EXPECT_TRUE(simulator.isBraking()) << "4.05 atm: the target plus 0.05 is not above it";
    sensors::pressure::emuSetPlin(414000.0, consts::OwnSection);
    status();
    EXPECT_FALSE(simulator.isBraking());
}

// The target equals the present 4.5 atm, so the pressure is already under the target plus 0.05 and
// the end condition holds from the start.
TEST_F(SimulatorUnit, ABrakingToThePresentPressureDoesNotBrake) {
    sensors::pressure::emuSetPlin(4.6 * kAtm, consts::OwnSection);
    status();
    simulator.brakeCommand(ServiceBraking, simulator.getPressure());
    status();
    EXPECT_FALSE(simulator.isBraking());
    EXPECT_EQ(simulator.valveText(), std::string("закр"_cp));
}

// Neither the line pressure nor the time changes between the two commands, so it is the release
// that closes the valve.
TEST_F(SimulatorUnit, AnEmergencyShowsAndAReleaseEndsIt) {
    status();
    simulator.brakeCommand(EmergencyBraking, 0.0);
    status();
    EXPECT_EQ(simulator.valveTextFull(), std::string("экст (1.0)"_cp));
    EXPECT_EQ(simulator.valveLetter(), std::string("Э"_cp));
    simulator.brakeCommand(Release, 0.0);
    status();
    EXPECT_EQ(simulator.valveTextFull(), std::string("закр (0.0)"_cp));
    EXPECT_EQ(simulator.valveLetter(), ".");
}

TEST_F(SimulatorUnit, ReadsItsStatusPageInASecondAndMarksItsRecord) {
    const double before = os::time();
    ASSERT_TRUE(simulator.queryFullStatus());
    // The query blocks its caller: with no thread of the simulator's own, the whole second passes
    // inside the call.
    EXPECT_NEAR(os::time() - before, 1.0, 0.01);
    EXPECT_EQ(simulator.getFullStatusText(true),
              std::string("Напр. прм.: 12.6 В\nНапр. прд.: 12.4 В\n\n\nВерсия ПО БХВ: 11\n (11.01.2015)\n"
                          "Вер. ПО м-ма БХВ: 14"_cp));
    EXPECT_EQ(simulator.voltageText(), std::string(">12 В     "_cp));
    EXPECT_EQ(simulator.voltageBar(), "\xAE\xAE\xAE");
    std::array<std::uint8_t, BhvDevice::kRecordSize> record{};
    // The upper five bits are set beforehand to show that the record's first byte is added to and
    // not overwritten: 0xF8 with the three low bits set is 0xFF. The unit's number 5 lands in byte
    // 3.
    record[0] = 0xF8;
    simulator.fillRecord(record);
    EXPECT_EQ(record[0], 0xFF);
    EXPECT_EQ(record[3], 5);
}

class Configuration : public TailUnitFixture {
protected:
    void SetUp() override {
        TailUnitFixture::SetUp();
        setBhvBrakingEnabled(true);
    }
    // The same settings object that the configuration code reads, so a value set here is seen by
    // the next start without going through a file.
    static CIniFile& settings() { return kernel::mainSettings(); }
};

// The address decides first: with -1 the stored type is not started, and it is overwritten with 0.
TEST_F(Configuration, AnAddressOfMinusOneStartsNoUnitAndForgetsTheType) {
    settings().setInt("BHV", "LastType", SutpUnit);
    settings().setInt("BHV", "Address", -1);
    startFromSettings();
    EXPECT_FALSE(BhvDevice::exists());
    // The default of -5 tells a stored 0 from a missing key, which would come back as -5.
    EXPECT_EQ(settings().getInt("BHV", "LastType", -5), 0);
}

TEST_F(Configuration, StartsTheStoredUnitWithItsAddressChannelAndSwitch) {
    struct Case {
        int stored;
        int requested;
    };
    // Channel 9 is accepted as stored, while 0 and 17 are out of range and both become 1. The
    // address is passed on unchanged.
    for (const Case c : {Case{9, 9}, Case{0, 1}, Case{17, 1}}) {
        // A capture per case, so that the count of one "Set channel" line covers this start alone.
        kelvo::test::LogCapture capture;
        settings().setInt("BHV", "LastType", Simulator);
        settings().setInt("BHV", "Address", 1234);
        settings().setInt("BHV", "Channel", c.stored);
        settings().setBool("BHV", "LastCtrlEn", false);
        startFromSettings();
        const BhvDevice::Pointer device = BhvDevice::instance();
        ASSERT_TRUE(device);
        // The address and the channel are requests that the unit's own thread serves, so they can
        // be read back only after it has had time to run.
        os::delay(1.5);
        EXPECT_EQ(device->getAddress(), 1234);
        EXPECT_EQ(device->getChannel(), c.requested) << c.stored;
        EXPECT_EQ(linesWith(capture, "Set channel " + std::to_string(c.requested)).size(), 1u) << c.stored;
        EXPECT_FALSE(isBhvBrakingEnabled());
        EXPECT_EQ(deviceType(), Simulator);
        // The unit is taken down and the braking switch turned on again, so that in the next case
        // the switch can be off only because the stored LastCtrlEn was applied.
        switchOff();
        setBhvBrakingEnabled(true);
    }
}

// The type must be checked before anything is written: after the exception the settings still hold
// the earlier type and no device exists.
TEST_F(Configuration, AnUnknownTypeThrowsAndStoresNothing) {
    settings().setInt("BHV", "LastType", Simulator);
    try {
        startByType(5);
        FAIL() << "no exception";
    } catch (const kernel::Error& error) {
        EXPECT_STREQ(error.what(), "Unknown BHV type");
    }
    EXPECT_EQ(settings().getInt("BHV", "LastType", -5), Simulator);
    EXPECT_FALSE(BhvDevice::exists());
}

TEST_F(Configuration, TheStartUsesTheRestoredConfigurationOnceAndTheConfiguredTypeOtherwise) {
    settings().setInt("BHV", "LastType", Simulator);
    settings().setInt("BHV", "Address", 3);
    // Hands the stored type to the next startConfigured(), which uses it up.
    restoreLastType();
    EXPECT_EQ(bhvType(), Simulator);
    startConfigured();
    ASSERT_TRUE(BhvDevice::exists());
    os::delay(0.5);
    EXPECT_EQ(BhvDevice::instance()->getAddress(), 3);

    saveConfig(NoUnit);  // the wizard: a train without the unit
    EXPECT_EQ(settings().getInt("BHV", "Address", 0), -1);
    EXPECT_EQ(settings().getInt("BHV", "Channel", 0), 1);
    // The second start goes by what saveConfig() left and not by the restored type, so it also
    // takes down the simulator that is still running.
    startConfigured();
    EXPECT_FALSE(BhvDevice::exists());
    EXPECT_EQ(settings().getInt("BHV", "LastType", -5), 0);
}

// Both values are read in turn, so a switch that merely kept its earlier state would fail one of
// the two checks.
TEST_F(Configuration, TheStoredBrakingSwitchIsReadAtStart) {
    settings().setBool("BHV", "LastCtrlEn", false);
    readSettings();
    EXPECT_FALSE(isLastCtrlEnabled());
    settings().setBool("BHV", "LastCtrlEn", true);
    readSettings();
    EXPECT_TRUE(isLastCtrlEnabled());
}

}  // namespace
}  // namespace driver::bhv::test
