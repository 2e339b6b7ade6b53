#include "links/transports/link_message.h"

#include <fmt/format.h>

CRTMessage::CRTMessage(std::uint8_t type_, std::uint8_t id_, std::uint8_t length, const std::uint8_t* bytes,
                       std::uint8_t flag_)
    : type(type_), id(id_), data(length, 0), flag(flag_) {
    if (bytes != nullptr) data.assign(bytes, bytes + length);
}

std::string CRTMessage::print() const {
    constexpr std::size_t kLongest = 250;  // characters before the data stop
    std::string text = fmt::format("{{ {:02x} {:02x} {:02x}  ", type, id, length());
    for (const auto byte : data) {
        if (text.size() >= kLongest) break;
        text += fmt::format("{:02x} ", byte);
    }
    return text + "}";
}
