// The communicators of distributed traction on simulated time: the channels and their links, the way of a received
// message to the task (short bodies, obsolete secondary messages), the answers without a communicator, the loss
// alarms of the master and the slave, the slave's answers on the channels heard, its traction when the master falls
// silent, and the restoring of the role.
#include <atomic>
#include <cmath>
#include <functional>
#include <iostream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "controller/functions.h"
#include "controller/process/controller.h"
#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "facades/ui.h"
#include "fake_link.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/sync/readers_writer_mutex.h"
#include "kernel/time/clock.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/cp1251.h"
#include "links/vebr/modem_lines.h"
#include "links/vebr/vebr_link.h"
#include "platform/simulation.h"
#include "rig/vebr_modem.h"
#include "rt/communicators/master_communicator.h"
#include "rt/communicators/slave_communicator.h"
#include "rt/connection/connection.h"
#include "rt/messages/state_records.h"
#include "rt/remote_control/cmd_delay.h"
#include "rt/remote_control/control_cmd_queue.h"
#include "rt/role.h"
#include "sensors/inputs/misc_sensor.h"
#include "sensors/sensors.h"
#include "support/own_process.h"
#include "system/sysm_process.h"
#include "ui/core/sound.h"
#include "ui/ui_fixture.h"

// The connection and the communicators are the system's own, one of each per process: their work mode, latches and
// receive times from earlier tests change these tests, so each runs in a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Communicators);
KELVO_TEST_IN_OWN_PROCESS(MasterLoss);
KELVO_TEST_IN_OWN_PROCESS(MasterOfASlaveUnheard);
KELVO_TEST_IN_OWN_PROCESS(Slave);
KELVO_TEST_IN_OWN_PROCESS(SlaveTraction);
KELVO_TEST_IN_OWN_PROCESS(SlaveUnanswered);

namespace {

using rt::CRTCommunicator;
using rt::CRTConnection;
using Bytes = std::vector<std::uint8_t>;
using kelvo::test::FakeLink;

/// A communicator that only keeps what reaches it.
class Recording final : public CRTCommunicator {
public:
    void applyNetAddress() override {}
    int linkHealth() override { return 0; }
    int neededLinkHealth() override { return 0; }
    int exchangeRate() override { return 100; }
    void processReceived() override {}
    void getMsgToSend(int channel, Bytes& bytes, std::uint8_t) override { bytes.assign(12, std::uint8_t(channel)); }
    void storeMsgReceived(const Bytes& bytes, int channel) override { stored.push_back({bytes, channel}); }
    void onObsoleteMsg(const Bytes&) override { ++obsolete; }
    int sendCommandCount() override { return 1; }
    int recvCommandCount() override { return 1; }

    struct Stored {
        Bytes bytes;
        int channel;
    };
    std::vector<Stored> stored;
    int obsolete = 0;
};

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class Communicators : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::All);
        logs::get(logs::Vebr).setThreshold(logs::All);
        logs::get(logs::Tract).setThreshold(logs::All);
        ui::CSound::instance().setOn(true);
        ui::CSound::instance().resetLastCode();
    }
    void TearDown() override {
        rt::stop();
        rt::setCommunicator(nullptr);
        controller::destroy();
        rt::setOff();
        UiFixture::TearDown();
    }

    static CRTConnection& connection() { return CRTConnection::instance(); }
    /// A train running at 36 km/h with automatic driving's controller in place and shunting off.
    static void running(double speed = 10.0) {
        controller::init(nullptr);
        controller::setShuntingMode(false);
        sensors::dps::setEmulation(true);
        sensors::dps::emuSet(1000.0, speed, 0.0);
    }
    static void startComplete() { theSysmProcess().startComplete().set(); }
    /// Waits in steps of 0.1 s until the condition holds, at most `limit` s. @return the time it took, or -1
    static double timeUntil(const std::function<bool()>& condition, double limit) {
        const double begin = os::time();
        while (os::timeSince(begin) <= limit) {
            if (condition()) return os::timeSince(begin);
            os::delay(0.1);
        }
        return -1.0;
    }
    /// A master's state record as the slave receives it.
    static Bytes masterBody(bool autoDrive = false) {
        rt::CRTMasterState state;
        state.main.a = autoDrive;
        Bytes bytes(12, 0);
        util::bitstream stream{bytes.data(), 12, 0};
        state.write(stream, CRTConnection::kProtocolVersion);
        return bytes;
    }
    static Bytes slaveBody() { return Bytes(12, 0); }

    kelvo::test::LogCapture log;
};

TEST_F(Communicators, ALinkServesOneChannelOnly) {
    Recording communicator;
    FakeLink link(1.0);
    communicator.setChannelLink(link, 1);
    communicator.setChannelLink(rt::emptyLink(), 2);
    EXPECT_FALSE(ui::latestUnitMessage().has_value()) << "the empty link may serve both";
    communicator.setChannelLink(link, 2);
    EXPECT_EQ(&communicator.channelLink(1), &link);
    EXPECT_EQ(&communicator.channelLink(2), &rt::emptyLink()) << "the same link asked for the other channel";
    EXPECT_NE(log.text().find("[link.change.to] LINK:0 CH:2"), std::string::npos);
    int channel = 0;
    ASSERT_TRUE(communicator.channelOfLink(channel, link));
    EXPECT_EQ(channel, 1);
    ASSERT_TRUE(communicator.channelOfLink(channel, rt::emptyLink()));
    EXPECT_EQ(channel, 2) << "the empty link serves the channel that has no link of its own";
    EXPECT_EQ(&communicator.channelLink(3), &rt::emptyLink());
    EXPECT_THROW(CRTCommunicator::channelIndex(3), kernel::Error);
}

TEST_F(Communicators, TheSameLinkOnBothChannelsIsRefusedWithAPopup) {
    Recording communicator;
    FakeLink link(1.0);
    communicator.setChannelLink(link, 1);
    communicator.setChannelLink(link, 2);
    ui().paint();
    const std::string screen = shownRow(0) + shownRow(1) + shownRow(2) + shownRow(3);
    EXPECT_NE(screen.find("Включение запрещено!"_cp), std::string::npos) << screen;
    EXPECT_NE(screen.find("Проверьте др.канал"_cp), std::string::npos) << screen;
}

TEST_F(Communicators, AFailedPortOpeningIsLogged) {
    Recording communicator;
    FakeLink link(1.0);
    // The serial device of the primary channel's default port does not exist here.
    kernel::mainSettings().setInt("RT", "PrimaryChannelCOMType", 0);
    controller::readSettings();
    communicator.setChannelLink(link, 1);
    EXPECT_NE(log.text().find("[link.change.error] port not opened: CH:1 COM:2 RS:0"), std::string::npos) << log.text();
    EXPECT_EQ(&communicator.channelLink(1), &link) << "the channel keeps its link";
}

TEST_F(Communicators, ShortBodiesChangeNothing) {
    Recording communicator;
    rt::setCommunicator(&communicator);
    FakeLink link(1.0);
    communicator.setChannelLink(link, 1);
    connection().forceWorkMode();
    for (std::size_t length = 0; length < 12; ++length) {
        link.heardNow();
        rt::processReceivedMsg(link, Bytes(length, 0x55));
    }
    communicator.initReceiveTimes();
    EXPECT_TRUE(communicator.stored.empty());
    EXPECT_EQ(communicator.lastReceiveTime(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(communicator.takeChannelFlags(), 0);
    EXPECT_FALSE(rt::isConnected());
    EXPECT_TRUE(connection().isWorkMode());

    rt::processReceivedMsg(link, Bytes(12, 0x55));
    ASSERT_EQ(communicator.stored.size(), 1u);
    EXPECT_EQ(communicator.stored[0].channel, 1);
    EXPECT_EQ(communicator.takeChannelFlags(), CRTCommunicator::kChannel1Bit);
    EXPECT_TRUE(rt::isConnected());
    os::delay(15.0);
    EXPECT_FALSE(rt::isConnected()) << "15 s after the last message";
}

TEST_F(Communicators, OutsideTheWorkModeNothingIsStored) {
    Recording communicator;
    rt::setCommunicator(&communicator);
    FakeLink link(1.0);
    communicator.setChannelLink(link, 1);
    rt::processReceivedMsg(link, Bytes(12, 0));
    FakeLink stranger(1.0);
    connection().forceWorkMode();
    rt::processReceivedMsg(stranger, Bytes(12, 0));
    EXPECT_TRUE(communicator.stored.empty());
    EXPECT_FALSE(rt::isConnected());
}

TEST_F(Communicators, ASecondaryMessageWithinThePrimaryPeriodIsObsolete) {
    struct Case {
        double primaryPeriod, secondaryPeriod, after;  // s
        bool stored;
    };
    const Case cases[] = {
        {0.5, 1.0, 0.1, false}, {0.5, 1.0, 0.6, true}, {1.0, 1.0, 0.1, true},  // equal periods: never obsolete
    };
    connection().forceWorkMode();
    for (const Case& c : cases) {
        Recording communicator;
        FakeLink primary(c.primaryPeriod), secondary(c.secondaryPeriod);
        communicator.setChannelLink(primary, 1);
        communicator.setChannelLink(secondary, 2);
        primary.heardNow();
        communicator.onMessageReceived(primary, Bytes(12, 1));
        os::delay(c.after);
        secondary.heardNow();
        communicator.onMessageReceived(secondary, Bytes(12, 2));
        EXPECT_EQ(communicator.stored.size(), c.stored ? 2u : 1u) << c.primaryPeriod << "/" << c.secondaryPeriod;
        EXPECT_EQ(communicator.obsolete, c.stored ? 0 : 1);
        EXPECT_EQ(communicator.takeChannelFlags(), CRTCommunicator::kChannel1Bit | CRTCommunicator::kChannel2Bit)
            << "an obsolete message still counts as heard";
    }
    EXPECT_EQ(count(log.text(), "[on.msg.update] Secondary channel message REJECTED (obsolete)"), 1);
}

TEST_F(Communicators, ASilentPrimaryChannelIsReportedEveryFifteenSeconds) {
    Recording communicator;
    FakeLink link(1.0);
    communicator.setChannelLink(link, 1);
    communicator.initReceiveTimes();
    std::vector<double> reports;
    for (int step = 1; step <= 80; ++step) {
        os::delay(0.5);
        const int before = count(log.text(), "No connection");
        communicator.checkNoConnection();
        if (count(log.text(), "No connection") > before) reports.push_back(step * 0.5);
    }
    EXPECT_EQ(reports, (std::vector<double>{15.5, 31.0})) << "each after the previous by more than 15.3 s";
    EXPECT_EQ(link.resets, 0) << "only a VEBR link's modem is reset";
}

TEST_F(Communicators, ASilentPrimaryChannelResetsTheVebrModemEachTimeItIsReported) {
    constexpr int kComputerPort = 31, kModemPort = 32;
    platform::sim::connectPorts(kComputerPort, kModemPort);
    rig::VebrModem modem(kModemPort, false);
    modem.start();
    os::delay(0.05);  // the modem opens its port
    kelvo::test::SerialModemLine line(kComputerPort);
    rt::restoreMode(2, false);
    CVebrLink& link = CVebrLink::instance();
    rt::CRTMasterCommunicator::instance().setChannelLink(link, 1);
    startComplete();
    const double begin = os::time();
    while (os::timeSince(begin) < 40.0) link.runStep(&line);
    std::vector<double> resets;
    for (const auto& heard : modem.commands())
        if (heard.text() == "+mrst") resets.push_back(heard.time - begin);
    // Each report comes at the first step of the task (every 0.5 s) past 15.3 s more of silence, and the link resets
    // its modem in its next cycle (at most 1 s later).
    constexpr double kLate = 0.5 + 1.0;  // s
    ASSERT_EQ(resets.size(), 2u) << log.text();
    EXPECT_GT(resets[0], 15.3);
    EXPECT_LT(resets[0], 15.3 + kLate);
    EXPECT_GT(resets[1] - resets[0], 15.3 - kLate);
    EXPECT_LT(resets[1], 2 * 15.3 + 2 * kLate);
    EXPECT_EQ(count(log.text(), "No connection"), 2);
}

TEST_F(Communicators, TheExtraChannelSwitchesItselfOffAfterFiveMinutes) {
    Recording communicator;
    communicator.setExtraChannel();
    EXPECT_TRUE(communicator.isExtraChannelOn());
    os::delay(301.0);
    EXPECT_FALSE(communicator.isExtraChannelOn());
    communicator.setExtraChannel();
    communicator.clearExtraChannel();
    EXPECT_FALSE(communicator.isExtraChannelOn());
}

TEST_F(Communicators, WithoutACommunicatorNothingIsHeardOrSent) {
    ASSERT_EQ(rt::communicator(), nullptr);
    FakeLink link(1.0);
    int channel = 0;
    EXPECT_FALSE(rt::channelOfLink(link, channel));
    Bytes out;
    rt::getMsgToSend(link, out, 12);
    EXPECT_TRUE(out.empty());
    rt::processReceivedMsg(link, Bytes(12, 0));
    EXPECT_FALSE(rt::isConnected());
    EXPECT_FALSE(rt::isLinkHealthLow());
    EXPECT_TRUE(rt::isLinkHealthNotNeeded());
    EXPECT_EQ(rt::exchangeRate(), 0);
    EXPECT_EQ(rt::channelLinkStatus(1), CRTLink::kDeactivated);
    EXPECT_EQ(rt::radioReceivedCount(1), 0);
    EXPECT_EQ(rt::linkQualityCounter(1), 0);
    EXPECT_EQ(rt::linkQualityCounter(2), 0);
    rt::sendUrgent();
    rt::onParametersUpdated();
    EXPECT_NE(log.text().find("RT parameters updated."), std::string::npos);
}

// The master with the empty link on channel 2 (status 1) and a link on channel 1 that stops.
class MasterLoss : public Communicators {
protected:
    void SetUp() override {
        Communicators::SetUp();
        rt::restoreMode(2, false);
        master().setChannelLink(primary, 1);
        connection().forceWorkMode();
        startComplete();
    }
    static rt::CRTMasterCommunicator& master() { return rt::CRTMasterCommunicator::instance(); }
    /// The slave answers on channel 1 once a second for the given time.
    void answers(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            primary.heardNow();
            rt::processReceivedMsg(primary, slaveBody());
            os::delay(1.0);
        }
    }
    int alarms() const { return count(log.text(), "remote connection lost"); }

    FakeLink primary{1.0};
};

TEST_F(MasterLoss, RunningTheAlarmComesNineSecondsAfterTheLastMessageOncePerLoss) {
    running();
    answers(5);
    EXPECT_EQ(alarms(), 0);
    const double lastHeard = primary.lastDataReceiveTime();
    ASSERT_GT(timeUntil([this] { return alarms() == 1; }, 20.0), 0.0);
    const double sinceLast = os::timeSince(lastHeard);
    EXPECT_GT(sinceLast, 8.99);
    EXPECT_LT(sinceLast, 9.6);
    EXPECT_EQ(ui::CSound::instance().getLastCode(), static_cast<int>(ui::Sound::NoLink));
    ASSERT_TRUE(ui::latestUnitMessage().has_value());
    EXPECT_EQ(ui::latestUnitMessage()->text, "Нет связи!"_cp);
    os::delay(30.0);
    EXPECT_EQ(alarms(), 1) << "once per loss";

    answers(3);
    EXPECT_TRUE(timeUntil([this] { return alarms() == 2; }, 20.0) > 0.0) << "messages on channel 1 arm the alarm again";
}

TEST_F(MasterLoss, StandingTheAlarmWaitsTwoMinutes) {
    running(0.0);
    answers(2);
    const double lastHeard = primary.lastDataReceiveTime();
    ASSERT_GT(timeUntil([this] { return alarms() == 1; }, 200.0), 0.0);
    const double sinceLast = os::timeSince(lastHeard);
    EXPECT_GT(sinceLast, 123.99);
    EXPECT_LT(sinceLast, 124.6);
}

TEST_F(MasterLoss, ASecondaryLinkWithoutFaultWaitsFiveMinutesForThePrimary) {
    running();
    FakeLink secondary(1.0, CRTLink::kConnected);
    master().setChannelLink(secondary, 2);
    answers(1);
    const double lastHeard = primary.lastDataReceiveTime();
    ASSERT_GT(timeUntil([this] { return log.text().find("ksl not recover in time") != std::string::npos; }, 400.0),
              0.0);
    EXPECT_GT(os::timeSince(lastHeard), 300.0);
    EXPECT_LT(os::timeSince(lastHeard), 300.6);
    EXPECT_EQ(alarms(), 0);
    EXPECT_EQ(ui::CSound::instance().getLastCode(), static_cast<int>(ui::Sound::NoKslLink));
    ASSERT_TRUE(ui::latestUnitMessage().has_value());
    EXPECT_EQ(ui::latestUnitMessage()->text, "Связь не восстановлена!"_cp);
    os::delay(60.0);
    EXPECT_EQ(count(log.text(), "ksl not recover in time"), 1);
}

TEST_F(MasterLoss, NothingHappensBeforeTheStartIsComplete) {
    theSysmProcess().startComplete().reset();
    running();
    answers(1);
    os::delay(20.0);
    EXPECT_EQ(alarms(), 0);
    EXPECT_EQ(count(log.text(), "[rec.process]"), 0);
    startComplete();
    EXPECT_GT(timeUntil([this] { return alarms() == 1; }, 20.0), 0.0);
}

TEST_F(MasterLoss, HealthFollowsChannelOne) {
    running();
    answers(3);
    EXPECT_EQ(master().linkHealth(), 100);
    EXPECT_EQ(rt::linkQualityCounter(1), 100);
    os::delay(5.0);
    EXPECT_EQ(master().linkHealth(), 0) << "channel 1 no longer alive and silent for more than 3.99 s";
    answers(1);
    EXPECT_EQ(master().linkHealth(), 50) << "one step with a message is not enough to be alive again";
    answers(2);
    EXPECT_EQ(master().linkHealth(), 100);
}

TEST_F(MasterLoss, TheMessageCarriesTwoSlotsAndTheSlavesAcknowledgement) {
    rt::CRTSlaveState answer;
    answer.cmd = rt::makeCmdId(0x60, 0, 0, 0);
    answer.r = 3;
    Bytes body(12, 0);
    util::bitstream out{body.data(), 12, 0};
    answer.write(out, CRTConnection::kProtocolVersion);
    primary.heardNow();
    rt::processReceivedMsg(primary, body);
    os::delay(1.0);

    Bytes message;
    os::ReadLock sync(connection().syncLock());
    rt::getMsgToSend(primary, message, 12);
    ASSERT_EQ(message.size(), 12u);
    rt::CRTMasterState state;
    util::bitstream in{message.data(), 12, 0};
    state.read(in, CRTConnection::kProtocolVersion);
    EXPECT_EQ(state.a, 3u) << "the slave's command, accepted";
    EXPECT_EQ(master().sendCommandCount(), 2);
    EXPECT_EQ(state.cmd[0], rt::kNoCommand);
    EXPECT_EQ(state.cmd[1], rt::kNoCommand);
    EXPECT_EQ(count(log.text(), "Invalid command count"), 0);
}

TEST_F(MasterLoss, NeededHealthInTheWorkMode) {
    running(0.0);
    os::delay(31.0);  // the work mode's standing deadline is past
    EXPECT_EQ(master().neededLinkHealth(), 0) << "standing, nothing pending, automatic driving off";
    EXPECT_TRUE(rt::isLinkHealthNotNeeded());
    master().onShuntingModeOff();
    os::delay(1.0);
    EXPECT_EQ(master().neededLinkHealth(), 40) << "shunting just switched off";
    os::delay(20.0);
    EXPECT_EQ(master().neededLinkHealth(), 0);
    master().onBrakeCommandSent();
    EXPECT_EQ(master().neededLinkHealth(), 70);
    master().setExtraChannel();
    EXPECT_EQ(master().neededLinkHealth(), 500) << "the link test's extra channel";
    EXPECT_TRUE(rt::isLinkHealthLow());
    sensors::dps::emuSet(1000.0, 1.0, 0.0);
    master().clearExtraChannel();
    os::delay(11.0);
    EXPECT_EQ(master().neededLinkHealth(), 40) << "moving";
    controller::setShuntingMode(true);
    EXPECT_EQ(master().neededLinkHealth(), 0) << "in shunting mode the master brakes alone";
}

// A cut of what the slave sends only, with a slave of an older protocol (version 7): such a slave sends no command
// of its own, so nothing of its own goes unanswered and it cannot tell that the target it holds may be stale. Its
// master, which has not heard it for the loss time, puts a traction reset in its one slot and holds it there.
class MasterOfASlaveUnheard : public MasterLoss {
protected:
    /// The master's traction commands: a stabilisation at the target, which a new target replaces while it waits.
    class Traction final : public rt::CRTMsgSource {
    public:
        bool getMsgToSend(rt::SRTMsgToSend& msg) override {
            msg = {rt::makeCmdId(rt::Cmd::TractionStab, target), 76, 80};
            return true;
        }
        Check checkCurrentCommand(rt::CmdId& id, int&) override {
            id = rt::makeCmdId(rt::Cmd::TractionStab, target);
            return Check::Replace;
        }
        std::string name() const override { return "Traction"; }
        std::atomic<std::uint8_t> target{78};
    };
    void SetUp() override {
        MasterLoss::SetUp();
        master().addSender(&traction);
    }
    void TearDown() override {
        master().removeSender(&traction);
        MasterLoss::TearDown();
    }
    /// The master's message: its slot 0 and that slot's counter.
    std::pair<rt::CmdId, std::uint32_t> sent() {
        Bytes message;
        os::ReadLock sync(connection().syncLock());
        rt::getMsgToSend(primary, message, 12);
        if (message.size() != 12) {
            ADD_FAILURE() << "no message to send: the connection is not in the work mode";
            return {rt::kNoCommand, 0};
        }
        rt::CRTMasterState state;
        util::bitstream in{message.data(), 12, 0};
        state.read(in, connection().protocolVersion());
        return {state.cmd[0], state.r[0]};
    }
    /// The slave answers on both channels, acknowledging the counter of the master's slot 0.
    void slaveAnswers(std::uint32_t acknowledged) {
        rt::CRTSlaveState answer;
        answer.a = {acknowledged, 0};
        Bytes body(12, 0);
        util::bitstream out{body.data(), 12, 0};
        answer.write(out, connection().protocolVersion());
        primary.heardNow();
        rt::processReceivedMsg(primary, body);
    }
    static bool isReset(const rt::CmdId& id) { return id.code() == static_cast<std::uint8_t>(rt::Cmd::TractionReset); }
    /// A source of the master's for the scope: taken off again on every way out, so that a failed assertion leaves
    /// the channel no source that is gone.
    struct Registered {
        explicit Registered(rt::CRTMsgSource* s) : source(s) { master().addSender(source); }
        ~Registered() { master().removeSender(source); }
        Registered(const Registered&) = delete;
        Registered& operator=(const Registered&) = delete;
        rt::CRTMsgSource* source;
    };

    Traction traction;
};

TEST_F(MasterOfASlaveUnheard, BelowVersionEightTheMasterHoldsATractionResetInItsSlotOncePerEpisode) {
    running();
    connection().onOldProtocolMessage(7, rt::kSlaveKind);
    ASSERT_EQ(connection().protocolVersion(), 7);
    // Heard and answering: each new target reaches the slave with a counter of its own.
    auto [cmd, counter] = sent();
    double lastHeard = 0.0;
    for (int i = 0; i < 3; ++i) {
        slaveAnswers(counter);
        lastHeard = os::time();
        os::delay(1.0);
        std::tie(cmd, counter) = sent();
    }
    ASSERT_EQ(cmd, rt::makeCmdId(rt::Cmd::TractionStab, 78));

    // The slave's sends are cut; the master lowers its target every half second, each new target replacing the one
    // that waits under the same counter, which the slave does not act on.
    double resetAfter = -1.0;
    std::uint32_t resetCounter = 0;
    for (int i = 0; i < 40; ++i) {
        traction.target = static_cast<std::uint8_t>(77 - i);
        os::delay(0.5);
        const auto [now, nowCounter] = sent();
        if (resetAfter < 0.0 && isReset(now)) {
            resetAfter = os::timeSince(lastHeard);
            resetCounter = nowCounter;
            EXPECT_NE(nowCounter, counter) << "a new command, which the slave acts on";
        } else if (resetAfter >= 0.0) {
            ASSERT_TRUE(isReset(now)) << "a new target displaced the reset after " << i * 0.5 << " s";
            ASSERT_EQ(nowCounter, resetCounter);
        }
    }
    ASSERT_GT(resetAfter, 0.0) << "the slave was left on its last target";
    EXPECT_GT(resetAfter, 5.0) << "the loss time";
    EXPECT_LE(resetAfter, 6.5);
    EXPECT_EQ(count(log.text(), "traction reset queued"), 1);
    EXPECT_EQ(master().lossReleases(), 1);

    // Heard again and acknowledging the reset: the master's target goes again, and a new loss sends a new reset.
    slaveAnswers(resetCounter);
    os::delay(1.0);
    std::tie(cmd, counter) = sent();
    EXPECT_FALSE(isReset(cmd));
    EXPECT_EQ(cmd.code(), static_cast<std::uint8_t>(rt::Cmd::TractionStab));
    slaveAnswers(counter);
    os::delay(7.0);
    EXPECT_TRUE(isReset(sent().first));
    EXPECT_EQ(master().lossReleases(), 2);
}

// A slave that still hears its master must get the master's brake commands: one takes the slot from the reset, which
// takes it back once the brake command is gone, and no traction target reaches the slave in between.
TEST_F(MasterOfASlaveUnheard, ABrakeCommandTakesTheSlotFromTheResetWhichTakesItBackAfter) {
    class Brake final : public rt::CRTMsgSource {
    public:
        bool getMsgToSend(rt::SRTMsgToSend& msg) override {
            if (!wanted) return false;
            msg = {rt::makeCmdId(rt::Cmd::BrakeStep, 45), 85, 100};
            return true;
        }
        Check checkCurrentCommand(rt::CmdId&, int&) override { return wanted ? Check::Keep : Check::Cancel; }
        std::string name() const override { return "Brake"; }
        std::atomic<bool> wanted{false};
    } brake;
    const Registered registered{&brake};
    running();
    connection().onOldProtocolMessage(7, rt::kSlaveKind);
    slaveAnswers(sent().second);
    for (int i = 0; i < 14 && !isReset(sent().first); ++i) os::delay(0.5);
    ASSERT_TRUE(isReset(sent().first));

    brake.wanted = true;
    os::delay(0.5);
    const auto [braking, brakeCounter] = sent();
    EXPECT_EQ(braking.code(), static_cast<std::uint8_t>(rt::Cmd::BrakeStep)) << "the reset kept the brake step out";
    brake.wanted = false;
    os::delay(0.5);
    const auto [after, afterCounter] = sent();
    EXPECT_TRUE(isReset(after)) << "the slot went to the traction target";
    EXPECT_NE(afterCounter, brakeCounter);
}

// The master's real queue with a new target every 0.3 s, each cancelling the one that waits: its fourteen counters'
// worth of unacknowledged commands are gone before the loss time. The reset takes the one value the full slot has
// left, in place of the "none" that would fill it, and no later target takes it from the reset.
TEST_F(MasterOfASlaveUnheard, TheResetTakesTheLastCounterValueOfAFullSlot) {
    auto& queue = rt::CRTControlCmdQueue::instance();
    queue.clear();
    master().removeSender(&traction);
    const Registered registered{&queue};
    running();
    connection().onOldProtocolMessage(7, rt::kSlaveKind);
    slaveAnswers(sent().second);
    const double lastHeard = os::time();

    std::uint8_t target = 78;
    double resetAfter = -1.0;
    std::uint32_t resetCounter = 0;
    for (int i = 0; i < 50; ++i) {
        queue.push(rt::makeCmdId(rt::Cmd::TractionStab, target), true);
        if (target > 40) --target;
        os::delay(0.3);
        const auto [now, counter] = sent();
        if (resetAfter < 0.0 && isReset(now)) {
            resetAfter = os::timeSince(lastHeard);
            resetCounter = counter;
        } else if (resetAfter >= 0.0) {
            ASSERT_TRUE(isReset(now)) << "a target displaced the reset " << os::timeSince(lastHeard) << " s on";
            ASSERT_EQ(counter, resetCounter);
        }
    }
    EXPECT_GT(count(log.text(), "values exhausted"), 0) << "the slot was full before the loss time";
    ASSERT_GT(resetAfter, 0.0) << "the slave was left on its last target";
    EXPECT_GT(resetAfter, 5.0) << "the loss time";
    EXPECT_LE(resetAfter, 6.0);
    EXPECT_EQ(resetCounter, 15u) << "the value before the slave's acknowledgement (0), not one it would read as a "
                                    "repetition";
    queue.clear();
}

// From version 8 the slave's own commands go unanswered and it releases on its own: the master sends no reset.
TEST_F(MasterOfASlaveUnheard, FromVersionEightTheMasterSendsNoReset) {
    running();
    ASSERT_EQ(connection().protocolVersion(), CRTConnection::kProtocolVersion);
    slaveAnswers(0);
    for (int i = 0; i < 30; ++i) {
        os::delay(0.5);
        ASSERT_FALSE(isReset(sent().first));
    }
    EXPECT_EQ(count(log.text(), "traction reset queued"), 0);
}

// The slave with two links of equal period.
class Slave : public Communicators {
protected:
    void SetUp() override {
        Communicators::SetUp();
        rt::restoreMode(3, false);
        slave().setChannelLink(primary, 1);
        slave().setChannelLink(secondary, 2);
        connection().forceWorkMode();
    }
    // The communicator outlives the test: it must not keep these links, or the next test's, which may lie at the
    // same addresses, are taken for links already serving a channel and refused.
    void TearDown() override {
        slave().setChannelLink(rt::emptyLink(), 1);
        slave().setChannelLink(rt::emptyLink(), 2);
        Communicators::TearDown();
    }
    static rt::CRTSlaveCommunicator& slave() { return rt::CRTSlaveCommunicator::instance(); }
    void hear(FakeLink& link, const Bytes& body) {
        link.heardNow();
        rt::processReceivedMsg(link, body);
    }

    FakeLink primary{1.0}, secondary{1.0};
    FakeLink fast{0.5};  ///< a primary channel faster than the secondary, for the tests that put it in place
};

TEST_F(Slave, TwoMessagesBeforeTheTaskRunsGiveOneProcessingAndTwoAnswers) {
    hear(primary, masterBody(false));
    hear(secondary, masterBody(true));
    EXPECT_FALSE(primary.replyAsked());
    startComplete();
    os::delay(1.0);
    EXPECT_EQ(count(log.text(), "[rec.process]"), 1);
    EXPECT_TRUE(slave().partnerState().main.a) << "the later record";
    EXPECT_TRUE(primary.replyAsked());
    EXPECT_TRUE(secondary.replyAsked());
}

TEST_F(Slave, TheAnswerAcknowledgesTheMastersCommandsJustAccepted) {
    rt::CRTMasterState command;
    command.cmd[0] = rt::makeCmdId(0x60, 0, 0, 0);
    command.r = {1, 0};
    Bytes body(12, 0);
    util::bitstream out{body.data(), 12, 0};
    command.write(out, CRTConnection::kProtocolVersion);
    startComplete();
    hear(primary, body);
    os::delay(1.0);
    ASSERT_TRUE(primary.replyAsked());

    Bytes answer;
    os::ReadLock sync(connection().syncLock());
    rt::getMsgToSend(primary, answer, 12);
    ASSERT_EQ(answer.size(), 12u);
    rt::CRTSlaveState state;
    util::bitstream in{answer.data(), 12, 0};
    state.read(in, CRTConnection::kProtocolVersion);
    EXPECT_EQ(state.a[0], 1u) << "the command of slot 0, accepted";
    EXPECT_EQ(state.a[1], 0u);
    EXPECT_EQ(state.cmd, rt::kNoCommand) << "the slave has nothing of its own to send";
}

TEST_F(Slave, AnObsoleteSecondaryMessageIsAnsweredOnItsChannel) {
    slave().setChannelLink(fast, 1);
    hear(fast, masterBody());
    startComplete();
    os::delay(1.0);
    fast.clearReply();
    hear(fast, masterBody());
    hear(secondary, masterBody());
    EXPECT_FALSE(secondary.replyAsked());
    os::delay(1.0);
    EXPECT_TRUE(secondary.replyAsked()) << "a message waited: its answer went on channel 2 as well";
    os::delay(1.0);
    secondary.clearReply();
    fast.heardNow();
    hear(secondary, masterBody());
    EXPECT_TRUE(secondary.replyAsked()) << "nothing waits: channel 2 answers at once";
    EXPECT_EQ(count(log.text(), "REJECTED (obsolete)"), 2);
}

TEST_F(Slave, TheMastersEndOfAutomaticDrivingIsLoggedOnce) {
    startComplete();
    for (const bool autoDrive : {true, true, false, false}) {
        hear(primary, masterBody(autoDrive));
        os::delay(1.0);
    }
    EXPECT_EQ(count(log.text(), "tractor::operate(tractor::sbros)"), 1);
}

TEST_F(Slave, TheWatchdogIsResetEvenBeforeTheStartIsComplete) {
    os::delay(20.0);
    EXPECT_LE(slave().watchdog().counter(), 1);
    EXPECT_EQ(log.text().find("Thread watchdog"), std::string::npos);
}

// A step stuck behind the connection's lock leaves the watchdog unreset: it counts every 3 s and fires only on its
// sixth count, 15 to 18 s after the last step.
TEST_F(Slave, TheWatchdogFiresOnlyAfterMoreThanFiveCountsWithoutAStep) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    startComplete();
    os::delay(1.0);
    {
        os::WriteLock stuck(connection().syncLock());
        os::delay(14.0);
        EXPECT_GE(slave().watchdog().counter(), 4);
        EXPECT_LE(slave().watchdog().counter(), 5);
    }
    os::delay(1.0);
    EXPECT_LE(slave().watchdog().counter(), 1) << "the step that came reset it";
    EXPECT_TRUE(slave().watchdog().isRunning()) << "it did not fire";

    EXPECT_EXIT(
        {
            ASSERT_EQ(dup2(STDERR_FILENO, STDOUT_FILENO), STDOUT_FILENO);
            startComplete();
            os::delay(1.0);
            os::WriteLock stuck(connection().syncLock());
            os::delay(14.9);
            std::cerr << "alive at 14.9 s" << std::endl;
            os::delay(40.0);
        },
        testing::ExitedWithCode(1), "alive at 14.9 s\n.*Thread watchdog rtslave::wdt triggered");
}

// A running slave under automatic driving on the stand, whose traction is ready, so that the master's traction
// commands are carried out as they come.
class SlaveTraction : public Slave {
protected:
    void SetUp() override {
        Slave::SetUp();
        running();
        controller::setRealMode(false);  // the control devices count as connected
        controller::activeController()->core().setAuto(true);
        sensors::theMiscSensor().setMaxTraction(true);
        delay().start();
        delay().startTask();
        startComplete();
    }
    void TearDown() override {
        delay().shutdown();
        controller::setRealMode(true);
        Slave::TearDown();
    }
    static rt::CRTCmdDelay& delay() { return rt::CRTCmdDelay::instance(); }
    /// The master keeps a stabilisation at 60 km/h in slot 0 under the counter, once a second for the given time.
    /// @return the time of its last message
    double masterSays(std::uint32_t counter, int seconds, sensors::alsn::Light light = sensors::alsn::White) {
        rt::CRTMasterState master;
        master.main.a = true;
        master.light = light;
        master.cmd[0] = rt::makeCmdId(rt::Cmd::TractionStab, 60);
        master.r = {counter, 0};
        Bytes body(12, 0);
        util::bitstream out{body.data(), 12, 0};
        master.write(out, CRTConnection::kProtocolVersion);
        double last = os::time();
        for (int i = 0; i < seconds; ++i) {
            last = os::time();
            hear(primary, body);
            hear(secondary, body);
            os::delay(1.0);
        }
        return last;
    }
    static bool pulls() { return tractor::getCurrentCommand().kind == tractor::stabilisate; }
};

TEST_F(SlaveTraction, TheSlaveDropsTractionWithinTheLossTimeAfterTheMasterFallsSilent) {
    struct Case {
        const char* what;
        double speed;  // m/s
        sensors::alsn::Light light;
        double lossTime;  // s
    };
    std::uint32_t counter = 0;
    for (const Case& c : {Case{"running", 10.0, sensors::alsn::White, 5.0},
                          Case{"running under green, where the alarm waits longer", 10.0, sensors::alsn::Green, 5.0},
                          Case{"standing", 0.0, sensors::alsn::White, 120.0}}) {
        sensors::dps::emuSet(1000.0, c.speed, 0.0);
        const double lastHeard = masterSays(++counter, 3, c.light);
        ASSERT_TRUE(pulls()) << c.what;
        ASSERT_GT(timeUntil([] { return !pulls(); }, c.lossTime + 10.0), 0.0) << c.what;
        EXPECT_GT(os::timeSince(lastHeard), c.lossTime) << c.what;
        EXPECT_LT(os::timeSince(lastHeard), c.lossTime + 0.6) << c.what;
        EXPECT_EQ(tractor::getCurrentCommand().kind, tractor::sbros) << c.what << ": as the master's reset";
    }
    EXPECT_EQ(count(log.text(), "traction released"), 3) << "once per silence";

    // The link is back: the command already accepted is not taken again, only a new one pulls.
    masterSays(counter, 10);
    EXPECT_FALSE(pulls());
    masterSays(counter + 1, 1);
    EXPECT_TRUE(pulls());
    EXPECT_EQ(count(log.text(), "traction released"), 3);
}

TEST_F(SlaveTraction, ASilenceDropsTheDelayedCommandToo) {
    sensors::theMiscSensor().setMaxTraction(false);
    masterSays(1, 2);
    ASSERT_NE(delay().delayed(), rt::kNoCommand) << "traction not ready: the command waits";
    os::delay(6.0);
    EXPECT_EQ(delay().delayed(), rt::kNoCommand);
    sensors::theMiscSensor().setMaxTraction(true);
    os::delay(1.0);
    EXPECT_FALSE(pulls()) << "the command of before the silence never runs";
}

// A cut of what the slave sends only: the slave hears the master, whose new targets reach it until the counters of
// the master's slots run out (six values past the acknowledgement it last heard), and then no more.
class SlaveUnanswered : public SlaveTraction {
protected:
    /// The slave's own command that always waits to go, as its currents do while it pulls.
    class OwnCommand final : public rt::CRTMsgSource {
    public:
        bool getMsgToSend(rt::SRTMsgToSend& msg) override {
            msg = {rt::makeCmdId(0x60, 1, 0, 0), 2, 2};
            return true;
        }
        Check checkCurrentCommand(rt::CmdId&, int&) override { return Check::Keep; }
        std::string name() const override { return "Own"; }
    };
    void SetUp() override {
        SlaveTraction::SetUp();
        slave().addSender(&own);
    }
    void TearDown() override {
        slave().removeSender(&own);
        SlaveTraction::TearDown();
    }
    /// One second: the master's stabilisation at `speed` in slot 0 under `counter`, acknowledging the slave's
    /// command `ack` (the last one it heard), and the slave's answer. @return the counter of the slave's command
    std::uint32_t second(std::uint32_t counter, std::uint32_t ack, std::uint8_t speed) {
        rt::CRTMasterState master;
        master.main.a = true;
        master.light = sensors::alsn::White;
        master.cmd[0] = rt::makeCmdId(rt::Cmd::TractionStab, speed);
        master.r = {counter, 0};
        master.a = ack;
        Bytes body(12, 0);
        util::bitstream out{body.data(), 12, 0};
        master.write(out, CRTConnection::kProtocolVersion);
        hear(primary, body);
        hear(secondary, body);
        os::delay(0.5);
        Bytes answer;
        {
            os::ReadLock sync(connection().syncLock());
            rt::getMsgToSend(primary, answer, 12);
        }
        rt::CRTSlaveState state;
        util::bitstream in{answer.data(), 12, 0};
        state.read(in, CRTConnection::kProtocolVersion);
        os::delay(0.5);
        return state.r;
    }
    /// km/h, the target of the stabilisation carried out (its command speed less 0.49 km/h)
    static long stabilisedAt() { return std::lround(tractor::getCurrentCommand().speed * 3.6 + 0.49); }

    OwnCommand own;
};

TEST_F(SlaveUnanswered, TheSlaveDropsTractionWhenTheMasterNoLongerAnswersIt) {
    std::uint32_t counter = 0, answered = 0;
    for (int i = 0; i < 3; ++i) answered = second(++counter, answered, 78);
    ASSERT_TRUE(pulls());
    const double lastAnswer = os::time();

    // The master goes on hearing nothing: it lowers its target each second as long as its counters last, then
    // holds the last one it could send while its own target goes on falling.
    const std::uint32_t lastPlaceable = counter + 6;
    double releasedAfter = -1.0;
    for (std::uint8_t target = 77; target > 40 && releasedAfter < 0.0; --target) {
        if (counter < lastPlaceable) ++counter;
        second(counter % 8, answered, counter < lastPlaceable ? target : 72);
        if (!pulls()) releasedAfter = os::timeSince(lastAnswer);
    }
    ASSERT_GT(releasedAfter, 0.0) << "pulled on its last target to the end of the cut";
    EXPECT_GT(releasedAfter, 10.0) << "twice the loss time: an answer takes a message each way";
    EXPECT_LE(releasedAfter, 12.0);
    EXPECT_EQ(tractor::getCurrentCommand().kind, tractor::sbros) << "as the master's reset";
    EXPECT_EQ(count(log.text(), "unanswered by the master"), 1);

    // A new target of the master during the cut does not pull; the slave's answers reach the master again, and the
    // same command, not accepted meanwhile, pulls at its next message.
    ++counter;
    std::uint32_t mine = second(counter % 8, answered, 70);
    EXPECT_FALSE(pulls()) << "a target received while the master does not hear the slave";
    mine = second(counter % 8, mine, 70);
    mine = second(counter % 8, mine, 70);
    EXPECT_TRUE(pulls()) << "the master answers again";
    EXPECT_EQ(stabilisedAt(), 70);
    for (int i = 0; i < 15; ++i) mine = second(counter % 8, mine, 70);
    EXPECT_TRUE(pulls());
    EXPECT_EQ(count(log.text(), "unanswered by the master"), 1);

    // The master falls silent altogether: one release, for the silence, and none more for the answers it lacks.
    os::delay(15.0);
    EXPECT_FALSE(pulls());
    EXPECT_EQ(count(log.text(), "master unheard"), 1);
    EXPECT_EQ(count(log.text(), "unanswered by the master"), 1);
}

// An unanswered slave that then hears nothing either is in one episode: one release, and the next episode, after
// the master was heard and answered, releases again.
TEST_F(SlaveUnanswered, OneEpisodeOfAMasterUnansweringThenUnheardReleasesOnce) {
    const int before = slave().releases();
    std::uint32_t counter = 0, answered = 0;
    for (int i = 0; i < 3; ++i) answered = second(++counter, answered, 78);
    ASSERT_TRUE(pulls());
    for (int i = 0; i < 14; ++i) second(counter, answered, 78);
    ASSERT_EQ(slave().releases(), before + 1) << "unanswered for 14 s";
    os::delay(15.0);
    EXPECT_EQ(slave().releases(), before + 1) << "the silence that follows is the same episode";

    std::uint32_t mine = answered;
    for (int i = 0; i < 3; ++i) mine = second(++counter, mine, 70);
    ASSERT_TRUE(pulls()) << "heard and answered again";
    os::delay(15.0);
    EXPECT_FALSE(pulls());
    EXPECT_EQ(slave().releases(), before + 2) << "a new episode releases again";
}

TEST_F(Communicators, ARestoredRoleMakesItsCommunicatorTheOnlyOneThatSteps) {
    EXPECT_THROW(rt::restoreMode(4, false), kernel::Error);
    EXPECT_TRUE(rt::isOff()) << "an unknown mode changes nothing";
    EXPECT_EQ(rt::communicator(), nullptr);

    startComplete();
    rt::restoreMode(2, false);
    rt::restoreMode(2, false);
    connection().forceWorkMode();
    EXPECT_EQ(rt::communicator(), &rt::CRTMasterCommunicator::instance());
    FakeLink link(1.0);
    rt::CRTMasterCommunicator::instance().setChannelLink(link, 1);
    rt::processReceivedMsg(link, slaveBody());
    os::delay(1.0);
    EXPECT_EQ(count(log.text(), "[rec.process]StoM"), 1) << "one task, one processing";

    rt::restoreMode(3, false);
    EXPECT_TRUE(rt::isSlave());
    EXPECT_EQ(rt::communicator(), &rt::CRTSlaveCommunicator::instance());
    EXPECT_TRUE(rt::CRTMasterCommunicator::instance().isRunning());
    rt::CRTMasterCommunicator::instance().storeMsgReceived(slaveBody(), 1);
    os::delay(2.0);
    EXPECT_EQ(count(log.text(), "[rec.process]StoM"), 1) << "the master that is no longer current keeps quiet";
    EXPECT_EQ(count(log.text(), "Work mode"), 0);
    EXPECT_THROW(rt::restoreMode(0, false), kernel::Error);
    EXPECT_TRUE(rt::isSlave());
}

}  // namespace
