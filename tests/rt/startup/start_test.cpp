// The start of distributed traction on simulated time: the channels get the links of the settings, the links and the
// connection run, and a master started this way alone finds the rig's slave on a serial pair and reaches the work
// mode; without a restored role, or a second time, the start does nothing.
#include <string>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "../null_modem_pair.h"
#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "platform/simulation.h"
#include "rig/rt_peer.h"
#include "rt/communicators/master_communicator.h"
#include "rt/connection/connection.h"
#include "rt/role.h"
#include "system/sysm_process.h"
#include "ui/ui_fixture.h"

namespace {

constexpr int kComputerPort = 41, kPeerPort = 42;

class Start : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::Info);
        kelvo::test::useNullModemPair(kComputerPort, kPeerPort);
    }
    void TearDown() override {
        rt::stop();
        rt::setCommunicator(nullptr);
        rt::setOff();
        UiFixture::TearDown();
    }

    kelvo::test::LogCapture log;
};

TEST_F(Start, WithoutARestoredRoleNothingStarts) {
    rt::start();
    EXPECT_NE(log.text().find("RT start without a restored role"), std::string::npos) << log.text();
    EXPECT_FALSE(rt::CRTConnection::instance().isRunning());
    EXPECT_FALSE(rt::isConnected());
}

TEST_F(Start, TheMasterGetsTheLinksOfItsSettingsAndReachesTheWorkModeOnce) {
    rig::NullModemPeer slave(kPeerPort, rig::NullModemPeer::Role::Slave, rig::LocoId{5, 0, 2, 1}, 0);
    slave.start();
    rt::restoreMode(2, false);
    rt::start();
    theSysmProcess().startComplete().set();

    auto& master = rt::CRTMasterCommunicator::instance();
    EXPECT_EQ(&master.channelLink(1), &links::linkById(static_cast<int>(links::LinkId::NullModem1)));
    EXPECT_EQ(&master.channelLink(2), &links::linkById(static_cast<int>(links::LinkId::Empty)));
    EXPECT_TRUE(rt::CRTConnection::instance().isRunning());

    os::delay(10.0);
    const std::string text = log.text();
    EXPECT_NE(text.find("Work mode on master"), std::string::npos) << text;
    EXPECT_TRUE(rt::isConnected());
    ASSERT_TRUE(slave.isWorking()) << "the master sends counted frames";

    // A second start would register every unit again, and each message would reach it twice.
    const auto frames = slave.heard().size();
    rt::start();
    EXPECT_NE(log.text().find("RT already started"), std::string::npos);
    os::delay(3.0);
    const auto heard = slave.heard();
    ASSERT_GT(heard.size(), frames);
    for (std::size_t i = frames + 1; i < heard.size(); ++i)
        EXPECT_EQ(heard[i].counter(), std::uint8_t(heard[i - 1].counter() + 1)) << "one counted frame at a time";
}

}  // namespace
