#pragma once
/// The command id between locomotives: four bytes, byte 0 a command or synchronised-parameter code, bytes 1-3 its
/// parameters. Copied by value; a plain value that any thread may hold.
#include <array>
#include <cstdint>

namespace rt {

struct CmdId {
    std::array<std::uint8_t, 4> bytes{};

    std::uint8_t code() const { return bytes[0]; }

    friend bool operator==(const CmdId&, const CmdId&) = default;
};

constexpr CmdId makeCmdId(std::uint8_t code, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return CmdId{{code, b1, b2, b3}};
}

}  // namespace rt
