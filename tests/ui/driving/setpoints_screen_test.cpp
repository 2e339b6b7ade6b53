// The set-point overview: values beside the glyphs of their keys.
#include "ui/driving/setpoints_screen.h"

#include <gtest/gtest.h>

#include "facades/controller.h"
#include "facades/links.h"
#include "kernel/util/cp1251.h"
#include "rt/connection/connection.h"
#include "rt/role.h"
#include "ui/driving/main_screen.h"
#include "ui/ui_fixture.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        out.push_back(text.substr(from, at - from));
    return out;
}

class SetpointsScreen : public kelvo::test::UiFixture {};

TEST_F(SetpointsScreen, WithoutASlaveShowsOnlyTheOwnSetpointsBesideTheirKeys) {
    ui::CSetpointsScr screen("Изм. уставок"_cp);
    ui().setHomeScreen(&screen);
    const auto lines = linesOf(screen.getText());
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 8), " УСТАВКИ"_cp);
    EXPECT_EQ(lines[3], "") << "no master, no column header";
    const std::string g1 = "\xA1", g2 = "\xA2", g3 = "\xA3", g4 = "\xA4", g7 = "\xA7", g8 = "\xA8";
    EXPECT_EQ(lines[4], std::string("старт"_cp) + g1 + "," + g2 + " 950" + std::string("А"_cp));
    EXPECT_EQ(lines[5], std::string("езда "_cp) + g3 + "," + g4 + "1000" + std::string("А"_cp));
    EXPECT_EQ(lines[6].substr(0, 8), std::string("сила "_cp) + g7 + "," + g8);

    const double before = controller::getIUst();
    ui().key(ui::Key::Digit3);  // IUst down, the dangerous set-point placed just above it
    EXPECT_DOUBLE_EQ(controller::getIUst(), before - 50.0);
    EXPECT_DOUBLE_EQ(controller::getIUstDangerous(), before);
    EXPECT_EQ(linesOf(screen.getText())[5], std::string("езда "_cp) + g3 + "," + g4 + " 950" + std::string("А"_cp));
    ui().setHomeScreen(nullptr);
}

TEST_F(SetpointsScreen, OnAMasterTheRadioLinkFollowsTheTractionStateAndAnOldPartnerGivesNoSlaveColumn) {
    ui::CSetpointsScr screen("Изм. уставок"_cp);
    rt::setMaster();
    // A partner of protocol 6: its first message agrees the old version at once.
    rt::CRTConnection::instance().onOldProtocolMessage(6, rt::kSlaveKind);
    ASSERT_EQ(rt::protocolVersion(), 6);
    const auto lines = linesOf(screen.getText());
    const std::string radio = ui::CMainScreen::printRadioLinkLine();
    rt::setOff();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], ui::CMainScreen::tractionStateText() + "," + radio);
    EXPECT_EQ(lines[3], "    ведущий  ведомый"_cp);
    const std::string g1 = "\xA1", g2 = "\xA2";
    EXPECT_EQ(lines[4], std::string("старт"_cp) + g1 + "," + g2 + " 950" + std::string("А"_cp))
        << "a partner below protocol 8 has no slave column";
}

}  // namespace
