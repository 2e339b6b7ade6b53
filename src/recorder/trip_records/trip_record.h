#pragma once
/// The 32-byte trip record that the registrator hands to the cartridge unit and to the registration log: a type byte,
/// 29 payload bytes laid out by the record's kind, and the CRC-16 of bytes 0-29, high byte first. Plain values and
/// functions: any thread.
///
/// Two payload layouts exist. A packed record (type "!") marks byte 1 with bits 6-5 = 2 and carries its 4-bit
/// record code in bits 6-5 of bytes 28 (code bits 3-2) and 29 (code bits 1-0); its fields sit in bit slots of the
/// payload bytes, mostly bits 6-0. A text record (type 0x1D) carries its record code in bits 7-4 of byte 1 and whole
/// bytes after it: texts in code page 1251, numbers least significant byte first.
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace recorder {

using RegRecord = std::array<std::uint8_t, 32>;
/// Pa per tenth of a bar, the unit of the records' pressures.
constexpr double kPaPerTenthBar = 10000.0;
/// m/s to km/h.
constexpr double kKmhPerMs = 3.6;
constexpr std::size_t kPayloadBegin = 1;
constexpr std::size_t kPayloadEnd = 30;  ///< one past the last payload byte

/// The record kinds, with the numbers the registrator chooses them by; 0 makes no record.
enum RegState : int {
    NoRecord = 0,
    Identity = 1,
    Motion = 2,
    TailUnit = 3,
    Coaches = 4,
    DynamicLimits = 5,
    GroundSchedule = 6,
    GroundLink = 7,
    RouteObjects = 8,
    StationName = 10,
    StationPassage = 11,
    RouteName = 12,
    Position = 13,
    Version = 14,
    Driver = 15,
    DistributedTraction = 16,
    GroundCoaches = 17,
    Klub = 21,
    CouplingRecord = 24,
    CouplingState = 25,
};

enum class RecordType : std::uint8_t {
    Packed = 0x21,  ///< "!"
    Text = 0x1D,
};

/// The kind's type byte and record code. Throws kernel::Error "No such record kind" for a number without a kind.
struct KindCode {
    RecordType type;
    std::uint8_t code;
};
KindCode kindCode(RegState kind);

/// CRC-16/XMODEM (polynomial 0x1021 from 0, no reflection, no final XOR) of bytes 0-29.
std::uint16_t recordCrc(const RegRecord& record);
/// Writes the type byte and the CRC of bytes 0-29 into bytes 30 (high) and 31 (low).
void frame(RegRecord& record, RecordType type);

/// One part of a packed field: the bits `high` down to `low` of record byte `byte`.
struct Slot {
    std::uint8_t byte;
    std::uint8_t high;
    std::uint8_t low;
    constexpr int width() const { return high - low + 1; }
};

/// A field of a record: its slots from the most significant part to the least significant. Its width is the sum of
/// theirs; a value keeps only that many low bits.
class Field {
public:
    static constexpr std::size_t kMaxSlots = 5;
    constexpr Field(std::initializer_list<Slot> slots) {
        for (const Slot& s : slots) _slots[_count++] = s;
    }
    constexpr int width() const {
        int w = 0;
        for (std::size_t i = 0; i < _count; ++i) w += _slots[i].width();
        return w;
    }
    /// Writes the low `width` bits of the value; every other bit of the record stays as it is. Inline, so that the
    /// compiler can fold a layout's constant fields into masks and shifts instead of reading them at every record.
    constexpr void set(RegRecord& record, std::uint64_t value) const {
        // The last slot takes the least significant bits.
        for (std::size_t i = _count; i-- > 0;) {
            const Slot& s = _slots[i];
            const unsigned mask = (1u << s.width()) - 1u;
            auto& byte = record.at(s.byte);
            byte = static_cast<std::uint8_t>((byte & ~(mask << s.low)) | ((value & mask) << s.low));
            value >>= s.width();
        }
    }
    std::uint64_t get(const RegRecord& record) const;

private:
    std::array<Slot, kMaxSlots> _slots{};
    std::size_t _count = 0;
};

/// A whole byte as a field.
constexpr Field byteField(std::uint8_t byte) {
    return Field{{byte, 7, 0}};
}
/// One bit as a flag.
constexpr Field flagField(std::uint8_t byte, std::uint8_t bit) {
    return Field{{byte, bit, bit}};
}

/// A flag's value.
constexpr std::uint64_t flagValue(bool on) {
    return on ? 1 : 0;
}

/// The one conversion of a quantity into a field value: truncated toward zero, or rounded (floor of v + 0.5), as a
/// 64-bit integer whose low bits the field keeps, so a negative value is stored as its two's complement. A value
/// that is not a finite number below 2^63 in magnitude stores 0.
std::uint64_t truncated(double value);
std::uint64_t rounded(double value);

/// Packed layout: the mark in byte 1 bits 6-5 and the record code in bits 6-5 of bytes 28 and 29.
void writePackedHeader(RegRecord& record, std::uint8_t code);
/// The series number and the series size of the series kinds (both modulo 32) in bits 4-0 of bytes 28 and 29.
void writeSeriesPosition(RegRecord& record, int number, int size);
/// Text layout: the record code in byte 1 bits 7-4.
void writeTextHeader(RegRecord& record, std::uint8_t code);
/// `bytes` bytes from `at`, least significant first: the value modulo 256^bytes.
void putLittleEndian(RegRecord& record, std::size_t at, std::size_t bytes, std::uint64_t value);
std::uint64_t getLittleEndian(const RegRecord& record, std::size_t at, std::size_t bytes);
/// A text area of `size` bytes from `at`: the text's first size - 1 bytes, then zero bytes, so that its last byte is
/// always 0.
void putText(RegRecord& record, std::size_t at, std::size_t size, std::string_view text);

}  // namespace recorder
