// File times against the real calendar: simulated time keeps a fixed date that files on the disk do not share.
#include <gtest/gtest.h>

#include "kernel/files/file_utils.h"
#include "platform/files.h"
#include "support/fixture.h"

namespace {

using FileUtilsPosix = kelvo::test::Fixture;

TEST_F(FileUtilsPosix, ListedFileTimesAreLocalTimes) {
    ASSERT_TRUE(platform::fs::writeFileAtomic("now", ""));
    const auto local = platform::localTime();
    std::vector<os::FileInfo> infos;
    os::findFiles(infos, "now");
    ASSERT_EQ(infos.size(), 1u);
    const auto& t = infos[0].time();
    // Within the same minute as the local clock (the test may straddle one).
    const int listed = t.hour * 60 + t.minute, now = local.hour * 60 + local.minute;
    EXPECT_EQ(t.year, local.year);
    EXPECT_EQ(t.month, local.month);
    EXPECT_LE(std::abs(listed - now) % (24 * 60 - 1), 1) << os::fileTimeToString(t);
    EXPECT_EQ(t.dayOfWeek, local.dayOfWeek);
}

}  // namespace
