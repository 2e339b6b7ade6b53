#pragma once
/// Runs a test's body in a process started afresh for it, for what only a process that has never run the system can
/// show (a program clock that was never started): earlier tests of the same process leave no trace in it, and it
/// leaves none behind. Its failures are printed by that process and fail the test here.
#include <cstdlib>

#include <gtest/gtest.h>

namespace kelvo::test {

template <class Body>
void inFreshProcess(Body body) {
    EXPECT_EXIT(
        {
            body();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace kelvo::test
