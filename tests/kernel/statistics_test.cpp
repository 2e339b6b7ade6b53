/*
 * Checks counters held by name, first in CStatistics, where groups must be registered before use,
 * then in a single CCounters set. Reading an unknown counter gives 0 and must not create it, which
 * the tests confirm through an empty group and an empty print.
 */
#include "kernel/util/statistics.h"

#include <sstream>

#include <gtest/gtest.h>

#include "kernel/error.h"
#include "kernel/util/cp1251.h"

namespace {

TEST(Statistics, CountsInRegisteredGroupsOnly) {
    CStatistics s("modem");
    s.addGroup("general", 1, 0x80);
    s.addGroup("events", 3, 0x40);
    s.addGroup("errors", 5, 0x40);
    s.count("general", "sent");
    s.count("general", "sent", 4);
    s.set("errors", "crc", 9);
    EXPECT_EQ(s.get("general", "sent"), 5);
    EXPECT_EQ(s.get("events", "none"), 0);
    EXPECT_TRUE(s.group("events").counters.empty());  // reading created nothing
    try {
        s.count("unknown", "sent");
        FAIL() << "no exception";
    } catch (const kernel::Error& e) {
        EXPECT_STREQ(e.what(), "Invalid statistic group name");
    }
    EXPECT_THROW(s.get("unknown", "x"), kernel::Error);
    EXPECT_THROW(s.set("unknown", "x", 1), kernel::Error);
    // reset zeroes the values but keeps the groups, so counting goes on without registering them
    // again.
    s.reset();
    EXPECT_EQ(s.get("general", "sent"), 0);
    s.count("general", "sent", 3);
    EXPECT_EQ(s.get("general", "sent"), 3);
    EXPECT_EQ(s.groupsInOrder(), (std::vector<std::string>{"general", "events", "errors"}));
    EXPECT_EQ(s.group("general").modes, 0x80);
    // The new group is listed ahead of "general", which held order 1 before.
    s.addGroup("late", 1, 0x80);  // takes over order 1
    EXPECT_EQ(s.groupsInOrder().front(), "late");
}

TEST(Counters, RedirectionsResetAndPrint) {
    CCounters c("КСЛ"_cp);
    const std::string attempts("попыток   "_cp), inRadio("посл. в радио"_cp);
    EXPECT_EQ(c.get("never"), 0);
    std::ostringstream empty;
    c.print(empty);
    EXPECT_EQ(empty.str(), "");  // reading created nothing
    c.add(inRadio, 6);
    // From here a get of attempts returns the value of inRadio.
    c.redirect(attempts, inRadio);
    EXPECT_EQ(c.get(attempts), 6);
    // The sum is 6 read from inRadio plus 1, stored as 7 under attempts. get still follows the
    // redirection and returns 6, while print shows the stored 7.
    c.add(attempts, 1);  // reads through the redirection, stores under its own name
    c.set("b", 2);
    EXPECT_EQ(c.get(attempts), 6);
    std::ostringstream out;
    out << c;
    EXPECT_EQ(out.str(), "b: 2\n" + attempts + ": 7\n" + inRadio + ": 6\n");
    c.reset();
    std::ostringstream zeros;
    c.print(zeros);
    EXPECT_EQ(zeros.str(), "b: 0\n" + attempts + ": 0\n" + inRadio + ": 0\n");
    EXPECT_EQ(c.getTitle(), "КСЛ"_cp);
}

}  // namespace
