// The device configuration: how a key's value is found, and what the main link makes of the values.
#include "drivers/layer/driver_ini.h"

#include <gtest/gtest.h>

#include "canopen/node/node_state.h"
#include "drivers/layer/driver_layer.h"
#include "support/installation.h"

namespace driver {
namespace {

// The text is handed in directly, so the parsing rule is checked without a file. The value starts
// after the blanks and tabs behind the key and runs to the line's end, less a CR. A missing key
// and a key with nothing behind it both give an empty string, so a caller cannot tell the two
// apart.
TEST(DriverIni, TheFirstLineOfTheKeyHoldsItsValueTrailingBlanksIncluded) {
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    };
    // The key has to be a whole word: "adapter_channel 3" begins with "adapter" and still does not
    // match it. That text also has no newline at its end.
    for (const Case& c : {
             Case{"adapter tcp\n", "adapter", "tcp"},
             Case{"adapter\t  TCP  \n", "adapter", "TCP  "},
             Case{"adapter TCP\r\nsyncsrv enable\r\n", "syncsrv", "enable"},  // a CR is no part of the value
             Case{"eks\nsyncsrv enable\n", "eks", ""},                        // a key alone holds nothing
             Case{"eks   \n", "eks", ""},
             Case{"adapter NO\nadapter TCP\n", "adapter", "NO"},
             Case{"Adapter TCP\n", "adapter", ""},  // keys are compared exactly
             Case{"adapter_channel 3", "adapter", ""},
             Case{"saddr1 10.0.0.1 # not a comment\n", "saddr1", "10.0.0.1 # not a comment"},
         })
        EXPECT_EQ(iniValueIn(c.text, c.key), c.value) << c.text;
}

TEST(DriverIni, ChannelBitRateAndSyncRoleFollowTheirValues) {
    // "4" lies outside the accepted channels, and the empty text and "x1" hold no leading number,
    // so all three fall back to 255, while -1 is passed through as it is.
    for (const auto& [value, channel] : {std::pair{"3", 3}, {"4", 255}, {"-1", -1}, {"", 255}, {"x1", 255}})
        EXPECT_EQ(adapterChannel(value), channel) << value;
    // The number is read up to the first non-digit, so "25kbit" gives the code of 25. An empty or
    // unlisted rate such as 125 gets the code of 250.
    for (const auto& [value, code] : {std::pair{"250", 3}, {"25", 7}, {"25kbit", 7}, {"", 3}, {"125", 3}})
        EXPECT_EQ(adapterBitRate(value), code) << value;
    // The comparison is case-sensitive, and any other text tried here makes the node a consumer.
    EXPECT_EQ(syncRole("enable"), canopen::NodeConfig::kSyncProducer);
    EXPECT_EQ(syncRole("Enable"), canopen::NodeConfig::kSyncConsumer);
    EXPECT_EQ(syncRole(""), canopen::NodeConfig::kSyncConsumer);
}

class DriverIniFile : public kelvo::test::InstallationFixture {};

TEST_F(DriverIniFile, IsReadFromTheSettingsDirectoryOnEveryCall) {
    EXPECT_EQ(readIniValue("adapter"), "") << "no file";
    put("data/driver.ini", "adapter tcp\r\nadapter_channel 1\r\n");
    EXPECT_EQ(readIniValue("adapter_channel"), "1");
    const MainLinkSetup setup = readMainLinkSetup();
    // The value lookup keeps the case of the file ("tcp"), so the conversion belongs to
    // readMainLinkSetup.
    EXPECT_EQ(setup.can.adapterType, "TCP") << "upper-cased";
    EXPECT_EQ(setup.can.channel, 1);
    EXPECT_EQ(setup.can.name, "tovu:can");
    EXPECT_FALSE(setup.adapterDisabled);
    // This replaces the whole file. The adapter line is gone with it, which is why the next set-up
    // reports the adapter as disabled.
    put("data/driver.ini", "syncsrv enable\n");
    EXPECT_EQ(readMainLinkSetup().node.syncMode, canopen::NodeConfig::kSyncProducer);
    EXPECT_TRUE(readMainLinkSetup().adapterDisabled);
}

}  // namespace
}  // namespace driver
