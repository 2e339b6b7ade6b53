#include "kernel/util/format.h"

#include <cstdio>

namespace util {

std::string format(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return text;
}

std::string vformat(const char* format, std::va_list args) {
    // Most texts are short: written into the stack first they are formatted once; a longer one is formatted again
    // into a string of its length.
    char shortText[256];
    std::va_list first;
    va_copy(first, args);
    const int length = std::vsnprintf(shortText, sizeof shortText, format, first);
    va_end(first);
    if (length <= 0) return {};  // an empty text, or a format the C library refuses
    if (static_cast<std::size_t>(length) < sizeof shortText)
        return std::string(shortText, static_cast<std::size_t>(length));
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

}  // namespace util
