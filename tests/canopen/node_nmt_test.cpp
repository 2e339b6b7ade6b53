// Network management: the own state's way up, NMT commands, guarding, heartbeats, monitored nodes, the boot master,
// and the SYNC statistics.
#include <gtest/gtest.h>

#include "canopen/node/cano_nmt.h"
#include "canopen/node/cano_stack.h"
#include "canopen/node/cano_sync.h"
#include "canopen/node_fixture.h"

namespace canopen {
namespace {

using test::nodeBasics;

// These are the stack's own state numbers, not the codes on the wire: operational is 6 here but
// 0x05 in a heartbeat, stopped 5 but 0x04, and pre-operational 7 but 0x7F.
constexpr std::uint32_t kBootup = 0, kInitializing = 1, kStopped = 5, kOperational = 6, kPreOperational = 7;

const std::string kTwoNodes = test::nodeList({{5, "brake unit"}, {7, "io unit"}});

// Only the bytes within the frame's length are compared; the rest of its data array carries no
// meaning.
std::vector<std::uint8_t> dataOf(const CanObj& frame) {
    return {frame.candata.data, frame.candata.data + frame.candata.len};
}

class Nmt : public test::NodeFixture {};

TEST_F(Nmt, MonitoredNodesComeFromObject1020InItsOrder) {
    make(nodeBasics(3, kTwoNodes), NodeConfig{});
    const std::vector<NmtNodeRecord> nodes = stack().nmt().copyNodes();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].nodeId, 5u);
    EXPECT_EQ(nodes[0].name, "brake unit");
    EXPECT_EQ(nodes[1].nodeId, 7u);
    // State 8 belongs to a monitored node that has not been heard yet, and 9 to a node that is not
    // in the list at all.
    EXPECT_EQ(stack().nmt().nodeState(5), 8u);
    EXPECT_EQ(stack().nmt().nodeState(6), 9u);
    EXPECT_EQ(driver->getNodeState(6), 9u);
}

TEST_F(Nmt, AnAutoOperationalNodeBootsUpOnceAndBeatsItsState) {
    make(nodeBasics(), test::heartbeatNode());
    driver->start();
    os::delay(0.01);
    EXPECT_EQ(stack().state(), kOperational);
    const auto own = can->sentOn(0x703);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(dataOf(own[0]), std::vector<std::uint8_t>{0x00}) << "boot-up first";
    os::delay(1.0);
    const auto beats = can->sentOn(0x703);
    // In a good second at 100 ms the boot-up message and at least nine beats must have been sent.
    // The loop starts at 1 to pass over the boot-up.
    ASSERT_GE(beats.size(), 10u);
    for (std::size_t i = 1; i < beats.size(); ++i) EXPECT_EQ(dataOf(beats[i]), std::vector<std::uint8_t>{0x05});
    // Without nmtSlave, commands are not obeyed.
    can->receive(0x000, {0x02, 0x00});
    EXPECT_EQ(stack().state(), kOperational);
}

TEST_F(Nmt, HeartbeatCodesFollowTheOwnState) {
    NodeConfig config = test::heartbeatNode();
    // Without the automatic step to operational the node does not leave the states that the test
    // stores.
    config.autoOperational = false;
    make(nodeBasics(), config);
    driver->start();
    for (const auto& [state, code] : {std::pair{kOperational, 0x05}, {kStopped, 0x04}, {kPreOperational, 0x7F}}) {
        stack().storeState(state);
        // The wait is longer than the 100 ms period, so a beat with the old state has passed
        // before the record is cleared. The next 100 ms then hold exactly one beat.
        os::delay(0.15);
        can->clear();
        os::delay(0.1);
        const auto beats = can->sentOn(0x703);
        ASSERT_EQ(beats.size(), 1u) << "state " << state;
        EXPECT_EQ(beats[0].candata.data[0], code) << "state " << state;
    }
    stack().storeState(kBootup);
    can->clear();
    // Three periods go by without a heartbeat, since the boot-up state has none to send.
    os::delay(0.3);
    EXPECT_TRUE(can->sentOn(0x703).empty());
}

TEST_F(Nmt, AnNmtSlaveObeysCommandsForItselfAndForAll) {
    NodeConfig config;
    config.nmtSlave = true;
    config.guardSlave = true;
    make(nodeBasics(5), config);
    driver->start();
    // The node comes up by itself only as far as pre-operational; from there it waits for a
    // command.
    os::delay(0.7);
    ASSERT_EQ(stack().state(), kPreOperational);
    EXPECT_EQ(can->sentOn(0x705).size(), 1u) << "one boot-up";

    // The first byte is the command (0x01 start, 0x02 stop, 0x80 pre-operational, 0x82 reset
    // communication) and the second the node, where 0 addresses all. The fake adapter delivers on
    // this thread, so the new state can be checked straight after each call.
    can->receive(0x000, {0x01, 9});
    EXPECT_EQ(stack().state(), kPreOperational) << "a command for node 9";
    can->receive(0x000, {0x01});
    EXPECT_EQ(stack().state(), kPreOperational) << "a command without its node byte";
    can->receive(0x000, {0x01, 5});
    EXPECT_EQ(stack().state(), kOperational);
    can->receive(0x000, {0x02, 0});
    EXPECT_EQ(stack().state(), kStopped);
    can->receive(0x000, {0x80, 0});
    EXPECT_EQ(stack().state(), kPreOperational);
    can->clear();
    can->receive(0x000, {0x82, 0});
    EXPECT_EQ(stack().state(), kInitializing);
    // A communication reset runs the way up again, so pre-operational and a second boot-up message
    // follow only after a while.
    os::delay(0.6);
    EXPECT_EQ(stack().state(), kPreOperational);
    EXPECT_EQ(can->sentOn(0x705).size(), 1u) << "boot-up again after a reset";
}

TEST_F(Nmt, GuardAnswersToggleAndARefusingSenderIsGivenUpOn) {
    NodeConfig config;
    config.guardSlave = true;
    make(nodeBasics(), config);
    stack().storeState(kOperational);
    // Both an empty data frame and a remote request on the node's identifier are answered. Bit 7
    // changes with each answer, so the three codes are 0x05, 0x05 + 0x80 = 0x85, and 0x7F with the
    // bit clear again, although the state changed in between.
    can->receive(0x703, {});
    can->receive(0x703, {});
    stack().storeState(kPreOperational);
    can->receive(0x703, {}, true);
    const auto answers = can->sentOn(0x703);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].candata.data[0], 0x05);
    EXPECT_EQ(answers[1].candata.data[0], 0x85);
    EXPECT_EQ(answers[2].candata.data[0], 0x7F);

    can->refuse = true;
    // The driver was never started, so the guard answer is the only frame refused. As receive runs
    // on this thread, the elapsed time is how long the retries hold up reception.
    const double before = os::time();
    can->receive(0x703, {});
    EXPECT_EQ(can->refused.load(), CCanoNmt::kGuardAnswerTries);
    EXPECT_LT(os::time() - before, 0.5) << "the receive thread was held";
}

TEST_F(Nmt, MonitoredNodesFollowTheirHeartbeats) {
    NodeConfig config;
    config.monitorNodes = true;
    make(nodeBasics(3, kTwoNodes), config);
    stack().storeState(kOperational);
    can->receive(0x705, {0x05});
    EXPECT_EQ(stack().nmt().nodeState(5), kOperational);
    // Stopped comes in between so that 0x85 has something to change: without bit 7 it is 0x05,
    // operational.
    can->receive(0x705, {0x04});
    can->receive(0x705, {0x85});
    EXPECT_EQ(stack().nmt().nodeState(5), kOperational) << "the toggle bit is not part of the state";
    can->receive(0x705, {0x06});
    EXPECT_EQ(stack().nmt().nodeState(5), kOperational) << "an unknown code leaves the state";
    can->receive(0x707, {0x7F});
    EXPECT_EQ(stack().nmt().nodeState(7), kPreOperational);
    // Neither a guard request nor an empty frame is a state: both stay with the node.
    can->receive(0x707, {}, true);
    can->receive(0x707, {});
    EXPECT_EQ(stack().nmt().nodeState(7), kPreOperational);
    EXPECT_EQ(stack().nmt().printNodes(), "5:brake unit= operational\n7:io unit= pre_operational\n");
}

TEST_F(Nmt, TheBootMasterStartsTheNodesOnceTheyAgree) {
    NodeConfig config;
    config.bootMaster = true;
    make(nodeBasics(3, kTwoNodes), config);
    stack().storeState(kOperational);  // so that the nodes' frames reach it
    driver->start();
    can->receive(0x705, {0x7F});
    // One node reports pre-operational and the other operational, so the boot master must not send
    // a start yet.
    can->receive(0x707, {0x05});
    os::delay(0.1);
    EXPECT_TRUE(can->sentOn(0x000).empty()) << "no common state yet";
    can->receive(0x707, {0x7F});
    os::delay(0.1);
    // Once the nodes agree, the own state has moved from the stored operational to
    // pre-operational, and a single start command with node byte 0 serves both nodes.
    EXPECT_EQ(stack().state(), kPreOperational);
    const auto starts = can->sentOn(0x000);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(dataOf(starts[0]), (std::vector<std::uint8_t>{0x01, 0x00}));
    // Without a new evaluation the boot process waits, instead of sending a start every pass.
    os::delay(10.0);
    EXPECT_EQ(can->sentOn(0x000).size(), 1u);
}

TEST_F(Nmt, TheGuardMasterAsksEveryNodeEachPeriod) {
    NodeConfig config;
    config.guardMaster = true;
    make(nodeBasics(3, kTwoNodes) + "100ch|*|var|u16|rw|200|guard time\n", config);
    stack().storeState(kOperational);
    driver->start();
    // Five periods of 200 ms fit into this time, and the extra 50 ms keeps the fifth request clear
    // of the edge.
    os::delay(1.05);
    const auto to5 = can->sentOn(0x705);
    EXPECT_EQ(to5.size(), 5u);
    EXPECT_EQ(can->sentOn(0x707).size(), 5u);
    ASSERT_FALSE(to5.empty());
    // The request is an empty data frame rather than a remote frame, the form the guard slave also
    // answers.
    EXPECT_EQ(to5[0].candata.len, 0);
    EXPECT_FALSE(to5[0].rtr);
}

TEST_F(Nmt, SyncStatistics) {
    NodeConfig config;
    config.syncMode = NodeConfig::kSyncConsumer;
    make(nodeBasics(), config);
    CCanoSync& sync = stack().sync();
    stack().storeState(kOperational);
    const double first = os::time();
    can->receive(0x80, {});
    for (int i = 1; i < 100; ++i) {
        // Waiting for absolute times keeps delays from adding up, so the 100 SYNCs lie at 0.0 to
        // 9.9 s after the first.
        os::delayUntil(first + 0.1 * i);
        can->receive(0x80, {});
    }
    // Just before the first SYNC is ten seconds old all 100 still count, and 100 in 10 s make a
    // rate of 10. The last one came at 9.9 s, about 0.1 s ago, which the tolerance of 0.11 covers.
    os::delayUntil(first + 9.999);
    EXPECT_EQ(sync.count(), 100);
    EXPECT_EQ(sync.rate(), 10);
    EXPECT_NEAR(driver->getLastSyncTime(), os::time(), 0.11);
    // After eleven silent seconds the earlier SYNCs no longer count, and the new one stands alone.
    os::delay(11.0);
    can->receive(0x80, {});
    EXPECT_EQ(sync.count(), 1);
}

}  // namespace
}  // namespace canopen
