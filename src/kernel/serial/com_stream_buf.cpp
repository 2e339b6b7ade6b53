/*
 * Hands each character to the device and turns its EComPort exceptions into eof.
 */
#include "kernel/serial/com_stream_buf.h"

namespace os {

bool CComStreamBuf::_put(char c) {
    try {
        _device.write(&c, 1);
        return true;
    } catch (const EComPort&) {
        return false;
    }
}

CComStreamBuf::int_type CComStreamBuf::overflow(int_type c) {
    // Eof carries no character, so it succeeds without a write.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (ch == '\n' && !_binary && !_put('\r')) return traits_type::eof();
    return _put(ch) ? c : traits_type::eof();
}

}  // namespace os
