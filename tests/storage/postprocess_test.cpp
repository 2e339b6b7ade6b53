// The post-processing of a loaded route on small routes worked by hand.
#include <gtest/gtest.h>

#include "kernel/error.h"
#include "storage/route/work_devision.h"

namespace storage {
namespace {

constexpr double kmh(double v) {
    return v / 3.6;
}

struct Chunk {
    double x;
    int u;
};

void expectProfile(const CChunkSet<CProfilChunk>& profile, std::initializer_list<Chunk> expected) {
    ASSERT_EQ(profile.size(), expected.size());
    std::size_t i = 0;
    for (const Chunk& e : expected) {
        EXPECT_EQ(profile[i].getX(), e.x) << "chunk " << i;
        EXPECT_EQ(profile[i].getU(), e.u) << "chunk " << i;
        ++i;
    }
}

/// A route of `length` metres with one increasing part from 10.1, the given profile and plan, ready for the merge.
void fill(CWorkDevision& wd, double length, std::initializer_list<Chunk> profile,
          std::initializer_list<std::pair<double, double>> plan) {
    wd.addContPartDescr(SContPartDescr(1, 0, 10, 1, length, 10 + static_cast<int>(length / 1000), 1));
    for (const Chunk& c : profile) wd.chuProfiles_0().add(CProfilChunk(c.x, c.u));
    for (const auto& [x, r] : plan) wd.chuPlans().add(CPlanChunk(x, r));
    wd.CalcLength();
    wd.chuProfiles() = wd.chuProfiles_0();
}

TEST(MergePlan2Profile, CurvesAddTheirResistanceToTheGradient) {
    CWorkDevision wd;
    fill(wd, 5000, {{0, 5}, {3000, -2}}, {{0, 0}, {1000, 700}, {1600, 0}, {5000, 0}});
    wd.mergePlan2Profile();
    expectProfile(wd.chuProfiles(), {{0, 5}, {1000, 105}, {1600, 5}, {3000, -2}});
}

TEST(MergePlan2Profile, CurvesShorterThan100mAndNegativeRadiiChangeNothing) {
    CWorkDevision shortCurve;
    fill(shortCurve, 5000, {{0, 5}, {3000, -2}}, {{0, 0}, {1000, 700}, {1080, 0}, {5000, 0}});
    shortCurve.mergePlan2Profile();
    expectProfile(shortCurve.chuProfiles(), {{0, 5}, {1080, 5}, {3000, -2}});

    CWorkDevision negative;
    fill(negative, 5000, {{0, 5}}, {{0, 0}, {1000, -700}, {1600, 0}, {5000, 0}});
    negative.mergePlan2Profile();
    expectProfile(negative.chuProfiles(), {{0, 5}, {1000, 5}, {1600, 5}});
}

TEST(ExtendProfile, StretchesAreAddedBeforeAndAfterTheRoute) {
    CWorkDevision wd;
    fill(wd, 10000, {{0, 5}, {4000, -3}}, {{0, 0}});
    wd.spoBridges().add(CBridge(1000));
    wd.secNeutralCells().add(CNeutralSec(2000, 2100));
    wd.extendProfile(3500, 20000);
    EXPECT_EQ(wd.getLength(), 33500.0);
    expectProfile(wd.chuProfiles(), {{0, 0}, {3500, 5}, {7500, -3}, {27500, 0}});
    EXPECT_EQ(wd.chuPlans().size(), 3u);
    EXPECT_EQ(wd.spoBridges()[0].beginCoord(), 4500.0);
    EXPECT_EQ(wd.secNeutralCells()[0].endCoord(), 5600.0);
    ASSERT_EQ(wd.getContPartDescr().size(), 1u);
    const SContPartDescr& part = wd.getContPartDescr()[0];
    EXPECT_EQ(part.xbegin(), 0.0);
    EXPECT_EQ(part.xend(), 33500.0);
    EXPECT_EQ(part.beginKmPiket().Format(), "6.6");  // 10000 m − 3500 m
    EXPECT_EQ(part.endKmPiket().Format(), "40.1");   // 20000 m + 20000 m
}

TEST(ExtendProfile, APlaceholderCoversWhatTheKilometrageCannotReach) {
    CWorkDevision wd;
    wd.addContPartDescr(SContPartDescr(1, 0, 0, 3, 2000, 2, 3));
    wd.chuProfiles_0().add(CProfilChunk(0, 0));
    wd.CalcLength();
    wd.extendProfile(3500, 20000);
    ASSERT_EQ(wd.getContPartDescr().size(), 2u);
    const SContPartDescr& placeholder = wd.getContPartDescr()[0];
    const SContPartDescr& first = wd.getContPartDescr()[1];
    EXPECT_EQ(placeholder.xbegin(), 0.0);
    EXPECT_EQ(placeholder.xend(), 3300.0);
    EXPECT_TRUE(placeholder.beginKmPiket().isBad());
    EXPECT_EQ(placeholder.beginKmPiket().getKm(), 10000);
    EXPECT_EQ(first.xbegin(), 3300.0);
    EXPECT_EQ(first.beginKmPiket().Format(), "0.1");
}

TEST(ExtendProfile, ARouteWithoutPartsIsRefused) {
    CWorkDevision wd;
    EXPECT_THROW(wd.extendProfile(3500, 20000), kernel::Error);
}

class PermanentLimits : public ::testing::Test {
protected:
    void SetUp() override {
        wd.addContPartDescr(SContPartDescr(1, 0, 0, 1, 5000, 5, 1));
        wd.CalcLength();
    }
    void add(double b, double e, double v, int type) { wd.secAllPermanentVelLims().add(CVelLim(b, e, v, type)); }
    CWorkDevision wd;
};

TEST_F(PermanentLimits, ATrainOfCategoryZeroTakesOnlyGeneralLimits) {
    add(1000, 2000, kmh(60), 0);
    add(1500, 2500, kmh(40), 1);
    wd.makePermanentVLims(0);
    ASSERT_EQ(wd.secPermanentVelLims().size(), 1u);
    ASSERT_EQ(wd.secRegistratorVelLims().size(), 1u);
    EXPECT_EQ(wd.secRegistratorVelLims()[0].getEnd(), 2000.0);
}

TEST_F(PermanentLimits, ACategoryLimitInTheSamePicketsIsAlignedAndThenDropped) {
    add(1000, 2000, kmh(60), 0);
    add(1030, 2050, kmh(80), 1);
    wd.makePermanentVLims(1);
    EXPECT_EQ(wd.secPermanentVelLims().size(), 2u);
    ASSERT_EQ(wd.secRegistratorVelLims().size(), 1u);
    EXPECT_EQ(wd.secRegistratorVelLims()[0].getType(), 0);
}

TEST_F(PermanentLimits, AGeneralLimitInsideACategoryLimitSplitsIt) {
    add(0, 3000, 25, 1);
    add(1000, 2000, 15, 0);
    wd.makePermanentVLims(1);
    const auto& r = wd.secRegistratorVelLims();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].getEnd(), 1000.0);
    EXPECT_EQ(r[0].getVel(), 25.0);
    EXPECT_EQ(r[1].getBegin(), 1000.0);  // the longer limit first
    EXPECT_EQ(r[1].getEnd(), 3000.0);
    EXPECT_EQ(r[1].getVel(), 15.0);
    EXPECT_EQ(r[1].getType(), 1);
    EXPECT_EQ(r[2].getType(), 0);
}

TEST_F(PermanentLimits, RemovalComparesWholeMetres) {
    add(100.4, 200, 10, 0);
    add(100.9, 300, 5, 0);
    wd.makePermanentVLims(0);
    ASSERT_EQ(wd.secRegistratorVelLims().size(), 1u);
    EXPECT_EQ(wd.secRegistratorVelLims()[0].getEnd(), 300.0);
}

TEST_F(PermanentLimits, TheMergeStretchesLimitsAndAddsDynamicOnes) {
    add(300, 800, 10, 0);
    wd.makePermanentVLims(0);
    std::vector<vlims::DinamicVelLimElem> dynamic{{.beginKm = 4, .beginPk = 9, .begin = 4800, .end = 4900, .v = 5}};
    EXPECT_TRUE(wd.mergeVLims(dynamic, 700, 0, 25));
    EXPECT_EQ(wd.cachedVlimCategory(), 0);
    const auto& main = wd.secMainVelLimits();
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main[0].getBegin(), 0.0);
    EXPECT_EQ(main[0].getEnd(), 5000.0);
    const auto& full = wd.secVelLimits();
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(full[1].getBegin(), 4800.0);
    EXPECT_EQ(full[1].getEnd(), 5000.0);
    EXPECT_EQ(full[1].getVel(), 5.0);
    EXPECT_FALSE(wd.mergeVLims(dynamic, 700, 0, 25)) << "the category did not change";
}

TEST_F(PermanentLimits, ADynamicLimitHoldsUntilTheTrainHasLeftIt) {
    add(0, 5000, 20, 0);
    wd.makePermanentVLims(0);
    std::vector<vlims::DinamicVelLimElem> dynamic{{.begin = 1000, .end = 2000, .v = 5}};
    wd.mergeVLims(dynamic, 700, 0, 25);
    const auto& full = wd.secVelLimits();
    ASSERT_EQ(full.size(), 3u);
    EXPECT_EQ(full[1].getBegin(), 1000.0);
    EXPECT_EQ(full[1].getEnd(), 2700.0);
    EXPECT_EQ(full[1].getVel(), 5.0);
    EXPECT_EQ(full[2].getBegin(), 2700.0);
}

}  // namespace
}  // namespace storage
