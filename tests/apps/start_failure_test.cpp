// A host follows the system's console as it grows and finds why the start or the route load failed, in the
// system's own error lines, from where the file stood when the host began.
#include "host/start_failure.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

namespace host {
namespace {

namespace fs = std::filesystem;

// The fixture puts a fatal line from an earlier run into the console before a test begins, so a
// watch that reported old content would fail at its first look. The process id in the file name
// keeps test processes that run at once apart.
class Console : public ::testing::Test {
protected:
    void SetUp() override {
        _file = fs::temp_directory_path() / ("kelvo-console-" + std::to_string(::getpid()) + ".txt");
        write("[app] [*** FATAL ***] EXCEPTION: CSysmProcess: an earlier run's failure\n");
    }
    void TearDown() override { fs::remove(_file); }
    // Appends, and creates the file if it is missing. The stream is a temporary, so it closes at
    // the end of the statement and the text is in the file before the next look. Binary mode keeps
    // line ends and code page bytes as given.
    void write(const std::string& text) { std::ofstream(_file, std::ios::binary | std::ios::app) << text; }

    fs::path _file;
};

TEST_F(Console, AFailedStartIsFoundWithTheErrorLinesBeforeItOnceEach) {
    ConsoleWatch watch(_file);
    EXPECT_FALSE(watch.look()) << "the earlier run's lines are not this run's";
    write("[sim] [warn] no gps data...\n[sim] [ERROR] driver layer: cant open dictionary file\n");
    // Repeats the error line of the write above, which must be reported once, and stops in the
    // middle of a fatal line. The next write supplies the rest, so the watch has to join the two
    // pieces.
    write("[sim] [ERROR] driver layer: cant open dictionary file\n[app] [*** FATAL ***] EXCEPTION: CSysm");
    EXPECT_FALSE(watch.look()) << "a line not yet ended";
    write("Process: EdriverInitFail\r\n[app] [*** FATAL ***]  !!!!  INIT FAIL\n");
    const auto& failure = watch.look();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, StartFailure::Kind::Start);
    // The warning is left out, the carriage return before the line end is gone, and the INIT FAIL
    // line after the first fatal line is not added.
    EXPECT_EQ(failure->lines, (std::vector<std::string>{"[sim] [ERROR] driver layer: cant open dictionary file",
                                                        "[app] [*** FATAL ***] EXCEPTION: CSysmProcess: "
                                                        "EdriverInitFail"}));
    EXPECT_NE(likelyCause(*failure).find("tovuicts"), std::string::npos);
}

// The cab's watch begins before the system opens its console: the file that comes later is read from its start.
TEST_F(Console, AConsoleThatAppearsAfterTheWatchBeganIsReadWhole) {
    fs::remove(_file);
    // With no file there is nothing earlier to skip, so a fatal line written later counts from the
    // file's first byte.
    ConsoleWatch watch(_file);
    EXPECT_FALSE(watch.look()) << "no file yet";
    write("[app] [*** FATAL ***]  !!!!  INIT FAIL\n");
    const auto& failure = watch.look();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, StartFailure::Kind::Start);
}

TEST_F(Console, AFailedRouteLoadInCodePage1251IsReadAsUtf8) {
    ConsoleWatch watch(_file);
    // "loading storage FAIL: ошибка CRC в БД" as the system writes it
    write(
        "[app] [*** FATAL ***] (loadwizard): (LoadStorProc): loading storage FAIL: \xEE\xF8\xE8\xE1\xEA\xE0 CRC \xE2 "
        "\xC1\xC4\n");
    const auto& failure = watch.look();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, StartFailure::Kind::RouteLoad);
    // Must stop the test on a mismatch, since the next check indexes the first line.
    ASSERT_EQ(failure->lines.size(), 1u);
    // This literal is UTF-8 with two bytes to a Cyrillic letter: the first word takes twelve bytes
    // here and six in the console, so the search succeeds only on converted text.
    EXPECT_NE(failure->lines[0].find("ошибка CRC в БД"), std::string::npos);
    EXPECT_EQ(describe(failure->kind), "the route did not load");
}

TEST(StartFailureReport, NamesTheCauseAndTheSystemsLogWhenItKeepsOne) {
    const fs::path folder = fs::temp_directory_path() / ("kelvo-start-failure-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const StartFailure failure{StartFailure::Kind::RouteLoad,
                               {"[app] [*** FATAL ***] loading storage FAIL: NOT find id schedule!!!"}};
    // Each call prints into a fresh stream, so the second report holds nothing of the first. The
    // console path is only named: the test never creates that file.
    const auto report = [&] {
        std::ostringstream out;
        printStartFailure(out, "kelvo-sim", failure, folder / "console.txt");
        return out.str();
    };
    const std::string without = report();
    EXPECT_NE(without.find("kelvo-sim: the route did not load; its console "), std::string::npos);
    EXPECT_NE(without.find("  likely cause: the route has no timetable"), std::string::npos);
    EXPECT_EQ(without.find("log.log"), std::string::npos) << "no log is named when the system keeps none";
    // The log beside the console path is the only thing that changes between the two reports.
    std::ofstream(folder / "log.log") << "[app] Step 1\n";
    EXPECT_NE(report().find("  its log " + (folder / "log.log").string() + " holds the whole run\n"),
              std::string::npos);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace host
