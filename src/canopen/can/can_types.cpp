#include "canopen/can/can_types.h"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>
#include <string>

namespace canopen {

CanData::CanData(const std::uint8_t (&image)[kMaxLength + 1]) : len(image[0]) {
    std::copy(std::begin(image) + 1, std::end(image), data);
}

std::ostream& operator<<(std::ostream& out, CanId id) {
    return out << fmt::format("[0x{:03x}]", id.id);
}

std::ostream& operator<<(std::ostream& out, const CanData& data) {
    out << "data:[";
    // A length beyond the field cannot come from an adapter; print no more than there is.
    const std::size_t count = std::min<std::size_t>(data.len, CanData::kMaxLength);
    for (std::size_t i = 0; i < count; ++i) out << fmt::format("0x{:02x} ", data.data[i]);
    return out << "]";
}

std::ostream& operator<<(std::ostream& out, const CanObjAddr& address) {
    return out << "[" << std::hex << address.index << ":" << address.subIndex << "]";
}

std::ostream& printTransmissionType(std::ostream& out, std::uint32_t transType) {
    if (transType == 0) return out << "(sync)";
    if (transType <= 240) return out << "(s:" << transType << ")";
    if (transType == 252) return out << "(s+r)";
    if (transType == 253) return out << "(rtr)";
    if (transType == 254 || transType == 255) return out << "(r+e)";
    return out;
}

std::ostream& printRpdoInfo(std::ostream& out, const PdoInfo& info) {
    // Padded by bytes: names are code page 1251, in which the formatter's width would count some byte pairs as one.
    constexpr std::size_t kNameWidth = 20;
    std::string name = info.name;
    if (name.size() < kNameWidth) name.append(kNameWidth - name.size(), ' ');
    return out << "'" << name << "' {" << std::hex << info.commIndex << "}  " << info.cobId << " ";
}

std::ostream& printTpdoInfo(std::ostream& out, const PdoInfo& info) {
    printRpdoInfo(out, info) << " ";
    printTransmissionType(out, info.transType) << " tmi:(" << info.inhibitTime << ")";
    if (info.eventTimer > 0.0) out << " tmp:(" << info.eventTimer << ") ";
    return out;
}

}  // namespace canopen
