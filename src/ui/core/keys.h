#pragma once
/// Helpers over the driver's key codes (`ui::Key`, facades/ui.h) for the screens' key handlers.
#include <optional>

#include "facades/ui.h"

namespace ui {

constexpr int code(Key key) {
    return static_cast<int>(key);
}
constexpr Key keyOf(int code) {
    return static_cast<Key>(code);
}
/// The digit keys '0' ... '9'.
constexpr bool isDigit(Key key) {
    return key >= Key::Digit0 && key <= Key::Digit9;
}
/// The digit of a digit key.
constexpr int digitOf(Key key) {
    return code(key) - code(Key::Digit0);
}
constexpr Key digitKey(int digit) {
    return keyOf(code(Key::Digit0) + digit);
}
/// The character '0' ... '9' of a digit key.
constexpr std::optional<char> keyToChar(Key key) {
    if (!isDigit(key)) return std::nullopt;
    return static_cast<char>('0' + digitOf(key));
}
constexpr bool isUp(Key key) {
    return key == Key::Up || key == Key::Up2;
}
constexpr bool isDown(Key key) {
    return key == Key::Down || key == Key::Down2;
}

}  // namespace ui
