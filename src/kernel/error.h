#pragma once
/// The one exception type of the system for a failure with a fixed text ("Invalid DiscrProcess period", "Out of
/// range", ...). Catchers log or show `what()`. Named exception classes of the subsystems derive from it.
#include <stdexcept>
#include <string>

namespace kernel {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& text) : std::runtime_error(text) {}
    explicit Error(const char* text) : std::runtime_error(text) {}
};

}  // namespace kernel

namespace kernel {

/// The text of the exception being handled, for a catch-all's report: what() of a standard exception, a thrown
/// string or character text as it is, `fallback` for anything else. Call only inside a handler.
std::string currentExceptionText(const char* fallback);

}  // namespace kernel
