// What a system of two saw of the other, as the summary prints it.
#include "host/link_log.h"

#include <cmath>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

namespace host {
namespace {

// Returns the whole summary as one string, so the tests below pin its line order, number formats
// and final newline as well as its values.
std::string printed(const LinkLog& log) {
    std::ostringstream out;
    log.print(out);
    return out.str();
}

TEST(LinkLog, TheWorkModeAndTheRouteLoadWithTheTimesTheyFirstShowed) {
    LinkLog log;
    log.add(600.0, {});
    EXPECT_TRUE(log.empty()) << "nothing seen of a partner";
    // The first flag set starts the work mode at 610.5 s; the empty text adds nothing to the route
    // load line.
    log.add(610.5, {true, "", std::nullopt, std::nullopt});
    log.add(620.0, {true, "СРАВН.МАРШР.", std::nullopt, std::nullopt});
    log.add(621.0, {true, "СИНХ.БАЗЫ 0%", std::nullopt, std::nullopt});
    // The same text again must not add an entry: the summary keeps 0% once, at 621.0 s.
    log.add(622.0, {true, "СИНХ.БАЗЫ 0%", std::nullopt, std::nullopt});
    log.add(625.0, {true, "СИНХ.БАЗЫ 100%", std::nullopt, std::nullopt});
    // An empty text after a shown one ends the route load, hence "ended at 630.0 s".
    log.add(630.0, {true, "", std::nullopt, std::nullopt});
    log.add(700.0, {false, "", std::nullopt, std::nullopt});
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(printed(log),
              "work mode of the connection from program time 610.5 s\n"
              "work mode of the connection left at program time 700.0 s\n"
              "route load: СРАВН.МАРШР. at 620.0 s, СИНХ.БАЗЫ 0% at 621.0 s, СИНХ.БАЗЫ 100% at 625.0 s, ended at "
              "630.0 s\n");
}

TEST(LinkLog, TheGapWhileThePartnersDataWereRecentItsUnknownPositionAside) {
    constexpr double kUnknown = std::numeric_limits<double>::infinity();
    LinkLog log;
    // Infinity is not a gap: the printed span starts at 601.0 s, though the work mode starts here.
    log.add(600.0, {true, "", kUnknown, std::nullopt});
    log.add(601.0, {true, "", 0.0, std::nullopt});
    log.add(602.0, {true, "", 967.4, std::nullopt});
    log.add(603.0, {true, "", 500.0, std::nullopt});
    log.add(604.0, {true, "", 1200.0, std::nullopt});
    // With no gap given, the span closes at the last one, 604.0 s.
    log.add(605.0, {false, "", std::nullopt, std::nullopt});
    EXPECT_EQ(printed(log),
              "work mode of the connection from program time 600.0 s\n"
              "work mode of the connection left at program time 605.0 s\n"
              "gap to the train ahead (while its data were recent, 601.0 s to 604.0 s): 0 m at first, 1200 m at "
              "last, 0 m the least at 601.0 s\n");
}

}  // namespace
}  // namespace host
