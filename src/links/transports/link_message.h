#pragma once
/// The message that every transport sends and receives: its frame's first byte, its kind on the medium, its data,
/// and whether it belongs to the connection's syncro mode. A value; copies own their data.
#include <cstdint>
#include <string>
#include <vector>

struct CRTMessage {
    CRTMessage() = default;
    /// `data` may be null: the message then holds `length` zero bytes.
    CRTMessage(std::uint8_t type, std::uint8_t id, std::uint8_t length, const std::uint8_t* data, std::uint8_t flag);

    /// A receive produced a message when `type` is not 0.
    bool empty() const { return type == 0; }
    std::uint8_t length() const { return static_cast<std::uint8_t>(data.size()); }
    /// "{ 9b 00 03  01 02 03 }": type, kind and length, then the data while the text is shorter than 250 characters.
    std::string print() const;

    std::uint8_t type = 0;  ///< the first byte of the carrying transport's frames
    std::uint8_t id = 0;    ///< the kind on the medium
    std::vector<std::uint8_t> data;
    std::uint8_t flag = 0;  ///< 1 for a message of the syncro mode
};
