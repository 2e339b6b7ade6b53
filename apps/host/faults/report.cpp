/*
 * Prefixes each line of a text into one buffer, then writes it to the descriptor unbuffered.
 */
#include "host/faults/report.h"

#include <algorithm>
#include <unistd.h>

namespace host::faults {

void Report::line(const std::string& text) const {
    std::string whole;
    for (std::size_t from = 0; from < text.size();) {
        // The last line needs no newline: in "a\nb" the second search finds none, so `end` is 3,
        // the size.
        const std::size_t end = std::min(text.find('\n', from), text.size());
        whole += _prefix + text.substr(from, end - from) + "\n";
        from = end + 1;
    }
    const char* p = whole.data();
    std::size_t left = whole.size();
    // A write may take only part, so the next starts after it.
    while (left > 0) {
        const ssize_t n = ::write(_fd, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void Report::screen(const std::array<std::string, kScreenRows>& rows) const {
    std::string text;
    for (const auto& row : rows) text += "screen |" + row + "|\n";
    text.pop_back();
    line(text);
}

}  // namespace host::faults
