// The master's side of remote pneumatic braking on simulated time, against a scripted slave on a null-modem pair:
// what goes on the line for a step and a release, when the master's own brake follows (the slave's reaction, the
// time-outs, the slave's release confirmation), the refused pressures, the end of the release wait, and that a
// release being withdrawn never holds up the brake controller.
#include "rt/remote_control/pneumo_master.h"

#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "../../brake/recording_brake_unit.h"
#include "../../kernel/log_capture.h"
#include "../null_modem_pair.h"
#include "controller/functions.h"
#include "controller/process/controller.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "platform/sync.h"
#include "remote_braking.h"
#include "rig/rt_peer.h"
#include "rt/communicators/master_communicator.h"
#include "rt/connection/connection.h"
#include "rt/messages/state_records.h"
#include "rt/messages/train_make_up.h"
#include "rt/role.h"
#include "sensors/sensors.h"
#include "support/own_process.h"
#include "system/sysm_process.h"
#include "ui/ui_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(PneumoMasterReaction);
// One line per suite that drives the singletons. PneumoMasterRules has none because it only calls
// two static functions with plain values.
KELVO_TEST_IN_OWN_PROCESS(PneumoMasterAlone);
KELVO_TEST_IN_OWN_PROCESS(PneumoMaster);

namespace {

using condevs::PneumoBrkState;
using condevs::PneumoCmd;
using namespace kelvo::test;
using rig::Bytes;

// The two commands as they stand in a slot of the master's body: the code first, then the pressure
// in tenths of an atmosphere. 4.5 atm gives 45, which is 0x2D, after code 0x08 for a step; 5.0 atm
// gives 50, which is 0x32, after code 0x10 for a release.
const Bytes kStep45 = {0x08, 0x2D, 0x00, 0x00};
const Bytes kRelease50 = {0x10, 0x32, 0x00, 0x00};

/// What the scripted slave reports; the test changes it while the slave runs.
struct Script {
    // The defaults show no sign of reaction: the slave drives itself, its brake is neither braking
    // nor in lap, it pulls with 100 kN and its scheme is in traction. A test that changes one
    // field therefore knows which sign the master acted on.
    bool ack = true;  ///< acknowledge what the master sends; otherwise the acknowledgements stand still
    bool autoDrive = true;
    PneumoBrkState pneumo = PneumoBrkState::Running;
    double tractn = 100000.0;  // N
    std::int32_t scheme = 0;   ///< electric scheme state: 0 traction
    rt::CmdId command = rt::kNoCommand;
    std::uint32_t counter = 0;
};

/// The slave: it answers each counted frame of the master with a state record made from the script.
class ScriptedSlave {
public:
    // The body callback is set before the start, so the first answer already comes from the
    // script. Starting in the constructor's body also means that the lock, the script and the
    // acknowledgements exist before the callback can use them.
    ScriptedSlave() : _peer(kPeerPort, rig::NullModemPeer::Role::Slave, rig::LocoId{5, 0, 2, 1}, 0) {
        _peer.setBody([this](std::uint8_t) { return _body(); });
        _peer.start();
    }
    // Applies the whole edit under the lock that _body() takes, so a record shows the script
    // either before or after the edit. That matters where two fields belong together, as a command
    // and its counter do.
    void change(const std::function<void(Script&)>& edit) {
        std::lock_guard lock(_lock);
        edit(_script);
    }
    bool isWorking() const { return _peer.isWorking(); }
    /// The master's counted bodies heard since a program time.
    std::vector<Bytes> bodiesSince(double time) const {
        // Frames with a bad checksum, without a counter or of another length are left out: what
        // remains can be decoded as a master state record and indexed by its fixed byte positions
        // without a further length check.
        std::vector<Bytes> bodies;
        for (const auto& frame : _peer.heard())
            if (frame.time >= time && frame.crcGood && frame.counter() != kWithoutCounter &&
                frame.body().size() == rt::kMessageBodySize)
                bodies.push_back(frame.body());
        return bodies;
    }
    /// One of the master's two command slots (bytes 1-4 and 8-11 of its body) carried the command since then.
    bool sentSince(double time, const Bytes& command) const {
        // Both slots are compared because a command may travel in either. The slot is matched as
        // four whole bytes, so the same code with another pressure does not count.
        for (const Bytes& body : bodiesSince(time))
            if (Bytes(body.begin() + 1, body.begin() + 5) == command || Bytes(body.begin() + 8, body.end()) == command)
                return true;
        return false;
    }

private:
    // Makes the slave's next answer. The last counted body of the master is decoded with the
    // product's own record reader, and its two slot counters are returned as the acknowledgements;
    // the rest is copied from the script.
    Bytes _body() {
        const auto bodies = bodiesSince(0.0);
        std::lock_guard lock(_lock);
        // With nothing heard yet or with ack off, _acks keeps its last value. The slave then goes
        // on answering and the link stays up, but a command sent from now on is never
        // acknowledged. That is how the time-out tests separate a missing acknowledgement from a
        // lost connection.
        if (!bodies.empty() && _script.ack) {
            Bytes last = bodies.back();
            util::bitstream in{last.data(), static_cast<std::uint32_t>(last.size()), 0};
            rt::CRTMasterState master;
            master.read(in, rt::CRTConnection::kProtocolVersion);
            _acks = {master.r[0], master.r[1]};
        }
        rt::CRTSlaveState state;
        state.a = _acks;
        state.main.a = _script.autoDrive;
        state.tb.pneumo.state = _script.pneumo;
        state.tb.tractn = _script.tractn;
        state.tb.scheme = _script.scheme;
        state.cmd = _script.command;
        state.r = _script.counter;
        return kelvo::test::bodyOf(state);
    }

    rig::NullModemPeer _peer;
    // Guards _script and _acks, which the answer callback uses while the test edits the script. It
    // is mutable so that const methods could lock it too.
    mutable platform::Mutex _lock{"test.scriptedSlave"};
    Script _script;
    std::array<std::uint32_t, 2> _acks{};
};

// The master with the whole subsystem running against the scripted slave. SetUp() prepares the
// ports and the controller; a test then calls working() to bring up the link, and drives the
// master through rt::commandBrakes() and the slave through change(). Results are read from three
// places: the frames the slave heard, the master's own brake controller and the captured log.
class PneumoMaster : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The tests count log lines to tell apart reasons that look the same from outside, such as
        // an applied step after a reaction or after a time-out, so the channel must let every
        // level through.
        logs::get(logs::Rt).setThreshold(logs::All);
        kelvo::test::useNullModemPair(kComputerPort, kPeerPort);
        controller::init(nullptr);
        controller::setShuntingMode(false);
    }
    void TearDown() override {
        // Distributed traction stops first, which joins its brake task, and the communicator and
        // the controller are taken away after that. In the reverse order a running task could
        // still reach for them.
        rt::stop();
        rt::setCommunicator(nullptr);
        controller::destroy();
        rt::setOff();
        UiFixture::TearDown();
    }

    /// The master with its units, in the work mode with the scripted slave.
    void working() {
        // The slave is on the line before the master starts. It is created here and not in
        // SetUp(), after the port pair has been set up.
        slave.emplace();
        rt::restoreMode(2, false);
        rt::start();
        theSysmProcess().startComplete().set();
        // timeUntil() gives a value below 0 when the condition did not come true in time. A failed
        // ASSERT leaves only this function, not the test that called it; the log is printed to
        // show how far the connection got.
        ASSERT_GE(timeUntil([this] { return slave->isWorking(); }, 15.0), 0.0) << log.text();
        os::delay(1.0);
    }

    // Empty until working() is called, so a test must call that before it touches the slave.
    std::optional<ScriptedSlave> slave;
    kelvo::test::LogCapture log;
};

// The normal course of a step: pending, sent, acknowledged, and applied here once the slave
// brakes. The bound on the total time matters: after 4 s the step would be applied anyway, so only
// an earlier moment shows that the slave's reaction was the cause.
TEST_F(PneumoMaster, AStepGoesOutAtOnceAndIsAppliedHereWhenTheSlaveBrakes) {
    working();
    const double t0 = os::time();
    rt::commandBrakes({PneumoCmd::QuietStep, 4.5 * kAtm});
    EXPECT_GE(timeUntil(rt::isBrakeCommandPending, 0.1), 0.0);
    ASSERT_GE(timeUntil([&] { return slave->sentSince(t0, kStep45); }, 1.0), 0.0) << "code 8, 45 tenths of an atm";
    ASSERT_GE(timeUntil([&] { return occurrences(log.text(), "[command.brakes.rt] Acknowledged ") == 1; }, 2.0), 0.0);

    // A second with the acknowledgement in and the default script unchanged: the acknowledgement
    // by itself must not brake the master.
    os::delay(1.0);
    EXPECT_FALSE(appliedHere()) << "acknowledged, but the slave neither brakes nor lost its force";
    slave->change([](Script& s) { s.pneumo = PneumoBrkState::Braking; });
    ASSERT_GE(timeUntil(appliedHere, 1.0), 0.0);
    EXPECT_LT(os::timeSince(t0), rt::CRtPneumoMaster::kReactionWait);
    EXPECT_EQ(pbc().getCommand().kind, PneumoCmd::Step) << "applied as an ordinary step, whatever kind came in";
    EXPECT_EQ(pbc().getCommand().value, 4.5 * kAtm);
    EXPECT_FALSE(rt::isBrakeCommandPending());
    EXPECT_EQ(occurrences(log.text(), "No ACK"), 0);
}

/// Each sign of the slave's reaction lets the master apply an acknowledged step before the 4 s are over.
struct Reaction {
    const char* name;
    void (*edit)(Script&);
};

// GoogleTest finds this overload by the type's namespace and prints the sign's name. Without it a
// failure would show the raw bytes of the struct, which are two pointers.
void PrintTo(const Reaction& reaction, std::ostream* out) {
    *out << reaction.name;
}

// Adds a parameter to the same fixture, so every sign runs with a fresh master, slave and log.
class PneumoMasterReaction : public PneumoMaster, public ::testing::WithParamInterface<Reaction> {};

TEST_P(PneumoMasterReaction, AnAcknowledgedStepIsAppliedHereAtTheSlavesReaction) {
    working();
    const double t0 = os::time();
    rt::commandBrakes({PneumoCmd::Step, 4.5 * kAtm});
    ASSERT_GE(timeUntil([&] { return occurrences(log.text(), "[command.brakes.rt] Acknowledged ") == 1; }, 2.0), 0.0);
    // Waits up to a fixed moment, 1.5 s after the command, however long the acknowledgement took:
    // if it came at 0.4 s, the delay is 1.1 s. The 2 s allowed for the reaction below then end at
    // about 3.5 s, before the 4 s time-out could apply the step.
    os::delay(t0 + 1.5 - os::time());
    ASSERT_FALSE(appliedHere());
    slave->change(GetParam().edit);
    ASSERT_GE(timeUntil(appliedHere, 2.0), 0.0);
    EXPECT_LT(os::timeSince(t0), rt::CRtPneumoMaster::kReactionWait);
    EXPECT_EQ(pbc().getCommand().value, 4.5 * kAtm);
}

// Each entry changes a single field of the default script; in the two electric braking cases the
// force stays at 100 kN, so the scheme state alone has to count. The sign Braking is covered by
// the step test above. The names become parts of test names and may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Signs, PneumoMasterReaction,
                         ::testing::Values(Reaction{"Lap", [](Script& s) { s.pneumo = PneumoBrkState::Lap; }},
                                           Reaction{"NoForce", [](Script& s) { s.tractn = 0.0; }},
                                           Reaction{"ElectricBraking1", [](Script& s) { s.scheme = 1; }},
                                           Reaction{"ElectricBraking2", [](Script& s) { s.scheme = 2; }}),
                         [](const ::testing::TestParamInfo<Reaction>& sign) { return std::string(sign.param.name); });

// The slave acknowledges but shows no reaction. The lower bound also tells this time-out from the
// one for a missing acknowledgement, which would apply the step at 2 s. The upper bound leaves two
// polls for the task to notice that the time is over.
TEST_F(PneumoMaster, AStepIsAppliedHereFourSecondsAfterItsStartWhenTheSlaveDoesNotReact) {
    working();
    const double t0 = os::time();
    rt::commandBrakes({PneumoCmd::Step, 4.5 * kAtm});
    ASSERT_GE(timeUntil(appliedHere, 5.0), 0.0);
    EXPECT_GT(os::timeSince(t0), 4.0);
    EXPECT_LT(os::timeSince(t0), 4.0 + 2 * rt::CRtPneumoMaster::kPoll);
}

// A step's value is the pressure to go down to, so a lower number brakes deeper. Against 4.5 atm
// in work, 4.8 is refused and 4.0 takes over; 4.0 atm goes out as 40 tenths, 0x28. The master's
// own brake then gets the new value, not the first one.
TEST_F(PneumoMaster, WhileTheSlaveHasNotReactedADeeperStepReplacesTheStepOnTheLineAndHere) {
    working();
    const double t0 = os::time();
    rt::commandBrakes({PneumoCmd::Step, 4.5 * kAtm});
    ASSERT_GE(timeUntil([&] { return occurrences(log.text(), "[command.brakes.rt] Acknowledged ") == 1; }, 2.0), 0.0);
    rt::commandBrakes({PneumoCmd::Step, 4.8 * kAtm});
    os::delay(0.5);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] Replace forbidden: brake 4.50 by "), 1);
    const double replaced = os::time();
    rt::commandBrakes({PneumoCmd::Step, 4.0 * kAtm});
    ASSERT_GE(timeUntil([&] { return slave->sentSince(replaced, {0x08, 0x28, 0x00, 0x00}); }, 1.0), 0.0);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] Replace brake 4.50 by "), 1);
    ASSERT_GE(timeUntil(appliedHere, 4.0), 0.0);
    EXPECT_GT(os::timeSince(t0), rt::CRtPneumoMaster::kReactionWait) << "the 4 s count from the first step";
    EXPECT_EQ(pbc().getCommand().value, 4.0 * kAtm);
}

// Two time-outs follow each other without an acknowledgement. At 2 s the master brakes by itself
// but keeps the command on the line for the slave; at 15 s it gives up and takes the command off.
// The wait for the second begins at about 2 s, so its 14 s reach to about 16 s.
TEST_F(PneumoMaster, AnUnacknowledgedStepIsAppliedAtTwoSecondsAndWithdrawnAtFifteen) {
    working();
    slave->change([](Script& s) { s.ack = false; });
    const double t0 = os::time();
    rt::commandBrakes({PneumoCmd::Step, 4.5 * kAtm});
    ASSERT_GE(timeUntil(appliedHere, 3.0), 0.0);
    EXPECT_GT(os::timeSince(t0), rt::CRtPneumoMaster::kAckWait);
    EXPECT_LT(os::timeSince(t0), rt::CRtPneumoMaster::kAckWait + 2 * rt::CRtPneumoMaster::kPoll);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] No ACK for brake 4.50"), 1);

    ASSERT_GE(timeUntil([&] { return occurrences(log.text(), "[command.brakes.rt] Timeout brake 4.50") == 1; }, 14.0),
              0.0);
    EXPECT_GT(os::timeSince(t0), rt::CRtPneumoMaster::kHoldingWait);
    EXPECT_LT(os::timeSince(t0), rt::CRtPneumoMaster::kHoldingWait + 2 * rt::CRtPneumoMaster::kPoll);
    EXPECT_TRUE(slave->sentSince(t0 + 14.0, kStep45)) << "repeated while it is held";
    // The second before the mark lets the channel drop the command and the last frames pass, so
    // that a late repetition is not counted against the withdrawal. Two seconds of traffic without
    // the step are then required.
    os::delay(1.0);
    const double withdrawn = os::time();
    os::delay(2.0);
    EXPECT_FALSE(slave->sentSince(withdrawn, kStep45)) << "gone from the line";
}

// Not-a-number needs its own case because it compares false with everything, and infinity because
// it is above zero. The four steps and the release to 0 make the five refusals counted in the log.
TEST_F(PneumoMaster, APressureNotAboveZeroOrNotFiniteIsNeitherSentNorApplied) {
    working();
    const double t0 = os::time();
    for (const double p :
         {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        rt::commandBrakes({PneumoCmd::Step, p});
        // Gives each command its own turn before the next one is handed in, so that every refusal
        // is logged separately.
        os::delay(0.5);
    }
    rt::commandBrakes({PneumoCmd::Release, 0.0});
    os::delay(1.0);
    EXPECT_EQ(occurrences(log.text(), " no pressure"), 5) << log.text();
    for (const Bytes& body : slave->bodiesSince(t0)) {
        // Bytes 1 and 8 are the first bytes of the two command slots and hold the code: neither a
        // step nor a release may show up in either slot, whatever the pressure bytes say.
        EXPECT_NE(body[1], 0x08);
        EXPECT_NE(body[1], 0x10);
        EXPECT_NE(body[8], 0x08);
        EXPECT_NE(body[8], 0x10);
    }
    EXPECT_FALSE(pbc().hasNewCommand());
}

// A release has the opposite default to a step. A step is applied here after a time-out even if
// the slave stays silent; a release reaches the master's brake only after the slave has sent a
// release command of its own.
TEST_F(PneumoMaster, AReleaseFreesTheMasterOnlyOnTheSlavesConfirmation) {
    working();
    const double t0 = os::time();
    rt::commandBrakes({PneumoCmd::Release, 5.0 * kAtm});
    ASSERT_GE(timeUntil([&] { return slave->sentSince(t0, kRelease50); }, 1.0), 0.0);
    ASSERT_GE(timeUntil([&] { return occurrences(log.text(), "[command.brakes.rt] Acknowledged ") == 1; }, 2.0), 0.0);
    os::delay(3.0);
    EXPECT_TRUE(rt::isReleasePending());
    EXPECT_FALSE(pbc().hasNewCommand()) << "the acknowledgement alone releases nothing";

    // The slave's confirmation is the same code with the same 50 tenths. Its counter moves from 0
    // to 1 in the same edit, so no record carries the command with the old counter.
    slave->change([](Script& s) {
        s.command = rt::makeCmdId(rt::Cmd::BrakeRelease, 0x32);
        s.counter = 1;
    });
    ASSERT_GE(timeUntil(appliedHere, 2.0), 0.0);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] Received release 5.00 confirm \n"), 1);
    EXPECT_EQ(pbc().getCommand().kind, PneumoCmd::Release);
    EXPECT_EQ(pbc().getCommand().value, 5.0 * kAtm);
    EXPECT_FALSE(rt::isReleasePending());
}

// The slave acknowledges the release but reports that it does not drive itself. The wait is first
// seen to begin and the acknowledgement to arrive, so its end within a second is due to the
// slave's state and not to a release that was never accepted.
TEST_F(PneumoMaster, ASlaveThatDoesNotDriveAutomaticallyEndsTheWaitAndTheMasterStaysBraked) {
    working();
    slave->change([](Script& s) { s.autoDrive = false; });
    rt::commandBrakes({PneumoCmd::Release, 5.0 * kAtm});
    EXPECT_GE(timeUntil(rt::isReleasePending, 0.1), 0.0);
    ASSERT_GE(timeUntil([&] { return occurrences(log.text(), "[command.brakes.rt] Acknowledged ") == 1; }, 2.0), 0.0);
    ASSERT_GE(timeUntil([] { return !rt::isReleasePending(); }, 1.0), 0.0);
    os::delay(5.0);
    EXPECT_FALSE(pbc().hasNewCommand());
}

// The counterpart of the unacknowledged step: nothing is applied here, neither during the wait nor
// after it. The release is still pending at 119 s, is cancelled within two polls after 120 s, and
// then leaves the line.
TEST_F(PneumoMaster, AnUnacknowledgedReleaseIsWithdrawnAfter120Seconds) {
    working();
    slave->change([](Script& s) { s.ack = false; });
    const double t0 = os::time();
    rt::commandBrakes({PneumoCmd::Release, 5.0 * kAtm});
    ASSERT_GE(timeUntil([&] { return slave->sentSince(t0, kRelease50); }, 1.0), 0.0);
    os::delay(t0 + rt::CRtPneumoMaster::kReleaseAckWait - 1.0 - os::time());
    EXPECT_TRUE(rt::isReleasePending());
    ASSERT_GE(
        timeUntil([&] { return occurrences(log.text(), "[command.brakes.rt] Canceled release 5.00\n") == 1; }, 2.0),
        0.0);
    EXPECT_GT(os::timeSince(t0), rt::CRtPneumoMaster::kReleaseAckWait);
    EXPECT_LT(os::timeSince(t0), rt::CRtPneumoMaster::kReleaseAckWait + 2 * rt::CRtPneumoMaster::kPoll);
    // The wait ends once the channel has let go of the command.
    EXPECT_GE(timeUntil([] { return !rt::isReleasePending(); }, rt::CRtPneumoMaster::kRemovalWait), 0.0);
    const double withdrawn = os::time();
    os::delay(2.0);
    EXPECT_FALSE(slave->sentSince(withdrawn, kRelease50)) << "gone from the line";
    EXPECT_FALSE(pbc().hasNewCommand()) << "the master stays braked";
}

// Here the release is acknowledged, so the 120 s limit does not end it, and the slave keeps
// driving itself but never confirms. What remains is the overall limit: pending at 129 s, over at
// 131 s, with the master still braked.
TEST_F(PneumoMaster, TheReleaseWaitEndsByItself130SecondsAfterTheRelease) {
    working();
    const double t0 = os::time();
    rt::commandBrakes({PneumoCmd::Release, 5.0 * kAtm});
    os::delay(rt::CRtPneumoMaster::kReleaseWait - 1.0);
    EXPECT_TRUE(rt::isReleasePending());
    os::delay(t0 + rt::CRtPneumoMaster::kReleaseWait + 1.0 - os::time());
    EXPECT_FALSE(rt::isReleasePending());
    EXPECT_FALSE(pbc().hasNewCommand());
}

// About 117 s of the release's time-out are left when the stop comes, so a join within 2 s shows
// that the stop wakes the task. TearDown() calls rt::stop() again, which must therefore be
// harmless on a stopped subsystem.
TEST_F(PneumoMaster, TheStopOfDistributedTractionJoinsTheTaskWithACommandInWork) {
    working();
    slave->change([](Script& s) { s.ack = false; });
    rt::commandBrakes({PneumoCmd::Release, 5.0 * kAtm});
    os::delay(3.0);  // the release waits up to 120 s for its acknowledgement
    ASSERT_TRUE(rt::CRtPneumoMaster::instance().isBusy());
    const double before = os::time();
    rt::stop();
    EXPECT_FALSE(rt::CRtPneumoMaster::instance().isRunning());
    EXPECT_LT(os::timeSince(before), 2.0) << "the release's time-out is not waited for";
}

// The rules without task or link. A step gives way only to a step to a strictly lower pressure:
// 4.0 replaces 4.5, an equal 4.5 does not. A release gives way to a step of any pressure in the
// table, even 4.8, and to a release to a strictly higher pressure. Lap replaces neither, and the
// quiet kinds count like the ordinary ones.
TEST(PneumoMasterRules, WhatMayReplaceTheCommandInWork) {
    struct Case {
        PneumoCmd next;
        bool replacesStep;     // of a step to 4.5 atm
        bool replacesRelease;  // of a release to 4.5 atm, protocol 10
    };
    for (const Case c : {Case{{PneumoCmd::Step, 4.0 * kAtm}, true, true},
                         {{PneumoCmd::QuietStep, 4.0 * kAtm}, true, true},
                         {{PneumoCmd::Step, 4.5 * kAtm}, false, true},
                         {{PneumoCmd::Step, 4.8 * kAtm}, false, true},
                         {{PneumoCmd::Release, 5.0 * kAtm}, false, true},
                         {{PneumoCmd::QuietRelease, 5.0 * kAtm}, false, true},
                         {{PneumoCmd::Release, 4.5 * kAtm}, false, false},
                         {{PneumoCmd::Lap, 5.0 * kAtm}, false, false}}) {
        EXPECT_EQ(rt::CRtPneumoMaster::isBrakeReplaceable(4.5 * kAtm, c.next), c.replacesStep)
            << c.next.kind << " " << c.next.value;
        EXPECT_EQ(rt::CRtPneumoMaster::isReleaseReplaceable(4.5 * kAtm, c.next), c.replacesRelease)
            << c.next.kind << " " << c.next.value;
    }
}

/// The master's unit and the brake controller running, with no link: the test is the command channel.
class PneumoMasterAlone : public kelvo::test::UiFixture {
protected:
    // Starts just the two tasks under test, by hand, where the other fixture uses rt::start(). The
    // recording unit is set before the brake controller starts, so its list holds what the
    // controller passes on from the first command.
    void SetUp() override {
        UiFixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::All);
        sensors::setEmulation(true);
        condevs::pneumoBdu::setDevice(&unit);
        controller::init(nullptr);
        controller::setShuntingMode(false);
        rt::setMaster();
        rt::setCommunicator(&rt::CRTMasterCommunicator::instance());
        master().start();
        pbc().start();
    }
    void TearDown() override {
        // Both tasks end before the communicator, the controller and the unit are taken away. The
        // device pointer is cleared because the unit is a member of the fixture and is destroyed
        // right after this method.
        master().shutdown();
        pbc().stop();
        rt::setCommunicator(nullptr);
        rt::setOff();
        controller::destroy();
        condevs::pneumoBdu::setDevice(nullptr);
        sensors::setEmulation(false);
        UiFixture::TearDown();
    }
    static rt::CRtPneumoMaster& master() { return rt::CRtPneumoMaster::instance(); }

    kelvo::test::RecordingBrakeUnit unit;
    kelvo::test::LogCapture log;
};

// The test plays the channel: it takes the release with getMsgToSend() and never lets go of it.
// The cancel comes at about 0.1 s, so the 5 s wait for the removal lasts until about 5.1 s. Both
// brake commands fall within it, at 0.6 and 0.7 s, and the last delay ends near 5.8 s, after the
// time-out has been logged.
TEST_F(PneumoMasterAlone, WhileAReleaseIsWithdrawnAnEmergencyCommandReachesTheBrakeUnitAtOnce) {
    rt::commandBrakes({PneumoCmd::Release, 5.0 * kAtm});
    os::delay(0.1);
    rt::SRTMsgToSend taken;
    ASSERT_TRUE(master().getMsgToSend(taken));  // the channel holds it and, from now on, takes nothing more
    EXPECT_EQ(taken.id, rt::makeCmdId(rt::Cmd::BrakeRelease, 0x32));
    EXPECT_EQ(taken.priority, 85);
    EXPECT_EQ(taken.pendingPriority, 95);
    rt::cancelBrakesRelease();
    os::delay(0.5);
    ASSERT_EQ(occurrences(log.text(), "[command.brakes.rt] Canceled release 5.00\n"), 1) << log.text();

    // The channel never lets go, so the task waits 5 s for it. The brake controller hands the driver's step in
    // meanwhile, and an emergency command follows.
    const double before = os::time();
    pbc().setCommand({PneumoCmd::Step, 4.0 * kAtm}, brake::SourceManual);
    os::delay(0.1);
    // An emergency command carries a step to 0, a value that rt::commandBrakes() refuses as no
    // pressure. It must pass through the controller to the unit as it is, and as the last command
    // there.
    pbc().setCommand({PneumoCmd::Step, 0.0}, brake::SourceEmergency);
    os::delay(0.1);
    EXPECT_LT(os::timeSince(before), 0.5);
    ASSERT_FALSE(unit.commands.empty());
    EXPECT_EQ(unit.commands.back().kind, PneumoCmd::Step);
    EXPECT_EQ(unit.commands.back().value, 0.0);
    EXPECT_EQ(occurrences(log.text(), "Command remove timeout"), 0) << "still within the withdrawal";
    os::delay(rt::CRtPneumoMaster::kRemovalWait);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] Command remove timeout"), 1);
}

// Differs from the replacement on the line: this step has already been applied here, so the deeper
// one runs as a command of its own and the unit gets two. The whole test takes about 7 s, well
// inside the 15 s of holding, so the first step can end only by the replacement.
TEST_F(PneumoMasterAlone, WhileAStepIsHeldOnlyADeeperStepTakesOverAndRunsNext) {
    rt::commandBrakes({PneumoCmd::Step, 4.5 * kAtm});
    os::delay(3.0);  // applied here at 2 s without an acknowledgement, now held
    ASSERT_EQ(unit.commands.size(), 1u);
    for (const PneumoCmd refused :
         {PneumoCmd{PneumoCmd::Release, 5.0 * kAtm}, PneumoCmd{PneumoCmd::Step, 4.8 * kAtm}}) {
        rt::commandBrakes(refused);
        os::delay(0.5);
    }
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] Replace forbidden (after brake): brake 4.50 by "), 2);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.run] finished "), 0) << "the first step is still held";

    rt::commandBrakes({PneumoCmd::Step, 4.0 * kAtm});
    os::delay(0.5);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] Replace (after brake) brake 4.50 by "), 1);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] Timeout "), 0) << "withdrawn for the deeper step";
    // The new step has no acknowledgement either, so it reaches the unit by the 2 s time-out; half
    // a second is the margin.
    os::delay(rt::CRtPneumoMaster::kAckWait + 0.5);
    ASSERT_EQ(unit.commands.size(), 2u) << "the refused commands never reach the brake unit";
    EXPECT_EQ(unit.commands.back().kind, PneumoCmd::Step);
    EXPECT_EQ(unit.commands.back().value, 4.0 * kAtm);
}

// A release to 4.8 atm does not go above the 5.0 in work and is refused; a step to 4.0 is taken.
// Nobody confirms or acknowledges anything here, so the step arrives at the unit by its 2 s
// time-out and is the single command there.
TEST_F(PneumoMasterAlone, AReleaseInWorkGivesWayToAStepButNotToALowerRelease) {
    rt::commandBrakes({PneumoCmd::Release, 5.0 * kAtm});
    os::delay(1.0);
    rt::commandBrakes({PneumoCmd::Release, 4.8 * kAtm});
    os::delay(0.5);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] Replace forbidden: release 5.00 by "), 1);
    rt::commandBrakes({PneumoCmd::Step, 4.0 * kAtm});
    os::delay(0.5);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] Replace release 5.00 by "), 1);
    EXPECT_FALSE(rt::isReleasePending()) << "a step ends the wait for the release";
    os::delay(rt::CRtPneumoMaster::kAckWait + 0.5);
    ASSERT_EQ(unit.commands.size(), 1u) << "neither release reaches the brake unit, the step does";
    EXPECT_EQ(unit.commands.back().kind, PneumoCmd::Step);
    EXPECT_EQ(unit.commands.back().value, 4.0 * kAtm);
}

// The log tells the two cases apart: "Rejected" for a command that comes while braking to a stop
// is on, "Canceled" for one already in work when it begins. In both cases nothing reaches the
// brake unit, not even the step.
TEST_F(PneumoMasterAlone, BrakingToAStopRefusesNewCommandsAndCancelsTheOneInWork) {
    const auto braking = [](bool on) { controller::activeController()->core().setExtrimBraking(on); };
    braking(true);
    rt::commandBrakes({PneumoCmd::Step, 4.5 * kAtm});
    os::delay(0.5);
    rt::commandBrakes({PneumoCmd::Release, 5.0 * kAtm});
    os::delay(0.5);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] Rejected brake 4.50 (PST)\n"), 1);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] Rejected release 5.00 (PST)\n"), 1);
    EXPECT_FALSE(rt::isBrakeCommandPending());
    EXPECT_FALSE(rt::isReleasePending());

    for (const PneumoCmd command :
         {PneumoCmd{PneumoCmd::Step, 4.5 * kAtm}, PneumoCmd{PneumoCmd::Release, 5.0 * kAtm}}) {
        // Switched off first, because the part above and the previous round leave it on and the
        // command would be rejected at once.
        braking(false);
        rt::commandBrakes(command);
        // One second is below the 2 s after which an unacknowledged step is applied here, so the
        // step is still cancelled in time.
        os::delay(1.0);  // neither acknowledged nor applied yet
        braking(true);
        os::delay(2 * rt::CRtPneumoMaster::kPoll);
    }
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] Canceled brake 4.50 (PST)\n"), 1);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] Canceled release 5.00 (PST)\n"), 1);
    EXPECT_FALSE(master().isBusy());
    EXPECT_FALSE(rt::isReleasePending());
    EXPECT_TRUE(unit.commands.empty());
}

TEST_F(PneumoMasterAlone, OnlyStepsAndReleasesGoToTheSlaveAndACancelDropsAWaitingRelease) {
    for (const auto kind : {PneumoCmd::TextOnly3, PneumoCmd::TextOnly4, PneumoCmd::Lap, PneumoCmd::Running}) {
        rt::commandBrakes({kind, 5.0 * kAtm});
        os::delay(0.5);
    }
    EXPECT_EQ(occurrences(log.text(), " unknown for RT\n"), 4);
    rt::SRTMsgToSend none;
    // Nothing was queued by the four kinds, so the channel is offered no command at all.
    EXPECT_FALSE(master().getMsgToSend(none));

    rt::commandBrakes({PneumoCmd::Release, 5.0 * kAtm});
    rt::cancelBrakesRelease();  // while it waits for the task
    os::delay(1.0);
    EXPECT_EQ(occurrences(log.text(), " [command.brakes.cancelrelease] Cancel pending "), 1);
    // The task, woken already, may still take it: the cancel request then refuses it.
    EXPECT_FALSE(rt::isReleasePending());
    EXPECT_FALSE(master().getMsgToSend(none));
    EXPECT_TRUE(unit.commands.empty());
}

// The reverse of the confirmation rule seen with the scripted slave: with protocol 7 the slave's
// own release command is turned down, and the acknowledgement of the master's command is enough to
// release here.
TEST_F(PneumoMasterAlone, BelowVersion8TheAcknowledgementOfTheReleaseIsItsConfirmation) {
    rt::initTrainRTRoles();
    rt::CRTConnection::instance().onOldProtocolMessage(7, 2);  // a slave of the older generation
    ASSERT_EQ(rt::protocolVersion(), 7);
    rt::commandBrakes({PneumoCmd::Release, 5.0 * kAtm});
    os::delay(0.1);
    rt::SRTMsgToSend taken;
    ASSERT_TRUE(master().getMsgToSend(taken));
    EXPECT_FALSE(master().process(rt::makeCmdId(rt::Cmd::BrakeRelease, 0x32))) << "the slave's code 16 is not taken";
    // A second in which a wrongly accepted confirmation would have reached the unit, before the
    // acknowledgement is given.
    os::delay(1.0);
    EXPECT_TRUE(unit.commands.empty());
    // Names the command by the id that the channel was given, as the acknowledgement of a sent
    // command does.
    master().onCommandAcked(taken.id);
    os::delay(0.5);
    ASSERT_FALSE(unit.commands.empty());
    EXPECT_EQ(unit.commands.back().kind, PneumoCmd::Release);
    EXPECT_EQ(unit.commands.back().value, 5.0 * kAtm);
    EXPECT_FALSE(rt::isReleasePending());
}

// At 3 s the step is applied and held, with about 12 s of holding left. The same "Timeout" line
// that normally comes at 15 s must appear within two polls of the event, which shows that the
// event ended the holding.
TEST_F(PneumoMasterAlone, LosingTheControlDevicesEndsTheHoldingOfAStepAndTheReleasePermission) {
    rt::commandBrakes({PneumoCmd::Step, 4.5 * kAtm});
    // Nobody acknowledges: applied here at 2 s, then held for the acknowledgement up to 15 s.
    os::delay(3.0);
    ASSERT_EQ(occurrences(log.text(), "[command.brakes.rt] No ACK for brake 4.50"), 1);
    ASSERT_EQ(occurrences(log.text(), "[command.brakes.rt] Timeout brake 4.50"), 0);
    master().evDriverCriticalError(3, "");
    os::delay(2 * rt::CRtPneumoMaster::kPoll);
    EXPECT_EQ(occurrences(log.text(), "[command.brakes.rt] Timeout brake 4.50"), 1);
}

}  // namespace
