#pragma once
/// Tests that need a process of their own: a whole system started and stopped, or a subsystem's singletons that live
/// until the process ends. CTest runs every test in a process of its own anyway; a test program run directly with
/// more than one test runs each test of such a suite in a child of its own, one after another, and the others in
/// itself as usual. The child is the same program with the same flags, given only that test; its output is shown
/// when it fails, and its failure fails the program.
#include <string>
#include <vector>

namespace kelvo::test {

/// Marks every test of `suite` (a fixture's name; parameterised and typed instances of it included) as one that runs
/// in a process of its own. @return true, for a static initialiser
bool runsInOwnProcess(const char* suite);

/// The tests of this program as its flags select them, the marked ones each in a child of its own.
/// @param arguments  the program's arguments as it was given them, before the framework took its flags out
/// @return the program's exit status
int runAllTests(const std::vector<std::string>& arguments);

}  // namespace kelvo::test

/// Marks the suite `suite` at static initialisation: `KELVO_TEST_IN_OWN_PROCESS(TripOnLocomotive);`
#define KELVO_TEST_IN_OWN_PROCESS(suite) \
    [[maybe_unused]] static const bool kelvoTestInOwnProcess_##suite = ::kelvo::test::runsInOwnProcess(#suite)
