// The traction commands: the speed each kind carries, their texts, and the refusals of the command functions.
#include <gtest/gtest.h>

#include "condevs/tractor/tractor.h"
#include "facades/storage.h"
#include "kernel/util/cp1251.h"
#include "sensors/sensors.h"
#include "support/fixture.h"

namespace tractor {
namespace {

TEST(TractorCommand, TheKindDecidesTheSpeed) {
    EXPECT_EQ(CComand(razgon, 3.0).speed, storage::getMaxVelocity());
    EXPECT_EQ(CComand(sbros, 10.0).speed, 0.0);
    EXPECT_EQ(CComand(nooper, 10.0).speed, 0.0);
    EXPECT_EQ(CComand(stabilisate, 10.0).speed, 10.0);
    // A kind given by its bare number 4 drops the speed as well: 10.0 goes in and 0.0 comes out.
    EXPECT_EQ(CComand(static_cast<TComandKind>(4), 10.0).speed, 0.0);
}

TEST(TractorCommand, Texts) {
    struct Case {
        CComand command;
        const char* english;
    };
    // The speed is held in m/s and printed as whole km/h: 16.67 × 3.6 = 60.012, which reads as
    // "60".
    for (const Case& c : {Case{CComand(undef), "undef"}, Case{CComand(nooper), "nooper"}, Case{CComand(sbros), "sbros"},
                          Case{CComand(razgon), "razgon"}, Case{CComand(stabilisate, 16.67), "stabilisate60 km/h"},
                          Case{CComand(static_cast<TComandKind>(4)), "INFINITEVALUE"},
                          Case{CComand(static_cast<TComandKind>(6)), "INFINITEVALUE"}})
        EXPECT_EQ(getCommandStringEng(c.command), c.english);
    EXPECT_EQ(getCommandStringRus(CComand(undef)), std::string("???"_cp));
    EXPECT_EQ(getCommandStringRus(CComand(nooper)), std::string("нет команды"_cp));
    EXPECT_EQ(getCommandStringRus(CComand(sbros)), std::string("сброс"_cp));
    EXPECT_EQ(getCommandStringRus(CComand(razgon)), std::string("разгоняемся"_cp));
    // For kind 4 the Russian function falls back to an English text, and not to the
    // "INFINITEVALUE" of its English counterpart.
    EXPECT_EQ(getCommandStringRus(CComand(static_cast<TComandKind>(4))), "undef tractor cmd");
}

struct TractorFunctions : kelvo::test::Fixture {};

TEST_F(TractorFunctions, ACommandIsDroppedWhileTheControlDevicesAreNotConnected) {
    // Read before the refused call, so the check holds whatever command was current when the test
    // began.
    const CComand before = getCurrentCommand();
    EXPECT_FALSE(sendCommand(CComand(stabilisate, 15.0)));  // no unit answers
    EXPECT_EQ(getCurrentCommand().kind, before.kind);
    EXPECT_EQ(getLastOperDescr(false), std::string("нет команды"_cp));
}

TEST_F(TractorFunctions, ARollUpTargetIsActiveUpToItsPoint) {
    sensors::dps::setX(2000.0, false);
    EXPECT_FALSE(isPodkatActive());
    ASSERT_TRUE(setPodkat(2000.0, 10.0));
    EXPECT_TRUE(isPodkatActive()) << "the train is at the target, not beyond it";
    EXPECT_EQ(getPodkat().x, 2000.0);
    sensors::dps::setX(2000.5, false);
    EXPECT_FALSE(isPodkatActive());
    // The new target lies ahead of the train (3000.0 against 2000.5), so only its zero speed can
    // make it inactive.
    setPodkat(3000.0, 0.0);
    EXPECT_FALSE(isPodkatActive()) << "no speed";
}

TEST_F(TractorFunctions, TheTractionOffTimeOfAFreeDeviceIsZero) {
    EXPECT_EQ(getTractionOffTime(), 0.0);
}

}  // namespace
}  // namespace tractor
