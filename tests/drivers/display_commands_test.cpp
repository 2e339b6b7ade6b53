// The commands of the screens and the sound object, the host's screen image, and the cab keyboard's characters.
#include "drivers/layer/display_commands.h"

#include <gtest/gtest.h>

#include "drivers/layer/section_state.h"
#include "drivers/layer/sensor_bridge.h"
#include "facades/drivers.h"
#include "kernel/error.h"
#include "sensors/inputs/misc_sensor.h"
#include "sensors/sensors.h"
#include "support/captured_output.h"
#include "support/fixture.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(TestCommandDispatch);

namespace driver {
namespace {

// Commands are checked first as objects, then through the calls that pass them on:
// `sendDisplayCommand` changes the host's screen image, `SendCommand` refuses with false.
// Out-of-range brightness is brought to the nearer end of 0 to 1 and not refused, by both
// constructors: 1.7 is kept as 1.0.
TEST(DisplayCommands, BrightnessIsLimitedToItsRange) {
    for (const auto& [given, kept] : {std::pair{-0.5, 0.0}, {1.7, 1.0}, {0.3, 0.3}}) {
        EXPECT_DOUBLE_EQ(VfdCommand(given).brightness(), kept) << given;
        EXPECT_DOUBLE_EQ(VfdCommand(VfdCommand::FrameBytes{}, given).brightness(), kept) << given;
    }
    const VfdCommand blank(0.5);
    EXPECT_TRUE(blank.isBlank());
    // A command made from brightness alone still has a full frame of spaces, 160 characters and
    // 160 attributes, so 319 is its last byte.
    EXPECT_EQ(blank.frame()[319], ' ');
}

TEST(DisplayCommands, TestCommandsAndTheirTexts) {
    EXPECT_EQ(static_cast<std::string>(*KsCommand::createTestCmd(0, 0)), "set_testTovu300_4x12");
    EXPECT_EQ(static_cast<std::string>(*KsCommand::createTestCmd(1, 0)), "set_testTovu300_4x12_rolbits");
    // Kinds 1 and 3 have the same text, so the text alone does not tell which kind was asked for.
    EXPECT_EQ(static_cast<std::string>(*KsCommand::createTestCmd(3, 0)), "set_testTovu300_4x12_rolbits");
    EXPECT_EQ(static_cast<std::string>(*KsCommand::createTestCmd(4, 0)), "set_testTovu300_rele");
    EXPECT_DOUBLE_EQ(KsCommand::createTestCmd(1, 201.9)->value(), 201.9);
    // Kind 2 lies between valid kinds and is refused all the same; a plain range check would let
    // it through.
    for (int kind : {2, 5, -1}) EXPECT_THROW(KsCommand::createTestCmd(kind, 0), kernel::Error) << kind;
}

TEST(ScreenImage, BlankUntilTheFirstFrameWhichABrightnessOnlyCommandLeavesAlone) {
    // The image outlives the test, so this holds only as long as nothing earlier in the process
    // has sent a frame.
    const CabScreen before = getScreenBuffer();
    for (std::uint8_t c : before.text) ASSERT_EQ(c, 0x20);
    for (std::uint8_t c : before.attributes) ASSERT_EQ(c, 0x20);

    VfdCommand::FrameBytes frame{};
    frame.fill('a');
    frame[0] = 'X';
    // Attributes follow the 160 characters in the frame, so byte 160 is the attribute of the first
    // character.
    frame[160] = '*';
    sendDisplayCommand(std::make_unique<VfdCommand>(frame, 1.0));  // the layer is not ready: only the host sees it
    // Its frame is all spaces. Were it copied like any other, the 'X' and the '*' would be gone
    // below.
    sendDisplayCommand(std::make_unique<VfdCommand>(0.2));
    const CabScreen after = getScreenBuffer();
    EXPECT_EQ(after.text[0], 'X');
    EXPECT_EQ(after.text[159], 'a');
    EXPECT_EQ(after.attributes[0], '*');
    EXPECT_EQ(after.attributes[1], 'a');
}

TEST(TestCommandDispatch, AnUndefinedSectionRefusesWithItsLines) {
    // Both captures must start before the call, as it writes to both streams: the command's text
    // goes to stdout even though the command is then refused on stderr.
    kelvo::test::captureStdout();
    kelvo::test::captureStderr();
    EXPECT_FALSE(SendCommand(KsCommand::createTestCmd(0, 0)));
    EXPECT_EQ(kelvo::test::capturedStderr(), "driver:SendCommand(KsCommand): undefined section!\n");
    EXPECT_EQ(kelvo::test::capturedStdout(), "commandset_testTovu300_4x12\n");
    EXPECT_FALSE(SendCommand(nullptr));
    // With a section set, the refusal has a different cause, the layer's state, so false alone
    // does not say which check failed.
    SectionState::instance().setSection(1);
    EXPECT_FALSE(SendCommand(KsCommand::createTestCmd(4, 0))) << "the layer is not ready";
}

TEST(SensorBridge, CabSignalCodesAndCabKeys) {
    using sensors::alsn::Light;
    // Codes 0 to 4 each have a light; the others tried, above and below that range, give `NoCode`
    // and no error.
    for (const auto& [code, light] : {std::pair{0, Light::Red},
                                      {1, Light::Yellow},
                                      {2, Light::RedYellow},
                                      {3, Light::Green},
                                      {4, Light::White},
                                      {5, Light::NoCode},
                                      {255, Light::NoCode},
                                      {-1, Light::NoCode}})
        EXPECT_EQ(alsnLight(code), light) << code;
    using ui::Key;
    // The characters are the keyboard's own codes, not what they print: '0' toggles the frame,
    // while digit 0 comes as 'p'. The digits are no unbroken run either, as '}' for 9 lies 13
    // codes after 'p', so they cannot be had by subtraction. Unassigned characters give `None`.
    for (const auto& [c, key] : {std::pair{'M', Key::Start},
                                 {'~', Key::Function},
                                 {':', Key::Enter},
                                 {'+', Key::Back},
                                 {'c', Key::Up},
                                 {'`', Key::Down},
                                 {'p', Key::Digit0},
                                 {'}', Key::Digit9},
                                 {'0', Key::FrameToggle},
                                 {'A', Key::None},
                                 {'b', Key::None}})
        EXPECT_EQ(cabKeyCode(c), key) << c;
}

}  // namespace
}  // namespace driver

namespace driver {
namespace {

class Bridge : public kelvo::test::Fixture {};

// All four setters are called under emulation, but only MK and fire get through to the sensor.
TEST_F(Bridge, FlagsAlwaysReachTheSensorAndInputsOnlyOutsideItsEmulation) {
    sensors::MiscSensor& sensor = sensors::theMiscSensor();
    sensors::misc::setEmulation(true);
    setMK(true);
    setFire(true);
    setWheelspin(true);
    setBduSignal(true);
    // Emulation is switched off before reading, so that the getters show what was really stored.
    // The two inputs refused meanwhile are not made up for now; `setBduSignal` has to be called
    // again to take effect.
    sensors::misc::setEmulation(false);  // read as received
    EXPECT_TRUE(sensor.isMK());
    EXPECT_TRUE(sensor.isFire());
    EXPECT_FALSE(sensor.isWheelspin()) << "an input, while the sensor was emulated";
    EXPECT_FALSE(sensor.isBduSignal());
    setBduSignal(true);
    EXPECT_TRUE(sensor.isBduSignal());
}

}  // namespace
}  // namespace driver
