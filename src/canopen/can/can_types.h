#pragma once
/// The small value types of the CAN side: identifier, data field, frame, dictionary address, PDO transmission types
/// and the PDO description record, with the text forms that logs and service screens print. Plain values: no lock.
#include <cstdint>
#include <ostream>
#include <string>

namespace canopen {

/// A CAN identifier (COB-ID). The stack works with the 11-bit identifiers of standard frames in the low bits.
struct CanId {
    std::uint32_t id = 0;

    constexpr CanId() = default;
    constexpr CanId(std::uint32_t value) : id(value) {}  // NOLINT: built from any number, as frames are
    friend constexpr bool operator==(CanId, CanId) = default;
};

/// The data field of a frame: `len` valid bytes of 8; the bytes at and beyond `len` carry no meaning.
struct CanData {
    static constexpr std::size_t kMaxLength = 8;

    std::uint8_t len = 0;
    std::uint8_t data[kMaxLength] = {};

    constexpr CanData() = default;
    /// From a 9-byte image: the length byte, then the 8 data bytes as they stand.
    explicit CanData(const std::uint8_t (&image)[kMaxLength + 1]);
};

/// One CAN frame as it travels between adapter, stack and services.
struct CanObj {
    CanId canid;
    CanData candata;
    bool rtr = false;            ///< a remote transmission request: no data goes with it
    std::uint32_t reserved = 0;  ///< 0 in every frame that an adapter delivers
};

/// The address of one object-dictionary entry.
struct CanObjAddr {
    std::uint32_t index = 0;     ///< 16-bit value
    std::uint32_t subIndex = 0;  ///< 8-bit value
    friend constexpr bool operator==(const CanObjAddr&, const CanObjAddr&) = default;
};

/// The classes into which a PDO transmission type (0..255) falls; a bit set.
namespace pdo_class {
constexpr std::uint32_t kSynchronous = 0x01;  ///< sent or taken over on SYNC
constexpr std::uint32_t kAsynchronous = 0x02;
constexpr std::uint32_t kCyclic = 0x04;  ///< every n-th SYNC
constexpr std::uint32_t kAcyclic = 0x08;
constexpr std::uint32_t kRemoteOnly = 0x10;  ///< sent only on a remote request
constexpr std::uint32_t kEventTimer = 0x20;  ///< the event timer applies
constexpr std::uint32_t kOnChange = 0x40;    ///< sent on a change of its data
}  // namespace pdo_class

/// The classes of a transmission type; 0 for the reserved types 241..251 and anything above 255.
constexpr std::uint32_t transmissionClasses(std::uint32_t transType) {
    using namespace pdo_class;
    if (transType == 0) return kSynchronous | kAcyclic | kOnChange;
    if (transType <= 240) return kSynchronous | kCyclic;
    if (transType == 252) return kSynchronous | kRemoteOnly;
    if (transType == 253) return kAsynchronous | kRemoteOnly;
    if (transType == 254 || transType == 255) return kAsynchronous | kEventTimer | kOnChange;
    return 0;
}

/// The description of one PDO for users and service screens. A receive PDO's carries only the first four fields.
struct PdoInfo {
    std::string name;
    std::uint32_t commIndex = 0;  ///< dictionary index of the PDO's communication record
    CanId cobId;
    std::uint32_t transType = 0;
    double inhibitTime = 0.0;  ///< s
    double eventTimer = 0.0;   ///< s
};

/// "[0x181]": lower-case hexadecimal, at least three digits.
std::ostream& operator<<(std::ostream& out, CanId id);
/// "data:[0x01 0xff ]": the first `len` bytes, each followed by a blank.
std::ostream& operator<<(std::ostream& out, const CanData& data);
/// "[1018:4]": hexadecimal without prefix; leaves the stream in hexadecimal.
std::ostream& operator<<(std::ostream& out, const CanObjAddr& address);

/// "(sync)", "(s:n)" with n in the stream's current base, "(s+r)", "(rtr)", "(r+e)", or nothing for reserved types.
std::ostream& printTransmissionType(std::ostream& out, std::uint32_t transType);
/// "'name                '  {commIndex}  [cobid] ". Leaves the stream in hexadecimal.
std::ostream& printRpdoInfo(std::ostream& out, const PdoInfo& info);
/// The receive form, then " " + transmission type + " tmi:(inhibit)" and, with an event timer, " tmp:(timer) ".
std::ostream& printTpdoInfo(std::ostream& out, const PdoInfo& info);

}  // namespace canopen
