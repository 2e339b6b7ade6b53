#include "links/transports/link_address.h"

#include <charconv>
#include <istream>
#include <ostream>
#include <string>

namespace rt {

namespace {
constexpr int kFirstCountedVersion = 8;
constexpr std::uint8_t kKindMask = 0x0F;
}  // namespace

std::string netAddressText(const NetAddress& address) {
    return std::to_string(address.address) + "." + std::to_string(address.kind);
}

std::ostream& operator<<(std::ostream& out, const NetAddress& address) {
    return out << address.address << '\n' << static_cast<unsigned>(address.kind);
}

std::istream& operator>>(std::istream& in, NetAddress& address) {
    // One whole token a number: "12x" is a damaged file, not address 12 followed by a kind "x".
    const auto number = [&in](auto& value) {
        std::string token;
        if (!(in >> token)) return false;
        const char* end = token.data() + token.size();
        const auto [at, error] = std::from_chars(token.data(), end, value);
        if (error == std::errc() && at == end) return true;
        in.setstate(std::ios::failbit);
        return false;
    };
    std::uint16_t number16 = 0;
    if (!number(number16)) return in;
    address.address = number16;
    int kind = 0;
    if (number(kind)) address.kind = static_cast<std::uint8_t>(kind);
    return in;
}

PackedAddress packAddress(const NetAddress& source, const NetAddress& destination) {
    return {static_cast<std::uint8_t>(source.address & 0xFF), static_cast<std::uint8_t>(source.address >> 8),
            static_cast<std::uint8_t>((source.kind << 4) | (destination.kind & kKindMask))};
}

void unpackAddress(const PackedAddress& field, NetAddress& source, NetAddress& destination) {
    const auto address = static_cast<std::uint16_t>(field[0] | (field[1] << 8));
    source = {address, static_cast<std::uint8_t>(field[2] >> 4)};
    destination = {address, static_cast<std::uint8_t>(field[2] & kKindMask)};
}

std::string linkAddressText(const CRTLink::NetAddressRecord& record) {
    return netAddressText(record.net) + (record.master == 1 ? "M" : "S");
}

std::uint8_t destinationKind(const CRTLink::NetAddressRecord& own, bool syncroMessage, int protocolVersion) {
    if (syncroMessage) return kAnyKind;
    if (own.master == 1) return protocolVersion >= kFirstCountedVersion ? kSlaveKind : kAnyKind;
    return kMasterKind;
}

bool isForUs(const CRTLink::NetAddressRecord& own, const NetAddress& source, const NetAddress& destination) {
    return source.address == own.net.address && (destination.kind == kAnyKind || destination.kind == own.net.kind);
}

}  // namespace rt

std::ostream& operator<<(std::ostream& out, const CRTLink::NetAddressRecord& record) {
    return out << record.net << '\n' << static_cast<unsigned>(record.master);
}
