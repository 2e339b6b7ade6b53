// The stack instance: its state filter, the dispatch of received frames, TIME, construction failures, start and stop,
// and a shared adapter outliving the stack.
#include <gtest/gtest.h>

#include "canopen/node/cano_nmt.h"
#include "canopen/node/cano_stack.h"
#include "canopen/node/cano_sync.h"
#include "canopen/node/cano_time.h"
#include "canopen/node_fixture.h"
#include "kernel/error.h"
#include "kernel/util/cp1251.h"
#include "support/captured_output.h"

namespace canopen {
namespace {

using test::FakeCan;
using test::nodeBasics;

// State numbers as this stack stores them; the filter test also runs through numbers that have no
// name here.
constexpr std::uint32_t kStopped = 5, kOperational = 6, kPreOperational = 7;

class Stack : public test::NodeFixture {};

TEST_F(Stack, TheStateFilterPassesWhatEachStateAllows) {
    // The 1012h line puts TIME on 0x100, which is why that identifier passes in state 7 too;
    // without the object it passes in state 6 alone.
    make(nodeBasics() + "1012h|*|var|u32|rw|100h|time cob id\n", NodeConfig{});
    struct Case {
        std::uint32_t id;
        std::vector<std::uint32_t> passingStates;
    };
    // The identifiers sit on both sides of the range borders. 0x580 and 0x600, for instance, pass
    // in state 6 only, while 0x581 and 0x601, one higher, pass in 7 as well. A border moved by one
    // in the filter shows up here.
    const std::vector<Case> cases = {
        {0x000, {5, 6, 7}},
        {0x080, {6, 7}},
        {0x081, {6, 7}},
        {0x0FF, {6, 7}},
        {0x100, {6, 7}},
        {0x180, {6}},
        {0x181, {6}},
        {0x57F, {6}},
        {0x580, {6}},
        {0x581, {6, 7}},
        {0x5FF, {6, 7}},
        {0x600, {6}},
        {0x601, {6, 7}},
        {0x67F, {6, 7}},
        {0x680, {6}},
        {0x700, {6}},
        {0x701, {5, 6, 7}},
        {0x77F, {5, 6, 7}},
        {0x780, {6}},
        {0x7E4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {0x7E5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases)
        for (std::uint32_t state = 0; state <= 9; ++state) {
            const bool expected =
                std::find(c.passingStates.begin(), c.passingStates.end(), state) != c.passingStates.end();
            EXPECT_EQ(stack().isAllowed(c.id, state), expected)
                << std::hex << c.id << " in state " << std::dec << state;
        }
}

TEST_F(Stack, WithoutTimeObjectTheTimeIdentifierIsAnOrdinaryFrame) {
    make(nodeBasics(), NodeConfig{});
    EXPECT_FALSE(stack().time().isEnabled());
    EXPECT_FALSE(stack().isAllowed(0x100, kPreOperational));
    EXPECT_TRUE(stack().isAllowed(0x100, kOperational));
}

TEST_F(Stack, SendingIsFilteredLikeReceiving) {
    make(nodeBasics() +
             "1800h|*|record|*|*|*|TPDO1\n1800h|1|var|u32|rw|183h|cob\n1800h|2|var|u8|rw|254|type\n"
             "1a00h|*|tpdom|*|*|*|map\n1a00h|0|var|u8|rw|1|n\n1a00h|1|var|u8|rw|0|b\n",
         NodeConfig{});
    stack().storeState(kStopped);
    const std::uint8_t byte = 1;
    // In the stopped state the put is swallowed: no frame and no exception.
    driver->putTpdo(0x1800, &byte, 1);
    EXPECT_TRUE(can->sentOn(0x183).empty());
    CanObj heartbeat;
    heartbeat.canid = 0x703;
    // The filter goes by identifier: 0x703 lies in the range that state 5 still allows, so the
    // same send path lets it out.
    EXPECT_TRUE(stack().send(heartbeat, 0));
    stack().storeState(kOperational);
    driver->putTpdo(0x1800, &byte, 1);
    EXPECT_EQ(can->sentOn(0x183).size(), 1u);
}

std::uint32_t g_timeLow = 0, g_timeHigh = 0;
// onTime is a free function with no object to keep results in, so they land in these globals; a
// test has to reset the counter before use.
int g_timeCalls = 0;
void onTime(std::uint32_t low, std::uint32_t high) {
    g_timeLow = low;
    g_timeHigh = high;
    ++g_timeCalls;
}

TEST_F(Stack, ATimeFrameIsTakenByTimeAloneAndAShortOneCarriesZeros) {
    // 0x100 would otherwise reach the RPDO on that identifier.
    make(nodeBasics() +
             "1012h|*|var|u32|rw|100h|time cob id\n"
             "1400h|*|record|*|*|*|RPDO1\n1400h|1|var|u32|rw|100h|cob\n1400h|2|var|u8|rw|254|type\n"
             "1600h|*|rpdom|*|*|*|map\n1600h|0|var|u8|rw|1|n\n1600h|1|var|u8|rw|0|b\n",
         NodeConfig{});
    g_timeCalls = 0;
    stack().time().subscribe(onTime);
    // Subscribing the same function twice must not register it twice: the first frame gives one
    // call, and one unsubscribe below is enough to end the calls.
    stack().time().subscribe(onTime);
    stack().storeState(kOperational);
    // Both words are read low byte first: bytes 1 to 4 become 0x04030201 and bytes 5 to 8 become
    // 0x08070605.
    can->receive(0x100, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(g_timeCalls, 1);
    EXPECT_EQ(g_timeLow, 0x04030201u);
    EXPECT_EQ(g_timeHigh, 0x08070605u);
    // Bytes that the frame does not carry count as zero and are not left over from the previous
    // frame, so the high word falls back to 0.
    can->receive(0x100, {9, 9});
    EXPECT_EQ(g_timeLow, 0x0909u);
    EXPECT_EQ(g_timeHigh, 0u);
    // Preset to a value other than 0, so that the 0 checked below is known to come from readRpdo.
    std::uint8_t rpdo = 0xAA;
    driver->readRpdo(0x1400, &rpdo, 1);
    EXPECT_EQ(rpdo, 0) << "the RPDO on the TIME identifier got a frame";
    stack().time().unsubscribe(onTime);
    can->receive(0x100, {1});
    EXPECT_EQ(g_timeCalls, 2);
}

TEST_F(Stack, ConstructionFailuresNameTheirStep) {
    struct Case {
        std::string lines;
        std::string text;
    };
    // The expected text names the construction step that failed, not the cause. The first three
    // sets leave out objects; in the last two a time object is present with the value 0, 1006h in
    // one and 1017h in the other.
    const std::vector<Case> cases = {
        {nodeBasics() + "1400h|*|record|*|*|*|RPDO1\n1400h|1|var|u32|rw|181h|cob\n1400h|2|var|u8|rw|254|t\n",
         "Error in CCanoPdo::InitOdPDO()"},
        {"1004h|*|var|u32|ro|3|node\n" + test::nodeList({}), "Error in CCanoSdo::construct"},  // no 0x1200
        {"1004h|*|var|u32|ro|3|node\n" + test::sdoServer(), "Error in CCanoSync::construct"},  // no 0x1005
        {"1004h|*|var|u32|ro|3|node\n1005h|*|var|u32|rw|80h|sync\n1006h|*|var|u32|rw|0|cycle\n" + test::sdoServer(),
         "Error in CCanoSync::construct"},
        {"1004h|*|var|u32|ro|3|node\n1005h|*|var|u32|rw|80h|sync\n1006h|*|var|u32|rw|50|cycle\n"
         "1017h|*|var|u16|rw|0|heartbeat\n" +
             test::nodeList({}),
         "Error in CCanoNmt::construct"},
    };
    for (const Case& c : cases) {
        // Made without construction, so that the failure comes from the construct() call inside
        // the try.
        make(c.lines, test::heartbeatNode(), false);
        try {
            driver->construct();
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const kernel::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        EXPECT_FALSE(stack().isConstructed());
        // After a failed construction the driver still counts as started, but the adapter is not:
        // isStarted() alone does not prove that the node is on the bus.
        driver->start();  // does nothing in the stack
        EXPECT_EQ(can->started.load(), 0);
        EXPECT_TRUE(driver->isStarted());
        driver.reset();
    }
}

TEST_F(Stack, ANodeStartsTheNmtProcessesThatItHas) {
    NodeConfig config = test::heartbeatNode();
    config.guardMaster = true;  // with heartbeatProducer too: the guard process is made, the heartbeat one is not
    make(nodeBasics() + "100ch|*|var|u16|rw|100|guard time\n", config);
    EXPECT_TRUE(stack().nmt().hasGuardProcess());
    EXPECT_FALSE(stack().nmt().hasHeartbeatProcess());
    driver->start();
    // Gives the started threads time to run before the stop has to end them.
    os::delay(0.3);
    driver->stop();
    EXPECT_EQ(can->started.load(), 1);
    EXPECT_EQ(can->stopped.load(), 1);
    driver.reset();
    // Without 0x1020 the NMT construction ends early, before any process is made.
    make("1004h|*|var|u32|ro|3|node\n1005h|*|var|u32|rw|80h|sync\n1006h|*|var|u32|rw|50|cycle\n" + test::sdoServer(),
         config);
    EXPECT_FALSE(stack().nmt().hasGuardProcess());
    // Start and stop must also work when no NMT process was made.
    driver->start();
    os::delay(0.3);
    driver->stop();
}

TEST_F(Stack, StartAfterStopRunsTheNodeAgain) {
    make(nodeBasics(), test::heartbeatNode());
    driver->start();
    os::delay(0.55);
    EXPECT_EQ(stack().state(), kOperational);
    driver->stop();
    EXPECT_FALSE(driver->isStarted());
    // A frame already on its way when stop returned may still land; the pause lets it do so before
    // the list is cleared.
    os::delay(0.05);
    can->clear();
    os::delay(1.0);
    EXPECT_TRUE(can->sentOn(0x703).empty()) << "heartbeats while stopped";
    EXPECT_TRUE(can->sentOn(0x80).empty()) << "SYNC while stopped";
    driver->start();
    os::delay(1.0);
    // The limits lie just below ten heartbeats and twenty SYNCs in the second, to tolerate a late
    // start of the threads.
    EXPECT_GE(can->sentOn(0x703).size(), 9u);
    EXPECT_GE(can->sentOn(0x80).size(), 19u);
    // Two, because the adapter is started again together with the node.
    EXPECT_EQ(can->started.load(), 2);
}

TEST_F(Stack, AStackOnASharedAdapterHearsNothingAfterItIsGone) {
    // Declared before the node, and so still alive after the node is destroyed.
    FakeCan shared;
    const std::string path = (directory() / "node.dic").string();
    platform::fs::writeFileAtomic(path, test::tabs(nodeBasics()));
    auto node = std::make_unique<CCanopenDrv>(&shared, NodeConfig{}, NodeIdentity{}, path, 0, "shared", true);
    node->construct();
    node->start();
    // Neither opened nor started: on a shared adapter the node leaves both to others.
    EXPECT_EQ(shared.opened.load() + shared.started.load(), 0);
    node.reset();
    shared.receive(0x000, {0x01, 0x00});  // a freed stack would be called here
    // Destroying the node must not stop the adapter either, since others may still be using it.
    EXPECT_EQ(shared.stopped.load(), 0);
}

TEST_F(Stack, AFailingServiceInTheReceiveThreadIsReportedAndTheThreadGoesOn) {
    // An RPDO mapped onto a read-only variable of a unit: the write fails in the receive path.
    make(nodeBasics() +
             "2000h|*|var|u16|rw|0|speed\n"
             "1400h|*|record|*|*|*|RPDO1\n1400h|1|var|u32|rw|203h|cob\n1400h|2|var|u8|rw|254|type\n"
             "1600h|*|record|*|*|*|map\n1600h|0|var|u8|rw|1|n\n1600h|1|var|u32|rw|20000010h|speed\n",
         NodeConfig{});
    stack().storeState(kOperational);
    kelvo::test::captureStdout();
    // The object is declared u16 and mapped with 16 bits, but its value is replaced by a u8 after
    // construction. The two received bytes no longer fit it, so the write fails while the frame is
    // being handled.
    stack().dictionary().getData(0x2000, 0).setValue(makeStoredValue<dict::DataType::U8>(0), true);
    // Returns normally: the error is caught on the receive path and printed, not passed on to the
    // adapter's thread.
    can->receive(0x203, {1, 2});
    const std::string out = kelvo::test::capturedStdout();
    EXPECT_NE(out.find("ERROR in(canopen:dll_on_candata):Cannot write mapped RPDO"), std::string::npos) << out;
    std::uint8_t bytes[2] = {};
    // The PDO keeps the received bytes although passing them on to the object failed, so readRpdo
    // still delivers the 2.
    driver->readRpdo(0x1400, bytes, 2);
    EXPECT_EQ(bytes[1], 2);
}

TEST_F(Stack, TextViews) {
    make(nodeBasics(3, test::nodeList({{5, "brake unit"}})), test::heartbeatNode());
    std::string text;
    driver->getInfo(text, 1, 0, false);
    EXPECT_EQ(text, "bootup");
    driver->getInfo(text, 8, 0, false);
    // No frame from node 5 has arrived, so its state is shown as unknown.
    EXPECT_EQ(text, "5:brake unit= ??\n");
    driver->getInfo(text, 9, 0, false);
    // The literal is converted to code page 1251, the encoding in which the view returns its text.
    EXPECT_EQ(text, "5" + std::string(" отсутствует"_cp) + "\n");
    driver->getInfo(text, 10, 0, false);
    // `text` still holds the previous view, so an empty result proves that getInfo clears the
    // string.
    EXPECT_EQ(text, "");
    driver->getInfo(text, 2, 1, false);
    EXPECT_NE(text.find("--------------------\nsync:0\nsync:0 Hz"), std::string::npos) << text;
}

}  // namespace
}  // namespace canopen
