// The controller's braking settings as section "ControllerBrake" gives them, the bounds of the two braking steps,
// and the switches under each role of distributed traction.
#include "controller/settings/brake_settings.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "facades/controller.h"
#include "kernel/settings/ini_file.h"
#include "rt/role.h"
#include "support/installation.h"

namespace {

// Each test gives the controller a settings text through read() and looks at the result through
// the controller's own functions. The settings object and the values read from it are shared by
// the whole process, so what a test changes has to be put back in TearDown.
class BrakeSettings : public kelvo::test::InstallationFixture {
protected:
    static CIniFile& ini() { return kernel::mainSettings(); }
    // Parsing alone changes only the settings object; the controller's values follow when
    // readBrakeSettings() is called.
    static void read(std::string_view text) {
        ini().parse(text);
        controller::readBrakeSettings();
    }
    void TearDown() override {
        // The two braking steps keep their value where the section names none: the next test starts from defaults.
        read("[ControllerBrake]\r\nPT_VL_firstStep = " + std::to_string(controller::kFirstStepDefault) +
             "\r\nPT_VL_secondStep = " + std::to_string(controller::kSecondStepDefault) + "\r\n");
        controller::set_enabled_pmrs(true);  // never read from the section, so reading it does not restore it
        InstallationFixture::TearDown();
    }
};

TEST_F(BrakeSettings, AnEmptySectionGivesTheDefaults) {
    read("");
    // `const auto` makes a copy, so `b` is a snapshot and has to be taken after the read.
    const auto b = controller::brakeSettings();
    EXPECT_DOUBLE_EQ(b.firstStep, 70000.0);
    EXPECT_DOUBLE_EQ(b.secondStep, 40000.0);
    EXPECT_DOUBLE_EQ(b.razradka, 40000.0);
    EXPECT_DOUBLE_EQ(b.lastCoachReleaseTime, 60.0);
    EXPECT_DOUBLE_EQ(b.minLapTime, 5.0);
    EXPECT_DOUBLE_EQ(b.releaseDeltaSpeed, 3.0);
    EXPECT_DOUBLE_EQ(b.releaseForceCoef, 1.0);
    EXPECT_DOUBLE_EQ(b.secondStep2, 55000.0);
    EXPECT_DOUBLE_EQ(b.electroForceLimit, 500000.0);
    EXPECT_DOUBLE_EQ(b.electroDeltaSpeed, 3.0);
    EXPECT_DOUBLE_EQ(b.electroPneumoTime, 10.0);
    // This current and the switches below have functions of their own and are not looked up in the
    // snapshot.
    EXPECT_DOUBLE_EQ(controller::getEL_BR_IarmMax(), 900.0);
    EXPECT_TRUE(controller::isEnabledPneumatic());
    EXPECT_TRUE(controller::isEnabledElectro());
    EXPECT_TRUE(controller::isEnabledManualElectro());
    EXPECT_TRUE(controller::isEnabledCombo());
    // These five need an explicit "on"; the four above are on unless switched off.
    EXPECT_FALSE(controller::isEnabledPodkat());
    EXPECT_FALSE(controller::isEnabledBrkChk());
    EXPECT_FALSE(controller::isProgramSkidUsage());
    EXPECT_FALSE(controller::isBrkChkCheckedOut());
    EXPECT_FALSE(controller::isEnabledManualExtStep());
}

// Both named bounds are themselves allowed. A value outside is not moved to the nearest bound but
// replaced by the default: 39999 gives 70000, not 40000.
TEST_F(BrakeSettings, StepPressuresOutsideTheirRangeTakeTheirDefault) {
    for (const auto& [text, expected] :
         {std::pair{"40000", 40000.0}, {"120000", 120000.0}, {"39999", 70000.0}, {"130000", 70000.0}}) {
        read(std::string("[ControllerBrake]\r\nPT_VL_firstStep = ") + text + "\r\n");
        EXPECT_DOUBLE_EQ(controller::brakeSettings().firstStep, expected) << text;
    }
    // The second step has its own range and default: 60000 is kept, while 65000 gives 40000.
    for (const auto& [text, expected] :
         {std::pair{"30000", 30000.0}, {"60000", 60000.0}, {"29999", 40000.0}, {"65000", 40000.0}}) {
        read(std::string("[ControllerBrake]\r\nPT_VL_secondStep = ") + text + "\r\n");
        EXPECT_DOUBLE_EQ(controller::brakeSettings().secondStep, expected) << text;
    }
}

// A slave brakes pneumatically even with the switch off, and neither a slave nor a master brakes
// electrically even with the switch on. A master's pneumatic switch still follows the section.
// Braking as a whole stays enabled for a master with neither kind available; it is disabled only
// in the last case, a single locomotive with both switches off.
TEST_F(BrakeSettings, RolesOfDistributedTractionOverrideTheSwitches) {
    // The order of the rows matters at the end: the last ones set the role back to off, which this
    // class's TearDown does not do.
    const struct {
        void (*set)();
        const char* role;
        const char* section;
        bool pneumatic, electro, braking;
    } cases[] = {
        {rt::setSlave, "slave", "enabled_pneumatic = off\r\nenabled_electro = on\r\n", true, false, true},
        {rt::setMaster, "master", "enabled_pneumatic = off\r\nenabled_electro = on\r\n", false, false, true},
        {rt::setOff, "off", "enabled_pneumatic = off\r\nenabled_electro = on\r\n", false, true, true},
        {rt::setOff, "off", "enabled_pneumatic = off\r\nenabled_electro = off\r\n", false, false, false},
    };
    for (const auto& c : cases) {
        c.set();
        read(std::string("[ControllerBrake]\r\n") + c.section);
        EXPECT_EQ(controller::isEnabledPneumatic(), c.pneumatic) << c.role << ": " << c.section;
        EXPECT_EQ(controller::isEnabledElectro(), c.electro) << c.role << ": " << c.section;
        EXPECT_EQ(controller::isEnabledBraking(), c.braking) << c.role << ": " << c.section;
    }
}

// The "off" in the text leaves the switch on; only the setter changes it.
TEST_F(BrakeSettings, MainReservoirSwitchIsWrittenButNeverRead) {
    read("[ControllerBrake]\r\nenabled_pmrs = off\r\n");
    EXPECT_TRUE(controller::isEnabledPmrs());
    controller::set_enabled_pmrs(false);
    controller::writeBrakeSettings();
    EXPECT_EQ(ini().getString("ControllerBrake", "enabled_pmrs", ""), "off");
}

TEST_F(BrakeSettings, ElectricBrakeCurrentIsWrittenOnlyWhenItChangesToANumber) {
    read("[ControllerBrake]\r\nEL_BR_IarmMax = 800\r\n");
    // A marker is put in the settings object without a new read, so the controller still holds 800
    // while the text differs. Any write by the two calls below would replace the marker.
    ini().setString("ControllerBrake", "EL_BR_IarmMax", "untouched");
    controller::setEL_BR_IarmMax(800.0);
    // NaN compares unequal to every number, 800 included, so a mere test for a changed value would
    // let it through; it has to be refused separately.
    controller::setEL_BR_IarmMax(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(ini().getString("ControllerBrake", "EL_BR_IarmMax", ""), "untouched");
    EXPECT_DOUBLE_EQ(controller::getEL_BR_IarmMax(), 800.0);
    // 850 differs from 800, so it is taken over and written at once, without a call of
    // writeBrakeSettings().
    controller::setEL_BR_IarmMax(850.0);
    EXPECT_DOUBLE_EQ(controller::getEL_BR_IarmMax(), 850.0);
    EXPECT_EQ(ini().getString("ControllerBrake", "EL_BR_IarmMax", ""), "850");

    // Nor does a file value that is not a number reach the electric brake: it reads as the default.
    for (const char* text : {"nan", "inf"}) {
        read(std::string("[ControllerBrake]\r\nEL_BR_IarmMax = ") + text + "\r\n");
        EXPECT_DOUBLE_EQ(controller::getEL_BR_IarmMax(), 900.0) << text;
    }
}

TEST_F(BrakeSettings, WrittenSectionReadsBackToTheSameValues) {
    read(
        "[ControllerBrake]\r\nPT_VL_firstStep = 90000\r\nPT_VL_minPerekrTime = 4\r\nREOSTAT_PTTime = 12\r\n"
        "enabled_combo = off\r\nenabled_BrkChk = on\r\nBrkChk_checked_out = on\r\nenabled_manual_ext_step = on\r\n");
    // These two are changed through the setters and not through the text, so the written section
    // has to carry the controller's current values and not just the lines it was read from.
    controller::setEnabledPodkat(true);
    controller::set_enabled_electro(false);
    controller::writeBrakeSettings();
    read(ini().text());
    const auto b = controller::brakeSettings();
    EXPECT_DOUBLE_EQ(b.firstStep, 90000.0);
    // The key PT_VL_minPerekrTime feeds minLapTime, and REOSTAT_PTTime below feeds
    // electroPneumoTime.
    EXPECT_DOUBLE_EQ(b.minLapTime, 4.0);
    EXPECT_DOUBLE_EQ(b.electroPneumoTime, 12.0);
    EXPECT_FALSE(controller::isEnabledCombo());
    EXPECT_TRUE(controller::isEnabledBrkChk());
    EXPECT_TRUE(controller::isBrkChkCheckedOut());
    EXPECT_TRUE(controller::isEnabledManualExtStep());
    EXPECT_TRUE(controller::isEnabledPodkat());
    EXPECT_FALSE(controller::isEnabledElectro());
}

}  // namespace
