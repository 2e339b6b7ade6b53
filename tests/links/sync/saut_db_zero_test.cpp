// The zero offset of the master's SAUT database: the generator named by the master, found in the slave's database,
// the protocol condition with its switch, the repeat interval, and the refusals that keep the offset.
#include "links/sync/saut_db_zero.h"

#include "../../storage/small_route.h"
#include "facades/links.h"
#include "storage/current/route_db.h"
#include "support/own_process.h"
#include "sync_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(SautDbZero);

namespace {

using links::CRTSautDbZero;
using links::CRTSautDbZeroSender;
using rt::makeCmdId;

/// A route of a database with SAUT generators, with span 300's generator 5 at the coordinate given (m, current).
std::unique_ptr<storage::CWorkDevision> sautRoute(double generatorAt) {
    auto wd = storage::test::smallRoute();
    wd->setRouteId(storage::LoadedRouteId::fromDatabase(storage::DatabaseId(storage::DatabaseId::MpsuId)));
    wd->spoTrGenerSAUTs().add(storage::CTrGenerSAUT(generatorAt - storage::test::kShift, 1, 300, 5, 1, 0));
    return wd;
}

class SautDbZero : public kelvo::test::SyncFixture {
protected:
    void TearDown() override {
        storage::destroy();
        links::setSyncDbZeroAnyProtocol(false);
        SyncFixture::TearDown();
    }
    void registerBoth() {
        CRTSautDbZeroSender::instance().registerUnit(master);
        CRTSautDbZero::instance().registerUnit(slave);
    }

    kelvo::test::SyncChannel master;
    kelvo::test::SyncChannel slave;
};

TEST_F(SautDbZero, TheSlaveKeepsTheDifferenceOfTheGeneratorsCoordinatesInBothDatabases) {
    workMode(10, rt::Role::Master);
    registerBoth();
    storage::construct(sautRoute(12340.0));
    EXPECT_EQ(master.next(), rt::kNoCommand) << "protocol 10 with the switch off";

    links::setSyncDbZeroAnyProtocol(true);
    const rt::CmdId first = master.next();
    EXPECT_EQ(first, makeCmdId(216, 0x2C, 0x01, 0x05));
    master.ack();
    const rt::CmdId second = master.next();
    EXPECT_EQ(second, makeCmdId(217, 0xF7, 0x00, 0x2C));  // 247 × 50 m
    master.ack();

    // The slave's database has that generator 350 m further back.
    storage::construct(sautRoute(12000.0));
    slave.receive(first);
    slave.receive(second);
    EXPECT_DOUBLE_EQ(CRTSautDbZero::instance().zero(), 350.0);
    links::setSyncDbZeroAnyProtocol(false);
    EXPECT_DOUBLE_EQ(CRTSautDbZero::instance().zero(), 0.0) << "only at protocol 6 without the switch";
    links::setSyncDbZeroAnyProtocol(true);

    // Nothing again for 120 s after a sequence, then the generator once more.
    EXPECT_EQ(master.next(), rt::kNoCommand);
    os::delay(119.0);
    EXPECT_EQ(master.next(), rt::kNoCommand);
    os::delay(1.0);
    EXPECT_EQ(master.next().code(), 216);

    links::resetSautDbZero();
    EXPECT_DOUBLE_EQ(CRTSautDbZero::instance().zero(), 0.0);
}

TEST_F(SautDbZero, AnInconsistentPairOrAnUnknownGeneratorKeepsTheOffset) {
    workMode(10, rt::Role::Slave);
    links::setSyncDbZeroAnyProtocol(true);
    registerBoth();
    storage::construct(sautRoute(12000.0));
    slave.receive(makeCmdId(216, 0x2C, 0x01, 0x05));
    slave.receive(makeCmdId(217, 0xF7, 0x00, 0x2C));
    ASSERT_DOUBLE_EQ(CRTSautDbZero::instance().zero(), 350.0);

    slave.receive(makeCmdId(216, 0x2C, 0x01, 0x05));
    slave.receive(makeCmdId(217, 0x00, 0x01, 0x2D));
    EXPECT_NE(log.text().find("Received cmd_sync_sautdb_zero2 with wrong cmd_sync_sautdb_zero1"), std::string::npos);
    slave.receive(makeCmdId(216, 0x2C, 0x01, 0x06));
    slave.receive(makeCmdId(217, 0x00, 0x01, 0x2C));
    EXPECT_NE(log.text().find("RT saut gen not found: 393516"), std::string::npos);  // span 300, generator 6
    EXPECT_DOUBLE_EQ(CRTSautDbZero::instance().zero(), 350.0);

    // The second command must come within 10 s of the first.
    slave.receive(makeCmdId(216, 0x2C, 0x01, 0x05));
    os::delay(10.0);
    slave.receive(makeCmdId(217, 0x00, 0x01, 0x2C));
    EXPECT_NE(log.text().find("[command.seq]: Timeout on command "), std::string::npos);
    EXPECT_DOUBLE_EQ(CRTSautDbZero::instance().zero(), 350.0);
}

TEST_F(SautDbZero, OnlyARouteWithGeneratorsNearTheTrainIsSent) {
    workMode(10, rt::Role::Master);
    links::setSyncDbZeroAnyProtocol(true);
    registerBoth();
    storage::construct(storage::test::smallRoute());  // another database type
    EXPECT_EQ(master.next(), rt::kNoCommand);
    auto bare = storage::test::smallRoute();
    bare->setRouteId(storage::LoadedRouteId::fromDatabase(storage::DatabaseId(storage::DatabaseId::MpsuId)));
    storage::construct(std::move(bare));
    EXPECT_EQ(master.next(), rt::kNoCommand);
    EXPECT_NE(log.text().find("Saut generators not found"), std::string::npos);
}

}  // namespace
