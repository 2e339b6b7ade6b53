#include "kernel/settings/kernel_values.h"

#include <string>

#include <gtest/gtest.h>

#include "kernel/error.h"
#include "kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/paths.h"
#include "kernel/time/clock.h"
#include "platform/clock.h"
#include "support/installation.h"

namespace {

class KernelValues : public kelvo::test::InstallationFixture {};

TEST(KernelPaths, EachFileKindHasItsDirectory) {
    const char* expected[] = {".\\",
                              "..\\data\\",
                              "..\\data\\",
                              "..\\..\\..\\tovuicts\\",
                              "..\\data\\",
                              "..\\langs\\",
                              "..\\langs\\",
                              ".\\",
                              "..\\data\\",
                              ".\\",
                              "..\\data\\sound\\",
                              ".\\",
                              ".\\",
                              "..\\data\\dbcache\\"};
    for (unsigned kind = 0; kind < 14; ++kind) EXPECT_EQ(kernel::getPath(kind), expected[kind]) << kind;
    EXPECT_THROW(
        {
            try {
                kernel::getPath(14);
            } catch (const kernel::Error& e) {
                EXPECT_STREQ(e.what(), "Directory path not found");
                throw;
            }
        },
        kernel::Error);
}

TEST_F(KernelValues, ASwitchFileCountsOnlyInTheDataDirectory) {
    EXPECT_FALSE(kernel::isIniPresent("stand"));
    put("bin/stand.ini", "");
    put("data/stand.ini.old", "");
    EXPECT_FALSE(kernel::isIniPresent("stand"));
    put("data/STAND.INI", "");
    EXPECT_TRUE(kernel::isIniPresent("stand"));
    EXPECT_FALSE(kernel::isSwitchFilePresent(kernel::kDebugSwitch));
    put("data/DEBUG.ini", "");
    EXPECT_TRUE(kernel::isSwitchFilePresent(kernel::kDebugSwitch));
}

TEST_F(KernelValues, ASetterWritesTheSettingsOnlyWhenTheValueChanges) {
    // The values are the process's: an earlier test may have left them at the ones set here.
    kernel::mainSettings().parse("");
    kernel::loadSettings();
    kernel::setTrainNumber(2001);
    EXPECT_EQ(kernel::getTrainNumber(), 2001);
    EXPECT_EQ(kernel::mainSettings().getInt("Trail", "TrainNumber", -1), 2001);
    kernel::mainSettings().parse("");
    kernel::setTrainNumber(2001);
    EXPECT_FALSE(kernel::mainSettings().contains("Trail", "TrainNumber"));

    const std::pair<void (*)(int), const char*> setters[] = {{kernel::setTableNumber, "TableNumber"},
                                                             {kernel::setLocoNumber, "LocoNumber"},
                                                             {kernel::setSectNumber, "SectNumber"},
                                                             {kernel::setLocoType, "LocoType"}};
    for (const auto& [set, key] : setters) {
        set(17);
        const char* section = std::string(key) == "TableNumber" ? "Trail" : "Loco";
        EXPECT_EQ(kernel::mainSettings().getInt(section, key, -1), 17) << key;
    }
}

TEST_F(KernelValues, LoadSettingsTakesTheNumbersAndTheEksFlagWithoutWritingBack) {
    kernel::mainSettings().parse("[Trail]\nTrainNumber = 2002\nTableNumber = 345\n[controller]\neks = on\n");
    kernel::loadSettings();
    EXPECT_EQ(kernel::getTrainNumber(), 2002);
    EXPECT_EQ(kernel::getTableNumber(), 345);
    EXPECT_EQ(kernel::getLocoNumber(), 0);
    EXPECT_EQ(kernel::getSectNumber(), 0);
    EXPECT_EQ(kernel::getLocoType(), 0);
    EXPECT_TRUE(kernel::isEksController());
    EXPECT_FALSE(kernel::mainSettings().contains("Loco", "LocoNumber"));
}

TEST_F(KernelValues, WithTheEksControllerTheDayStartsAtNoon) {
    kernel::setEksController(true);
    kernel::initBortTimer();
    EXPECT_NEAR(os::dayTime(), 43200.0, 0.001);
    kernel::setEksController(false);
    kernel::syncDayTime();
    const auto now = platform::localTime();
    EXPECT_NEAR(os::dayTime(), now.hour * 3600.0 + now.minute * 60.0 + now.second + now.millisecond * 0.001, 0.002);
}

TEST_F(KernelValues, SetCoordLogsTheJumpAndEachReaction) {
    kernel::setCoord(0.0, false);  // the coordinate is the process's: an earlier test may have moved it
    kelvo::test::LogCapture capture;
    logs::get(logs::App).setThreshold(logs::Debug);
    kernel::setCoord(1200.0, true);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(" sensors::dps::setX(x, bInform) x = 1200 x_old = 0 d = -1200 m"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(" TrainEmu::trainEmulator()->setX(x); "), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(" controller::onChangeCoord(x,x_old) "), std::string::npos) << lines[2];
}

}  // namespace
