// The test main's children: a program run directly gives each test of a marked suite a process of its own, keeps the
// filter and the repetition, and fails with a child's failure and its output.
#include "support/own_process.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// The probes run only when a test below asks for them.
KELVO_TEST_IN_OWN_PROCESS(DISABLED_OwnProcessProbe);

namespace {

/// Each probe writes the process it ran in to the file that KELVO_PROBE_LOG names.
void logProcess(const char* name) {
    if (const char* log = std::getenv("KELVO_PROBE_LOG"))
        std::ofstream(log, std::ios::app) << name << ' ' << ::getpid() << '\n';
}

TEST(DISABLED_OwnProcessProbe, First) {
    logProcess("first");
    const char* fault = std::getenv("KELVO_PROBE_FAULT");
    const std::string_view how = fault != nullptr ? fault : "";
    if (!how.empty()) ADD_FAILURE() << "the probe failed as asked";
    if (how == "exit") std::exit(0);  // a failure recorded, then the process leaves with status 0
    if (how == "hang")
        while (true) ::pause();
}

TEST(DISABLED_OwnProcessProbe, Second) {
    logProcess("second");
}

TEST(DISABLED_InThisProcessProbe, Only) {
    logProcess("here");
}

struct ProgramRun {
    int status = -1;
    std::string output;
    std::vector<std::pair<std::string, long>> processes;  // probe, pid, in the order they ran
};

/// This program run directly, as a user runs it, with `flags`, the probes selected by `filter`.
/// `environment`: what the probes are to do ("KELVO_PROBE_FAULT=hang"), set for the program.
ProgramRun runProgram(const std::string& filter, const std::string& flags, const std::string& environment = "") {
    const auto dir = std::filesystem::temp_directory_path();
    const auto log = dir / ("probe-log-" + std::to_string(::getpid()));
    const auto out = dir / ("probe-out-" + std::to_string(::getpid()));
    std::filesystem::remove(log);
    const std::string command = std::string("env -u KELVO_TEST_CHILD KELVO_PROBE_LOG='") + log.string() + "'" + " " +
                                environment + " '" + std::filesystem::read_symlink("/proc/self/exe").string() +
                                "' --gtest_also_run_disabled_tests --gtest_filter='" + filter + "' " + flags + " >'" +
                                out.string() + "' 2>&1";
    ProgramRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ostringstream text;
    text << std::ifstream(out).rdbuf();
    run.output = text.str();
    std::ifstream lines(log);
    std::string name;
    long pid = 0;
    while (lines >> name >> pid) run.processes.emplace_back(name, pid);
    return run;
}

std::set<long> pidsOf(const ProgramRun& run, const std::string& name) {
    std::set<long> pids;
    for (const auto& [probe, pid] : run.processes)
        if (probe == name) pids.insert(pid);
    return pids;
}

TEST(OwnProcess, EachMarkedTestRunsInAProcessOfItsOwnAndTheOthersInTheProgramItself) {
    const ProgramRun run = runProgram("DISABLED_*", "");
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.processes.size(), 3u) << run.output;
    EXPECT_EQ(run.processes[0].first, "here") << "the program's own tests first";
    const std::set<long> all = {run.processes[0].second, run.processes[1].second, run.processes[2].second};
    EXPECT_EQ(all.size(), 3u) << "three processes";
    EXPECT_NE(run.output.find("[       OK ] DISABLED_OwnProcessProbe.First"), std::string::npos) << run.output;
}

TEST(OwnProcess, AChildsFailureFailsTheProgramWithTheChildsOutput) {
    // A failure summed up by the framework, one followed by an exit with status 0, and a child that hangs past its
    // deadline.
    for (const auto& [fault, how] : {std::pair{"fail", ""}, std::pair{"exit", "a failure, then exit status 0"},
                                     std::pair{"hang", "timed out after 0.5 s"}}) {
        SCOPED_TRACE(fault);
        const ProgramRun run = runProgram("DISABLED_OwnProcessProbe.*", "",
                                          std::string("KELVO_TEST_CHILD_DEADLINE=0.5 KELVO_PROBE_FAULT=") + fault);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find("the probe failed as asked"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("[  FAILED  ] DISABLED_OwnProcessProbe.First"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(how), std::string::npos) << run.output;
        EXPECT_EQ(pidsOf(run, "second").size(), 1u) << "the other child still ran";
    }
}

TEST(OwnProcess, ARepeatedRunGivesEachRepetitionAFreshProcessAndTheFilterHolds) {
    const ProgramRun run = runProgram("DISABLED_OwnProcessProbe.*:DISABLED_InThisProcessProbe.*-*.Second",
                                      "--gtest_repeat=2 --gtest_shuffle");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(pidsOf(run, "first").size(), 2u) << run.output;
    EXPECT_EQ(pidsOf(run, "here").size(), 1u) << "both repetitions in the program's own process";
    EXPECT_TRUE(pidsOf(run, "second").empty()) << "filtered out";

    const ProgramRun alone = runProgram("DISABLED_OwnProcessProbe.First", "--gtest_repeat=2");
    ASSERT_EQ(alone.status, 0) << alone.output;
    EXPECT_EQ(pidsOf(alone, "first").size(), 2u) << "a marked test alone, repeated, still gets a process each time";
}

TEST(OwnProcess, ASingleSelectedTestRunsInTheProgramItself) {
    const ProgramRun run = runProgram("DISABLED_OwnProcessProbe.Second:DISABLED_NoSuchProbe.*", "");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("in its own process"), std::string::npos) << run.output;
    EXPECT_EQ(pidsOf(run, "second").size(), 1u);
}

}  // namespace
