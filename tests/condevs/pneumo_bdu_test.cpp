// The pneumatic brake device in use and the texts of commands, states and numbers. Without a loaded language table
// each language text is its placeholder "ID" + number, so the texts here show which text stands where and what the
// device layer adds to it.
#include <sstream>

#include <gtest/gtest.h>

#include "condevs/text/si_text.h"
#include "facades/condevs.h"
#include "kernel/util/cp1251.h"
#include "support/captured_output.h"

namespace {

using condevs::IPneumoBrk;
using condevs::PneumoBrkState;
using condevs::PneumoCmd;

// Its fixed answers, Lap and source 2, differ from the Running and source 1 given when no device
// is set, so a test can tell which of the two answered. Commands and the pressure are only stored,
// for the test to read back.
class StubDevice final : public IPneumoBrk {
public:
    PneumoBrkState state() override { return PneumoBrkState::Lap; }
    State stateEX() override { return {PneumoBrkState::Lap, 0, 0, 1}; }
    sensors::kkm::Position resultingPos() override { return sensors::kkm::Lap; }
    int resultingPosSource() override { return 2; }
    void operate(const PneumoCmd& command) override { last = command; }
    void setPzar(double pressure) override { pzar = pressure; }
    PneumoCmd getCurrentCommand() override { return last; }
    PneumoCmd last;
    double pzar = 0.0;
};

TEST(PneumoDevice, WithoutADeviceTheBrakesReportReleasedAndCommandsArePrinted) {
    namespace bdu = condevs::pneumoBdu;
    EXPECT_EQ(bdu::state(), PneumoBrkState::Running);
    const IPneumoBrk::State state = bdu::stateEX();
    EXPECT_EQ(state.state, PneumoBrkState::Running);
    // The OR is zero only if all three flags are zero.
    EXPECT_EQ(state.flag1 | state.flag2 | state.flag3, 0);
    EXPECT_EQ(bdu::resultingPos(), sensors::kkm::Running);
    EXPECT_EQ(bdu::getDevice()->resultingPosSource(), 1);

    kelvo::test::captureStdout();
    bdu::operate({PneumoCmd::Step, 350000.0});
    EXPECT_EQ(kelvo::test::capturedStdout(), "!!! Try brake without brake device\n");
    // The refused Step was not kept: the current command still reads None after operate.
    EXPECT_EQ(bdu::getCurrentCommand().kind, PneumoCmd::None);
}

TEST(PneumoDevice, CallsReachTheConfiguredDeviceUntilItIsTakenBack) {
    namespace bdu = condevs::pneumoBdu;
    StubDevice device;
    // The device layer now points at an object local to this test, so it must be taken back before
    // the test ends; otherwise later calls would reach a destroyed device.
    bdu::setDevice(&device);
    bdu::operate({PneumoCmd::Release, 500000.0});
    bdu::setPzar(510000.0);
    EXPECT_EQ(bdu::getCurrentCommand().kind, PneumoCmd::Release);
    EXPECT_EQ(device.pzar, 510000.0);
    EXPECT_EQ(bdu::state(), PneumoBrkState::Lap);
    EXPECT_EQ(bdu::resultingPos(), sensors::kkm::Lap);
    // A null device brings back the built-in answers, which is why the state reads Running again
    // and not the stub's Lap.
    bdu::setDevice(nullptr);
    EXPECT_EQ(bdu::state(), PneumoBrkState::Running);
}

TEST(PneumoDevice, CommandTexts) {
    const std::string undefined("неопр."_cp);
    // Step and Release append the pressure in units of 100000 with one decimal: 350000 gives 3.5
    // after placeholder ID99, hence "ID993.5", and 1234567 gives 12.3. The other kinds show their
    // text alone, even QuietStep and QuietRelease, which carry a pressure here. None and kinds
    // outside the known range, such as 9 and -1, share the undefined text.
    for (const auto& [command, text] : {std::pair{PneumoCmd{PneumoCmd::Step, 350000.0}, std::string("ID993.5")},
                                        {PneumoCmd{PneumoCmd::Release, 0.0}, "ID1000.0"},
                                        {PneumoCmd{PneumoCmd::Step, 1234567.0}, "ID9912.3"},
                                        {PneumoCmd{PneumoCmd::TextOnly3, 0.0}, "ID101"},
                                        {PneumoCmd{PneumoCmd::TextOnly4, 0.0}, "ID102"},
                                        {PneumoCmd{PneumoCmd::QuietStep, 350000.0}, "ID103"},
                                        {PneumoCmd{PneumoCmd::Lap, 0.0}, "ID104"},
                                        {PneumoCmd{PneumoCmd::QuietRelease, 500000.0}, "ID105"},
                                        {PneumoCmd{PneumoCmd::Running, 0.0}, "ID106"},
                                        {PneumoCmd{PneumoCmd::None, 0.0}, undefined},
                                        {PneumoCmd{9, 0.0}, undefined},
                                        {PneumoCmd{-1, 0.0}, undefined}})
        EXPECT_EQ(command.asString(), text) << command.kind;
    std::ostringstream out;
    // Streaming a default command gives a Latin text of its own, not the Cyrillic one that
    // asString returns.
    out << PneumoCmd{};
    EXPECT_EQ(out.str(), "neopr.");
}

TEST(PneumoDevice, StateTextsMarkTheFlags) {
    using State = IPneumoBrk::State;
    // Each set flag puts its mark before the text, in the order "!", "#", "~"; the second flag is
    // 0 here, so "#" is left out without a gap.
    EXPECT_EQ((State{PneumoBrkState::Lap, 1, 0, 1}).asString(), "!~ID97");
    // Lap takes text 97 and release 96.
    for (const auto& [state, text] : {std::pair{PneumoBrkState::Braking, "ID95"},
                                      {PneumoBrkState::Lap, "ID97"},
                                      {PneumoBrkState::Release, "ID96"},
                                      {PneumoBrkState::Running, "ID98"}})
        EXPECT_EQ((State{state, 0, 0, 0}).asString(), text) << static_cast<int>(state);
    EXPECT_EQ((State{PneumoBrkState::Unknown, 0, 0, 0}).asString(), "       ");
    // A value outside the enumeration gets the same seven blanks as Unknown, and the marks are
    // added in front of them rather than taking their place.
    EXPECT_EQ((State{static_cast<PneumoBrkState>(5), 1, 1, 1}).asString(), "!#~       ");
}

TEST(PneumoDevice, ResultingPositionSources) {
    // Sources 0 to 3 have a sign of their own; any other number tested, negative too, is shown in
    // decimal.
    for (const auto& [source, text] : {std::pair{0, std::string("?")},
                                       {1, std::string("Р"_cp)},
                                       {2, std::string("А"_cp)},
                                       {3, std::string("Б"_cp)},
                                       {7, "7"},
                                       {-2, "-2"}})
        EXPECT_EQ(condevs::resultingPosSourceText(source), text) << source;
}

TEST(NumberTexts, ScaleClampAndAlign) {
    // The arguments after the value are width, decimals and left alignment. 350000 scales to 3.5,
    // whose three characters exceed the width of 2: the width pads but never cuts.
    EXPECT_EQ(si::asString_atm(350000.0, 2, 1, false), "3.5");
    EXPECT_EQ(si::asString_kN(-12345.0, 3, 0, false), "-12");
    // A negative width adds no padding: the four characters stay four, not five.
    EXPECT_EQ(si::asString(3.14159, -5, 2, false), "3.14");
    // Twelve decimals are asked for and ten come out, the upper limit; the 15 characters then
    // overrun the width of 12.
    EXPECT_EQ(si::asString(1234.5678, 12, 12, true), "1234.5678000000");
    EXPECT_EQ(si::asString(2.5, 6, 1, true), "2.5   ");
    // Without left alignment the blank goes in front: four characters in a width of 5.
    EXPECT_EQ(si::asString_atm(0.0, 5, 2, false), " 0.00");
}

}  // namespace
