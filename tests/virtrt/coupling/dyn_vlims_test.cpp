// The dynamic speed limits between two virtually coupled trains: the commands of a full list and of a change, the
// partner's list after each, and a payload that the partner must refuse.
#include "virtrt/coupling/dyn_vlims.h"

#include "kernel/util/crc.h"
#include "links/sync/sync_managers.h"
#include "partner.h"
#include "storage/limits/vlims.h"

namespace {

using rt::makeCmdId;
using storage::vlims::DinamicVelLimElem;
using virtrt::DynVlims;
using virtrt::VirtrtDynVlims;
using virtrt::VirtrtDynVlimsSnd;

constexpr double kmh(double v) {
    return v / 3.6;
}

DinamicVelLimElem limit(double begin, double end, double speedKmh) {
    DinamicVelLimElem e;
    e.begin = begin;
    e.end = end;
    e.v = kmh(speedKmh);
    return e;
}

class DynVlimsSync : public kelvo::test::CouplingFixture {
protected:
    void SetUp() override {
        CouplingFixture::SetUp();
        VirtrtDynVlimsSnd::instance().registerSync(leader);
        VirtrtDynVlims::instance().registerSync(follower);
    }

    /// Passes commands until the leader offers none; their codes.
    std::vector<int> passAll() {
        std::vector<int> codes;
        for (int i = 0; i < 50; ++i) {
            const rt::CmdId id = pass(leader, follower);
            if (id.code() == 144) break;
            codes.push_back(id.code());
        }
        return codes;
    }

    static std::vector<std::pair<double, double>> shown(const DynVlims& list) {
        std::vector<std::pair<double, double>> out;
        for (const auto& e : list) out.emplace_back(e.begin, e.end);
        return out;
    }
};

TEST_F(DynVlimsSync, AFullListAChangeOfSpeedAndARemovalReachThePartner) {
    VirtrtDynVlimsSnd& sender = VirtrtDynVlimsSnd::instance();
    VirtrtDynVlims& receiver = VirtrtDynVlims::instance();
    sender.setList({limit(1000, 3000, 60)});
    // Full mode, count 1; 1000 m = 10 x 100 m, 2000 m = 20 x 100 m, 60 km/h = 6 x 10 km/h; CRC 0xC0.
    EXPECT_EQ(pass(leader, follower), makeCmdId(0x37, 0x89, 0xE8, 0x28));
    EXPECT_EQ(pass(leader, follower), makeCmdId(0x3B, 0x62, 0x00, 0xC0));
    ASSERT_EQ(receiver.get().size(), 1u);
    EXPECT_EQ(shown(receiver.get()), (std::vector<std::pair<double, double>>{{1000, 3000}}));
    EXPECT_NEAR(receiver.get().front().v, kmh(60), 1e-9);
    EXPECT_FALSE(links::CSyncRecvMgr::instance().isNeeded(55));
    EXPECT_EQ(leader.next().code(), 144) << "acknowledged: nothing more to send";

    sender.setList({limit(1000, 3000, 40)});
    // Mode 0, added (31 bits), removed (31 bits), count: 69 bits, 9 bytes, padded to 11, and the CRC.
    EXPECT_EQ(passAll(), (std::vector<int>{55, 56, 57, 61})) << "the old limit removed, the new one added";
    ASSERT_EQ(receiver.get().size(), 1u);
    EXPECT_NEAR(receiver.get().front().v, kmh(40), 1e-9);

    sender.setList({});
    EXPECT_FALSE(passAll().empty());
    EXPECT_TRUE(receiver.get().empty());
    EXPECT_EQ(log.text().find("unsynchronized"), std::string::npos);
}

// The wire carries whole metres: a limit with a fraction reaches the partner widened to whole metres around it, each
// begin counted from the begin the partner decoded, so that a later removal names the limit the partner holds.
TEST_F(DynVlimsSync, ALimitWithAFractionReachesThePartnerCoveredAndIsRemovedByName) {
    VirtrtDynVlimsSnd& sender = VirtrtDynVlimsSnd::instance();
    const DynVlims sent = {limit(100.7, 300.7, 60), limit(250.2, 400.2, 60), limit(1000.5, 1000.9, 40)};
    sender.setList(sent);
    passAll();
    EXPECT_EQ(shown(VirtrtDynVlims::instance().get()),
              (std::vector<std::pair<double, double>>{{100, 301}, {250, 401}, {1000, 1001}}));

    sender.setList({sent[0], sent[2]});
    EXPECT_FALSE(passAll().empty());
    EXPECT_EQ(shown(VirtrtDynVlims::instance().get()),
              (std::vector<std::pair<double, double>>{{100, 301}, {1000, 1001}}));
    EXPECT_EQ(log.text().find("unsynchronized"), std::string::npos) << log.text();
    EXPECT_FALSE(links::CSyncRecvMgr::instance().isNeeded(55));
}

TEST_F(DynVlimsSync, EndsArePutInOrderAndClampedAtZeroBeforeSending) {
    const DynVlims normalised = virtrt::normalisedDynVlims(
        {limit(3000, 1000, 60), limit(-500, 200, 25), limit(1000, 3000, 60), limit(1000, 3000, 40)});
    ASSERT_EQ(normalised.size(), 3u) << "one repeat dropped; a limit differing in speed stays";
    EXPECT_EQ(shown(normalised), (std::vector<std::pair<double, double>>{{0, 200}, {1000, 3000}, {1000, 3000}}));
    EXPECT_NEAR(normalised[1].v, kmh(40), 1e-9) << "ordered by begin, end, then speed";

    VirtrtDynVlimsSnd::instance().setList({limit(3000, 1000, 60), limit(-500, 200, 25)});
    passAll();
    EXPECT_EQ(shown(VirtrtDynVlims::instance().get()),
              (std::vector<std::pair<double, double>>{{0, 200}, {1000, 3000}}));
}

TEST_F(DynVlimsSync, AnEmptyListIsTwoCommandsAndLastCodesCloseASequence) {
    const std::vector<rt::CmdId> ids = virtrt::dynVlimsCommands(virtrt::encodeFullDynVlims({}));
    ASSERT_EQ(ids.size(), 2u) << "one byte of payload, padded to 5, and the CRC";
    EXPECT_EQ(ids[0].code(), 55);
    EXPECT_EQ(ids[1].code(), 59);
    std::vector<std::uint8_t> nine(9, 0);
    const std::vector<rt::CmdId> three = virtrt::dynVlimsCommands(nine);
    EXPECT_EQ(three.back().code(), 60);
}

TEST_F(DynVlimsSync, ABadCrcOrAShortPayloadLeavesTheListAndAsksForItAgain) {
    VirtrtDynVlimsSnd::instance().setList({limit(1000, 3000, 60)});
    passAll();
    ASSERT_EQ(VirtrtDynVlims::instance().get().size(), 1u);
    ASSERT_FALSE(links::CSyncRecvMgr::instance().isNeeded(55));

    std::vector<rt::CmdId> bad = virtrt::dynVlimsCommands(virtrt::encodeFullDynVlims({}));
    bad.back().bytes[3] ^= 0x01;
    for (const auto& id : bad) follower.receive(id);
    EXPECT_NE(log.text().find("[sync.dynvlims] Bad CRC "), std::string::npos);
    EXPECT_EQ(VirtrtDynVlims::instance().get().size(), 1u);
    EXPECT_TRUE(links::CSyncRecvMgr::instance().isNeeded(55));

    links::CSyncRecvMgr::instance().onReceived(55);
    // Full mode announcing 5 limits, with no room for them: a correct CRC over too few bytes.
    std::vector<std::uint8_t> payload = {0x29, 0, 0, 0, 0};
    payload.push_back(util::crc8(0, payload.data(), static_cast<std::uint32_t>(payload.size())));
    for (const auto& id : virtrt::dynVlimsCommands(payload)) follower.receive(id);
    EXPECT_EQ(VirtrtDynVlims::instance().get().size(), 1u);
    EXPECT_TRUE(links::CSyncRecvMgr::instance().isNeeded(55));
}

}  // namespace
