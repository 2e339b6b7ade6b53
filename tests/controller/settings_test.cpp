// The controller's settings as the main settings file gives them, the setters that change them at run time, and
// what the writer puts back.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/storage.h"
#include "integrator/train/train.h"
#include "kernel/settings/ini_file.h"
#include "rt/role.h"
#include "storage/limits/vlims.h"
#include "support/installation.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(ControllerSettings);

namespace {

// Each test passes a settings text through the same parser and reader as the program and looks at
// the getters, or at the text left in the settings object after a setter or the writer. Units
// differ on the two sides: the text holds km/h and millimetres, the getters give m/s and metres.
class ControllerSettings : public kelvo::test::InstallationFixture {
protected:
    static CIniFile& ini() { return kernel::mainSettings(); }
    // Parsing replaces the whole former text, so a key missing here counts as absent even if an
    // earlier call gave it. The getters change only with readSettings(), not with the parsing.
    static void read(std::string_view text) {
        ini().parse(text);
        controller::readSettings();
    }
    // The marker tells a key that is missing from one that is there with an empty text.
    static std::string written(std::string_view section, std::string_view key) {
        return ini().getString(section, key, "<absent>");
    }
};

// The values a unit runs with when its file says nothing. Speeds and diameters are already
// converted: 60 km/h for the yellow light is 16.67 m/s, and 1.24 m is 1240 in the file.
TEST_F(ControllerSettings, AnEmptyFileGivesTheDefaults) {
    read("");
    EXPECT_TRUE(controller::isCheckWheelspin());
    EXPECT_TRUE(controller::isMachinistInterruptDirect());
    EXPECT_FALSE(controller::isAnsiTerminalColours());  // built in as on, but the file's default is off
    EXPECT_FALSE(controller::isScheduleNullification());
    EXPECT_FALSE(controller::isScheduleEnabled());
    EXPECT_EQ(controller::sulrKdgDelay(), 300);
    EXPECT_EQ(controller::rtChannelComDev(1), 3);
    EXPECT_EQ(controller::virtrtChannelComDev(1), 6);
    EXPECT_EQ(controller::rtChannelComType(2), 0);
    EXPECT_EQ(controller::mostComType(), 3);
    EXPECT_DOUBLE_EQ(controller::sandPeriod(), 2.0);
    EXPECT_EQ(controller::amountLocoSections(), 3);
    EXPECT_DOUBLE_EQ(controller::easyVibegDrivingDistance(), 7000.0);
    EXPECT_DOUBLE_EQ(controller::getIUst(), 1000.0);
    EXPECT_DOUBLE_EQ(controller::getUUst(), 1000.0);
    EXPECT_EQ(controller::getMaxFr(), 3);
    EXPECT_DOUBLE_EQ(controller::bandageDiameter(1), 1.24);
    EXPECT_DOUBLE_EQ(controller::bandageDiameter(2), 1.24);
    EXPECT_DOUBLE_EQ(controller::getVLimCoef(), 0.95);
    EXPECT_DOUBLE_EQ(storage::vlims::getYellowMaxV(), 60.0 / 3.6);
    EXPECT_TRUE(controller::isRealMode());
}

// Worked values: 1.8 km/h / 3.6 = 0.5 m/s, 36 km/h = 10 m/s, 1150 mm = 1.15 m. The distance loses
// its fraction, 6500.9 to 6500, and a delay of 70000 comes out as 4464.
TEST_F(ControllerSettings, FileUnitsBecomeSi) {
    read(
        "[controller]\r\nvelocityCoef = 1.8\r\nCSSVlim_easyVibegDrivingDistance = 6500.9\r\nYellowVMax = 36\r\n"
        "[bandages]\r\nbandageSect1 = 1150\r\nbandageSect2 = 1262\r\n[RT]\r\nSulrKdgDelay = 70000\r\n");
    EXPECT_DOUBLE_EQ(controller::velocityCoef(), 0.5);
    EXPECT_DOUBLE_EQ(controller::easyVibegDrivingDistance(), 6500.0);
    EXPECT_DOUBLE_EQ(storage::vlims::getYellowMaxV(), 10.0);
    EXPECT_DOUBLE_EQ(controller::bandageDiameter(1), 1.15);
    EXPECT_DOUBLE_EQ(controller::bandageDiameter(2), 1.262);
    EXPECT_EQ(controller::sulrKdgDelay(), 70000 - 65536);  // the link keeps 16 bits
}

TEST_F(ControllerSettings, TyreDiametersAreTheOwnLocomotivesAsReadAndAsSet) {
    // Asks the locomotive anew at each call, so it shows the present diameters and not a copy from
    // before a change. Its index starts at 0, while the controller counts sections from 1.
    const auto loco = [] { return integrator::train::single().getLoco().bandages(); };
    read("[bandages]\r\nbandageSect1 = 1180\r\nbandageSect2 = 1210\r\n");
    EXPECT_DOUBLE_EQ(loco()[0], 1.18) << "section 1";
    EXPECT_DOUBLE_EQ(loco()[1], 1.21) << "section 2";
    // Setting one section must leave the other as it was, and the locomotive has the new value
    // without the settings being read again.
    controller::setBandageDiameter(2, 1.195);  // as the tyre set-up screen does
    EXPECT_DOUBLE_EQ(loco()[1], 1.195);
    EXPECT_DOUBLE_EQ(loco()[0], 1.18);
    read("");
    EXPECT_DOUBLE_EQ(loco()[0], 1.24) << "an absent key gives the default";
    EXPECT_DOUBLE_EQ(loco()[1], 1.24);
}

// The locomotive holds the only copy: a consist clear resets it, and what is written and shown follows.
TEST_F(ControllerSettings, TyreDiametersClearedWithTheConsistAreWrittenAsCleared) {
    read("[bandages]\r\nbandageSect1 = 1180\r\nbandageSect2 = 1210\r\n");
    integrator::train::single().reset();
    EXPECT_DOUBLE_EQ(controller::bandageDiameter(1), 1.24);
    EXPECT_DOUBLE_EQ(controller::bandageDiameter(2), 1.24);
    // The writer takes the diameters from the locomotive, in whole millimetres, so after the clear
    // the 1180 and 1210 in the text give way to 1240.
    controller::writeBandages();
    EXPECT_EQ(written("bandages", "bandageSect1"), "1240");
    EXPECT_EQ(written("bandages", "bandageSect2"), "1240");
}

// Zero, a negative number and a text that is no number end alike: the value isn't kept and the
// default takes its place, 3 sections and 1.24 m.
TEST_F(ControllerSettings, SectionCountAndTyreDiametersThatAreNotPositiveTakeTheDefault) {
    for (const char* value : {"0", "-2", "x"}) {
        read(std::string("[controller]\r\nAmountLocoSections = ") + value +
             "\r\n[bandages]\r\nbandageSect1 = " + value + "\r\nbandageSect2 = " + value + "\r\n");
        EXPECT_EQ(controller::amountLocoSections(), 3) << value;
        EXPECT_DOUBLE_EQ(controller::bandageDiameter(1), 1.24) << value;
        EXPECT_DOUBLE_EQ(controller::bandageDiameter(2), 1.24) << value;
    }
}

// Reading limits the value to 0..3: 7 becomes 3 and -2 becomes 0. The setter takes 7 as it is and
// puts it into the settings text at once, so the next reading of that text would bring it down to
// 3.
TEST_F(ControllerSettings, HighestFractionIsBoundedWhenReadButNotWhenSet) {
    for (const auto& [text, expected] : {std::pair{"7", 3}, {"-2", 0}, {"2", 2}}) {
        read(std::string("[controller]\r\nmaxFr = ") + text + "\r\n");
        EXPECT_EQ(controller::getMaxFr(), expected) << text;
    }
    controller::setMaxFr(7);
    EXPECT_EQ(controller::getMaxFr(), 7);
    EXPECT_EQ(written("controller", "maxFr"), "7");
}

// The comparison is exact, including the case of the letters: LOGIC_DIRECT isn't the direct text,
// so it means inverted, and the writer then replaces it with logic_inverse.
TEST_F(ControllerSettings, AnyPolarityTextButDirectMeansInvertedAndIsWrittenBackAsInverse) {
    for (const auto& [text, direct, back] : {std::tuple{"logic_direct", true, "logic_direct"},
                                             {"logic_inverse", false, "logic_inverse"},
                                             {"LOGIC_DIRECT", false, "logic_inverse"}}) {
        read(std::string("[driver]\r\nlogic_machinistInterrupt = ") + text + "\r\n");
        EXPECT_EQ(controller::isMachinistInterruptDirect(), direct) << text;
        controller::writeSettings();
        EXPECT_EQ(written("driver", "logic_machinistInterrupt"), back) << text;
    }
}

TEST_F(ControllerSettings, DebugLogSwitchesNeedTheDebugFile) {
    const std::string_view text = "[controller]\r\nRegistrationLog = on\r\nDatabaseLog = on\r\n";
    read(text);
    EXPECT_FALSE(controller::isRegistrationLog());
    EXPECT_FALSE(controller::isDatabaseLog());
    // Without the debug file the switches count as off, and that is what gets written: the "on" of
    // the text is gone after a save.
    controller::writeSettings();
    EXPECT_EQ(written("controller", "RegistrationLog"), "off");
    EXPECT_EQ(written("controller", "DatabaseLog"), "off");

    // An empty file is enough, since only its presence counts. The text is then read again,
    // because the write above has left "off" under both keys.
    put("data/DEBUG.ini", "");
    read(text);
    EXPECT_TRUE(controller::isRegistrationLog());
    EXPECT_TRUE(controller::isDatabaseLog());
}

// The reader and the writer use different keys. The first half shows the write adding the output
// key beside the read key; the second gives them opposite values, and the read key decides.
TEST_F(ControllerSettings, ColourSwitchIsWrittenUnderItsOutputKeyAndTheReadKeyKeepsItsText) {
    read("[controller]\r\nAnsiTerminalColours = on\r\n");
    EXPECT_TRUE(controller::isAnsiTerminalColours());
    controller::writeSettings();
    EXPECT_EQ(written("controller", "LogCOMAnsiTerminalColours"), "on");
    EXPECT_EQ(written("controller", "AnsiTerminalColours"), "on");
    read("[controller]\r\nAnsiTerminalColours = off\r\nLogCOMAnsiTerminalColours = on\r\n");
    EXPECT_FALSE(controller::isAnsiTerminalColours());
}

TEST_F(ControllerSettings, ConfiguredMaximumSpeed) {
    // The maximum that applies without a configured one, kept to compare with what a zero gives.
    const double routeDefault = storage::getMaxVelocity();
    read("[controller]\r\nMaxVelocity = 80\r\n");
    EXPECT_DOUBLE_EQ(storage::vlims::getMaxVLim(), 80.0 / 3.6);
    // A negative speed is refused and the 80 km/h read before stay in force. Zero isn't refused:
    // it asks for the route's own maximum.
    read("[controller]\r\nMaxVelocity = -5\r\n");
    EXPECT_DOUBLE_EQ(storage::vlims::getMaxVLim(), 80.0 / 3.6) << "refused, the previous maximum stays";
    read("[controller]\r\nMaxVelocity = 0\r\n");
    EXPECT_DOUBLE_EQ(storage::vlims::getMaxVLim(), routeDefault);
    controller::writeSettings();
    // The write stores the maximum in force, in km/h, and not the 0 that was read. The fallback of
    // -1 makes a missing key fail the check.
    EXPECT_DOUBLE_EQ(ini().getDouble("controller", "MaxVelocity", -1.0), routeDefault * 3.6);
}

// Unlike the tyre diameters and the section count, these keys have no file default. An absent key
// keeps the last value, whether it came from an earlier text (1100, off) or from a setter (1200).
TEST_F(ControllerSettings, KeysWithBuiltInValuesKeepWhatWasSetWhenAbsent) {
    read("[controller]\r\nIUst = 1100\r\nCheckLowTM = off\r\n");
    controller::setUUst(1200.0);
    read("");
    EXPECT_DOUBLE_EQ(controller::getIUst(), 1100.0);
    EXPECT_FALSE(controller::isCheckLowTM());
    EXPECT_DOUBLE_EQ(controller::getUUst(), 1200.0);
}

TEST_F(ControllerSettings, CurrentSetpointIsWrittenOnlyWhenItChanges) {
    rt::setSlave();
    read("[controller]\r\nIUst = 900\r\n");
    // Changes the text only, and the set-point stays 900. Setting 900 again must then leave this
    // marker alone; a setter that wrote every time would replace it with the number.
    ini().setString("controller", "IUst", "untouched");
    controller::setIUst(900.0);
    EXPECT_EQ(written("controller", "IUst"), "untouched");
    controller::setIUst(1050.0);
    EXPECT_DOUBLE_EQ(controller::getIUst(), 1050.0);
    EXPECT_EQ(written("controller", "IUst"), "1050");
}

// Every comparison with NaN except "not equal" is false, so a check for a changed value lets it
// through. The set-points need a test of their own for finite numbers, and infinities of both
// signs have to fail it as well.
TEST_F(ControllerSettings, SetpointsThatAreNotNumbersAreIgnored) {
    read("");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {nan, inf, -inf}) {
        controller::setIUst(bad);
        controller::setIUstStart(bad);
        controller::setIUstDangerous(bad);
        controller::setUUst(bad);
        controller::setUCatTrCoef(bad);
        controller::setVLimCoef(bad);
    }
    EXPECT_DOUBLE_EQ(controller::getIUst(), 1000.0);
    EXPECT_DOUBLE_EQ(controller::getIUstStart(), 950.0);
    EXPECT_DOUBLE_EQ(controller::getIUstDangerous(), 1200.0);
    EXPECT_DOUBLE_EQ(controller::getUUst(), 1000.0);
    EXPECT_DOUBLE_EQ(controller::getUCatTrCoef(), 107.75862069);
    EXPECT_DOUBLE_EQ(controller::getVLimCoef(), 0.95);
    // A refused value must not reach the settings text either, or the next reading would meet it
    // there.
    EXPECT_FALSE(ini().contains("controller", "UUst"));

    // The file's own values that are not numbers leave the set-points as they were.
    read("[controller]\r\nIUst = nan\r\nIUstStart = inf\r\nIUstDangerous = -inf\r\nUUst = nan\r\n");
    EXPECT_DOUBLE_EQ(controller::getIUst(), 1000.0);
    EXPECT_DOUBLE_EQ(controller::getIUstStart(), 950.0);
    EXPECT_DOUBLE_EQ(controller::getIUstDangerous(), 1200.0);
    EXPECT_DOUBLE_EQ(controller::getUUst(), 1000.0);
}

// 0 and -1 are refused as not positive, and 2 is the count already set. Unlike the highest
// fraction and the current set-point, an accepted count isn't put into the text by its setter: it
// stays 2 there until the settings are written.
TEST_F(ControllerSettings, SectionCountChangesOnlyToAnotherPositiveCount) {
    read("[controller]\r\nAmountLocoSections = 2\r\n");
    for (const int n : {0, -1, 2}) {
        controller::setAmountLocoSections(n);
        EXPECT_EQ(controller::amountLocoSections(), 2) << n;
    }
    controller::setAmountLocoSections(4);
    EXPECT_EQ(controller::amountLocoSections(), 4);
    EXPECT_EQ(written("controller", "AmountLocoSections"), "2") << "the caller writes the settings";
}

// The 0.5 in the text has no effect on the coefficient, which stays at 0.95. A value set at run
// time is written out, but the next reading doesn't bring it back.
TEST_F(ControllerSettings, RunIntensityIsWrittenButNeverReadBack) {
    read("[controller]\r\ndriving_intensity = 0.5\r\n");
    EXPECT_DOUBLE_EQ(controller::getVLimCoef(), 0.95);
    controller::setVLimCoef(0.8);
    controller::writeSettings();
    EXPECT_EQ(written("controller", "driving_intensity"), "0.8");
}

// The values differ from the defaults, for example 3.5 against a sand period of 2 and 4 sections
// against 3, so a key the writer left out would show up as a default after the second reading.
TEST_F(ControllerSettings, WrittenSettingsReadBackToTheSameValues) {
    read(
        "[controller]\r\nCheckUKK = off\r\nLogCOMout = on\r\nSandPeriod = 3.5\r\nAmountLocoSections = 4\r\n"
        "velocityCoef = 0.9\r\nSchedule = on\r\nFiltrVelocity = off\r\nIUstStart = 800\r\n"
        "[RT]\r\nPrimaryChannelCOM = 5\r\nSecondaryChannelCOMDEV = 4\r\nCqpskModeCmd = +cpmx\r\nVerbAutoreset = off\r\n"
        "[Virtrt]\r\nSecondaryChannelCOMDEV = 5\r\n[Comm]\r\nMostTxPower = 3\r\n[bandages]\r\nbandageSect2 = 1200\r\n");
    controller::writeSettings();
    // The text is copied before the empty one is parsed, since that parsing discards it.
    const std::string text = ini().text();
    read("");  // keys with built-in values keep them; parse the written text again for the rest
    read(text);
    EXPECT_FALSE(controller::isCheckUKK());
    EXPECT_TRUE(controller::isLogCOMout());
    EXPECT_DOUBLE_EQ(controller::sandPeriod(), 3.5);
    EXPECT_EQ(controller::amountLocoSections(), 4);
    // 0.9 km/h is 0.25 m/s. The writer has to turn it back into km/h; written in m/s it would come
    // back 3.6 times too small.
    EXPECT_DOUBLE_EQ(controller::velocityCoef(), 0.25);
    EXPECT_TRUE(controller::isScheduleEnabled());
    EXPECT_FALSE(controller::isFiltrVelocity());
    EXPECT_DOUBLE_EQ(controller::getIUstStart(), 800.0);
    EXPECT_EQ(controller::rtChannelCom(1), 5);
    EXPECT_EQ(controller::rtChannelComDev(2), 4);
    EXPECT_EQ(controller::virtrtChannelComDev(2), 5);
    EXPECT_EQ(written("RT", "CqpskModeCmd"), "+cpmx");
    // The first text doesn't have this key. The writer puts it in with its default, as it does
    // with the tyre diameter of section 1 below.
    EXPECT_EQ(written("RT", "CqpskModeRsp"), "CPMH OK");
    EXPECT_FALSE(controller::isVerbAutoreset());
    EXPECT_EQ(controller::mostTxPower(), 3);
    EXPECT_DOUBLE_EQ(controller::bandageDiameter(2), 1.2);
    EXPECT_EQ(written("bandages", "bandageSect1"), "1240");
}

}  // namespace
