// The start of a virtual coupling on simulated time against the rig's leading train on a serial pair: the channels get
// the links of the virtual coupling's own settings, the follower reaches the work mode, reads the train ahead from
// its state messages and sends its own state with the one command slot.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "../../rt/null_modem_pair.h"
#include "controller/settings/controller_settings.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "integrator/train/train.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/simulation.h"
#include "rig/rt_peer.h"
#include "rt/connection/connection.h"
#include "rt/role.h"
#include "support/own_process.h"
#include "system/sysm_process.h"
#include "ui/coupling/coupling_screens.h"
#include "ui/ui_fixture.h"
#include "virtrt/coupling/coupling.h"
#include "virtrt/coupling/train_make_up.h"
#include "virtrt/coupling/virtual_communicator.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(VirtualStart);

namespace {

using virtrt::CVirtualRtCommunicator;
using virtrt::CVirtualRtState;

constexpr int kComputerPort = 41, kPeerPort = 42;
constexpr std::uint8_t kWithoutCounter = 0xFD;

class VirtualStart : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::Info);
        logs::get(logs::Virtrt).setThreshold(logs::Info);
        platform::sim::connectPorts(kComputerPort, kPeerPort);
        auto& settings = kernel::mainSettings();
        // The ports come from the distributed traction's section, the links from the virtual coupling's own.
        settings.setInt("RT", "PrimaryChannelCOMType", 0);
        settings.setInt("RT", "PrimaryChannelCOM", kComputerPort);
        settings.setInt("Virtrt", "PrimaryChannelCOMDEV", static_cast<int>(links::LinkId::NullModem1));
        settings.setInt("Virtrt", "SecondaryChannelCOMDEV", 7);  // no link of its own
        controller::readSettings();
        rt::setRouteCheck(false);  // the routes count as equal
        kernel::setCoord(10000.0, false);
        kernel::setLocoNumber(202);  // not the leading train's number
    }
    void TearDown() override {
        leader.terminate();
        virtrt::stop();
        virtrt::restoreMode(0);
        rt::setCommunicator(nullptr);
        rt::setRouteCheck(true);
        UiFixture::TearDown();
    }

    /// The follower's counted state messages as the leading train heard them.
    static std::vector<CVirtualRtState> statesHeard(const rig::NullModemPeer& peer) {
        std::vector<CVirtualRtState> states;
        for (const auto& frame : peer.heard()) {
            const rig::Bytes body = frame.body();
            if (!frame.crcGood || frame.counter() == kWithoutCounter || body.size() != 12) continue;
            states.emplace_back().read(body);
        }
        return states;
    }

    /// The leading train on the serial pair, each of its messages the state that `ahead` makes of the follower's
    /// messages heard so far and acknowledging the last of them; then the follower starts against it.
    void startFollowerBehind(const std::function<CVirtualRtState(const std::vector<CVirtualRtState>&)>& ahead) {
        leader.setCouplingKind(1);
        leader.setBody([this, ahead](std::uint8_t) {
            const std::vector<CVirtualRtState> heard = statesHeard(leader);
            CVirtualRtState state = ahead(heard);
            if (!heard.empty()) state.ackCounter = heard.back().reqCounter;
            rig::Bytes body;
            state.write(body, false);
            return body;
        });
        leader.start();
        virtrt::restoreMode(2);
        virtrt::start();
        theSysmProcess().startComplete().set();
    }

    rig::NullModemPeer leader{kPeerPort, rig::NullModemPeer::Role::Master, rig::LocoId{5, 0, 1, 1}, 0};
    kelvo::test::LogCapture log;
};

/// The leading train's commands, one at a time in its one slot, each numbered anew and sent again until the
/// follower acknowledges it.
class ScriptedCommands {
public:
    explicit ScriptedCommands(std::vector<rt::CmdId> commands) : _commands(std::move(commands)) {}
    /// The slot of the next message after the follower's last one heard.
    void fill(CVirtualRtState& state, const std::vector<CVirtualRtState>& heard) {
        if (_sent && !heard.empty() && heard.back().ackCounter == _counter) {
            ++_next;
            _sent = false;
        }
        if (_next >= _commands.size()) return;
        if (!_sent) {
            _counter = _counter % 15 + 1;
            _sent = true;
        }
        state.cmd = _commands[_next];
        state.reqCounter = _counter;
    }
    bool done() const { return _next >= _commands.size(); }

private:
    std::vector<rt::CmdId> _commands;
    std::atomic<std::size_t> _next = 0;
    int _counter = 0;
    bool _sent = false;
};

TEST_F(VirtualStart, TheFollowerFindsTheTrainAheadOnItsOwnLinksAndTheyExchangeTheirStates) {
    startFollowerBehind([](const std::vector<CVirtualRtState>&) {
        CVirtualRtState ahead;
        ahead.x = 12000.0;
        ahead.v = 20.0;
        return ahead;
    });

    CVirtualRtCommunicator& communicator = CVirtualRtCommunicator::instance();
    EXPECT_EQ(&communicator.channelLink(1), &links::linkById(static_cast<int>(links::LinkId::NullModem1)));
    EXPECT_EQ(&communicator.channelLink(2), &links::linkById(static_cast<int>(links::LinkId::Empty)));
    EXPECT_TRUE(rt::CRTConnection::instance().isRunning());

    ASSERT_GT(kelvo::test::timeUntil([] { return virtrt::isForwardTrainInfoActual(); }, 20.0), 0.0) << log.text();
    EXPECT_NE(log.text().find("Work mode on slave"), std::string::npos);
    EXPECT_TRUE(rt::isConnected());
    os::delay(5.0);
    EXPECT_DOUBLE_EQ(virtrt::forwardTrainX(), 12000.0);
    EXPECT_NEAR(virtrt::forwardTrainV(), 20.0, 1e-9);
    EXPECT_DOUBLE_EQ(virtrt::forwardTrainDist(), 2000.0) << "no make-up received: the train ahead is 0 m long";
    EXPECT_EQ(communicator.exchangeRate(), 100) << "nearer than 4000 m";

    const std::vector<CVirtualRtState> sent = statesHeard(leader);
    ASSERT_FALSE(sent.empty());
    EXPECT_DOUBLE_EQ(sent.back().x, 10000.0) << "the own coordinate";
    bool generalInformation = false;
    for (const CVirtualRtState& state : sent) generalInformation |= state.cmd.code() == 49;
    EXPECT_TRUE(generalInformation) << "the general information is always offered";

    // A second start would register every unit again, and each message would reach it twice.
    virtrt::start();
    const auto frames = leader.heard().size();
    os::delay(3.0);
    const auto heard = leader.heard();
    ASSERT_GT(heard.size(), frames);
    for (std::size_t i = frames + 1; i < heard.size(); ++i)
        EXPECT_EQ(heard[i].counter(), std::uint8_t(heard[i - 1].counter() + 1)) << "one counted frame at a time";
}

TEST_F(VirtualStart, WhatTheTrainAheadSendsInItsCommandSlotReachesTheFollowersQuestionsAndItsScreen) {
    virtrt::VirtrtMakeUp makeUp;
    makeUp.consistWeight = 5000e3;
    makeUp.consistLength = 50 * 14.0;  // 50 conditional coaches
    makeUp.sections = 2;
    const auto block = virtrt::encodeMakeUp(makeUp);
    ScriptedCommands commands({
        rt::makeCmdId(0x31, 0x14, 0x0A, 0x4B),  // green, automatic driving, 80 km/h, 60 km/h
        rt::makeCmdId(50, block[0], block[1], block[2]),
        rt::makeCmdId(51, block[3], block[4], block[5]),
        rt::makeCmdId(52, block[6], block[7], block[8]),
        rt::makeCmdId(0x35, 0x45, 4, 90),       // steps 0.5 and 0.4 bar, lap 4 s, release 90 s
        rt::makeCmdId(0x37, 0x89, 0xE8, 0x28),  // one limit, 1000-3000 m at 60 km/h
        rt::makeCmdId(0x3B, 0x62, 0x00, 0xC0),
    });
    startFollowerBehind([&commands](const std::vector<CVirtualRtState>& heard) {
        CVirtualRtState ahead;
        ahead.x = 12000.0;
        commands.fill(ahead, heard);
        return ahead;
    });

    ASSERT_GT(kelvo::test::timeUntil([&commands] { return commands.done(); }, 60.0), 0.0) << log.text();
    os::delay(2.0);
    EXPECT_EQ(virtrt::forwardTrainAlsnLight(), sensors::alsn::Green);
    EXPECT_EQ(virtrt::forwardTrainCtrlMode(), 2);
    EXPECT_NEAR(virtrt::forwardTrainMaxVLim(), 80 / 3.6, 1e-9);
    EXPECT_NEAR(virtrt::forwardTrainTargetV(), 60 / 3.6, 1e-9);
    EXPECT_DOUBLE_EQ(virtrt::forwardTrainLen(), 735.004) << "700 m of consist and two sections";
    EXPECT_NEAR(virtrt::forwardTrainDist(), 1264.996, 1e-9);
    EXPECT_DOUBLE_EQ(virtrt::forwardTrainWeight(), 5000e3 + 192000.0);
    EXPECT_DOUBLE_EQ(virtrt::forwardTrainPtStep(), 50000.0);
    EXPECT_DOUBLE_EQ(virtrt::forwardTrainPtMinLapTime(), 4.0);
    EXPECT_DOUBLE_EQ(virtrt::forwardTrainPtReleaseTime(), 90.0);
    const virtrt::DynVlims limits = virtrt::forwardTrainDynVlims();
    ASSERT_EQ(limits.size(), 1u);
    EXPECT_DOUBLE_EQ(limits.front().begin, 1000.0);
    EXPECT_DOUBLE_EQ(limits.front().end, 3000.0);
    EXPECT_NEAR(limits.front().v, 60 / 3.6, 1e-9);

    const std::string screen = ui::forwardTrainStateText();
    EXPECT_NE(screen.find("\ndist: 1265 ( 1265)\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find(std::string("[зел]   о:80 з:60"_cp)), std::string::npos) << screen;
}

TEST_F(VirtualStart, TheLeaderFindsTheTrainBehindAndItsMessagesAnswerEachOther) {
    rig::NullModemPeer follower(kPeerPort, rig::NullModemPeer::Role::Slave, rig::LocoId{5, 0, 2, 1}, 0);
    follower.setCouplingKind(1);
    follower.setBody([&follower](std::uint8_t) {
        CVirtualRtState behind;
        behind.x = 9000.0;
        behind.v = 15.0;
        if (const auto heard = statesHeard(follower); !heard.empty()) behind.ackCounter = heard.back().reqCounter;
        rig::Bytes body;
        behind.write(body, false);
        return body;
    });
    follower.start();
    virtrt::restoreMode(1);
    virtrt::start();
    theSysmProcess().startComplete().set();

    ASSERT_GT(kelvo::test::timeUntil([] { return virtrt::isBackwordTrainInfoActual(); }, 20.0), 0.0) << log.text();
    EXPECT_NE(log.text().find("Work mode on master"), std::string::npos);
    os::delay(5.0);
    EXPECT_DOUBLE_EQ(virtrt::backwordTrainX(), 9000.0);
    EXPECT_NEAR(virtrt::backwordTrainV(), 15.0, 1e-9);
    const double ownLength = integrator::train::main().getLength();
    EXPECT_NEAR(virtrt::backwordTrainDist(), 10000.0 - ownLength - 9000.0, 1e-9);
    EXPECT_FALSE(virtrt::isForwardTrainInfoActual()) << "the leader has no train ahead";

    const std::vector<CVirtualRtState> sent = statesHeard(follower);
    ASSERT_GT(sent.size(), 3u);
    EXPECT_DOUBLE_EQ(sent.back().x, 10000.0);
    // Every command of the leader is acknowledged by the follower's next message: the general information rides at
    // the lowest priority then, and the leader numbers each new command anew.
    int renumbered = 0;
    for (std::size_t i = 1; i < sent.size(); ++i) renumbered += sent[i].reqCounter != sent[i - 1].reqCounter;
    EXPECT_GT(renumbered, 2);
}

}  // namespace
