// The fault campaign's schedules: a kind that came later is drawn from a stream of its own, so that what a seed drew
// before stays as it was, and its trip can still be replayed as the seed's test.
#include "host/fault_schedule.h"

#include <algorithm>
#include <fmt/format.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace host::faults {
namespace {

bool isLaterKind(const Fault& f) {
    return f.kind == Kind::LinkCorrupt || f.kind == Kind::LinkDuplicate || f.kind == Kind::LinkReorder ||
           f.kind == Kind::TailModemTruncated || f.kind == Kind::TimeJump;
}

std::vector<std::string> earlierKinds(const std::vector<Fault>& faults) {
    std::vector<std::string> texts;
    for (const auto& f : faults)
        if (!isLaterKind(f)) texts.push_back(fmt::format("{:.1f} {}", f.at, describe(f)));
    return texts;
}

TEST(FaultSchedule, TheKindsThatCameLaterLeaveASeedsEarlierDrawsAsTheyWere) {
    // Seed 26 and the pair's seed 1 as they were drawn before the later kinds came.
    EXPECT_EQ(earlierKinds(drawSchedule(26)), (std::vector<std::string>{
                                                  "157.5 power cut",
                                                  "159.8 power cut at the next file write",
                                                  "776.4 CAN: the KLUB-U late by 0.2 s for 21.9 s",
                                                  "1101.7 CAN: 16 garbage frames from the ground modem",
                                                  "1176.3 CAN: the KLUB-U silent for 25.2 s",
                                                  "1564.1 CAN: the control system silent for 50.5 s",
                                                  "1743.9 key 6",
                                              }));
    EXPECT_EQ(earlierKinds(drawLinkSchedule(1)), (std::vector<std::string>{
                                                     "229.2 link: cut both ways for 262.8 s",
                                                     "1330.8 link: cut both ways for 67.0 s",
                                                 }));
}

TEST(FaultSchedule, TheLaterKindsComeInTheirShareOfTheSeeds) {
    int jumps = 0, datagrams = 0, truncated = 0;
    constexpr int kSeeds = 300;
    for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
        const auto one = drawSchedule(seed, true);
        const auto pair = drawLinkSchedule(seed);
        jumps += static_cast<int>(std::ranges::count(one, Kind::TimeJump, &Fault::kind));
        truncated += static_cast<int>(std::ranges::count(one, Kind::TailModemTruncated, &Fault::kind));
        datagrams += static_cast<int>(std::ranges::count_if(pair, isLaterKind)) -
                     static_cast<int>(std::ranges::count(pair, Kind::TimeJump, &Fault::kind));
        for (const auto& f : pair)
            if (isLaterKind(f) && f.kind != Kind::TimeJump) {
                EXPECT_GE(f.lossPercent, 10.0);
                EXPECT_LE(f.lossPercent, 50.0);
            }
        // The storage faults follow the others: each part in the order its faults come.
        const auto storage = one.begin() + static_cast<std::ptrdiff_t>(storageFaultsFrom(one));
        EXPECT_TRUE(std::ranges::is_sorted(one.begin(), storage, {}, &Fault::at)) << seed;
        EXPECT_TRUE(std::ranges::is_sorted(storage, one.end(), {}, &Fault::at)) << seed;
    }
    // One trip in three jumps its time of day; each trip with the tail unit meets its frames cut short; a pair trip
    // has 0 to 2 datagram faults, one on the average.
    EXPECT_NEAR(jumps, kSeeds / 3, kSeeds / 10);
    EXPECT_EQ(truncated, kSeeds);
    EXPECT_NEAR(datagrams, kSeeds, kSeeds / 5);
}

}  // namespace
}  // namespace host::faults
