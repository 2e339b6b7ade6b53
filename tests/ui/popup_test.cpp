// Popups over the current screen and the history of the messages sent to the display unit.
#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "links/sync/sync_fixture.h"
#include "links/sync/units/velocity_sync.h"
#include "sensors/dps/dps_sensor.h"
#include "sensors/sensors.h"
#include "support/own_process.h"
#include "ui/core/lang.h"
#include "ui/core/message_box.h"
#include "ui/ui_fixture.h"

// The speed exchange of a pair keeps its coefficient in a singleton that nothing resets: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(PopupsOfAPair);

namespace {

using kelvo::test::ProbeScreen;
using kelvo::test::row20;

class Popups : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        ui().setHomeScreen(&home);
    }
    ProbeScreen home{"Home"};
};

TEST_F(Popups, TheTextIsLaidOutOnTwoRows) {
    struct Case {
        std::string text;
        std::string row1;
        std::string row2;
    };
    for (const Case& c :
         {Case{"before&after", "before", "after"}, Case{"&short", "", "&short"},
          Case{"abcdefghijklmnopq rstuvwx", "abcdefghijklmnopq", " rstuvwx"},
          Case{"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst", "uvwxyz"}, Case{"short", "", "short"}}) {
        ui::CUIMessageBox box("Caption", c.text, 5, false);
        box.paint();
        EXPECT_EQ(box.rowText(0), row20("Caption !")) << c.text;
        EXPECT_EQ(box.rowText(1), row20(c.row1)) << c.text;
        EXPECT_EQ(box.rowText(2), row20(c.row2)) << c.text;
    }
}

TEST_F(Popups, APopupHidesTheScreenForItsLifeInPaintsAndCountsSeconds) {
    ui().messageBox("Внимание"_cp, "text", 3, 1, 0, 0);
    for (int paint = 1; paint <= 4; ++paint) {
        ui().paint();
        EXPECT_EQ(shownRow(0), row20("Внимание !"_cp)) << paint;
        EXPECT_EQ(shownAttributes(0), " *****************  ") << paint;
        os::delay(0.5);
    }
    EXPECT_EQ(shownRow(3), row20("                 1")) << "the whole seconds since it appeared";
    EXPECT_EQ(home.paints, 0);
    ui().paint();
    EXPECT_EQ(shownRow(0), row20("Home: "));
    EXPECT_FALSE(ui().hasPopup());
}

TEST_F(Popups, APopupWithoutLifeStaysUntilReplaced) {
    ui().messageBox("First", "", 0, 0, 0, 0);
    for (int i = 0; i < 10; ++i) ui().paint();
    EXPECT_EQ(shownRow(0), row20("First !"));
    ui().messageBox("Second", "", 0, 0, 0, 0);
    ui().paint();
    EXPECT_EQ(shownRow(0), row20("Second !"));
}

TEST_F(Popups, AHeldPopupStandsItsLifeAndTheNewestLaterOneShowsAfterIt) {
    ui().messageBox("Held", "", 2, 0, 0, 0, {.held = true});
    ui().messageBox("Later", "", 2, 0, 0, 0);
    ui().messageBox("Latest", "", 2, 0, 0, 0);
    for (int paint = 1; paint <= 3; ++paint) {
        ui().paint();
        EXPECT_EQ(shownRow(0), row20("Held !")) << paint;
    }
    for (int paint = 1; paint <= 3; ++paint) {
        ui().paint();
        EXPECT_EQ(shownRow(0), row20("Latest !")) << paint;
    }
    ui().paint();
    EXPECT_EQ(shownRow(0), row20("Home: "));

    ui().messageBox("Held", "", 0, 0, 0, 0, {.held = true});
    ui().messageBox("Waiting", "", 0, 0, 0, 0);
    ui().closePopup();
    ui().paint();
    EXPECT_EQ(shownRow(0), row20("Waiting !")) << "closing the held popup shows the one behind it";
    ui().messageBox("Replacing", "", 0, 0, 0, 0);
    ui().paint();
    EXPECT_EQ(shownRow(0), row20("Replacing !")) << "what waited is held no longer";
}

/// What the paints showed, one letter a paint: the caption's first letter, or '-' for the screen beneath.
std::string paintsShown(int paints) {
    std::string shown;
    for (int paint = 0; paint < paints; ++paint) {
        ui::UIProcess::running()->ui().paint();
        const char first = ui::CDisplay::instance().compose().text[0];
        shown += first == 'H' ? '-' : first;
    }
    return shown;
}

class LongPopups : public Popups {
protected:
    void TearDown() override {
        sensors::theDpsSensor().setEmulation(false);
        Popups::TearDown();
    }
    static void runAt(double kmh) {
        sensors::theDpsSensor().setEmulation(true);
        sensors::theDpsSensor().emuUpdate(1000.0, kmh / 3.6, 0.0, false);
    }
};

// On a running train one of the system's long popups gives way after 5 paints, and the driving screen then shows for
// as long before a popup that waited behind it or came just after it: popups in turn never hide it for long.
TEST_F(LongPopups, OnARunningTrainTheScreenShowsBetweenALongPopupAndTheNext) {
    runAt(40.0);
    ui().paint();
    ui().messageBox("Notice", "", 60, 1, 0, 0, {.held = true, .whileStanding = true});
    ui().messageBox("Usual", "", 5, 1, 0, 0);
    EXPECT_EQ(paintsShown(20), "NNNNNN-----UUUUUU---") << "a held notice, a popup waiting behind it";

    ui().messageBox("Fault", "", 60, 1, 0, 0, {.held = false, .whileStanding = true});
    ui().paint();
    ui().messageBox("Usual", "", 5, 1, 0, 0);
    EXPECT_EQ(paintsShown(9), "UUUUUU---") << "a popup that comes while a fault's popup stands replaces it";

    ui().messageBox("Fault", "", 60, 1, 0, 0, {.held = false, .whileStanding = true});
    EXPECT_EQ(paintsShown(8), "FFFFFF--");
    ui().messageBox("Usual", "", 5, 1, 0, 0);
    EXPECT_EQ(paintsShown(12), "---UUUUUU---") << "one that comes just after it";

    ui().messageBox("First", "", 2, 1, 0, 0);
    ui().messageBox("Usual", "", 5, 1, 0, 0);
    EXPECT_EQ(paintsShown(8), "UUUUUU--") << "the usual popups replace each other as ever";
}

TEST_F(LongPopups, AtAStandWhatWaitedBehindANoticeShowsAsItGoes) {
    ui().messageBox("Notice", "", 3, 1, 0, 0, {.held = true, .whileStanding = true});
    ui().messageBox("Usual", "", 2, 1, 0, 0);
    EXPECT_EQ(paintsShown(9), "NNNNUUU--");
}

// The life of a long popup counts the paints at a stand only; the train's running paints, 5 in all, end it.
TEST_F(LongPopups, ItsLifeCountsThePaintsAtAStandAndTheRunningOnesEndIt) {
    const struct {
        const char* runs;  // a letter a paint: 'r' the train runs, '.' it stands; it stands after the last
        int shown;         // paints that show the popup
    } cases[] = {
        {"", 61},
        {"....................rrrrrrrr", 26},
        {"..........rrr", 64},
        {"..........rrr..........rrrrr", 26},
        {"rrrrrrrr", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runs);
        ui().messageBox("Notice", "", 60, 1, 0, 0, {.held = true, .whileStanding = true});
        const std::string runs = c.runs;
        int shown = 0;
        for (int paint = 1; paint <= 80; ++paint) {
            runAt(paint <= static_cast<int>(runs.size()) && runs[paint - 1] == 'r' ? 40.0 : 0.0);
            ui().paint();
            if (shownRow(0).starts_with("Notice")) shown = paint;
        }
        EXPECT_EQ(shown, c.shown);
    }
}

// A host that stops the program clock pauses the system: a long popup's paints meanwhile count toward no life, or it
// would stand its whole life in no program time at all. Once the clock runs again it stands the life it has left.
TEST_F(LongPopups, PaintsWhileTheProgramClockStandsCountTowardNoLife) {
    const struct {
        double kmh;
        int shownAfter;  // paints that show the popup once the clock runs again
    } cases[] = {{0.0, 60}, {40.0, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kmh);
        runAt(c.kmh);
        ui().messageBox("Fault", "", 60, 1, 0, 0, {.held = false, .whileStanding = true});
        os::stopClock();
        const std::string whileStood = paintsShown(100);
        os::startClock();
        EXPECT_EQ(whileStood, std::string(100, 'F'));
        std::string shown;
        for (int paint = 0; paint < c.shownAfter + 3; ++paint) {
            os::delay(0.5);
            shown += paintsShown(1);
        }
        EXPECT_EQ(shown, std::string(static_cast<std::size_t>(c.shownAfter), 'F') + "---");
    }
}

/// A pair whose speed exchange has found the partner 1.5 % faster: the driving speed is the higher of the two.
class PopupsOfAPair : public kelvo::test::SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        ui().setHomeScreen(&home);
        sensors::dps::setEmulation(true);
        sensors::dps::emuSet(0.0, 50.0 / 3.6, 0.0);
        workMode(10, rt::Role::Master);
        links::CRTVelocity2::instance().registerUnit(channel);
        channel.receive(links::CRTVelocity::speedCommand(60.0 / 3.6, 0.0));
        for (const int deviation : {-125, 125, 0, -25, 25})
            channel.receive(rt::makeCmdId(215, 0, 0, static_cast<std::uint8_t>(deviation & 0xFF)));
    }
    void TearDown() override {
        sensors::setEmulation(false);
        SyncFixture::TearDown();
    }
    ProbeScreen home{"Home"};
    kelvo::test::SyncChannel channel;
};

TEST_F(PopupsOfAPair, ATrainWhoseDrivingSpeedRunsIsRunningThoughItsOwnSensorReadsAStand) {
    sensors::dps::emuSet(0.0, 0.99 / 3.6, 0.0);
    ASSERT_TRUE(sensors::dps::isStopped());
    ASSERT_GE(sensors::dps::v(), 1.0 / 3.6);
    ui().messageBox("Fault", "", 60, 1, 0, 0, {.held = false, .whileStanding = true});
    EXPECT_EQ(paintsShown(8), "FFFFFF--");
}

TEST_F(Popups, MessagesToTheUnitGoToTheHistoryNotToThePopup) {
    const double before = os::time();
    for (int i = 0; i < 12; ++i) ui::UserInterface::message("c", "message " + std::to_string(i), 4, 1, 1, 0);
    EXPECT_FALSE(ui().hasPopup());
    EXPECT_EQ(ui().getMessageCount(), 11);
    EXPECT_EQ(ui::UserInterface::getMessage(0).text, "message 11");
    EXPECT_EQ(ui::UserInterface::getMessage(10).text, "message 1");
    EXPECT_GE(ui::UserInterface::getMessage(0).time, before);
    EXPECT_LE(ui::UserInterface::getMessage(0).time, os::time());
    const ui::CUIMessageRecord none = ui::UserInterface::getMessage(11);
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.life, 5);
    EXPECT_EQ(none.time, 4294967295.0);
    EXPECT_EQ(none.timeOfDay, 4294967295.0);
}

TEST_F(Popups, ALanguagePopupOnTheHomeScreenGoesOnlyToTheUnit) {
    ui().messageBoxLang("c", 0, "t", 0, 3, 0, 1, 0);
    EXPECT_FALSE(ui().hasPopup());
    EXPECT_EQ(ui().getMessageCount(), 1);
    ProbeScreen other("Other");
    ui().setCurrent(&other);
    ui().messageBoxLang("c", 0, "t", 0, 3, 0, 1, 0);
    EXPECT_TRUE(ui().hasPopup());
    ui().closePopup();
    ui().setCurrent(&home);
    ui().messageBoxLang("c", 0, "t", 0, 3, 0, 0, 0);
    EXPECT_TRUE(ui().hasPopup()) << "not for the unit: a popup even at home";
}

TEST_F(Popups, LanguagePopupsTakeTheirTextsFromTheTableWhenItHasThem) {
    put("langs/lang_19h.txt", util::cp1251::fromUtf8("20\tХорошо\n"));
    lang::loadDefault();
    ui::CUILangMessageBox box("literal caption", 20, "literal text", 21, 3, false);
    box.paint();
    EXPECT_EQ(box.rowText(0), row20("Хорошо !"_cp));
    EXPECT_EQ(box.rowText(2), row20("literal text"));
}

TEST_F(Popups, WithoutTheTaskMessagesAreDropped) {
    ui::UIProcess::shutdown();
    ui::UserInterface::message("c", "t", 3, 0, 0, 0);
    EXPECT_EQ(ui::UserInterface::getMessage(0).life, 5);
    EXPECT_EQ(ui::UserInterface::getMode(), 0);
}

}  // namespace
