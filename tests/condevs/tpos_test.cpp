// The traction controller position over this locomotive's table of one working position, 0.
#include <cmath>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "facades/condevs.h"
#include "kernel/error.h"
#include "kernel/util/cp1251.h"

namespace {

using condevs::tpos;

TEST(TractionPosition, PositionZeroIsTheFreeWorkingPosition) {
    const tpos zero(0);
    EXPECT_TRUE(zero.isWorkPos());
    EXPECT_EQ(zero.ec(), 0);
    EXPECT_TRUE(zero.isHodPos());
    EXPECT_TRUE(zero.isFree());
    EXPECT_TRUE(zero.isValid());
    EXPECT_EQ(zero.asString(), "?0");
    EXPECT_EQ(zero.asStringT2(), std::string("выб"_cp));
    EXPECT_EQ(zero.asString_row(), "0.");
    // asString_libsafe() hands over a raw char array, so the test takes ownership and releases it
    // with delete[]; the text is compared by content, not by address.
    const std::unique_ptr<char[]> text(zero.asString_libsafe());
    EXPECT_STREQ(text.get(), "?0");
}

TEST(TractionPosition, PositionsAboveTheTableAreUndefined) {
    const tpos one(1);
    EXPECT_TRUE(one.isUndefPos());
    EXPECT_FALSE(one.isValid());
    EXPECT_FALSE(one.isWorkPos());
    EXPECT_EQ(one.asString(), "XXX");
    EXPECT_EQ(one.asStringT2(), "XXX");
    // Outside the table the row form still carries the number, where asString() gives only XXX;
    // "P:7." below reads back as position 7.
    EXPECT_EQ(one.asString_row(), "P:1.");
    EXPECT_TRUE(tpos::skipOp().isSkipOp());
    EXPECT_TRUE(tpos::createUndefPos().isUndefPos());
}

TEST(TractionPosition, NothingLiesAboveOrBelowPositionZero) {
    for (const bool toHod : {false, true}) {
        for (const bool withFr : {false, true}) {
            tpos p(0);
            p.switchUp(toHod, withFr);
            EXPECT_EQ(p.pos(), 0) << "up " << toHod << withFr;
            p.switchDown(toHod, withFr);
            EXPECT_EQ(p.pos(), 0) << "down " << toHod << withFr;
        }
    }
    tpos p(0);
    p.incPos();
    p.decPos();
    EXPECT_EQ(p, tpos(0));
    EXPECT_TRUE(tpos::createMaxPos().isMaxPos());
}

TEST(TractionPosition, NoFieldWeakeningStepExists) {
    tpos p(0);
    // FAIL() returns from the test, so an accepted step ends it here. The text tpos::incPos is
    // compared exactly, though the call is incFr().
    try {
        p.incFr();
        FAIL() << "a step was added";
    } catch (const kernel::Error& e) {
        EXPECT_STREQ(e.what(), "tpos::incPos");
    }
    try {
        p.decFr();
        FAIL() << "a step was taken off";
    } catch (const kernel::Error& e) {
        EXPECT_STREQ(e.what(), "tpos::decPos");
    }
    // Position 5 is outside the table, so incFr() neither throws nor adds a step, unlike at
    // position 0.
    tpos undefined(5);
    EXPECT_NO_THROW(undefined.incFr());
    EXPECT_EQ(undefined.fr(), 0);
}

TEST(TractionPosition, ForceIsLimitedToSixHundredKilonewtons) {
    // 700000 N is cut to 600000, the limit itself passes and -5 rises to 0. NaN must become 0: it
    // equals nothing, so leaving it in place would fail the comparison.
    for (const auto& [force, expected] : {std::pair{700000.0, 600000.0},
                                          {600000.0, 600000.0},
                                          {-5.0, 0.0},
                                          {250000.0, 250000.0},
                                          {std::nan(""), 0.0}}) {
        tpos p;
        p.setforce(force);
        EXPECT_EQ(p.force(), expected) << force;
    }
}

TEST(TractionPosition, EngineConnectionsOutsideTheTableThrow) {
    EXPECT_EQ(tpos::findPosByEc(1), 0);
    EXPECT_EQ(tpos::findEcByPos(0), 1);
    EXPECT_EQ(tpos::findEcByPos(3), 0);
    for (const int ec : {0, -1, 2, 5}) {
        try {
            (void)tpos::findPosByEc(ec);
            FAIL() << "ec " << ec << " was found";
        } catch (const kernel::Error& e) {
            EXPECT_STREQ(e.what(), "ec <= 0, Unrecognized ec !!!") << ec;
        }
        // An int second argument is the step and a double one the force, so the literal's type
        // picks the constructor; both must refuse the connection.
        EXPECT_THROW(tpos(ec, 0), kernel::Error) << ec;
        EXPECT_THROW(tpos(ec, 1000.0), kernel::Error) << ec;
    }
}

TEST(TractionPosition, ReadsTheRowForm) {
    struct Case {
        const char* row;
        int pos;
        int ec;
        bool hod;
        bool undefined;
    };
    for (const Case c :
         {Case{"W:1:0.", 0, 0, true, false}, Case{"0.", 0, 0, true, false}, Case{"P:7.", 7, 0, false, true},
          Case{" ", -1, 0, false, true}, Case{"Z:3.", 0, 0, true, false}}) {
        // Starting at 7 shows that a result of 0 or -1 comes from the row. In "Z:3." the 3 is
        // dropped and position 0 results.
        tpos p(7);
        std::istringstream in(c.row);
        p.read_row(in);
        EXPECT_EQ(p.pos(), c.pos) << c.row;
        EXPECT_EQ(p.ec(), c.ec) << c.row;
        EXPECT_EQ(p.isHodPos(), c.hod) << c.row;
        EXPECT_EQ(p.isUndefPos(), c.undefined) << c.row;
    }
}

TEST(TractionPosition, RowsFollowEachOtherAndBLeavesThePosition) {
    std::istringstream in("P:3. B. 0.");
    tpos p;
    p.read_row(in);
    EXPECT_EQ(p.pos(), 3);
    // The read has to consume "B." even though the position stays 3, or the next read would not
    // reach "0.".
    p.read_row(in);
    EXPECT_EQ(p.pos(), 3);
    p.read_row(in);
    EXPECT_EQ(p.pos(), 0);
}

TEST(TractionPosition, RowWithAnUnknownConnectionThrows) {
    std::istringstream in("W:5:0.");
    tpos p;
    // Connection 5 is not in the table: a W row then throws, whereas a P row outside the table
    // gives an undefined position.
    EXPECT_THROW(p.read_row(in), kernel::Error);
}

TEST(TractionPosition, ComparesByPositionThenStep) {
    EXPECT_TRUE(tpos(0) < tpos(3));
    EXPECT_TRUE(tpos(3) > tpos(0));
    EXPECT_TRUE(tpos(3) == 3);
    EXPECT_TRUE(tpos(2) <= 2);
    EXPECT_FALSE(tpos(3) == tpos(2));

    // A step counts only between equal positions: position 0 at step 2 still stands below position 1.
    const tpos zeroStepped(1, 2);
    // With two arguments the first is a connection, with one it is a position. tpos(1, 2) is thus
    // position 0 at step 2: above tpos(0) by its step, below tpos(1) by its position.
    EXPECT_TRUE(zeroStepped > tpos(0));
    EXPECT_TRUE(zeroStepped < tpos(1));
    EXPECT_FALSE(tpos(1) < zeroStepped);
    EXPECT_FALSE(zeroStepped == tpos(0));
    // Neither the force nor the working-position mark is compared.
    EXPECT_TRUE(tpos(1, 250000.0) == tpos(1, 100000.0));
    EXPECT_TRUE(tpos(0) == tpos(1, 0));
}

}  // namespace
