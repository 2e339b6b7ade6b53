// The tests' capture of the standard streams: it keeps the text in the process's temporary folder, which the tests'
// main puts on a memory file system, never in the disk's "/tmp" (a full disk lost the text there and failed the test
// that read it); it takes what C++ streams and C stdio write alike; and a text whose writing failed is reported.
#include "support/captured_output.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> capturesIn(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("captured-")) found.push_back(entry.path());
    return found;
}

TEST(CapturedOutput, TheTextIsKeptInTheTemporaryFolderAndTakesBothKindsOfWriting) {
    const fs::path folder = fs::temp_directory_path();
    ASSERT_NE(folder, fs::path("/tmp")) << "the tests' main gives every test executable a folder of its own";
    kelvo::test::captureStdout();
    std::cout << "from a stream\n";
    std::printf("from stdio\n");
    const std::vector<fs::path> during = capturesIn(folder);
    const std::string text = kelvo::test::capturedStdout();
    EXPECT_EQ(text, "from a stream\nfrom stdio\n");
    ASSERT_EQ(during.size(), 1u) << "kept in " << folder;
    EXPECT_FALSE(fs::exists(during.front())) << "the file goes with the text";

    kelvo::test::captureStderr();
    std::cerr << "to the error stream";
    EXPECT_EQ(kelvo::test::capturedStderr(), "to the error stream");
}

TEST(CapturedOutput, AStreamThatFailedToWriteIsReportedAsNotWhole) {
    kelvo::test::captureStdout();
    std::cout << "written";
    std::cout.setstate(std::ios::badbit);  // as a write to a full file system leaves it
    std::string text;
    EXPECT_NONFATAL_FAILURE(text = kelvo::test::capturedStdout(), "could not be written whole");
    EXPECT_TRUE(std::cout.good()) << "the stream writes again";
}

}  // namespace
