// A host of the shared library that includes none of the project's headers: it calls the library through what
// declarations.h declares as the library's documentation of each part gives it, and links against libkelvo.so alone. A
// symbol missing, or exported with other arguments, fails its link; a result of another type (which the symbol does not
// carry) fails its run. Texts are code page 1251 bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "declarations.h"

namespace {

// Serves both as an open upper bound for a stretch to copy and as the value expected for a train
// ahead that is not there.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Turns km/h into m/s, so kmh(36) is 10. Exact comparison with kmh(x) works where the library
// keeps the number it was given; where a speed has gone through text or coded units, the tests use
// a tolerance instead.
constexpr double kmh(double v) {
    return v / 3.6;
}

// Covers both ways of giving a text back: two arrays are released with delete[], the last through
// kelvo::destroy. The release by delete[] needs the library and the host to share one heap.
TEST(HostFromDeclarations, TheTextsForTheHostComeInArraysThatItFrees) {
    const condevs::tpos position(0);
    char* text = position.asString_libsafe();
    EXPECT_STREQ(text, "?0") << "a working position: connection name and step";
    delete[] text;

    const storage::CKmPiket place{12, 3, false};
    char* km = place.Format_libsafe();
    EXPECT_STREQ(km, "12.3");
    delete[] km;

    char* state = controller::getStateName_libsafe();
    EXPECT_STREQ(state, "") << "no main controller before the start";
    // Even an empty text is an array that has to be handed back.
    kelvo::destroy(state);
}

// The exception is thrown inside the library and caught here by its type, which works only if both
// sides agree on the type information of std::runtime_error. An exception of another type would
// pass this handler and be reported by the test framework as a failure.
TEST(HostFromDeclarations, AFixedTextFailureReachesTheHostAsARuntimeError) {
    try {
        // The two-argument form selects a position by engine connection, unlike the one-argument
        // form that takes the position itself. If the constructor returned, FAIL would end the
        // test.
        const condevs::tpos none(0, 0);
        FAIL() << "an engine connection of 0 is refused";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "ec <= 0, Unrecognized ec !!!");
    }
}

// Each call hands back the very buffer or object it was given, so comparing addresses checks the
// declared result type, which the linker cannot see. The targets start with values other than the
// expected ones, so a call that writes nothing is noticed.
TEST(HostFromDeclarations, TheTractionDeviceFillsWhatTheHostPassesIn) {
    std::uint8_t record[3] = {7, 7, 7};
    EXPECT_EQ(condevs::traction::getStatusRecord(record), record);
    // The OR of the three bytes is 0 only when each of them is 0, so one check shows that all
    // three sevens were overwritten.
    EXPECT_EQ(record[0] | record[1] | record[2], 0) << "the status record is three zero bytes";

    std::string text = "old";
    EXPECT_EQ(&condevs::traction::stateString(text), &text);
    EXPECT_EQ(text, "\xE2\xFB\xE1\xE5\xE3") << "\"выбег\": the device is passive";
    EXPECT_EQ(&condevs::traction::statusString(text), &text);
    // Searching backwards from index 0 can match only at index 0, so this is a "starts with" test
    // that does not scan the rest of the text. The dumps below are checked in the same way.
    EXPECT_EQ(text.rfind(" m_state ", 0), 0u) << text;
    // Emptied first, so that the check for a non-empty text proves that asString wrote something.
    text.clear();
    EXPECT_EQ(&condevs::traction::asString(text, 0), &text);
    EXPECT_FALSE(text.empty());

    // Starts from the undefined position; the "?0" below therefore comes from getPos and not from
    // the initial value.
    condevs::tpos position(-1);
    EXPECT_EQ(&condevs::traction::getPos(position), &position);
    char* positionText = position.asString_libsafe();
    EXPECT_STREQ(positionText, "?0") << "always the position built from 0";
    delete[] positionText;
    std::ostringstream written;
    written << position;
    EXPECT_EQ(written.str(), "?0") << "the global operator writes the same text";
}

// The host knows the device only as an interface, so the calls go through its virtual table and a
// different order of methods in the declaration would reach the wrong function. The ASSERT ends
// the test before a null pointer could be used.
TEST(HostFromDeclarations, TheBrakeDeviceInUseIsReachedThroughAPointer) {
    condevs::IPneumoBrk* device = condevs::pneumoBdu::getDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->state(), condevs::Running) << "the null device before the unit drivers start";
    EXPECT_EQ(device->stateEX().state, condevs::Running);
    EXPECT_EQ(device->resultingPos(), sensors::kkm::Running);
    EXPECT_EQ(device->resultingPosSource(), 1);
}

// The constructor takes metres and a speed; the kilometre and picket fields have to be set
// afterwards. The kind is left as the constructor sets it, which the test below expects to be 4.
storage::vlims::DinamicVelLimElem limitAt(int beginKm, int beginPk, int endKm, int endPk, double begin, double end,
                                          double v) {
    storage::vlims::DinamicVelLimElem limit(begin, end, v);
    limit.beginKm = beginKm;
    limit.beginPk = beginPk;
    limit.endKm = endKm;
    limit.endPk = endPk;
    return limit;
}

// The route has no records, so this checks that both limit calls and the copy cope with an empty
// one. The host's own vector is reordered by the merge: it goes in with kilometre 5 first and
// comes out with kilometre 2 first, so indexes into it taken before the call no longer fit.
TEST(HostFromDeclarations, ARouteRebuildsItsLimitsForTheOwnTrainAndCopiesAStretch) {
    storage::CWorkDevision route;
    route.makePermanentVLims();
    std::vector<storage::vlims::DinamicVelLimElem> dynamic{limitAt(5, 1, 5, 3, 4000, 4200, kmh(40)),
                                                           limitAt(2, 1, 2, 5, 1000, 1400, kmh(25))};
    route.mergeVLims(dynamic, 700.0);
    EXPECT_EQ(dynamic[0].beginKm, 2) << "the dynamic limits are sorted by their begin kilometre";
    EXPECT_EQ(dynamic[1].beginKm, 5);
    EXPECT_EQ(dynamic[0].kind, 4);

    storage::CWorkDevision copy;
    // The stretch runs from 0 to infinity, so it covers the source whatever its length. The source
    // must stay unchanged in this call; the copy is the first argument.
    storage::copyDevisionPart(&copy, &route, 0.0, kInfinity, 0.0, false);
    std::ostringstream text;
    copy._print(text, 0);
    EXPECT_EQ(text.str().rfind("[CWorkDevision]\n", 0), 0u) << text.str();
}

// The two global output operators are found through the host's own declarations. The schedule is
// built from a day number and milliseconds within the day, and its text ends after the heading
// because it has no stations.
TEST(HostFromDeclarations, DatesAndSchedulesAreWrittenAsText) {
    const datetime::CSDateTime initial;
    std::ostringstream date;
    date << initial;
    EXPECT_EQ(date.str(), "01.01.2002 12:00:00");

    // The day number is 11688 more than that of 1 January 1970: 32 years of 365 days make 11680,
    // and the 8 leap days from 1972 to 2000 make up the rest. The time is 28,800,000 ms.
    const storage::CSchedule schedule(2452276, 8 * 3600 * 1000);  // 1 January 2002 (1970 is day 2440588), 08:00
    std::ostringstream text;
    text << schedule;
    EXPECT_EQ(text.str(), "Departure from first station at:  01.01.2002 08:00:00\n\nSchedule: \n");
}

// Nothing separates the fields in the stream, so they must be read in the order they were written.
// 300 does not fit in 4 bits and takes 2 + 16 = 18 bits; 15 just fits and takes 2 + 4 = 6, which
// brings the position to 24.
TEST(HostFromDeclarations, VariableLengthFieldsGoThroughTheHostsBitStream) {
    std::uint8_t bytes[8] = {};
    // The size is given in bytes but the position counts bits: 8 bytes give bit positions 0 to 63.
    util::bitstream bs{bytes, sizeof bytes, 0};
    storage::printVarUInt(bs, 300);
    EXPECT_EQ(bs.position, 18u) << "a 2-bit size code and 16 bits";
    storage::printVarUInt(bs, 15);
    EXPECT_EQ(bs.position, 24u);
    bs.seek(0, 0);
    EXPECT_EQ(storage::scanVarUInt(bs), 300u);
    EXPECT_EQ(storage::scanVarUInt(bs), 15u);
    // Whether the 100 is counted from the start or from bit 24, the target lies behind the last
    // bit, so the position is held at 63.
    bs.seek(100, 1);
    EXPECT_EQ(bs.position, 63u) << "a seek stops at the last bit";
}

// The neutral values let callers do without a check of the mode: a train ahead is infinitely far
// away, so it restricts nothing, while the distance to a train behind is 0. A mode number without
// a name gives question marks instead of failing.
TEST(HostFromDeclarations, WithVirtualCouplingOffEveryQueryGivesItsNeutralValue) {
    EXPECT_FALSE(virtrt::virtrtmode());
    EXPECT_FALSE(virtrt::virtrtmaster());
    EXPECT_FALSE(virtrt::virtrtslave());
    EXPECT_EQ(virtrt::forwardTrainX(), kInfinity);
    EXPECT_EQ(virtrt::forwardTrainDist(), kInfinity);
    EXPECT_EQ(virtrt::forwardTrainLastKnownDist(), kInfinity);
    EXPECT_EQ(virtrt::backwordTrainDist(), 0.0);
    EXPECT_TRUE(virtrt::isForwardTrainNoTraction());
    EXPECT_FALSE(virtrt::isBackwordTrainInfoActual());
    EXPECT_EQ(virtrt::forwardTrainKkmPos(), sensors::kkm::Running);
    EXPECT_DOUBLE_EQ(virtrt::forwardTrainMaxVLim(), kmh(200));
    EXPECT_EQ(virtrt::forwardTrainPtStep(), 0.0);
    EXPECT_EQ(virtrt::backwordTrainFMax(), 0.0);
    EXPECT_TRUE(virtrt::forwardTrainDynVlims().empty());
    EXPECT_EQ(virtrt::ctrlModeName(2), "\xE0\xE2\xF2\xEE\xE2\xE5\xE4.") << "\"автовед.\"";
    EXPECT_EQ(virtrt::ctrlModeName(5), "????????");
}

/// Hides where an object came from, so that a call on it goes through its virtual slot and not straight to the
/// function the compiler could otherwise pick.
template <class T>
T* throughSlots(T* object) {
    // The statement is empty, so it adds no instruction, but the pointer is declared as both read
    // and written. The compiler must then treat it as a new value and can no longer deduce the
    // object's dynamic type from the code before it. This is a GNU extension, and the pointer has
    // to fit in a register.
    asm volatile("" : "+r"(object));
    return object;
}

/// Writes a record through its slots in both its forms and reads each back into a record of the test's: the text
/// form (`print`, `scan`) into `fromText`, the incremental form after `previous` (`printInc`, `scanInc`) into
/// `fromIncrement`. The result is the text form, for a failure's message.
template <class Record>
std::string writeAndReadBack(const Record& record, const Record& previous, Record& fromText, Record& fromIncrement) {
    // For a const record T is deduced as const, so the writing methods must be const members. Both
    // readers start from objects of the caller's, whose old contents should differ from the
    // expected ones.
    std::ostringstream text;
    throughSlots(&record)->print(text);
    std::istringstream back(text.str());
    throughSlots(&fromText)->scan(back);

    // The incremental form has to fit in 128 bits; a record with a long name would need a larger
    // buffer.
    std::uint8_t bytes[16] = {};
    util::bitstream bs{bytes, sizeof bytes, 0};
    // Writer and reader must be given the same previous record, because the stream holds
    // differences. A spot at 300 after one at 250 is stored as 50, and reading it against another
    // record would give another place.
    throughSlots(&record)->printInc(bs, previous);
    bs.seek(0, 0);
    throughSlots(&fromIncrement)->scanInc(bs, previous);
    return text.str();
}

/// A route in its text form: an empty identifier and name, twenty empty sets, and one continuous part from 0 to
/// 5000 m that begins at kilometre 10, picket 1 and ends at 15.1, every picket 100 m long.
constexpr const char* kRouteText =
    "undef\n0\t\n"
    "\t0\n\t0\n\t0\n\t0\n\t0\n\t0\n\t0\n\t0\n\t0\n\t0\n\t0\n\t0\n\t0\n\t0\n\t0\n\t0\n\t0\n\t0\n\t0\n\t0\n"
    "\t1\n0\n0\t5000\t10\t1\t15\t1\n";

// Fifty pickets of 100 m lead from 10.1 to 15.1, ten pickets to a kilometre, which is where the
// coordinates expected by the callers come from. The stream's state is not checked here, so a text
// that fails to parse shows up in the callers' values.
void readRoute(storage::CWorkDevision& route) {
    std::istringstream text(kRouteText);
    route.scan(text);
}

// The host allocates the object with its own sizeof and the library's constructor fills it, so the
// declared size must be the true one. The fields are checked before anything is read, since
// readRoute changes the route.
TEST(HostFromDeclarations, ARouteMadeWithNewPrintsThroughItsFirstSlotAndIsDeletedThroughItsSecond) {
    storage::CWorkDevision* route = new storage::CWorkDevision();
    EXPECT_EQ(route->id, 0);
    EXPECT_EQ(route->vlimCategory, -1) << "no railway-object table built yet";
    EXPECT_NE(route->data, nullptr) << "the constructor creates the data record";
    EXPECT_FALSE(route->IsScheduleAttached());
    EXPECT_FALSE(route->isUpdatedByDispetcher());
    EXPECT_EQ(route->getLength(), 0.0);
    readRoute(*route);

    std::ostringstream text;
    // Naming the base as the template argument converts the pointer first and hides it afterwards,
    // so the call uses the base's slot. An indent of 1 puts one tab before the heading and two
    // before the fields. The expected length stays 0 even though a 5000 m part has been read.
    throughSlots<printable::CPrintable>(route)->_print(text, 1);
    EXPECT_EQ(text.str().rfind("\t[CWorkDevision]\n\t\tid=0\n\t\tlength=0\n", 0), 0u) << text.str();
    EXPECT_NE(text.str().find("[SContPartDescr] id=0 coord=0"), std::string::npos) << text.str();
    // The virtual destructor, reached through its slot, must release the memory that new obtained
    // in the host, so its place in the declared class has to agree with the library's.
    delete throughSlots(route);
}

// Takes one position through all its forms: the value returned by the route, the formatted text,
// the bits and the tab-separated text. A class returned by value depends on both sides agreeing on
// its size and on how it is passed back.
TEST(HostFromDeclarations, APositionComesBackByValueAndWritesAndReadsItselfThroughItsSlots) {
    storage::CWorkDevision route;
    readRoute(route);
    // 2050 m holds 20 full pickets, which is 2 km, so 10.1 becomes 12.1.
    storage::CKmPiket place = route.FindKmPiketByCoord(2050);
    EXPECT_EQ(place.km, 12);
    EXPECT_EQ(place.pk, 1) << "2050 m into a part that begins at 10.1";
    EXPECT_FALSE(place.isBad());
    char* text = place.Format_libsafe();
    EXPECT_STREQ(text, "12.1");
    delete[] text;

    // The part ends at 5000 m, so 9000 m belongs to no picket. The result is marked bad and its
    // kilometre is 0, so callers have to ask isBad before using the numbers.
    const storage::CKmPiket outside = route.FindKmPiketByCoord(9000);
    EXPECT_TRUE(outside.isBad());
    EXPECT_EQ(outside.km, 0);
    text = outside.Format_libsafe();
    EXPECT_STREQ(text, "xxx.xx");
    delete[] text;

    std::uint8_t bytes[4] = {};
    util::bitstream bs{bytes, sizeof bytes, 0};
    throughSlots(&place)->print(bs);
    EXPECT_EQ(bs.position, 12u) << "12 and 1, each a 2-bit code 0 and 4 value bits";
    bs.seek(0, 0);
    // Begins with the flag set, so that the check below can tell whether reading cleared it. The
    // flag itself is not in the stream: the 12 bits are used up by the two numbers.
    storage::CKmPiket read(0, 0, true);
    throughSlots(&read)->scan(bs);
    EXPECT_EQ(read.km, 12);
    EXPECT_EQ(read.pk, 1);
    EXPECT_FALSE(read.bad) << "reading clears the flag";

    std::ostringstream written;
    throughSlots(&place)->print(written);
    EXPECT_EQ(written.str(), "12\t1");
    std::istringstream typed("7\t4");
    // Set again, because the text form has to clear it independently of the bit form.
    read.bad = true;
    throughSlots(&read)->scan(typed);
    EXPECT_EQ(read.km, 7);
    EXPECT_EQ(read.pk, 4);
    EXPECT_FALSE(read.isBad());
}

// The constructor takes the kilometre before the picket, but the text has them the other way
// round, so swapping the two in either place would go unnoticed by the compiler. Two different
// numbers, 3 and 4, make such a swap visible.
TEST(HostFromDeclarations, AShortPicketWritesWholeMetresAndItsPicketBeforeItsKilometre) {
    storage::CUnstPiket picket(150.6, 250.2, 3, 4);
    std::uint8_t bytes[16] = {};
    util::bitstream bs{bytes, sizeof bytes, 0};
    // The bit form drops the fraction and does not round: 150.6 is read back as 150, not 151. The
    // text form further down keeps the tenths.
    throughSlots(&picket)->print(bs);
    bs.seek(0, 0);
    storage::CUnstPiket read(0, 0, 0, 0);
    throughSlots(&read)->scan(bs);
    EXPECT_EQ(read.begin, 150.0);
    EXPECT_EQ(read.end, 250.0);
    EXPECT_EQ(read.km, 3);
    EXPECT_EQ(read.pk, 4);

    std::ostringstream written;
    throughSlots(&picket)->print(written);
    EXPECT_EQ(written.str(), "\t150.6\t250.2\t4\t3");
    // In the order of the text this is begin 10, end 95, picket 2 and kilometre 8.
    std::istringstream typed("\t10\t95\t2\t8");
    throughSlots(&read)->scan(typed);
    EXPECT_EQ(read.begin, 10.0);
    EXPECT_EQ(read.end, 95.0);
    EXPECT_EQ(read.pk, 2);
    EXPECT_EQ(read.km, 8);
}

// The reverse of the search by coordinate. 12.1 lies 20 pickets after 10.1, so its begin is at
// 2000 m and its end 100 m further on. The list form gives whole metres, and a kilometre that is
// not on the route gives an empty list, not an error.
TEST(HostFromDeclarations, APositionOnTheRouteIsFoundByKilometreAndPicketOnEitherSide) {
    storage::CWorkDevision route;
    readRoute(route);
    const storage::CKmPiket place(12, 1, false);
    // The result is a list because a kilometre and picket may be found in more than one part. The
    // descriptors are used here without being released.
    const std::vector<const storage::SContPartDescr*> parts = route.FindContPartDescrsByKmPiket(place);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(route.FindCoordByKmPiket(place, parts[0], storage::PiketBegin), 2000.0);
    EXPECT_EQ(route.FindCoordByKmPiket(place, parts[0], storage::PiketEnd), 2100.0);
    EXPECT_EQ(route.getKmNumList(12, 1, storage::PiketBegin), std::vector<int>{2000});
    EXPECT_EQ(route.getKmNumList(12, 1, storage::PiketEnd), std::vector<int>{2100});
    EXPECT_TRUE(route.getKmNumList(40, 1, storage::PiketBegin).empty());
}

// shift moves a record by a distance and setBeginCoord puts it at a coordinate: from 100, a shift
// of 50 gives 150, and setting 300 then replaces that. The calls go through hidden pointers, while
// the results are read straight from the objects' fields.
TEST(HostFromDeclarations, ChunksAndSpotsMoveAndWriteThemselvesThroughTheirSlots) {
    storage::CPonab ponab(100.0);
    storage::CPonab* spot = throughSlots(&ponab);
    spot->shift(50.0);
    EXPECT_EQ(ponab.begin, 150.0);
    spot->setBeginCoord(300.0);
    EXPECT_EQ(ponab.begin, 300.0);

    // The previous record stands before the one written, so the difference is positive: 300 - 250
    // = 50.
    const storage::CPonab first(250.0);
    storage::CPonab read;
    storage::CPonab incremental;
    const std::string text = writeAndReadBack(ponab, first, read, incremental);
    EXPECT_EQ(read.begin, 300.0) << text;
    EXPECT_EQ(incremental.begin, 300.0) << "written 50 m after the record before it";

    std::ostringstream dump;
    throughSlots<printable::CPrintable>(&ponab)->_print(dump, 0);
    EXPECT_EQ(dump.str().rfind("[CPonab]  begin=", 0), 0u) << dump.str();

    storage::CPlanChunk curve(1000.0, 450.0);
    storage::CPlanChunk* chunk = throughSlots(&curve);
    // A negative distance moves the chunk back, from 1000 to 600. The radius is no coordinate and
    // stays 450.
    chunk->shift(-400.0);
    const storage::CPlanChunk straight(0.0, 0.0);
    storage::CPlanChunk readCurve(0.0, 0.0);
    storage::CPlanChunk readInc(0.0, 0.0);
    const std::string plan = writeAndReadBack(curve, straight, readCurve, readInc);
    EXPECT_EQ(readCurve.begin, 600.0) << plan;
    EXPECT_EQ(readCurve.radius, 450.0) << plan;
    EXPECT_EQ(readInc.begin, 600.0);
    EXPECT_EQ(readInc.radius, 450.0);
}

// The dump of each set is reached through the same base slot, whichever module's table the object
// points to. The headings name the kind of set, not the type of the records in it.
TEST(HostFromDeclarations, SetsTheHostMakesOnItsOwnPrintThroughTheLibrarysSlots) {
    // The host constructs each set itself, with its own copy of a template set's virtual table.
    storage::CSpotSet<storage::CPonab> spots;
    spots.records.emplace_back(100.0);
    storage::CChunkSet<storage::CPlanChunk> chunks;
    chunks.records.emplace_back(0.0, 0.0);
    chunks.records.emplace_back(1000.0, 450.0);
    storage::CSectorSet<storage::CNeutralSec> sectors;
    sectors.created = true;
    sectors.records.emplace_back(10.0, 20.0);
    storage::CStationSet stations;
    stations.records.emplace_back();

    // Taking the base by reference keeps the object's own table in use and lets one function serve
    // four unrelated set types. The pointer is const here, so _print must be a const member.
    const auto dumped = [](const printable::CPrintable& set) {
        std::ostringstream dump;
        throughSlots(&set)->_print(dump, 0);
        return dump.str();
    };
    const std::string spotText = dumped(spots);
    const std::string chunkText = dumped(chunks);
    const std::string sectorText = dumped(sectors);
    const std::string stationText = dumped(stations);
    EXPECT_EQ(spotText.rfind("[CSpotSet]  size = 1\n", 0), 0u) << spotText;
    EXPECT_NE(spotText.find("[CPonab]  begin=100"), std::string::npos) << spotText;
    EXPECT_EQ(chunkText.rfind("[CChunkSet]  size = 2\n", 0), 0u) << chunkText;
    EXPECT_EQ(sectorText.rfind("[CSectorSet]  size = 1\n", 0), 0u) << sectorText;
    // A station set is dumped under the heading of a spot set, so a reader of the dump cannot tell
    // the two apart by the first line.
    EXPECT_EQ(stationText.rfind("[CSpotSet]  size = 1\n", 0), 0u) << stationText;
}

// The end moves from 980 by 50 m to 1030, which the second argument cuts to 1000. The original end
// is kept in a field of its own and is not touched by the extension.
TEST(HostFromDeclarations, ASectorKeepsTheEndItWasMadeWithAndIsDeletedThroughItsBase) {
    storage::CNeutralSec* section = new storage::CNeutralSec(100.0, 980.0);
    section->extend(50.0, 1000.0);
    EXPECT_EQ(section->begin, 100.0);
    EXPECT_EQ(section->end, 1000.0) << "extended up to the limit";
    EXPECT_EQ(section->givenEnd, 980.0) << "the end given to the constructor stays";

    // A default-made section serves as the previous record here, so the writer and the reader both
    // start from its values.
    const storage::CNeutralSec none;
    storage::CNeutralSec read;
    storage::CNeutralSec incremental;
    const std::string text = writeAndReadBack(*section, none, read, incremental);
    EXPECT_EQ(read.begin, 100.0) << text;
    EXPECT_EQ(read.end, 1000.0) << text;
    EXPECT_EQ(incremental.begin, 100.0);
    EXPECT_EQ(incremental.end, 1000.0);

    std::ostringstream dump;
    throughSlots<printable::CPrintable>(section)->_print(dump, 0);
    // The heading differs from the class name, so a search in a dump has to use the text given
    // here.
    EXPECT_EQ(dump.str().rfind("[CNeutralCell]  begin =", 0), 0u) << dump.str();
    // Deleting through the base is valid only because its destructor is virtual; it also shows
    // that the destructor stands in the slot where the base declares it.
    delete throughSlots<storage::CSector>(section);
}

// Reads the limit once through its fields and once through its slots, so a wrong field offset and
// a wrong slot order show up separately.
TEST(HostFromDeclarations, ASpeedLimitAnswersAndWritesItselfThroughItsSlots) {
    storage::CVelLim* limit = new storage::CVelLim(1000.0, 1600.0, kmh(60), 2);
    EXPECT_EQ(limit->vel, kmh(60));
    EXPECT_EQ(limit->type, 2);
    storage::CVelLim* hidden = throughSlots(limit);
    EXPECT_EQ(hidden->getBegin(), 1000.0);
    EXPECT_EQ(hidden->getEnd(), 1600.0);
    EXPECT_EQ(hidden->getLength(), 600.0);
    EXPECT_EQ(hidden->getVel(), kmh(60));

    std::uint8_t bytes[16] = {};
    util::bitstream bs{bytes, sizeof bytes, 0};
    // Ends at 1000, exactly where the limit begins, so the gap to be written is 0. The same record
    // must be given to scanInc, which finds the begin from it: 1000 + 0.
    const storage::CVelLim prev(0.0, 1000.0, 0.0, 0);
    hidden->printInc(bs, prev);
    EXPECT_EQ(bs.position, 25u) << "no gap, the length and the speed in their units, the category in 3 bits";
    bs.seek(0, 0);
    storage::CVelLim read(0.0, 0.0, 0.0, 0);
    throughSlots(&read)->scanInc(bs, prev);
    EXPECT_EQ(read.begin, 1000.0);
    EXPECT_EQ(read.end, 1600.0);
    // The speed was turned into its unit and back to m/s, so the last digits may differ; the
    // coordinates are whole metres and come back exactly.
    EXPECT_NEAR(read.vel, kmh(60), 1e-9);
    EXPECT_EQ(read.type, 2);

    std::ostringstream dump;
    throughSlots<printable::CPrintable>(limit)->_print(dump, 0);
    EXPECT_FALSE(dump.str().empty());
    delete throughSlots<storage::CSector>(limit);
}

/// Adds the limit in a fresh home, shuts the system down and ends the process: 0 when the limits file holds it alone.
[[noreturn]] void addAndShutDown(storage::vlims::DinamicVelLimElem limit) {
    // A writable array and not a pointer to a literal, because mkdtemp puts the folder's name in
    // place of the Xs.
    char folder[] = "/tmp/kelvo-host-XXXXXX";
    // Code 2 stands for a failed preparation and 1 for wrong file contents, so the two can be told
    // apart when the parent reports the exit code.
    if (!mkdtemp(folder)) std::exit(2);
    const std::string home = folder;
    // The limits file is looked for in the data folder beside the working directory, so the
    // process has to stand in bin before the first library call. home is an absolute path and
    // stays usable after the change of directory.
    if (mkdir((home + "/data").c_str(), 0700) != 0 || mkdir((home + "/bin").c_str(), 0700) != 0 ||
        chdir((home + "/bin").c_str()) != 0)
        std::exit(2);
    kelvo::addVLim(limit, false);
    // Must come before the file is opened below: the shut-down is what brings the new limit to
    // disk.
    kelvo::destroy_kelvo();
    std::ifstream file(home + "/data/_dvld.swp", std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    std::fprintf(stderr, "limits file: [%s]\n", text.c_str());
    // std::exit does not run the destructors of local objects, so the folder has to be removed
    // explicitly. The text has already been copied and printed by then.
    std::filesystem::remove_all(home);
    // The first line is the number of limits. The second holds the range 1000 to 1400 and the
    // speed in km/h: kmh(25) was passed in m/s and is written as 25. The file is read in binary
    // mode so that the \r\n line ends are compared as they stand.
    std::exit(text == "1\r\n0\t0\t1000\t1400\t0\t0\t25\t\r\n" ? 0 : 1);
}

// Checks the values of an empty limit and of one made from metres before the second is sent to the
// other process. The end kilometre and picket of an empty limit are 1, not 0, and both
// constructors give the kind 4.
TEST(HostFromDeclarations, ALimitBuiltInItsOwnFormIsKeptAsAnOtherLimit) {
    const storage::vlims::DinamicVelLimElem fresh;
    EXPECT_EQ(fresh.beginKm, 0);
    EXPECT_EQ(fresh.beginPk, 0);
    EXPECT_EQ(fresh.endKm, 1);
    EXPECT_EQ(fresh.endPk, 1);
    EXPECT_EQ(fresh.v, 0.0);
    EXPECT_EQ(fresh.spare, 0);
    EXPECT_EQ(fresh.kind, 4);

    storage::vlims::DinamicVelLimElem limit(1000.0, 1400.0, kmh(25));
    EXPECT_EQ(limit.begin, 1000.0);
    EXPECT_EQ(limit.end, 1400.0);
    EXPECT_EQ(limit.v, kmh(25));
    EXPECT_EQ(limit.spare, 0);
    EXPECT_EQ(limit.kind, 4);

    // The shut-down writes the limits still waiting for their delayed write: the driver's list, without the kinds 0
    // to 3 of the cab-signal logic. In a process of its own, whose files go to a folder of its own.
    EXPECT_EXIT(addAndShutDown(limit), ::testing::ExitedWithCode(0), "")
        << "the limit is written with the driver's: its kind is 4";
}

// EXPECT_EQ takes its arguments by reference, so a constant that is only declared in its class
// must also be defined in the library or the link fails.
TEST(HostFromDeclarations, TheTractionPositionsConstantsAndOperationsAreThere) {
    EXPECT_EQ(condevs::tpos::cWorkPos1, 0u);
    EXPECT_EQ(condevs::tpos::cWorkPos2, 0u);
    EXPECT_EQ(condevs::tpos::cWorkPos3, 0u);
    EXPECT_EQ(condevs::tpos::workPosAmount, 1);
    EXPECT_EQ(condevs::tpos::maxShunt, 0u);

    // A default position is 0 and counts as free, while the undefined position -1 does not. setpos
    // moves an object between the two states, so being free follows from the number and is not
    // fixed when the object is made.
    condevs::tpos position;
    EXPECT_EQ(position.pos(), 0);
    EXPECT_TRUE(position.isFree());
    const condevs::tpos undefined = condevs::tpos::createUndefPos();
    EXPECT_EQ(undefined.pos(), -1);
    EXPECT_FALSE(undefined.isFree());
    char* text = undefined.asString_libsafe();
    EXPECT_STREQ(text, "XXX");
    delete[] text;
    position.setpos(-1);
    EXPECT_EQ(position.pos(), -1);
    position.setpos(0);
    EXPECT_TRUE(position.isFree());
}

// Each pair has its expected equality and order written down; the results of the other three
// operators follow from these two. Pairs are given in both directions where they differ, so an
// operator that ignores its order of arguments is caught.
TEST(HostFromDeclarations, PositionsAndBrakePositionsCompareThroughTheLibrarysOperators) {
    // Engine connection 1 selects position 0; the step is kept, so it stands above the plain position 0. The table
    // has no position above 0, so 1 and 7 are undefined positions: they still order by their numbers. The position 0
    // made from the connection is no working position and may carry a force: neither is compared.
    const condevs::tpos zero(0), zeroStepped(1, 2), undefined(-1), one(1), seven(7), sevenAgain(7);
    // A whole number as the second argument gives a step and a floating one gives a force, so the
    // decimal point in 250000.0 matters. The last pair in the table shows that two different
    // forces still compare equal.
    const condevs::tpos freeByConnection(1, 0), pulling(1, 250000.0), pullingLess(1, 100000.0);
    // Holds references, so the positions must live as long as the table; they are locals declared
    // before it.
    struct Case {
        const condevs::tpos& a;
        const condevs::tpos& b;
        bool equal, less;
    };
    const Case cases[] = {
        {zero, zero, true, false},           {zero, zeroStepped, false, true}, {zeroStepped, zero, false, false},
        {undefined, zero, false, true},      {seven, zero, false, false},      {seven, sevenAgain, true, false},
        {zeroStepped, one, false, true},     {one, zeroStepped, false, false}, {zero, freeByConnection, true, false},
        {pulling, pullingLess, true, false},
    };
    // Goes through all five operators for each pair. The check of > as "neither less nor equal"
    // holds because the pairs all have a definite order.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(c.a == c.b, c.equal) << "case " << i;
        EXPECT_EQ(c.a != c.b, !c.equal) << "case " << i;
        EXPECT_EQ(c.a < c.b, c.less) << "case " << i;
        EXPECT_EQ(c.a <= c.b, c.less || c.equal) << "case " << i;
        EXPECT_EQ(c.a > c.b, !c.less && !c.equal) << "case " << i;
    }
    // A position with step 2 equals the int 0 but not the position made from 0, as the second pair
    // above shows. Replacing an int by a position in a comparison can therefore change its result.
    EXPECT_TRUE(zeroStepped == 0) << "with an int, the step is not compared";
    EXPECT_TRUE(undefined < 0);
    EXPECT_FALSE(seven <= 6);

    const condevs::pbpos five{static_cast<condevs::pbpos::type>(5)}, six{static_cast<condevs::pbpos::type>(6)};
    EXPECT_TRUE(five == five);
    EXPECT_FALSE(five != five);
    EXPECT_FALSE(five == six);
    EXPECT_TRUE(five != six);
}

// Writes a number and a text without gaps between them and reads them back in pieces, which shows
// the layout of the bits and not only that writing and reading match.
TEST(HostFromDeclarations, TextsAndMetresGoThroughTheHostsStreams) {
    std::uint8_t bytes[8] = {};
    util::bitstream bs{bytes, sizeof bytes, 0};
    // The fraction is dropped: 12.9 is stored as 12 and takes the same 6 bits as any number up to
    // 15.
    storage::printVarUIntD(bs, 12.9);
    EXPECT_EQ(bs.position, 6u) << "12 whole metres: code 0 with 4 bits";
    storage::printString(bs, "ab");
    EXPECT_EQ(bs.position, 28u) << "the length 2 in 6 bits, then 8 bits a byte";
    bs.seek(0, 0);
    // Filled with nines, so that the value read can be told from what stood there before.
    std::uint8_t field[4] = {9, 9, 9, 9};
    EXPECT_EQ(bs.read(field, 6), 6u);
    // The bits go in from the low end: the size code 0 takes bits 0 and 1, and 12 shifted past it
    // gives 48.
    EXPECT_EQ(field[0], 12 << 2) << "code 0 in the two low bits, then the value";
    EXPECT_EQ(bs.position, 6u);
    EXPECT_EQ(storage::scanVarUInt(bs), 2u);
    // The characters begin at bit 12, after two fields of 6 bits, so this byte lies across two
    // bytes of the buffer and read has to put it together.
    EXPECT_EQ(bs.read(field, 8), 8u);
    EXPECT_EQ(field[0], 'a');

    std::ostringstream text;
    storage::printString(text, "ab");
    EXPECT_EQ(text.str(), "2\tab");
}

// The size is part of the agreement: the call takes a plain pointer and no length. The 26 bytes
// not listed in the initialiser are 0.
TEST(HostFromDeclarations, ABlockForTheCartridgeIsTakenWhileNoUnitListens) {
    unsigned char block[29] = {1, 2, 3};
    kelvo::write29bytesToCartrige(block);
    EXPECT_EQ(block[0], 1) << "the host's block is only read";
}

// One object is used through two of its bases, which may lie at different offsets inside it, so
// the conversions below test the declared order of the bases. The speeds go in as m/s and are
// printed in km/h: 10 becomes 36.00.
TEST(HostFromDeclarations, TheRegimeMapPrintsThroughItsPrintableInterfaceAndLocksThroughItsLock) {
    CErgResults* map = getErgDataAccessor();
    ILockable& lock = *map;
    // Locked here and again by lockFor, so two unlocks are needed at the end. Between them only
    // EXPECT checks are used: a failing ASSERT would leave the function with the lock still held.
    lock.lock();
    EXPECT_TRUE(lock.lockFor(0.0)) << "the owning thread locks again";
    // Comes before the two calls that write to index 0 of each table.
    map->allocate(1, 1);
    map->setSvwt(0, {100.0, kmh(36.0), 2.0, 5.0});
    map->setRegim(0, {100.0, 50.0, kmh(36.0), 5.0, 0.0, 'a'});
    EXPECT_EQ(map->svwtCount(), 1u);
    // The regime record begins at 100 and is 50 long.
    EXPECT_DOUBLE_EQ(map->endX(), 150.0) << "the last record's end";
    std::ostringstream text;
    const printable::CPrintable& printed = *map;
    printed._print(text, 1);
    // The map was not made by this test, so it is emptied while the lock is still held. The text
    // was taken before that and is the test's own, which is why it can be compared after
    // unlocking.
    map->clear();
    lock.unlock();
    lock.unlock();
    EXPECT_EQ(text.str(),
              "\tSVWT\n\t\tsvwt:{s:  100 v:36.00 w:  2 t: 5.0}\n\tRegims\n"
              "\t\t{x:    100, v:36.00, l:   50, t:    0, dt:   5, ' a'}\n");
}

TEST(HostFromDeclarations, TheTractionDataTableIsReachedOutsideTheTractionNamespace) {
    IFtcData* table = ftcont::getIFtcData();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->getPositionCount(), 0) << "nothing fills the table";
    EXPECT_EQ(table->getStageCount(), 0);
    EXPECT_FALSE(table->contains(0));
    // Set to 1 before each lookup, so that a 0 afterwards shows that the failing call wrote to it.
    // Callers have to go by the returned flag, since a force of 0 alone would not tell a found
    // value from a missing one.
    double out = 1.0;
    EXPECT_FALSE(table->lookupForce(&out, 10.0, 1, 0));
    EXPECT_EQ(out, 0.0) << "a lookup that finds nothing answers 0";
    out = 1.0;
    EXPECT_FALSE(table->lookupCurrent(&out, 10.0, 1, 0));
    EXPECT_EQ(out, 0.0);
}

/// A record followed by guard bytes on the host's stack: the library's constructors and operations must leave them.
template <class Record>
struct Guarded {
    // Not 0, so that a library clearing more bytes than the host's record has is noticed too.
    static constexpr unsigned char kGuard = 0xA5;
    // The 32 spare bytes come directly after the record and catch writes past its end; writes
    // before its start are not noticed.
    alignas(Record) unsigned char bytes[sizeof(Record) + 32];
    // Fills the place of the record as well, so a field that a constructor leaves alone keeps the
    // pattern and not a plausible 0.
    Guarded() { std::memset(bytes, kGuard, sizeof bytes); }
    Record* at() { return reinterpret_cast<Record*>(bytes); }
    // Starts behind the record, because its own bytes are expected to change. Has to be asked
    // after the calls being tested, not before.
    bool guardsKept() const {
        for (std::size_t i = sizeof(Record); i < sizeof bytes; ++i)
            if (bytes[i] != kGuard) return false;
        return true;
    }
};

// Makes the forecast's records with the library's constructors in memory of the host's. If the
// library's record were larger than the declared one, its constructor would write into the guard
// bytes.
TEST(HostFromDeclarations, ForecastRecordsAreMadeOnTheHostsStackAndReadWhereTheHostPutsThem) {
    using namespace integrator;
    si::xv storage[2];
    Guarded<ProbegPointArray> place;
    // The array works on the host's two points and is told their number, so the storage must
    // outlive it. The spacing of 5 asked for is raised to 20.
    ProbegPointArray* points = new (place.bytes) ProbegPointArray(storage, 2, 5.0);
    EXPECT_TRUE(points->isValid());
    EXPECT_DOUBLE_EQ(points->spacing, 20.0) << "at least the curve step";
    // 30 is stored as the first point, 40 is only 10 away and is skipped, 60 is 30 away and fills
    // the second place, and 90 finds no room. Points that do not fit are dropped without an error.
    for (double x : {30.0, 40.0, 60.0, 90.0}) points->add({x, 1.0});
    EXPECT_EQ(points->count, 2u) << "60 is the first more than 20 from 30; then full";
    EXPECT_DOUBLE_EQ(storage[1].x, 60.0);
    EXPECT_TRUE(place.guardsKept());
    ProbegPointArray none;
    EXPECT_FALSE(none.isValid());

    ProbegResult result;
    EXPECT_EQ(result.vlimsInProbegRelation, 1);
    EXPECT_TRUE(result.ok());
    result.begin = {1000.0, 10.0};
    result.end = {1500.0, 0.0};
    result.time = 50.0;
    // The distance is 1500 - 1000 = 500, and over 50 s that gives an average of 10 m/s, whatever
    // the speeds at the two ends are.
    EXPECT_DOUBLE_EQ(result.ds(), 500.0);
    EXPECT_DOUBLE_EQ(result.averageVel(), 10.0);
    EXPECT_FALSE(ProbegResult(probeg_res_upper).ok());

    ProbegTask task(1000.0, 10.0, probeg_forward);
    EXPECT_EQ(task.endKind, 2) << "no end condition";
    // The sign does not turn the task round: it was made as a forward one, so its end is 1000 +
    // 500 = 1500. The call also replaces the kind "no end condition".
    task.setDX(-500.0);
    EXPECT_EQ(task.endKind, 1);
    EXPECT_DOUBLE_EQ(task.endValue, 1500.0);
    // 1500.5 is already past the end, so a step need not land exactly on it.
    EXPECT_TRUE(task.isSatisfied({1500.5, 1.0, 0.0}));

    const ProbegLimitations band(probeg_lim_band, kmh(20), 0.0);
    EXPECT_EQ(band.kind, probeg_lim_band);
    EXPECT_DOUBLE_EQ(band.vmin, kmh(20));
    EXPECT_GT(band.vmax, 0.0) << "an upper bound of 0 is the configured maximum";

    // The arguments choose the kind of the source: a pressure drop with times and a flag makes a
    // pneumatic brake, two numbers make traction, a kind alone stands for itself, and a pointer
    // makes an external force. Changing the number or type of the arguments can therefore silently
    // make another kind.
    const ProbegForceSource brake(70000.0, 1.0, 2.0, false);
    EXPECT_EQ(brake.kind, probeg_fs_pneumobrake);
    EXPECT_DOUBLE_EQ(brake.pneumo.pressureDrop, 70000.0);
    EXPECT_DOUBLE_EQ(brake.pneumo.untilRelease, 2.0);
    EXPECT_FALSE(brake.pneumo.corrected);
    const ProbegForceSource traction(250.0, 1000.0);
    EXPECT_EQ(traction.kind, probeg_fs_traction);
    EXPECT_DOUBLE_EQ(traction.traction.maxForce, 1000.0);
    // The brake's part of the record exists beside the traction's and has its default values even
    // when it is not in use.
    EXPECT_TRUE(traction.pneumo.corrected);
    EXPECT_EQ(ProbegForceSource(probeg_fs_electrobrake).kind, probeg_fs_electrobrake);
    EXPECT_TRUE(ForceSourcePneumuBrake().corrected);
    // A class of the host's that implements the library's interface, so here the library would
    // call into the host's virtual table.
    struct Push : ForceSourceExternal {
        double getForce(double) const override { return 1000.0; }
    } push;
    // Keeps the address and not a copy, so push has to live longer than the source.
    const ProbegForceSource external(&push);
    EXPECT_EQ(external.kind, probeg_fs_external);
    EXPECT_EQ(external.external, &push);
    EXPECT_DOUBLE_EQ(external.getAccel({1000.0, 10.0}, 0.0), 0.0) << "no motion model: no acceleration";
    EXPECT_EQ(&getIntegratorOfl(), &getIntegratorOfl()) << "one process, whoever asks";
}

// The model lies in guarded memory and its curves are read through the host's declaration, so both
// the size of the record and the offsets of its fields are checked.
TEST(HostFromDeclarations, ABrakeModelOnTheHostsStackIsItsTwoCurvePairs) {
    using namespace integrator;
    Guarded<PneumoBrakeModel> place;
    PneumoBrakeModel* model = nullptr;
    // Made again and again on the same place: the model owns nothing, so nothing is lost.
    for (int i = 0; i < 100; ++i) model = new (place.bytes) PneumoBrakeModel(140000.0);
    EXPECT_TRUE(place.guardsKept());
    EXPECT_DOUBLE_EQ(model->m_apply.pLo, 0.0);
    EXPECT_DOUBLE_EQ(model->m_apply.pHi, 81.0);
    EXPECT_DOUBLE_EQ(model->m_apply.lo.x0, 2.06);
    EXPECT_DOUBLE_EQ(model->m_apply.lo.y1, 2.0) << "1.4 atm presses twice as hard as 0.7";
    EXPECT_DOUBLE_EQ(model->m_release.pHi, 81.0);
    EXPECT_DOUBLE_EQ(model->m_release.hi.y0, 1.7);
    EXPECT_DOUBLE_EQ(model->force(10.0, 2.0, 100.0, false), 0.0) << "the front has not yet begun to press";
    EXPECT_GT(model->force(10.0, 60.0, 100.0, true), 0.0) << "long after the application the front presses";
}

// The records a host makes itself, in the sizes it declares them: the library keeps a part's non-standard pickets, a
// signal's name and a station's name apart from the record and never writes past its fields.
TEST(HostFromDeclarations, APartASignalAndAStationTheHostMakesHoldTheirPicketsAndNamesApart) {
    // Part 7 runs from 0 to 5000 m and from 10.1 to 15.1, so with plain pickets the coordinate
    // 2300 would be the start of 12.4.
    storage::SContPartDescr part(7, 0.0, 10, 1, 5000.0, 15, 1);
    // Picket 12.4 is made 150 m long, from 2300 to 2450, in place of the usual 100 m.
    part.addUnstandart(storage::CUnstPiket(2300.0, 2450.0, 12, 4));
    ASSERT_NE(part.unstandart, nullptr);
    ASSERT_EQ(part.unstandart->size(), 1u);
    EXPECT_EQ((*part.unstandart)[0].begin, 2300.0);
    EXPECT_EQ((*part.unstandart)[0].pk, 4);
    // By plain 100 m pickets 2400 would already be 12.5, but the longer picket still holds it.
    // 2450, its end, belongs to the next one, so a picket includes its begin and not its end.
    const storage::CKmPiket inShortPicket = part.findKmPiketByCoord(2400.0);
    const storage::CKmPiket after = part.findKmPiketByCoord(2450.0);
    // Kilometre and picket are joined into one number so that one check covers both: 12 and 4 give
    // 1204.
    EXPECT_EQ(inShortPicket.km * 100 + inShortPicket.pk, 1204);
    EXPECT_EQ(after.km * 100 + after.pk, 1205) << "the pickets after the long one count from its end";

    storage::SContPartDescr copy(part);
    // Added to the copy alone; the checks that follow would fail if both records shared one list.
    copy.addUnstandart(storage::CUnstPiket(3450.0, 3500.0, 13, 5));
    EXPECT_NE(copy.unstandart, part.unstandart) << "a copy has a list of its own";
    EXPECT_EQ(part.unstandart->size(), 1u);
    // Building the vector from a list copies each part again, so the second element must have
    // taken both pickets with it.
    std::vector<storage::SContPartDescr> parts{part, copy, storage::SContPartDescr()};
    EXPECT_EQ(parts[1].unstandart->size(), 2u);
    EXPECT_EQ(parts[1].id, 7);
    ASSERT_NE(parts[2].unstandart, nullptr) << "an empty part has an empty list, not none";
    EXPECT_TRUE(parts[2].unstandart->empty());

    // The third name is meant to exceed the space a string keeps inside itself, so it needs memory
    // of its own.
    const char* names[] = {"N1", "CH2", "a signal with a name too long for a short string"};
    std::vector<storage::CSvetofor> signals;
    // No space is reserved, so the vector may move the earlier signals when it grows. The names
    // are checked in a second loop, after all the moves, to show that they survived them.
    for (int i = 0; i < 3; ++i) signals.emplace_back(100.0 * (i + 1), kmh(40.0 + i), i + 2, names[i]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(signals[i].begin, 100.0 * (i + 1));
        EXPECT_EQ(signals[i].type, i + 2);
        ASSERT_NE(signals[i].name, nullptr);
        EXPECT_EQ(*signals[i].name, names[i]);
        EXPECT_EQ(throughSlots(&signals[i])->getName(), names[i]);
    }
    // The longest name is used for the copy, because sharing or releasing its memory twice would
    // do the most visible harm there.
    storage::CSvetofor renamed(signals[2]);
    renamed.setName("M7");
    EXPECT_EQ(*signals[2].name, names[2]) << "a copy's name is its own";
    std::ostringstream text;
    throughSlots(&renamed)->print(text);
    EXPECT_NE(text.str().find("M7"), std::string::npos) << text.str();

    std::vector<storage::CStation> stations;
    stations.emplace_back(500.0, "Ozyornaya", 600.4, 601.0, true, 0, 123456);
    stations.emplace_back(9500.0, "Lesnaya station with a long name", 1200.0, 1260.0, false, 0, 654321);
    EXPECT_EQ(*stations[0].name, "Ozyornaya");
    EXPECT_EQ(stations[1].getName(), "Lesnaya station with a long name");
    EXPECT_EQ(stations[1].depart, 1260.0);
    EXPECT_EQ(stations[1].ECP, 654321);
    EXPECT_TRUE(stations[0].controlPoint);
    // Copying and then renaming shows that the name is copied with the station and not shared; the
    // other fields are plain values.
    storage::CStation copied = stations[0];
    copied.setName("Sosnovka");
    EXPECT_EQ(stations[0].getName(), "Ozyornaya");
    EXPECT_EQ(*copied.name, "Sosnovka");
}

// A speed-limit array the host makes keeps the state its build worked with where the host declares it.
TEST(HostFromDeclarations, ASpeedLimitArrayTheHostMakesBuildsTheProfileInForce) {
    // The two limits overlap from 200 to 300, where the lower speed must win. The build replaces
    // the input records with adjoining segments over the whole length, so the limits as given are
    // gone afterwards.
    storage::CVelLimArray limits;
    limits.records.push_back(storage::CVelLim(100.0, 300.0, 10.0, 1));
    limits.records.push_back(storage::CVelLim(200.0, 400.0, 15.0, 2));
    // With a length of 1000 and a default of 20 this gives 0 to 100 at 20, 100 to 300 at 10, 300
    // to 400 at 15, and 400 to 1000 at 20.
    throughSlots(&limits)->build(1000.0, 20.0);
    ASSERT_EQ(limits.records.size(), 4u);
    const double ends[] = {100.0, 300.0, 400.0, 1000.0};
    const double speeds[] = {20.0, 10.0, 15.0, 20.0};
    // The types given with the limits are not carried over: the third segment comes from the limit
    // of type 2 and has type 1.
    const int types[] = {0, 1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(limits.records[i].end, ends[i]) << i;
        EXPECT_EQ(limits.records[i].vel, speeds[i]) << i;
        EXPECT_EQ(limits.records[i].type, types[i]) << i;
    }
    EXPECT_EQ(limits.xEnd, 1000.0);
    EXPECT_EQ(limits.vDefault, 20.0);
    EXPECT_EQ(limits.current.begin, 400.0) << "the segment the build ended in";
    // Both limits have ended by the end of the build, so the default speed is the one left.
    EXPECT_EQ(limits.activeSpeeds, std::vector<double>{20.0});
}

// delObject takes the pointer without ending the object's life, so creating and deleting need not
// be balanced, and a second newObject does not start from a fresh state.
TEST(HostFromDeclarations, ThePlainExportsHandOutTheOneMainObject) {
    init();
    EXPECT_STREQ(dllInfo(), "1.0.0.0@kelvo.dll");
    kelvo::IKelvo* system = newObject();
    ASSERT_NE(system, nullptr);
    delObject(system);
    EXPECT_EQ(newObject(), system) << "the main object is static and stays";
}

// The text is written into a buffer of the host's whose size goes with it. Speeds are held in m/s,
// and only the command of kind 5 shows its speed, in km/h; the 10.0 of the others does not appear.
TEST(HostFromDeclarations, ATractionCommandTheHostMakesIsToldInEnglish) {
    const std::pair<tractor::CComand, const char*> cases[] = {
        {tractor::CComand(5, 60.0 / 3.6), "stabilisate60 km/h"},
        {tractor::CComand(2, 10.0), "sbros"},
        {tractor::CComand(1, 0.0), "nooper"},
        {tractor::CComand(4, 10.0), "INFINITEVALUE"},
    };
    for (const auto& [command, expected] : cases) {
        char text[32];
        kelvo::getCommandStringEng(command, text, sizeof text);
        EXPECT_STREQ(text, expected) << "kind " << command.kind;
    }
    // Six bytes hold five characters and the terminating zero.
    char cut[6];
    kelvo::getCommandStringEng(tractor::CComand(5, 60.0 / 3.6), cut, sizeof cut);
    EXPECT_STREQ(cut, "stabi") << "cut to the buffer and terminated";
}

}  // namespace

// --- The demo line's records and tables, as the host reads them ------------------------------------------------------

namespace {

/// The demo line's database, in the demo folder beside the sources where the host is built.
std::filesystem::path demoData() {
    // The folder is fixed when the test is compiled, by a macro from the build, so the demo files
    // must still be there when the test runs.
    return std::filesystem::path(KELVO_DEMO_DIR) / "data";
}

/// The demo line's first continuous part, read by the library into the host's record.
void readFirstPart(CContPart& part) {
    // The function returns void because the ASSERT checks need that. A failure leaves only this
    // function, so the caller goes on with an unread part and has to check the sizes before it
    // indexes a set.
    std::ifstream in(demoData() / "cp1.dat", std::ios::binary);
    ASSERT_TRUE(in) << demoData();
    throughSlots(&part)->scan(in);
    // Tests for a failed read and not for the end of the file, which may properly be reached with
    // the last value.
    ASSERT_FALSE(in.fail());
}

// Copies through iterators, so the two sequences need not be of one container type. What the set
// held before is replaced, and its other fields are left alone.
template <class Set, class Records>
void fill(Set& set, const Records& records) {
    set.records.assign(records.begin(), records.end());
}

}  // namespace

// The expected numbers are those of the demo file, so a change to cp1.dat has to be followed here.
// Each set is read at its own offset in the host's record: a set of another size in the
// declaration would shift all those behind it. The sizes are asserted before the first index into
// a set.
TEST(HostFromDeclarations, TheDemoLinesFirstPartIsReadIntoTheHostsRecordWithEachRecordWhereItsPartPutsIt) {
    CContPart part;
    readFirstPart(part);
    EXPECT_EQ(part.id, 1);
    ASSERT_EQ(part.chuProfiles.records.size(), 11u);
    EXPECT_EQ(part.chuProfiles.records[1].begin, 2500.0);
    EXPECT_EQ(part.chuProfiles.records[1].uklon, 350);
    ASSERT_EQ(part.m_chuPlans.records.size(), 7u);
    EXPECT_EQ(part.m_chuPlans.records[1].begin, 4200.0);
    EXPECT_EQ(part.m_chuPlans.records[1].radius, 800.0);
    ASSERT_EQ(part.m_secVelLimits.records.size(), 4u);
    EXPECT_EQ(part.m_secVelLimits.records[1].begin, 2500.0);
    EXPECT_EQ(part.m_secVelLimits.records[1].end, 21000.0);
    // The file's speeds are turned into m/s while reading, so they are compared with a tolerance;
    // coordinates are compared exactly.
    EXPECT_NEAR(part.m_secVelLimits.records[1].vel, kmh(80), 1e-9);
    EXPECT_TRUE(part.m_secNeutralCells.records.empty());
    ASSERT_EQ(part.m_secDangerCells.records.size(), 1u);
    EXPECT_EQ(part.m_secDangerCells.records[0].end, 26000.0);
    ASSERT_EQ(part.m_secCheckBreaks.records.size(), 1u);
    EXPECT_EQ(part.m_secCheckBreaks.records[0].begin, 5000.0);
    EXPECT_NEAR(part.m_secCheckBreaks.records[0].startVel, kmh(60), 1e-9);
    EXPECT_NEAR(part.m_secCheckBreaks.records[0].endVel, kmh(60) - 3.0, 1e-9);
    ASSERT_EQ(part.m_spoSvetofors.records.size(), 20u);
    EXPECT_EQ(part.m_spoSvetofors.records[0].begin, 1600.0);
    EXPECT_EQ(part.m_spoSvetofors.records[0].type, 4);
    EXPECT_EQ(part.m_spoSvetofors.records[0].getName(), "\xd7\x31");  // code page 1251
    EXPECT_EQ(part.m_spoSvetofors.records[1].type, 0);
    EXPECT_EQ(part.m_spoSvetofors.records[1].getName(), "");
    // The stations are a plain list of temporary rows here, not a set with records as the others
    // are.
    ASSERT_EQ(part.m_spoStations.size(), 3u);
    EXPECT_EQ(part.m_spoStations[2].Id, 103);
    EXPECT_EQ(part.m_spoStations[2].begin, 32000.0);
    ASSERT_EQ(part.m_spoPereezds.records.size(), 1u);
    EXPECT_NEAR(part.m_spoPereezds.records[0].headVel, kmh(60), 1e-9);
    ASSERT_EQ(part.m_spoPonabs.records.size(), 1u);
    EXPECT_EQ(part.m_spoPonabs.records[0].begin, 12000.0);
    ASSERT_EQ(part.m_spoTrGenerSAUTs.records.size(), 1u);
    EXPECT_EQ(part.m_spoTrGenerSAUTs.records[0].trGenType, 1);
    EXPECT_EQ(part.m_spoTrGenerSAUTs.records[0].genNum, -1);
    ASSERT_EQ(part.m_spoGasPipelines.records.size(), 1u);
    EXPECT_EQ(part.m_spoGasPipelines.records[0].begin, 27000.0);
    EXPECT_TRUE(part.m_spoBridges.records.empty() && part.m_spoTunnels.records.empty() &&
                part.m_spoDangerousPlaces.records.empty() && part.m_spoCrossings.records.empty() &&
                part.m_spoViaducts.records.empty() && part.m_spoAlarmPlaces.records.empty() &&
                part.m_secFallPlaces.records.empty());
    ASSERT_EQ(part.m_spoGPSCorrections.records.size(), 8u);
    EXPECT_EQ(part.m_spoGPSCorrections.records[0].latitude, 33662339.0);
    EXPECT_EQ(part.m_spoGPSCorrections.records[0].azimuth, 80.0);
    EXPECT_EQ(part.m_ContPartDescr.id, 1);
    EXPECT_EQ(part.m_ContPartDescr.xend, 40000.0);
    EXPECT_EQ(part.m_ContPartDescr.begin.km, 120);
    EXPECT_EQ(part.m_ContPartDescr.end.pk, 10);

    std::ostringstream dump;
    throughSlots(static_cast<printable::CPrintable*>(&part))->_print(dump, 0);
    EXPECT_EQ(dump.str().rfind("[CContPart]\n\tid=1\n\tchuProfiles =\n\t\t[CChunkSet]  size = 11\n", 0), 0u)
        << dump.str();
}

// Fills a route set by set, writes it as text, reads that into a second route and checks the
// second one. Since the text names no set in front of its records, a difference in order between
// writing and reading would put records into the wrong set.
TEST(HostFromDeclarations, EverySetOfARouteIsReachedThroughItsAccessorAndKeepsItsRecordsThroughTheRouteForm) {
    CContPart part;
    readFirstPart(part);
    storage::CWorkDevision route;
    fill(route.chuProfiles_0(), part.chuProfiles.records);
    fill(route.chuPlans(), part.m_chuPlans.records);
    fill(route.secAllPermanentVelLims(), part.m_secVelLimits.records);
    fill(route.secDangerCells(), part.m_secDangerCells.records);
    fill(route.secCheckBreaks(), part.m_secCheckBreaks.records);
    fill(route.spoSvetofors(), part.m_spoSvetofors.records);
    fill(route.spoPereezds(), part.m_spoPereezds.records);
    fill(route.spoPonabs(), part.m_spoPonabs.records);
    fill(route.spoTrGenerSAUTs(), part.m_spoTrGenerSAUTs.records);
    fill(route.spoGasPipelines(), part.m_spoGasPipelines.records);
    fill(route.spoGPSCorrections(), part.m_spoGPSCorrections.records);
    // The sets that the demo part leaves empty get one record each, so that they too have
    // something to carry through the text.
    route.secNeutralCells().records.push_back(storage::CNeutralSec(3000.0, 3300.0));
    route.spoBridges().records.push_back(storage::CBridge(4100.0));
    route.spoTunnels().records.push_back(storage::CTunnel(4200.0));
    route.spoDangerousPlaces().records.push_back(storage::CDangerousPlace(4300.0));
    route.spoCrossings().records.push_back(storage::CCrossing(4400.0));
    route.spoViaducts().records.push_back(storage::CViaduct(4500.0));
    route.spoAlarmPlaces().records.push_back(storage::CAlarmPlace(4600.0));
    route.secFallPlaces().records.push_back(storage::CFallPlaceSec(4700.0, 4900.0));
    // The temporary rows have just a number and a coordinate, so the rest is derived from these:
    // station 102 at 16000 m gets the code 102000 and the departure 1600.
    for (const CStationTemp& temp : part.m_spoStations) {
        storage::CStation station;
        station.begin = temp.begin;
        station.ECP = temp.Id * 1000;
        station.depart = temp.begin / 10.0;
        route.spoStations().records.push_back(station);
    }
    route.addContPartDescr(part.m_ContPartDescr);

    // One stream serves for both directions, because its read position is separate from its write
    // position and still stands at the start.
    std::stringstream text;
    route.print(text);
    storage::CWorkDevision back;
    back.scan(text);
    ASSERT_FALSE(text.fail()) << text.str();

    // Reading through a const reference picks the const accessors, so both versions of each
    // accessor are linked and run.
    const storage::CWorkDevision& read = back;
    EXPECT_EQ(read.chuProfiles_0().records.size(), 11u);
    EXPECT_EQ(read.chuProfiles_0().records[10].begin, 37000.0);
    EXPECT_EQ(read.chuProfiles_0().records[10].uklon, 150);
    EXPECT_EQ(read.chuPlans().records.size(), 7u);
    EXPECT_EQ(read.chuPlans().records[6].radius, 0.0);
    EXPECT_EQ(read.secAllPermanentVelLims().records.size(), 4u);
    EXPECT_EQ(read.secAllPermanentVelLims().records[3].end, 40000.0);
    EXPECT_NEAR(read.secAllPermanentVelLims().records[3].vel, kmh(80), 1e-9);
    ASSERT_EQ(read.secNeutralCells().records.size(), 1u);
    EXPECT_EQ(read.secNeutralCells().records[0].end, 3300.0);
    EXPECT_EQ(read.secDangerCells().records.size(), 1u);
    ASSERT_EQ(read.secCheckBreaks().records.size(), 1u);
    EXPECT_EQ(read.secCheckBreaks().records[0].end, 6500.0);
    ASSERT_EQ(read.spoSvetofors().records.size(), 20u);
    EXPECT_EQ(read.spoSvetofors().records[19].begin, 38500.0);
    EXPECT_EQ(read.spoSvetofors().records[16].getName(), "\xd7\x31");
    ASSERT_EQ(read.spoStations().records.size(), 3u);
    EXPECT_EQ(read.spoStations().records[1].begin, 16000.0);
    EXPECT_EQ(read.spoStations().records[1].ECP, 102000);
    EXPECT_EQ(read.spoStations().records[1].depart, 1600.0);
    EXPECT_EQ(read.spoPereezds().records.size(), 1u);
    EXPECT_EQ(read.spoPonabs().records.size(), 1u);
    ASSERT_EQ(read.spoTrGenerSAUTs().records.size(), 1u);
    EXPECT_EQ(read.spoTrGenerSAUTs().records[0].begin, 2000.0);
    // at(0) throws on an empty set, so a lost record fails the test instead of reading past the
    // end. The check is for the range that holds 4100 to 4600, not for the place of each record.
    for (const double at : {read.spoBridges().records.at(0).begin, read.spoTunnels().records.at(0).begin,
                            read.spoDangerousPlaces().records.at(0).begin, read.spoCrossings().records.at(0).begin,
                            read.spoViaducts().records.at(0).begin, read.spoAlarmPlaces().records.at(0).begin})
        EXPECT_TRUE(at > 4000.0 && at < 4700.0) << at;
    EXPECT_EQ(read.spoGasPipelines().records.size(), 1u);
    ASSERT_EQ(read.secFallPlaces().records.size(), 1u);
    EXPECT_EQ(read.secFallPlaces().records[0].begin, 4700.0);
    ASSERT_EQ(read.spoGPSCorrections().records.size(), 8u);
    EXPECT_EQ(read.spoGPSCorrections().records[7].longitude, 28737726.0);
    // The working sets are the post-processing's: the route form carries none of them.
    EXPECT_TRUE(read.chuProfiles().records.empty() && read.secPermanentVelLims().records.empty() &&
                read.secMainVelLimits().records.empty() && read.secVelLimits().records.empty() &&
                read.secRegistratorVelLims().records.empty());
    ASSERT_EQ(read.getContPartDescr().size(), 1u);
    EXPECT_EQ(read.getContPartDescr()[0].xend, 40000.0);
    EXPECT_EQ(read.getRouteName(), route.getRouteName());

    std::ostringstream dump;
    throughSlots(static_cast<printable::CPrintable*>(&back))->_print(dump, 0);
    EXPECT_NE(dump.str().find("\tspoStations=\n\t[CSpotSet]  size = 3\n"), std::string::npos) << dump.str();
}

// Reads rows through the slots of each table's class. Rewriting the route table has to give the
// file's bytes exactly, so separators and line ends count as much as the values.
TEST(HostFromDeclarations, TheDemoDatabasesTablesAreReadAndWrittenThroughTheRowsSlots) {
    // An ASSERT inside the lambda leaves only the lambda, so the size of the table is asserted
    // again after the call.
    const auto read = [](const char* name, auto& table) {
        std::ifstream in(demoData() / name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        throughSlots(&table)->scan(in);
        ASSERT_FALSE(in.fail()) << name;
    };
    CRouteSet routes;
    read("Routes.dat", routes);
    ASSERT_EQ(routes.m_routes.size(), 1u);
    EXPECT_EQ(routes.m_routes[0].m_RouteId, 1);
    EXPECT_EQ(routes.m_routes[0].m_RouteName.size(), 18u);
    std::ostringstream written;
    throughSlots(&routes)->print(written);
    std::ifstream file(demoData() / "Routes.dat", std::ios::binary);
    std::ostringstream stored;
    stored << file.rdbuf();
    EXPECT_EQ(written.str(), stored.str());
    std::ostringstream dump;
    throughSlots(static_cast<printable::CPrintable*>(&routes.m_routes[0]))->_print(dump, 0);
    EXPECT_EQ(dump.str().rfind("[CRoute]\n\tm_RouteId=1\n\tm_RouteName=", 0), 0u) << dump.str();

    std::ifstream stations(demoData() / "Stations.dat", std::ios::binary);
    int count = 0;
    // The number of rows stands before the first row and must be taken out first, or it would be
    // read as the station's number.
    stations >> count;
    CStationName station;
    throughSlots(&station)->scan(stations);
    EXPECT_EQ(station.Id, 101);
    EXPECT_EQ(station.ECP, 861205);
    EXPECT_EQ(station.name.size(), 7u);

    std::istringstream bind("1\t2\t2");
    CBindRoute2Cp binding;
    throughSlots(&binding)->scan(bind);
    EXPECT_EQ(binding.ContPartId, 2);
    EXPECT_EQ(binding.SeqN, 2);

    CContPart part;
    readFirstPart(part);
    std::ostringstream temp;
    throughSlots(&part.m_spoStations[0])->print(temp);
    EXPECT_EQ(temp.str(), "101\t1000");
    std::ostringstream tempDump;
    throughSlots(static_cast<printable::CPrintable*>(&part.m_spoStations[0]))->_print(tempDump, 1);
    EXPECT_EQ(tempDump.str(), "\t[CStationTemp] Id=101  begin=1000\n");

    CStationTemp moved;
    // The cast picks the base that declares shift, and the call then goes through that base's
    // table. A new row stands at 0, so the shift gives 250.
    throughSlots(static_cast<storage::CChunk*>(&moved))->shift(250.0);
    EXPECT_EQ(moved.begin, 250.0);
    // The braces set the remaining fields to 0, which is why the dump shows 0 for both numbers.
    CSched row{};
    // Seconds since midnight: 30660 is 8 × 3600 + 31 × 60, printed as 8:31, and 31020 is six
    // minutes later.
    row.Arriv = 30660;
    row.Departure = 31020;
    std::ostringstream schedDump;
    throughSlots(static_cast<printable::CPrintable*>(&row))->_print(schedDump, 0);
    EXPECT_EQ(schedDump.str(), "[CSched] SchedId=0 StatId=0 Arriv=8:31 Departure=8:37\n");
}
