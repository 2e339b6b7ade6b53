/*
 * Fills the payloads of five packed record kinds from values the caller has already gathered. Each
 * builder writes the packed header first and then its own fields through the constant Field
 * layouts, which list slots from the most significant part down and silently drop value bits that
 * do not fit. Bits that a builder does not write keep what the caller's record held, so the record
 * should arrive zeroed. The type byte and the CRC are not set here: frame has to run after the
 * builder, because the CRC covers the payload.
 */
#include "recorder/trip_records/unit_records.h"

#include "kernel/time/calendar.h"

namespace recorder {

namespace {

constexpr std::uint32_t kMsPerHour = 3600000;
constexpr std::uint32_t kMsPerMinute = 60000;
constexpr std::uint32_t kMsPerSecond = 1000;
constexpr std::size_t kIdentifierDigits = 7;
constexpr std::uint8_t kBuildFlags = 0xE8;   // bits 7, 6, 5 and 3
constexpr std::uint8_t kBuildFlags2 = 0xA0;  // bits 7 and 5
// Fills record bytes 2-27 exactly, between the mark and count in byte 1 and the record code that
// starts in byte 28.
constexpr std::size_t kObjectBytes = 26;
/// m/s of one km/h as the device's speeds are scaled; dividing by it gives back the whole km/h it sent.
constexpr double kKmhUnit = 1.0 / 3.6;

namespace tail {
constexpr Field kInUse = flagField(1, 3);
// Bits 4 and 5 of byte 3 and the whole of byte 15, zeroed before the unit's callback runs.
constexpr std::array<Field, 6> kLeftToTheUnit{flagField(3, 4),   flagField(3, 5),  Field{{15, 2, 0}},
                                              Field{{15, 5, 3}}, flagField(15, 6), flagField(15, 7)};
}  // namespace tail

namespace ground {
constexpr Field kInputStampFresh = flagField(1, 0);
constexpr Field kOutputFlag = flagField(1, 1);
// Seven bits in two places: 0x5A puts 5 into bits 4-2 of byte 1 and 0xA into bits 7-4 of byte 21.
constexpr Field kInputByte{{1, 4, 2}, {21, 7, 4}};
// Ten bits that share byte 3 with kValueB: 0x2A5 stores 0xA5 in byte 2 and 2 in bits 1-0 of byte
// 3.
constexpr Field kValueA{{3, 1, 0}, {2, 7, 0}};
constexpr Field kValueB{{3, 7, 2}, {4, 7, 0}};
// The low byte comes first and the top byte lies apart: 0x123456 gives byte 5 = 0x56, byte 6 =
// 0x34, byte 19 = 0x12.
constexpr Field kTableNumber{{19, 7, 0}, {6, 7, 0}, {5, 7, 0}};
constexpr Field kOutputNumber1{{8, 7, 0}, {7, 7, 0}};
constexpr Field kOutputNumber2{{11, 7, 0}, {10, 7, 0}, {9, 7, 0}};
constexpr Field kOutputByte = byteField(12);
constexpr Field kTrainNumber{{14, 7, 0}, {13, 7, 0}};
constexpr Field kLinkValue = byteField(15);
constexpr Field kLinkDetail1 = byteField(16);
constexpr Field kScheduleRequest = byteField(17);
constexpr Field kScheduleNumber = byteField(18);
constexpr Field kInputValue3{{20, 6, 0}};
constexpr Field kInputValue4 = flagField(20, 7);
constexpr Field kInputValue5{{21, 3, 0}};
constexpr Field kInputRecord1{{24, 7, 0}, {23, 7, 0}, {22, 7, 0}};
constexpr Field kInputRecord2{{26, 7, 0}, {25, 7, 0}};
constexpr Field kInputRecord3 = byteField(27);
constexpr Field kLinkDetail2{{28, 4, 0}};
constexpr Field kDataTestState{{29, 4, 0}};
// Uses the bits left over in bytes 28 and 29, above the record code in bits 6-5; the value 2 sets
// bit 7 of byte 29 and clears bit 7 of byte 28.
constexpr Field kScheduleSourceKind{{29, 7, 7}, {28, 7, 7}};
}  // namespace ground

}  // namespace

void buildTailUnit(RegRecord& record, bool inUse, const std::function<void(std::span<std::uint8_t>)>& fillByUnit) {
    writePackedHeader(record, kindCode(TailUnit).code);
    tail::kInUse.set(record, flagValue(inUse));
    for (const Field& f : tail::kLeftToTheUnit) f.set(record, 0);
    // Index 0 of the span is record byte 1. The span also covers the header bits in bytes 1, 28
    // and 29, which the callback must preserve. An empty function is skipped, since calling it
    // would throw.
    if (fillByUnit) fillByUnit(std::span<std::uint8_t>(record.data() + kPayloadBegin, kPayloadEnd - kPayloadBegin));
}

// The fields share bytes but no bits, so the order of the writes is free. A new field must keep
// clear of bits 6-5 in bytes 1, 28 and 29. Values are not range-checked: a linkDetail2 of 33 is
// stored as 1 in its five bits.
void buildGroundLink(RegRecord& record, const GroundLinkValues& v) {
    using namespace ground;
    writePackedHeader(record, kindCode(GroundLink).code);
    kInputStampFresh.set(record, flagValue(v.inputStampFresh));
    kOutputFlag.set(record, flagValue(v.outputFlag));
    kInputByte.set(record, v.inputByte);
    kValueA.set(record, v.groundValueA);
    kValueB.set(record, v.groundValueB);
    kTableNumber.set(record, v.tableNumber);
    kOutputNumber1.set(record, v.outputNumber1);
    kOutputNumber2.set(record, v.outputNumber2);
    kOutputByte.set(record, v.outputByte);
    kTrainNumber.set(record, v.trainNumber);
    kLinkValue.set(record, v.linkValue);
    kLinkDetail1.set(record, v.linkDetail1);
    kScheduleRequest.set(record, v.scheduleRequestNumber);
    kScheduleNumber.set(record, v.scheduleNumber);
    kInputValue3.set(record, v.inputValue3);
    kInputValue4.set(record, flagValue(v.inputValue4));
    kInputValue5.set(record, v.inputValue5);
    kInputRecord1.set(record, v.inputRecord[0]);
    kInputRecord2.set(record, v.inputRecord[1]);
    kInputRecord3.set(record, v.inputRecord[2]);
    kLinkDetail2.set(record, v.linkDetail2);
    kDataTestState.set(record, v.dataTestState);
    kScheduleSourceKind.set(record, v.scheduleSourceKind);
}

void buildRouteObjects(RegRecord& record, const std::function<int(std::uint8_t*)>& collect) {
    writePackedHeader(record, kindCode(RouteObjects).code);
    // Zeroed, so that object bytes which the callback leaves alone are recorded as 0.
    std::array<std::uint8_t, kObjectBytes> bytes{};
    const int count = collect(bytes.data());
    if (count <= 0) return;
    // Five bits hold the count modulo 32.
    Field{{1, 4, 0}}.set(record, static_cast<std::uint64_t>(count));
    std::copy(bytes.begin(), bytes.end(), record.begin() + 2);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

void buildVersion(RegRecord& record, const std::array<int, 4>& version, std::string_view identifier) {
    writePackedHeader(record, kindCode(Version).code);
    for (std::size_t i = 0; i < version.size(); ++i)
        byteField(static_cast<std::uint8_t>(2 + i)).set(record, static_cast<std::uint64_t>(version[i]));
    // Digit 1 in the low half of byte 6, then two digits a byte, the earlier one high.
    std::array<int, kIdentifierDigits> digits{};
    // A short identifier is padded with zero digits at its end: "1A2B3C4" gives bytes 6-9 = 01 A2
    // B3 C4, while "12" gives 01 20 00 00.
    for (std::size_t i = 0; i < kIdentifierDigits && i < identifier.size(); ++i) digits[i] = hexDigit(identifier[i]);
    Field{{6, 3, 0}}.set(record, static_cast<std::uint64_t>(digits[0]));
    for (std::size_t b = 0; b < 3; ++b)
        byteField(static_cast<std::uint8_t>(7 + b))
            .set(record, static_cast<std::uint64_t>(digits[1 + 2 * b] << 4 | digits[2 + 2 * b]));
    byteField(10).set(record, kBuildFlags);
    byteField(12).set(record, kBuildFlags2);
}

void buildKlub(RegRecord& record, const std::optional<KlubValues>& values) {
    using namespace klub;
    writePackedHeader(record, kindCode(Klub).code);
    if (!values) return;
    const KlubValues& v = *values;
    int year = 0, month = 0, day = 0;
    os::dayNumberToDate(v.dayNumber, year, month, day);
    kYear.set(record, static_cast<std::uint64_t>(year));
    kMonth.set(record, static_cast<std::uint64_t>(month));
    kDay.set(record, static_cast<std::uint64_t>(day));
    // 45296789 ms is stored as 12, 34 and 56; the remaining 789 ms are dropped.
    kHours.set(record, v.ms / kMsPerHour);
    kMinutes.set(record, (v.ms % kMsPerHour) / kMsPerMinute);
    kSeconds.set(record, (v.ms / kMsPerSecond) % 60);
    kIpdLow.set(record, v.ipdLow);
    kIpdHigh.set(record, v.ipdHigh);
    for (std::size_t i = 0; i < kMcoFlags.size(); ++i) kMcoFlags[i].set(record, flagValue(v.mcoFlags[i]));
    kIpdFlag.set(record, flagValue(v.ipdFlag));
    // Rounding absorbs the floating-point error of the division, which truncation could turn into
    // 1 km/h less. Nine bits hold up to 511: 300 sets bit 6 of byte 10 and puts 0x2C into byte 11.
    kSpeed.set(record, rounded(v.speed / kKmhUnit));
    kPermittedSpeed.set(record, rounded(v.permittedSpeed / kKmhUnit));
    kTargetSpeed.set(record, rounded(v.targetSpeed / kKmhUnit));
    // Thirteen bits: whole metres up to 8191, and 8192 would be stored as 0.
    kTargetDistance.set(record, rounded(v.targetDistance));
    kMcoCode1.set(record, v.mcoCode1);
    kMcoCode2.set(record, v.mcoCode2);
    kLatitude.set(record, static_cast<std::uint32_t>(v.latitude));
    kNoCoordinates.set(record, flagValue(!v.coordinatesValid));
    // Only 31 bits are kept, because bit 7 of byte 21 is the no-coordinates flag. Half a turn is
    // about 314159265 units, below 2^30, so a reader can restore the sign from bit 30: -1 is
    // stored as 0x7FFFFFFF.
    kLongitude.set(record, static_cast<std::uint32_t>(v.longitude));
}

}  // namespace recorder
