// The post-processing of a loaded route on small routes worked by hand.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/error.h"
#include "storage/forms/bit_codec.h"
#include "storage/route/work_devision.h"
#include "support/dyn_limit.h"

namespace storage {
namespace {

constexpr double kmh(double v) {
    return v / 3.6;
}

struct Chunk {
    double x;
    int u;
};

// The size assertion returns from this helper alone, which keeps the indexing below in range; the
// calling test carries on.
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
    // The end kilometre follows from the length while the picket stays 1, so the length has to be
    // a whole number of kilometres: 5000 m from 10.1 ends at 15.1.
    wd.addContPartDescr(SContPartDescr(1, 0, 10, 1, length, 10 + static_cast<int>(length / 1000), 1));
    for (const Chunk& c : profile) wd.chuProfiles_0().add(CProfilChunk(c.x, c.u));
    for (const auto& [x, r] : plan) wd.chuPlans().add(CPlanChunk(x, r));
    wd.CalcLength();
    // The merge tests read their result from chuProfiles(), so it starts as a copy of the profile
    // just loaded into chuProfiles_0().
    wd.chuProfiles() = wd.chuProfiles_0();
}

TEST(MergePlan2Profile, CurvesAddTheirResistanceToTheGradient) {
    CWorkDevision wd;
    // Radius 700 adds 100 gradient units, so 5 becomes 105 between 1000 and 1600. The zero radius
    // at 1600 ends the curve and the gradient returns to 5; the chunk at 3000 lies outside it and
    // keeps -2.
    fill(wd, 5000, {{0, 5}, {3000, -2}}, {{0, 0}, {1000, 700}, {1600, 0}, {5000, 0}});
    wd.mergePlan2Profile();
    expectProfile(wd.chuProfiles(), {{0, 5}, {1000, 105}, {1600, 5}, {3000, -2}});
}

TEST(MergePlan2Profile, CurvesShorterThan100mAndNegativeRadiiChangeNothing) {
    CWorkDevision shortCurve;
    // The curve is 80 m long, from 1000 to 1080. It adds no resistance, yet a chunk still appears
    // at its end with the unchanged gradient 5, and none at its begin.
    fill(shortCurve, 5000, {{0, 5}, {3000, -2}}, {{0, 0}, {1000, 700}, {1080, 0}, {5000, 0}});
    shortCurve.mergePlan2Profile();
    expectProfile(shortCurve.chuProfiles(), {{0, 5}, {1080, 5}, {3000, -2}});

    CWorkDevision negative;
    // This curve is 600 m long, so its length does not rule it out; the negative radius alone
    // leaves the gradient at 5, with chunks at both of its ends.
    fill(negative, 5000, {{0, 5}}, {{0, 0}, {1000, -700}, {1600, 0}, {5000, 0}});
    negative.mergePlan2Profile();
    expectProfile(negative.chuProfiles(), {{0, 5}, {1000, 5}, {1600, 5}});
}

TEST(ExtendProfile, StretchesAreAddedBeforeAndAfterTheRoute) {
    CWorkDevision wd;
    fill(wd, 10000, {{0, 5}, {4000, -3}}, {{0, 0}});
    wd.spoBridges().add(CBridge(1000));
    wd.secNeutralCells().add(CNeutralSec(2000, 2100));
    // The new length is 3500 + 10000 + 20000 = 33500. Everything already on the route moves by
    // 3500: the bridge from 1000 to 4500, the neutral section's end from 2100 to 5600. The closing
    // flat chunk is expected 20000 m past the shifted begin of the last one, 7500 + 20000 = 27500.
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
    // The part begins at kilometre 0, picket 3, so only 200 m of kilometrage lie before it. Of the
    // 3500 m asked for, the part itself takes those 200 and now begins at 0.1; the placeholder
    // takes the other 3300.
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
    // Limits go into the set of all categories, from which makePermanentVLims() later picks those
    // that apply to the train.
    void add(double b, double e, double v, int type) { wd.secAllPermanentVelLims().add(CVelLim(b, e, v, type)); }
    CWorkDevision wd;
};

TEST_F(PermanentLimits, ATrainOfCategoryZeroTakesOnlyGeneralLimits) {
    // The category 1 limit is slower and overlaps the general one, but it is filtered out before
    // any comparison, so the general limit keeps its end at 2000.
    add(1000, 2000, kmh(60), 0);
    add(1500, 2500, kmh(40), 1);
    wd.makePermanentVLims(0);
    ASSERT_EQ(wd.secPermanentVelLims().size(), 1u);
    ASSERT_EQ(wd.secRegistratorVelLims().size(), 1u);
    EXPECT_EQ(wd.secRegistratorVelLims()[0].getEnd(), 2000.0);
}

TEST_F(PermanentLimits, ACategoryLimitInTheSamePicketsIsAlignedAndThenDropped) {
    add(1000, 2000, kmh(60), 0);
    // Begin 1030 shares a picket with 1000 and end 2050 shares one with 2000, so both move onto
    // the general limit's bounds. The spans are then equal and 60 km/h is stricter than 80, which
    // makes the category limit redundant for the registrator set; the permanent set still has
    // both.
    add(1030, 2050, kmh(80), 1);
    wd.makePermanentVLims(1);
    EXPECT_EQ(wd.secPermanentVelLims().size(), 2u);
    ASSERT_EQ(wd.secRegistratorVelLims().size(), 1u);
    EXPECT_EQ(wd.secRegistratorVelLims()[0].getType(), 0);
}

TEST_F(PermanentLimits, AGeneralLimitInsideACategoryLimitSplitsIt) {
    // The cut at 1000 leaves [0, 1000) at 25 and a remainder [1000, 3000) at min(25, 15) = 15.
    // There is no second cut where the general limit ends, so the remainder stays at 15 from 2000
    // to 3000 as well.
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
    // Both begins truncate to metre 100. The second limit reaches further and is slower, 5 against
    // 10, so the first one goes although it begins half a metre earlier.
    add(100.4, 200, 10, 0);
    add(100.9, 300, 5, 0);
    wd.makePermanentVLims(0);
    ASSERT_EQ(wd.secRegistratorVelLims().size(), 1u);
    EXPECT_EQ(wd.secRegistratorVelLims()[0].getEnd(), 300.0);
}

TEST_F(PermanentLimits, TheMergeStretchesLimitsAndAddsDynamicOnes) {
    add(300, 800, 10, 0);
    wd.makePermanentVLims(0);
    // With 700 added to its end the dynamic limit would reach 5600, so it is cut at the route's
    // end, 5000. The one permanent limit, 300 to 800, is expected to fill the whole route in the
    // main set.
    std::vector<vlims::DinamicVelLimElem> dynamic{
        kelvo::test::dynLimit({.beginKm = 4, .beginPk = 9, .begin = 4800, .end = 4900, .v = 5})};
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
    // The end moves by the 700 passed to the merge, from 2000 to 2700. The permanent limit is
    // thereby split around it: [0, 1000), the dynamic piece, and the rest from 2700.
    std::vector<vlims::DinamicVelLimElem> dynamic{kelvo::test::dynLimit({.begin = 1000, .end = 2000, .v = 5})};
    wd.mergeVLims(dynamic, 700, 0, 25);
    const auto& full = wd.secVelLimits();
    ASSERT_EQ(full.size(), 3u);
    EXPECT_EQ(full[1].getBegin(), 1000.0);
    EXPECT_EQ(full[1].getEnd(), 2700.0);
    EXPECT_EQ(full[1].getVel(), 5.0);
    EXPECT_EQ(full[2].getBegin(), 2700.0);
}

/// The rebuild of the own train's limits done literally, every limit compared with every other: the oracle for the
/// indexed one.
std::vector<CVelLim> permanentLimitsByScanning(const CWorkDevision& route, int category) {
    std::vector<CVelLim> limits;
    for (const CVelLim& l : route.secAllPermanentVelLims())
        if (l.getType() <= category) limits.push_back(l);
    // For category 0 the filter above has left general limits only, so there is nothing to align.
    if (category != 0) {
        for (CVelLim& a : limits) {
            if (a.getType() == 0) continue;
            // The pickets are taken before either bound moves, so both ends are matched against
            // the limit's original place.
            const CKmPiket kb = route.FindKmPiketByCoord(a.getBegin());
            const CKmPiket ke = route.FindKmPiketByCoord(a.getEnd());
            const auto same = [](const CKmPiket& x, const CKmPiket& y) {
                return x.getKm() == y.getKm() && x.getPk() == y.getPk();
            };
            for (const CVelLim& b : limits) {
                if (b.getType() != 0) continue;
                int n = 0;
                // An equal bound does not count as an alignment and does not stop the search. A
                // limit that already shares its begin with one general limit can still take its
                // end from a later one.
                if (std::fabs(b.getBegin() - a.getBegin()) < 100 && b.getBegin() != a.getBegin() &&
                    same(route.FindKmPiketByCoord(b.getBegin()), kb)) {
                    a.setBeginCoord(b.getBegin());
                    n = 1;
                }
                if (std::fabs(b.getEnd() - a.getEnd()) < 100 && b.getEnd() != a.getEnd() &&
                    same(route.FindKmPiketByCoord(b.getEnd()), ke)) {
                    a.setEndCoord(b.getEnd());
                    ++n;
                }
                // The first general limit that moves a bound ends the search; it may move one
                // bound or both, and later ones are not consulted.
                if (n > 0) break;
            }
        }
    }
    // The splitting below takes the first match in the vector, so the order of the limits decides
    // which one cuts first.
    std::sort(limits.begin(), limits.end());
    for (int pass = 0; pass < 11; ++pass) {
        // The size is fixed for the pass: remainders appended during it are looked at in the next
        // one, where they may be split again.
        const std::size_t n = limits.size();
        std::size_t settled = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // A copy is needed, because the element is shortened and the vector may reallocate on
            // push_back, while the remainder and the predicates still use the original bounds and
            // type.
            const CVelLim a = limits[i];
            if (a.getType() == 0) {
                ++settled;
                continue;
            }
            const auto lower = [&a](const CVelLim& b) { return b.getType() < a.getType(); };
            // A limit wholly inside one of a lower category is not split any further, whatever the
            // speeds; the removal step decides whether it stays.
            if (std::any_of(limits.begin(), limits.end(), [&](const CVelLim& b) {
                    return lower(b) && b.getBegin() <= a.getBegin() && a.getEnd() <= b.getEnd();
                })) {
                ++settled;
                continue;
            }
            const auto splitter = std::find_if(limits.begin(), limits.end(), [&](const CVelLim& b) {
                return lower(b) && a.getBegin() < b.getBegin() && b.getBegin() < a.getEnd();
            });
            // A category limit that is neither covered nor split is not counted as settled, so
            // while one exists the loop ends by its pass bound and not by the check after the
            // pass.
            if (splitter == limits.end()) continue;
            const double at = splitter->getBegin();
            // The remainder keeps its own category but takes the slower of the two speeds up to
            // its full end, even where the splitting limit ends sooner.
            const CVelLim rest(at, a.getEnd(), std::min(a.getVel(), splitter->getVel()), a.getType());
            limits[i].setEndCoord(at);
            // A lower-category limit ending exactly at the cut can slow the front piece. Take [0,
            // 3000) at 25, split at 1000, and a general limit [0, 1000) at 10: the front piece [0,
            // 1000) drops from 25 to 10.
            const auto joining = std::find_if(limits.begin(), limits.end(),
                                              [&](const CVelLim& k) { return lower(k) && k.getEnd() == at; });
            if (joining != limits.end() && joining->getVel() < limits[i].getVel()) limits[i].setVel(joining->getVel());
            // This comes last in the step, since growing the vector invalidates the splitter and
            // joining iterators used above.
            limits.push_back(rest);
        }
        if (settled == n) break;
    }
    std::sort(limits.begin(), limits.end());
    // Limit a goes if b has the same begin, reaches at least as far and is slower; or has the same
    // span and speed but a higher category; or has the same begin and speed, a later end and a
    // lower category; or has the same end, an earlier begin and is no faster. All values are
    // compared truncated, so 10.4 and 10 are equal speeds. Two identical limits do not remove each
    // other, so both stay.
    const auto redundant = [](const CVelLim& a, const CVelLim& b) {
        const auto ab = truncToInt32(a.getBegin()), bb = truncToInt32(b.getBegin());
        const auto ae = truncToInt32(a.getEnd()), be = truncToInt32(b.getEnd());
        const auto av = truncToInt32(a.getVel()), bv = truncToInt32(b.getVel());
        return (ab == bb && be >= ae && bv < av) || (ab == bb && ae == be && bv == av && b.getType() > a.getType()) ||
               (ab == bb && be > ae && bv == av && b.getType() < a.getType()) || (ae == be && bb < ab && bv <= av);
    };
    // After an erase the index stays put, because the next limit has slid into its place. Removed
    // limits no longer count, so each check is made against those still present.
    for (std::size_t i = 0; i < limits.size();) {
        bool removed = false;
        for (std::size_t j = 0; j < limits.size() && !removed; ++j) {
            if (j != i && redundant(limits[i], limits[j])) {
                limits.erase(limits.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
            }
        }
        if (!removed) ++i;
    }
    return limits;
}

void expectSameLimits(const std::vector<CVelLim>& actual, const std::vector<CVelLim>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].getBegin(), expected[i].getBegin()) << "limit " << i;
        EXPECT_EQ(actual[i].getEnd(), expected[i].getEnd()) << "limit " << i;
        EXPECT_EQ(actual[i].getVel(), expected[i].getVel()) << "limit " << i;
        EXPECT_EQ(actual[i].getType(), expected[i].getType()) << "limit " << i;
    }
}

/// Worked by hand for a train of category 2.
TEST_F(PermanentLimits, OverlappingLimitsOfThreeCategoriesGiveTheTrainItsOwn) {
    add(0, 5000, 25, 2);     // split at 1000, 2000 and 4000.6 by the limits of lower categories that begin inside
    add(1000, 3000, 20, 1);  // split at 2000; its piece [1000, 2000) goes: category 2 holds the same there
    add(2000, 2500, 15, 0);
    add(1000, 1500, 20, 0);
    add(4000.6, 4500, 10, 0);
    add(4000.2, 4600, 10, 1);  // begins in the same picket, 0.4 m before the general limit: takes its begin
    wd.makePermanentVLims(2);
    // The category 2 limit slows at each cut by taking the smaller speed: 25, then 20 from 1000,
    // 15 from 2000 and 10 from 4000.6. Among equal begins the longer limit comes first.
    const std::vector<CVelLim> expected{
        CVelLim(0, 1000, 25, 2),      CVelLim(1000, 2000, 20, 2),   CVelLim(1000, 1500, 20, 0),
        CVelLim(2000, 4000.6, 15, 2), CVelLim(2000, 3000, 15, 1),   CVelLim(2000, 2500, 15, 0),
        CVelLim(4000.6, 5000, 10, 2), CVelLim(4000.6, 4600, 10, 1), CVelLim(4000.6, 4500, 10, 0),
    };
    expectSameLimits(wd.secRegistratorVelLims().records(), expected);
    EXPECT_EQ(wd.secPermanentVelLims().size(), 6u) << "the permanent set keeps the limits as they were";
}

/// Random limits of four categories on a route of three parts (the middle one with falling kilometrage), packed so
/// that they overlap, share begins and ends, lie within a picket of each other and split one another: the indexed
/// rebuild gives what comparing every limit with every other gives.
TEST(PermanentLimitsAtRandom, TheIndexedRebuildGivesWhatScanningGives) {
    // The seed is fixed and the standard defines the engine's output, but not that of the
    // distributions, so the rounds repeat exactly only with the same standard library.
    std::mt19937 random(20261228);
    const auto pick = [&random](auto const& values) {
        return values[std::uniform_int_distribution<std::size_t>(0, std::size(values) - 1)(random)];
    };
    // Zero appears three times to make shared begins frequent. 0.3 and 0.8 fall in the same whole
    // metre as 0, and the larger offsets stay within the same 100 m picket.
    constexpr double kGrid[] = {0, 0, 0, 0.3, 0.8, 30, 60, 99.5};
    // The latest begin is 10099.5, so with 4000 added a limit can end beyond the route's 12000 m.
    constexpr double kLengths[] = {50, 100, 200, 500, 1000, 2000, 4000};
    constexpr double kSpeeds[] = {5, 10, 10.4, 15, 20, 25};
    int splitting = 0;
    for (int round = 0; round < 400; ++round) {
        CWorkDevision wd;
        wd.addContPartDescr(SContPartDescr(1, 0, 10, 1, 4000, 14, 1));
        wd.addContPartDescr(SContPartDescr(2, 4000, 30, 1, 7000, 27, 1));
        wd.addContPartDescr(SContPartDescr(3, 7000, 50, 3, 12000, 55, 3));
        wd.CalcLength();
        const int count = std::uniform_int_distribution(1, 60)(random);
        for (int i = 0; i < count; ++i) {
            const double begin = std::uniform_int_distribution(0, 100)(random) * 100.0 + pick(kGrid);
            wd.secAllPermanentVelLims().add(
                CVelLim(begin, begin + pick(kLengths), pick(kSpeeds), std::uniform_int_distribution(0, 3)(random)));
        }
        // The 400 rounds give each of the four categories 100 turns.
        const int category = round % 4;
        const std::vector<CVelLim> expected = permanentLimitsByScanning(wd, category);
        wd.makePermanentVLims(category);
        SCOPED_TRACE(round);
        expectSameLimits(wd.secRegistratorVelLims().records(), expected);
        // The first failing round ends the loop, so its trace is not buried under those that
        // follow.
        if (HasFailure()) break;
        const auto isCategory = [](const CVelLim& l) { return l.getType() != 0; };
        // Counts rounds in which a category limit survives. The 100 rounds of category 0 cannot
        // add to it, so the most possible is 300 and the bound below asks for more than 200.
        splitting += std::count_if(expected.begin(), expected.end(), isCategory) > 0;
    }
    EXPECT_GT(splitting, 200) << "the cases exercise the category limits";
}

}  // namespace
}  // namespace storage
