// The slave's share of the train: computed and packed on the master, and on the slave the own train re-initialised
// only when it differs, with the distance from the head of the train that the coordinate depends on.
#include "links/sync/train_sync.h"

#include "integrator/train/train.h"
#include "links/sync/sync_managers.h"
#include "rt/messages/train_make_up.h"
#include "sync_fixture.h"

namespace {

using links::CRTTrainRcv;
using links::CRTTrainSender;
using links::CSyncRecvMgr;
using links::SlaveShare;
using rt::makeCmdId;

class TrainSync : public kelvo::test::SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        logs::get(logs::Stor).setThreshold(logs::All);
    }
};

TEST_F(TrainSync, TheShareIsPackedIntoTwoCommandsAndReadBack) {
    const SlaveShare share{12, 50, 68, 5000, 220};
    const auto commands = share.commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], makeCmdId(218, 12, 50, 68));
    EXPECT_EQ(commands[1], makeCmdId(224, 0x88, 0x13, 0x37));
    EXPECT_EQ(SlaveShare::of(commands[0], commands[1]), share);
    EXPECT_EQ(SlaveShare::of(makeCmdId(218, 0, 0, 0), makeCmdId(224, 0xFF, 0xFF, 0xFF)),
              (SlaveShare{0, 0, 0, 16383, 1023}));
}

TEST_F(TrainSync, TheMasterSendsTheWholeTrainLessItsOwn) {
    workMode(10, rt::Role::Master);
    kelvo::test::SyncChannel master;
    CRTTrainSender::instance().registerUnit(master);
    integrator::train::single().ReInit(10, 12, 1000, 6, 0, 40, true);
    integrator::train::rt().ReInit(60, 80, 6000, 6, 0, 260, true);
    EXPECT_EQ(CRTTrainSender::present(), (SlaveShare{12, 50, 68, 5000, 220}));

    EXPECT_EQ(master.next(), makeCmdId(218, 12, 50, 68));
    // A train saved meanwhile starts the sequence again with the new share.
    integrator::train::rt().ReInit(61, 80, 6000, 6, 0, 260, true);
    integrator::train::rt().save();
    EXPECT_EQ(master.next(), makeCmdId(218, 12, 51, 68));
    master.ack();
    EXPECT_EQ(master.next(), makeCmdId(224, 0x88, 0x13, 0x37));
    master.ack();
    EXPECT_FALSE(links::CSyncSendMgr::instance().isChanged(224));
}

TEST_F(TrainSync, TheSlaveTakesADifferentShareAndAsksForTheCoordinateWhenItsPlaceMoves) {
    workMode(10, rt::Role::Slave);
    kelvo::test::SyncChannel slave;
    CRTTrainRcv::instance().registerUnit(slave);
    CSyncRecvMgr::instance().addParam({152, 1, 36, false, false, 0});
    EXPECT_FALSE(CRTTrainRcv::instance().isReceived());
    CTrain& own = integrator::train::single();
    const double loco = own.getLoco().getLength();

    for (const auto& id : SlaveShare{12, 50, 68, 5000, 220}.commands()) slave.receive(id);
    EXPECT_TRUE(CRTTrainRcv::instance().isReceived());
    EXPECT_EQ(own.getCoachCount(), 50);
    EXPECT_EQ(own.getUslVagonCount(), 68);
    EXPECT_EQ(own.getAxes(), 220);
    EXPECT_DOUBLE_EQ(own.consistWeight(), 5000e3);
    EXPECT_EQ(own.wholeTrainUsl(), 80);
    EXPECT_EQ(own.paramSource(), 6) << "from the master";
    EXPECT_NE(log.text().find("[sync.train] master len: 12 slave coaches: 50 slave len: 68 slave weight: 5000 "
                              "slave axes 220"),
              std::string::npos);
    EXPECT_DOUBLE_EQ(rt::CTrainRT::slave().masterRecord().distance, 12 * 14.0 + loco);
    EXPECT_TRUE(CSyncRecvMgr::instance().isNeeded(152));
    EXPECT_FALSE(CSyncRecvMgr::instance().isNeeded(224));

    // The same share again: the train is not re-initialised, and the coordinate is not asked for again.
    EXPECT_EQ(count(log.text(), " ReInit-"), 1);
    CSyncRecvMgr::instance().onReceived(152);
    for (const auto& id : SlaveShare{12, 50, 68, 5000, 220}.commands()) slave.receive(id);
    EXPECT_EQ(count(log.text(), " ReInit-"), 1);
    EXPECT_FALSE(CSyncRecvMgr::instance().isNeeded(152));
    // A longer master part moves this locomotive back.
    for (const auto& id : SlaveShare{20, 50, 68, 5000, 220}.commands()) slave.receive(id);
    EXPECT_DOUBLE_EQ(rt::CTrainRT::slave().masterRecord().distance, 20 * 14.0 + loco);
    EXPECT_TRUE(CSyncRecvMgr::instance().isNeeded(152));
}

}  // namespace
