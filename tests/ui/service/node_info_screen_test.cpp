// The window of the units on the CAN link: its version texts, the view cycle, the text without a node table, and over
// a node table of eight silent units the waiting text and the cursor wrapping at both ends with the window scrolling
// along.
#include "ui/service/node_info_screen.h"

#include <gtest/gtest.h>

#include "canopen/node/node_info.h"
#include "canopen/node_fixture.h"
#include "kernel/util/cp1251.h"
#include "ui/ui_fixture.h"

namespace {

using ui::CNodeInfoScr;
using ui::Key;
using View = CNodeInfoScr::View;

// Tests the window CNodeInfoScr in three settings: its version formatting alone, the window
// without a node table, and the window over a table that works on a fake CAN link. The window gets
// no table passed in; it finds the one registered with CNodeInfo::setInstance(). Keys go straight
// to MsgKey(), and the results are read from view(), cursor(), scrollLine() and getText(). While
// the window waits for data, each getText() call also advances the dots.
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
    // The menu owns the window; the plain pointer is valid as long as the menu exists.
    auto* window = menu.addChild(std::make_unique<CNodeInfoScr>("БЛОКИ CAN1", ui::kExtendedMode));
    ui().setCurrent(window);
    EXPECT_EQ(window->view(), View::Serial);
    // Five presses of key three, Key::Enter, go through the whole cycle, so the last one must
    // arrive where the window started.
    for (View next : {View::Software, View::NodeId, View::Name, View::Hardware, View::Serial}) {
        window->MsgKey(ui(), Key::Enter);
        EXPECT_EQ(window->view(), next);
    }
    // This press leaves the serial numbers first, since otherwise the return by key four,
    // Key::Back, could not be seen.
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

class NodeInfoOnATable : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        std::vector<std::pair<int, std::string>> units;
        // The eight units get the numbers 11 to 18 and the names unit1 to unit8.
        for (int n = 1; n <= kUnits; ++n) units.emplace_back(10 + n, "unit" + std::to_string(n));
        const std::string path = (directory() / "node.dic").string();
        // The dictionary file has to be written before the driver is built, which receives its
        // path.
        platform::fs::writeFileAtomic(path,
                                      canopen::test::tabs(canopen::test::nodeBasics(3, canopen::test::nodeList(units)) +
                                                          canopen::test::nodeTableTpdo()));
        driver =
            std::make_unique<canopen::CCanopenDrv>(new canopen::test::FakeCan, canopen::test::heartbeatNode(),
                                                   canopen::NodeIdentity{0x309, 1, 0, 3}, path, 0, "tovu:copen", false);
        driver->construct();
        table = std::make_unique<canopen::CNodeInfo>(driver.get(), -1);
        table->init();
        canopen::CNodeInfo::setInstance(table.get());
        table->start();
    }
    void TearDown() override {
        // The order matters: the window must no longer find the table when it is destroyed, and
        // the table goes before the driver whose pointer it was given.
        canopen::CNodeInfo::setInstance(nullptr);
        table.reset();
        driver.reset();
        UiFixture::TearDown();
    }
    static constexpr int kUnits = 8;
    std::unique_ptr<canopen::CCanopenDrv> driver;
    std::unique_ptr<canopen::CNodeInfo> table;
};

TEST_F(NodeInfoOnATable, TheCursorWrapsAtBothEndsAndTheMarkedUnitStaysShown) {
    kelvo::test::ProbeScreen menu{"Menu"};
    auto* window = menu.addChild(std::make_unique<CNodeInfoScr>("БЛОКИ CAN1", ui::kExtendedMode));
    ui().setCurrent(window);
    // Until the table's first pass has ended the window waits, its dots alternating from paint to paint.
    const std::string waiting = util::cp1251::toUtf8(window->getText());
    EXPECT_EQ(waiting, "Ожидаю информацию...\n");
    EXPECT_EQ(util::cp1251::toUtf8(window->getText()), "Ожидаю информацию..\n");
    // Waiting for the name of the last unit makes sure that the whole list is there before the
    // cursor wraps through it.
    ASSERT_TRUE(canopen::test::eventually([&] { return window->getText().find("unit8") != std::string::npos; }, 120.0));
    // Header, eight units and the footer: ten lines, eight of them on the screen.
    const auto markedLineShown = [&] {
        const std::string text = window->getText();
        int line = 0;
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (at == 0 || text[at - 1] == '\n') {
                // The counter rises only after this check, so it is the index of the marked line
                // from 0. The line is on the screen from scrollLine() up to, but not including,
                // scrollLine() + kRows.
                if (text[at] == '>') return line >= window->scrollLine() && line < window->scrollLine() + ui::kRows;
                ++line;
            }
        }
        // A text without any mark counts as not shown.
        return false;
    };
    window->MsgKey(ui(), Key::Up);
    EXPECT_EQ(window->cursor(), kUnits);
    EXPECT_TRUE(markedLineShown()) << "scroll line " << window->scrollLine();
    window->MsgKey(ui(), Key::Down);
    EXPECT_EQ(window->cursor(), 1);
    EXPECT_EQ(window->scrollLine(), 0) << "back at the top";
    window->MsgKey(ui(), Key::Down);
    EXPECT_EQ(window->cursor(), 2);
    EXPECT_TRUE(markedLineShown());
}

}  // namespace
