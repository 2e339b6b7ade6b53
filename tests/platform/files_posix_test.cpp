// A write that the disk refuses half-way: the atomic replacement must leave the old file whole.
#include <filesystem>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files.h"

namespace platform::fs {
namespace {

TEST(PlatformFilesOnDisk, AWriteCutShortKeepsTheOldFileAndLeavesNoTemporary) {
    const auto dir = std::filesystem::path(testing::TempDir()) / ("kelvo-full-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string target = (dir / "_param.swp").string();
    ASSERT_TRUE(writeFileAtomic(target, "old settings"));

    // The file-size limit makes the kernel refuse bytes past 1000, as a full disk would.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = writeFileAtomic(target, std::string(5000, 'n'));
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(target), "old settings");
    EXPECT_EQ(list(dir.string(), "*"), std::vector<std::string>{"_param.swp"});
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform::fs
