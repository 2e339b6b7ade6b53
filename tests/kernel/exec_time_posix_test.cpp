// A counter measured on one thread while another copies and resets the list: every copy is whole. Also run under
// ThreadSanitizer.
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/diagnostics/exec_time.h"
#include "platform/thread.h"

namespace {

TEST(ExecTimeThreads, CopiesNeverShowHalfAMeasurement) {
    constexpr double kEach = 0.25;  // s, exact in binary
    ExecTmCntr counter("busy");
    std::atomic<bool> done{false};
    platform::Thread measurer;
    measurer.start(
        [&] {
            for (int i = 0; i < 20000; ++i) counter.add(kEach);
            done = true;
        },
        {"measurer"});
    int copies = 0;
    while (!done.load()) {
        std::vector<ExecTmCntr::Values> all;
        ExecTmCntrLst::instance().snapshot(all);
        for (const auto& v : all) {
            if (v.name != "busy") continue;
            ASSERT_EQ(v.total, v.calls * kEach);
            ASSERT_EQ(v.last, v.calls > 0 ? kEach : 0.0);
        }
        if (++copies % 100 == 0) ExecTmCntrLst::instance().resetAll();
    }
    ASSERT_TRUE(measurer.join(-1));
}

}  // namespace
