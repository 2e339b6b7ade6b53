// The slave's equipment state in two commands from protocol 10, and the master's fixed-column view of it.
#include "links/sync/units/failures_sync.h"

#include <sstream>
#include <vector>

#include "../sync_fixture.h"
#include "kernel/util/cp1251.h"
#include "sensors/sensors.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(FailuresSync);

namespace {

using links::CRTFailuresRcv;
using links::CRTFailuresSender;
using links::CSyncRecvMgr;
using rt::makeCmdId;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class FailuresSync : public kelvo::test::SyncFixture {
protected:
    void TearDown() override {
        sensors::setEmulation(false);
        SyncFixture::TearDown();
    }

    kelvo::test::SyncChannel master;
    kelvo::test::SyncChannel slave;
};

TEST_F(FailuresSync, TheViewKeepsEveryFieldInItsColumns) {
    const std::string empty = CRTFailuresRcv::view(rt::kNoCommand, rt::kNoCommand);
    const std::vector<std::string> blank = lines(empty);
    ASSERT_EQ(blank.size(), 6u) << empty;
    EXPECT_EQ(blank[0], "") << "no motor switched off";
    EXPECT_EQ(blank[1], std::string(18, ' '));
    EXPECT_EQ(blank[2], std::string(17, ' '));  // КОНТР СКОР АВТРЕГ
    EXPECT_EQ(blank[3], std::string(19, ' '));  // ГВ ВИП ВУВ В1 В2 В3
    EXPECT_EQ(blank[4], std::string(17, ' '));  // МК Тр-р ДП РЗ РКЗ
    EXPECT_EQ(blank[5], std::string(18, ' '));  // ЗБ ТЦ ПС ДМ and the converters

    // Motors 3 and 11; ГВ, В2, Тр-р; РКЗ, ПС; converters 1 and 3.
    const std::vector<std::string> shown =
        lines(CRTFailuresRcv::view(makeCmdId(229, 0x22, 0x58, 0x48), makeCmdId(230, 0x12, 0, 0)));
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0], std::string("Отключенные ТЭД:"_cp));
    EXPECT_EQ(shown[1], "  3       11      ") << "3 in column 3, 11 in columns 11-12";
    const auto cp = [](std::string_view text) { return std::string(text); };
    const auto blanks = [](std::size_t n) { return std::string(n, ' '); };
    EXPECT_EQ(shown[2], blanks(17));
    EXPECT_EQ(shown[3], cp("ГВ"_cp) + blanks(12) + cp("В2"_cp) + blanks(3));
    EXPECT_EQ(shown[4], blanks(3) + cp("Тр-р"_cp) + blanks(7) + cp("РКЗ"_cp));
    EXPECT_EQ(shown[5], blanks(6) + cp("ПС"_cp) + blanks(4) + cp("СИ"_cp) + "1 3 ");
}

TEST_F(FailuresSync, TheSlaveSendsItsStateWhenItDiffersFromTheAcknowledgedOne) {
    workMode(10, rt::Role::Slave);
    CRTFailuresSender::instance().registerUnit(slave);
    CRTFailuresRcv::instance().registerUnit(master);
    sensors::misc::setEmulation(true);
    sensors::misc::emuSetGV(true);

    // Without a locomotive control system its three flags count as off.
    const rt::CmdId first = slave.next();
    EXPECT_EQ(first, makeCmdId(229, 0, 0x0F, 0));
    sensors::misc::emuSetGV(false);
    EXPECT_EQ(slave.next(), makeCmdId(229, 0, 0x07, 0)) << "the outdated state was cancelled";
    master.receive(makeCmdId(229, 0, 0x07, 0));
    slave.ack();
    EXPECT_EQ(pass(slave, master), makeCmdId(230, 0, 0, 0));
    EXPECT_EQ(slave.next().code(), 144) << "the master has both";
    EXPECT_FALSE(CSyncRecvMgr::instance().isNeeded(229));

    sensors::misc::emuSetGV(true);
    EXPECT_EQ(pass(slave, master), first);
    const std::vector<std::string> view = lines(CRTFailuresRcv::instance().view());
    ASSERT_EQ(view.size(), 6u) << "a partner of the own series";
    EXPECT_EQ(view[3].substr(0, 2), std::string("ГВ"_cp));
    EXPECT_EQ(view[2], std::string("КОНТР СКОР АВТРЕГ"_cp));
}

TEST_F(FailuresSync, BelowProtocol10NothingIsSentOrNeeded) {
    workMode(9, rt::Role::Slave);
    CRTFailuresSender::instance().registerUnit(slave);
    CRTFailuresRcv::instance().registerUnit(master);
    EXPECT_EQ(slave.next().code(), 144);
    EXPECT_FALSE(CSyncRecvMgr::instance().isNeeded(229));
    EXPECT_FALSE(CSyncRecvMgr::instance().isNeeded(230));
}

TEST_F(FailuresSync, AnUnknownPartnerShowsQuestionMarks) {
    EXPECT_EQ(CRTFailuresRcv::instance().view(), "?????");
}

}  // namespace
