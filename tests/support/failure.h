#pragma once
/// The text of a failure that the code under test throws, for comparing with the known one.
#include <functional>
#include <string>

#include "kernel/error.h"

namespace kelvo::test {

/// The text of the kernel::Error that `call` throws; "no failure" when it throws none.
inline std::string failureText(const std::function<void()>& call) {
    try {
        call();
    } catch (const kernel::Error& e) {
        return e.what();
    }
    return "no failure";
}

}  // namespace kelvo::test
