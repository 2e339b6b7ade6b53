#include "host/keys.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace host {
namespace {

using ui::Key;

constexpr std::array<KeyName, 24> kKeys = {{
    {"start", Key::Start},       {"f1", Key::Function},   {"enter", Key::Enter}, {"back", Key::Back},
    {"list", Key::List},         {"six", Key::Six},       {"up", Key::Up},       {"down", Key::Down},
    {"back2", Key::Back2},       {"enter2", Key::Enter2}, {"0", Key::Digit0},    {"1", Key::Digit1},
    {"2", Key::Digit2},          {"3", Key::Digit3},      {"4", Key::Digit4},    {"5", Key::Digit5},
    {"6", Key::Digit6},          {"7", Key::Digit7},      {"8", Key::Digit8},    {"9", Key::Digit9},
    {"frame", Key::FrameToggle}, {"rt", Key::RtButton},   {"up2", Key::Up2},     {"down2", Key::Down2},
}};

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::span<const KeyName> keyNames() {
    return kKeys;
}

std::optional<ui::Key> keyByName(std::string_view name) {
    for (const auto& k : kKeys)
        if (sameIgnoringCase(k.name, name)) return k.key;
    return std::nullopt;
}

std::string_view nameOfKey(ui::Key key) {
    for (const auto& k : kKeys)
        if (k.key == key) return k.name;
    return "?";
}

}  // namespace host
