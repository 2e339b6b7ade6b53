// The route container: lookups, the copy of a stretch and the whole-route forms, on small routes built here.
#include "storage/route/work_devision.h"

#include <limits>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "bit_fields.h"
#include "kernel/error.h"
#include "storage/records/station_names.h"

namespace storage {
namespace {

// As the end of a stretch it means up to the end of the source route.
constexpr double kInf = std::numeric_limits<double>::infinity();

/// A route of two parts with one record of every kind, in whole metres, its stations in the station table.
void fillSample(CWorkDevision& wd) {
    wd.setRouteId(LoadedRouteId::fromDataRoute(DatabaseId(DatabaseId::Data), 12, 3));
    wd.setRouteName("Северная");
    SContPartDescr first(5, 0, 10, 1, 4000, 14, 1);
    // Picket 4 of kilometre 12 begins at 2300 and is 150 m long instead of 100. The positions 2400
    // and 2460 compared in expectSameRoute() lie inside it and just behind it.
    first.addUnstandart(CUnstPiket(2300, 2450, 12, 4));
    wd.addContPartDescr(first);
    // The kilometre count jumps from 14 to 120 at this joint, so 3999 and 4000 must give positions
    // from different parts.
    wd.addContPartDescr(SContPartDescr(6, 4000, 120, 1, 10000, 114, 1));
    wd.chuProfiles_0().add(CProfilChunk(0, -250));
    wd.chuProfiles_0().add(CProfilChunk(2500, 840));
    wd.chuPlans().add(CPlanChunk(0, 0));
    wd.chuPlans().add(CPlanChunk(3000, 650));
    wd.secAllPermanentVelLims().add(CVelLim(0, 6000, 80 / 3.6, 0));
    wd.secAllPermanentVelLims().add(CVelLim(6000, 10000, 60 / 3.6, 0));
    wd.secNeutralCells().add(CNeutralSec(5000, 5200));
    wd.secDangerCells().add(CDangerOfBreakSec(6000, 6300));
    wd.secCheckBreaks().add(CCheckBreakSec(7000, 8000, 60 / 3.6, 0, false, true));
    wd.spoSvetofors().add(CSvetofor(1900, 0, 2, "Н"));
    wd.spoSvetofors().add(CSvetofor(3000, 0, 5, ""));
    wd.spoStations().add(CStation(1000, "Первая", 0, 0, true, getStationIdByName("Первая", 100100, true), 100100));
    wd.spoStations().add(CStation(8000, "Вторая", 600, 660, false, getStationIdByName("Вторая", 200200, true), 200200));
    wd.spoPereezds().add(CPereezd(2700, 40 / 3.6));
    wd.spoPonabs().add(CPonab(100));
    wd.spoTrGenerSAUTs().add(CTrGenerSAUT(3300, 4, 120, 3, 2, 1));
    wd.spoBridges().add(CBridge(4100));
    wd.spoTunnels().add(CTunnel(4200));
    wd.spoDangerousPlaces().add(CDangerousPlace(4300));
    wd.spoCrossings().add(CCrossing(4400));
    wd.spoGasPipelines().add(CGasPipeline(4500));
    wd.spoViaducts().add(CViaduct(4600));
    wd.spoAlarmPlaces().add(CAlarmPlace(4700));
    wd.secFallPlaces().add(CFallPlaceSec(9000, 9100));
    wd.spoGPSCorrections().add(CGPScorrection(500, 33600000, 22200000, 90, 150, 1));
    // Comes after the parts, from which the length is taken; routes read back with scan() get the
    // same call before they are compared.
    wd.CalcLength();
}

/// Every set of two routes holds the same coordinates, kilometre/picket positions and values.
void expectSameRoute(CWorkDevision& a, CWorkDevision& b) {
    EXPECT_EQ(a.getRouteId(), b.getRouteId());
    EXPECT_EQ(a.getRouteName(), b.getRouteName());
    // Comparing the printed forms covers the sets in one step; the checks after it look at what
    // the lookups and getters make of them.
    std::ostringstream ta, tb;
    a.print(ta);
    b.print(tb);
    EXPECT_EQ(ta.str(), tb.str());
    ASSERT_EQ(a.getContPartDescr().size(), b.getContPartDescr().size());
    for (double x : {0.0, 2400.0, 2460.0, 3999.0, 4000.0, 9999.0})
        EXPECT_EQ(a.FindKmPiketByCoord(x).Format(), b.FindKmPiketByCoord(x).Format()) << x;
    ASSERT_EQ(a.spoStations().size(), b.spoStations().size());
    for (std::size_t i = 0; i < a.spoStations().size(); ++i) {
        EXPECT_EQ(a.spoStations()[i].getName(), b.spoStations()[i].getName());
        EXPECT_EQ(a.spoStations()[i].getTimeDeparture(), b.spoStations()[i].getTimeDeparture());
    }
}

// Hosts declare each set as a class template of its own (a station set of its own class): a set the host made must
// be, by its type information, the set the library works on.
TEST(RecordSets, AreTheClassesHostsDeclare) {
    // These are names of the Itanium C++ ABI, where each identifier follows its length, as in
    // 7storage and 9CChunkSet. Renaming a set or record class, moving it to another namespace or
    // giving a template one more parameter changes the string and breaks the match.
    EXPECT_STREQ(typeid(CChunkSet<CProfilChunk>).name(), "N7storage9CChunkSetINS_12CProfilChunkEEE");
    EXPECT_STREQ(typeid(CChunkSet<CPlanChunk>).name(), "N7storage9CChunkSetINS_10CPlanChunkEEE");
    EXPECT_STREQ(typeid(CSectorSet<CNeutralSec>).name(), "N7storage10CSectorSetINS_11CNeutralSecEEE");
    EXPECT_STREQ(typeid(CSectorSet<CVelLim>).name(), "N7storage10CSectorSetINS_7CVelLimEEE");
    EXPECT_STREQ(typeid(CSpotSet<CSvetofor>).name(), "N7storage8CSpotSetINS_9CSvetoforEEE");
    EXPECT_STREQ(typeid(CStationSet).name(), "N7storage11CStationSetE");
}

TEST(WorkDevision, AnEmptyRouteHasNoExtentAndNoPosition) {
    CWorkDevision wd;
    EXPECT_EQ(wd.getXBegin(), 0.0);
    EXPECT_EQ(wd.getXEnd(), 0.0);
    EXPECT_EQ(wd.getLength(), 0.0);
    // A coordinate outside the route yields a position marked as bad, not an exception, whereas
    // Schedule() throws when none is attached; IsScheduleAttached() tells beforehand.
    EXPECT_TRUE(wd.FindKmPiketByCoord(100).isBad());
    EXPECT_TRUE(wd.getKmNumList(10, 1, PiketBegin).empty());
    EXPECT_FALSE(wd.IsScheduleAttached());
    EXPECT_THROW(wd.Schedule(), kernel::Error);
}

TEST(WorkDevision, PartBoundariesAreAnsweredByTheLaterPartAndListedOnce) {
    CWorkDevision wd;
    wd.addContPartDescr(SContPartDescr(1, 0, 10, 1, 5000, 15, 1));
    wd.addContPartDescr(SContPartDescr(2, 5000, 15, 1, 9000, 19, 1));
    // A part holds its beginning but not its end, so 5000 belongs to the second.
    EXPECT_EQ(wd.FindKmPiketByCoord(5000).Format(), "15.1");
    EXPECT_EQ(wd.FindContPartDescrsByCoord(5000)->id(), 2);
    // Kilometre 15 picket 1 is the end of one part and the beginning of the other, yet its
    // coordinate appears once.
    EXPECT_EQ(wd.getKmNumList(15, 1, PiketBegin), std::vector<int>{5000});
    // Two kilometres and two pickets past 10.1 make 2200; the end of the same picket is 2300.
    EXPECT_EQ(wd.getKmNumList(12, 3, PiketBegin), std::vector<int>{2200});
    EXPECT_EQ(wd.getKmNumList(12, 3, PiketEnd), std::vector<int>{2300});
}

/// The id of the part that holds x by the rule itself: the first of the list whose range holds it, 0 for none.
int firstHolder(const CWorkDevision& wd, double x) {
    for (const SContPartDescr& p : wd.getContPartDescr())
        if (p.xbegin() <= x && x < p.xend()) return p.id();
    return 0;
}

int foundHolder(const CWorkDevision& wd, double x) {
    const auto it = wd.FindContPartDescrsByCoord(x);
    // The end iterator becomes 0, the same "none" that firstHolder() returns, which is why the
    // parts here are numbered from 1.
    return it == wd.getContPartDescr().end() ? 0 : it->id();
}

void expectTheFirstHolderEverywhere(const CWorkDevision& wd, const std::string& what) {
    // The step lands on the part boundaries of the lists as given and between them, and the range
    // begins before 0 and goes on past their ends.
    for (double x = -250.0; x <= 12250.0; x += 250.0)
        EXPECT_EQ(foundHolder(wd, x), firstHolder(wd, x)) << what << ", x " << x;
}

// In order the lookup searches by halves; the answer stays the rule's own: the first part of the list that holds x,
// also where parts overlap or were added out of order, before and after they are sorted, extended or read back.
TEST(WorkDevision, TheCoordinateLookupAnswersWithTheFirstPartThatHoldsIt) {
    struct Case {
        const char* what;
        std::vector<SContPartDescr> parts;
    };
    // Each list strains a search by halves in its own way: a gap from 5000 to 6000 and an empty
    // part, beginnings that do not rise, a stretch from 2000 to 5000 held by two parts where the
    // first must win, and a part whose end lies before its beginning.
    const std::vector<Case> cases = {
        {"in order with a gap and an empty part",
         {{1, 0, 0, 1, 3000, 3, 1},
          {2, 3000, 3, 1, 3000, 3, 1},
          {3, 3000, 7, 1, 5000, 9, 1},
          {4, 6000, 20, 1, 9000, 23, 1}}},
        {"out of order", {{1, 6000, 20, 1, 9000, 23, 1}, {2, 0, 0, 1, 3000, 3, 1}, {3, 3000, 7, 1, 6000, 10, 1}}},
        {"overlapping", {{1, 0, 0, 1, 5000, 5, 1}, {2, 2000, 40, 1, 8000, 46, 1}, {3, 8000, 46, 1, 10000, 48, 1}}},
        {"one reversed among ordered ones",
         {{1, 0, 0, 1, 3000, 3, 1}, {2, 4000, 9, 1, 3500, 8, 6}, {3, 4000, 9, 1, 9000, 14, 1}}},
    };
    for (const Case& c : cases) {
        CWorkDevision wd;
        for (const SContPartDescr& p : c.parts) wd.addContPartDescr(p);
        expectTheFirstHolderEverywhere(wd, std::string(c.what) + " as added");

        // Printed before sorting, so the route read back has the parts in the order they were
        // added.
        std::ostringstream text;
        wd.print(text);
        std::istringstream in(text.str());
        CWorkDevision read;
        read.scan(in);
        expectTheFirstHolderEverywhere(read, std::string(c.what) + " read back");

        // Sorting may change which part comes first. firstHolder() walks the list as it now
        // stands, so the expected answer changes with it.
        wd.sortContPartDescr();
        expectTheFirstHolderEverywhere(wd, std::string(c.what) + " sorted");
        wd.extendProfile(500, 1000);
        expectTheFirstHolderEverywhere(wd, std::string(c.what) + " sorted and extended");
    }
    // Worked by hand: after the overlap, and in the second of two parts added out of order.
    CWorkDevision overlapping;
    for (const SContPartDescr& p : cases[2].parts) overlapping.addContPartDescr(p);
    // 4950 is still in the first part, 4 km and nine pickets from 0.1. At 5000 that part has
    // ended, and the second, which starts at 2000 with kilometre 40, gives 40 + 3 = 43.
    EXPECT_EQ(overlapping.FindKmPiketByCoord(4950).Format(), "4.10");
    EXPECT_EQ(overlapping.FindKmPiketByCoord(5000).Format(), "43.1");
    CWorkDevision unordered;
    for (const SContPartDescr& p : cases[1].parts) unordered.addContPartDescr(p);
    // The part added second starts at 0, so 2550 is kilometre 2, picket 6. 9000 is the excluded
    // end of the last stretch and has no position.
    EXPECT_EQ(unordered.FindKmPiketByCoord(2550).Format(), "2.6");
    EXPECT_TRUE(unordered.FindKmPiketByCoord(9000).isBad());
}

TEST(WorkDevision, AWholeCopyReproducesTheRawSetsOnly) {
    CWorkDevision source;
    fillSample(source);
    source.chuProfiles() = source.chuProfiles_0();
    // Gives the source derived limits, so that their absence from the copy comes from the copying
    // and not from an empty source.
    source.makePermanentVLims(0);
    CWorkDevision copy;
    copyDevisionPart(&copy, &source, 0, kInf, 0, false);
    EXPECT_EQ(copy.getLength(), 10000.0);
    EXPECT_EQ(copy.chuProfiles().size(), 2u);
    EXPECT_EQ(copy.secAllPermanentVelLims().size(), 2u);
    EXPECT_TRUE(copy.secPermanentVelLims().empty());
    EXPECT_TRUE(copy.secRegistratorVelLims().empty());
    // Set by hand because expectSameRoute() compares both.
    copy.setRouteId(source.getRouteId());
    copy.setRouteName(source.getRouteName());
    expectSameRoute(copy, source);
}

TEST(WorkDevision, AStretchStartsWithWhatIsInForceAndCutsSectors) {
    CWorkDevision source;
    source.addContPartDescr(SContPartDescr(1, 0, 0, 1, 5000, 5, 1));
    // Each chunk carries its own coordinate as its value, so a result shows which chunk it came
    // from.
    for (double x : {0.0, 1000.0, 2500.0}) source.chuProfiles_0().add(CProfilChunk(x, static_cast<int>(x)));
    source.secNeutralCells().add(CNeutralSec(900, 1200));
    source.secNeutralCells().add(CNeutralSec(2900, 3400));
    source.spoSvetofors().add(CSvetofor(3000.2, 0, 1, ""));
    CWorkDevision stretch;
    // The stretch from 1000 to 3000 is moved to begin at 0: the chunk at 2500 lands at 1500, the
    // sector 900 to 1200 is cut to 0 to 200, and 2900 to 3400 to 1900 to 2000.
    copyDevisionPart(&stretch, &source, 1000, 3000, 0, false);
    ASSERT_EQ(stretch.chuProfiles_0().size(), 2u);
    EXPECT_EQ(stretch.chuProfiles_0()[0].getU(), 1000);  // the chunk at exactly 1000 is in force
    EXPECT_EQ(stretch.chuProfiles_0()[1].getX(), 1500.0);
    ASSERT_EQ(stretch.secNeutralCells().size(), 2u);
    EXPECT_EQ(stretch.secNeutralCells()[0].beginCoord(), 0.0);
    EXPECT_EQ(stretch.secNeutralCells()[0].endCoord(), 200.0);
    EXPECT_EQ(stretch.secNeutralCells()[1].beginCoord(), 1900.0);
    EXPECT_EQ(stretch.secNeutralCells()[1].endCoord(), 2000.0);
    EXPECT_TRUE(stretch.spoSvetofors().empty());
    CWorkDevision last;
    // With the last argument true, a signal 0.2 m behind the end is still taken; with false it was
    // left out.
    copyDevisionPart(&last, &source, 1000, 3000, 0, true);
    EXPECT_EQ(last.spoSvetofors().size(), 1u);
    ASSERT_EQ(stretch.getContPartDescr().size(), 1u);
    EXPECT_EQ(stretch.getContPartDescr()[0].beginKmPiket().Format(), "1.1");
}

TEST(WorkDevision, AStretchEnteringAPicketInItsMiddleKeepsItsRestAsAShortPicket) {
    CWorkDevision source;
    source.addContPartDescr(SContPartDescr(1, 0, 0, 1, 5000, 5, 1));
    CWorkDevision stretch;
    // 1050 is the middle of picket 1 of kilometre 1, so 50 m of it remain. Without the short
    // picket 0 to 50, a full one counted from 0 would put coordinate 60 in 1.1 instead of 1.2.
    copyDevisionPart(&stretch, &source, 1050, 3000, 0, false);
    const SContPartDescr& part = stretch.getContPartDescr().at(0);
    ASSERT_FALSE(part.unstandart().empty());
    EXPECT_EQ(part.unstandart()[0].begin(), 0.0);
    EXPECT_EQ(part.unstandart()[0].end(), 50.0);
    EXPECT_EQ(part.findKmPiketByCoord(60).Format(), "1.2");
}

TEST(WorkDevision, JoinedPartsFormOneRouteWithAContinuingTimetable) {
    CWorkDevision a, b;
    a.addContPartDescr(SContPartDescr(1, 0, 0, 1, 4000, 4, 1));
    a.spoStations().add(CStation(100, "А", 0, 0, true, 0, 1000));
    a.spoStations().add(CStation(3900, "Б", 300, 360, false, 0, 2000));
    b.addContPartDescr(SContPartDescr(2, 0, 50, 1, 6000, 56, 1));
    b.spoStations().add(CStation(5000, "В", 400, 400, false, 0, 3000));
    CWorkDevision route;
    copyDevisionPart(&route, &a, 0, kInf, 0, false);
    // The second part goes where the route ends so far, at 4000, so the order of the two copies
    // matters: on an empty route getXEnd() is 0.
    copyDevisionPart(&route, &b, 0, kInf, route.getXEnd(), false);
    EXPECT_EQ(route.getLength(), 10000.0);
    ASSERT_EQ(route.getContPartDescr().size(), 2u);
    EXPECT_EQ(route.getContPartDescr()[1].xbegin(), 4000.0);
    EXPECT_EQ(route.spoStations()[2].beginCoord(), 9000.0);
    // The added times continue from the last departure already in the route: 360 + 400 = 760. The
    // coordinate moves likewise, 4000 + 5000 = 9000.
    EXPECT_EQ(route.spoStations()[2].getTimeArrival(), 760.0);
}

TEST(WorkDevision, ClearAllKeepsTheDerivedLimits) {
    CWorkDevision wd;
    fillSample(wd);
    wd.makePermanentVLims(0);
    // Clears the raw sets, parts and stations but leaves the name and the limits made by
    // makePermanentVLims(), which then no longer agree with the empty raw set.
    wd.ClearAll();
    EXPECT_FALSE(wd.secPermanentVelLims().empty());
    EXPECT_TRUE(wd.secAllPermanentVelLims().empty());
    EXPECT_TRUE(wd.getContPartDescr().empty());
    EXPECT_TRUE(wd.spoStations().empty());
    EXPECT_EQ(wd.getRouteName(), "Северная");
}

TEST(WorkDevision, AnEmptyRouteTakes135Bits) {
    CWorkDevision wd;
    test::BitBuffer b;
    wd.print(b.stream);
    // Fixes the size of the binary form with nothing in it; a field added, dropped or given
    // another width shows here.
    EXPECT_EQ(b.stream.position, 135u);
}

TEST(WorkDevision, BothFormsRoundTrip) {
    CWorkDevision source;
    fillSample(source);
    test::BitBuffer b;
    source.print(b.stream);
    auto r = b.reader();
    CWorkDevision fromBits;
    fromBits.scan(r);
    // The route is measured again after reading, as fillSample() did for the source.
    fromBits.CalcLength();
    expectSameRoute(fromBits, source);

    std::stringstream text;
    source.print(text);
    CWorkDevision fromText;
    fromText.scan(text);
    EXPECT_TRUE(text) << "the text form reads back whole";
    fromText.CalcLength();
    expectSameRoute(fromText, source);
    // A field missing from the text form would be missing from both printouts and compare equal,
    // so this one is checked against the number given in fillSample().
    EXPECT_EQ(fromText.spoTrGenerSAUTs()[0].getSpanNum(), 120);
}

TEST(WorkDevision, ATruncatedFormKeepsWhatWasReadAndFails) {
    CWorkDevision source;
    fillSample(source);
    std::ostringstream text;
    source.print(text);
    const std::string whole = text.str();
    // Half of the text reaches past the profile but not to the parts. The stream is left failed,
    // nothing is thrown, and what was read before the cut stays in the route.
    std::istringstream cut(whole.substr(0, whole.size() / 2));
    CWorkDevision partial;
    partial.scan(cut);
    EXPECT_FALSE(cut);
    EXPECT_EQ(partial.chuProfiles_0().size(), 2u);
    EXPECT_TRUE(partial.getContPartDescr().empty());

    test::BitBuffer b;
    source.print(b.stream);
    auto r = b.reader();
    // The bit form cut in half ends in an exception instead of a failed stream, but the profile
    // read before it is kept here too.
    r.size /= 2;
    CWorkDevision fromBits;
    EXPECT_THROW(fromBits.scan(r), kernel::Error);
    EXPECT_EQ(fromBits.chuProfiles_0().size(), 2u);
}

}  // namespace
}  // namespace storage
