/*
 * Checks how a part descriptor converts between coordinates in metres and kilometre-picket pairs,
 * for parts whose kilometres rise or fall and for pickets that are not 100 m long. It also checks
 * which positions belong to a part, and how the descriptor is read and written as text and as
 * bits. A shared switch selects the database layout for the stream operator, so a test that turns
 * it on must turn it off again.
 */
#include "storage/records/cont_part_descr.h"

#include <sstream>

#include <gtest/gtest.h>

#include "bit_fields.h"

namespace storage {
namespace {

::testing::AssertionResult at(const CKmPiket& kp, int km, int pk) {
    // A picket marked bad counts as a mismatch even when its numbers agree.
    if (kp.getKm() == km && kp.getPk() == pk && !kp.isBad()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << kp.getKm() << "." << kp.getPk() << (kp.isBad() ? " (bad)" : "")
                                         << " instead of " << km << "." << pk;
}

TEST(ContPartDescr, CoordinatesBecomePicketsInBothDirections) {
    // The arguments are the id, then coordinate, kilometre and picket of the begin, then the same
    // three for the end.
    const SContPartDescr up(1, 0, 10, 1, 5000, 15, 1);
    const SContPartDescr down(2, 0, 15, 1, 5000, 10, 1);
    struct Case {
        const SContPartDescr* part;
        double x;
        int km, pk;
    };
    // At 234.5 m two whole pickets are passed, so 10.1 becomes 10.3. In the falling part pickets
    // count down as well: the first 100 m are 15.1, and exactly at 100 the next one, 14.10,
    // begins.
    for (const Case& c : {Case{&up, 234.5, 10, 3},
                          {&up, 1999, 11, 10},
                          {&down, 0, 15, 1},
                          {&down, 99, 15, 1},
                          {&down, 100, 14, 10},
                          {&down, 150, 14, 10}})
        EXPECT_TRUE(at(c.part->findKmPiketByCoord(c.x), c.km, c.pk)) << c.x;
    // The range is half-open: the begin coordinate belongs to the part, the end coordinate does
    // not.
    EXPECT_FALSE(up.Contains(5000.0));
    EXPECT_TRUE(up.Contains(0.0));
}

TEST(ContPartDescr, ANonStandardPicketShiftsThePicketsAfterIt) {
    SContPartDescr part(1, 0, 10, 1, 5000, 15, 1);
    // Picket 12.4 is 150 m long here, so 12.5 begins at 2450 instead of 2400, and a coordinate
    // beyond it carries 50 m of excess.
    part.addUnstandart(CUnstPiket(2300, 2450, 12, 4));
    EXPECT_TRUE(at(part.findKmPiketByCoord(2400), 12, 4));
    EXPECT_TRUE(at(part.findKmPiketByCoord(2450), 12, 5));
    EXPECT_EQ(part.findCoordByKmPiket(CKmPiket(12, 5), PiketBegin), 2450.0);
    EXPECT_EQ(part.findCoordByKmPiket(CKmPiket(12, 5), PiketEnd), 2550.0);
    EXPECT_EQ(part.findCoordByKmPiket(CKmPiket(12, 4), PiketEnd), 2450.0);
    // 14.10 is the 26th picket after 12.4 and would end at 2450 + 26 * 100 = 5050.
    EXPECT_EQ(part.findCoordByKmPiket(CKmPiket(14, 10), PiketEnd), 5000.0);  // clamped to the part's end
    EXPECT_EQ(part.calcExCoordValue(3000), 50.0);
    EXPECT_EQ(part.calcExCoordValue(2300), 0.0);
}

TEST(ContPartDescr, LongKilometrePicketsBelongOnlyToTheLastKilometre) {
    // This part ends in kilometre 15, so picket 12 of it is accepted. The other ends at 16.2,
    // which makes 15 an inner kilometre, where a picket above 10 is refused.
    const SContPartDescr endsLong(1, 0, 14, 1, 2200, 15, 12);
    const SContPartDescr endsShort(2, 0, 14, 1, 2200, 16, 2);
    EXPECT_TRUE(endsLong.Contains(CKmPiket(15, 12)));
    EXPECT_FALSE(endsShort.Contains(CKmPiket(15, 12)));
}

TEST(ContPartDescr, TextFormReadsPicketZeroAsTheLastPicketOfTheKilometreBefore) {
    // The non-standard picket is written picket first, then kilometre, while the part's own bounds
    // are kilometre first. Picket 0 of kilometre 7 becomes 6.10 for the begin and for the listed
    // picket, but the end keeps 7.0.
    std::istringstream in("1\n\t100\t200\t0\t7\n0\t5000\t7\t0\t7\t0");
    SContPartDescr part;
    in >> part;
    ASSERT_TRUE(in);
    EXPECT_TRUE(at(part.beginKmPiket(), 6, 10));
    EXPECT_EQ(part.endKmPiket().getKm(), 7);
    EXPECT_EQ(part.endKmPiket().getPk(), 0);
    ASSERT_EQ(part.unstandart().size(), 1u);
    EXPECT_EQ(part.unstandart()[0].km(), 6);
    EXPECT_EQ(part.unstandart()[0].pk(), 10);
}

TEST(ContPartDescr, DatabaseLayoutIsOnlyReadWhileSwitchedOn) {
    // This layout starts with the id and carries no begin coordinate, which is therefore 0; 4800.5
    // is the end.
    std::istringstream in("17\t4800.5\t3\t1\t7\t10");
    *contPartFileLayout = true;
    SContPartDescr part;
    in >> part;
    *contPartFileLayout = false;
    // Checked after the switch is off, because a failed ASSERT leaves the test at once and would
    // leave the layout on for later tests.
    ASSERT_TRUE(in);
    EXPECT_EQ(part.id(), 17);
    EXPECT_EQ(part.xbegin(), 0.0);
    EXPECT_EQ(part.xend(), 4800.5);
    EXPECT_TRUE(at(part.endKmPiket(), 7, 10));
}

TEST(ContPartDescr, BothFormsRoundTrip) {
    SContPartDescr part(9, 100, 10, 2, 5100, 15, 1);
    part.addUnstandart(CUnstPiket(2300, 2450, 12, 4));
    test::BitBuffer b;
    part.print(b.stream);
    auto r = b.reader();
    SContPartDescr fromBits;
    fromBits.scan(r);
    std::ostringstream text;
    text << part;
    std::istringstream in(text.str());
    SContPartDescr fromText;
    in >> fromText;
    for (const SContPartDescr* back : {&fromBits, &fromText}) {
        EXPECT_EQ(back->id(), 0);  // not carried
        EXPECT_EQ(back->xbegin(), 100.0);
        EXPECT_EQ(back->xend(), 5100.0);
        EXPECT_TRUE(at(back->beginKmPiket(), 10, 2));
        EXPECT_TRUE(at(back->endKmPiket(), 15, 1));
        ASSERT_EQ(back->unstandart().size(), 1u);
        EXPECT_EQ(back->unstandart()[0].end(), 2450.0);
    }
}

TEST(ContPartDescr, AHugePicketCountInTextFailsTheStreamWithoutReservingIt) {
    std::istringstream in("4000000000\n\t1\t2\t3\t4\n");
    SContPartDescr part;
    in >> part;
    EXPECT_FALSE(in);
    // The one complete record is kept, and reading the second fails the stream. The small capacity
    // shows that the announced count was not reserved.
    EXPECT_EQ(part.unstandart().size(), 1u);
    EXPECT_LT(part.unstandart().capacity(), 16u);
}

}  // namespace
}  // namespace storage
