#pragma once
/// printf-style formatting into a string of any length: a short text is formatted once on the stack and copied, a
/// longer one again into storage of its length. The format follows the C library's rules, in the "C" locale that the
/// system keeps; the compiler checks the arguments against the format. No state: any thread.
#include <cstdarg>
#include <string>

namespace util {

[[gnu::format(printf, 1, 2)]] std::string format(const char* format, ...);
[[gnu::format(printf, 1, 0)]] std::string vformat(const char* format, std::va_list args);

}  // namespace util
