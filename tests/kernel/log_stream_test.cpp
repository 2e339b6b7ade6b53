#include "kernel/logs/log_stream.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/log_capture.h"
#include "kernel/logs/outputs.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "platform/thread.h"
#include "support/fresh_process.h"
#include "support/installation.h"
#include "support/log_thresholds.h"

namespace {

using kelvo::test::LogCapture;

/// The thresholds a test sets are the process's: they go back when it ends.
class LogStream : public ::testing::Test {
    kelvo::test::KeptLogThresholds _kept;
};

struct HeaderCase {
    int category;
    int level;
    bool colour;
    const char* expected;
};

TEST_F(LogStream, LineHeaderNamesCategoryAndLevel) {
    const HeaderCase cases[] = {
        {logs::Stor, logs::Warn, false, "[stor] [warn] text\n"},
        {logs::App, logs::Info, false, "[app] text\n"},
        {logs::App, logs::Debug, false, "[app] d:text\n"},
        {logs::Can, logs::Fatal, false, "[can] [*** FATAL ***] text\n"},
        {logs::App, logs::Error, true, "\x1b[1;31m[app] [ERROR] text\x1b[0m\n"},
        {logs::App, logs::Info, true, "[app] text\n"},
        {logs::Sim, logs::Trace, true, "\x1b[0;32m[sim] t:text\x1b[0m\n"},
        {logs::Eos, logs::All, false, "[eos] a:text\n"},
    };
    for (const auto& c : cases) {
        LogCapture capture(c.colour);
        logs::get(c.category).setThreshold(logs::All);
        logs::get(c.category) << static_cast<logs::Level>(c.level) << "text" << std::endl;
        EXPECT_EQ(capture.text(), c.expected) << "category " << c.category << ", level " << c.level;
    }
}

TEST_F(LogStream, ValuesBelowTheThresholdVanishAndTheNextMessageStartsAtInfo) {
    LogCapture capture;
    auto& log = logs::get(logs::Contr);
    log.setThreshold(logs::Info);
    log << logs::Debug << "hidden " << 1 << std::endl;
    log << "shown " << 2 << std::endl;
    EXPECT_EQ(capture.text(), "[contr] shown 2\n");
    EXPECT_FALSE(logs::isEnabled(logs::Contr, logs::Debug));
    EXPECT_TRUE(logs::isEnabled(logs::Contr, logs::Info));
}

TEST_F(LogStream, EveryThresholdStartsAtWarn) {
    for (int c = 0; c < logs::kCategoryCount; ++c)
        EXPECT_EQ(logs::get(c).getThreshold(), logs::Warn) << logs::categoryName(c);
}

TEST_F(LogStream, FormatChangesLastOneMessage) {
    LogCapture capture;
    auto& log = logs::get(logs::Tract);
    log << logs::Warn << std::hex << 255 << " " << std::fixed << std::setprecision(2) << 1.0 << std::endl;
    log << logs::Warn << 255 << " " << 1.0 / 3.0 << std::endl;
    EXPECT_EQ(capture.text(), "[tract] [warn] ff 1.00\n[tract] [warn] 255 0.333333\n");
}

TEST_F(LogStream, NumbersOutsideTheCategoriesWriteNothing) {
    LogCapture capture;
    logs::get(logs::kCategoryCount) << logs::Fatal << "lost" << std::endl;
    logs::get(-1) << logs::Fatal << "lost" << std::endl;
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(logs::categoryName(26), "UNNAMED");
    EXPECT_EQ(logs::levelName(8), "UNKNOWN");
}

/// An output that takes nothing while it refuses, as a file on a full disk; it may first take part of what it is
/// given, as a disk that fills in the middle of a line.
class RefusingBuffer : public std::stringbuf {
public:
    bool refusing = false;
    std::streamsize takesFirst = 0;  ///< characters it still takes once it refuses

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (!refusing) return std::stringbuf::xsputn(s, n);
        const std::streamsize taken = std::stringbuf::xsputn(s, std::min(n, takesFirst));
        takesFirst -= taken;
        return taken;
    }
    int_type overflow(int_type c) override {
        if (refusing && takesFirst == 0) return traits_type::eof();
        if (refusing) --takesFirst;
        return std::stringbuf::overflow(c);
    }
};

// A full disk of a minute must cost the console the lines of that minute, not the rest of the trip; a line that the
// full disk cut short leaves its start, and the notice begins a line of its own.
TEST_F(LogStream, AnOutputTakesLinesAgainAfterRefusingThemAndSaysHowManyWereLost) {
    for (const auto& [takesFirst, cut] : {std::pair{0, ""}, {5, "[stor\n"}}) {
        RefusingBuffer buffer;
        std::ostream out(&buffer);
        logs::CLogRegistry::instance().addSink(out, false);
        logs::CLogStream& stor = logs::get(logs::Stor);
        stor << logs::Warn << "kept" << std::endl;
        buffer.refusing = true;
        buffer.takesFirst = takesFirst;
        stor << logs::Warn << "lost 1" << std::endl;
        stor << logs::Error << "lost 2" << std::endl;
        buffer.refusing = false;
        stor << logs::Warn << "back" << std::endl;
        stor << logs::Warn << "on" << std::endl;
        logs::CLogRegistry::instance().removeSink(out);
        EXPECT_EQ(buffer.str(), std::string("[stor] [warn] kept\n") + cut +
                                    "[app] [warn] [logs] 2 lines lost while the log could not be written\n"
                                    "[stor] [warn] back\n"
                                    "[stor] [warn] on\n");
    }
}

// The standard error goes on as the console does: its lines (an exception that ended a task) reach console.txt
// once the disk takes them again, after the count of those it lost.
TEST_F(LogStream, TheStandardErrorGoesOnAfterRefusedLinesAndSaysHowManyWereLost) {
    RefusingBuffer buffer;
    std::streambuf* const standard = std::cerr.rdbuf(&buffer);
    logs::attachConsole();
    std::cerr << "kept" << std::endl;
    buffer.refusing = true;
    buffer.takesFirst = 3;
    std::cerr << "lost 1" << std::endl;
    std::cerr << "lost 2\n" << std::flush;
    buffer.refusing = false;
    std::cerr << "back" << std::endl;
    const bool good = std::cerr.good();
    std::cerr.rdbuf(standard);
    logs::CLogRegistry::instance().removeSink(std::cout);
    EXPECT_TRUE(good);
    EXPECT_EQ(buffer.str(),
              "kept\nlos\n"
              "[app] [warn] [logs] 2 lines lost while the log could not be written\n"
              "back\n");
}

struct FragmentCase {
    const char* name;
    std::vector<std::pair<bool, const char*>> writes;  ///< refused or not, and the text then flushed
    std::string expected;
};

// Text flushed without a line end (a prompt, a progress dot) is part of a line: lost, it costs that line, and only
// once however many of the line's parts are lost with it, until a notice has told of it.
TEST_F(LogStream, TheStandardOutputCountsALostPartOfALineAsOneLostLine) {
    const std::string one = "[app] [warn] [logs] 1 line lost while the log could not be written\n";
    const std::string two = "[app] [warn] [logs] 2 lines lost while the log could not be written\n";
    const FragmentCase cases[] = {
        {"a part alone", {{true, "abc"}, {false, "back\n"}}, one + "back\n"},
        {"whole lines and a part", {{true, "one\ntwo"}, {false, "back\n"}}, two + "back\n"},
        {"the start and the end of a line", {{true, "abc"}, {true, "def\n"}, {false, "back\n"}}, one + "back\n"},
        {"the start kept, the rest lost in parts",
         {{false, "abc"}, {true, "def"}, {true, "ghi\n"}, {false, "back\n"}},
         "abc\n" + one + "back\n"},
        {"a line hit again after the notice",
         {{true, "abc"}, {false, "def"}, {true, "ghi"}, {false, "back\n"}},
         one + "def\n" + one + "back\n"},
    };
    for (const auto& c : cases) {
        RefusingBuffer buffer;
        std::streambuf* const standard = std::cout.rdbuf(&buffer);
        logs::attachConsole();
        for (const auto& [refused, text] : c.writes) {
            buffer.refusing = refused;
            std::cout << text << std::flush;
        }
        std::cout.rdbuf(standard);
        logs::CLogRegistry::instance().removeSink(std::cout);
        EXPECT_EQ(buffer.str(), c.expected) << c.name;
    }
}

// A message is built by the thread that writes it: a level set by one thread never applies to another's values, and
// a line is never split by another thread's line.
TEST_F(LogStream, ThreadsBuildTheirMessagesApart) {
    LogCapture capture;
    auto& log = logs::get(logs::App);
    log.setThreshold(logs::Info);
    platform::Thread quiet, loud;
    quiet.start(
        [&] {
            log << logs::Debug << "debug-1 ";
            os::delay(1.0);
            log << "debug-2" << std::endl;
            log << logs::Warn << "warn-1 ";
            os::delay(1.0);
            log << "warn-2" << std::endl;
        },
        {"quiet"});
    loud.start(
        [&] {
            os::delay(0.5);
            log << logs::Error << "error-1" << std::endl;
            os::delay(1.0);
            log << logs::Error << "error-2 ";
        },
        {"loud"});
    ASSERT_TRUE(quiet.join(-1));
    ASSERT_TRUE(loud.join(-1));
    const std::vector<std::string> expected = {"[app] [ERROR] error-1", "[app] [warn] warn-1 warn-2"};
    EXPECT_EQ(capture.lines(), expected);
}

class LogSettings : public kelvo::test::InstallationFixture {};

// The hosts send the standard output and error to "console.txt". An earlier run that a full disk cut within a line
// and that ended before the disk took lines again left it open: this run's first line begins on a line of its own,
// and the other stream, on the same file, adds no empty line after it; a console whose last line is whole gets no
// empty line either.
TEST_F(LogSettings, TheConsoleBeginsOnALineOfItsOwnAfterALineThatAnEarlierRunLeftOpen) {
    for (const auto& [before, after] :
         {std::pair{"[ctrl] ... (proce", "[ctrl] ... (proce\n"}, std::pair{"whole\n", "whole\n"}}) {
        kelvo::test::inFreshProcess([&] {
            put("bin/console.txt", before);
            const int console = ::open("console.txt", O_WRONLY | O_APPEND);
            ASSERT_GE(console, 0);
            std::cout.flush();
            const int out = ::dup(STDOUT_FILENO);
            const int err = ::dup(STDERR_FILENO);
            ::dup2(console, STDOUT_FILENO);
            ::dup2(console, STDERR_FILENO);
            ::close(console);
            logs::attachConsole();
            logs::get(logs::App) << logs::Warn << "first" << std::endl;
            std::cerr << "second" << std::endl;
            logs::get(logs::App) << logs::Warn << "third" << std::endl;
            std::cout.flush();
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            EXPECT_EQ(contentOf("bin/console.txt"),
                      std::string(after) + "[app] [warn] first\nsecond\n[app] [warn] third\n");
        });
    }
}

TEST_F(LogSettings, ReadLevelsTakesLevelNamesInEitherCaseOnly) {
    kernel::mainSettings().parse("[Logs]\nstor = trace\ncan = Trace\ncontr = ERROR\napp = loud\n[Other]\nsim = off\n");
    logs::get(logs::App).setThreshold(logs::Debug);
    logs::readLevels();
    EXPECT_EQ(logs::get(logs::Stor).getThreshold(), logs::Trace);
    EXPECT_EQ(logs::get(logs::Can).getThreshold(), logs::Warn);
    EXPECT_EQ(logs::get(logs::Contr).getThreshold(), logs::Error);
    EXPECT_EQ(logs::get(logs::App).getThreshold(), logs::Debug);
    EXPECT_EQ(logs::get(logs::Sim).getThreshold(), logs::Warn);
}

TEST_F(LogSettings, WriteLevelsWritesEveryCategoryInLowerCase) {
    kernel::mainSettings().parse("");
    logs::get(logs::Stor).setThreshold(logs::Trace);
    logs::get(logs::Bhv).setThreshold(logs::Off);
    logs::writeLevels();
    const auto entries = kernel::mainSettings().entries();
    ASSERT_EQ(entries.size(), 26u);
    for (int c = 0; c < logs::kCategoryCount; ++c) {
        const std::string expected = c == logs::Stor ? "trace" : c == logs::Bhv ? "off" : "warn";
        EXPECT_EQ(kernel::mainSettings().getString("Logs", logs::categoryName(c), "?"), expected);
    }
}

// A "log.log" that an earlier run left within a line (cut by a full disk) goes on on a line of its own.
TEST_F(LogSettings, FileOutputAppendsToLogLogOnce) {
    for (const auto& [before, after] : {std::pair{"before\r\n", "before\r\n"}, std::pair{"(proce", "(proce\r\n"}}) {
        put("bin/log.log", before);
        logs::setFileOutput(true);
        logs::setFileOutput(true);
        EXPECT_TRUE(logs::isFileOutputOn());
        logs::get(logs::Stor) << logs::Warn << "written " << 1 << std::endl;
        logs::get(logs::Stor) << logs::Warn << "written " << 2 << std::endl;
        logs::setFileOutput(false);
        logs::get(logs::Stor) << logs::Warn << "not written" << std::endl;
        logs::setFileOutput(false);
        EXPECT_FALSE(logs::isFileOutputOn());
        EXPECT_EQ(contentOf("bin/log.log"),
                  std::string(after) + "[stor] [warn] written 1\r\n[stor] [warn] written 2\r\n");
    }
}

// The log files deleted from the service menu ("Удал. логи") while the file output writes: what follows goes into a
// "log.log" begun anew, not into the removed file, where no one could read it.
TEST_F(LogSettings, FileOutputGoesOnInANewLogLogWhenItsFileIsRemoved) {
    logs::setFileOutput(true);
    logs::get(logs::Stor) << logs::Warn << "before" << std::endl;
    ASSERT_TRUE(std::filesystem::remove(programDir() / "log.log"));
    logs::get(logs::Stor) << logs::Warn << "after" << std::endl;
    logs::setFileOutput(false);
    EXPECT_EQ(contentOf("bin/log.log"), "[stor] [warn] after\r\n");
}

}  // namespace
