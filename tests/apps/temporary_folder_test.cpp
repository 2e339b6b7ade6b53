// Temporary folders of the hosts and the tests: what a killed run left goes with the next run of its kind, and
// nothing that a live process or a kept home holds.
#include "host/temporary_folder.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "host/installation.h"

namespace host {
namespace {

namespace fs = std::filesystem;

/// The id of a process that has ended.
pid_t endedProcess() {
    // The child leaves by _exit, which skips the exit handlers and buffered output it inherited
    // from the test. The parent must wait for it: until it is reaped, an ended child still holds
    // its id and would look alive to a signal probe.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no set order, so the names are sorted to compare as a list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(HostTemporaryFolders, WhatEndedProcessesLeftGoesAndNothingElse) {
    const fs::path folder = fs::temp_directory_path() / ("kelvo-left-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string dead = std::to_string(endedProcess());
    const std::string own = std::to_string(::getpid());
    // The parent stands for a live process other than the test itself.
    const std::string parent = std::to_string(::getppid());
    // Only the first folder should go. The others carry a live id, no id at all, another kind, or
    // an id with a letter run onto its digits, which must not be taken for the dead one.
    const std::vector<std::string> folders = {"kind-" + dead + "-a1b2c3",   "kind-" + own + "-d4e5f6",
                                              "kind-" + parent + "-g7h8i9", "kind-j0k1l2",
                                              "other-" + dead + "-m3n4o5",  "kind-" + dead + "x-p6q7r8"};
    for (const auto& name : folders) fs::create_directories(folder / name / "bin");
    std::ofstream(folder / ("kind-" + dead + "-a1b2c3") / "bin" / "antizavis") << "left";
    std::ofstream(folder / ("kind-" + dead + "-0.txt")) << "a report";

    // Two entries go: the dead process's folder, although it is not empty, and its report, a plain
    // file.
    EXPECT_EQ(removeLeftByTheDead(folder, "kind"), 2);
    const std::vector<std::string> expected = {"kind-" + dead + "x-p6q7r8", "kind-" + own + "-d4e5f6",
                                               "kind-" + parent + "-g7h8i9", "kind-j0k1l2",
                                               "other-" + dead + "-m3n4o5"};
    // Process ids compare as text here, so 1000 comes before 999 and the order of the expected
    // names varies from run to run.
    auto sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(namesIn(folder), sorted);
    fs::remove_all(folder);

    // This part works in the shared temporary folder, because makeTemporaryFolder is given only
    // the kind.
    const fs::path left = temporaryFolder() / ("kind-" + dead + "-s9t0u1");
    fs::create_directories(left);
    const fs::path made = makeTemporaryFolder("kind");
    EXPECT_FALSE(fs::exists(left)) << "a new folder of the kind clears first";
    EXPECT_TRUE(made.filename().string().starts_with("kind-" + own + "-")) << made;
    fs::remove_all(made);
}

TEST(HostTemporaryFolders, AFreshCopyCarriesItsOwnersIdUntilItIsKept) {
    const std::string prefix = "kelvo-sim-" + std::to_string(::getpid()) + "-";
    auto installation = Installation::freshDemoCopy();
    // A copy of the path, taken before keep(), because home() names the kept place afterwards.
    const fs::path home = installation.home();
    const auto kept = installation.keep();
    ASSERT_TRUE(kept.has_value());
    // The comparison works on the path text alone, so it holds although the old home no longer
    // exists by now.
    EXPECT_TRUE(fs::path(home).lexically_relative(temporaryFolder()).string().starts_with(prefix)) << home;
    // Without a process id in its name, the kept folder does not look like one left by an ended
    // run.
    EXPECT_EQ(kept->filename().string().find(std::to_string(::getpid())), std::string::npos) << *kept;
    EXPECT_EQ(installation.home(), *kept / kHomeInRoot);
    EXPECT_TRUE(fs::is_directory(*kept / kHomeInRoot / "bin"));
    EXPECT_FALSE(fs::exists(home));
    fs::remove_all(*kept);
}

}  // namespace
}  // namespace host
