#include "storage/records/km_piket.h"

#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#include "bit_fields.h"

namespace storage {
namespace {

::testing::AssertionResult at(const CKmPiket& kp, int km, int pk) {
    if (kp.getKm() == km && kp.getPk() == pk) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << kp.getKm() << "." << kp.getPk() << " instead of " << km << "." << pk;
}

TEST(KmPiket, SteppingCrossesKilometresAndMarksPositionsBeforeZero) {
    CKmPiket a(5, 10);
    EXPECT_TRUE(at(a++, 6, 1));
    CKmPiket b(5, 1);
    EXPECT_TRUE(at(b--, 4, 10));
    CKmPiket longKm(7, 12);
    EXPECT_TRUE(at(longKm++, 8, 1));
    CKmPiket start(0, 1);
    start--;
    EXPECT_TRUE(at(start, -1, 10));
    EXPECT_TRUE(start.isBad());
    EXPECT_EQ(start.Format(), "xxx.xx");
    EXPECT_EQ(CKmPiket(123, 4).Format(), "123.4");
}

TEST(KmPiket, ComparisonsAreByKilometreThenPicketIgnoringTheFlag) {
    EXPECT_LT(CKmPiket(5, 9), CKmPiket(6, 0));
    EXPECT_GT(CKmPiket(6, 1), CKmPiket(6, 0));
    EXPECT_EQ(CKmPiket(6, 1, true), CKmPiket(6, 1, false));
    EXPECT_LT(CKmPiket(-1, 5), CKmPiket(0, 0));
    EXPECT_EQ(CKmPiket(10, 3).Distance(CKmPiket(9, 8)), 500.0);
    EXPECT_EQ(CKmPiket(9, 8).Distance(CKmPiket(10, 3)), 500.0);
}

TEST(KmPiket, ComparisonsOrderByKilometreThenPicketAndIgnoreTheFlag) {
    const int values[] = {-3, 0, 1, 10, 11};
    for (int ka : values)
        for (int pa : values)
            for (int kb : values)
                for (int pb : values) {
                    const CKmPiket a(ka, pa, false);
                    const CKmPiket b(kb, pb, true);
                    const std::pair<int, int> x(ka, pa), y(kb, pb);
                    SCOPED_TRACE(testing::Message() << ka << "." << pa << " against " << kb << "." << pb);
                    EXPECT_EQ(a == b, x == y);
                    EXPECT_EQ(a != b, x != y);
                    EXPECT_EQ(a < b, x < y);
                    EXPECT_EQ(a <= b, x <= y);
                    EXPECT_EQ(a > b, x > y);
                    EXPECT_EQ(a >= b, x >= y);
                }
}

TEST(KmPiket, DistancesMoveAlongTheKilometrage) {
    struct Case {
        int km, pk;
        bool add;
        double d;
        int toKm, toPk;
        double moved;
    };
    for (const Case& c : {
             Case{2, 5, true, 250.7, 2, 7, 250.7},   // 2650 m, truncated
             Case{2, 5, true, -0.5, 2, 5, -0.5},     // 2400 - 0.5 + 99 m
             Case{1, 1, true, -50, 1, 1, -50},       // 1049 m
             Case{1, 1, false, 50, 0, 10, 50},       // 950 m, no rounding back
             Case{0, 3, false, 500, 0, 1, 200},      // stops at metre 0
             Case{4, 12, false, 300, 4, 9, 300},     // inside the long kilometre
             Case{4, 12, false, 1200, 3, 10, 1200},  // out of it: 3900 m
             Case{4, 12, true, 250, 4, 14, 250},     // forward inside the long kilometre
         }) {
        CKmPiket kp(c.km, c.pk);
        const double moved = c.add ? kp.AddDist(c.d) : kp.SubDist(c.d);
        EXPECT_TRUE(at(kp, c.toKm, c.toPk)) << c.km << "." << c.pk << (c.add ? " + " : " - ") << c.d;
        EXPECT_EQ(moved, c.moved);
    }
}

TEST(KmPiket, BitFormTakesSixteenBitsForAnOrdinaryPosition) {
    test::BitBuffer b;
    CKmPiket(123, 4, true).print(b.stream);
    EXPECT_EQ(b.stream.position, 16u);
    auto r = b.reader();
    CKmPiket back(0, 0, true);
    back.scan(r);
    EXPECT_TRUE(at(back, 123, 4));
    EXPECT_FALSE(back.isBad());
}

TEST(KmPiket, NonStandardPicketsKeepWholeMetresAndWriteThePicketFirstInText) {
    test::BitBuffer b;
    CUnstPiket(150.6, 250.2, 12, 4).print(b.stream);
    auto r = b.reader();
    CUnstPiket back;
    back.scan(r);
    EXPECT_EQ(back.begin(), 150.0);
    EXPECT_EQ(back.end(), 250.0);
    EXPECT_EQ(back.km(), 12);
    EXPECT_EQ(back.pk(), 4);

    std::ostringstream text;
    text << CUnstPiket(2300, 2450, 12, 4);
    EXPECT_EQ(text.str(), "\t2300\t2450\t4\t12");
    std::istringstream in(text.str());
    CUnstPiket read;
    in >> read;
    EXPECT_EQ(read.km(), 12);
    EXPECT_EQ(read.pk(), 4);
    EXPECT_EQ(read.length(), 150.0);
}

}  // namespace
}  // namespace storage
