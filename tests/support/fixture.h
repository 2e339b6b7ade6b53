#pragma once
/// The base of tests that run the system's code: the program clock runs (program time begins above 600 s, and 0
/// means "no time" everywhere), and the test works in a fresh temporary directory of its own.
#include <filesystem>

#include <gtest/gtest.h>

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
    std::filesystem::path _previous;
    std::filesystem::path _root;
    std::filesystem::path _directory;
};

}  // namespace kelvo::test
