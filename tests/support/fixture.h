#pragma once
/// The base of tests that run the system's code: the program clock runs (program time begins above 600 s, and 0
/// means "no time" everywhere), and the test works in a fresh temporary directory of its own. A test may stop or
/// scale the clock and change the log thresholds: when it ends, the next test of the process finds the clock running
/// at the scale and the thresholds as this one found them. Each test begins with no write failing and no log line
/// lost, whatever an earlier test left failing.
#include <filesystem>

#include <gtest/gtest.h>

#include "support/log_thresholds.h"

namespace kelvo::test {

class Fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// The test's working directory.
    const std::filesystem::path& directory() const { return _directory; }
    /// The test's whole temporary tree, two levels above `directory`.
    const std::filesystem::path& root() const { return _root; }

private:
    double _timeScale = 1.0;
    KeptLogThresholds _thresholds;
    std::filesystem::path _previous;
    std::filesystem::path _root;
    std::filesystem::path _directory;
};

}  // namespace kelvo::test
