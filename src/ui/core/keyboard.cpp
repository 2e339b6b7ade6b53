#include "ui/core/keyboard.h"

namespace ui {

CKeyboard& CKeyboard::instance() {
    static CKeyboard keyboard;
    return keyboard;
}

void CKeyboard::post(Key key) {
    _key.store(static_cast<std::int32_t>(key), std::memory_order_release);
    _event.set();
}

bool CKeyboard::waitKey(double seconds) {
    return seconds < 0 ? _event.wait() : _event.waitFor(seconds);
}

bool CKeyboard::hasKey() {
    return _event.test();
}

Key CKeyboard::takeKey() {
    _event.wait();
    _event.reset();
    return lastKey();
}

Key CKeyboard::lastKey() const {
    // The task reads the low byte of what the host stored.
    return static_cast<Key>(_key.load(std::memory_order_acquire) & 0xFF);
}

}  // namespace ui
