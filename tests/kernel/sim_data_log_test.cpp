/*
 * Checks how the simulation data log picks its numbered file, writes what was collected, and
 * accounts for lines it could not write. The file names are chosen from what lies in the program
 * directory, so the tests first put files of chosen sizes there. Write failures come from an
 * injected fault, a missing directory or a file size limit; once the cause is lifted, the next
 * successful write must put a notice with the number of lost lines ahead of its own text.
 */
#include "kernel/diagnostics/sim_data_log.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/file_size_limit.h"
#include "kernel/files/file_faults.h"
#include "kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/logs/lost_lines.h"
#include "kernel/time/clock.h"
#include "platform/simulation.h"
#include "support/installation.h"

namespace {

class SimDataLog : public kelvo::test::InstallationFixture {
protected:
    /// A log of `size` bytes whose lines are whole.
    void putLog(int number, std::size_t size) {
        put(fmt::format("bin/Rasp{:04}.log", number), std::string(size - 1, 'x') + "\n");
    }
    bool exists(const char* name) const { return std::filesystem::exists(programDir() / name); }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        // The order of a directory iteration is unspecified, so the names are sorted before they
        // are compared.
        for (const auto& e : std::filesystem::directory_iterator(programDir())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SimDataLog, TheFirstFileIsNumberZero) {
    EXPECT_EQ(LogSimWriter::chooseFileName(true), ".\\Rasp0000.log");
}

TEST_F(SimDataLog, ABigSingleFileMovesOnToTheNextNumber) {
    putLog(2, 150000);
    // With false the current file is named whatever its size; with true a file above the limit
    // makes the number move on.
    EXPECT_EQ(LogSimWriter::chooseFileName(false), ".\\Rasp0002.log");
    EXPECT_EQ(LogSimWriter::chooseFileName(true), ".\\Rasp0003.log");
    EXPECT_TRUE(exists("Rasp0002.log"));
}

TEST_F(SimDataLog, FiveFilesLoseTheOldestOnRotation) {
    // File 9 is one byte over the limit of 100000, so number 10 is next. File 5 is deleted for it,
    // which keeps the set at five: 6 to 10.
    for (int n = 5; n <= 9; ++n) putLog(n, n == 9 ? 100001 : 10);
    EXPECT_EQ(LogSimWriter::chooseFileName(true), ".\\Rasp0010.log");
    EXPECT_FALSE(exists("Rasp0005.log"));
    EXPECT_TRUE(exists("Rasp0006.log"));
}

TEST_F(SimDataLog, WrappedNumbersContinueAfterTheRunFromZero) {
    // The numbers run 9999, 0, 1, 2, 3 across the wrap, so the newest file is 3 and the oldest is
    // 9999. Taking the highest number as the newest would go wrong here.
    for (int n : {0, 1, 2, 9999}) putLog(n, 10);
    putLog(3, 100000);
    EXPECT_EQ(LogSimWriter::chooseFileName(true), ".\\Rasp0003.log");  // not above the limit yet
    putLog(3, 100001);
    EXPECT_EQ(LogSimWriter::chooseFileName(true), ".\\Rasp0004.log");
    EXPECT_FALSE(exists("Rasp9999.log"));
    EXPECT_TRUE(exists("Rasp0000.log"));
}

TEST_F(SimDataLog, CollectedLinesReachTheFileByteForByteEveryFourSeconds) {
    kelvo::test::LogCapture capture;
    logs::get(logs::Eos).setThreshold(logs::Info);
    LogSimWriter writer;
    writer.start();
    writer.collect("first\n");
    writer.collect("second\r\nthird");
    // The log stream ends each entry with its own line break, hence the blank line after "first".
    // The file gets the collected bytes with nothing added.
    EXPECT_EQ(capture.text(), "[eos] first\n\n[eos] second\r\nthird\n");
    // 3.9 s is just short of the first step at 4 s, so no file may exist yet; the next 0.2 s
    // passes it.
    os::delay(3.9);
    EXPECT_EQ(files(), std::vector<std::string>{});
    os::delay(0.2);
    EXPECT_EQ(contentOf("bin/Rasp0000.log"), "first\nsecond\r\nthird");
    os::delay(8.0);  // steps with nothing collected touch nothing
    EXPECT_EQ(files(), std::vector<std::string>{"Rasp0000.log"});
    writer.collect("more");
    os::delay(4.0);
    EXPECT_EQ(contentOf("bin/Rasp0000.log"), "first\nsecond\r\nthirdmore");
    writer.terminate();
}

TEST_F(SimDataLog, AFileThatCannotBeWrittenIsLoggedOnceUntilItIsWrittenAgain) {
    kelvo::test::LogCapture capture;
    LogSimWriter writer;
    platform::sim::FileFault fault;
    fault.failWrites = "Rasp0000.log";
    platform::sim::setFileFault(fault);
    for (int i = 0; i < 3; ++i) {
        writer.collect("lost\n");
        // The writer was never started: calling the write directly gives exactly three failed
        // attempts without waiting for steps.
        writer.writeCollected();
    }
    const auto said = [&](std::string_view text) { return capture.text().find(text) != std::string::npos; };
    EXPECT_TRUE(said("[files] can not write .\\Rasp0000.log: the writes of this log fail")) << capture.text();
    EXPECT_FALSE(std::ranges::any_of(kernel::failingWrites(), [](const auto& w) {
        return w.file == ".\\Rasp0000.log";
    })) << "the driver is not shown a diagnostic log";
    // An empty fault lifts the failure for the writes that follow.
    platform::sim::setFileFault({});
    writer.collect("kept\n");
    writer.writeCollected();
    EXPECT_EQ(contentOf("bin/Rasp0000.log"), "3 lines lost while the log could not be written\nkept\n")
        << "the file says what it lost";
    EXPECT_TRUE(said("[files] .\\Rasp0000.log written again after 3 failed writes")) << capture.text();
}

// The log collects parts of lines as they come; a part lost costs its line, once for all the parts of it that are
// lost, whether the file refused the writes or never opened; the notice of the loss stands on its own line.
TEST_F(SimDataLog, PartsOfALineThatAreLostCountAsOneLostLine) {
    LogSimWriter writer;
    platform::sim::FileFault fault;
    fault.failWrites = "Rasp0000.log";
    platform::sim::setFileFault(fault);
    // Neither part ends a line, so the two failed writes together lose one line, not two.
    for (const char* part : {"first ", "part"}) {
        writer.collect(part);
        writer.writeCollected();
    }
    platform::sim::setFileFault({});
    writer.collect("kept\n");
    writer.writeCollected();
    EXPECT_EQ(contentOf("bin/Rasp0000.log"), "1 line lost while the log could not be written\nkept\n");

    // The directory does not exist yet, so here the file cannot even be opened; creating it below
    // lets the next append succeed.
    const std::string unopened = ".\\later\\Rasp0000.log";
    EXPECT_FALSE(logs::appendToLog(unopened, "first "));
    EXPECT_FALSE(logs::appendToLog(unopened, "part"));
    std::filesystem::create_directory(programDir() / "later");
    EXPECT_TRUE(logs::appendToLog(unopened, "kept\n"));
    EXPECT_EQ(contentOf("bin/later/Rasp0000.log"), "1 line lost while the log could not be written\nkept\n");

    // The start of a line written before the loss is left as it is, and the notice stands on its own line.
    writer.collect("first ");
    writer.writeCollected();
    platform::sim::setFileFault(fault);
    writer.collect("part");
    writer.writeCollected();
    platform::sim::setFileFault({});
    writer.collect("kept\n");
    writer.writeCollected();
    EXPECT_EQ(contentOf("bin/Rasp0000.log"),
              "1 line lost while the log could not be written\nkept\n"
              "first \n1 line lost while the log could not be written\nkept\n");
}

// A file begun anew (the old one removed) has no line left open for the notice to end.
TEST_F(SimDataLog, TheNoticeInAFileBegunAnewEndsNoLine) {
    const std::string path = ".\\Rasp0000.log";
    // Leaves an unfinished line in the file. Removing the file takes that line away, so the later
    // notice must not begin with a line break.
    ASSERT_TRUE(logs::appendToLog(path, "first "));
    std::filesystem::remove(programDir() / "Rasp0000.log");
    platform::sim::FileFault fault;
    fault.failWrites = "Rasp0000.log";
    platform::sim::setFileFault(fault);
    EXPECT_FALSE(logs::appendToLog(path, "part"));
    platform::sim::setFileFault({});
    EXPECT_TRUE(logs::appendToLog(path, "kept\n"));
    EXPECT_EQ(contentOf("bin/Rasp0000.log"), "1 line lost while the log could not be written\nkept\n");
}

TEST_F(SimDataLog, ALineThatTheFullDiskCutShortIsEndedBeforeTheNoticeOfTheLostLines) {
    kelvo::test::LogCapture capture;
    const std::string path = ".\\Rasp0000.log";
    ASSERT_TRUE(logs::appendToLog(path, "line 1\n"));
    {
        const kelvo::test::FileSizeLimit limit(7 + 5);
        EXPECT_FALSE(logs::appendToLog(path, "line 2, cut short\n"));
        EXPECT_FALSE(logs::appendToLog(path, "line 3\n"));
    }
    // The limit ended with the block above, so this append succeeds and first closes the torn
    // line.
    EXPECT_TRUE(logs::appendToLog(path, "line 4\n"));
    EXPECT_EQ(contentOf("bin/Rasp0000.log"),
              "line 1\nline \n2 lines lost while the log could not be written\nline 4\n");
}

// The log is one across its numbered files: a line lost in the write that took a file past its size is told of at
// the top of the next one.
TEST_F(SimDataLog, ALineLostAsTheLogMovesToItsNextFileIsToldThere) {
    putLog(0, 99995);
    LogSimWriter writer;
    {
        // Eight more bytes fit, "line cut", and bring the file to 100003, above the limit of
        // 100000. The next write therefore goes to number 1, and the loss must be remembered
        // across the change of file.
        const kelvo::test::FileSizeLimit limit(99995 + 8);
        writer.collect("line cut short\n");
        writer.writeCollected();
    }
    writer.collect("kept\n");
    writer.writeCollected();
    EXPECT_EQ(contentOf("bin/Rasp0000.log"), std::string(99994, 'x') + "\nline cut");
    EXPECT_EQ(contentOf("bin/Rasp0001.log"), "1 line lost while the log could not be written\nkept\n");
}

}  // namespace
