// The main settings are changed and read by several threads while another saves them; also run under
// ThreadSanitizer.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/settings/ini_file.h"
#include "platform/thread.h"
#include "support/installation.h"

namespace {

class IniFileThreads : public kelvo::test::InstallationFixture {};

// Each setter writes its own section, so the final values do not depend on how the threads
// interleave; the table and the saving are what they share.
TEST_F(IniFileThreads, SavesWhileOthersSetAndGet) {
    constexpr int kSetters = 3;
    constexpr int kChanges = 200;
    CIniFile ini("_param.swp");
    std::atomic<bool> done{false};
    std::atomic<int> failedSaves{0};
    platform::Thread saver;
    saver.start(
        [&] {
            while (!done.load())
                if (!ini.save()) ++failedSaves;
        },
        {"saver"});
    std::vector<std::unique_ptr<platform::Thread>> setters;
    for (int t = 0; t < kSetters; ++t) {
        setters.push_back(std::make_unique<platform::Thread>());
        // The number t is captured by value because the loop changes it while the thread runs; ini
        // outlives the threads, which are joined below.
        setters.back()->start(
            [&ini, t] {
                const std::string section = "S" + std::to_string(t);
                for (int i = 0; i < kChanges; ++i) {
                    ini.setInt(section, "k" + std::to_string(i % 10), i);
                    (void)ini.getInt(section, "k0", 0);
                }
            },
            {"setter" + std::to_string(t)});
    }
    for (auto& s : setters) ASSERT_TRUE(s->join(-1));
    // Set after the setters have ended, so that saving goes on alongside all their changes.
    done = true;
    ASSERT_TRUE(saver.join(-1));
    // Earlier saves may have caught the table half changed; this one holds the final values.
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(failedSaves.load(), 0);

    CIniFile back("_param.swp");
    // Saves alternate between two copies, so the reader has to be told which one was written last.
    back.setCopy(ini.getCopy());
    back.read();
    EXPECT_EQ(back.entries().size(), std::size_t{kSetters * 10});
    // Key k9 is last set at i = 199, which is kChanges - 1.
    for (int t = 0; t < kSetters; ++t) EXPECT_EQ(back.getInt("S" + std::to_string(t), "k9", -1), kChanges - 1);
}

}  // namespace
