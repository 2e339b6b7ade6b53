// User PDOs: the size check against the dictionary, typed set and get, listeners, and their lifetime.
#include <gtest/gtest.h>

#include "canopen/node/cano_stack.h"
#include "canopen/node/cano_sync.h"
#include "canopen/node_fixture.h"
#include "canopen/pdo/user_pdo.h"
#include "kernel/error.h"
#include "support/captured_output.h"

namespace canopen {
namespace {

using test::nodeBasics;

// Eight bytes, against the 4 + 2 = 6 mapped in 1A00h and the 2 mapped in 1600h, so this type fits
// none of the PDOs in kPdos.
struct Eight {
    std::uint8_t bytes[8];
};
// Same size as the single u16 mapped in 1A01h and 1600h. The low member is the first byte of the
// frame.
struct Two {
    std::uint8_t low, high;
};

class Counting final : public IPdoListener {
public:
    void onPdo(const CanObjAddr*) override { ++calls; }
    int calls = 0;
};

// 1800h sends 6 bytes on 183h, 1801h sends 2 bytes on 184h with type 1, and 1400h receives 2 bytes
// on 203h. There is no 1401h.
const std::string kPdos =
    "1800h|*|record|*|*|*|cmd\n1800h|1|var|u32|rw|183h|cob\n1800h|2|var|u8|rw|254|type\n"
    "1a00h|*|tpdom|*|*|*|map\n1a00h|0|var|u8|rw|2|n\n1a00h|1|var|u32|rw|0|a\n1a00h|2|var|u16|rw|0|b\n"
    "1801h|*|record|*|*|*|cyclic\n1801h|1|var|u32|rw|184h|cob\n1801h|2|var|u8|rw|1|type\n"
    "1a01h|*|tpdom|*|*|*|map\n1a01h|0|var|u8|rw|1|n\n1a01h|1|var|u16|rw|0|a\n"
    "1400h|*|record|*|*|*|state\n1400h|1|var|u32|rw|203h|cob\n1400h|2|var|u8|rw|254|type\n"
    "1600h|*|rpdom|*|*|*|map\n1600h|0|var|u8|rw|1|n\n1600h|1|var|u16|rw|0|a\n";

class UserPdo : public test::NodeFixture {
protected:
    void SetUp() override {
        test::NodeFixture::SetUp();
        NodeConfig config;
        // As a consumer the node waits for SYNC from the bus, which lets a test decide when the
        // cyclic TPDO goes out.
        config.syncMode = NodeConfig::kSyncConsumer;
        make(nodeBasics() + kPdos, config);
        stack().storeState(6);
    }
};

TEST_F(UserPdo, ASizeMismatchIsReportedAndLeavesThePdoUnusable) {
    CUserTpdo<Eight> command(0x1800, kWholePdo, "TVORACmd", driver.get());
    // The exception carries just the short text. The address and both lengths go to stderr, so the
    // capture must start before init().
    kelvo::test::captureStderr();
    try {
        command.init();
        ADD_FAILURE() << "an 8-byte value on a 6-byte TPDO";
    } catch (const kernel::Error& e) {
        EXPECT_EQ(std::string(e.what()), "UserTpdoIndex invalid size");
    }
    EXPECT_EQ(kelvo::test::capturedStderr(), "UserTpdoIndex invalid size. idx=[1800:ffffffff]\ndiclen=6\nprglen=8\n");
    // A failed init() leaves the object as if init() had not been called, so set() throws the same
    // text as in the next test.
    try {
        command.set(Eight{});
        ADD_FAILURE() << "set after a failed size check";
    } catch (const kernel::Error& e) {
        EXPECT_EQ(std::string(e.what()), "CUserPdo not initialized!");
    }
    CUserRpdo<Eight> state(0x1400, kWholePdo, "voraState", driver.get());
    kelvo::test::captureStderr();
    EXPECT_THROW(state.init(), kernel::Error);
    EXPECT_EQ(kelvo::test::capturedStderr(), "UserRpdoSubIndex invalid size. idx=[1400:ffffffff]\n");
    EXPECT_THROW(state.get(), kernel::Error);
    EXPECT_TRUE(can->sent().empty());
}

TEST_F(UserPdo, NothingWorksBeforeInit) {
    CUserRpdo<Two> state(0x1400, kWholePdo, "voraState", driver.get());
    CUserTpdo<Two> command(0x1801, kWholePdo, "cmd", driver.get());
    // Each use has a try block of its own, so the exception from one does not hide that the next
    // fails to throw.
    for (const auto& use : std::vector<std::function<void()>>{[&] { state.get(); }, [&] { command.set({}); },
                                                              [&] { state.info(); }, [&] { command.info(); }}) {
        try {
            use();
            ADD_FAILURE();
        } catch (const kernel::Error& e) {
            EXPECT_EQ(std::string(e.what()), "CUserPdo not initialized!");
        }
    }
}

TEST_F(UserPdo, ReceivedValuesReachEveryUserAndEachListenerOnce) {
    CUserRpdo<Two> first(0x1400, kWholePdo, "a", driver.get());
    // The driver may be null at construction if init() supplies it.
    CUserRpdo<Two> second(0x1400, kWholePdo, "b", nullptr);
    first.init();
    second.init(driver.get());
    EXPECT_EQ(first.get().low, 0) << "the RPDO's initial bytes";
    Counting unitA, unitB;
    first.listeners().addUnique(&unitA);
    // Adding the same listener twice must have no effect; otherwise the frame below would give
    // unitA.calls == 2.
    first.listeners().addUnique(&unitA);
    second.listeners().addUnique(&unitB);
    can->receive(0x203, {0x11, 0x22});
    EXPECT_EQ(unitA.calls, 1);
    EXPECT_EQ(unitB.calls, 1);
    EXPECT_EQ(first.get().high, 0x22);
    EXPECT_TRUE(second.received().test());
    EXPECT_EQ(first.info().cobId.id, 0x203u);
}

TEST_F(UserPdo, ACyclicTpdoWaitsForItsSync) {
    CUserTpdo<Two> command(0x1801, kWholePdo, "cmd", driver.get());
    command.init();
    command.set({1, 2});
    // set() stores the value but sends nothing. The frame goes out when SYNC arrives on 80h.
    EXPECT_TRUE(can->sentOn(0x184).empty());
    can->receive(0x80, {});
    const auto sent = can->sentOn(0x184);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].candata.data[1], 2);
}

TEST_F(UserPdo, AUserRpdoGoesQuietlyAlsoWithoutItsRpdo) {
    // 1401h is not in the dictionary and init() is not called, so the destructor has no
    // subscription to undo.
    auto missing = std::make_unique<CUserRpdo<Two>>(0x1401, kWholePdo, "none", driver.get());
    kelvo::test::captureStderr();
    EXPECT_NO_THROW(missing.reset());
    kelvo::test::capturedStderr();
    {
        // The inner scope destroys the user before the frame arrives. A subscription left behind
        // would call into a dead object.
        CUserRpdo<Two> gone(0x1400, kWholePdo, "gone", driver.get());
        gone.init();
    }
    EXPECT_NO_THROW(can->receive(0x203, {1, 2})) << "a destroyed user RPDO is still subscribed";
}

}  // namespace
}  // namespace canopen
