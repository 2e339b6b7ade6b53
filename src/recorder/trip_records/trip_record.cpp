/*
 * Provides the byte and bit primitives that the record builders share, and the framing that
 * completes a record. A builder writes a packed or text header and its values in any order;
 * `frame` must come last, because its checksum covers what was written before. Doubles pass
 * through `truncated` or `rounded`, which turn them into integers that the fields can take.
 */
#include "recorder/trip_records/trip_record.h"

#include <algorithm>

#include "kernel/error.h"
#include "kernel/util/crc.h"

namespace recorder {

namespace {

constexpr std::uint8_t kPackedMark = 2;  // byte 1 bits 6-5
constexpr Field kPackedMarkField{{1, 6, 5}};
// The four-bit code is split over bytes 28 and 29, whose low five bits hold the series number and
// size; five bits count up to 31.
constexpr Field kCodeHigh{{28, 6, 5}};
constexpr Field kCodeLow{{29, 6, 5}};
constexpr Field kSeriesNumber{{28, 4, 0}};
constexpr Field kSeriesSize{{29, 4, 0}};
constexpr Field kTextCode{{1, 7, 4}};

/// 2^63: the first magnitude that a 64-bit integer cannot hold.
constexpr double kInt64Limit = 9223372036854775808.0;

std::uint64_t asField(double whole) {
    if (!std::isfinite(whole) || std::fabs(whole) >= kInt64Limit) return 0;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(whole));
}

}  // namespace

// A code is unique only within its record type: 4 is `Motion` when packed and `Position` when
// text, so readers need both. `NoRecord` and numbers outside the enumeration end in the exception.
KindCode kindCode(RegState kind) {
    switch (kind) {
        case Identity:
            return {RecordType::Packed, 1};
        case Motion:
            return {RecordType::Packed, 4};
        case TailUnit:
            return {RecordType::Packed, 8};
        case Coaches:
            return {RecordType::Packed, 2};
        case DynamicLimits:
            return {RecordType::Packed, 3};
        case GroundSchedule:
            return {RecordType::Packed, 6};
        case GroundLink:
            return {RecordType::Packed, 7};
        case RouteObjects:
            return {RecordType::Packed, 9};
        case StationName:
            return {RecordType::Text, 0xA};
        case StationPassage:
            return {RecordType::Text, 0x9};
        case RouteName:
            return {RecordType::Text, 0xB};
        case Position:
            return {RecordType::Text, 0x4};
        case Version:
            return {RecordType::Packed, 10};
        case Driver:
            return {RecordType::Text, 0x8};
        case DistributedTraction:
            return {RecordType::Packed, 11};
        case GroundCoaches:
            return {RecordType::Packed, 12};
        case Klub:
            return {RecordType::Packed, 14};
        case CouplingRecord:
            return {RecordType::Text, 0xD};
        case CouplingState:
            return {RecordType::Text, 0xE};
        case NoRecord:
            break;
    }
    throw kernel::Error("No such record kind");
}

std::uint16_t recordCrc(const RegRecord& record) {
    return static_cast<std::uint16_t>(util::crc16(record.data(), kPayloadEnd) & 0xFFFF);
}

void frame(RegRecord& record, RecordType type) {
    // The type goes in before the checksum, which is computed from byte 0 on.
    record[0] = static_cast<std::uint8_t>(type);
    const std::uint16_t crc = recordCrc(record);
    // High byte first, unlike the numbers of the text records: 0x1234 is stored as 0x12, 0x34.
    record[30] = static_cast<std::uint8_t>(crc >> 8);
    record[31] = static_cast<std::uint8_t>(crc & 0xFF);
}

std::uint64_t Field::get(const RegRecord& record) const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < _count; ++i) {
        const Slot& s = _slots[i];
        const unsigned mask = (1u << s.width()) - 1u;
        // Slots are joined from the most significant: an 2-bit slot holding 1 and an 8-bit slot
        // holding 44 give 256 + 44 = 300.
        value = (value << s.width()) | ((record.at(s.byte) >> s.low) & mask);
    }
    return value;
}

std::uint64_t truncated(double value) {
    return asField(std::trunc(value));
}

std::uint64_t rounded(double value) {
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
    return asField(std::floor(value + 0.5));
}

void writePackedHeader(RegRecord& record, std::uint8_t code) {
    kPackedMarkField.set(record, kPackedMark);
    // Code 11 is stored as 2 in byte 28 and 3 in byte 29.
    kCodeHigh.set(record, code >> 2);
    kCodeLow.set(record, code & 3u);
}

void writeSeriesPosition(RegRecord& record, int number, int size) {
    kSeriesNumber.set(record, static_cast<std::uint64_t>(number));
    kSeriesSize.set(record, static_cast<std::uint64_t>(size));
}

void writeTextHeader(RegRecord& record, std::uint8_t code) {
    kTextCode.set(record, code);
}

void putLittleEndian(RegRecord& record, std::size_t at, std::size_t bytes, std::uint64_t value) {
    // Bits above the given bytes are dropped; 300 in two bytes is 0x2C, 0x01.
    for (std::size_t i = 0; i < bytes; ++i, value >>= 8) record.at(at + i) = static_cast<std::uint8_t>(value & 0xFF);
}

std::uint64_t getLittleEndian(const RegRecord& record, std::size_t at, std::size_t bytes) {
    std::uint64_t value = 0;
    // No sign is restored: -5 written in two bytes reads back as 65531.
    for (std::size_t i = bytes; i-- > 0;) value = (value << 8) | record.at(at + i);
    return value;
}

void putText(RegRecord& record, std::size_t at, std::size_t size, std::string_view text) {
    // `size` must be at least 1, since 0 would wrap around. One byte is always kept for the zero:
    // 30 characters in a field of 25 leave 24 and a zero, while 10 are followed by 15 zeros.
    const std::size_t n = std::min(text.size(), size - 1);
    std::copy_n(text.begin(), n, record.begin() + static_cast<std::ptrdiff_t>(at));
    std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(at + n), size - n, 0);
}

}  // namespace recorder
