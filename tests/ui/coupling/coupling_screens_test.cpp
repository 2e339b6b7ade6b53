// The follower's and the leader's windows of the partner train, from the partner's messages as the own communicator
// received them, and the follower's delay dialog.
#include "ui/coupling/coupling_screens.h"

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../../virtrt/coupling/partner.h"
#include "facades/ui.h"
#include "kernel/util/cp1251.h"
#include "links/sync/route_sync.h"
#include "support/own_process.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/core/message_box.h"
#include "ui/core/user_interface.h"
#include "virtrt/coupling/coupling.h"
#include "virtrt/coupling/dyn_vlims.h"
#include "virtrt/coupling/gen_info.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(CouplingScreens);
KELVO_TEST_IN_OWN_PROCESS(SlaveDelay);

namespace {

using kelvo::test::partnerSends;
using util::cp1251::fromUtf8;
using virtrt::CVirtualRtState;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class CouplingScreens : public kelvo::test::SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        lang::loadDefault();
        rt::setRouteCheck(false);  // the routes count as equal
    }
    void TearDown() override {
        ui().setCurrent(nullptr);
        virtrt::restoreMode(0);
        rt::setCommunicator(nullptr);
        rt::setRouteCheck(true);
        SyncFixture::TearDown();
    }

    static CVirtualRtState movingAt(double x) {
        CVirtualRtState s;
        s.x = x;
        s.v = 20.0;
        s.a = -0.25;
        s.f = 120e3;
        return s;
    }
    kelvo::test::SyncChannel partner;
};

TEST_F(CouplingScreens, TheFollowerShowsWhereAndHowFastTheTrainAheadGoes) {
    virtrt::restoreMode(2);
    partnerSends(movingAt(123456.0));
    const std::vector<std::string> shown = lines(ui::forwardTrainStateText());
    ASSERT_GE(shown.size(), 7u) << ui::forwardTrainStateText();
    // "x:" and the coordinate in 7, its kilometre and picket right-aligned in 7 within parentheses.
    EXPECT_TRUE(std::regex_match(shown[1], std::regex("x: 123460 \\([ 0-9x.]{7}\\)"))) << shown[1];
    EXPECT_EQ(shown[2], "dist:123460 (123460)") << "no make-up yet: the train ahead is 0 m long";
    EXPECT_EQ(shown[3].substr(0, 6), "v:72.0");
    EXPECT_EQ(shown[3], "v:72.0  a:-0.25");
    EXPECT_EQ(shown[5].substr(0, 8), "F:  120 ");
    EXPECT_EQ(shown[5].substr(9), std::string("ручной  "_cp));
}

TEST_F(CouplingScreens, TheLightIsSevenWideAndTheRouteMismatchReplacesThePosition) {
    virtrt::restoreMode(2);
    partnerSends(movingAt(5000.0));
    virtrt::VirtrtGenInfoRcv::instance().registerSync(partner);
    partner.receive(rt::makeCmdId(0x31, 0x14, 0x0A, 0x4B));  // general information: green, automatic, 80 and 60
    const std::vector<std::string> shown = lines(ui::forwardTrainStateText());
    ASSERT_GE(shown.size(), 7u);
    EXPECT_EQ(shown[4], fromUtf8("[зел]   о:80 з:60")) << "the light padded to 7, a blank, the speeds";

    // The partner's route identity with no own route loaded: the routes differ.
    rt::setRouteCheck(true);
    const auto route = storage::LoadedRouteId::fromDataRoute(storage::DatabaseId(storage::DatabaseId::Data), 7, 1);
    for (const rt::CmdId& id : links::CRTRouteSender::commandsOf(links::CRTRouteSender::identityBlock(route)))
        ASSERT_TRUE(links::CRTRouteSync::instance().process(id));
    ASSERT_EQ(virtrt::isForwardTrainRouteCorrect(), rt::RtRouteStatus::Differs);
    const std::string text = ui::forwardTrainStateText();
    EXPECT_NE(text.find("\n" + std::string("несоответствие\n  маршрута\n"_cp) + "v:"), std::string::npos) << text;
}

TEST_F(CouplingScreens, ANegativeGapShowsItsSignAndAnUnknownOneDashes) {
    virtrt::restoreMode(2);
    kernel::setCoord(10000.0, false);
    partnerSends(movingAt(9950.0));  // overlapping by the numbers
    std::vector<std::string> shown = lines(ui::forwardTrainStateText());
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[2], "dist:    0 (  -50)");

    virtrt::restoreMode(1);  // the leader: the train behind at its rear
    partnerSends(movingAt(9990.0));
    shown = lines(ui::backwordTrainStateText());
    ASSERT_GE(shown.size(), 3u);
    EXPECT_TRUE(shown[1].starts_with("x:   9990 (")) << shown[1];
    EXPECT_TRUE(shown[2].starts_with("dist:    0 (")) << shown[2];
    EXPECT_NE(shown[2].find('-'), std::string::npos) << "the gap at the message: minus the own length";
}

TEST_F(CouplingScreens, WithoutRecentDataTheStateWindowSaysSoAndTheOthersShowWhatTheyHave) {
    virtrt::restoreMode(2);
    const std::vector<std::string> shown = lines(ui::forwardTrainStateText());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], std::string("НЕТ СВЯЗИ"_cp));
    EXPECT_EQ(ui::forwardTrainDynVlimsText(), std::string("Ограничения:\n"_cp));
    const std::vector<std::string> settings = lines(ui::forwardTrainUstavkiText());
    ASSERT_EQ(settings.size(), 12u);
    EXPECT_EQ(settings[4], std::string("ступень  :0.70бар"_cp));
    EXPECT_EQ(settings[10], std::string("погрешн. : 4км/ч"_cp));
    EXPECT_EQ(settings[9], std::string("сила рек.: 500кН"_cp));
}

TEST_F(CouplingScreens, TheLimitsOfThePartnerAreListedInTheOrderReceived) {
    workMode(10, rt::Role::Master);
    rt::setOff();
    virtrt::restoreMode(2);
    kelvo::test::SyncChannel leader;
    virtrt::VirtrtDynVlimsSnd::instance().registerSync(leader);
    virtrt::VirtrtDynVlims::instance().registerSync(partner);
    storage::vlims::DinamicVelLimElem limit;
    limit.begin = 1000.0;
    limit.end = 3000.0;
    limit.v = 60.0 / 3.6;
    virtrt::VirtrtDynVlimsSnd::instance().setList({limit});
    for (int i = 0; i < 2; ++i) pass(leader, partner);
    ASSERT_EQ(virtrt::forwardTrainDynVlims().size(), 1u);
    const storage::vlims::DinamicVelLimElem got = virtrt::forwardTrainDynVlims().front();
    EXPECT_EQ(ui::forwardTrainDynVlimsText(), std::string("Ограничения:\n"_cp) + std::to_string(got.beginKm) + "." +
                                                  std::to_string(got.beginPk) + "-" + std::to_string(got.endKm) + "." +
                                                  std::to_string(got.endPk) + "*60\n");
}

class SlaveDelay : public CouplingScreens {
protected:
    void SetUp() override {
        CouplingScreens::SetUp();
        virtrt::restoreMode(2);
        ui::setMode(ui::kServiceMode);
        ui::setFollowerTimeGap(60.0);
        ui().setCurrent(&dialog);
    }
    void type(int value) {
        dialog.selectValue(ui::CSlaveDelayDlg::kDelay);
        std::string digits = std::to_string(value);
        digits.insert(0, 3 - digits.size(), '0');
        for (char c : digits) dialog.MsgKey(ui(), ui::digitKey(c - '0'));
        ui().closePopup();
        dialog.MsgKey(ui(), ui::Key::Enter);
    }
    /// The confirmation shows as a popup over the dialog.
    static bool confirmed() {
        ui().paint();
        std::string text;
        for (int row = 0; row < ui::kRows; ++row) text += shownRow(row);
        return text.find(std::string("Настройки изменены"_cp)) != std::string::npos;
    }

    ui::CSlaveDelayDlg dialog{fromUtf8("Настр.вирт.сцеп."), "", 0};
};

TEST_F(SlaveDelay, TheDelayIsSetWithinTenMinutesAndTheControllerReadsIt) {
    dialog.open();
    EXPECT_EQ(dialog.getText(), std::string("\nЗадерж.ведомого:\n        @1^3 с\n"_cp));
    EXPECT_EQ(dialog.getIntValue(ui::CSlaveDelayDlg::kDelay), 60);
    type(600);
    EXPECT_EQ(ui::followerTimeGap(), 600.0);
    EXPECT_TRUE(confirmed());

    dialog.open();
    type(601);
    EXPECT_EQ(ui::followerTimeGap(), 600.0) << "refused by the range";
}

TEST_F(SlaveDelay, WithoutTheExtendedBitThereIsNoFieldButTheConfirmation) {
    ui::setMode(ui::kDriverMode);
    dialog.open();
    EXPECT_EQ(dialog.getText(), "");
    EXPECT_TRUE(dialog.values().empty());
    dialog.MsgKey(ui(), ui::Key::Enter);
    EXPECT_TRUE(confirmed());
    EXPECT_EQ(ui::followerTimeGap(), 60.0);
}

}  // namespace
