// The route identity between the two ends: its block and commands, the partner's identity checked, kept and
// compared, the refusals of corrupted, short and unknown blocks and of endless sequences, and the slave's
// route-load state on the master's status line.
#include "links/sync/route_sync.h"

#include <vector>

#include "../../storage/small_route.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/crc.h"
#include "storage/current/route_db.h"
#include "support/own_process.h"
#include "sync_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(RouteSync);

namespace {

using links::CRTRouteLoadInfo;
using links::CRTRouteSender;
using links::CRTRouteSync;
using links::CSyncRecvMgr;
using rt::CmdId;
using rt::makeCmdId;
using storage::DatabaseId;
using storage::LoadedRouteId;

// Reduces commands to their code numbers, so the expected sequences can be written as plain lists
// without the data bytes.
std::vector<int> codes(const std::vector<CmdId>& commands) {
    std::vector<int> result;
    for (const CmdId& id : commands) result.push_back(id.code());
    return result;
}

/// A block with a right CRC over the given data bytes.
std::vector<std::uint8_t> withCrc(std::vector<std::uint8_t> data) {
    // The CRC is computed over the data before it is appended, so it covers every byte but itself.
    data.push_back(util::crc8(0, data.data(), static_cast<std::uint32_t>(data.size())));
    return data;
}

class RouteSync : public kelvo::test::SyncFixture {
protected:
    void TearDown() override {
        // The tests build a route in shared storage; it is removed before the base fixture goes
        // down.
        storage::destroy();
        SyncFixture::TearDown();
    }
    /// The partner's identity arrives command by command.
    static void receive(const std::vector<CmdId>& commands) {
        // True means the command was taken, not that the identity was accepted: commands of a
        // faulty block are taken too. A failed ASSERT here leaves only this helper, not the
        // calling test.
        for (const CmdId& id : commands) ASSERT_TRUE(CRTRouteSync::instance().process(id)) << id;
    }

    const LoadedRouteId kRoute7 = LoadedRouteId::fromDataRoute(DatabaseId(DatabaseId::Data), 7, 1);
};

TEST_F(RouteSync, TheIdentityTravelsInThreeBytePiecesClosedByItsCrc) {
    // Type 1 takes 33 bits: 5 bytes and the CRC.
    const auto block = CRTRouteSender::identityBlock(kRoute7);
    ASSERT_EQ(block.size(), 6u);
    EXPECT_EQ(block[5], util::crc8(0, block.data(), 5));
    EXPECT_EQ(codes(CRTRouteSender::commandsOf(block)), (std::vector<int>{176, 180}));
    // Type 2 takes 63 bits: 8 bytes and the CRC; no route pads to 5 bytes.
    LoadedRouteId mpsu = LoadedRouteId::fromDatabase(DatabaseId(DatabaseId::MpsuId));
    EXPECT_EQ(CRTRouteSender::identityBlock(mpsu).size(), 9u);
    EXPECT_EQ(CRTRouteSender::identityBlock(LoadedRouteId()).size(), 6u);

    // Each command carries 3 bytes. The first is 176, the middle ones cycle through 177, 178 and
    // 179, and the last has the code due at its place plus 3. So 21 bytes make 7 commands; the
    // seventh would be 179 and closes as 182. 15 bytes make 5, where the fifth would be 177 and
    // closes as 180.
    for (const auto& [size, expected] : {std::pair{std::size_t{9}, std::vector<int>{176, 177, 181}},
                                         {12, {176, 177, 178, 182}},
                                         {15, {176, 177, 178, 179, 180}},
                                         {21, {176, 177, 178, 179, 177, 178, 182}}})
        EXPECT_EQ(codes(CRTRouteSender::commandsOf(std::vector<std::uint8_t>(size, 0))), expected) << size << " bytes";
}

TEST_F(RouteSync, TheMastersIdentityReachesTheSlaveWhichComparesItWithItsOwn) {
    workMode(10, rt::Role::Master);
    // Both ends live in one process: the sender works on one channel and the receiver on the
    // other, and pass() carries one command across. They share the same stored route.
    kelvo::test::SyncChannel master, slave;
    CRTRouteSender::instance().registerUnit(master);
    CRTRouteSync::instance().registerUnit(slave);
    storage::construct(storage::test::smallRoute(7));
    CSyncRecvMgr::instance().reset({});
    EXPECT_EQ(CRTRouteSync::instance().status(), rt::RtRouteStatus::Unknown);

    EXPECT_EQ(pass(master, slave).code(), 176);
    EXPECT_EQ(pass(master, slave).code(), 180);
    // The identity is sent once; it goes out again only after markChanged() below.
    EXPECT_EQ(master.next(), rt::kNoCommand);
    EXPECT_EQ(CRTRouteSync::instance().remoteRoute(), kRoute7);
    // The complete identity settles the request for command 176.
    EXPECT_FALSE(CSyncRecvMgr::instance().isNeeded(176));
    EXPECT_EQ(CRTRouteSync::instance().status(), rt::RtRouteStatus::Equal);
    EXPECT_NE(log.text().find("[sync.route]  remote route: "), std::string::npos);

    // Another own route: the routes differ until the partner's identity follows.
    storage::construct(storage::test::smallRoute(8));
    EXPECT_EQ(CRTRouteSync::instance().status(), rt::RtRouteStatus::Differs);
    rt::setRouteCheck(false);
    EXPECT_EQ(CRTRouteSync::instance().status(), rt::RtRouteStatus::Equal) << "the check is switched off";
    rt::setRouteCheck(true);
    // Makes the sender transmit the identity again. Since both ends share the storage, the partner
    // now announces route 8, which equals the own route.
    CRTRouteSender::markChanged();
    for (CmdId sent = pass(master, slave); sent != rt::kNoCommand;) sent = pass(master, slave);
    EXPECT_EQ(CRTRouteSync::instance().status(), rt::RtRouteStatus::Equal);
}

TEST_F(RouteSync, ACorruptedShortOrUnknownBlockIsRefusedWithItsCauseAndAskedForAgain) {
    workMode(10, rt::Role::Slave);
    kelvo::test::SyncChannel slave;
    CRTRouteSync::instance().registerUnit(slave);
    // A valid identity comes first, so the loop can check that a refused block leaves it in place,
    // and that the request for 176, settled here, is raised anew.
    receive(CRTRouteSender::commandsOf(CRTRouteSender::identityBlock(kRoute7)));
    ASSERT_FALSE(CSyncRecvMgr::instance().isNeeded(176));

    auto corrupted = CRTRouteSender::identityBlock(LoadedRouteId::fromDataRoute(DatabaseId(DatabaseId::Data), 9, 1));
    // Flips one data bit and leaves the CRC byte as it was, so the two no longer agree.
    corrupted[2] ^= 0x10;
    struct Case {
        std::vector<std::uint8_t> block;
        std::string fault;
    };
    // The last two blocks carry a right CRC, so they get past that check and fail on their
    // content. 5 data bytes give 40 bits, enough for type 1 with its 33 but not for the 63 of type
    // 2.
    for (const auto& [block, fault] : {
             Case{corrupted, "Bad CRC "},
             {withCrc({DatabaseId::MpsuId, 0, 0, 0, 0}), "Identifier cut short: 40 of 63 bits: "},
             {withCrc({5, 0, 0, 0, 0}), "Unknown database type 5: "},
         }) {
        SCOPED_TRACE(fault);
        // Marks the end of the log so far, so that only lines caused by this block are examined.
        const std::size_t mark = log.text().size();
        const auto commands = CRTRouteSender::commandsOf(block);
        receive(commands);
        std::ostringstream ids;
        for (const CmdId& id : commands) ids << id << ", ";
        const std::string logged = log.text().substr(mark);
        EXPECT_NE(logged.find("[sync.route] " + fault + ids.str()), std::string::npos) << logged;
        // The first and the last occurrence coincide only when the tag appears once.
        EXPECT_EQ(logged.find("[sync.route]"), logged.rfind("[sync.route]")) << "one line, one cause";
        rt::SRTMsgToSend request;
        ASSERT_TRUE(CSyncRecvMgr::instance().getMsgToSend(request));
        EXPECT_EQ(request.id, makeCmdId(212, 4, 0, 0)) << "the identity is asked for again";
        EXPECT_EQ(CRTRouteSync::instance().remoteRoute(), kRoute7) << "the previous identity stays";
        // Settles the request again, so the next block has to raise its own.
        CSyncRecvMgr::instance().onReceived(176);
    }
    EXPECT_EQ(CRTRouteSync::instance().status(), rt::RtRouteStatus::Differs) << "no own route";
}

TEST_F(RouteSync, AnEndlessSequenceIsDroppedAtTheLengthOfTheLongestIdentity) {
    workMode(10, rt::Role::Slave);
    kelvo::test::SyncChannel slave;
    CRTRouteSync::instance().registerUnit(slave);
    // Settles any request for the identity, so the one checked at the end must come from the
    // dropped sequence.
    CSyncRecvMgr::instance().onReceived(176);
    auto& receiver = CRTRouteSync::instance();
    receive({makeCmdId(176, 1, 2, 3)});
    std::size_t most = 0;
    for (int i = 0; i < 1200; ++i) {
        // Only middle codes, 177 to 179 in their proper cycle and never a closing one: the order
        // is right, so nothing but the length limit can stop the sequence.
        receive({makeCmdId(static_cast<std::uint8_t>(177 + i % 3), 0, 0, 0)});
        most = std::max(most, receiver.count());
    }
    // The count reaches the limit and never passes it. Once the sequence is dropped, the next
    // middle command has no start before it and is logged as out of order.
    EXPECT_EQ(most, CRTRouteSync::kMaxCommands);
    EXPECT_NE(log.text().find("[command.seq]: Out of order command "), std::string::npos);
    EXPECT_TRUE(CSyncRecvMgr::instance().isNeeded(176));
}

TEST_F(RouteSync, BelowProtocolEightTheRoutesCountAsEqualAndNothingIsTaken) {
    // One protocol version below the first that exchanges identities. The command is not taken,
    // the sender has nothing to send, and the status is Equal although no identity was received.
    workMode(7, rt::Role::Slave);
    EXPECT_FALSE(CRTRouteSync::instance().process(makeCmdId(176, 1, 2, 3)));
    EXPECT_EQ(CRTRouteSync::instance().status(), rt::RtRouteStatus::Equal);
    rt::SRTMsgToSend msg;
    EXPECT_FALSE(CRTRouteSender::instance().getMsgToSend(msg));
    EXPECT_EQ(CRTRouteLoadInfo::instance().text(), "");
}

TEST_F(RouteSync, TheMasterShowsTheSlavesRouteLoadStateUntilTheReset) {
    workMode(10, rt::Role::Master);
    auto& info = CRTRouteLoadInfo::instance();
    EXPECT_EQ(info.text(), "");
    // In command 148 the first data byte is the state and the second the percentage: state 3 with
    // 40 shows 40%. State 1 shows the comparison text, and state 2 clears the line.
    EXPECT_TRUE(info.process(makeCmdId(148, 3, 40, 0)));
    EXPECT_EQ(info.text(), std::string("СИНХ.БАЗЫ 40%"_cp));
    EXPECT_TRUE(info.process(makeCmdId(148, 1, 0, 0)));
    EXPECT_EQ(info.text(), std::string("СРАВН.МАРШР."_cp));
    EXPECT_TRUE(info.process(makeCmdId(148, 2, 0, 0)));
    EXPECT_EQ(info.text(), "");
    // Puts a text on the line again, so that the empty result after reset() comes from the reset
    // and not from the earlier state 2.
    info.process(makeCmdId(148, 3, 99, 0));
    info.reset({});
    EXPECT_EQ(info.text(), "");
    // Any code other than its own has to be declined; 147 carries the same data as the accepted
    // 148 above.
    EXPECT_FALSE(info.process(makeCmdId(147, 3, 40, 0)));
}

}  // namespace
