// Real threads writing one category at once, each at its own level: every line comes out whole, with its own
// thread's header. Also run under ThreadSanitizer.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "platform/thread.h"

namespace {

// Three of the four threads write at or above the threshold, so 3 * 300 = 900 whole lines are
// expected.
TEST(LogStreamThreads, ConcurrentMessagesStayWhole) {
    constexpr int kThreads = 4;
    constexpr int kMessages = 300;
    const logs::Level levels[kThreads] = {logs::Debug, logs::Warn, logs::Error, logs::Fatal};
    kelvo::test::LogCapture capture;
    auto& log = logs::get(logs::Rt);
    // Set before the threads start; it drops the Debug lines of thread 0.
    log.setThreshold(logs::Warn);

    std::vector<std::unique_ptr<platform::Thread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(std::make_unique<platform::Thread>());
        threads.back()->start(
            [&log, t, level = levels[t]] {
                // The level goes in front of each message because a finished message puts the next
                // one back at Info.
                for (int i = 0; i < kMessages; ++i)
                    log << level << "thread " << t << " message " << i << " end" << std::endl;
            },
            {"writer" + std::to_string(t)});
    }
    // The captured text is read only after the writers have ended.
    for (auto& thread : threads) ASSERT_TRUE(thread->join(-1));

    // The header of thread 0 stays empty and unused, as the loop below starts at 1.
    const char* headers[kThreads] = {"", "[rt] [warn] ", "[rt] [ERROR] ", "[rt] [*** FATAL ***] "};
    std::set<std::string> expected;
    for (int t = 1; t < kThreads; ++t)
        for (int i = 0; i < kMessages; ++i)
            expected.insert(std::string(headers[t]) + "thread " + std::to_string(t) + " message " + std::to_string(i) +
                            " end");
    const auto lines = capture.lines();
    // A set hides repeated lines, so the count is compared too: a line written twice would pass
    // the next check alone.
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
}

}  // namespace
