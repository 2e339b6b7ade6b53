/*
 * Cuts a list into records of a fixed number of entries and packs each entry's values into bit
 * fields. A `Series` keeps the place between calls: a builder writes the header, asks `nextRecord`
 * which list indices come next, and lays those entries out from a fixed starting byte. `restart`
 * has to come before the first record, since it alone sets the series size. Slots without an entry
 * keep what the record held, so the record must come in zeroed.
 */
#include "recorder/trip_records/series_records.h"

#include <algorithm>

namespace recorder {

namespace {

constexpr double kKgPerTonne = 1000.0;
constexpr double kMetresPerUnit = 100.0;   // limit ends in hundreds of metres
constexpr std::uint64_t kMaxWeight = 127;  // the 7-bit weights clamp
constexpr double kSecondsPerMinute = 60.0;

// A negative weight arrives as a huge unsigned number (-3 is 2^64 - 3), which the minimum would
// turn into 127, so it passes unchanged.
std::uint64_t clampedWeight(std::uint64_t tonnes, bool negative) {
    return negative ? tonnes : std::min(tonnes, kMaxWeight);
}

}  // namespace

void Series::restart(int items) {
    _number = 0;
    _position = 0;
    _itemCount = items;
    // Rounds up: 17 coaches at 8 a record make 3 records. An empty list makes 1 or 0, as the
    // constructor's flag says.
    _size = items / _perRecord + ((items % _perRecord != 0 || (items == 0 && _emptyHasARecord)) ? 1 : 0);
}

void Series::rewind() {
    _number = 0;
    _position = 0;
}

std::vector<int> Series::nextRecord(RegRecord& record, int items, int present) {
    _itemCount = items;
    ++_number;
    writeSeriesPosition(record, _number, _size);
    std::vector<int> taken;
    if (_itemCount == 0) return taken;
    // Stopping at each multiple of `_perRecord` bounds the entries, and so the bytes a builder
    // writes. With 8 items at 6 a record, the first call gives indices 0-5, the second 6 and 7.
    // Positions past the present list are counted but not returned, so a shrunken list is not read
    // beyond its end.
    do {
        ++_position;
        if (_position - 1 < present) taken.push_back(_position - 1);
    } while (_position % _perRecord != 0 && _position < _itemCount);
    return taken;
}

// The entry counts here must fit the builders' offsets: 8 coaches of 3 bytes from byte 3 end at
// byte 26, just below the coach count in byte 27.
Series coachSeries() {
    return Series(8, true);
}
Series limitSeries() {
    return Series(5, true);
}
Series scheduleSeries() {
    return Series(6, false);
}
Series groundCoachSeries() {
    return Series(5, true);
}

void buildCoaches(RegRecord& record, Series& series, const std::vector<CoachEntry>& coaches) {
    writePackedHeader(record, kindCode(Coaches).code);
    const int n = static_cast<int>(coaches.size());
    byteField(27).set(record, static_cast<std::uint64_t>(n));
    int k = 0;
    for (const int i : series.nextRecord(record, n, n)) {
        const auto at = static_cast<std::uint8_t>(3 + 3 * k++);
        const std::uint64_t position = static_cast<std::uint64_t>(i + 1);
        Field{{at, 6, 2}}.set(record, static_cast<std::uint64_t>(coaches[i].type));
        // The slots run from the most significant: position 130 puts 1 in bit 0 of the first byte
        // and 2 in the low seven bits of the second.
        Field{{at, 0, 0}, {static_cast<std::uint8_t>(at + 1), 6, 0}}.set(record, position);
        // Bit 7 of the position goes to both places; readers take either.
        flagField(static_cast<std::uint8_t>(at + 1), 7).set(record, (position >> 7) & 1u);
        const double tonnes = coaches[i].weight / kKgPerTonne;
        Field{{static_cast<std::uint8_t>(at + 2), 6, 0}}.set(record, clampedWeight(rounded(tonnes), tonnes < 0.0));
    }
}

void buildLimits(RegRecord& record, Series& series, const std::vector<LimitEntry>& limits) {
    writePackedHeader(record, kindCode(DynamicLimits).code);
    const int n = static_cast<int>(limits.size());
    int k = 0;
    for (const int i : series.nextRecord(record, n, n)) {
        const auto at = static_cast<std::uint8_t>(3 + 5 * k++);
        const auto byte = [at](int offset) { return static_cast<std::uint8_t>(at + offset); };
        Field{{at, 6, 0}}.set(record, rounded(limits[i].v * kKmhPerMs));
        // Fourteen bits, seven in each byte: 25000 m is 250 units, stored as 1 and 122.
        Field{{byte(1), 6, 0}, {byte(2), 6, 0}}.set(record, rounded(limits[i].begin / kMetresPerUnit));
        Field{{byte(3), 6, 0}, {byte(4), 6, 0}}.set(record, rounded(limits[i].end / kMetresPerUnit));
    }
}

void buildSchedule(RegRecord& record, Series& series, const std::vector<ScheduleStation>& stations, int requestNumber) {
    writePackedHeader(record, kindCode(GroundSchedule).code);
    const int n = static_cast<int>(stations.size());
    byteField(27).set(record, static_cast<std::uint64_t>(n));
    byteField(26).set(record, static_cast<std::uint64_t>(requestNumber));
    int k = 0;
    for (const int i : series.nextRecord(record, series.itemCount(), n)) {
        const auto at = static_cast<std::uint8_t>(2 + 4 * k++);
        const auto byte = [at](int offset) { return static_cast<std::uint8_t>(at + offset); };
        const ScheduleStation& s = stations[i];
        Field{{byte(1), 1, 0}, {at, 7, 0}}.set(record, static_cast<std::uint64_t>(s.number));
        Field{{byte(3), 2, 0}, {byte(2), 7, 0}}.set(record, truncated(s.arrival / kSecondsPerMinute));
        // Eleven bits, enough for the 1440 minutes of a day. A departure at 29100 s is minute 485,
        // stored as 7 in the high five bits and 37 in the low six.
        Field{{byte(3), 7, 3}, {byte(1), 7, 2}}.set(record, truncated(s.departure / kSecondsPerMinute));
    }
}

void buildGroundCoaches(RegRecord& record, Series& series, const std::vector<GroundCoach>& coaches) {
    writePackedHeader(record, kindCode(GroundCoaches).code);
    const int n = static_cast<int>(coaches.size());
    int k = 0;
    for (const int i : series.nextRecord(record, series.itemCount(), n)) {
        const auto at = static_cast<std::uint8_t>(2 + 5 * k++);
        const auto byte = [at](int offset) { return static_cast<std::uint8_t>(at + offset); };
        const GroundCoach& c = coaches[i];
        byteField(at).set(record, static_cast<std::uint64_t>(i + 1));
        Field{{byte(1), 7, 0}, {byte(2), 7, 0}}.set(record, c.t);
        Field{{byte(3), 6, 0}}.set(record, clampedWeight(static_cast<std::uint64_t>(c.w), c.w < 0));
        // Shares its byte with the 7-bit weight, which is why that is clamped to 127.
        flagField(byte(3), 7).set(record, c.empty ? 1 : 0);
        byteField(byte(4)).set(record, rounded(c.l * 100.0));
    }
}

}  // namespace recorder
