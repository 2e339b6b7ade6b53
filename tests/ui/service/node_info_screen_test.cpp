// The window of the units on the CAN link: its version texts, the view cycle and the text without a node table.
#include "ui/service/node_info_screen.h"

#include <gtest/gtest.h>

#include "kernel/util/cp1251.h"
#include "ui/ui_fixture.h"

namespace {

using ui::CNodeInfoScr;
using ui::Key;
using View = CNodeInfoScr::View;

TEST(NodeInfoVersions, TrailingZeroPartsGoFromTheSoftwareVersionAndEveryZeroFromTheHardwareVersion) {
    const struct {
        canopen::TNodeInfo::Version version;
        const char* software;
        const char* hardware;
    } cases[] = {
        {{1, 0, 0, 5}, "1.0.0.5", "1.5"},
        {{1, 2, 0, 0}, "1.2", "1.2"},
        {{0, 0, 0, 0}, "0", "0"},
        {{255, 0, 7, 0}, "255.0.7", "255.7"},
        {canopen::TNodeInfo::kNoVersion, "----", "----"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CNodeInfoScr::softwareVersionText(c.version), c.software);
        EXPECT_EQ(CNodeInfoScr::hardwareVersionText(c.version), c.hardware);
    }
}

class NodeInfoScreen : public kelvo::test::UiFixture {};

TEST_F(NodeInfoScreen, KeyThreeCyclesTheViewsAndKeyFourStartsAgainAtTheSerialNumbers) {
    kelvo::test::ProbeScreen menu{"Menu"};
    auto* window = menu.addChild(std::make_unique<CNodeInfoScr>("БЛОКИ CAN1", ui::kExtendedMode));
    ui().setCurrent(window);
    EXPECT_EQ(window->view(), View::Serial);
    for (View next : {View::Software, View::NodeId, View::Name, View::Hardware, View::Serial}) {
        window->MsgKey(ui(), Key::Enter);
        EXPECT_EQ(window->view(), next);
    }
    window->MsgKey(ui(), Key::Enter);
    window->MsgKey(ui(), Key::Back);
    EXPECT_EQ(window->view(), View::Serial);
    EXPECT_EQ(window->cursor(), 1);
}

TEST_F(NodeInfoScreen, WithoutANodeTableItSaysThatNothingPollsTheUnits) {
    CNodeInfoScr window("БЛОКИ CAN1", ui::kExtendedMode);
    EXPECT_EQ(util::cp1251::toUtf8(window.getText()), "Нет объекта\n для\n опроса блоков...\n");
    window.MsgKey(ui(), Key::Down);
    EXPECT_EQ(window.cursor(), 1) << "no units, nothing to move to";
}

}  // namespace
