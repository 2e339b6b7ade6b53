// A host of the shared library that includes none of the project's headers: it declares what it calls as the
// library's documentation of each part gives it (names, argument lists, results, fields in their order) and links
// against libkelvo.so alone. A symbol missing, or exported with other arguments, fails its link; a result of another
// type (which the symbol does not carry) fails its run. Texts are code page 1251 bytes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// --- The declarations ----------------------------------------------------------------------------------------------

namespace util {
/// A plain record: the caller's buffer, its size in bytes and the next bit.
struct bitstream {
    std::uint8_t* buffer;
    std::uint32_t size;
    std::uint32_t position;
    std::uint32_t write(const void* source, std::uint32_t n);
    std::uint32_t readAt(void* destination, std::uint32_t at, std::uint32_t n);
    void seek(std::int32_t offset, int mode);
};
}  // namespace util

namespace datetime {
struct CSDateTime {
    CSDateTime();  ///< 1 January 2002, 12:00:00.000
    std::uint32_t day;
    std::uint32_t milliseconds;
};
std::ostream& operator<<(std::ostream& os, const CSDateTime& value);
}  // namespace datetime

namespace sensors::kkm {
enum Position : std::int32_t { Running = 2 };
}  // namespace sensors::kkm

namespace condevs {

/// The traction controller position, its fields in their order.
class tpos {
public:
    explicit tpos(int p);
    tpos(int ec, int fr);
    /// The text in a new character array that the caller frees.
    char* asString_libsafe() const;

private:
    std::int16_t fr;
    double force;
    std::int32_t ec;
    std::int8_t pos;
    bool work;
    bool hod;
};

enum PneumoBrkState : std::int32_t { Running = 4 };

/// The pneumatic brake device: its virtual operations in slot order.
class IPneumoBrk {
public:
    struct State {
        PneumoBrkState state;
        std::uint8_t flag1;
        std::uint8_t flag2;
        std::uint8_t flag3;
    };
    virtual ~IPneumoBrk();
    virtual PneumoBrkState state() = 0;
    virtual State stateEX() = 0;
    virtual sensors::kkm::Position resultingPos() = 0;
    virtual int resultingPosSource() = 0;
};

namespace pneumoBdu {
IPneumoBrk* getDevice();
}  // namespace pneumoBdu

namespace traction {
std::uint8_t* getStatusRecord(std::uint8_t* record);  ///< out 3 bytes
std::string& asString(std::string& text, int argument);
std::string& statusString(std::string& text);
std::string& stateString(std::string& text);
tpos& getPos(tpos& position);
}  // namespace traction

}  // namespace condevs

/// The global form of a position's output (the namespace's own form is not declared here).
std::ostream& operator<<(std::ostream& os, const condevs::tpos& position);

namespace storage {

namespace vlims {
struct DinamicVelLimElem {
    std::int32_t beginKm, beginPk, endKm, endPk;
    double begin, end, v;
    std::int32_t kind;
};
}  // namespace vlims

struct CKmPiket {
    std::int32_t km;
    std::int32_t pk;
    bool bad;
    /// "km.pk" in a new character array that the caller frees.
    char* Format_libsafe() const;
};

/// The loaded route. Its layout is not the host's business: the host gives it room enough and calls its operations.
class CWorkDevision {
public:
    CWorkDevision();
    ~CWorkDevision();
    void makePermanentVLims();
    void mergeVLims(std::vector<vlims::DinamicVelLimElem>& dynamic, double extension);
    void _print(std::ostream& os, int depth) const;

private:
    alignas(16) unsigned char _room[16384];
};
void copyDevisionPart(CWorkDevision* destination, const CWorkDevision* source, double from, double to, double base,
                      bool lastPart);

class CSchedule {
public:
    CSchedule(std::uint32_t dayNumber, std::uint32_t milliseconds);
    virtual ~CSchedule();

private:
    datetime::CSDateTime departure;
};
std::ostream& operator<<(std::ostream& os, const CSchedule& schedule);

void printVarUInt(util::bitstream& bs, std::uint32_t value);
std::uint32_t scanVarUInt(util::bitstream& bs);

}  // namespace storage

namespace virtrt {
bool virtrtmode();
bool virtrtmaster();
bool virtrtslave();
std::string ctrlModeName(int mode);
double forwardTrainX();
double forwardTrainDist();
double backwordTrainDist();
double forwardTrainLastKnownDist();
bool isForwardTrainNoTraction();
bool isBackwordTrainInfoActual();
sensors::kkm::Position forwardTrainKkmPos();
double forwardTrainMaxVLim();
double forwardTrainPtStep();
double backwordTrainFMax();
std::vector<storage::vlims::DinamicVelLimElem> forwardTrainDynVlims();
}  // namespace virtrt

namespace controller {
char* getStateName_libsafe();
}  // namespace controller

namespace kelvo {
void destroy(void* block);
}  // namespace kelvo

// --- The host ------------------------------------------------------------------------------------------------------

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kmh(double v) {
    return v / 3.6;
}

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
    kelvo::destroy(state);
}

TEST(HostFromDeclarations, AFixedTextFailureReachesTheHostAsARuntimeError) {
    try {
        const condevs::tpos none(0, 0);
        FAIL() << "an engine connection of 0 is refused";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "ec <= 0, Unrecognized ec !!!");
    }
}

TEST(HostFromDeclarations, TheTractionDeviceFillsWhatTheHostPassesIn) {
    std::uint8_t record[3] = {7, 7, 7};
    EXPECT_EQ(condevs::traction::getStatusRecord(record), record);
    EXPECT_EQ(record[0] | record[1] | record[2], 0) << "the status record is three zero bytes";

    std::string text = "old";
    EXPECT_EQ(&condevs::traction::stateString(text), &text);
    EXPECT_EQ(text, "\xE2\xFB\xE1\xE5\xE3") << "\"выбег\": the device is passive";
    EXPECT_EQ(&condevs::traction::statusString(text), &text);
    EXPECT_EQ(text.rfind(" m_state ", 0), 0u) << text;
    text.clear();
    EXPECT_EQ(&condevs::traction::asString(text, 0), &text);
    EXPECT_FALSE(text.empty());

    condevs::tpos position(-1);
    EXPECT_EQ(&condevs::traction::getPos(position), &position);
    char* positionText = position.asString_libsafe();
    EXPECT_STREQ(positionText, "?0") << "always the position built from 0";
    delete[] positionText;
    std::ostringstream written;
    written << position;
    EXPECT_EQ(written.str(), "?0") << "the global operator writes the same text";
}

TEST(HostFromDeclarations, TheBrakeDeviceInUseIsReachedThroughAPointer) {
    condevs::IPneumoBrk* device = condevs::pneumoBdu::getDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->state(), condevs::Running) << "the null device before the unit drivers start";
    EXPECT_EQ(device->stateEX().state, condevs::Running);
    EXPECT_EQ(device->resultingPos(), sensors::kkm::Running);
    EXPECT_EQ(device->resultingPosSource(), 1);
}

TEST(HostFromDeclarations, ARouteRebuildsItsLimitsForTheOwnTrainAndCopiesAStretch) {
    storage::CWorkDevision route;
    route.makePermanentVLims();
    std::vector<storage::vlims::DinamicVelLimElem> dynamic{{5, 1, 5, 3, 4000, 4200, kmh(40), 4},
                                                           {2, 1, 2, 5, 1000, 1400, kmh(25), 4}};
    route.mergeVLims(dynamic, 700.0);
    EXPECT_EQ(dynamic[0].beginKm, 2) << "the dynamic limits are sorted by their begin kilometre";
    EXPECT_EQ(dynamic[1].beginKm, 5);

    storage::CWorkDevision copy;
    storage::copyDevisionPart(&copy, &route, 0.0, kInfinity, 0.0, false);
    std::ostringstream text;
    copy._print(text, 0);
    EXPECT_EQ(text.str().rfind("[CWorkDevision]\n", 0), 0u) << text.str();
}

TEST(HostFromDeclarations, DatesAndSchedulesAreWrittenAsText) {
    const datetime::CSDateTime initial;
    std::ostringstream date;
    date << initial;
    EXPECT_EQ(date.str(), "01.01.2002 12:00:00");

    const storage::CSchedule schedule(2452276, 8 * 3600 * 1000);  // 1 January 2002 (1970 is day 2440588), 08:00
    std::ostringstream text;
    text << schedule;
    EXPECT_EQ(text.str(), "Departure from first station at:  01.01.2002 08:00:00\n\nSchedule: \n");
}

TEST(HostFromDeclarations, VariableLengthFieldsGoThroughTheHostsBitStream) {
    std::uint8_t bytes[8] = {};
    util::bitstream bs{bytes, sizeof bytes, 0};
    storage::printVarUInt(bs, 300);
    EXPECT_EQ(bs.position, 18u) << "a 2-bit size code and 16 bits";
    storage::printVarUInt(bs, 15);
    EXPECT_EQ(bs.position, 24u);
    bs.seek(0, 0);
    EXPECT_EQ(storage::scanVarUInt(bs), 300u);
    EXPECT_EQ(storage::scanVarUInt(bs), 15u);
    bs.seek(100, 1);
    EXPECT_EQ(bs.position, 63u) << "a seek stops at the last bit";
}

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

}  // namespace
