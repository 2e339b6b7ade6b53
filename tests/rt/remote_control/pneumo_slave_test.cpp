// The slave's side of remote pneumatic braking on simulated time, against a scripted master on a null-modem pair:
// a step carried out at once or held until traction is free (at most 3 s), the refusals, and the release with the
// confirmation that the slave offers the master for at most 30 s; against an older master (protocol 7) a refused or
// held command stays unacknowledged and nothing is confirmed.
#include "rt/remote_control/pneumo_slave.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "../null_modem_pair.h"
#include "condevs/traction/traction_2zi5d.h"
#include "controller/functions.h"
#include "controller/process/controller.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "platform/sync.h"
#include "remote_braking.h"
#include "rig/rt_peer.h"
#include "rt/communicators/communicator.h"
#include "rt/communicators/slave_communicator.h"
#include "rt/connection/connection.h"
#include "rt/messages/state_records.h"
#include "rt/messages/train_make_up.h"
#include "rt/role.h"
#include "sensors/sensors.h"
#include "support/own_process.h"
#include "system/sysm_process.h"
#include "ui/ui_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(PneumoSlaveOfAnOlderMaster);
KELVO_TEST_IN_OWN_PROCESS(PneumoSlave);

namespace {

using condevs::PneumoCmd;
using namespace kelvo::test;
using rig::Bytes;

// As it stands in the slave's command slot, the confirmation carries the pressure in its second
// byte: 0x32 is 50, the same argument as in the master's release, which the tests expect at the
// brake controller as 5.0 atm.
const Bytes kRelease50 = {0x10, 0x32, 0x00, 0x00};

/// What the scripted master sends in its first command slot, and whether it acknowledges the slave's command.
struct Script {
    rt::CmdId command = rt::kNoCommand;
    // Stays 0 until the first send(), so 0 stands for a slot that has held no command yet.
    std::uint32_t counter = 0;
    bool ack = true;
};

// Plays the master on the peer port. The peer asks _body() for the content to send, so a change
// made by send() or setAck() takes effect with the next body, not at the call. The verdicts on the
// slave come from the frames that the peer has recorded.
class ScriptedMaster {
public:
    // The body callback is in place before the peer starts, so no frame goes out without it. It
    // captures `this`, so the object has to stay where it was built; the fixture constructs it
    // inside its optional.
    ScriptedMaster() : _peer(kPeerPort, rig::NullModemPeer::Role::Master, rig::LocoId{5, 0, 1, 1}, 0) {
        _peer.setBody([this](std::uint8_t) { return _body(); });
        _peer.start();
    }
    /// Puts a new command into the slot, with the next counter.
    void send(const rt::CmdId& command) {
        std::lock_guard lock(_lock);
        _script.command = command;
        // The counter runs 1 to 7 and skips 0 on wrapping: 0 gives 1, 6 gives 7, 7 gives 1 again.
        // A repeated command therefore still gets a counter different from the one before it.
        _script.counter = _script.counter % 7 + 1;
    }
    void setAck(bool on) {
        std::lock_guard lock(_lock);
        // Switching the acknowledgement off freezes it at the last counter echoed; later bodies go
        // on carrying that old value.
        _script.ack = on;
    }
    std::uint32_t counter() {
        std::lock_guard lock(_lock);
        return _script.counter;
    }
    bool isWorking() const { return _peer.isWorking(); }
    /// The slave's state records heard since a program time.
    std::vector<rt::CRTSlaveState> heardSince(double time) const {
        std::vector<rt::CRTSlaveState> states;
        for (const auto& frame : _peer.heard()) {
            Bytes body = frame.body();
            // Frames with a bad checksum, without a counter or of another size are no state
            // records and are passed over before decoding, so read() gets whole bodies only.
            if (frame.time < time || !frame.crcGood || frame.counter() == kWithoutCounter ||
                body.size() != rt::kMessageBodySize)
                continue;
            util::bitstream in{body.data(), static_cast<std::uint32_t>(body.size()), 0};
            // Decoded at the current protocol version, so this view suits a slave that talks the
            // newest protocol.
            states.emplace_back().read(in, rt::CRTConnection::kProtocolVersion);
        }
        return states;
    }
    /// The raw command slot of the slave (bytes 1-4 of its body) carried the command since then.
    bool slaveSentSince(double time, const Bytes& command) const {
        for (const auto& frame : _peer.heard()) {
            const Bytes body = frame.body();
            // The size is checked ahead of the slice, which keeps the range from byte 1 up to, but
            // not including, byte 5 inside the body. The whole slot has to match, the zero bytes
            // included.
            if (frame.time >= time && frame.counter() != kWithoutCounter && body.size() == rt::kMessageBodySize &&
                Bytes(body.begin() + 1, body.begin() + 5) == command)
                return true;
        }
        return false;
    }
    /// The slave acknowledged the slot's present counter.
    bool acknowledged() {
        // Only the newest record counts. Before the first send() the script's counter is 0, so the
        // answer means something only after a command has been sent.
        const auto states = heardSince(0.0);
        return !states.empty() && states.back().a[0] == counter();
    }

private:
    Bytes _body() {
        // The recorded frames are decoded before the lock is taken, so send() and setAck() are not
        // held up by it; heardSince() itself touches nothing that the lock guards.
        const auto states = heardSince(0.0);
        std::lock_guard lock(_lock);
        // Echoes the counter of the slave's own latest command. While acknowledging is off or
        // nothing has been heard, _ack keeps its value.
        if (_script.ack && !states.empty()) _ack = states.back().r;
        rt::CRTMasterState state;
        state.main.a = true;
        // Each body repeats the slot with an unchanged counter until the next send(), so the slave
        // meets the same command many times and has the counter to tell a new one by.
        state.cmd[0] = _script.command;
        state.r[0] = _script.counter;
        state.a = _ack;
        return kelvo::test::bodyOf(state);
    }

    rig::NullModemPeer _peer;
    mutable platform::Mutex _lock{"test.scriptedMaster"};
    Script _script;
    std::uint32_t _ack = 0;
};

/// The traction device applies force.
void tractionApplied() {
    condevs::start();
    condevs::traction::activate();
    condevs::traction::operate(15.0, 400000.0, 0, 1200.0);
    // The force needs time to build up after operate(); the check below makes sure that a test of
    // a held step does not run with traction still free.
    os::delay(1.6);
    ASSERT_FALSE(condevs::traction::isFree());
}

class PneumoSlave : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The tests count lines of this log, so no level may be filtered out.
        logs::get(logs::Rt).setThreshold(logs::All);
        // The pair has to exist before working() builds the master, which opens the peer port.
        kelvo::test::useNullModemPair(kComputerPort, kPeerPort);
    }
    void TearDown() override {
        // Distributed traction stops first, while the communicator and the controller that its
        // tasks use still exist. One test has already called rt::stop() by then, so this may be
        // the second call.
        rt::stop();
        condevs::shutdown();
        rt::setCommunicator(nullptr);
        controller::destroy();
        rt::setOff();
        UiFixture::TearDown();
    }

    static void setAuto(bool on) { controller::activeController()->core().setAuto(on); }

    /// The slave with its units, in the work mode with the scripted master.
    void working() {
        // The master is sending before the slave starts, so the wait below covers only the slave's
        // way into the work mode.
        master.emplace();
        rt::restoreMode(3, false);
        controller::init(nullptr);  // the slave's controller
        controller::setShuntingMode(false);
        rt::start();
        theSysmProcess().startComplete().set();
        ASSERT_GE(timeUntil([this] { return master->isWorking(); }, 15.0), 0.0) << log.text();
        os::delay(2.0);
        // Automatic driving has to be on here: with it off, a step is acknowledged but not carried
        // out.
        setAuto(true);
        ASSERT_TRUE(controller::isAuto());
    }

    /// The slave working, traction applying force, and a step to 4.5 atm from the master held back for it.
    void holdAStep() {
        working();
        tractionApplied();
        // The argument is in tenths of an atmosphere: 45 becomes 4.5 * kAtm, which is 450000 Pa.
        master->send(rt::makeCmdId(rt::Cmd::BrakeStep, 45));
        // Returns with exactly one "not ready" line logged, so a test that sends another step
        // waits for a count of two.
        ASSERT_GE(timeUntil([this] { return occurrences(log.text(), "brakes are not ready yet") == 1; }, 2.0), 0.0);
    }

    // Empty until working() fills it, because the port pair is set up only in SetUp().
    std::optional<ScriptedMaster> master;
    // Captures from the fixture's construction on, so the counts cover the whole test, not just
    // the last step.
    kelvo::test::LogCapture log;
};

TEST_F(PneumoSlave, AStepWithTractionFreeIsCarriedOutAtOnceAndAcknowledged) {
    working();
    const double t0 = os::time();
    master->send(rt::makeCmdId(rt::Cmd::BrakeStep, 45));
    // The brake controller's task does not run here, so the command stays pending and can be
    // examined afterwards.
    ASSERT_GE(timeUntil(appliedHere, 2.0), 0.0);
    EXPECT_EQ(pbc().getCommand().kind, PneumoCmd::Step);
    EXPECT_EQ(pbc().getCommand().value, 4.5 * kAtm);
    EXPECT_EQ(occurrences(log.text(), "brakes are not ready"), 0);
    EXPECT_GE(timeUntil([this] { return master->acknowledged(); }, 2.0), 0.0);
    // Less than the 3 s that a held step may wait, acknowledgement included, so the step cannot
    // have gone through the delay.
    EXPECT_LT(os::timeSince(t0), 3.0);
}

TEST_F(PneumoSlave, AStepWhileTractionAppliesForceWaitsForItAtMostThreeSeconds) {
    working();
    tractionApplied();
    master->send(rt::makeCmdId(rt::Cmd::BrakeStep, 45));
    ASSERT_GE(timeUntil([this] { return occurrences(log.text(), "[command.brakes.rt] Received ") == 1; }, 2.0), 0.0);
    // The wait is measured from the reception, which keeps the time on the link out of the bounds
    // below.
    const double received = os::time();
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] brakes are not ready yet. Traction is not free."), 1);
    // The wind-down of the traction device outlasts the delay here: the step goes without it.
    ASSERT_GE(timeUntil(appliedHere, 4.0), 0.0);
    // The unit looks at a held step at intervals, so its release can be off the limit by a poll or
    // so; the bounds leave one below and two above.
    EXPECT_GE(os::timeSince(received), rt::CRtPneumoSlave::kMaxDelay - rt::CRtPneumoSlave::kDelayPoll);
    EXPECT_LE(os::timeSince(received), rt::CRtPneumoSlave::kMaxDelay + 2 * rt::CRtPneumoSlave::kDelayPoll);
    // Traction is still applying force, so it was the time limit that let the step go.
    EXPECT_FALSE(condevs::traction::isFree());
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] braking without traction reset"), 1);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] exec delayed "), 1);
    EXPECT_EQ(pbc().getCommand().value, 4.5 * kAtm);
}

TEST_F(PneumoSlave, ASecondStepReplacesTheHeldOneAndKeepsTheFirstOnesTime) {
    // A fatal failure inside the helper only returns from the helper; this wrapper ends the test
    // too.
    ASSERT_NO_FATAL_FAILURE(holdAStep());
    const double held = os::time();
    os::delay(1.5);
    master->send(rt::makeCmdId(rt::Cmd::BrakeStep, 40));
    ASSERT_GE(timeUntil([this] { return occurrences(log.text(), "brakes are not ready yet") == 2; }, 2.0), 0.0);
    EXPECT_EQ(rt::CRtPneumoSlave::instance().delayed().value, 4.0 * kAtm);
    ASSERT_GE(timeUntil(appliedHere, 3.0), 0.0);
    // Measured from the first step. Had the second one started a new wait, it would go at about
    // 1.5 + 3 = 4.5 s and miss this bound.
    EXPECT_LE(os::timeSince(held), rt::CRtPneumoSlave::kMaxDelay + 2 * rt::CRtPneumoSlave::kDelayPoll);
    EXPECT_EQ(pbc().getCommand().value, 4.0 * kAtm);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] exec delayed "), 1) << "the first step is not applied";
}

TEST_F(PneumoSlave, AHeldStepIsDroppedWhenAutomaticDrivingGoesOff) {
    ASSERT_NO_FATAL_FAILURE(holdAStep());
    setAuto(false);
    // Two polls are enough for the unit to notice the change at its next look.
    os::delay(2 * rt::CRtPneumoSlave::kDelayPoll);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] cancel delayed "), 1);
    EXPECT_EQ(occurrences(log.text(), ": autokelvo off"), 1);
    // Waits out the full delay as well, to show that the dropped step does not come later.
    os::delay(rt::CRtPneumoSlave::kMaxDelay);
    EXPECT_FALSE(appliedHere());
    EXPECT_EQ(rt::CRtPneumoSlave::instance().delayed().kind, PneumoCmd::None);
}

TEST_F(PneumoSlave, AReleaseLeavesAHeldStepInPlace) {
    ASSERT_NO_FATAL_FAILURE(holdAStep());
    const double held = os::time();
    master->send(rt::makeCmdId(rt::Cmd::BrakeRelease, 0x32));
    // The release goes through while traction still applies force; unlike a step, it is not held
    // for it.
    ASSERT_GE(timeUntil([this] { return appliedHere() && pbc().getCommand().kind == PneumoCmd::Release; }, 2.0), 0.0);
    EXPECT_EQ(rt::CRtPneumoSlave::instance().delayed().value, 4.5 * kAtm);
    // The release already makes appliedHere() true, so the kind has to be checked to see the held
    // step take its place.
    ASSERT_GE(timeUntil([this] { return appliedHere() && pbc().getCommand().kind == PneumoCmd::Step; }, 3.0), 0.0);
    EXPECT_LE(os::timeSince(held), rt::CRtPneumoSlave::kMaxDelay + 2 * rt::CRtPneumoSlave::kDelayPoll);
    EXPECT_EQ(pbc().getCommand().value, 4.5 * kAtm);
}

TEST_F(PneumoSlave, WithAutomaticDrivingOffAStepIsAcknowledgedButNotCarriedOut) {
    working();
    setAuto(false);
    master->send(rt::makeCmdId(rt::Cmd::BrakeStep, 45));
    ASSERT_GE(timeUntil([this] { return master->acknowledged(); }, 3.0), 0.0) << "from version 8 on";
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] Vodadurar disabled, braking only from master"), 1);
    // Longer than the 3 s limit, so a step that had been held instead of refused would show up.
    os::delay(4.0);
    EXPECT_FALSE(appliedHere());
}

TEST_F(PneumoSlave, AReleaseIsCarriedOutAndConfirmedForAtMostThirtySeconds) {
    working();
    master->setAck(false);  // the master never takes the confirmation
    const double t0 = os::time();
    master->send(rt::makeCmdId(rt::Cmd::BrakeRelease, 0x32));
    ASSERT_GE(timeUntil(appliedHere, 2.0), 0.0);
    EXPECT_EQ(pbc().getCommand().kind, PneumoCmd::Release);
    EXPECT_EQ(pbc().getCommand().value, 5.0 * kAtm);
    ASSERT_GE(timeUntil([&] { return master->slaveSentSince(t0, kRelease50); }, 2.0), 0.0);
    os::delay(rt::CRtPneumoSlave::kConfirmLifetime - 3.0);
    // The window covers the last 1.5 s, at about 27 s after the confirmation was first seen. After
    // 5 s more, at about 32 s, the next window opens at 30.5 s, past the lifetime.
    EXPECT_TRUE(master->slaveSentSince(os::time() - 1.5, kRelease50)) << "still offered";
    os::delay(5.0);
    EXPECT_FALSE(master->slaveSentSince(os::time() - 1.5, kRelease50)) << "dropped after 30 s";
}

TEST_F(PneumoSlave, BrakingToAStopDropsTheConfirmationAndRefusesTheMastersCommands) {
    working();
    master->setAck(false);  // the confirmation stays offered
    master->send(rt::makeCmdId(rt::Cmd::BrakeRelease, 0x32));
    ASSERT_GE(timeUntil([&] { return master->slaveSentSince(0.0, kRelease50); }, 3.0), 0.0);
    os::delay(3.0);
    ASSERT_TRUE(master->slaveSentSince(os::time() - 1.5, kRelease50)) << "still offered";
    controller::activeController()->core().setExtrimBraking(true);
    os::delay(1.0);
    // The second before this gives the slave time to react, so frames already under way when
    // braking began do not count.
    const double braking = os::time();
    os::delay(2.0);
    EXPECT_FALSE(master->slaveSentSince(braking, kRelease50)) << "the confirmation is dropped";

    master->setAck(true);
    master->send(rt::makeCmdId(rt::Cmd::BrakeStep, 45));
    ASSERT_GE(timeUntil([this] { return occurrences(log.text(), " (PST)") == 1; }, 2.0), 0.0);
    // 0x28 is 40, a release to 4.0 atm. It differs from the first release of 5.0 atm, so the value
    // checked at the end tells which of them the brake controller holds.
    master->send(rt::makeCmdId(rt::Cmd::BrakeRelease, 0x28));
    ASSERT_GE(timeUntil([this] { return occurrences(log.text(), " (PST)") == 2; }, 2.0), 0.0);
    const std::string text = log.text();
    EXPECT_EQ(occurrences(text, "[command.brakes.rt] Canceled "), 1);
    EXPECT_EQ(occurrences(text, "params={45,0,0} (PST)"), 1) << "the step";
    EXPECT_EQ(occurrences(text, "[command.brakes.rt] Rejected "), 1);
    EXPECT_EQ(occurrences(text, "params={40,0,0} (PST)"), 1) << "the release";
    EXPECT_EQ(pbc().getCommand().kind, PneumoCmd::Release) << "neither reached the brake controller";
    EXPECT_EQ(pbc().getCommand().value, 5.0 * kAtm);
}

TEST_F(PneumoSlave, TheStopOfDistributedTractionJoinsTheTaskWithAHeldStep) {
    ASSERT_NO_FATAL_FAILURE(holdAStep());
    const double before = os::time();
    rt::stop();
    EXPECT_FALSE(rt::CRtPneumoSlave::instance().isRunning());
    // Below the 3 s limit, so the stop must have interrupted the wait instead of sitting it out.
    EXPECT_LT(os::timeSince(before), 2.0);
}

/// The slave's unit against the slave communicator of an older master (protocol 7), with no link: the test hands
/// the commands in as the reception path does.
class PneumoSlaveOfAnOlderMaster : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::All);
        rt::setSlave();
        rt::setCommunicator(&communicator());
        controller::init(nullptr);
        controller::setShuntingMode(false);
        rt::initTrainRTRoles();
        // Brings the connection down to protocol 7, which the tests assert first; with a newer
        // version the same refusals would be acknowledged.
        rt::CRTConnection::instance().onOldProtocolMessage(7, 1);
        communicator().reset({});
        // Only this unit is started, not the whole of distributed traction, so commands arrive
        // through receive() alone.
        rt::CRtPneumoSlave::instance().start();
    }
    void TearDown() override {
        rt::CRtPneumoSlave::instance().shutdown();
        condevs::shutdown();
        rt::setCommunicator(nullptr);
        controller::destroy();
        rt::setOff();
        UiFixture::TearDown();
    }
    static rt::CRTSlaveCommunicator& communicator() { return rt::CRTSlaveCommunicator::instance(); }
    /// The counter of the master's first command slot that the slave has accepted.
    static int accepted() {
        std::vector<int> sent, acked, received;
        communicator().getCommandCounters(sent, acked, received);
        // -1 tells a missing slot from 0, which means that no command has been accepted yet.
        return received.empty() ? -1 : received[0];
    }

    /// The older master's state record with a command in its slot, through the slave's reception path.
    static void receive(const rt::CmdId& command, std::uint32_t counter, bool masterDrives) {
        rt::CRTMasterState state;
        state.main.a = masterDrives;
        state.cmd[0] = command;
        state.r[0] = counter;
        std::vector<std::uint8_t> body(rt::kMessageBodySize, 0);
        util::bitstream out{body.data(), static_cast<std::uint32_t>(body.size()), 0};
        state.write(out, 7);
        communicator().storeMsgReceived(body, 1);
        // Processed within the call, so the tests can check the log and the counters right after
        // it without waiting.
        communicator().processReceived();
    }

    kelvo::test::LogCapture log;
};

TEST_F(PneumoSlaveOfAnOlderMaster, AHeldStepIsLeftUnacknowledgedAndStillAppliedLater) {
    ASSERT_EQ(rt::protocolVersion(), 7);
    controller::activeController()->core().setAuto(true);
    ASSERT_NO_FATAL_FAILURE(tractionApplied());

    receive(rt::makeCmdId(rt::Cmd::BrakeStep, 45), 1, true);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] brakes are not ready yet. Traction is not free."), 1);
    EXPECT_EQ(occurrences(log.text(), "[recv] command rejected: "), 1);
    EXPECT_EQ(accepted(), 0) << "the master sees no acknowledgement";
    // The rejection concerns only the acknowledgement: the step stays held and goes once the delay
    // is over.
    ASSERT_GE(timeUntil(appliedHere, rt::CRtPneumoSlave::kMaxDelay + 0.5), 0.0);
    EXPECT_EQ(pbc().getCommand().value, 4.5 * kAtm);
}

TEST_F(PneumoSlaveOfAnOlderMaster, AReleaseAtStandstillWhileTheMasterDrivesIsRefusedAndLeftUnacknowledged) {
    ASSERT_EQ(rt::protocolVersion(), 7);
    const rt::CmdId release = rt::makeCmdId(rt::Cmd::BrakeRelease, 0x32);
    // The first refusal comes from the slave's own automatic driving being off. Each attempt uses
    // a new counter, so accepted() shows which one got through: 0 after the first two, 3 after the
    // last.
    receive(release, 1, false);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] Rejected "), 1);
    EXPECT_EQ(occurrences(log.text(), " (auto off)"), 1);
    EXPECT_EQ(accepted(), 0);

    controller::activeController()->core().setAuto(true);
    receive(release, 2, true);  // 0 km/h and 3 km/h more is no speed for a release
    EXPECT_EQ(occurrences(log.text(), " (isOtpuskGranted)"), 1);
    EXPECT_EQ(accepted(), 0);
    EXPECT_FALSE(appliedHere());

    receive(release, 3, false);  // a master that does not drive automatically grants it
    EXPECT_EQ(accepted(), 3);
    ASSERT_TRUE(appliedHere());
    EXPECT_EQ(pbc().getCommand().kind, PneumoCmd::Release);
    EXPECT_EQ(pbc().getCommand().value, 5.0 * kAtm);
    rt::SRTMsgToSend confirmation;
    EXPECT_FALSE(rt::CRtPneumoSlave::instance().getMsgToSend(confirmation)) << "below version 8 nothing confirms";
}

}  // namespace
