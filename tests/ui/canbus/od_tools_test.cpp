// The dictionary and SDO forms of the CANopen menu: their fields, markers and key shortcuts, and the section popup
// of the unit screens.
#include "ui/canbus/od_tools.h"

#include <gtest/gtest.h>

#include "kernel/util/cp1251.h"
#include "ui/canbus/tovu_menu.h"
#include "ui/ui_fixture.h"

namespace {

using ui::Key;

class CanOpenForms : public kelvo::test::UiFixture {
protected:
    void press(ui::CUIScreen& screen, Key key, int times = 1) {
        for (int i = 0; i < times; ++i) screen.MsgKey(ui(), key);
    }
    kelvo::test::ProbeScreen menu{"Menu"};
};

TEST_F(CanOpenForms, ANewDictionaryFormShowsItsStartValuesAndWithoutTheLinkReadsNothing) {
    auto* form = menu.addChild(std::make_unique<ui::CObjDictScr>("dict", ui::kDriverMode));
    EXPECT_EQ(form->getText(),
              "*|index:5002\n |sdx  : xxx\n |size :5\n |value=0x1\n |increment=0x1\nfail read\nres:ready\n");
    press(*form, Key::Enter);
    EXPECT_EQ(form->status(), "cantwrite");
}

TEST_F(CanOpenForms, TheDictionaryKeysStepWrapAndJump) {
    auto* form = menu.addChild(std::make_unique<ui::CObjDictScr>("dict", ui::kDriverMode));
    for (std::uint32_t expected : {16u, 256u, 4096u, 1u}) {
        press(*form, Key::Digit6);
        EXPECT_EQ(form->increment(), expected);
    }
    press(*form, Key::Down);   // sub-index
    press(*form, Key::Back2);  // -1 wraps to 10
    EXPECT_EQ(form->subIndex(), 10);
    press(*form, Key::Enter2);  // 10 wraps to -1
    EXPECT_EQ(form->subIndex(), -1);
    press(*form, Key::Digit2, 12);  // "2" wraps from 10 to 1
    EXPECT_EQ(form->subIndex(), 1);
    press(*form, Key::Digit5);  // the value; no field marked
    EXPECT_EQ(form->cursor(), 7);
    EXPECT_EQ(form->getText().find('*'), std::string::npos);
    press(*form, Key::Enter2);
    EXPECT_EQ(form->value(), 2u) << "plus changes nothing while no field is marked";
    const struct {
        int steps;  // from 0x5002: "7" gives 1, then 0x1000 ...
        std::uint16_t index;
    } jumps[] = {{1, 0x0001}, {2, 0x1000}, {3, 0x2000}, {6, 0x5000}, {7, 0x0001}};
    for (const auto& jump : jumps) {
        ui::CObjDictScr fresh("dict", ui::kDriverMode);
        for (int i = 0; i < jump.steps; ++i) fresh.MsgKey(ui(), Key::Digit7);
        EXPECT_EQ(fresh.index(), jump.index) << jump.steps;
    }
    ui::CObjDictScr between("dict", ui::kDriverMode);
    press(between, Key::Digit6, 3);  // increment 4096
    press(between, Key::Back2);      // 0x5002 - 0x1000
    press(between, Key::Digit7);
    EXPECT_EQ(between.index(), 0x4002) << "0x4001 to 0x4FFF stay";
}

TEST_F(CanOpenForms, TheSdoFormWalksTheNodeTableAndWrapsItsFields) {
    auto* form = menu.addChild(std::make_unique<ui::CSdoTransferScr>("sdo", ui::kDriverMode));
    EXPECT_EQ(util::cp1251::toUtf8(form->getText()),
              "***|segmented\n   |download\n   |NID:0x1 (БР1)\n   |[0x1000:0],sz=1\n   |value=0x1\n"
              "   |increment=0x1\n-------------------ready\n   |EXE:ready\n");
    std::vector<std::uint32_t> walked;
    for (int i = 0; i < 17; ++i) {
        press(*form, Key::Digit8);
        walked.push_back(form->nodeId());
    }
    EXPECT_EQ(walked, (std::vector<std::uint32_t>{2, 27, 28, 29, 30, 31, 32, 33, 34, 39, 40, 41, 42, 43, 47, 48, 1}));
    EXPECT_EQ(util::cp1251::toUtf8(ui::canNodeName(47)), "БИ1");
    press(*form, Key::Digit3, 2);  // node 1 -> 0, stays 0
    EXPECT_EQ(form->nodeId(), 0u);
    EXPECT_NE(form->getText().find("NID:0x0 (?\?\?)"), std::string::npos);
    press(*form, Key::Down, 2);  // sub-index
    EXPECT_NE(form->getText().find(" * |[0x1000:0]"), std::string::npos);
    press(*form, Key::Back2);
    EXPECT_EQ(form->subIndex(), 255u);
    press(*form, Key::Enter2);
    EXPECT_EQ(form->subIndex(), 0u);
    // The size preset "9".
    for (const auto& [from, to] : {std::pair{1u, 5u}, {5u, 5u}, {6u, 10u}, {11u, 15u}, {16u, 40u}, {20u, 40u}}) {
        ui::CSdoTransferScr fresh("sdo", ui::kDriverMode);
        press(fresh, Key::Down, 5);  // size
        press(fresh, Key::Enter2, static_cast<int>(from) - 1);
        ASSERT_EQ(fresh.size(), from);
        press(fresh, Key::Digit9);
        EXPECT_EQ(fresh.size(), to) << from;
        press(fresh, Key::Digit9, 2);
    }
    ui::CSdoTransferScr large("sdo", ui::kDriverMode);
    press(large, Key::Digit9);
    press(large, Key::Digit9);
    EXPECT_EQ(large.size(), 5u);
}

TEST_F(CanOpenForms, AnUploadThatTheClientWouldRefuseFailsAndTheSystemRunsOn) {
    auto* form = menu.addChild(std::make_unique<ui::CSdoTransferScr>("sdo", ui::kDriverMode));
    press(*form, Key::Digit2);  // upload
    press(*form, Key::Digit3);  // node 0
    press(*form, Key::Enter);
    EXPECT_EQ(form->status(), "upld failure");
    press(*form, Key::Digit2);  // download, 40 bytes expedited to node 0
    press(*form, Key::Digit1, 2);
    EXPECT_EQ(form->kind(), ui::CSdoTransferScr::Expedited);
    press(*form, Key::Enter);
    EXPECT_EQ(form->status(), "downloading...");
}

TEST_F(CanOpenForms, TheSectionPopupNamesAnUndefinedSection) {
    ui().setHomeScreen(&menu);
    ui::CSectionListener listener;
    listener.evDriverEvent("section", "undef");
    ui().paint();
    EXPECT_EQ(util::cp1251::toUtf8(shownRow(0)), util::cp1251::toUtf8(kelvo::test::row20("Изменилась секция: !"_cp)));
    const std::string rows = util::cp1251::toUtf8(shownRow(1) + shownRow(2));
    EXPECT_EQ(rows, "секция:не            определена         ") << "broken at the blank";
}

TEST_F(CanOpenForms, AUnitScreenWithoutItsModuleSaysSo) {
    ui::CTovuDataScr window("БАВ давления"_cp, "raw BAV pressure", "");
    EXPECT_EQ(util::cp1251::toUtf8(window.getText()), "нет модуля:raw BAV pressure");
}

}  // namespace
