// The brake command as the host hands it over: a 32-bit kind and four doubles, 40 bytes, a service braking to a
// stop at coordinate 0 by default.
#include <gtest/gtest.h>

#include "facades/brake.h"

namespace {

TEST(BrakeCommand, DefaultIsAServiceBrakingToAStopAtZeroAndTheHostsLayoutHolds) {
    const brake::command command;
    EXPECT_EQ(command.kind, brake::command::Service);
    EXPECT_EQ(command.v, 0.0);
    EXPECT_EQ(command.x, 0.0);
    EXPECT_EQ(command.vStart, 0.0);
    EXPECT_EQ(command.vEnd, 0.0);
    EXPECT_EQ(sizeof(brake::command), 40u);
    EXPECT_EQ(offsetof(brake::command, v), 8u);
    EXPECT_EQ(offsetof(brake::command, vEnd), 32u);
}

}  // namespace
