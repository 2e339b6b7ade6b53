/*
 * Checks what a host program gets from kelvo at the edges: what lands in a buffer the caller owns,
 * which numbers are refused, and how the program clock follows its scale. Texts and block layouts
 * are compared with literal values, so a change to either fails here. Limits, clock and screen are
 * state shared by the process: a test that adds a limit or sets the scale leaves it changed when
 * it ends.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "facades/storage.h"
#include "kelvo/kelvo.h"
#include "kernel/log_capture.h"
#include "kernel/time/clock.h"
#include "platform/simulation.h"
#include "support/dyn_limit.h"
#include "support/installation.h"
#include "support/own_process.h"
#include "system/host_text.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(HostInterface);
KELVO_TEST_IN_OWN_PROCESS(HostLimits);

namespace {

// Releasing the object does not make the next request hand out another: the address given before
// delObject comes back from newObject, and from obj() too.
TEST(HostInterface, PlainExportsHandOutOneStaticObject) {
    EXPECT_STREQ(dllInfo(), "1.0.0.0@kelvo.dll");
    kelvo::IKelvo* first = newObject();
    delObject(first);
    EXPECT_EQ(newObject(), first);
    EXPECT_EQ(kelvo::obj(), first);
}

TEST(HostInterface, TextsAreCutToTheBufferAndTerminated) {
    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    // The size counts the terminating zero, so 5 leaves room for four characters: "abcd" in bytes
    // 0 to 3 and the zero in byte 4.
    kelvo::copyText("abcdefghij", buffer, 5);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], 'X') << "nothing is written past size - 1 and the zero";

    std::memset(buffer, 'X', sizeof buffer);
    // Size 0 leaves no room even for the terminating zero, so not one byte may change.
    kelvo::copyText("abc", buffer, 0);
    EXPECT_EQ(buffer[0], 'X');
    kelvo::copyText("abc", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "abc");
}

TEST(HostInterface, LengthsRoundToTheNearestMetre) {
    // Halves go up, 412.5 to 413, and a negative length becomes 0 instead of wrapping round to a
    // huge unsigned number.
    for (const auto& [metres, expected] : {std::pair{412.5, 413u}, {412.49, 412u}, {0.0, 0u}, {-3.0, 0u}})
        EXPECT_EQ(kelvo::roundedMetres(metres), expected) << metres << " m";
    // Converting an infinite double to an unsigned integer is undefined in C++, so infinity needs
    // a result of its own: the largest 32-bit value.
    EXPECT_EQ(kelvo::roundedMetres(std::numeric_limits<double>::infinity()), 0xFFFFFFFFu);
}

TEST(HostInterface, TheCartridgeBlockIsZeroPaddedTo32Bytes) {
    std::uint8_t host[29];
    // The values 1 to 29 are distinct and none is zero, so a shifted or lost byte cannot pass for
    // padding.
    for (int i = 0; i < 29; ++i) host[i] = static_cast<std::uint8_t>(i + 1);
    const auto block = kelvo::cartridgeBlock(host);
    for (int i = 0; i < 29; ++i) EXPECT_EQ(block[i], i + 1);
    EXPECT_EQ(block[29], 0);
    EXPECT_EQ(block[30], 0);
    EXPECT_EQ(block[31], 0);
}

TEST(HostInterface, LimitsWithoutFiniteEndsOrWithANegativeSpeedAreRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        double begin, end, v;
        bool accepted;
    };
    // Speed 0 is still a valid limit. NaN fails every ordered comparison, so a check for v < 0
    // alone would let it through.
    for (const Case c :
         {Case{1000, 2000, 10, true}, Case{1000, 2000, 0, true}, Case{nan, 2000, 10, false}, Case{1000, inf, 10, false},
          Case{1000, 2000, -1, false}, Case{1000, 2000, nan, false}, Case{1000, 2000, inf, false}}) {
        storage::vlims::DinamicVelLimElem limit = kelvo::test::dynLimit({.begin = c.begin, .end = c.end, .v = c.v});
        EXPECT_EQ(kelvo::isAcceptableLimit(limit), c.accepted) << c.begin << " " << c.end << " " << c.v;
    }
}

using HostLimits = kelvo::test::InstallationFixture;

TEST_F(HostLimits, ARefusedLimitIsLoggedAndNeverMerged) {
    kelvo::test::LogCapture capture;
    storage::vlims::DinamicVelLimElem bad = kelvo::test::dynLimit({.begin = 1000, .end = 2000, .v = -1.0});
    kelvo::addVLim(bad, true);
    // The list must also have been empty before the refused call; the size of 1 expected further
    // down relies on that.
    EXPECT_TRUE(storage::vlims::getDynVlims().empty());
    EXPECT_NE(capture.text().find("[addVLim] refused"), std::string::npos) << capture.text();

    storage::vlims::DinamicVelLimElem good = kelvo::test::dynLimit({.begin = 1000, .end = 2000, .v = 10.0});
    kelvo::addVLim(good, false);
    ASSERT_EQ(storage::vlims::getDynVlims().size(), 1u);
    EXPECT_EQ(storage::vlims::getDynVlims()[0].v, 10.0);
}

TEST(HostInterface, CanTcpChannelsAreNumberedOneToFour) {
    EXPECT_NO_THROW(kelvo::SetCanTcpPort(1, 7001));
    EXPECT_NO_THROW(kelvo::SetCanTcpPort(4, 7004));
    for (const int id : {0, 5, -1}) {
        try {
            kelvo::SetCanTcpPort(id, 7000);
            ADD_FAILURE() << "id " << id << " was taken";
        } catch (const char* text) {
            // The exception is a plain C string, which a handler for std::exception does not
            // catch, and its spelling is compared exactly.
            EXPECT_STREQ(text, "Invaid tcpcan id");
        }
    }
}

TEST(HostInterface, DebugInformationOfAnUnknownNameIsEmpty) {
    char out[128];
    // The fill makes the empty result meaningful: it can only come from a terminating zero that
    // the call wrote.
    std::memset(out, 'X', sizeof out);
    kelvo::kernel_getExtDebugInformation("other", 100.0, 0.0, out);
    EXPECT_STREQ(out, "");

    kelvo::kernel_getExtDebugInformation("semuprofilefraction", 100.0, 0.0, out);
    EXPECT_STREQ(out, "fracture   = 0\nuklon      = 0\nheadOnHill = 0\n");
}

TEST(HostInterface, TheScreenIsBlankBeforeAnyOutput) {
    kelvo::createScreenBufferMutex();
    const auto screen = kelvo::getScreenBuffer();
    // Checked at compile time: a new member or a wider element that alters the size stops the
    // build.
    static_assert(sizeof(screen) == 320);
    for (const auto byte : screen.text) EXPECT_EQ(byte, ' ');
    for (const auto byte : screen.attributes) EXPECT_EQ(byte, ' ');
}

TEST(HostInterface, AScaleThatIsNotPositiveIsRefused) {
    kelvo::os_timer_setscale(10.0);
    // A refused scale keeps the last accepted one, 10, rather than falling back to a default.
    for (const double scale : {0.0, -1.0, std::nan("")}) {
        kelvo::os_timer_setscale(scale);
        EXPECT_EQ(kelvo::os_timer_timescale(), 10.0) << scale;
    }
}

TEST(HostInterface, AtScaleTenTheClockRunsTenTimesFasterWithoutAJumpAndAStoppedClockHolds) {
    constexpr double kReadingCost = 1e-3;  // s: a clock reading and the end of a wait cost a little simulated time
    kelvo::os_timer_start();
    os::delay(5.0);
    const double before = kelvo::os_time();
    kelvo::os_timer_setscale(10.0);
    EXPECT_NEAR(kelvo::os_time(), before, kReadingCost) << "the scale changes the rate, not the time";
    const double real = platform::sim::now();
    os::delay(30.0);
    // At scale 10, a wait of 30 s of program time takes 30 / 10 = 3 s on the platform's clock.
    EXPECT_NEAR(platform::sim::now() - real, 3.0, kReadingCost);
    // A millisecond on the platform's clock is ten of program time, hence the tolerance ten times
    // as wide.
    EXPECT_NEAR(kelvo::os_time() - before, 30.0, 10 * kReadingCost);

    kelvo::os_timer_stop();
    const double held = kelvo::os_time();
    os::delay(20.0);
    // Compared exactly, without the reading cost: a stopped clock may not move even by that.
    EXPECT_EQ(kelvo::os_time(), held);
    kelvo::os_timer_setscale(0.0);
    EXPECT_EQ(kelvo::os_timer_timescale(), 10.0) << "scale 0 is refused";
    kelvo::os_timer_start();
    EXPECT_NEAR(kelvo::os_time(), held, kReadingCost) << "goes on from where it held";
}

TEST(HostInterface, TheEnglishTextOfATractionCommand) {
    char text[32];
    // The command takes m/s and the text shows km/h: 60 / 3.6 is about 16.67 m/s and reads as 60.
    kelvo::getCommandStringEng(tractor::CComand(tractor::stabilisate, 60.0 / 3.6), text, sizeof text);
    EXPECT_STREQ(text, "stabilisate60 km/h");
    kelvo::getCommandStringEng(tractor::CComand(tractor::sbros, 10.0), text, sizeof text);
    EXPECT_STREQ(text, "sbros");
    kelvo::getCommandStringEng(tractor::CComand(static_cast<tractor::TComandKind>(4), 10.0), text, sizeof text);
    EXPECT_STREQ(text, "INFINITEVALUE");
}

}  // namespace
