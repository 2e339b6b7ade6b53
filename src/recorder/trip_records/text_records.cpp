/*
 * Lays out station, position and driver values at fixed byte offsets, after a header that carries
 * the record code. Each builder fills a zeroed record and keeps no state. When the station or
 * driver data is absent, it stops after the header, which still leaves a record with its code and
 * zeros. Framing is left to the caller.
 */
#include "recorder/trip_records/text_records.h"

namespace recorder {

namespace {

// Station passage: byte offsets and sizes.
constexpr std::size_t kPassageNumber = 2;
// Four bytes, so it ends at byte 7; bytes 8 to 10 are not written by the passage builder.
constexpr std::size_t kPassageEsr = 4;
constexpr std::size_t kPassageArrival = 11;
constexpr std::size_t kPassageStop = 14;
constexpr std::size_t kPassageDeparture = 17;
constexpr std::size_t kPassageStopAgain = 20;
constexpr std::size_t kPassageFirstDeparture = 23;
constexpr std::size_t kPassageCoordinate = 26;
constexpr std::size_t kTime = 3;  // bytes of a time or coordinate

// Station name.
constexpr std::size_t kNameAt = 2;
// Ends at byte 27, directly before the station number; a longer field would be overwritten by it.
constexpr std::size_t kNameSize = 26;  // 25 characters and a zero byte
constexpr std::size_t kNameNumber = 28;

// Position.
constexpr std::size_t kPositionStation = 2;
constexpr std::size_t kPositionKm = 7;
constexpr std::size_t kPositionPk = 9;
constexpr std::size_t kPositionCoordinate = 10;
constexpr std::size_t kPositionGradient = 17;

// Driver.
constexpr std::size_t kDriverNameAt = 2;
// Ends at byte 26, so the three-byte table number fills bytes 27 to 29, short of the checksum at
// byte 30.
constexpr std::size_t kDriverNameSize = 25;  // 24 characters and a zero byte
constexpr std::size_t kDriverTableNumber = 27;

/// A timetable time as seconds of the day; a time of 0 means none and stays 0.
std::uint64_t dayTimeOf(double time, double firstDeparture) {
    // With a first departure at 28800 s, a time of 5400 gives 34200. The sum is not wrapped at
    // midnight: 82800 + 7200 gives 90000, which three bytes still hold.
    return time == 0.0 ? 0 : truncated(time + firstDeparture);
}

}  // namespace

void buildStationPassage(RegRecord& record, const StationValues& s, double firstDeparture) {
    writeTextHeader(record, kindCode(StationPassage).code);
    if (!s.valid) return;
    putLittleEndian(record, kPassageNumber, 2, static_cast<std::uint64_t>(s.number));
    putLittleEndian(record, kPassageEsr, 4, static_cast<std::uint64_t>(s.esr));
    putLittleEndian(record, kPassageArrival, kTime, dayTimeOf(s.arrival, firstDeparture));
    // A duration, not a moment, so the first departure is not added to it.
    putLittleEndian(record, kPassageStop, kTime, truncated(s.stop));
    putLittleEndian(record, kPassageDeparture, kTime, dayTimeOf(s.departure, firstDeparture));
    putLittleEndian(record, kPassageStopAgain, kTime, truncated(s.stop));
    putLittleEndian(record, kPassageFirstDeparture, kTime, truncated(firstDeparture));
    putLittleEndian(record, kPassageCoordinate, kTime, truncated(s.x));
}

void buildStationName(RegRecord& record, const StationValues& s) {
    writeTextHeader(record, kindCode(StationName).code);
    if (!s.valid) return;
    putText(record, kNameAt, kNameSize, s.name);
    // The same number stands at byte 2 of the passage record, which ties the two records together.
    putLittleEndian(record, kNameNumber, 2, static_cast<std::uint64_t>(s.number));
}

void buildPosition(RegRecord& record, const PositionValues& v) {
    using namespace position;
    writeTextHeader(record, kindCode(Position).code);
    putLittleEndian(record, kPositionStation, 2, static_cast<std::uint64_t>(v.stationNumber));
    putLittleEndian(record, kPositionKm, 2, static_cast<std::uint64_t>(v.km));
    putLittleEndian(record, kPositionPk, 1, static_cast<std::uint64_t>(v.pk));
    putLittleEndian(record, kPositionCoordinate, 3, truncated(v.x));
    // Byte 13 holds the top two bits of all three speeds, so they are set as fields; writing the
    // whole byte would wipe the others. 300 km/h is stored as 1 there and 44 in byte 14. The
    // fraction is dropped: 80.9 goes out as 80, whereas the dynamic-limit series rounds.
    kSpeed.set(record, truncated(v.v * kKmhPerMs));
    kSpeedLimit.set(record, truncated(v.speedLimit * kKmhPerMs));
    kTargetSpeed.set(record, truncated(v.targetSpeed * kKmhPerMs));
    // A negative gradient keeps its two's complement form in the low 16 bits: -5 becomes the bytes
    // 0xFB, 0xFF.
    putLittleEndian(record, kPositionGradient, 2, static_cast<std::uint64_t>(v.gradient));
    kDirectorState.set(record, static_cast<std::uint64_t>(v.directorState));
    kDirectorSubState.set(record, static_cast<std::uint64_t>(v.directorSubState));
    kRecuperationScheme.set(record, static_cast<std::uint64_t>(v.recuperationScheme));
    kElectroBrakeState.set(record, static_cast<std::uint64_t>(v.electroBrakeState));
    kPneumaticEnabled.set(record, flagValue(v.pneumaticEnabled));
    kElectroEnabled.set(record, flagValue(v.electroEnabled));
}

void buildDriver(RegRecord& record, const std::optional<DriverValues>& driver) {
    writeTextHeader(record, kindCode(Driver).code);
    if (!driver) return;
    // Names over 24 bytes are cut, so the field still ends in a zero byte.
    putText(record, kDriverNameAt, kDriverNameSize, driver->name);
    putLittleEndian(record, kDriverTableNumber, 3, driver->tableNumber);
}

}  // namespace recorder
