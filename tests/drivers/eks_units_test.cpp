// The EKS input unit on a node built from the demo's EKS dictionary: the request bit, the date and time, the speed
// and the two channels' cab-signal codes and speed limits.
#include <gtest/gtest.h>

#include "drivers/demo_node.h"
#include "drivers/eks/eks.h"
#include "support/captured_output.h"

namespace driver {
namespace {

// Kilometres per hour to metres per second: 300 km/h becomes about 83.33 m/s.
constexpr double kKmh = 0.2777777777777778;

class CountingListener final : public IEksDriverListener {
public:
    int requests = 0;
    void onRequest() override { ++requests; }
};

class EksUnits : public kelvo::test::DemoNode {
protected:
    // The constructor runs before SetUp, so the name is already set when DemoNode::SetUp prepares
    // the node.
    EksUnits() { dictionaryFile = "eks.dic"; }
    void SetUp() override {
        DemoNode::SetUp();
        unit = std::make_unique<EksIn>(*driver);
        unit->init();
    }
    void TearDown() override {
        // The unit was built on *driver, so it has to go before the base class takes the node
        // down.
        unit.reset();
        DemoNode::TearDown();
    }
    std::unique_ptr<EksIn> unit;
};

TEST_F(EksUnits, OnlyBit11OfTheRcStateCallsTheDriverListenerAndWithoutOneTheStub) {
    kelvo::test::captureStdout();
    // The state word comes low byte first: 00 08 is 0x0800, which is bit 11 alone. No listener is
    // registered yet, so the stub prints its line.
    receive(0x1410, {0x00, 0x08});
    EXPECT_NE(kelvo::test::capturedStdout().find("Driver Listner STUB requested"), std::string::npos);

    CountingListener listener;
    theEksData().registerDriverListener(&listener);
    // 08 00 is 0x0008, bit 3, which is what bit 11 would look like with the bytes swapped. FF F7
    // is 0xF7FF, every bit except 11. Neither may count as a request.
    receive(0x1410, {0x08, 0x00});
    receive(0x1410, {0xFF, 0xF7});
    EXPECT_EQ(listener.requests, 0);
    receive(0x1410, {0x00, 0x08});
    EXPECT_EQ(listener.requests, 1);
    // The listener is a local object while the EKS data outlives the test, so it must be
    // unregistered before it goes out of scope.
    theEksData().registerDriverListener(nullptr);
}

TEST_F(EksUnits, McoStatesGoToTheirOwnChannelAndTheSpeedToBoth) {
    theEksChannelB().setAllowedSpeedKmh(40);
    // Each speed has nine bits, the ninth being in byte 3. Bit 7 of 0xC0 adds 256 to 0x2C (44),
    // giving 300 allowed; bit 6 adds 256 to 0x10 (16), giving 272 as the target.
    receive(0x1413, {0, 0x2C, 0x10, 0xC0, 0, 0x04, 0, 0});
    EXPECT_DOUBLE_EQ(theEksChannelA().allowedSpeed(), 300 * kKmh);
    EXPECT_DOUBLE_EQ(theEksChannelA().targetSpeed(), 272 * kKmh);
    EXPECT_EQ(theEksChannelA().light(), sensors::alsn::Green);
    EXPECT_DOUBLE_EQ(theEksChannelB().allowedSpeed(), 40 * kKmh) << "channel B unchanged";
    EXPECT_EQ(&theEksData().channelA(), &theEksChannelA());

    using L = sensors::alsn::Light;
    // 0x0B is binary 1011, whose low three bits are 3, hence yellow.
    for (const auto& [code, light] : std::initializer_list<std::pair<std::uint8_t, L>>{{0, L::White},
                                                                                       {1, L::Red},
                                                                                       {2, L::RedYellow},
                                                                                       {3, L::Yellow},
                                                                                       {5, L::NoCode},
                                                                                       {7, L::NoCode},
                                                                                       {0x0B, L::Yellow}}) {
        receive(0x1414, {0, 0, 0, 0, 0, code, 0, 0});
        EXPECT_EQ(theEksChannelB().light(), light) << int(code) << ": only bits 2-0 count";
    }

    // Bit 0 of 0x81 is the speed's ninth bit: 256 + 0x2C (44) = 300. Bit 7 is set as well and must
    // not change the speed.
    receive(0x1412, {0, 0x81, 0x2C, 0, 0, 0, 0, 0});
    EXPECT_DOUBLE_EQ(theEksChannelA().speed(), 300 * kKmh);
    EXPECT_DOUBLE_EQ(theEksChannelB().speed(), 300 * kKmh);
}

TEST_F(EksUnits, TheDateIsStoredAlsoWhenImpossible) {
    // The year comes high byte first, 0x07E4 = 2020. The time 12:30:15 is 45015 seconds, stored as
    // 45015000 ms.
    receive(0x1411, {0x07, 0xE4, 2, 29, 12, 30, 15});
    EXPECT_EQ(theEksData().getDate(), (datetime::CSDateTime{os::dateToDayNumber(2020, 2, 29), 45015000}));
    // The day and the time are judged separately. Month 0 gives the invalid day but keeps 01:00:00
    // as 3600000 ms; hour 24 below gives the invalid time but keeps the day.
    receive(0x1411, {0x07, 0xE4, 0, 1, 1, 0, 0});
    EXPECT_EQ(theEksData().getDate(), (datetime::CSDateTime{datetime::kInvalidDay, 3600000}));
    receive(0x1411, {0x07, 0xE4, 3, 1, 24, 0, 0});
    EXPECT_EQ(theEksData().getDate(), (datetime::CSDateTime{os::dateToDayNumber(2020, 3, 1), datetime::kInvalidTime}));
}

TEST_F(EksUnits, ThePrintGivesEachByteAfterItsLabel) {
    receive(0x1412, {1, 2, 0xFF, 4, 5, 6, 7, 8});
    IModuleDescriptor& descriptor = *unit;
    const std::string text = descriptor.print("");
    // A label of two lines is followed by a newline before its value, the others have the value on
    // the same line. 0xFF has to appear as the number 255, not as a character.
    EXPECT_NE(text.find(" WarningNotSpecifyed1\n = 1\n velhibit0_course7\n = 2\n vel = 255\n coord15_08 = 4\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(descriptor.print("x"), "");
    EXPECT_EQ(descriptor.name(), "EksIn");
}

}  // namespace
}  // namespace driver
