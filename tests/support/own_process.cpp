#include "support/own_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files.h"

extern char** environ;

namespace kelvo::test {
namespace {

/// Set in a child: it runs what it is given in itself.
constexpr const char* kChild = "KELVO_TEST_CHILD";
/// A child's deadline in seconds, in place of the default.
constexpr const char* kDeadline = "KELVO_TEST_CHILD_DEADLINE";

std::set<std::string>& markedSuites() {
    static std::set<std::string> suites;
    return suites;
}

/// The fixture's name without what a parameterised ("Prefix/Suite") or typed ("Suite/0") instance adds.
bool isMarked(std::string_view suite) {
    for (const auto& marked : markedSuites()) {
        if (suite == marked) return true;
        if (suite.size() > marked.size() && suite.ends_with(marked) && suite[suite.size() - marked.size() - 1] == '/')
            return true;
        if (suite.size() > marked.size() && suite.starts_with(marked) && suite[marked.size()] == '/') return true;
    }
    return false;
}

bool matchesAny(std::string_view patterns, std::string_view name) {
    while (true) {
        const std::size_t end = std::min(patterns.find(':'), patterns.size());
        if (platform::fs::wildcardMatches(patterns.substr(0, end), name, platform::fs::LetterCase::Exact)) return true;
        if (end == patterns.size()) return false;
        patterns.remove_prefix(end + 1);
    }
}

/// "POSITIVE-NEGATIVE", each a list of patterns separated by ':'; an empty positive part selects every test.
bool matchesFilter(const std::string& filter, const std::string& name) {
    const std::size_t dash = filter.find('-');
    const std::string_view whole = filter;
    const std::string_view positive = whole.substr(0, std::min(dash, whole.size()));
    if (!positive.empty() && !matchesAny(positive, name)) return false;
    return dash == std::string::npos || !matchesAny(whole.substr(dash + 1), name);
}

struct Selection {
    std::vector<std::string> inThisProcess;
    std::vector<std::string> inTheirOwn;
};

Selection selectedTests() {
    Selection selection;
    const auto& unit = *testing::UnitTest::GetInstance();
    const std::string filter = GTEST_FLAG_GET(filter);
    const bool disabledToo = GTEST_FLAG_GET(also_run_disabled_tests);
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const auto& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const auto& test = *suite.GetTestInfo(j);
            const std::string name = std::string(suite.name()) + "." + test.name();
            const bool disabled = std::string_view(suite.name()).starts_with("DISABLED_") ||
                                  std::string_view(test.name()).starts_with("DISABLED_");
            if ((disabled && !disabledToo) || !matchesFilter(filter, name)) continue;
            (isMarked(suite.name()) ? selection.inTheirOwn : selection.inThisProcess).push_back(name);
        }
    }
    return selection;
}

/// The filter of this process's own run: the one given, less the tests that run in their own processes.
std::string withoutTests(const std::string& filter, const std::vector<std::string>& tests) {
    std::string result = filter;
    result += filter.find('-') == std::string::npos ? "-" : ":";
    for (std::size_t i = 0; i < tests.size(); ++i) result += (i == 0 ? "" : ":") + tests[i];
    return result;
}

/// A child's report file beside the one given: "xml:out.xml" gives "xml:out-Suite.Name.xml"; a folder ("xml:out/")
/// takes a file of a new name for each process by itself.
std::string childOutput(const std::string& output, const std::string& test) {
    if (output.empty() || output.ends_with('/')) return output;
    const std::size_t colon = output.find(':');
    if (colon == std::string::npos) return output;
    std::filesystem::path file = output.substr(colon + 1);
    std::string name = test;
    std::replace(name.begin(), name.end(), '/', '_');
    file.replace_filename(file.stem().string() + "-" + name + file.extension().string());
    return output.substr(0, colon + 1) + file.string();
}

struct ChildEnd {
    bool passed = false;
    bool skipped = false;
    std::string how;  // how it ended when it did not pass
};

/// How long a child may run: KELVO_TEST_CHILD_DEADLINE in seconds, else ten minutes, several times the slowest
/// marked test even under the sanitizers, so that only a hung child meets it.
std::chrono::duration<double> childDeadline() {
    if (const char* seconds = std::getenv(kDeadline)) {
        char* end = nullptr;
        const double value = std::strtod(seconds, &end);
        if (end != seconds && value > 0) return std::chrono::duration<double>(value);
    }
    return std::chrono::minutes(10);
}

/// Waits for the child `pid` to end, at most until its deadline; a child past it is killed.
/// @return whether it ended in time; its status in `status`
bool waitUntilDeadline(pid_t pid, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + childDeadline();
    auto pause = std::chrono::milliseconds(1);
    while (true) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

/// Whether the framework recorded a failure in `output`: a "[  FAILED  ]" line, or a failure's "file:line: Failure"
/// line from a test that left its process before the framework could sum it up.
bool holdsAFailure(const std::string& output) {
    if (output.find("[  FAILED  ]") != std::string::npos) return true;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.ends_with(": Failure")) return true;
    return false;
}

ChildEnd endOf(int status, bool timedOut, const std::string& output) {
    ChildEnd end;
    if (timedOut) {
        std::ostringstream how;
        how << "timed out after " << childDeadline().count() << " s";
        end.how = how.str();
    } else if (WIFSIGNALED(status)) {
        end.how = "killed by signal " + std::to_string(WTERMSIG(status));
    } else if (WEXITSTATUS(status) != 0) {
        end.how = "exit status " + std::to_string(WEXITSTATUS(status));
    } else if (output.find("[  SKIPPED ] 1 test") != std::string::npos) {
        end.passed = end.skipped = true;
    } else if (output.find("[  PASSED  ] 1 test.") != std::string::npos) {
        end.passed = true;
    } else if (holdsAFailure(output)) {
        end.how = "a failure, then exit status 0";
    } else if (output.find("[ RUN      ]") != std::string::npos) {
        end.passed = true;  // a test that ends its process with status 0 passes, as a test of its own does in CTest
    } else {
        end.how = "it ran no test";
    }
    return end;
}

std::string contentOf(const std::filesystem::path& file) {
    std::ostringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}

/// Runs `test` in a child with the program's flags, the filter, repetition, shuffling and report file its own.
/// @return whether it passed
ChildEnd runChild(const std::vector<std::string>& arguments, const std::string& test) {
    std::vector<std::string> args = arguments;
    args.push_back("--gtest_filter=" + test);
    args.push_back("--gtest_repeat=1");
    args.push_back("--gtest_shuffle=0");
    args.push_back("--gtest_output=" + childOutput(GTEST_FLAG_GET(output), test));
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const auto log = std::filesystem::temp_directory_path() / ("own-process-" + std::to_string(::getpid()) + ".txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {false, false, "could not start: " + std::string(std::strerror(spawned))};
    int status = 0;
    const bool timedOut = !waitUntilDeadline(pid, status);
    const std::string output = contentOf(log);
    std::filesystem::remove(log);
    ChildEnd end = endOf(status, timedOut, output);
    if (!end.passed) std::cout << output;
    return end;
}

/// The tests of `tests` in children, as often as the program repeats and in an order of its seed when it shuffles.
/// @return the number that failed
int runChildren(const std::vector<std::string>& arguments, std::vector<std::string> tests) {
    ::setenv(kChild, "1", 1);
    const int repeat = GTEST_FLAG_GET(repeat);
    int seed = GTEST_FLAG_GET(random_seed);
    if (seed == 0) seed = testing::UnitTest::GetInstance()->random_seed();
    if (seed == 0) seed = static_cast<int>(std::chrono::system_clock::now().time_since_epoch().count() % 99999) + 1;
    std::vector<std::string> failed;
    for (int iteration = 0; repeat < 0 || iteration < repeat; ++iteration) {
        if (GTEST_FLAG_GET(shuffle)) {
            std::shuffle(tests.begin(), tests.end(), std::mt19937(static_cast<unsigned>(seed + iteration)));
            std::cout << "Note: Randomizing the tests in their own processes' order with a seed of " << seed + iteration
                      << " .\n";
        }
        std::cout << "[----------] " << tests.size() << " tests, each in a process of its own\n" << std::flush;
        for (const auto& test : tests) {
            std::cout << "[ RUN      ] " << test << "\n" << std::flush;
            const auto start = std::chrono::steady_clock::now();
            const ChildEnd end = runChild(arguments, test);
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (!end.passed) {
                failed.push_back(test);
                std::cout << "[  FAILED  ] " << test << " (" << ms << " ms in its own process: " << end.how << ")\n";
            } else {
                std::cout << (end.skipped ? "[  SKIPPED ] " : "[       OK ] ") << test << " (" << ms
                          << " ms in its own process)\n";
            }
            std::cout << std::flush;
            if (!failed.empty() && GTEST_FLAG_GET(fail_fast)) break;
        }
    }
    std::cout << "[==========] " << tests.size() << " tests in processes of their own";
    if (failed.empty()) {
        std::cout << ": all passed\n";
    } else {
        std::cout << ", " << failed.size() << " failed:\n";
        for (const auto& test : failed) std::cout << "[  FAILED  ] " << test << "\n";
    }
    std::cout << std::flush;
    return static_cast<int>(failed.size());
}

bool runsAsItIs(const std::vector<std::string>& arguments) {
    if (std::getenv(kChild) != nullptr || GTEST_FLAG_GET(list_tests)) return true;
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& a) { return a.starts_with("--gtest_internal_run_death_test"); });
}

}  // namespace

bool runsInOwnProcess(const char* suite) {
    markedSuites().insert(suite);
    return true;
}

/// Beyond what the header says: one marked test repeated also runs in children, one for each repetition; a child
/// that records a failure fails whatever its exit status, and one past its deadline is killed and fails.
int runAllTests(const std::vector<std::string>& arguments) {
    if (runsAsItIs(arguments)) return RUN_ALL_TESTS();
    const Selection selection = selectedTests();
    const std::size_t total = selection.inThisProcess.size() + selection.inTheirOwn.size();
    // One test alone runs in this process, unless it is marked and repeats: each repetition needs a fresh process.
    if (selection.inTheirOwn.empty() || (total <= 1 && GTEST_FLAG_GET(repeat) == 1)) return RUN_ALL_TESTS();
    int status = 0;
    if (!selection.inThisProcess.empty()) {
        GTEST_FLAG_SET(filter, withoutTests(GTEST_FLAG_GET(filter), selection.inTheirOwn));
        status = RUN_ALL_TESTS();
    }
    std::cout << "\n";
    const int failed = runChildren(arguments, selection.inTheirOwn);
    return status != 0 || failed != 0 ? 1 : 0;
}

}  // namespace kelvo::test
