// The cab unit's control record, its message and line frames, and the keys that switch between the character
// screen and the unit's own picture, on the demo link.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "drivers/demo_node.h"
#include "facades/drivers.h"
#include "facades/ui.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "rt/role.h"
#include "ui/cabdisplay/frames.h"
#include "ui/core/items.h"
#include "ui/core/keyboard.h"
#include "ui/core/ui_process.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"
#include "ui/ui_fixture.h"

namespace ui {
namespace {

using Bytes = std::vector<std::uint8_t>;
using kelvo::test::ProbeScreen;

// Fixture that puts the cab display parts on the demo link and reads back what they sent. parts
// owns the objects; manager only borrows the frame manager, so it must not be used after
// TearDown().
class CabFrames : public kelvo::test::DemoNode {
protected:
    // The order matters: the parts are built on the driver that the base class sets up, and the
    // manager is looked up only after publish().
    void SetUp() override {
        DemoNode::SetUp();
        UIProcess::create(nullptr);
        parts = makeCabDisplayParts(*driver);
        parts->init();
        parts->publish();
        manager = TFrameMgr::instance();
        ASSERT_NE(manager, nullptr);
    }
    // The UI process goes before the display parts, and the parts are stopped before they are
    // freed. The role is reset because a test may have called rt::setMaster(), which would carry
    // over into the next test.
    void TearDown() override {
        UIProcess::shutdown();
        parts->stop();
        parts.reset();
        rt::setOff();
        DemoNode::TearDown();
    }
    std::vector<Bytes> records() { return sentOn(TFrameMgr::kPdoIndex); }
    Bytes lastRecord() {
        const auto all = records();
        return all.empty() ? Bytes{} : all.back();
    }

    std::unique_ptr<driver::LayerPart> parts;
    TFrameMgr* manager = nullptr;
};

TEST_F(CabFrames, TheFirstRecordShowsTheCharacterScreenAndTheServiceBitFollowsTheUserMode) {
    // In byte 0, 0x80 stands for the character screen and 0x08 for shunting off, giving 0x88;
    // exactly one record has gone out during SetUp().
    EXPECT_EQ(records(), (std::vector<Bytes>{{0x88, 0x32, 0x01, 0, 0, 0, 0, 0}}));
    UserInterface::setMode(kDriverMode | 64);
    manager->send();
    // Bit 0x04 of byte 2 is the service bit: 0x01 becomes 0x05.
    EXPECT_EQ(lastRecord(), (Bytes{0x88, 0x32, 0x05, 0, 0, 0, 0, 0}));
}

TEST_F(CabFrames, EverySetterSendsTheWholeRecord) {
    struct Case {
        const char* what;
        void (TFrameMgr::*set)();
        Bytes record;
    };
    // The rows build on each other and must keep their order. Starting from 0x88, picture clears
    // 0x80, message sets 0x20, the alternative replaces it with 0x40, shunting clears 0x08, night
    // sets 0x01 and stop data 0x10, which makes 0x51; the tail unit sets 0x02 in byte 2.
    const Case cases[] = {
        {"picture", &TFrameMgr::showUnitPicture, {0x08, 0x32, 0x01, 0, 0, 0, 0, 0}},
        {"message", &TFrameMgr::showMessage, {0x28, 0x32, 0x01, 0, 0, 0, 0, 0}},
        {"alternative message", &TFrameMgr::showMessageAlt, {0x48, 0x32, 0x01, 0, 0, 0, 0, 0}},
        {"shunting", &TFrameMgr::shuntingOn, {0x40, 0x32, 0x01, 0, 0, 0, 0, 0}},
        {"night", &TFrameMgr::setNight, {0x41, 0x32, 0x01, 0, 0, 0, 0, 0}},
        {"stop data", &TFrameMgr::showStopData, {0x51, 0x32, 0x01, 0, 0, 0, 0, 0}},
        {"tail unit", &TFrameMgr::setTailUnit, {0x51, 0x32, 0x03, 0, 0, 0, 0, 0}},
        {"text screen", &TFrameMgr::showTextScreen, {0xD1, 0x32, 0x03, 0, 0, 0, 0, 0}},
        {"no message", &TFrameMgr::hideMessage, {0x91, 0x32, 0x03, 0, 0, 0, 0, 0}},
    };
    TFrameMgr& m = *manager;
    for (const Case& c : cases) {
        can->clear();
        std::invoke(c.set, m);
        EXPECT_EQ(records(), std::vector<Bytes>{c.record}) << c.what;
    }
    can->clear();
    manager->setPickets(false);
    EXPECT_EQ(lastRecord(), (Bytes{0x91, 0x32, 0x02, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(manager->isDay());
    EXPECT_TRUE(manager->isStopDataShown());
    EXPECT_FALSE(manager->isShuntingOff());
}

TEST_F(CabFrames, TheControllersShuntingModeClearsTheShuntingBit) {
    setFrameMode(0);
    // Shunting on is the cleared state of bit 0x08, so mode 0 turns 0x88 into 0x80 and mode 8 puts
    // the bit back.
    EXPECT_EQ(lastRecord()[0], 0x80);
    setFrameMode(8);
    EXPECT_EQ(lastRecord()[0], 0x88);
}

TEST_F(CabFrames, TheTailUnitFlagSendsOnlyWhenItChanges) {
    can->clear();
    manager->setTailUnit();
    manager->setTailUnit();
    EXPECT_EQ(records().size(), 1u);
    manager->clearTailUnit();
    manager->clearTailUnit();
    EXPECT_EQ(records().size(), 2u);
    EXPECT_EQ(lastRecord()[2], 0x01);
}

TEST_F(CabFrames, PagesCycleAndModesSkipWhatTheTractionDoesNotAllow) {
    can->clear();
    EXPECT_EQ(manager->nextPage(), 1u);
    EXPECT_EQ(manager->nextPage(), 2u);
    EXPECT_EQ(manager->nextPage(), 0u);
    const auto pages = records();
    ASSERT_EQ(pages.size(), 3u);
    // Byte 3 carries the page in its low four bits and the mode in its high four: mode 2 on page 0
    // is 0x20.
    EXPECT_EQ(pages[0][3], 0x01);
    EXPECT_EQ(pages[1][3], 0x02);
    EXPECT_EQ(pages[2][3], 0x00);

    manager->nextMode(true);
    EXPECT_EQ(manager->getModeValue(), 2u) << "single locomotive: 1 and 3 are skipped";
    EXPECT_EQ(lastRecord()[3], 0x20);
    manager->nextMode(true);
    EXPECT_EQ(manager->getModeValue(), 0u);
    manager->nextMode(false);
    EXPECT_EQ(manager->getModeValue(), 2u);

    rt::setMaster();
    // Sets up a mode allowed for the master role; from 2 the next step passes over 3 and 0 and
    // comes back to 1.
    manager->setModeByValue(1);
    manager->nextMode(true);
    EXPECT_EQ(manager->getModeValue(), 2u);
    manager->nextMode(true);
    EXPECT_EQ(manager->getModeValue(), 1u) << "distributed traction: 0 and 3 are skipped";

    can->clear();
    manager->setModeByValue(7);
    EXPECT_EQ(manager->getModeValue(), 1u) << "no such mode: unchanged";
    EXPECT_EQ(records().size(), 1u) << "and sent all the same";
}

TEST_F(CabFrames, AMessageIsLaidOutInRowsOneAndTwo) {
    msgFrame* frame = msgFrame::instance();
    ASSERT_NE(frame, nullptr);
    struct Case {
        std::string text;
        std::string row1;
        std::string row2;
    };
    // The mark & divides the rows unless it is the first character. Text without a mark that fits
    // one row goes to row 2 and leaves row 1 blank. Longer text breaks at the last blank that
    // fits, and the blank moves to row 2: "The quick brown f" has 17 characters. Without a blank
    // the cut falls at 20 characters, and what is beyond 40 is dropped, here "EFG".
    const Case cases[] = {
        {"Abcdef&ghij", "Abcdef", "ghij"},
        {"twelve chars", "", "twelve chars"},
        {"The quick brown f xxxxxxxxxxxx", "The quick brown f", " xxxxxxxxxxxx"},
        {"Abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG", "Abcdefghijklmnopqrst", "uvwxyz0123456789ABCD"},
        {"&starts with the mark", "&starts with the", " mark"},
    };
    for (const Case& c : cases) {
        frame->show("Caption", c.text, 3, true, false);
        // The text is four rows of 20 characters: caption, row 1, row 2 and a blank last row.
        const std::string shown = frame->text();
        EXPECT_EQ(shown.substr(0, 20), kelvo::test::row20("Caption")) << c.text;
        EXPECT_EQ(shown.substr(20, 20), kelvo::test::row20(c.row1)) << c.text;
        EXPECT_EQ(shown.substr(40, 20), kelvo::test::row20(c.row2)) << c.text;
        EXPECT_EQ(shown.substr(60), std::string(20, ' ')) << c.text;
    }
}

TEST_F(CabFrames, AMessageLastsItsSecondsOnTheUnit) {
    msgFrame* frame = msgFrame::instance();
    frame->show("Caption", "text", 3, false, true);
    EXPECT_EQ(lastRecord()[0], 0xC8) << "alternative style";
    EXPECT_FALSE(sentOn(0x1864).empty());
    os::delay(2.9);
    frame->tick();
    EXPECT_TRUE(manager->isMessageShown());
    os::delay(0.2);
    frame->tick();
    EXPECT_FALSE(manager->isMessageShown());
    EXPECT_FALSE(frame->isShown());
    EXPECT_EQ(lastRecord()[0], 0x88);
}

TEST_F(CabFrames, PopupsReachTheMessageFrameOnlyWhileThePictureShows) {
    UserInterface::message("Caption", "on the character screen", 3, 1, 0, 0);
    EXPECT_FALSE(manager->isMessageShown());
    manager->showUnitPicture();
    UserInterface::message("Caption", "over the picture", 3, 1, 0, 0);
    EXPECT_TRUE(manager->isMessageShown());
    EXPECT_EQ(msgFrame::instance()->text().substr(40, 16), "over the picture");
}

TEST_F(CabFrames, LineFramesAreCutToTheirSizeWithBreaksAsBlanks) {
    stringFrame* line = stringFrame::line42();
    ASSERT_NE(line, nullptr);
    line->set("ab\ncdefghijklmnopqrstuvwxyz");
    const auto frames = sentOn(0x18A7);
    ASSERT_EQ(frames.size(), 2u + 1 + 3);
    // Each frame holds an offset and up to 7 characters. The 27 characters are cut to 15, "ab
    // cdefghijklmn", so the offsets are 0, 7 and 14 and the last frame carries just the n.
    EXPECT_EQ(frames[2], (Bytes{0, 'a', 'b', ' ', 'c', 'd', 'e', 'f'}));
    EXPECT_EQ(frames[4], (Bytes{14, 'n', 0, 0, 0, 0, 0, 0})) << "15 characters";
    for (stringFrame* other : {stringFrame::line38(), stringFrame::line39(), stringFrame::line40()})
        EXPECT_NE(other, nullptr);
}

// The keys that switch the unit between the character screen and its picture, on the running task.
class FrameKeys : public CabFrames {
protected:
    void SetUp() override {
        CabFrames::SetUp();
        UIProcess::running()->ui().setHomeScreen(&home);
        UIProcess::startRunning();
    }
    void TearDown() override {
        UIProcess::shutdown();
        CabFrames::TearDown();
    }
    /// Presses the key and answers the key that reached the current screen (None when the frame rules took it).
    static Key press(Key k) {
        // Valid only while the current screen is home or other, as both are ProbeScreens; a menu
        // on top would make this cast wrong.
        ProbeScreen* screen = static_cast<ProbeScreen*>(UIProcess::running()->ui().current());
        screen->lastKey = Key(-1);
        // The count tells whether a key arrived, even if it is the same key as before; the 0.1 s
        // below gives the running UI task time to handle it.
        const int before = screen->keys;
        postKey(k);
        os::delay(0.1);
        return screen->keys > before ? screen->lastKey : Key(-1);
    }
    void leaveHome() {
        auto task = UIProcess::running();
        // The UI task is running and uses the same current screen, so the change is made under its
        // lock. Declared after task, the lock is released before the task pointer goes.
        os::Lock lock(task->sync());
        task->ui().setCurrent(&other);
    }
    ProbeScreen home;
    ProbeScreen other{"Other"};
};

TEST_F(FrameKeys, OnTheCharacterScreenOnlyEnterAtHomeShowsThePicture) {
    leaveHome();
    EXPECT_EQ(press(Key::Enter), Key::Enter) << "not at home the key is the screen's";
    EXPECT_TRUE(manager->isTextScreen());
    UIProcess::running()->ui().goHome();
    EXPECT_EQ(press(Key::Back), Key::Back);
    EXPECT_EQ(press(Key::Enter), Key::None);
    EXPECT_FALSE(manager->isTextScreen());
}

TEST_F(FrameKeys, TheDisplayToggleAlwaysSwitchesAndIsHandedOn) {
    EXPECT_EQ(press(Key::FrameToggle), Key::FrameToggle);
    EXPECT_FALSE(manager->isTextScreen());
    leaveHome();
    EXPECT_EQ(press(Key::FrameToggle), Key::FrameToggle);
    EXPECT_TRUE(manager->isTextScreen());
}

TEST_F(FrameKeys, AtHomeOverThePictureEnterAndBackReturnAndOtherKeysPass) {
    struct Case {
        Key key;
        Key reaches;
        bool text;
    };
    const Case cases[] = {
        {Key::Enter, Key::None, true}, {Key::Back, Key::None, true},      {Key::Digit5, Key::Digit5, false},
        {Key::Up, Key::Up, false},     {Key::Enter2, Key::Enter2, false},
    };
    for (const Case& c : cases) {
        manager->showUnitPicture();
        EXPECT_EQ(press(c.key), c.reaches) << static_cast<int>(c.key);
        EXPECT_EQ(manager->isTextScreen(), c.text) << static_cast<int>(c.key);
    }
}

TEST_F(FrameKeys, AwayFromHomeAKeyOnlyReturnsUnlessF1LetsAPageOrModeKeyThrough) {
    struct Case {
        bool function;  // F1 pressed first
        Key key;
        bool text;           // the character screen shows after the key
        std::uint32_t page;  // the unit's page after it
        std::uint32_t mode;
    };
    // After F1, Enter2 and Up2 turn to page 1; Down and Down2 step to mode 2, because a single
    // locomotive skips 1 and 3. Digit3 and Back are neither page nor mode keys here, so they
    // return to the character screen even after F1.
    const Case cases[] = {
        {false, Key::Digit3, true, 0, 0}, {false, Key::Enter2, true, 0, 0}, {true, Key::Enter2, false, 1, 0},
        {true, Key::Up2, false, 1, 0},    {true, Key::Down, false, 0, 2},   {true, Key::Down2, false, 0, 2},
        {true, Key::Digit3, true, 0, 0},  {true, Key::Back, true, 0, 0},
    };
    for (const Case& c : cases) {
        // Brings every row to mode 0, page 0, picture shown, away from home. The page is reached
        // by cycling, which ends because page 2 is followed by 0.
        manager->setModeByValue(0);
        while (manager->getPage() != 0) manager->nextPage();
        manager->showUnitPicture();
        leaveHome();
        if (c.function) {
            EXPECT_EQ(press(Key::Function), Key::Function);
        }
        press(c.key);
        EXPECT_EQ(manager->isTextScreen(), c.text) << c.function << " " << static_cast<int>(c.key);
        EXPECT_EQ(manager->getPage(), c.page) << c.function << " " << static_cast<int>(c.key);
        EXPECT_EQ(manager->getModeValue(), c.mode) << c.function << " " << static_cast<int>(c.key);
    }
}

TEST_F(FrameKeys, TheLatchIsClearedByTheKeyItLetsThrough) {
    manager->showUnitPicture();
    leaveHome();
    press(Key::Function);
    press(Key::Enter2);
    EXPECT_EQ(manager->getPage(), 1u);
    EXPECT_FALSE(manager->isTextScreen());
    // The first Enter2 used up the latch, so the second turns no page and counts as an ordinary
    // key.
    EXPECT_EQ(press(Key::Enter2), Key::None) << "swallowed: the unit returns to the character screen";
    EXPECT_TRUE(manager->isTextScreen());
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST_F(CabFrames, TheBrightnessLineAndTheStopDataSwitchSteerTheControlRecord) {
    auto line = entry::brightnessLine(ScreenSpec{"Яркость"_cp});
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->getTitle(), std::string("Яркость:день"_cp));
    static_cast<CUIAction&>(*line).execute();
    EXPECT_EQ(line->getTitle(), std::string("Яркость:ночь"_cp));
    EXPECT_FALSE(manager->isDay());
    EXPECT_EQ(lastRecord()[0] & 0x01, 0x01);

    EXPECT_FALSE(stopDataSwitch(false));
    // With false the call only reports the state; with true it flips the state and returns the new
    // one: true, then false.
    EXPECT_TRUE(stopDataSwitch(true));
    EXPECT_EQ(lastRecord()[0] & TFrameMgr::kStopData, TFrameMgr::kStopData);
    EXPECT_FALSE(stopDataSwitch(true));
    EXPECT_EQ(lastRecord()[0] & TFrameMgr::kStopData, 0);
}

}  // namespace
}  // namespace ui
