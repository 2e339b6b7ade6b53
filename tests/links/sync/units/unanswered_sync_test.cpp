// The master's two command slots when the slave's answers stop coming: the emulator synchronisation and the traction
// state, which the master keeps offering and never gives up, wait there for acknowledgements that never come, and
// the traction commands must still reach the slave, which hears the master.
#include <optional>
#include <vector>

#include "../../../rt/commands/test_channel.h"
#include "../sync_fixture.h"
#include "drivers/emulator/train_emulator.h"
#include "facades/drivers.h"
#include "links/sync/units/brake_info_sync.h"
#include "links/sync/units/debug_sync.h"
#include "rt/remote_control/control_cmd_queue.h"
#include "support/own_process.h"

// The emulator's sender keeps the time of its last message for the process, so a test after another finds its
// period still running and its slot taken by another command: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(UnansweredSync);

namespace {

using rt::CmdId;
using rt::makeCmdId;

constexpr double kStep = 0.1;       // s between two messages of the master
constexpr double kLossTime = 5.0;   // s: a running train's partner silent this long is lost
constexpr double kCutTime = 200.0;  // s

class UnansweredSync : public kelvo::test::SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        queue().clear();
    }
    void TearDown() override {
        queue().clear();
        TrainEmu::setActive(false);
        SyncFixture::TearDown();
    }

    static rt::CRTControlCmdQueue& queue() { return rt::CRTControlCmdQueue::instance(); }

    /// Messages every 0.1 s, none acknowledged, until one carries `id`, at most `limit` s. @return the slot, if any
    std::optional<int> sendUntil(const CmdId& id, double limit) {
        for (double t = 0.0; t <= limit; t += kStep) {
            last = master.next();
            for (std::size_t i = 0; i < last.cmds.size(); ++i)
                if (last.cmds[i] == id) return static_cast<int>(i);
            os::delay(kStep);
        }
        return std::nullopt;
    }

    kelvo::test::TestChannel master{2, 1};  // the master's two command slots
    kelvo::test::TestChannel::Message last;

    /// The master in work mode with both synchronisations and the traction queue as its sources; its first message
    /// fills both slots with the two synchronisations, and from there on the slave is not heard.
    void cutWithBothSlotsSynchronising() {
        workMode(10, rt::Role::Master);
        TrainEmu::setActive(true);
        links::CRTEmySender::instance().registerUnit(master);
        links::CRTTractInfoSender::instance().registerUnit(master);
        master.addSender(&queue());
        last = master.next();
        ASSERT_EQ(last.cmds[0].code(), static_cast<int>(rt::Cmd::EmulatorXV));
        ASSERT_EQ(last.cmds[1].code(), static_cast<int>(rt::Cmd::TractionState));
    }
};

TEST_F(UnansweredSync, TractionCommandsReachTheSlaveWithinTheLossTimeAndKeepTheirSlot) {
    ASSERT_NO_FATAL_FAILURE(cutWithBothSlotsSynchronising());

    constexpr CmdId kStab77 = makeCmdId(rt::Cmd::TractionStab, 77);
    queue().push(kStab77, true);
    const double pushed = os::time();
    const auto slot = sendUntil(kStab77, kCutTime);
    ASSERT_TRUE(slot) << "kept out of both slots for the whole cut";
    EXPECT_LE(os::time() - pushed, kLossTime + kStep) << "at the first message after the loss time";

    // The synchronisations do not take the slot back: the slave acts on a command once, when its counter changes,
    // and the counters the slave has not acknowledged are few.
    const int counter = last.counters[*slot];
    for (double t = 0.0; t < 60.0; t += kStep) {
        os::delay(kStep);
        last = master.next();
        ASSERT_EQ(last.cmds[*slot], kStab77) << t << " s later";
        ASSERT_EQ(last.counters[*slot], counter) << t << " s later";
    }

    // A newer target replaces it at once, with a new counter.
    constexpr CmdId kStab70 = makeCmdId(rt::Cmd::TractionStab, 70);
    queue().push(kStab70, true);
    ASSERT_EQ(sendUntil(kStab70, 0.0), slot);
    EXPECT_NE(last.counters[*slot], counter);
}

// A reset of the traction reaches the slave through a cut where both slots hold synchronisations of the highest
// rank, the emulator's and a debug command, whose acknowledgements do not come.
TEST_F(UnansweredSync, TractionResetsReachTheSlaveWithinTheLossTime) {
    workMode(10, rt::Role::Master);
    TrainEmu::setActive(true);
    links::CRTEmySender::instance().registerUnit(master);
    links::CRTDbgCmdSender::instance().registerUnit(master);
    master.addSender(&queue());
    links::CRTDbgCmdSender::instance().sendTimeScale(2.0);
    last = master.next();
    ASSERT_EQ(last.cmds[0].code(), static_cast<int>(rt::Cmd::EmulatorXV));
    ASSERT_EQ(last.cmds[1], links::CRTDbgCmdSender::scaleCommand(2.0));

    for (const rt::Cmd code : {rt::Cmd::TractionReset, rt::Cmd::TractionForcedReset}) {
        const CmdId reset = makeCmdId(code);
        queue().push(reset, true);
        const double pushed = os::time();
        ASSERT_TRUE(sendUntil(reset, kCutTime))
            << static_cast<int>(code) << ": kept out of both slots for the whole cut";
        EXPECT_LE(os::time() - pushed, kLossTime + kStep) << static_cast<int>(code);
    }
}

}  // namespace
